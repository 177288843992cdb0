/*
 * Tests the simulated mail composer. A composer presented over the root view controller of a key
 * window is closed through userSends, userSaves, userCancels or userMeetsFailure. Each of these
 * reports to the delegate and writes an .eml file into the sandbox's Mail/Outbox or Mail/Drafts.
 * The sent file is parsed back with vmime to check its headers and body. FileManager's failure
 * injector makes writes fail midway. A CLI option and EventDriver commands set the account, and
 * the commands act on the screen only when nothing covers it. TearDown clears the account and the
 * injector so no later test sees them.
 */
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/System/Mail/MailEventCommands.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <vmime/vmime.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace platform::system;
using platform::ui::ViewController;
using platform::ui::Window;

namespace {

// One delegate call: the result and the error given with it.
struct Finished {
    MFMailComposeResult result;
    std::optional<platform::Error> error;
};

// Records each result and closes the screen, as an app's delegate does.
class RecordingDelegate : public MFMailComposeViewControllerDelegate {
public:
    // Dismissing here is what empties root->presentedViewController(), which the tests check after
    // a pump.
    void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                        const std::optional<platform::Error>& error) override {
        calls.push_back({result, error});
        controller.dismiss(false);
    }
    std::vector<Finished> calls;
};

// A folder never created counts as empty instead of letting directory_iterator throw. Paths are
// returned in full, not as bare names.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
}

// A failed read yields empty text, so later find() checks fail rather than the test crashing.
std::string readAll(const std::string& path) {
    auto data = platform::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// A missing field gives an empty list. Addresses that are not single mailboxes fail the
// dynamicCast and are skipped.
std::vector<std::string> emails(const vmime::shared_ptr<vmime::header>& header, const std::string& field) {
    std::vector<std::string> result;
    if (!header->hasField(field)) return result;
    auto list = header->findField(field)->getValue<vmime::addressList>();
    for (std::size_t i = 0; i < list->getAddressCount(); ++i) {
        auto mailbox = vmime::dynamicCast<vmime::mailbox>(list->getAddressAt(i));
        if (mailbox) result.push_back(mailbox->getEmail().toString());
    }
    return result;
}

class MFMailComposeViewControllerTest : public ::testing::Test {
protected:
    // An account is set so canSendMail holds. The window gets its root and is made key and
    // visible, then pumped, so that presenting over root works.
    void SetUp() override {
        MFMailComposeViewController::setAccount("tester@example.test");
        window = Window::create();
        root = ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
    void TearDown() override {
        MFMailComposeViewController::setAccount(std::nullopt);
        platform::FileManager::defaultManager().setFailureInjector({});
    }

    // Each recipient list includes an empty string, which a send must drop. The non-ASCII subject
    // exercises encoded words, and the non-ASCII body with a long line exercises quoted-printable
    // and line folding.
    std::shared_ptr<MFMailComposeViewController> presentComposer() {
        auto composer = MFMailComposeViewController::create();
        composer->mailComposeDelegate = delegate;
        composer->setToRecipients({"support@example.test", ""});
        composer->setBccRecipients({"", "archive@example.test"});
        composer->setSubject("Rückmeldung – Log Report 20260101020509");
        composer->setMessageBody(std::string("Comment Text: Grüße\nLog Link: https://portal.example.test/orgs/"
                                             "acme/apps/vellicor/crashes/search?q=E621E1F8-C36C-495A-93FC-"
                                             "0C247A3E6E5F&filter=\n"),
                                 false);
        // Presented without animation, then pumped so the presentation is complete before the test
        // acts.
        root->present(composer, false);
        testsupport::pump();
        return composer;
    }

    std::filesystem::path outbox() const { return testsupport::sandboxRoot() / "Mail" / "Outbox"; }
    std::filesystem::path drafts() const { return testsupport::sandboxRoot() / "Mail" / "Drafts"; }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

} // namespace

// A missing account and an empty address both leave canSendMail false.
TEST_F(MFMailComposeViewControllerTest, TheDeviceSendsMailOnlyWithAnAccount) {
    const struct {
        const char* name;
        std::optional<std::string> account;
        bool canSend;
    } cases[] = {
        {"no account", std::nullopt, false},
        {"empty address", std::string(), false},
        {"an address", std::string("me@example.test"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MFMailComposeViewController::setAccount(c.account);
        EXPECT_EQ(MFMailComposeViewController::canSendMail(), c.canSend);
    }
}

// addMailOptions registers --mail-account on the parser, and parse() sets the account directly.
TEST_F(MFMailComposeViewControllerTest, TheMailAccountOptionSetsTheAccount) {
    MFMailComposeViewController::setAccount(std::nullopt);
    CLI::App cli;
    addMailOptions(cli);
    const char* argv[] = {"app", "--mail-account", "me@example.test"};
    cli.parse(3, argv);
    EXPECT_EQ(MFMailComposeViewController::account(), "me@example.test");
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
}

TEST_F(MFMailComposeViewControllerTest, SendWritesAStandardMessageThatReadsBackAsComposed) {
    testsupport::clock()->set(1767233109); // 2026-01-01 02:05:09 GMT
    auto composer = presentComposer();
    const auto outcome = composer->userSends();
    ASSERT_EQ(outcome.result, MFMailComposeResult::sent);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, MFMailComposeResult::sent);
    EXPECT_FALSE(delegate->calls[0].error);

    const auto files = filesIn(outbox());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".eml");
    ASSERT_TRUE(outcome.file);
    // outcome.file is relative to the sandbox root, unlike the full paths filesIn returns.
    EXPECT_EQ(outcome.file->parent_path(), std::filesystem::path("Mail/Outbox"));
    const auto raw = readAll(files[0]);

    // The wire form: CRLF only, short lines, the subject as encoded words and
    // the body in quoted-printable.
    std::size_t start = 0;
    // Walks the file line by line. Every LF must follow a CR, no line may be longer than 78
    // characters before its CRLF, and the last line must end with a line end.
    while (start < raw.size()) {
        auto end = raw.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the message ends without a line end";
        // An LF at the line's start would follow the previous LF, not a CR. The check also keeps
        // raw[end - 1] from reading before byte 0.
        ASSERT_GT(end, start) << "a bare LF at byte " << end;
        ASSERT_EQ(raw[end - 1], '\r') << "a bare LF at byte " << end;
        // end - 1 is the CR's index, so the measured length leaves out CRLF.
        EXPECT_LE(end - 1 - start, 78u) << raw.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(raw.find("Subject: =?"), std::string::npos) << raw;
    // The subject's UTF-8 text must not appear raw, which shows the header was encoded.
    EXPECT_EQ(raw.find("Rückmeldung"), std::string::npos) << "non-ASCII header text written raw";
    EXPECT_NE(raw.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Date: Thu, 1 Jan 2026 02:05:09 +0000"), std::string::npos) << raw;

    vmime::message message;
    message.parse(raw);
    const auto header = message.getHeader();
    auto from = header->From()->getValue<vmime::mailbox>();
    EXPECT_EQ(from->getEmail().toString(), "tester@example.test");
    EXPECT_EQ(emails(header, "To"), std::vector<std::string>{"support@example.test"});
    EXPECT_EQ(emails(header, "Bcc"), std::vector<std::string>{"archive@example.test"});
    EXPECT_FALSE(header->hasField("Cc"));
    // getConvertedText decodes the encoded words back to UTF-8 for the comparison.
    EXPECT_EQ(header->Subject()->getValue<vmime::text>()->getConvertedText(vmime::charsets::UTF_8),
              "Rückmeldung – Log Report 20260101020509");
    EXPECT_TRUE(header->hasField("Message-Id"));
    std::string body;
    vmime::utility::outputStreamStringAdapter bodyStream(body);
    // extract() writes the body with its quoted-printable encoding undone.
    message.getBody()->getContents()->extract(bodyStream);
    // Text travels with CRLF line ends; read back, they are the model's again.
    std::string unfolded;
    // Drops only a CR that comes before an LF; a lone CR is kept.
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        unfolded += body[i];
    }
    EXPECT_EQ(unfolded, composer->body());
}

// Line breaks inside the subject must stay inside that one header. The Bcc list keeps only the
// composer's own recipient, and no extra field appears.
TEST_F(MFMailComposeViewControllerTest, LineBreaksInHeaderTextsAddNoHeaders) {
    auto composer = presentComposer();
    composer->setSubject("Report\r\nBcc: evil@example.test\nX-Injected: yes");
    ASSERT_EQ(composer->userSends().result, MFMailComposeResult::sent);
    const auto files = filesIn(outbox());
    ASSERT_EQ(files.size(), 1u);
    vmime::message message;
    message.parse(readAll(files[0]));
    EXPECT_EQ(emails(message.getHeader(), "Bcc"), std::vector<std::string>{"archive@example.test"});
    EXPECT_FALSE(message.getHeader()->hasField("X-Injected"));
}

// Each row names a closing action as a member-function pointer. failWrites makes the injector fail
// writes midway. The row also gives the expected result, the error code and how many files land in
// each folder.
TEST_F(MFMailComposeViewControllerTest, EachWayOfClosingReportsItsResult) {
    const struct {
        const char* name;
        MFMailComposeViewController::Outcome (MFMailComposeViewController::*act)();
        bool failWrites;
        MFMailComposeResult result;
        std::optional<long> errorCode;
        std::size_t inOutbox;
        std::size_t inDrafts;
    } cases[] = {
        {"sent", &MFMailComposeViewController::userSends, false, MFMailComposeResult::sent, std::nullopt, 1, 0},
        {"saved", &MFMailComposeViewController::userSaves, false, MFMailComposeResult::saved, std::nullopt, 0, 1},
        {"cancelled", &MFMailComposeViewController::userCancels, false, MFMailComposeResult::cancelled, std::nullopt,
         0, 0},
        {"failed", &MFMailComposeViewController::userMeetsFailure, false, MFMailComposeResult::failed,
         MFMailComposeErrorCode::sendFailed, 0, 0},
        {"send, the write fails", &MFMailComposeViewController::userSends, true, MFMailComposeResult::failed,
         MFMailComposeErrorCode::sendFailed, 0, 0},
        {"save, the write fails", &MFMailComposeViewController::userSaves, true, MFMailComposeResult::failed,
         MFMailComposeErrorCode::saveFailed, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Mail folder and the recorded calls are cleared so each row counts only its own files
        // and delegate calls.
        std::filesystem::remove_all(testsupport::sandboxRoot() / "Mail");
        delegate->calls.clear();
        platform::FileManager::defaultManager().setFailureInjector(
            [fail = c.failWrites](platform::FileManager::Operation op,
                                  const std::filesystem::path&) -> std::optional<platform::Error> {
                // Only writeMidway operations fail, and only in rows that ask for it; every other
                // file operation goes ahead.
                if (fail && op == platform::FileManager::Operation::writeMidway) {
                    return platform::Error(std::string(platform::kPOSIXErrorDomain), 28);
                }
                return std::nullopt;
            });
        auto composer = presentComposer();
        // Calls the chosen member on the composer.
        const auto outcome = ((*composer).*(c.act))();
        // The injector is cleared right after the action, so nothing in this row's checks meets an
        // injected failure.
        platform::FileManager::defaultManager().setFailureInjector({});
        EXPECT_EQ(outcome.result, c.result);
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].result, c.result);
        // A call with no error maps to nullopt, which matches the rows that expect no code.
        EXPECT_EQ(delegate->calls[0].error ? std::optional(delegate->calls[0].error->code) : std::nullopt,
                  c.errorCode);
        if (c.errorCode) {
            EXPECT_EQ(delegate->calls[0].error->domain, kMFMailComposeErrorDomain);
        }
        // A write that fails midway leaves no file in either folder.
        EXPECT_EQ(filesIn(outbox()).size(), c.inOutbox);
        EXPECT_EQ(filesIn(drafts()).size(), c.inDrafts);
        // Pumps so the delegate's dismissal completes before the presented controller is checked.
        testsupport::pump();
        EXPECT_FALSE(root->presentedViewController()) << "the delegate closes the screen";
    }
}

// With no recipient that is not empty, the send is refused: there is no result, only a message, no
// delegate call and no file, and the screen stays. An empty address cannot be added, but a real
// one can, and then the send goes through.
TEST_F(MFMailComposeViewControllerTest, SendWithoutARecipientIsRefusedAndTheScreenStays) {
    auto composer = presentComposer();
    composer->setToRecipients({""});
    composer->setBccRecipients({});
    const auto outcome = composer->userSends();
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.message, "not sent: no recipient");
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_TRUE(filesIn(outbox()).empty());
    EXPECT_EQ(root->presentedViewController(), composer);

    EXPECT_FALSE(composer->userAddsRecipient(""));
    EXPECT_TRUE(composer->userAddsRecipient("late@example.test"));
    EXPECT_EQ(composer->userSends().result, MFMailComposeResult::sent);
}

// EventDriver commands launch the app, set or clear the account, add a recipient, and send or
// cancel. They fail when no mail screen is shown and for unknown verbs.
TEST_F(MFMailComposeViewControllerTest, EventCommandsActOnTheMailScreenShown) {
    platform::ui::EventDriver driver;
    registerMailEventCommands(driver);
    driver.launcher = [] { platform::ui::Application::shared().launch(); };
    ASSERT_TRUE(driver.execute("launch"));

    ASSERT_TRUE(driver.execute("mail account none"));
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    ASSERT_TRUE(driver.execute("mail account me@example.test"));
    EXPECT_EQ(MFMailComposeViewController::account(), "me@example.test");

    EXPECT_FALSE(driver.execute("mail send")) << "no mail screen is shown";
    EXPECT_FALSE(driver.execute("mail post"));

    auto composer = presentComposer();
    composer->setToRecipients({});
    composer->setBccRecipients({});
    // A refused send still counts as a successful command, but the delegate hears nothing.
    ASSERT_TRUE(driver.execute("mail send")) << "a refused send is reported, not an error";
    EXPECT_TRUE(delegate->calls.empty());
    ASSERT_TRUE(driver.execute("mail to friend@example.test"));
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"friend@example.test"});
    ASSERT_TRUE(driver.execute("mail send"));
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, MFMailComposeResult::sent);
    const auto files = filesIn(outbox());
    ASSERT_EQ(files.size(), 1u);
    // From uses the account the event command set, not the one from SetUp.
    EXPECT_NE(readAll(files[0]).find("From: me@example.test"), std::string::npos);
    // The delegate dismissed the screen after the send, so cancel has nothing to act on.
    EXPECT_FALSE(driver.execute("mail cancel")) << "the screen has gone";
}

// Commands reach the composer only when nothing covers it. An alert over it makes a command fail
// with the alert's title and the next step. While the app is in the background, a command fails
// with a step to come to the foreground. Once in the foreground, cancel works.
TEST_F(MFMailComposeViewControllerTest, EventCommandsReachTheMailScreenOnlyWhenAPersonCould) {
    platform::ui::EventDriver driver;
    registerMailEventCommands(driver);
    driver.launcher = [] { platform::ui::Application::shared().launch(); };
    ASSERT_TRUE(driver.execute("launch"));
    auto composer = presentComposer();

    // An alert over the mail screen takes the person's touches.
    const auto alert = platform::ui::AlertController::create(std::string("Hold on"), std::nullopt,
                                                              platform::ui::AlertController::Style::alert);
    alert->addAction(platform::ui::AlertAction::create("OK"));
    composer->present(alert, false);
    // Pumps so the alert is fully presented before the command runs.
    testsupport::pump();
    // The failed result carries error() text saying what covers the screen and what to do next.
    auto covered = driver.execute("mail send");
    ASSERT_FALSE(covered);
    EXPECT_NE(covered.error().find("the mail screen is covered by the alert \"Hold on\""), std::string::npos)
        << covered.error();
    EXPECT_NE(covered.error().find("Next: tap OK"), std::string::npos) << covered.error();
    alert->dismiss(false);
    // Pumps after dismissing so the alert is gone before the next command.
    testsupport::pump();

    // The app in the background: nothing of it can be touched.
    platform::ui::Application::shared().enterBackground();
    auto away = driver.execute("mail cancel");
    ASSERT_FALSE(away);
    EXPECT_NE(away.error().find("the mail screen is covered by"), std::string::npos) << away.error();
    EXPECT_NE(away.error().find("Next: foreground"), std::string::npos) << away.error();
    // Neither refused command reached the composer, so the delegate recorded nothing.
    EXPECT_TRUE(delegate->calls.empty()) << "nothing reached the mail screen";

    platform::ui::Application::shared().enterForeground();
    ASSERT_TRUE(driver.execute("mail cancel"));
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].result, MFMailComposeResult::cancelled);
}
