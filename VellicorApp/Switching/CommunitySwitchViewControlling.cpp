#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerName.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"

namespace vellicor {

bool CommunitySwitchViewControlling::isCurrentCommunity(const CommunityConfigModel& config) const {
    const auto current = currentCommunity();
    return current && *current == config;
}

WriteResult CommunitySwitchViewControlling::loadCommunity(const std::shared_ptr<CommunityConfigModel>& config) {
    if (!config) return {};
    const bool unchanged = isCurrentCommunity(*config);
    // The files are written before the flag, so a start-up chain begun from
    // the delegate's callback reads the new site.
    if (!unchanged) {
        if (auto kept = persistentStore().updateConfigFiles(config); !kept) return kept;
    }
    commitCommunity(*config, unchanged);
    return {};
}

void CommunitySwitchViewControlling::commitCommunity(const CommunityConfigModel& config, bool unchanged) {
    const auto context = AppContext::current();
    if (!unchanged) {
        context->userDefaults->setBool(kShouldSwitchCommunityKey, true);
        if (const auto marketing = context->mktPushManager()) marketing->update();
    }
    const bool shouldSwitch = !unchanged;
    context->korvaMarkerCenter->logInteraction(
        KORVAMarkerName::communitySelected,
        platform::Json{{"communityURL", config.unauthenticatedStartPage.get().absoluteString()},
                       {"loginURL", config.loginHost.get().absoluteString()},
                       {"isCommunitySelected", shouldSwitch}});
    // The picker may be released by what its presenter does next; keep it
    // until it has closed itself.
    auto& controller = switchViewController();
    const auto keep = controller.shared_from_this();
    if (const auto presenter = delegate()) presenter->didFinishSelection(controller, shouldSwitch);
    // The picker goes with whatever it shows over itself (the scanner, say):
    // dismissing from the picker would close only that, leaving a picker that
    // has already reported its outcome. Its presenter closes the whole stack.
    const auto presenting = controller.presentedViewController() ? controller.presentingViewController() : nullptr;
    if (presenting) {
        presenting->dismiss(true);
    } else {
        controller.dismiss(true);
    }
}

} // namespace vellicor
