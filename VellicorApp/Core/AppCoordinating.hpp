#pragma once

#include "Platform/Foundation/Url.hpp"

#include <memory>

namespace vellicor {

class CommunityViewControllable;
class LaunchActionable;

/// What the screens and their models below the shell ask of the app's
/// coordinator (Shell/AppCoordinator.hpp), reached through
/// Context::appCoordinating(). Main thread only.
class AppCoordinating {
public:
    virtual ~AppCoordinating() = default;

    /// Resets the web screen and runs the start-up chain again from the
    /// permissions step (a refresh after a failed bootstrap, a sign-in made
    /// by the page).
    virtual void executePostAuthFlow() = 0;
    /// Runs the whole start-up chain again (its switch step performs a
    /// pending community switch).
    virtual void executeColdStartFlow() = 0;
    /// Queues the action and runs it as soon as the app can.
    virtual void launchActionFlow(std::shared_ptr<LaunchActionable> action) = 0;
    /// The same with the preview edition's switch action, which opens the
    /// site form and, once a new site is chosen, runs the start-up chain
    /// again (the bootstrap fault's Go Back).
    virtual void launchCommunitySwitchFlow() = 0;
    /// The action queued to run as soon as the app can, if any.
    virtual const std::shared_ptr<LaunchActionable>& launchAction() const = 0;
    /// Queues a link to the URL when nothing else is queued.
    virtual void preserveLastSessionURL(const platform::Url& url) = 0;
    /// The community screen once a start-up chain has shown one.
    virtual const std::shared_ptr<CommunityViewControllable>& communityViewController() const = 0;

protected:
    AppCoordinating() = default;
    AppCoordinating(const AppCoordinating&) = default;
    AppCoordinating& operator=(const AppCoordinating&) = default;
};

} // namespace vellicor
