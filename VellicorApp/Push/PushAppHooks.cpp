/*
 * Free functions that forward each push request to the installed PushAppHooks, so this folder
 * never depends on the shell's implementation.
 */
#include "VellicorApp/Push/PushAppHooks.hpp"

namespace vellicor {

void launchURLLinkAction(const platform::Url& url) { PushAppHooks::installed()->launchURLLinkAction(url); }

bool launchDeeplinkAction(const platform::Json& userInfo) {
    return PushAppHooks::installed()->launchDeeplinkAction(userInfo);
}

std::string lastLaunchStateText() { return PushAppHooks::installed()->lastLaunchStateText(); }

} // namespace vellicor
