/*
 * Runs the sandbox site switch. It checks that the app type allows it and that the active window
 * has a root, then shows the site-switch form over the top screen. A refusal completes at once
 * with a reason. Otherwise the completion is carried through presentOverTopScreen into
 * presentSwitchCommunityForm and finally handed to finishSiteSwitch with the form's error.
 * create() returns a shared pointer, so weak_from_this() in execute has an owner to refer to.
 */
#include "VellicorApp/Switching/SandboxCommunitySwitchAction.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"
#include "VellicorApp/Switching/SiteSwitching.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
// Type tag attached to this action's log lines.
constexpr const char* kSandboxCommunitySwitchActionLogType = "SandboxCommunitySwitchAction";
}

std::shared_ptr<SandboxCommunitySwitchAction> SandboxCommunitySwitchAction::create() {
    return std::shared_ptr<SandboxCommunitySwitchAction>(new SandboxCommunitySwitchAction());
}

void SandboxCommunitySwitchAction::execute(Completion completion) {
    // The preview edition switches through its own site form.
    if (AppContext::current()->yarrowinAppType()) {
        if (completion) completion(Outcome::refused("the preview edition switches through its own site form."));
        return;
    }
    const auto root = activeWindowRootViewController();
    if (!root) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Can't find root view controller for active window. Failed to perform Sandbox community switch "
                      "action.",
                      kSandboxCommunitySwitchActionLogType);
        // The completion is optional; without one, the refusal is only logged.
        if (completion) completion(Outcome::refused("there is no window to show the site picker in."));
        return;
    }
    // A weak capture, so a pending presentation does not keep the action alive.
    std::weak_ptr<SandboxCommunitySwitchAction> weakSelf = weak_from_this();
    presentOverTopScreen(root, [weakSelf, completion = std::move(completion)](const auto& top) {
        // A released action presents nothing and never completes.
        if (const auto self = weakSelf.lock()) self->presentSwitchCommunityForm(top, completion);
    });
}

void SandboxCommunitySwitchAction::presentSwitchCommunityForm(const std::shared_ptr<ViewController>& top,
                                                              Completion completion) {
    // Replaces any earlier presenter; keeping it in the action keeps it alive while the form is
    // shown, for as long as the action lives.
    switchCommunityPresenter_ = SwitchCommunityPresenter::create(top);
    // The handler holds the caller's completion only, never the action.
    switchCommunityPresenter_->present(true,
                                       [completion = std::move(completion)](const std::optional<platform::Error>& error) {
                                           // Whatever error the form reports, or none, goes with
                                           // the completion to finishSiteSwitch.
                                           finishSiteSwitch(completion, error);
                                       });
}

} // namespace vellicor
