#pragma once

// Support for the switch actions' tests: a coordinator whose start-up chains
// are counted, and a fixture that runs an action and counts its completions.

#include "VellicorApp/Core/BaseFlowCoordinator.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/NavigationController.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace switchingtest {

/// A step that never ends by itself.
class IdleStep : public vellicor::BaseFlowCoordinator {
protected:
    void execute() override {}
};

/// Counts the start-up chains begun: each begins with the licence step.
class CountingSteps : public vellicor::AppCoordinator::StepFactory {
public:
    vellicor::AppCoordinator::StepPtr eula() override {
        ++coldStarts;
        return std::make_shared<IdleStep>();
    }
    int coldStarts = 0;
};

/// `Base` (a screen fixture) with a coordinator over CountingSteps and an
/// `Action` to run.
template <class Base, class Action>
class SwitchActionTest : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        coordinator = vellicor::AppCoordinator::create(
            platform::ui::NavigationController::create(platform::ui::ViewController::create()), steps);
        this->context->setAppCoordinator(coordinator);
        vellicor::Logger::configureLogLevel();
    }
    void TearDown() override {
        this->context->setAppCoordinator(nullptr);
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        Base::TearDown();
    }

    /// Runs the action; the completion counts its calls and expects the
    /// outcome given ("shown", "refused", "refused for now").
    void execute(std::string expected = "shown") {
        action->execute([this, expected](vellicor::Outcome outcome) {
            EXPECT_EQ(outcometest::describe(std::move(outcome)), expected);
            ++completions;
        });
        testsupport::advance(1);
    }

    std::shared_ptr<CountingSteps> steps = std::make_shared<CountingSteps>();
    std::shared_ptr<vellicor::AppCoordinator> coordinator;
    std::shared_ptr<Action> action = Action::create();
    int completions = 0;
};

} // namespace switchingtest
