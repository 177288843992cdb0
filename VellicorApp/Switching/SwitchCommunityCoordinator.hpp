#pragma once

#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/BaseFlowCoordinator.hpp"

#include <memory>

namespace vellicor {

class AuthenticationObserver;

/// The start-up chain's step that carries out a pending change of community
/// site. A site picker or the custom-domain probe only stores the new site and
/// raises "shouldSwitchCommunity"; this step, which runs after the probe and
/// before the bootstrap, tears down what belongs to the old site: a sign-in in
/// progress, the SDK's login hosts, the stored tab bar and URL rules, and the
/// signed-in user.
///
/// Without a pending switch it ends at once with switchCommunityNotRequired
/// and touches nothing. With one it lowers the flag first (so the switch runs
/// at most once per raising, whatever follows), then runs its teardown in a
/// fixed order and ends without an error. It always ends exactly once, before
/// execute() returns.
///
/// The sign-out runs with the observer's callbacks cleared, so that the SDK's
/// logout notifications (posted before logout() returns) start no sign-out
/// flow of the app's own; the step's owner installs its callbacks again once
/// the step has ended. Main thread only.
class SwitchCommunityCoordinator : public BaseFlowCoordinator {
public:
    /// Keeps the running context's authentication observer and the mode.
    static std::shared_ptr<SwitchCommunityCoordinator> create(AppMode appMode);

    AppMode appMode() const { return appMode_; }
    const std::shared_ptr<AuthenticationObserver>& authenticationObserver() const { return authenticationObserver_; }

protected:
    explicit SwitchCommunityCoordinator(AppMode appMode);

    void execute() override;

private:
    /// Brings the SDK's main window forward when another window is active.
    static void presentMainWindowIfNeeded();
    /// Puts the mode's login host (then the sandbox host, when configured) in
    /// place of every stored host and signs in there from now on; leaves the
    /// hosts alone when the mode has no login host.
    void resetLoginHosts() const;
    /// Signs the user out, if one is signed in, with the observer's callbacks cleared.
    void signOutSilently() const;

    std::shared_ptr<AuthenticationObserver> authenticationObserver_;
    const AppMode appMode_;
};

} // namespace vellicor
