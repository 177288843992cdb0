/*
 * Tests FeedbackEmailAction, which opens the feedback selection screen in a navigation controller
 * over the top screen, and MailViewPresenter, which fills a mail composer from a MailModel and
 * tells its delegate once the composer has been dismissed. run executes a fresh action with a
 * recording handler, advances the queue one turn and returns what was heard. count tallies exact
 * log lines at one level, so a case can check that exactly one new warning or error appeared.
 * Cases in a table reset the fixture by calling TearDown and then SetUp.
 */
#include "VellicorApp/Feedback/FeedbackEmailAction.hpp"
#include "VellicorApp/Feedback/MailViewPresenter.hpp"

#include "Platform/UI/ControllerDump.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Feedback/FeedbackTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vellicor;
using platform::system::MFMailComposeResult;
using platform::system::MFMailComposeViewController;
using platform::ui::ViewController;

namespace {

class FeedbackEmailActionTest : public feedbacktest::FeedbackFixture {
public:
    /// Runs the action; the completions it made, as their answers.
    std::vector<std::string> run() {
        // The handler records each answer as text: "shown", "refused", "refused for now", or
        // "held" followed by the final outcome.
        outcometest::Answers answers;
        FeedbackEmailAction::create()->execute(answers.handler());
        // One turn of the queue lets work the action posted run before the answers are read.
        testsupport::advance(1);
        return answers.heard;
    }
    // Only whole, exact lines count, so comparing the totals before and after a run isolates the
    // line it added.
    static long count(const std::string& level, const std::string& line) {
        const auto lines = apptest::appLogTexts(level);
        return std::count(lines.begin(), lines.end(), line);
    }
};

/// Records what the presenter reports.
class RecordingDelegate : public MailViewPresenterDelegate {
public:
    void didDismiss(MFMailComposeResult result, const std::optional<platform::Error>& error) override {
        results.push_back(result);
        errors.push_back(error);
    }
    std::vector<MFMailComposeResult> results;
    std::vector<std::optional<platform::Error>> errors;
};

} // namespace

TEST_F(FeedbackEmailActionTest, RunsOnlyAfterTheWebAppHasLoaded) {
    EXPECT_TRUE(FeedbackEmailAction::create()->requiresWebAppBootstrap());
}

TEST_F(FeedbackEmailActionTest, EachRoadCompletesOnceAndOpensTheScreensOnlyOverOtherScreens) {
    // completion defaults to "shown": ignoring a repeat, or a mail screen already on top, still
    // answers shown. Only the case with no window is refused.
    const struct {
        const char* name;
        std::function<void(FeedbackEmailActionTest&)> arrange;
        const char* level;
        std::string line;
        bool opens;
        /// Shown when they, or a mail screen, are on top.
        const char* completion = "shown";
    } cases[] = {
        {"over the app's screen", [](FeedbackEmailActionTest&) {}, nullptr, "", true},
        {"run twice: the second finds the feedback screens", [](FeedbackEmailActionTest& t) { t.run(); }, "WARNING",
         "FeedbackEmailAction: Feedback view is already on top. Ignoring feedback email action.", false},
        {"a mail screen on top",
         [](FeedbackEmailActionTest& t) {
             // The composer is presented on the root and given a turn, so it is on top when the
             // action runs.
             t.root->present(MFMailComposeViewController::create(), false);
             testsupport::advance(1);
         },
         "WARNING", "FeedbackEmailAction: Email composer is already on top. Ignoring feedback email action.", false},
        {"no window at all",
         [](FeedbackEmailActionTest&) {
             // Clearing both the window manager and every window leaves no active window, the one
             // case that ends in a plain, not-retryable refusal.
             platform::veltrane::VQSDKWindowManager::resetForTesting();
             platform::ui::Window::resetAll();
         },
         "ERROR", "FeedbackEmailAction: Can't find root view controller for active window. Failed to perform feedback email action.",
         false, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture, so a screen presented by one case does not leak
        // into the next.
        TearDown();
        SetUp();
        c.arrange(*this);
        // The count is taken before the run, so the check after it sees exactly one new line.
        const auto before = c.level ? count(c.level, c.line) : 0;
        const auto answers = run();
        EXPECT_EQ(answers, std::vector<std::string>{c.completion}) << "one completion, on every road";
        if (c.level) {
            EXPECT_EQ(count(c.level, c.line), before + 1);
        }
        // The presented controller is inspected only when a case expects the feedback screens to
        // open.
        const auto navigation =
            std::dynamic_pointer_cast<platform::ui::NavigationController>(root->presentedViewController());
        if (c.opens) {
            ASSERT_TRUE(navigation);
            EXPECT_TRUE(std::dynamic_pointer_cast<FeedbackSelectionViewController>(navigation->topViewController()));
            EXPECT_TRUE(navigation->isVisible());
        }
    }
}

TEST_F(FeedbackEmailActionTest, ARefusedPresentationIsReportedAndNotDone) {
    // The screen on top is out of the window: nothing can be shown over it.
    root->view()->removeFromSuperview();
    // With the root's view out of the window, presentation fails. The answer carries retryLater,
    // and an error line with a fixed prefix is logged.
    const auto answers = run();
    EXPECT_EQ(answers, std::vector<std::string>{"refused for now"}) << "it stays queued";
    const auto errors = apptest::appLogTexts("ERROR");
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& line) {
        return line.starts_with("FeedbackEmailAction: Failed to present the feedback screens: ");
    }));
}

TEST_F(FeedbackEmailActionTest, ThePresenterFillsTheMailScreenAndReportsOnceItHasGone) {
    const MailModel model{{"a@example.test", ""}, std::nullopt, std::vector<std::string>{"b@example.test"},
                          std::string("Grüße"), std::string("Body\nline")};
    const struct {
        const char* name;
        MailModel model;
        std::vector<std::string> bcc;
        std::string subject;
        std::string body;
    } cases[] = {
        {"every field", model, {"b@example.test"}, "Grüße", "Body\nline"},
        {"absent fields are empty", MailModel{{"a@example.test"}, {}, {}, {}, {}}, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composer = MFMailComposeViewController::create();
        auto presenter = MailViewPresenter::create(c.model, root, composer);
        auto delegate = std::make_shared<RecordingDelegate>();
        presenter->delegate = delegate;
        EXPECT_EQ(presenter->presentingViewController(), root);
        EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"a@example.test"});
        EXPECT_EQ(composer->bccRecipients(), c.bcc);
        EXPECT_EQ(composer->subject(), c.subject);
        EXPECT_EQ(composer->body(), c.body);
        EXPECT_FALSE(composer->isHTML());
        EXPECT_EQ(composer->modalPresentationStyle, platform::ui::ModalPresentationStyle::currentContext);
        EXPECT_EQ(composer->modalTransitionStyle, platform::ui::ModalTransitionStyle::flipHorizontal);

        root->present(composer, false);
        testsupport::advance(1);
        // After the user cancels, the presenter dismisses the composer itself. The delegate hears
        // nothing until that dismissal completes on the next turn.
        composer->userCancels();
        EXPECT_TRUE(delegate->results.empty()) << "told only once the screen has gone";
        testsupport::advance(1);
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(delegate->results, std::vector<MFMailComposeResult>{MFMailComposeResult::cancelled});
    }

    // A presenter released while its screen closes tells nobody.
    auto composer = MFMailComposeViewController::create();
    auto presenter = MailViewPresenter::create(model, root, composer);
    auto delegate = std::make_shared<RecordingDelegate>();
    presenter->delegate = delegate;
    root->present(composer, false);
    testsupport::advance(1);
    composer->userMeetsFailure();
    // The presenter is released after the failure but before the dismissal has finished, so no
    // delegate call follows. The composer is still dismissed.
    presenter.reset();
    testsupport::advance(1);
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_FALSE(root->presentedViewController());
    // The log is not reset during this test, so the count adds up: one line for each of the two
    // table cases, plus one for the released presenter, makes 3.
    EXPECT_EQ(count("INFO", "MailViewPresenter: Successfully dismiss email composer."), 3);
}
