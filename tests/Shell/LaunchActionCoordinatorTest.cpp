/*
 * Tests the two steps that run a queued launch action: the pre-bootstrap step, which runs only an
 * action that needs no web app, and the launch step, which runs its action once the community
 * screen has loaded a page. The fixture starts each step, keeps the test's strong reference to it
 * in step, and appends every completion to ended. Each test then checks how often the action ran,
 * how many times the step ended and with which error kind. Fake actions count their runs, and
 * those built to hold end only when the test calls held with an outcome; the fake screen advances
 * through bootstrap and loadPage.
 */
#include "VellicorApp/Shell/LaunchActionCoordinator.hpp"

#include "VellicorApp/Shell/DeeplinkAction.hpp"
#include "VellicorApp/Shell/PreBootstrapLaunchActionCoordinator.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/Shell/FlowTestSupport.hpp"

#include "Platform/UI/NavigationController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using flowtest::FakeAction;
using flowtest::FakeCommunityScreen;

namespace {

class LaunchActionStepsTest : public apptest::AppTest {
protected:
    // Each test gets a fresh app context with the sample resources and a configured logger, so the
    // INFO lines read back through appLogTexts come from this test.
    void SetUp() override {
        apptest::installContext(apptest::sampleResources());
        Logger::configureLogLevel();
    }

    /// Starts a step, keeps it as its owner does and records how it ends.
    template <class Step> void start(std::shared_ptr<Step> made) {
        // Clearing first means a test that starts several steps sees only the newest step's
        // endings; storing made in step before start keeps the step alive while it runs.
        ended.clear();
        step = made;
        // Records std::nullopt for a success and the error otherwise, one entry per ending, so
        // ended.size() counts how many times the step ended.
        step->start([this](const std::optional<FlowCoordinatorError>& error) { ended.push_back(error); });
    }

    std::shared_ptr<BaseFlowCoordinator> step;
    std::vector<std::optional<FlowCoordinatorError>> ended;
};

// Nothing queued ends with invalidAction, a link ends with requiresWebBootstrap without running,
// and a shortcut runs and ends without error.
TEST_F(LaunchActionStepsTest, PreBootstrapStepRunsOnlyAnActionThatNeedsNoWebApp) {
    struct Case {
        const char* name;
        std::optional<bool> actionNeedsWebApp; // none: nothing queued
        bool runs;
        std::optional<FlowCoordinatorError::Case> error;
        const char* completionLine;
    };
    const Case cases[] = {
        {"nothing queued", std::nullopt, false, FlowCoordinatorError::Case::invalidAction,
         "[PreBootstrapLaunchActionCoordinator] Completed. Error: INVALID_ACTION"},
        {"a link", true, false, FlowCoordinatorError::Case::requiresWebBootstrap, nullptr},
        {"a shortcut", false, true, std::nullopt, "[PreBootstrapLaunchActionCoordinator] Completed. Error: N/A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null action stands for an empty queue, so runs is read only when an action exists.
        const auto action = c.actionNeedsWebApp ? std::make_shared<FakeAction>(*c.actionNeedsWebApp) : nullptr;
        start(PreBootstrapLaunchActionCoordinator::create(action));
        EXPECT_EQ(action ? action->runs : 0, c.runs ? 1 : 0);
        ASSERT_EQ(ended.size(), 1u);
        // Compares only the error kind, with std::nullopt on both sides for a clean ending.
        EXPECT_EQ(ended[0] ? std::optional(ended[0]->kind()) : std::nullopt, c.error);
        // The link case has a null completionLine, so no log line is checked for it.
        if (c.completionLine) {
            EXPECT_EQ(apptest::appLogTexts("INFO").back(), std::string("BaseFlowCoordinator: ") + c.completionLine);
        }
    }
}

TEST_F(LaunchActionStepsTest, PreBootstrapStepEndsWhenItsActionCompletes) {
    const auto action = std::make_shared<FakeAction>(false, true);
    start(PreBootstrapLaunchActionCoordinator::create(action));
    EXPECT_TRUE(ended.empty());
    action->held(Outcome::shown());
    EXPECT_EQ(ended.size(), 1u);

    // A step its owner dropped ends silently.
    start(PreBootstrapLaunchActionCoordinator::create(action));
    // Dropping the only strong reference before the outcome arrives means the completion callback
    // is never reached and ended stays empty.
    step.reset();
    action->held(Outcome::shown());
    EXPECT_TRUE(ended.empty());
}

// What became of an action decides whether it leaves the queue: a step ends
// with an error (the owner keeps the action queued) only for an action
// refused for now. One held is done with the queue: it acts on its own
// final outcome, and the step says that it waits.
TEST_F(LaunchActionStepsTest, BothStepsEndByWhatBecameOfTheirAction) {
    const struct {
        const char* name;
        std::function<Outcome()> outcome;
        bool keptQueued;
        bool loggedHeld;
    } cases[] = {
        {"shown", [] { return Outcome::shown(); }, false, false},
        {"held", [] { return Hold("The link").outcome(); }, false, true},
        {"refused for good", [] { return Outcome::refused("no link"); }, false, false},
        {"refused for now", [] { return Outcome::refusedForNow("no screen"); }, true, false},
    };
    for (const auto& c : cases) {
        // Every outcome is checked through both steps; before the bootstrap the action needs no
        // web app, after a page load it does, so in both it runs at once.
        for (const bool preBootstrap : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (preBootstrap ? ", before the bootstrap" : ", after a page load"));
            const auto action = std::make_shared<FakeAction>(!preBootstrap, true);
            if (preBootstrap) {
                start(PreBootstrapLaunchActionCoordinator::create(action));
            } else {
                start(LaunchActionCoordinator::create(action, FakeCommunityScreen::make(State::pageLoaded)));
            }
            // Counting INFO lines from here keeps held lines logged by earlier cases out of this
            // case's count.
            const auto infoBefore = apptest::appLogTexts("INFO").size();
            ASSERT_EQ(action->runs, 1);
            action->held(c.outcome());
            // Pumping before the checks lets an ending that is not delivered synchronously still
            // be counted.
            testsupport::pump();
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0] ? std::optional(ended[0]->kind()) : std::nullopt,
                      c.keptQueued ? std::optional(FlowCoordinatorError::Case::invalidAction) : std::nullopt);
            const auto info = apptest::appLogTexts("INFO");
            const auto heldLines = std::count_if(info.begin() + static_cast<long>(infoBefore), info.end(), [](const auto& line) {
                return line.ends_with("The launch action is held until what it opens can show.");
            });
            EXPECT_EQ(heldLines, c.loggedHeld ? 1 : 0);
        }
    }
}

TEST_F(LaunchActionStepsTest, LaunchStepRunsTheActionWhenTheScreenAllows) {
    enum class Action { none, link, shortcut };
    struct Case {
        const char* name;
        Action action;
        std::optional<State> screen; // none: the screen is gone
        bool runsAtOnce;
        bool endsAtOnce;
        bool waits; // becomes the screen's delegate; a page load then runs it / ends it
    };
    const Case cases[] = {
        {"link, page loaded", Action::link, State::pageLoaded, true, true, false},
        {"link, bootstrapped", Action::link, State::bootstrapped, false, false, true},
        {"link, still loading", Action::link, State::initialized, false, false, true},
        {"link, load cut short", Action::link, State::premLoad, false, false, true},
        {"link, screen gone", Action::link, std::nullopt, false, false, false},
        {"shortcut, still loading", Action::shortcut, State::initialized, true, true, false},
        {"shortcut, screen gone", Action::shortcut, std::nullopt, true, true, false},
        {"nothing, page loaded", Action::none, State::pageLoaded, false, true, false},
        {"nothing, bootstrapped", Action::none, State::bootstrapped, false, false, true},
        {"nothing, screen gone", Action::none, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto action = c.action == Action::none ? nullptr : std::make_shared<FakeAction>(c.action == Action::link);
        // A gone screen is still built first, so the step is created with it and only loses it
        // afterwards.
        auto screen = FakeCommunityScreen::make(c.screen.value_or(State::initialized));
        const auto made = LaunchActionCoordinator::create(action, screen);
        // Resetting the test's reference is enough to make the screen gone, so the step cannot
        // keep it alive.
        if (!c.screen) screen.reset(); // gone between the step's making and its start
        start(made);
        EXPECT_EQ(action ? action->runs : 0, c.runsAtOnce ? 1 : 0);
        EXPECT_EQ(ended.size(), c.endsAtOnce ? 1u : 0u);
        // With the screen gone there is no delegate to inspect.
        if (!screen) continue;
        // The step waits exactly when it has made itself the screen's delegate; a step that ended
        // or ran at once must not be registered.
        EXPECT_EQ(screen->delegate.lock() == std::dynamic_pointer_cast<CommunityViewControllerDelegate>(step), c.waits);
        if (!c.waits) continue;

        // A bootstrapped state is not enough for a waiting step; only a page load lets it finish.
        screen->bootstrap(); // not what the step waits for
        EXPECT_TRUE(ended.empty());
        screen->loadPage();
        // A waiting link runs on the page load, and with nothing queued the step just ends without
        // error.
        EXPECT_EQ(action ? action->runs : 0, action ? 1 : 0);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_FALSE(ended[0]);
    }
}

TEST_F(LaunchActionStepsTest, LaunchStepRunsItsActionOnceHoweverManyPagesLoad) {
    // An action still finishing (a read mark on its way) while the screen
    // keeps loading pages: the link opens once.
    const auto action = std::make_shared<FakeAction>(true, true);
    // Starting bootstrapped makes the step wait, so the first loadPage runs the link and the later
    // ones must not run it again.
    const auto screen = FakeCommunityScreen::make(State::bootstrapped);
    start(LaunchActionCoordinator::create(action, screen));
    screen->loadPage();
    screen->loadPage();
    screen->loadPage();
    EXPECT_EQ(action->runs, 1);
    EXPECT_TRUE(ended.empty());
    // The held action decides the ending; the repeated loads alone never end the step.
    action->held(Outcome::shown());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);

    // The same when the action started at once on a loaded page.
    const auto second = std::make_shared<FakeAction>(true, true);
    // The screen has loaded pages by now, so the second action runs at once without the step
    // becoming the delegate.
    start(LaunchActionCoordinator::create(second, screen));
    screen->loadPage(); // the previous step still hears it; this one is not the delegate
    EXPECT_EQ(second->runs, 1);
    // Forcing the step in as delegate shows that a later page load still does not run its action a
    // second time.
    screen->setHybridAppDelegate(std::dynamic_pointer_cast<CommunityViewControllerDelegate>(step));
    screen->loadPage();
    EXPECT_EQ(second->runs, 1);
}

TEST_F(LaunchActionStepsTest, ATappedNotificationOpensOnceAfterTheFirstPageLoad) {
    const auto screen = FakeCommunityScreen::make(State::bootstrapped);
    const auto navigation = platform::ui::NavigationController::create(screen);
    // The deeplink's targetPageRef a01 is what the screen must open, seen as the single call
    // "openRecord a01".
    const auto action = DeeplinkAction::create(platform::Json{{"targetPageRef", "a01"}, {"nid", "n1"}}, navigation);
    start(LaunchActionCoordinator::create(action, screen));
    EXPECT_TRUE(screen->calls.empty()) << "waits for a page";

    screen->loadPage();
    // A second load after the step ended must not reopen the record.
    screen->loadPage(); // the step is still the screen's delegate while its owner holds it
    EXPECT_EQ(screen->calls, std::vector<std::string>{"openRecord a01"});
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
}

TEST_F(LaunchActionStepsTest, ADroppedLaunchStepIsNoLongerTheScreensDelegate) {
    const auto action = std::make_shared<FakeAction>(true);
    const auto screen = FakeCommunityScreen::make(State::initialized);
    start(LaunchActionCoordinator::create(action, screen));
    step.reset();
    // The screen keeps its delegate weakly, so dropping the step leaves it with none.
    EXPECT_EQ(screen->hybridAppDelegate(), nullptr) << "held weakly by the screen";
    // No step is left to hear this load, so the action never runs and no ending is recorded.
    screen->loadPage();
    EXPECT_EQ(action->runs, 0);
    EXPECT_TRUE(ended.empty());
}

} // namespace
