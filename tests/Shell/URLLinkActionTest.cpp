/*
 * Tests URLLinkAction, built from an optional URL and a navigation controller, whose execute asks
 * a community screen in that controller's stack to open the URL and reports through a completion
 * handler. The table test builds a stack for each case and runs the action. It then compares the
 * single completion answer, the calls FakeCommunityScreen recorded, and the ERROR log lines added
 * during that run. The other tests show that the completion follows an answer the screen holds
 * back, and that the action keeps no strong reference to the navigation controller.
 */
#include "VellicorApp/Shell/URLLinkAction.hpp"

#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"
#include "tests/Shell/FlowTestSupport.hpp"

#include "Platform/UI/NavigationController.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using flowtest::FakeCommunityScreen;

namespace {

// Logged whenever no community screen is reachable. The table shows this check wins over a missing
// URL: with neither, only this line is expected.
constexpr const char* kNoScreen =
    "URLLinkAction: Top view controller is not a CommunityViewControllable. Failed to perform deeplink action.";
constexpr const char* kNoURL = "URLLinkAction: Failed to handle link-action flow!";

class URLLinkActionTest : public apptest::AppTest {
protected:
    void SetUp() override {
        apptest::installContext(apptest::sampleResources());
        Logger::configureLogLevel();
    }
};

TEST_F(URLLinkActionTest, OpensItsURLInTheCommunityScreenOfTheStack) {
    // Each value names a stack shape the loop below builds before creating the action.
    enum class Top { community, browserOverCommunity, otherScreen, emptyStack, navigationGone };
    struct Case {
        const char* name;
        Top top;
        std::optional<std::string> url;
        std::vector<std::string> opened;
        std::vector<std::string> errors;
        /// What the action reports: the screen's answer, or a refusal of its
        /// own (for now: it stays queued).
        const char* completion = "shown";
    };
    const Case cases[] = {
        {"community screen on top",
         Top::community,
         "https://community.example.test/s/a",
         {"openURL https://community.example.test/s/a"},
         {}},
        {"an external link is the screen's to route",
         Top::community,
         "https://elsewhere.test/",
         {"openURL https://elsewhere.test/"},
         {}},
        {"a browser pushed over the community screen does not hide it",
         Top::browserOverCommunity,
         "https://community.example.test/s/a",
         {"openURL https://community.example.test/s/a"},
         {}},
        {"no URL: it never can run", Top::community, std::nullopt, {}, {kNoURL}, "refused"},
        {"no community screen", Top::otherScreen, "https://community.example.test/s/a", {}, {kNoScreen},
         "refused for now"},
        {"no community screen, no URL", Top::otherScreen, std::nullopt, {}, {kNoScreen}, "refused for now"},
        {"nothing on the stack", Top::emptyStack, "https://community.example.test/s/a", {}, {kNoScreen},
         "refused for now"},
        {"navigation controller gone", Top::navigationGone, "https://community.example.test/s/a", {}, {kNoScreen},
         "refused for now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto community = FakeCommunityScreen::make(State::pageLoaded);
        const auto root = platform::ui::makeController<interfacetest::Screen>();
        // emptyStack creates the controller with a null root, so nothing is on the stack.
        auto navigation = platform::ui::NavigationController::create(c.top == Top::emptyStack ? nullptr : root);
        if (c.top == Top::community || c.top == Top::browserOverCommunity) navigation->push(community, false);
        if (c.top == Top::browserOverCommunity) {
            // A plain screen above the community screen; openURL is still expected, so the action
            // finds the community screen below the top.
            navigation->push(platform::ui::makeController<interfacetest::Screen>(), false);
        }
        const auto action = URLLinkAction::create(c.url ? platform::Url::parse(*c.url) : std::nullopt, navigation);
        // True in every case, including the one with no URL.
        EXPECT_TRUE(action->requiresWebAppBootstrap());
        // After this reset the test holds no strong reference. Because the action keeps none
        // either, the controller is gone before execute runs.
        if (c.top == Top::navigationGone) navigation.reset();

        // The log accumulates across loop iterations, so only the lines after this count belong to
        // the current case.
        const auto errorsBefore = apptest::appLogTexts("ERROR").size();
        outcometest::Answers completions;
        action->execute(completions.handler());

        // Exactly one answer per execute, whether the screen shows the link or the action refuses
        // it.
        EXPECT_EQ(completions.heard, std::vector<std::string>{c.completion});
        EXPECT_EQ(community->calls, c.opened);
        const auto errors = apptest::appLogTexts("ERROR");
        EXPECT_EQ(std::vector<std::string>(errors.begin() + static_cast<long>(errorsBefore), errors.end()), c.errors);
    }
}

// The link is done only when the screen says it shows: one the screen holds
// (for its web app, say) completes as held, and its caller hears the rest.
TEST_F(URLLinkActionTest, CompletesWithWhatTheScreenAnswers) {
    const auto community = FakeCommunityScreen::make(State::pageLoaded);
    // The fake keeps its answer callbacks in heldAnswers instead of answering, so the test decides
    // when and with what outcome.
    community->holdAnswers = true;
    const auto navigation = platform::ui::NavigationController::create(community);
    const auto action = URLLinkAction::create(platform::Url::parse("https://community.example.test/s/a"), navigation);
    outcometest::Answers completions;
    action->execute(completions.handler());
    EXPECT_TRUE(completions.heard.empty()) << "not before the screen answers";
    ASSERT_EQ(community->heldAnswers.size(), 1u);
    const Hold link("The link");
    // Answering with the Hold's outcome completes the action at once as "held". Settling the Hold
    // later adds "then shown" only after the pump.
    community->heldAnswers.front()(link.outcome());
    EXPECT_EQ(completions.heard, std::vector<std::string>{"held"});
    link.settle(Outcome::shown());
    testsupport::pump();
    EXPECT_EQ(completions.heard, (std::vector<std::string>{"held", "then shown"}));
}

TEST_F(URLLinkActionTest, KeepsNoScreenAlive) {
    std::weak_ptr<platform::ui::NavigationController> weakNavigation;
    std::shared_ptr<URLLinkAction> action;
    {
        const auto navigation = platform::ui::NavigationController::create(FakeCommunityScreen::make());
        weakNavigation = navigation;
        action = URLLinkAction::create(platform::Url::parse("https://community.example.test/"), navigation);
    }
    // Once the scope ends, only the action could keep the controller alive; the expired pointer
    // shows that it does not.
    EXPECT_TRUE(weakNavigation.expired());
    EXPECT_EQ(action->navigationController(), nullptr);
    // A null completion together with a vanished controller must still return without a call to
    // report to.
    action->execute(nullptr); // no completion is fine
}

} // namespace
