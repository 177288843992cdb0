#pragma once

#include "VellicorApp/Core/Installed.hpp"

#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Url.hpp"

#include <string>

namespace vellicor {

// What marketing push and notification taps ask of the app's shell, which
// builds on this folder: each function asks the installed PushAppHooks
// below, which the shell implements and the app's assembly installs. Main
// thread.

/// Queues a link action that opens `url` inside the app with the running
/// context's app coordinator; does nothing without a coordinator.
void launchURLLinkAction(const platform::Url& url);

/// Queues the deep-link action of a community platform notification's payload
/// with the app coordinator (over its navigation controller). False, having
/// done nothing, when the application's delegate is not the app's own or the
/// context has no coordinator.
bool launchDeeplinkAction(const platform::Json& userInfo);

/// How the app delegate's session tracker last launched the app: "coldStart",
/// "warmStart" for any other state, "N/A" without a tracker.
std::string lastLaunchStateText();

/// The work of the functions above, done in the shell.
class PushAppHooks : public Installed<PushAppHooks> {
public:
    virtual ~PushAppHooks() = default;

    virtual void launchURLLinkAction(const platform::Url& url) const = 0;
    virtual bool launchDeeplinkAction(const platform::Json& userInfo) const = 0;
    virtual std::string lastLaunchStateText() const = 0;
};

} // namespace vellicor
