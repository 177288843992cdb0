// What marketing push and notification taps ask of the shell: link and
// deep-link actions for the app coordinator, and how the app was launched.

#include "VellicorApp/Shell/Assembly/PushAssembly.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Instrumentation/AppSessionTracker.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Shell/DeeplinkAction.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"

namespace vellicor {

// Without a coordinator the link is dropped silently; otherwise it is submitted as a
// marketing-link command whose action is bound to the coordinator's navigation controller.
void ShellPushAppHooks::launchURLLinkAction(const platform::Url& url) const {
    const auto coordinator = AppContext::current()->appCoordinator();
    if (!coordinator) return;
    coordinator->submit(InboundCommandKind::marketingLink,
                        URLLinkAction::create(url, coordinator->navigationController()));
}

bool ShellPushAppHooks::launchDeeplinkAction(const platform::Json& userInfo) const {
    // False tells the caller the tap was not taken, because there is no app delegate or no
    // coordinator yet.
    if (!applicationAppDelegate()) return false;
    const auto coordinator = AppContext::current()->appCoordinator();
    if (!coordinator) return false;
    coordinator->submit(InboundCommandKind::notificationTap,
                        DeeplinkAction::create(userInfo, coordinator->navigationController()));
    return true;
}

std::string ShellPushAppHooks::lastLaunchStateText() const {
    const auto delegate = applicationAppDelegate();
    const auto tracker = delegate ? delegate->appSessionTracker() : nullptr;
    // N/A when there is no delegate or it has no session tracker; any launch state other than
    // coldStart reads as warmStart.
    if (!tracker) return "N/A";
    return tracker->lastLaunchState() == AppSessionTracker::AppLaunchState::coldStart ? "coldStart" : "warmStart";
}

} // namespace vellicor
