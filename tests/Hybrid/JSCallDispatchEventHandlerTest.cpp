/*
 * Tests the handler that pushes native calls into a community screen's web view: refreshing
 * notifications, navigating to a page reference and handing stored instrumentation events to the
 * page. Calls are logged when they are scheduled and run on the main queue when testsupport::pump
 * drains it. The web view's JavaScript journal records what reached the page. The fixture builds a
 * Context whose event store manager wraps the SDK's shared store, so tests can check stored events
 * and open transactions after each hand-over. Tests cover sign-in and screen state, refusing page
 * references that are not JSON, running calls only in pages of the community's hosts, holding the
 * latest record until such a page shows, and deleting only events the page confirmed.
 */
#include "VellicorApp/Hybrid/JSCallDispatchEventHandler.hpp"

#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/Web/WebView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vellicor;
using platform::Json;
using platform::veltrane::VQSDKEventStoreManager;
using platform::veltrane::VQSDKInstrumentationEvent;
using platform::web::JavaScriptCall;
using platform::web::JavaScriptReply;
using platform::web::WebView;

namespace {

/// A community screen with a web view and a state the test sets.
class FakeCommunityScreen : public platform::ui::ViewController, public CommunityViewControllable {
public:
    // The CommunityViewControllable base is given the view controller itself.
    FakeCommunityScreen() : CommunityViewControllable(*this) {}

    // Only the state and the web view are backed by test data. The other overrides do nothing or
    // return null.
    std::shared_ptr<CommunityViewControllerDelegate> hybridAppDelegate() const override { return nullptr; }
    void setHybridAppDelegate(const std::shared_ptr<CommunityViewControllerDelegate>&) override {}
    State state() const override { return currentState; }
    std::shared_ptr<WebView> hybridAppWebView() const override { return webView; }
    std::shared_ptr<platform::veltrane::VQHybridViewConfig> hybridWebViewConfig() const override { return nullptr; }
    void openURL(const platform::Url&, OutcomeHandler) override {}
    void openRecord(const std::string&, OutcomeHandler) override {}
    void refreshNotifications() override {}
    void sendKORVALogs() override {}
    void refreshUserCredentials(const std::optional<platform::Url>&,
                                std::function<void(std::optional<std::string>, std::optional<platform::Error>)>) override {}

    // Tests set this to decide whether becoming active leads to a refresh.
    State currentState = State::initialized;
    std::shared_ptr<WebView> webView = WebView::create();
};

// Writes an interaction event to the SDK's shared store, the store that storedIds reads back and
// TearDown clears.
std::shared_ptr<const VQSDKInstrumentationEvent> storedEvent(const std::string& id) {
    auto event = instrtest::interactionEvent(id);
    VQSDKEventStoreManager::sharedInstance()->storeEvent(event);
    return event;
}

class JSCallDispatchEventHandlerTest : public hybridtest::HybridTest {
protected:
    void SetUp() override {
        HybridTest::SetUp();
        // The context's event hand-over reads the SDK's shared store.
        Context::Dependencies dependencies;
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = apptest::FakeBundle::sample();
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        // Wraps the same shared instance that storedEvent writes to, so hand-overs see the events
        // that tests store.
        dependencies.eventStoreManager = CommunityEventStoreManager::create(VQSDKEventStoreManager::sharedInstance());
        context = Context::create(std::move(dependencies));
        // Makes this context the current app context for the code under test.
        AppContext::setStackForTesting({context});
        // Cleared before the screen and handler exist, so no earlier test's events leak in.
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        screen = platform::ui::makeController<FakeCommunityScreen>();
        // Starts on a URL the tests treat as inside the community. Tests that need another host
        // call show again.
        show("https://community.example.test/s/");
        handler = JSCallDispatchEventHandler::create(screen);
    }
    void TearDown() override {
        // The shared store outlives each test, so it is cleared again on the way out.
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        HybridTest::TearDown();
    }

    /// The screen's web view shows a page at `url`.
    void show(const std::string& url) {
        // Loading HTML with a base URL makes the web view report that URL without a network fetch.
        // The pump lets the load finish, and the assertion confirms it.
        screen->webView->loadHTMLString("<p>page</p>", platform::Url::parse(url).value());
        testsupport::pump();
        ASSERT_EQ(screen->webView->url(), platform::Url::parse(url));
    }

    std::vector<JavaScriptCall> journal() const {
        const auto& calls = screen->webView->javaScriptJournal();
        // Copies the journal so callers hold a snapshot that later calls don't change.
        return {calls.begin(), calls.end()};
    }
    std::vector<std::string> scripts() const {
        std::vector<std::string> texts;
        for (const auto& call : journal()) texts.push_back(call.script);
        return texts;
    }
    /// The handler's log lines at a level, leaving out the first `skip`.
    static std::vector<std::string> linesAt(const char* level, std::size_t skip = 0) {
        auto lines = instrtest::logTexts(level, "JSCallDispatchEventHandler");
        // min keeps the erase in range: with skip 5 and only 3 lines, all three are erased.
        lines.erase(lines.begin(), lines.begin() + std::min(skip, lines.size()));
        return lines;
    }
    static std::vector<std::string> infoLines(std::size_t skip = 0) { return linesAt("INFO", skip); }
    static std::vector<std::string> errorLines(std::size_t skip = 0) { return linesAt("ERROR", skip); }
    static std::vector<std::string> storedIds() {
        std::vector<std::string> ids;
        for (const auto& event : instrtest::storedEvents()) ids.push_back(event->eventId);
        return ids;
    }

    std::shared_ptr<FakeCommunityScreen> screen;
    std::shared_ptr<JSCallDispatchEventHandler> handler;
    int completions = 0;
    // Both callbacks add to one counter, so a test checks the total across call kinds.
    std::function<void()> count = [this] { ++completions; };
    OutcomeHandler countRecord = [this](vellicor::Outcome) { ++completions; };
};

TEST_F(JSCallDispatchEventHandlerTest, RunsThePageInterfaceScriptsWithTheirArguments) {
    accounts->user = hybridtest::makeAccount();
    // One stored event gives sendKORVALogs a payload to send.
    storedEvent("event-1");

    handler->refreshNotifications(count);
    handler->openRecord(R"({"type":"standard__recordPage","id":"001"})", countRecord);
    handler->sendKORVALogs(count);
    // Logged when scheduled, before anything runs.
    EXPECT_EQ(infoLines(), (std::vector<std::string>{"Refreshing notification tray icon.",
                                                     "Dispatching navigate to page-ref.", "Sending KORVA logs."}));
    // Scheduling runs nothing: the journal stays empty until the main queue is pumped.
    EXPECT_TRUE(journal().empty());
    testsupport::pump();

    EXPECT_EQ(completions, 3);
    const auto calls = journal();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, JavaScriptCall::Kind::evaluate);
    EXPECT_EQ(calls[0].script, "myvellicor.nativejsapi.refreshNotifications();");
    // The reference is parsed and written out again, so keys come out sorted ("id" before "type")
    // although the input had them the other way round.
    EXPECT_EQ(calls[1].script, R"(myvellicor.nativejsapi.navigateTo({"id":"001","type":"standard__recordPage"});)");
    EXPECT_EQ(calls[2].kind, JavaScriptCall::Kind::callAsync);
    // The data goes in as named arguments, payload and txnId, and not inside the script text. It
    // runs in the page world.
    EXPECT_EQ(calls[2].script, "return myvellicor.nativejsapi.sendKORVAData(payload, txnId);");
    EXPECT_EQ(calls[2].world, "page");
    ASSERT_TRUE(calls[2].arguments.is_object());
    EXPECT_EQ(calls[2].arguments["payload"]["logLines"].size(), 1u);
    const auto txnId = calls[2].arguments["txnId"].get<std::string>();
    // The transaction id must be a UUID string. The page confirms by returning it.
    EXPECT_TRUE(platform::Uuid::fromString(txnId)) << txnId;
}

TEST_F(JSCallDispatchEventHandlerTest, PageReferencesAreReadAsJsonAndWrittenAnew) {
    const struct {
        const char* name;
        std::string reference;
        std::optional<std::string> argument; // none: refused
    } cases[] = {
        {"an object", R"( {"id": "001", "attributes": {"name": "Home"}} )", R"({"attributes":{"name":"Home"},"id":"001"})"},
        {"a string", R"("home")", R"("home")"},
        {"a number", "42", "42"},
        {"a string with a line separator", "\"a\xE2\x80\xA8" "b\"", R"("a\u2028b")"},
        {"script text", "alert(document.cookie)", std::nullopt},
        {"a call hidden after JSON", R"({"id":"001"}); alert(1)", std::nullopt},
        {"broken JSON", R"({"id": "001")", std::nullopt},
        {"empty", "", std::nullopt},
        // A push may nest without end: read and written anew, this would run out of stack.
        {"100,000 nested arrays", std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
        {"100,000 nested objects",
         [] {
             std::string text;
             // Builds 100,000 nested objects around a 1; two levels would give {"a":{"a":1}}.
             for (int i = 0; i < 100000; ++i) text += R"({"a":)";
             return text + "1" + std::string(100000, '}');
         }(),
         std::nullopt},
    };
    // Each case must get exactly one answer: "shown" when the text is a single whole JSON value,
    // otherwise "refused", plus one error line and no script. U+2028 comes out escaped, so the
    // argument stays on one script line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->webView->clearJavaScriptJournal();
        const auto errorsBefore = errorLines().size();
        outcometest::Answers answers;
        handler->openRecord(c.reference, answers.handler());
        testsupport::pump();
        EXPECT_EQ(answers.heard, std::vector<std::string>{c.argument ? "shown" : "refused"})
            << "told once whether it went to the page";
        if (c.argument) {
            EXPECT_EQ(scripts(), std::vector<std::string>{"myvellicor.nativejsapi.navigateTo(" + *c.argument + ");"});
            EXPECT_TRUE(errorLines(errorsBefore).empty());
        } else {
            EXPECT_TRUE(journal().empty());
            EXPECT_EQ(errorLines(errorsBefore), std::vector<std::string>{"Page reference is not JSON; not dispatching navigate."});
        }
    }
}

TEST_F(JSCallDispatchEventHandlerTest, BecomingActiveRefreshesOnceThePageHasStartedLoading) {
    accounts->user = hybridtest::makeAccount();
    const struct {
        // Only the initialized state is expected to skip the refresh. premLoad and every later
        // state do one.
        State state;
        bool refreshes;
    } cases[] = {
        {State::initialized, false}, {State::premLoad, true}, {State::bootstrapped, true}, {State::pageLoaded, true},
    };
    for (const auto& c : cases) {
        // The state is cast to int so the trace can print it.
        SCOPED_TRACE(static_cast<int>(c.state));
        screen->webView->clearJavaScriptJournal();
        screen->currentState = c.state;
        // Becoming active arrives through the context's notification center.
        context->notificationCenter->post(platform::ui::kApplicationDidBecomeActiveNotification);
        testsupport::pump();
        EXPECT_EQ(journal().size(), c.refreshes ? 1u : 0u);
    }

    // The observation ends with the handler.
    screen->webView->clearJavaScriptJournal();
    // Destroying the handler must end its observation, so the post after it runs nothing.
    handler.reset();
    context->notificationCenter->post(platform::ui::kApplicationDidBecomeActiveNotification);
    testsupport::pump();
    EXPECT_TRUE(journal().empty());
}

TEST_F(JSCallDispatchEventHandlerTest, SignedOutNoRefreshRunsAndTheCompletionIsNotCalled) {
    // No account is set, so the user is signed out.
    screen->currentState = State::pageLoaded;
    handler->refreshNotifications(count);
    context->notificationCenter->post(platform::ui::kApplicationDidBecomeActiveNotification);
    testsupport::pump();
    EXPECT_TRUE(journal().empty());
    // Signed out, the completion is never called. When the screen is gone instead, it is called.
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(infoLines().empty());
}

TEST_F(JSCallDispatchEventHandlerTest, WithTheScreenGoneNothingRunsButTheCompletionIs) {
    accounts->user = hybridtest::makeAccount();
    storedEvent("event-1");
    // Keeps the web view alive so its journal can be read after the screen is released.
    auto webView = screen->webView;
    // With the screen released, none of the three calls reaches a page, yet each one calls its
    // completion.
    screen.reset();
    handler->refreshNotifications(count);
    handler->openRecord("7", countRecord);
    handler->sendKORVALogs(count);
    testsupport::pump();
    EXPECT_TRUE(webView->javaScriptJournal().empty());
    EXPECT_EQ(completions, 3);
}

TEST_F(JSCallDispatchEventHandlerTest, NothingStoredSendsNothingAndStillCompletesOnce) {
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        completions = 0;
        if (signedIn) accounts->user = hybridtest::makeAccount();
        handler->sendKORVALogs(count);
        // Even with nothing to send, the completion waits for the main queue.
        EXPECT_EQ(completions, 0) << "not before the main queue runs";
        testsupport::pump();
        EXPECT_TRUE(journal().empty());
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(infoLines().empty());
    }
}

TEST_F(JSCallDispatchEventHandlerTest, TheHandOverDeletesOnlyConfirmedEvents) {
    // The manager's open transactions: one while a hand-over waits for the page, none once it has
    // finished.
    const auto& transactions = context->eventStoreManager->store();
    const struct {
        const char* name;
        std::function<JavaScriptReply(const std::string& txnId)> answer;
        bool deletes;
        std::vector<std::string> info;
        std::vector<std::string> errors;
    } cases[] = {
        {"confirmed", [](const std::string& txnId) { return JavaScriptReply{Json(txnId), std::nullopt}; }, true,
         {"Send korva data successful.", "Removing in-memory store of events."}, {}},
        {"answered with something else", [](const std::string&) { return JavaScriptReply{Json(true), std::nullopt}; },
         false, {"Removing in-memory store of events."}, {}},
        {"rejected",
         [](const std::string&) {
             return JavaScriptReply{std::nullopt, platform::Error{"WKErrorDomain", 4, {{"NSLocalizedDescription", "A JavaScript exception occurred"}}}};
         },
         false, {"Removing in-memory store of events."},
         {"Failed to send korva data with error: A JavaScript exception occurred"}},
        {"rejected as signed out",
         [](const std::string&) { return JavaScriptReply{std::nullopt, platform::Error{"WKErrorDomain", 401}}; },
         false, {"Removing in-memory store of events."},
         {"Failed to send korva data with error: Log in to download this file."}},
    };
    // Only a reply equal to the txnId string counts as a confirmation. Another value or an error
    // keeps the events. A 401 error is logged with the login message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        storedEvent("event-1");
        storedEvent("event-2");
        // Only the async call gets the case's answer, built from the txnId the handler passed.
        screen->webView->setJavaScriptResponder([&c](const JavaScriptCall& call) -> std::optional<JavaScriptReply> {
            if (call.kind != JavaScriptCall::Kind::callAsync) return std::nullopt;
            return c.answer(call.arguments["txnId"].get<std::string>());
        });
        handler->sendKORVALogs(count);
        // The transaction opens when the call is scheduled, before anything runs.
        EXPECT_EQ(transactions.size(), 1u);
        const auto infoBefore = infoLines().size();
        const auto errorsBefore = errorLines().size();
        testsupport::pump();
        // An event stored while the page works is not part of the hand-over.
        storedEvent("event-3");
        const std::vector<std::string> kept =
            c.deletes ? std::vector<std::string>{"event-3"} : std::vector<std::string>{"event-1", "event-2", "event-3"};
        EXPECT_EQ(storedIds(), kept);
        // The transaction is closed whatever the page answered.
        EXPECT_TRUE(transactions.empty());
        EXPECT_EQ(infoLines(infoBefore), c.info);
        EXPECT_EQ(errorLines(errorsBefore), c.errors);
    }
}

TEST_F(JSCallDispatchEventHandlerTest, ManyStoredEventsGoToThePageInBoundedPayloadsOneAfterAnother) {
    constexpr auto kPerPayload = CommunityEventStoreManager::kPayloadEvents;
    // Two full payloads and a half. If kPayloadEvents were 100, that would be 250 events, sent as
    // 100, 100 and 50.
    constexpr std::size_t kStored = 2 * kPerPayload + kPerPayload / 2;
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
    for (std::size_t i = 0; i < kStored; ++i) events.push_back(instrtest::interactionEvent("event-" + std::to_string(i)));
    VQSDKEventStoreManager::sharedInstance()->storeEvents(events);
    const struct {
        const char* name;
        bool confirms;
        std::vector<std::size_t> payloads; // the lines of each, in turn
        std::size_t left;
    } cases[] = {
        // A page that never confirms gets one payload per hand-over.
        {"not confirmed", false, {kPerPayload}, kStored},
        {"confirmed", true, {kPerPayload, kPerPayload, kPerPayload / 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->webView->clearJavaScriptJournal();
        completions = 0;
        screen->webView->setJavaScriptResponder([&c](const JavaScriptCall& call) -> std::optional<JavaScriptReply> {
            // Without a confirmation, the hand-over stops after the first payload and every event
            // stays stored.
            if (call.kind != JavaScriptCall::Kind::callAsync || !c.confirms) return std::nullopt;
            return JavaScriptReply{call.arguments["txnId"], std::nullopt};
        });
        handler->sendKORVALogs(count);
        testsupport::pump();
        std::vector<std::size_t> payloads;
        std::set<std::string> transactions;
        for (const auto& call : journal()) {
            payloads.push_back(call.arguments["payload"]["logLines"].size());
            transactions.insert(call.arguments["txnId"].get<std::string>());
        }
        EXPECT_EQ(payloads, c.payloads);
        // The count of distinct txnIds must match the count of payloads.
        EXPECT_EQ(transactions.size(), payloads.size()) << "each payload under a transaction of its own";
        // However many payloads go out, the caller's completion runs once.
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(storedIds().size(), c.left);
        // Oldest first: the first payload starts with the first event stored.
        const auto first = journal().front().arguments["payload"]["logLines"][0]["data"]["payload"].get<std::string>();
        EXPECT_NE(first.find("event-0\""), std::string::npos) << first;
    }
}

TEST_F(JSCallDispatchEventHandlerTest, CallsGoOnlyIntoACommunityPageAndTheWorkIsKept) {
    accounts->user = hybridtest::makeAccount();
    const auto& transactions = context->eventStoreManager->store();
    const std::string navigate = R"(myvellicor.nativejsapi.navigateTo({"id":"001"});)";
    const struct {
        const char* name;
        std::string page;
        bool community;
    } pages[] = {
        {"the community page", "https://community.example.test/s/topic", true},
        {"the default port written out", "https://community.example.test:443/s/", true},
        {"the API host", "https://api.example.test/s/", true},
        {"another port of the community's host", "https://community.example.test:8443/s/", false},
        {"plain http", "http://community.example.test/s/", false},
        {"a look-alike host", "https://community.example.test.evil.test/s/", false},
        {"another site a link brought in", "https://evil.test/s/", false},
        {"a blank page", "about:blank", false},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        storedEvent("event-1");
        show(c.page);
        // A page that confirms whatever it is handed.
        screen->webView->setJavaScriptResponder([](const JavaScriptCall& call) -> std::optional<JavaScriptReply> {
            if (call.kind != JavaScriptCall::Kind::callAsync) return std::nullopt;
            return JavaScriptReply{call.arguments["txnId"], std::nullopt};
        });
        screen->webView->clearJavaScriptJournal();
        completions = 0;
        // The warning count before this case, so only its own warnings are compared.
        const auto warningsBefore = linesAt("WARNING").size();

        handler->refreshNotifications(count);
        handler->openRecord(R"({"id":"001"})", countRecord);
        handler->sendKORVALogs(count);
        testsupport::pump();
        // All three completions run even when the page is outside the community.
        EXPECT_EQ(completions, 3);
        EXPECT_TRUE(transactions.empty());
        if (c.community) {
            EXPECT_EQ(scripts(), (std::vector<std::string>{"myvellicor.nativejsapi.refreshNotifications();", navigate,
                                                           "return myvellicor.nativejsapi.sendKORVAData(payload, txnId);"}));
            EXPECT_TRUE(storedIds().empty()) << "the community's page confirmed the events";
            continue;
        }
        EXPECT_TRUE(journal().empty()) << "no notification, no page reference, no event";
        // The event stays stored for a later hand-over.
        EXPECT_EQ(storedIds(), std::vector<std::string>{"event-1"});
        EXPECT_EQ(linesAt("WARNING", warningsBefore),
                  (std::vector<std::string>{
                      "Dropped a call into the page: the web view shows a page outside the community.",
                      "Did not send korva data: the web view shows a page outside the community."}));

        // The record opens once the community's page is back, and only then.
        show("https://evil.test/other");
        // A held record does not run in another page outside the community.
        EXPECT_TRUE(journal().empty());
        show("https://community.example.test/s/");
        EXPECT_EQ(scripts(), std::vector<std::string>{navigate});
        show("https://community.example.test/s/again");
        EXPECT_EQ(scripts(), std::vector<std::string>{navigate}) << "a held record opens once";
    }
}

// A record held for the community's page has not gone anywhere yet: its
// caller (who marks a notification read once its record shows) hears that
// it was shown only once it runs in a community page, and that it was not
// when a later record takes its place or the handler goes first.
TEST_F(JSCallDispatchEventHandlerTest, AHeldRecordIsAnsweredOnlyOnceItRunsOrIsDropped) {
    show("https://evil.test/");
    outcometest::Answers answers;
    // answers.handler puts the label before each outcome it hears, so the order of outcomes can be
    // checked per record.
    handler->openRecord(R"("first")", answers.handler("first: "));
    testsupport::pump();
    EXPECT_EQ(answers.heard, std::vector<std::string>{"first: held"}) << "held, not shown";
    // A second record held while the first waits takes its place, and the first then hears "then
    // refused".
    handler->openRecord(R"("second")", answers.handler("second: "));
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"first: held", "second: held", "first: then refused"}))
        << "the later record takes its place";
    show("https://community.example.test/s/");
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"first: held", "second: held", "first: then refused",
                                                       "second: then shown"}));

    answers.heard.clear();
    show("https://evil.test/");
    handler->openRecord(R"("third")", answers.handler("third: "));
    testsupport::pump();
    // Releasing the handler refuses the record it held.
    handler.reset();
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"third: held", "third: then refused"}))
        << "a handler that goes tells its caller";

    // Held for a user who signs out: the community page that shows next
    // (the next user's) gets nothing of it.
    answers.heard.clear();
    handler = JSCallDispatchEventHandler::create(screen);
    show("https://evil.test/");
    handler->openRecord(R"("fourth")", answers.handler("fourth: "));
    testsupport::pump();
    // Ending the session while a record is held means the community page that shows next gets no
    // script and the caller hears "then refused".
    UserSession::end();
    screen->webView->clearJavaScriptJournal();
    show("https://community.example.test/s/");
    testsupport::pump();
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"fourth: held", "fourth: then refused"}));
}

TEST_F(JSCallDispatchEventHandlerTest, OnlyTheLatestHeldRecordOpens) {
    show("https://evil.test/");
    // Both records are held on a page outside the community. Only the second runs once the
    // community page shows.
    handler->openRecord(R"("first")", ignoreOutcome);
    handler->openRecord(R"("second")", ignoreOutcome);
    testsupport::pump();
    EXPECT_TRUE(journal().empty());
    show("https://community.example.test/s/");
    EXPECT_EQ(scripts(), std::vector<std::string>{R"(myvellicor.nativejsapi.navigateTo("second");)"});
}

} // namespace
