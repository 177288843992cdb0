#pragma once

#include "VellicorApp/Core/FlowCoordinatorError.hpp"
#include "VellicorApp/Core/Outcome.hpp"

#include <functional>
#include <optional>

namespace vellicor {

/// A user action that arrives at any time (a link, a notification tap, a
/// home-screen shortcut) and waits in a queue until the app can run it.
class LaunchActionable {
public:
    virtual ~LaunchActionable() = default;

    /// Whether the community web app must be loaded before the action runs.
    virtual bool requiresWebAppBootstrap() const = 0;
    /// Told once what became of the action: shown once what it opens is on
    /// screen; held while that waits (for a community page, a screen coming
    /// on top), the action itself acting on the final outcome (it leaves the
    /// queue); refused when nothing shows it, for now (Refusal::retryLater:
    /// no screen to open it in yet, a gate up, a presentation refused; it
    /// stays queued) or for good (it leaves the queue).
    using Completion = OutcomeHandler;

    /// Performs the action; calls the completion (when given) once.
    virtual void execute(Completion completion) = 0;
};

/// How a step that ran an action ends, from what became of it: without error
/// when the action is done with the queue (shown, held, refused for good),
/// with invalidAction when it stays queued (refused for now). A held action
/// is logged under `logType`; the action itself acts on its final outcome.
std::optional<FlowCoordinatorError> stepEndFor(Outcome outcome, const char* logType);

} // namespace vellicor
