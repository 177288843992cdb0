/*
 * Runs a launch action before sign-in only when it needs no web app. It ends the step with an
 * error when no action is queued or the action needs bootstrap; otherwise it ends with the
 * action's outcome mapped through stepEndFor.
 */
#include "VellicorApp/Shell/PreBootstrapLaunchActionCoordinator.hpp"

namespace vellicor {

std::shared_ptr<PreBootstrapLaunchActionCoordinator>
PreBootstrapLaunchActionCoordinator::create(std::shared_ptr<LaunchActionable> launchAction) {
    return std::shared_ptr<PreBootstrapLaunchActionCoordinator>(
        new PreBootstrapLaunchActionCoordinator(std::move(launchAction)));
}

void PreBootstrapLaunchActionCoordinator::execute() {
    if (!launchAction_) {
        complete(FlowCoordinatorError::invalidAction());
        return;
    }
    if (launchAction_->requiresWebAppBootstrap()) {
        complete(FlowCoordinatorError::requiresWebBootstrap());
        return;
    }
    // Weak capture: if the step is released before the action completes, the outcome is dropped
    // and complete is never called.
    std::weak_ptr<BaseFlowCoordinator> weakSelf = weak_from_this();
    launchAction_->execute([weakSelf](Outcome outcome) {
        const auto self = weakSelf.lock();
        if (!self) return;
        std::static_pointer_cast<PreBootstrapLaunchActionCoordinator>(self)->complete(stepEndFor(std::move(outcome), "PreBootstrapLaunchActionCoordinator"));
    });
}

} // namespace vellicor
