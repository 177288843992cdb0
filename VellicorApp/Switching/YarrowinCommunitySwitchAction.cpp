/*
 * Runs the launch action in an edition with a site form. It finds the active window's root
 * controller and lets presentOverTopScreen reach the screen on top. It then hands that screen to a
 * new YarrowinPresenter. The caller's completion is passed through each step and ends in
 * finishSiteSwitch with the presenter's error, if any.
 */
#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"
#include "VellicorApp/Switching/SiteSwitching.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kYarrowinCommunitySwitchActionLogType = "YarrowinCommunitySwitchAction";
}

std::shared_ptr<YarrowinCommunitySwitchAction> YarrowinCommunitySwitchAction::create() {
    return std::shared_ptr<YarrowinCommunitySwitchAction>(new YarrowinCommunitySwitchAction());
}

void YarrowinCommunitySwitchAction::execute(Completion completion) {
    const auto type = AppContext::current()->yarrowinAppType();
    // An empty yarrowinAppType means the normal edition, which has no form. The completion, if
    // given, is refused and nothing is shown.
    if (!type) {
        if (completion) completion(Outcome::refused("the normal edition has no site form."));
        return;
    }
    const auto root = activeWindowRootViewController();
    if (!root) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Can't find root view controller for active window. Failed to perform Yarrowin community switch "
                      "action.",
                      kYarrowinCommunitySwitchActionLogType);
        if (completion) completion(Outcome::refused("there is no window to show the site picker in."));
        return;
    }
    // Only a weak reference enters the callback, so waiting for the top screen does not keep the
    // action alive. The type is copied out of its optional for the same reason.
    std::weak_ptr<YarrowinCommunitySwitchAction> weakSelf = weak_from_this();
    presentOverTopScreen(root, [weakSelf, type = *type, completion = std::move(completion)](const auto& top) {
        // A released action presents nothing and never completes.
        if (const auto self = weakSelf.lock()) self->presentForm(top, type, completion);
    });
}

void YarrowinCommunitySwitchAction::presentForm(const std::shared_ptr<ViewController>& top, YarrowinAppType type,
                                                Completion completion) {
    // Replaces the previous presenter, which the action then no longer holds.
    yarrowinPresenter_ = YarrowinPresenter::create(top, type);
    // The handler holds the caller's completion only, never the action.
    yarrowinPresenter_->present(true, [completion = std::move(completion)](const std::optional<platform::Error>& error) {
        finishSiteSwitch(completion, error);
    });
}

} // namespace vellicor
