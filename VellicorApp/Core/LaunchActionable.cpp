/*
 * Turns what became of a launch action into how its flow step ends. Only a refusal marked
 * retryLater ends the step with an error, which keeps the action queued.
 */
#include "VellicorApp/Core/LaunchActionable.hpp"

#include "VellicorApp/Core/Logger.hpp"

namespace vellicor {

std::optional<FlowCoordinatorError> stepEndFor(Outcome outcome, const char* logType) {
    return std::move(outcome).match(
        [] { return std::optional<FlowCoordinatorError>(); },
        [logType](HeldOutcome) {
            // Held needs no error: the action leaves the queue and acts on its final outcome
            // itself.
            Logger::info("The launch action is held until what it opens can show.", logType);
            return std::optional<FlowCoordinatorError>();
        },
        [](const Refusal& refusal) {
            // A refusal for good ends the step without error, just as a shown action does.
            return refusal.retryLater ? std::optional(FlowCoordinatorError::invalidAction())
                                      : std::optional<FlowCoordinatorError>();
        });
}

} // namespace vellicor
