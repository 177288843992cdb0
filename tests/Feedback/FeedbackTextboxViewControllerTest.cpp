/*
 * Tests the textbox step of the feedback flow: the payload built from its comment and contact
 * rows, the comment hint and cursor, the keyboard insets, the mail composer's outcomes, repeated
 * Send taps, the alert shown without a mail account, the log upload and its link in the mail, and
 * the privacy row. Each test opens the flow, ticks option rows on the selection step and presses
 * Next through the fixture, then works on the textbox step. Send uploads the log in the background
 * and then presents the composer. Tests therefore wait for background activity to reach zero and
 * advance a tick before they look for the mail screen. bodyOf lets a written mail file be compared
 * with the composer's body.
 */
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Feedback/FeedbackPrivacyViewController.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxCells.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxViewController.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "tests/Feedback/FeedbackTestSupport.hpp"

#include <gtest/gtest.h>

#include <vmime/vmime.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace vellicor;
using platform::system::MFMailComposeResult;
using platform::system::MFMailComposeViewController;

namespace {

class FeedbackTextboxTest : public feedbacktest::FeedbackFixture {
public:
    // Row 0 of section 0 holds the comment cell and row 1 the contact-me switch. A null cast means
    // the row holds another cell type.
    std::shared_ptr<FeedbackTextViewCell> commentCell() const {
        return std::dynamic_pointer_cast<FeedbackTextViewCell>(textbox()->tableView()->cellForRow({0, 0}));
    }
    std::shared_ptr<FeedbackContactMeCell> contactCell() const {
        return std::dynamic_pointer_cast<FeedbackContactMeCell>(textbox()->tableView()->cellForRow({0, 1}));
    }
    // Returns the topmost controller over the root as a mail composer, or null when the top is
    // something else, for example once the composer has closed.
    std::shared_ptr<MFMailComposeViewController> shownComposer() const {
        return std::dynamic_pointer_cast<MFMailComposeViewController>(platform::ui::topMostControllerFromRoot(root));
    }
    static bool uploadsSettled() {
        // Returns false if background activity did not reach zero within waitUntil's limit.
        return testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
    }
    /// Taps Send and lets the log upload end: the mail screen is up after it.
    static void send(FeedbackTextboxViewController& step) {
        step.sendButtonTapped();
        // The upload must finish before the composer is presented, and the extra tick lets the
        // presentation complete.
        EXPECT_TRUE(uploadsSettled());
        testsupport::advance(1);
    }
    // Counts exact matches only. Callers take a count before they act and compare it afterwards,
    // because earlier work may have logged the same line.
    static long count(const std::vector<std::string>& lines, const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    }
};

// Extracts the decoded body of a parsed message and drops each CR that comes right before an LF.
// This lets a body with CRLF line ends compare equal to the composer's LF body.
std::string bodyOf(const vmime::message& message) {
    std::string body;
    vmime::utility::outputStreamStringAdapter stream(body);
    message.getBody()->getContents()->extract(stream);
    std::string unfolded;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // For the bytes a, CR, LF, b the result is a, LF, b. A CR at the end, or one followed by
        // anything but LF, is kept.
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        unfolded += body[i];
    }
    return unfolded;
}

} // namespace

// Each case opens a new flow with only row 6 ticked, which the payload reports as OTHER. In the
// case with nothing handed over, the payload is cleared before editing, and constructPayload is
// expected to give empty input, contact off and no options even though text was typed.
TEST_F(FeedbackTextboxTest, ThePayloadTakesWhatTheRowsShow) {
    const struct {
        const char* name;
        bool handedOver;
        std::function<void(FeedbackTextboxTest&)> edit;
        std::string userInput;
        bool contactMe;
    } cases[] = {
        {"untouched: no comment, contact me", true, [](FeedbackTextboxTest&) {}, "", true},
        {"a comment and the switch off", true,
         [](FeedbackTextboxTest& t) {
             t.commentCell()->textView()->simulateTyping("Blank after login");
             t.contactCell()->contactMeSwitch()->simulateTap();
         },
         "Blank after login", false},
        {"typed, then deleted: the hint is back and no comment", true,
         [](FeedbackTextboxTest& t) {
             auto view = t.commentCell()->textView();
             view->simulateTyping("ab");
             view->simulateDeleteBackward();
             view->simulateDeleteBackward();
             // Deleting back to empty puts the placeholder back as the text, with the cursor at
             // the start, and constructPayload treats that as no comment.
             EXPECT_EQ(view->text, t.commentCell()->placeholder());
             EXPECT_EQ(view->selectedRange(), (platform::TextRange{0, 0}));
         },
         "", true},
        {"the switch off and on again", true,
         [](FeedbackTextboxTest& t) {
             t.contactCell()->contactMeSwitch()->simulateTap();
             t.contactCell()->contactMeSwitch()->simulateTap();
         },
         "", true},
        {"nothing handed over: the default payload", false,
         [](FeedbackTextboxTest& t) { t.commentCell()->textView()->simulateTyping("ignored"); }, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFeedback();
        auto step = tickAndGoOn({6});
        ASSERT_TRUE(step);
        // Resetting feedbackPayload drops what the selection step handed over.
        if (!c.handedOver) step->feedbackPayload.reset();
        c.edit(*this);
        const auto payload = step->constructPayload();
        EXPECT_EQ(payload.userInput, c.userInput);
        EXPECT_EQ(payload.contactMe, c.contactMe);
        EXPECT_EQ(payload.feedbackOptions,
                  c.handedOver ? std::vector<std::string>{"OTHER"} : std::vector<std::string>{});
        // Dismissing the flow and advancing lets the next case open from the selection step again.
        root->dismiss(false);
        testsupport::advance(1);
    }
}

// While the hint shows, any selection collapses to the start, so typed text replaces the hint.
// Once real text is present, a selection at the start is kept, so the next typing goes in front.
TEST_F(FeedbackTextboxTest, TheCommentHintKeepsTheCursorAtTheStart) {
    openFeedback();
    tickAndGoOn({0});
    auto view = commentCell()->textView();
    EXPECT_TRUE(view->isFirstResponder()) << "the keyboard opens with the step";
    EXPECT_EQ(view->text, "Describe the problem here");
    EXPECT_EQ(view->textColor, platform::veltrane::colorFromHexValue("#969492"));
    // The range {4, 2} is moved to {0, 0} because the hint is showing.
    EXPECT_TRUE(view->simulateSelection({4, 2}));
    EXPECT_EQ(view->selectedRange(), (platform::TextRange{0, 0}));
    view->simulateTyping("X");
    EXPECT_EQ(view->text, "X");
    EXPECT_TRUE(view->simulateSelection({0, 0}));
    EXPECT_EQ(view->selectedRange(), (platform::TextRange{0, 0})) << "typed text is not the hint: the cursor moves";
    // With the cursor at 0, the new character goes before the existing one, so X becomes YX.
    view->simulateTyping("Y");
    EXPECT_EQ(view->text, "YX");
}

// The step follows keyboard notices. Showing a 300-point keyboard sets the bottom of both the
// content inset and the indicator inset to 300. Hiding the keyboard clears both insets.
TEST_F(FeedbackTextboxTest, TheKeyboardMakesRoomBelowTheRows) {
    openFeedback();
    auto step = tickAndGoOn({0});
    auto table = step->tableView();
    platform::ui::Application::shared().showKeyboard(300);
    EXPECT_EQ(table->contentInset, (platform::ui::EdgeInsets{0, 0, 300, 0}));
    EXPECT_EQ(table->scrollIndicatorInsets, (platform::ui::EdgeInsets{0, 0, 300, 0}));
    // A notice without the keyboard's frame changes nothing.
    platform::NotificationCenter::defaultCenter()->post(platform::ui::kKeyboardDidShowNotification, nullptr,
                                                        platform::Json{{"other", 1}});
    EXPECT_EQ(table->contentInset.bottom, 300);
    platform::ui::Application::shared().hideKeyboard();
    EXPECT_EQ(table->contentInset, platform::ui::EdgeInsets{});
    EXPECT_EQ(table->scrollIndicatorInsets, platform::ui::EdgeInsets{});

    // A released screen hears nothing more.
    root->dismiss(false);
    testsupport::advance(1);
    // The test also holds the table, so both the step and the table must be released before the
    // weak pointer expires. The keyboard is then shown and hidden again with the step gone.
    std::weak_ptr<FeedbackTextboxViewController> gone = step;
    step.reset();
    table.reset();
    EXPECT_TRUE(gone.expired());
    platform::ui::Application::shared().showKeyboard(300);
    platform::ui::Application::shared().hideKeyboard();
}

// Covers each way the composer can end. Each one logs exactly one matching line at its level and
// closes the composer. Only a sent mail also dismisses the feedback screens; the others leave the
// textbox step on top.
TEST_F(FeedbackTextboxTest, TheMailsResultIsLoggedAndOnlyASentMailClosesTheScreens) {
    using Act = std::function<void(MFMailComposeViewController&, FeedbackTextboxViewController&)>;
    const struct {
        const char* name;
        Act act;
        const char* level;
        std::string line;
        bool screensStay;
    } cases[] = {
        {"cancelled", [](auto& mail, auto&) { mail.userCancels(); }, "INFO",
         "FeedbackTextboxViewController: Feedback email canncelled/saved.", true},
        {"saved", [](auto& mail, auto&) { mail.userSaves(); }, "INFO",
         "FeedbackTextboxViewController: Feedback email canncelled/saved.", true},
        {"sent", [](auto& mail, auto&) { mail.userSends(); }, "INFO",
         "FeedbackTextboxViewController: Successfully send feedback.", false},
        {"failed", [](auto& mail, auto&) { mail.userMeetsFailure(); }, "ERROR",
         "FeedbackTextboxViewController: Mail compose finished with failure: The mail could not be sent. ", true},
        {"failed without an error",
         [](auto& mail, auto& step) {
             // This case cancels the composer and then calls didDismiss itself with failed and no
             // error. The cancel logs at INFO, so the ERROR count rises only by the line with N/A.
             mail.userCancels();
             testsupport::advance(1);
             step.didDismiss(MFMailComposeResult::failed, std::nullopt);
         },
         "ERROR", "FeedbackTextboxViewController: Mail compose finished with failure: N/A ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFeedback();
        auto step = tickAndGoOn({1});
        ASSERT_TRUE(step);
        send(*step);
        auto mail = shownComposer();
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->presentationStyle(), platform::ui::ModalPresentationStyle::currentContext);
        EXPECT_EQ(mail->modalTransitionStyle, platform::ui::ModalTransitionStyle::flipHorizontal);
        // The count is taken before acting because earlier cases log the same lines. The check
        // afterwards is for exactly one more.
        const auto before = count(apptest::appLogTexts(c.level), c.line);
        c.act(*mail, *step);
        testsupport::advance(1);
        EXPECT_EQ(count(apptest::appLogTexts(c.level), c.line), before + 1);
        EXPECT_FALSE(shownComposer()) << "the mail screen has closed";
        EXPECT_EQ(textbox() == step, c.screensStay);
        EXPECT_EQ(root->presentedViewController() != nullptr, c.screensStay);
        // Cases that leave the screens up dismiss them here, so the next case starts from the
        // root.
        if (c.screensStay) {
            root->dismiss(false);
            testsupport::advance(1);
        }
    }
    // Waits for the uploads of all cases, so that none outlasts the test.
    ASSERT_TRUE(uploadsSettled());
}

// Taps that come while the log uploads, while the composer is coming up or while it is on screen
// must give no second composer and no second upload. After a cancel, the step accepts Send again,
// once.
TEST_F(FeedbackTextboxTest, RepeatedSendTapsGiveOneMailAndOneUploadAndTheFlowEndsAsTheMailDoes) {
    const auto mailsShown = [this] {
        int mails = 0;
        // Walks the presentation chain from the root and counts composers, so two stacked
        // composers would count as 2.
        for (auto shown = root->presentedViewController(); shown; shown = shown->presentedViewController()) {
            if (std::dynamic_pointer_cast<MFMailComposeViewController>(shown)) ++mails;
        }
        return mails;
    };
    const struct {
        const char* name;
        int taps;
        bool send;
    } cases[] = {
        {"two taps, then the mail is sent", 2, true},
        {"three taps, then the mail is sent", 3, true},
        {"two taps, then the mail is cancelled", 2, false},
        {"three taps, then the mail is cancelled", 3, false},
    };
    Logger::info("a line for the uploaded log", "Test"); // no log file: no upload
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFeedback();
        auto step = tickAndGoOn({1});
        ASSERT_TRUE(step);
        ASSERT_TRUE(uploadsSettled());
        // Uploads from earlier cases stay on the server, so the counts are taken relative to this
        // value.
        const auto uploadsBefore = server->ingestedLogs().size();
        // The first tap; the second while its log goes up; the third once the
        // mail is shown; and one more while the mail comes up.
        step->sendButtonTapped();
        if (c.taps > 1) step->sendButtonTapped();
        ASSERT_TRUE(uploadsSettled());
        testsupport::pump();
        // This tap is made in every case, so the two-tap cases tap three times in all and the
        // three-tap cases four times.
        step->sendButtonTapped();
        testsupport::advance(1);
        if (c.taps > 2) step->sendButtonTapped();
        ASSERT_TRUE(uploadsSettled());
        testsupport::advance(1);
        EXPECT_EQ(mailsShown(), 1);
        EXPECT_EQ(server->ingestedLogs().size(), uploadsBefore + 1) << "one upload";

        auto mail = shownComposer();
        ASSERT_TRUE(mail);
        if (c.send) {
            mail->userSends();
        } else {
            mail->userCancels();
        }
        testsupport::advance(1);
        EXPECT_EQ(mailsShown(), 0) << "no mail screen is left behind";
        if (c.send) {
            EXPECT_FALSE(root->presentedViewController()) << "a sent mail ends the feedback flow";
            continue;
        }
        EXPECT_EQ(textbox(), step) << "a cancelled mail goes back to the comment";
        // Send works again, once.
        step->sendButtonTapped();
        step->sendButtonTapped();
        ASSERT_TRUE(uploadsSettled());
        testsupport::advance(1);
        EXPECT_EQ(mailsShown(), 1);
        ASSERT_TRUE(shownComposer());
        shownComposer()->userSends();
        testsupport::advance(1);
        EXPECT_FALSE(root->presentedViewController()) << "and its sent mail ends the flow";
        ASSERT_TRUE(uploadsSettled());
        // This case makes two uploads: one for the cancelled mail and one for the sent mail.
        EXPECT_EQ(server->ingestedLogs().size(), uploadsBefore + 2);
    }
}

// With no mail account, Send logs an error and shows an alert with no title and a single OK action
// instead of a composer. Nothing reaches the ingestion server, even though a log line exists.
TEST_F(FeedbackTextboxTest, WithoutAMailAccountAnAlertSaysSoAndNothingIsUploaded) {
    MFMailComposeViewController::setAccount(std::nullopt);
    Logger::info("a line the upload would carry", "Test");
    openFeedback();
    auto step = tickAndGoOn({2});
    step->sendButtonTapped();
    testsupport::advance(1);
    auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(platform::ui::topMostControllerFromRoot(root));
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->title);
    EXPECT_EQ(alert->message, "Set up a mail account on this device to send feedback.");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    // No mail presenter is kept when there is no account.
    EXPECT_FALSE(step->mailViewPresenter());
    EXPECT_EQ(count(apptest::appLogTexts("ERROR"), "FeedbackTextboxViewController: Email has not been configured on this device."), 1);
    ASSERT_TRUE(uploadsSettled());
    EXPECT_TRUE(server->ingestedLogs().empty());
    EXPECT_EQ(textbox(), step) << "the step stays under the alert";
}

// Sends twice from one step. Each upload carries a fresh install ID, and the mail body links to
// it. The second mail is sent, read back from the file the composer wrote, and compared with the
// composer's recipient, subject and body.
TEST_F(FeedbackTextboxTest, EachSendUploadsUnderANewContactUUIDAndTheSentMailIsTheComposedOne) {
    openFeedback();
    // Rows 6 and 0 are ticked; the mail lists them as OTHER and APP_CRASHED.
    auto step = tickAndGoOn({6, 0});
    // Non-ASCII text checks that the comment comes through into the mail body and into the written
    // file.
    commentCell()->textView()->simulateTyping("Die Seite blieb weiß");
    Logger::info("a line for the uploaded log", "Test"); // no log file: no upload

    std::vector<std::string> uuids;
    for (int send = 0; send < 2; ++send) {
        SCOPED_TRACE(send);
        step->sendButtonTapped();
        step->sendButtonTapped(); // a second tap while the log goes up makes no second mail
        ASSERT_TRUE(uploadsSettled());
        testsupport::advance(1);
        auto mail = shownComposer();
        ASSERT_TRUE(mail);
        const auto logs = server->ingestedLogs();
        ASSERT_EQ(logs.size(), static_cast<std::size_t>(send + 1)) << "the upload starts before the mail is sent";
        // The installId of the newest ingested log is the UUID that the mail's search link must
        // carry.
        uuids.push_back(logs.back().installId);
        EXPECT_NE(mail->body().find("search?q=" + uuids.back() + "&filter="), std::string::npos);
        EXPECT_NE(mail->body().find("Comment Text: Die Seite blieb weiß\n"), std::string::npos);
        EXPECT_NE(mail->body().find("Related Options: [\"OTHER\", \"APP_CRASHED\"]"), std::string::npos);
        EXPECT_EQ(mail->toRecipients(), std::vector<std::string>{"feedback@vellicor.example.test"});
        if (send == 0) {
            mail->userCancels(); // the step stays; the user sends again
            testsupport::advance(1);
            continue;
        }
        const auto outcome = mail->userSends();
        ASSERT_TRUE(outcome.file);
        // The outcome names a file relative to the sandbox root, which holds the message as the
        // composer wrote it.
        const auto raw = platform::readFile(testsupport::sandboxRoot() / *outcome.file);
        ASSERT_TRUE(raw);
        vmime::message message;
        message.parse(std::string(raw->begin(), raw->end()));
        auto to = message.getHeader()->To()->getValue<vmime::addressList>();
        ASSERT_EQ(to->getAddressCount(), 1u);
        EXPECT_EQ(vmime::dynamicCast<vmime::mailbox>(to->getAddressAt(0))->getEmail().toString(),
                  "feedback@vellicor.example.test");
        // The subject is decoded to UTF-8 before the comparison, so an encoded header still
        // matches the composer's subject.
        EXPECT_EQ(message.getHeader()->Subject()->getValue<vmime::text>()->getConvertedText(vmime::charsets::UTF_8),
                  mail->subject());
        EXPECT_EQ(bodyOf(message), mail->body());
        testsupport::advance(1);
    }
    ASSERT_EQ(uuids.size(), 2u);
    EXPECT_NE(uuids[0], uuids[1]);
    EXPECT_FALSE(root->presentedViewController()) << "the sent mail closed the screens";
}

// Whatever the ingestion service answers, the composer appears with the rest of the mail, but the
// LogLink line is there only on status 200. Status 0 marks the device offline, so no request gets
// an answer.
TEST_F(FeedbackTextboxTest, TheMailLinksToTheLogOnlyWhenTheServiceKeptIt) {
    const struct {
        const char* name;
        int status; // the ingestion service's answer; 0: offline, no answer
        bool linked;
    } cases[] = {
        {"accepted", 200, true},
        {"too large", 413, false},
        {"server error", 500, false},
        {"offline", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logger::info("a line for the uploaded log", "Test");
        // The server keeps a set status, so each case sets it back to 200 at its end, together
        // with reachability.
        if (c.status != 0) server->setIngestionStatus(c.status);
        platform::Reachability::setOffline(c.status == 0);
        openFeedback();
        auto step = tickAndGoOn({1});
        ASSERT_TRUE(step);
        send(*step);
        auto mail = shownComposer();
        ASSERT_TRUE(mail) << "the mail is shown whatever became of the upload";
        EXPECT_EQ(mail->body().find("LogLink: ") != std::string::npos, c.linked) << mail->body();
        EXPECT_NE(mail->body().find("Bundle ID: "), std::string::npos) << "the rest of the mail stays";
        mail->userCancels();
        testsupport::advance(1);
        root->dismiss(false);
        testsupport::advance(1);
        server->setIngestionStatus(200);
        platform::Reachability::setOffline(false);
    }
}

// Row 2 pushes the privacy page onto the flow's navigation stack. The page's button opens the
// privacy policy URL through the application.
TEST_F(FeedbackTextboxTest, ThePrivacyRowLeadsToThePrivacyPage) {
    openFeedback();
    auto step = tickAndGoOn({0});
    auto privacy = std::dynamic_pointer_cast<FeedbackPrivacyCell>(step->tableView()->cellForRow({0, 2}));
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->privacyLabel()->text, "How we handle your data");
    ASSERT_TRUE(step->tableView()->simulateSelectRow({0, 2}));
    testsupport::advance(1);
    auto navigation = step->navigationController();
    auto screen = std::dynamic_pointer_cast<FeedbackPrivacyViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem().title, "Privacy");
    EXPECT_EQ(screen->privacyPolicyButton()->title(platform::ui::ControlState::normal), "Privacy Policy");
    screen->onButtonTapped();
    testsupport::advance(1);
    const auto opened = platform::ui::Application::shared().openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().url.absoluteString(), "https://vellicor.example.test/privacy");
}
