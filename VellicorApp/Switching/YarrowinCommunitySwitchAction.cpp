#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/CommunitySwitchAction.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::veltrane::VQSDKWindowContainer;

namespace {

constexpr const char* kYarrowinCommunitySwitchActionLogType = "YarrowinCommunitySwitchAction";

/// The root controller of the SDK's active window, else of the key window.
std::shared_ptr<ViewController> activeRootViewController() {
    if (const auto active = platform::veltrane::VQSDKWindowManager::sharedManager()->activeWindow()) {
        if (const auto window = active->window()) {
            if (auto root = window->rootViewController()) return root;
        }
    }
    const auto key = keyWindow();
    return key ? key->rootViewController() : nullptr;
}

} // namespace

std::shared_ptr<LaunchActionable> makeYarrowinCommunitySwitchAction() { return YarrowinCommunitySwitchAction::create(); }

std::shared_ptr<YarrowinCommunitySwitchAction> YarrowinCommunitySwitchAction::create() {
    return std::shared_ptr<YarrowinCommunitySwitchAction>(new YarrowinCommunitySwitchAction());
}

void YarrowinCommunitySwitchAction::execute(Completion completion) {
    const auto type = AppContext::current()->yarrowinAppType();
    if (!type) {
        if (completion) completion(true);
        return;
    }
    const auto root = activeRootViewController();
    if (!root) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Can't find root view controller for active window. Failed to perform Yarrowin community switch "
                      "action.",
                      kYarrowinCommunitySwitchActionLogType);
        if (completion) completion(true);
        return;
    }
    const auto top = VQSDKWindowContainer::topViewControllerWithRootViewController(root);
    if (top && dynamic_cast<CommunitySwitchViewControlling*>(top.get())) {
        // A picker on top goes first; the form comes over what is then on top.
        std::weak_ptr<YarrowinCommunitySwitchAction> weakSelf = weak_from_this();
        top->dismiss(false, [weakSelf, root, type = *type, completion = std::move(completion)] {
            const auto self = weakSelf.lock();
            if (!self) return;
            self->presentForm(VQSDKWindowContainer::topViewControllerWithRootViewController(root), type, completion);
        });
        return;
    }
    presentForm(top, *type, std::move(completion));
}

void YarrowinCommunitySwitchAction::presentForm(const std::shared_ptr<ViewController>& top, YarrowinAppType type,
                                                Completion completion) {
    yarrowinPresenter_ = YarrowinPresenter::create(top, type);
    // The handler holds the caller's completion only, never the action.
    yarrowinPresenter_->present(true, [completion = std::move(completion)](const std::optional<platform::Error>& error) {
        if (completion) completion(true);
        const auto context = AppContext::current();
        if (error || !context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey)) return;
        if (const auto coordinator = context->appCoordinating()) coordinator->executeColdStartFlow();
    });
}

} // namespace vellicor
