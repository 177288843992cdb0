#pragma once

#include "VellicorApp/Push/PushAppHooks.hpp"

namespace vellicor {

/// What marketing push and notification taps ask of the shell: link and
/// deep-link actions for the app coordinator, and how the app was launched.
/// Installed by assembleApp().
class ShellPushAppHooks final : public PushAppHooks {
public:
    void launchURLLinkAction(const platform::Url& url) const override;
    bool launchDeeplinkAction(const platform::Json& userInfo) const override;
    std::string lastLaunchStateText() const override;
};

} // namespace vellicor
