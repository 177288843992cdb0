#include "VellicorApp/Interface/CommunityScreenOnTop.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/CommunityTabScreens.hpp"

#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>

namespace vellicor {

using platform::ui::ViewController;

namespace {

/// Why no community screen can be made (no stored or packaged boot configuration).
constexpr const char* kNoCommunityConfiguration = "the community has no configuration.";
/// Why what was to come on top did not (the presentation's reason is logged).
constexpr const char* kNotPresented = "the community screen could not be presented.";

/// Presents a new community screen over `config` on top of `anchor`'s tree,
/// with its close button; `presented` gets it once it is shown, or null when
/// it could not be (logged, naming `address`).
void presentCommunityScreen(ViewController& anchor, std::shared_ptr<platform::veltrane::VQHybridViewConfig> config,
                            const std::string& address,
                            std::function<void(const std::shared_ptr<ViewController>&)> presented) {
    auto screen = makeCommunityTabScreen(std::move(config));
    std::weak_ptr<ViewController> weakScreen = screen;
    // Over whatever is on top (a page opened before, a browser), which would
    // refuse a presentation on the anchor itself.
    platform::ui::presentOnTop(
        anchor.shared_from_this(), screen, true,
        [weakScreen, address, logType = anchor.typeName(),
         presented = std::move(presented)](platform::ui::PresentationResult shown) {
            if (!shown) {
                Logger::error("Failed to open " + address + ": " + localizedDescription(shown.error()), logType);
                if (presented) presented(nullptr);
                return;
            }
            const auto screen = weakScreen.lock();
            if (!screen) {
                if (presented) presented(nullptr);
                return;
            }
            // Closing is the user's only way back from the presented page.
            showCommunityScreenCloseButton(*screen);
            if (presented) presented(screen);
        });
}

} // namespace

bool isCoveredByAnotherScreen(ViewController& screen) {
    const auto top = platform::ui::topMostController(screen.shared_from_this());
    for (auto controller = top; controller; controller = controller->parent()) {
        if (controller.get() == &screen) return false;
    }
    return top != nullptr;
}

void presentCommunityScreenOnTop(ViewController& anchor, const platform::Url& url, OutcomeHandler answer) {
    auto config = appConfig(AppContext::current()->appMode());
    if (!config) {
        Logger::error("Failed to open " + url.absoluteString() + ": " + kNoCommunityConfiguration, anchor.typeName());
        return answer(Outcome::refused(kNoCommunityConfiguration));
    }
    config->setUnauthenticatedStartPage(url.absoluteString());
    config->setStartPage(url.absoluteString());
    presentCommunityScreen(anchor, std::move(config), url.absoluteString(),
                           [answer = std::move(answer)](const std::shared_ptr<ViewController>& screen) {
                               answer(screen ? Outcome::shown() : Outcome::refused(kNotPresented));
                           });
}

void openRecordOnTop(ViewController& anchor, const std::string& recordId, OutcomeHandler answer) {
    // A community screen already on top (one that came for an earlier record
    // and may still wait for its web app) is where the user looks: the record
    // opens there and takes the place of one that waits, rather than in
    // another screen over it, from which the way back would lead to a screen
    // bringing the earlier record on top again.
    const auto top = platform::ui::topMostController(anchor.shared_from_this());
    if (const auto screen = std::dynamic_pointer_cast<CommunityViewControllable>(top); screen && top.get() != &anchor) {
        return screen->openRecord(recordId, std::move(answer));
    }
    auto config = appConfig(AppContext::current()->appMode());
    if (!config) {
        Logger::error(std::string("Failed to open the record: ") + kNoCommunityConfiguration, anchor.typeName());
        return answer(Outcome::refused(kNoCommunityConfiguration));
    }
    // The new screen's web app is not there yet: the record waits for it.
    const Hold record("The record");
    answer(record.outcome());
    const auto address = config->startPage().value_or("the community");
    presentCommunityScreen(anchor, std::move(config), "the record on " + address,
                           [recordId, record](const std::shared_ptr<ViewController>& screen) {
                               const auto community = std::dynamic_pointer_cast<CommunityViewControllable>(screen);
                               if (!community) return record.refuse(kNotPresented);
                               community->openRecord(recordId, [record](Outcome outcome) { record.settle(std::move(outcome)); });
                           });
}

} // namespace vellicor
