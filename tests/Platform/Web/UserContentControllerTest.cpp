/*
 * Tests UserContentController, which routes messages posted by a WebView's page to native handlers
 * registered by name and content world. A message passes an optional sender policy, then an
 * optional delivery gate, and only then reaches its handler. postScriptMessage reports the outcome
 * as a Delivery value: delivered, awaitingReply, held, refused or noHandler. A handler that can
 * reply settles the page's promise through a ScriptReplyHandler, and one dropped unanswered
 * rejects it with a fixed message. The fixture's controller accepts every sender and serves a
 * Community page from a loopback server.
 */
#include "Platform/Web/UserContentController.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/Platform/Web/WebTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include <gtest/gtest.h>

using namespace platform::web;
using platform::Json;
using webtest::url;

namespace {

/// Keeps every message it gets.
class PlainHandler : public ScriptMessageHandler {
public:
    // Messages are stored by value, so a test can read them after the post has returned.
    std::vector<ScriptMessage> messages;
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override {
        messages.push_back(message);
    }
};

/// Keeps every message and its reply handler; answers at once when `answer` is set.
class ReplyingHandler : public ScriptMessageHandlerWithReply {
public:
    // Without answer, each reply handler is kept here so the test can answer later or drop it
    // unanswered.
    std::vector<ScriptMessage> messages;
    std::vector<ScriptReplyHandler> replies;
    std::function<void(const ScriptMessage&, ScriptReplyHandler&)> answer;
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message,
                                 ScriptReplyHandler replyHandler) override {
        messages.push_back(message);
        if (answer) {
            // answer gets the handler by reference. The handler is destroyed when this call
            // returns, after it has been used.
            answer(message, replyHandler);
        } else {
            replies.push_back(std::move(replyHandler));
        }
    }
};

/// What the page's promise got.
struct PageReply {
    // Counts calls so a test can tell a promise that never settled (0) from one that settled. The
    // handler captures this object by pointer, so the PageReply must outlive every pending reply.
    int calls = 0;
    std::optional<Json> value;
    std::optional<std::string> error;
    ScriptReplyHandler handler() {
        return [this](std::optional<Json> v, std::optional<std::string> e) {
            ++calls;
            value = std::move(v);
            error = std::move(e);
        };
    }
};

class UserContentControllerTest : public ::testing::Test {
protected:
    testsupport::LoopbackHttpsServer server;
    std::shared_ptr<WebView> webView = WebView::create();
    // The controller of the view's configuration; handlers registered here receive the view's
    // posts.
    std::shared_ptr<UserContentController> controller = webView->configuration()->userContentController;

    UserContentControllerTest() {
        // Controllers refuse every message by default; these tests look past that.
        controller->setSenderPolicy([](const ScriptMessage&) { return true; });
        server.server().Get("/s/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Community</title>", "text/html");
        });
        server.routeHost();
    }

    /// The community page, loaded from the loopback site.
    void showPage() {
        webView->load(platform::HttpRequest(url("https://community.example.test/s/")));
        // Waits for the title and for loading to end, so messages are posted to a finished page.
        ASSERT_TRUE(testsupport::waitUntil([&] { return webView->title() == "Community" && !webView->isLoading(); }));
    }
};

// Each case posts to a plain handler and to a replying one. The plain post returns delivered and
// never calls the page's reply handler. The replying post returns awaitingReply, and its answer
// settles the promise during the pump.
TEST_F(UserContentControllerTest, MessagesReachTheirHandlersWithBodyFrameAndOrigin) {
    auto events = std::make_shared<PlainHandler>();
    auto auth = std::make_shared<ReplyingHandler>();
    auth->answer = [](const ScriptMessage& message, ScriptReplyHandler& reply) {
        reply(Json{{"echo", message.body}}, std::nullopt);
    };
    controller->add(events, "webAppEventBootstrapDone");
    controller->addScriptMessageHandler(auth, ContentWorld::page(), "authenticate");
    showPage();

    struct Case {
        std::string name;
        PageMessageOptions options;
        bool mainFrame;
        std::string origin;
    } cases[] = {
        {"main frame", {}, true, "https://community.example.test"},
        {"sub-frame of another origin", {false, url("https://files.example.test:8443/embed"), nullptr}, false,
         "https://files.example.test:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events->messages.clear();
        auth->messages.clear();
        PageReply plainReply, reply;
        // The body is a nested JSON object, compared whole below to show it arrives unchanged.
        EXPECT_EQ(webView->postScriptMessage("webAppEventBootstrapDone", Json{{"data", {{"menuItems", Json::array()}}}},
                                             c.options, plainReply.handler()),
                  UserContentController::Delivery::delivered);
        EXPECT_EQ(webView->postScriptMessage("authenticate", Json("hi"), c.options, reply.handler()),
                  UserContentController::Delivery::awaitingReply);
        // Handlers run during the pump, not inside postScriptMessage.
        testsupport::pump();

        ASSERT_EQ(events->messages.size(), 1u);
        const auto& message = events->messages[0];
        EXPECT_EQ(message.name, "webAppEventBootstrapDone");
        EXPECT_EQ(message.body, (Json{{"data", {{"menuItems", Json::array()}}}}));
        EXPECT_EQ(message.frameInfo.isMainFrame, c.mainFrame);
        // The sub-frame's origin keeps its non-default port (8443) and drops the path.
        EXPECT_EQ(message.frameInfo.securityOrigin.description(), c.origin);
        // The message refers to the view through a weak pointer, so lock() gives the view while
        // the fixture holds it.
        EXPECT_EQ(message.webView.lock(), webView);
        EXPECT_EQ(plainReply.calls, 0) << "a handler without a reply gives the page nothing";

        ASSERT_EQ(auth->messages.size(), 1u);
        EXPECT_EQ(auth->messages[0].frameInfo.isMainFrame, c.mainFrame);
        EXPECT_EQ(auth->messages[0].frameInfo.securityOrigin.description(), c.origin);
        EXPECT_EQ(reply.calls, 1);
        EXPECT_EQ(reply.value, (Json{{"echo", "hi"}}));
        EXPECT_FALSE(reply.error);
    }
}

// The first reply settles the promise. A second call on the same handler is ignored and writes a
// console warning, and a handler destroyed unanswered rejects with a fixed message.
TEST_F(UserContentControllerTest, AReplyIsGivenOnceAndAnUnansweredMessageIsRejected) {
    auto handler = std::make_shared<ReplyingHandler>();
    controller->addScriptMessageHandler(handler, ContentWorld::page(), "getAuthCredentials");
    showPage();

    PageReply late, dropped;
    // Both messages are posted before any answer, so two reply handlers wait in replies, in
    // posting order.
    webView->postScriptMessage("getAuthCredentials", Json::object(), {}, late.handler());
    webView->postScriptMessage("getAuthCredentials", Json::object(), {}, dropped.handler());
    testsupport::pump();
    EXPECT_EQ(late.calls, 0) << "no reply until the handler answers";

    // Calling the first handler twice settles late with the error, and the second call leaves late
    // unchanged.
    handler->replies[0](std::nullopt, "Not authenticated");
    handler->replies[0](Json("second"), std::nullopt);
    handler->replies.pop_back(); // the second message's handler is dropped unanswered
    testsupport::pump();

    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.error, "Not authenticated");
    EXPECT_FALSE(late.value);
    // The ignored second call is reported on the console rather than reaching the page.
    EXPECT_TRUE(platform::Console::contains("called more than once"));
    EXPECT_EQ(dropped.calls, 1);
    EXPECT_EQ(dropped.error, "The API client did not respond to this postMessage");
}

// A reply counts only while the posting view still shows the same page. After a navigation, or
// once the view is released, answering and dropping both leave the page with no call.
TEST_F(UserContentControllerTest, AReplyAfterItsPageIsGoneIsDropped) {
    auto handler = std::make_shared<ReplyingHandler>();
    controller->addScriptMessageHandler(handler, ContentWorld::page(), "authenticate");
    const struct {
        const char* name;
        bool leavePage;
        bool releaseView;
        bool answer; // else the reply handler is released unanswered
        int expectedCalls;
    } cases[] = {
        {"answered on its page", false, false, true, 1},
        {"released unanswered on its page", false, false, false, 1},
        {"answered after another page came", true, false, true, 0},
        {"released unanswered after another page came", true, false, false, 0},
        {"answered after the view went", false, true, true, 0},
        {"released unanswered after the view went", false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the fixture's configuration, so the new view posts to the same controller and
        // the handler registered above.
        auto view = WebView::create({}, webView->configuration());
        view->loadHTMLString("<p>one</p>", url("https://community.example.test/s/"));
        testsupport::pump();
        PageReply reply;
        view->postScriptMessage("authenticate", Json::object(), {}, reply.handler());
        if (c.leavePage) {
            view->loadHTMLString("<p>two</p>", url("https://community.example.test/s/two"));
            testsupport::pump();
        }
        // Releases the test's reference to the view before the reply is answered or dropped.
        if (c.releaseView) view.reset();
        if (c.answer) handler->replies.back()(Json("late"), std::nullopt);
        // Clearing destroys any reply handler that was not answered. In the unanswered cases this
        // drop is what would reject the promise.
        handler->replies.clear();
        testsupport::pump();
        EXPECT_EQ(reply.calls, c.expectedCalls);
    }
}

// Names are kept per content world. The same name in the page world and in the tools world
// coexist, and removal without a world touches the page world only.
TEST_F(UserContentControllerTest, HandlersAreRegisteredPerWorldAndRemoved) {
    auto handler = std::make_shared<ReplyingHandler>();
    controller->addScriptMessageHandler(handler, ContentWorld::page(), "instrumentation");
    controller->addScriptMessageHandler(handler, ContentWorld::page(), "invokeNativeEvent");
    controller->add(std::make_shared<PlainHandler>(), ContentWorld::world("tools"), "instrumentation");
    EXPECT_EQ(controller->scriptMessageHandlerNames(),
              (std::vector<std::string>{"instrumentation", "invokeNativeEvent"}));
    // Two worlds made with the same name compare equal, so registrations in the tools world are
    // found again by name.
    EXPECT_EQ(ContentWorld::world("tools"), ContentWorld::world("tools"));

    controller->removeScriptMessageHandler("instrumentation");
    EXPECT_FALSE(controller->hasScriptMessageHandler("instrumentation"));
    EXPECT_TRUE(controller->hasScriptMessageHandler("instrumentation", ContentWorld::world("tools")));
    // With its page-world handler removed, the name finds no handler, even though the tools world
    // still has one.
    EXPECT_EQ(webView->postScriptMessage("instrumentation", Json::object()), UserContentController::Delivery::noHandler);

    // Clears every world, as the empty name list for the tools world shows.
    controller->removeAllScriptMessageHandlers();
    EXPECT_TRUE(controller->scriptMessageHandlerNames(ContentWorld::world("tools")).empty());
    EXPECT_EQ(webView->postScriptMessage("invokeNativeEvent", Json::object()),
              UserContentController::Delivery::noHandler);
}

// The handler outlives the scope that made it while registered, and it is released once removed.
TEST_F(UserContentControllerTest, TheControllerHoldsItsHandlersStrongly) {
    std::weak_ptr<PlainHandler> weak;
    {
        auto handler = std::make_shared<PlainHandler>();
        weak = handler;
        controller->add(handler, "webAppEventPageLoadDone");
    }
    ASSERT_FALSE(weak.expired());
    // The fixture's permissive policy lets this message reach the handler.
    webView->postScriptMessage("webAppEventPageLoadDone", Json());
    EXPECT_EQ(weak.lock()->messages.size(), 1u);
    controller->removeScriptMessageHandler("webAppEventPageLoadDone");
    EXPECT_TRUE(weak.expired());
}

// WebView::create copies the configuration object, but the copies share one controller. Handlers,
// policy and scripts added through the original therefore reach both views.
TEST_F(UserContentControllerTest, ViewsMadeFromOneConfigurationShareItsControllerAndScripts) {
    auto configuration = WebViewConfiguration::create();
    configuration->userContentController->addUserScript(
        UserScript{"window.a = 1;", UserScriptInjectionTime::atDocumentStart, true, ContentWorld::page()});
    auto first = WebView::create({}, configuration);
    auto second = WebView::create({}, configuration);
    EXPECT_NE(first->configuration(), configuration) << "each view keeps a copy";
    EXPECT_EQ(first->configuration()->userContentController, second->configuration()->userContentController);
    auto handler = std::make_shared<PlainHandler>();
    configuration->userContentController->add(handler, "webAppEventPageLoadDone");
    // Needed because a controller with no sender policy refuses every message, as the next test
    // shows.
    configuration->userContentController->setSenderPolicy([](const ScriptMessage&) { return true; });
    second->postScriptMessage("webAppEventPageLoadDone", Json());
    EXPECT_EQ(handler->messages.size(), 1u);
    ASSERT_EQ(first->configuration()->userContentController->userScripts().size(), 1u);
    EXPECT_EQ(first->configuration()->userContentController->userScripts()[0].injectionTime,
              UserScriptInjectionTime::atDocumentStart);
}

// With no policy, every message is refused. A policy sees each message before any handler and may
// refuse with its own reason. A refused message that awaits a reply still settles the page's
// promise, with kRefusedSenderMessage or the policy's reason.
TEST_F(UserContentControllerTest, TheSenderPolicyDecidesBeforeAnyHandlerAndNoneRefusesAll) {
    auto events = std::make_shared<PlainHandler>();
    auto auth = std::make_shared<ReplyingHandler>();
    auth->answer = [](const ScriptMessage&, ScriptReplyHandler& reply) { reply(Json("token"), std::nullopt); };
    auto fresh = WebView::create();
    // A fresh view's controller starts with no sender policy, unlike the fixture's.
    const auto& own = fresh->configuration()->userContentController;
    own->add(events, "webAppEventPageLoadDone");
    own->addScriptMessageHandler(auth, ContentWorld::page(), "getAuthCredentials");
    fresh->loadHTMLString("<p>page</p>", url("https://community.example.test/s/"));
    testsupport::pump();

    std::vector<std::string> asked;
    // A bool-returning function acts as a policy: true lets the message through, false refuses it
    // with the default text.
    const std::function<bool(const ScriptMessage&)> mainFrameOnly = [&asked](const ScriptMessage& message) {
        asked.push_back(message.name);
        return message.frameInfo.isMainFrame;
    };
    // A policy may tell the page why it refuses (the message's size, say).
    const UserContentController::SenderPolicy tooLarge = [&asked](const ScriptMessage& message) {
        asked.push_back(message.name);
        return UserContentController::SenderDecision::refused("The message is too large.");
    };
    const struct {
        const char* name;
        UserContentController::SenderPolicy policy; // none: never set
        bool isMainFrame;
        bool reaches;
        std::string error = UserContentController::kRefusedSenderMessage; // when refused
    } cases[] = {
        {"no policy, main frame", nullptr, true, false},
        {"no policy, sub-frame", nullptr, false, false},
        {"a policy that takes the main frame", mainFrameOnly, true, true},
        {"the same policy, a sub-frame", mainFrameOnly, false, false},
        {"a policy that says why it refuses", tooLarge, true, false, "The message is too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing nullptr clears the policy, and hasSenderPolicy then reports false.
        own->setSenderPolicy(c.policy);
        EXPECT_EQ(own->hasSenderPolicy(), static_cast<bool>(c.policy));
        events->messages.clear();
        auth->messages.clear();
        PageReply plain, credentials;
        PageMessageOptions options;
        options.isMainFrame = c.isMainFrame;
        const auto plainDelivery = fresh->postScriptMessage("webAppEventPageLoadDone", Json(), options, plain.handler());
        const auto replyDelivery =
            fresh->postScriptMessage("getAuthCredentials", Json::object(), options, credentials.handler());
        testsupport::pump();
        EXPECT_EQ(plainDelivery, c.reaches ? UserContentController::Delivery::delivered
                                           : UserContentController::Delivery::refused);
        EXPECT_EQ(replyDelivery, c.reaches ? UserContentController::Delivery::awaitingReply
                                           : UserContentController::Delivery::refused);
        EXPECT_EQ(events->messages.size(), c.reaches ? 1u : 0u);
        EXPECT_EQ(auth->messages.size(), c.reaches ? 1u : 0u);
        EXPECT_EQ(plain.calls, 0) << "a handler without a reply gives the page nothing";
        ASSERT_EQ(credentials.calls, 1) << "the page's promise settles either way";
        EXPECT_EQ(credentials.value, c.reaches ? std::optional<Json>(Json("token")) : std::nullopt);
        EXPECT_EQ(credentials.error, c.reaches ? std::nullopt : std::optional<std::string>(c.error));
    }
    // Three cases have a policy (two with mainFrameOnly, one with tooLarge), and each asks about
    // both names once. That gives six entries, in posting order; the two no-policy cases add
    // nothing.
    EXPECT_EQ(asked, (std::vector<std::string>{"webAppEventPageLoadDone", "getAuthCredentials",
                                               "webAppEventPageLoadDone", "getAuthCredentials",
                                               "webAppEventPageLoadDone", "getAuthCredentials"}));
    // A name without a handler is not a refusal: there is nothing to post to.
    EXPECT_EQ(fresh->postScriptMessage("authenticate", Json()), UserContentController::Delivery::noHandler);
}

// The gate receives every message the policy accepts, together with a deliver callback and the
// page's reply handler. Calling deliver before returning true gives delivered or awaitingReply.
// Keeping it for later and returning true gives held. Answering itself and returning false gives
// refused.
TEST_F(UserContentControllerTest, TheDeliveryGateHandsMessagesOverNowLaterOrNeverAfterThePolicy) {
    auto events = std::make_shared<PlainHandler>();
    auto auth = std::make_shared<ReplyingHandler>();
    auth->answer = [](const ScriptMessage&, ScriptReplyHandler& reply) { reply(Json("token"), std::nullopt); };
    controller->add(events, "webAppEventPageLoadDone");
    controller->addScriptMessageHandler(auth, ContentWorld::page(), "authenticate");
    showPage();

    enum class Gate { deliversNow, holds, answersInstead };
    Gate gate = Gate::deliversNow;
    std::vector<std::string> seen;
    std::vector<std::function<void()>> held;
    // Captures the test's locals by reference; they outlive every call made within this test.
    controller->setDeliveryGate([&](const ScriptMessage& message, std::function<void()> deliver, ScriptReplyHandler reply) {
        seen.push_back(message.name);
        switch (gate) {
        case Gate::deliversNow: deliver(); break;
        case Gate::holds: held.push_back(deliver); break;
        case Gate::answersInstead:
            // reply is empty for a message posted without a reply handler, so it is checked before
            // the call.
            if (reply) reply(std::nullopt, "not now");
            return false;
        }
        return true;
    });
    using Delivery = UserContentController::Delivery;
    struct Case {
        const char* name;
        Gate gate;
        Delivery plain, withReply;
        std::optional<std::string> error; // what the page awaiting a reply gets at once
    };
    const Case cases[] = {
        {"handed over at once", Gate::deliversNow, Delivery::delivered, Delivery::awaitingReply, std::nullopt},
        {"held", Gate::holds, Delivery::held, Delivery::held, std::nullopt},
        // Refused at once is no "held": nothing of it is left to come.
        {"refused by the gate", Gate::answersInstead, Delivery::refused, Delivery::refused, "not now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gate = c.gate;
        seen.clear();
        held.clear();
        events->messages.clear();
        auth->messages.clear();
        PageReply reply;
        EXPECT_EQ(webView->postScriptMessage("webAppEventPageLoadDone", Json()), c.plain);
        EXPECT_EQ(webView->postScriptMessage("authenticate", Json::object(), {}, reply.handler()), c.withReply);
        testsupport::pump();
        EXPECT_EQ(seen, (std::vector<std::string>{"webAppEventPageLoadDone", "authenticate"}));
        const bool now = c.gate == Gate::deliversNow;
        EXPECT_EQ(events->messages.size(), now ? 1u : 0u);
        EXPECT_EQ(auth->messages.size(), now ? 1u : 0u);
        if (now) {
            EXPECT_EQ(reply.value, Json("token"));
        }
        if (c.error) {
            EXPECT_EQ(reply.error, c.error);
        }
        if (c.gate != Gate::holds) continue;

        EXPECT_EQ(reply.calls, 0) << "the page waits";
        // Handed over later, once each: the handler the name has then takes it.
        for (const auto& deliver : held) deliver();
        for (const auto& deliver : held) deliver();
        testsupport::pump();
        EXPECT_EQ(events->messages.size(), 1u);
        ASSERT_EQ(auth->messages.size(), 1u);
        EXPECT_EQ(reply.calls, 1);
        EXPECT_EQ(reply.value, Json("token"));
    }

    // Held, then dropped: the page gets the no-reply error. Held while its
    // handler went: nobody takes it, and the page gets the same.
    gate = Gate::holds;
    held.clear();
    PageReply dropped, orphaned;
    webView->postScriptMessage("authenticate", Json::object(), {}, dropped.handler());
    // Clearing the held delivery without calling it drops the message, and the page gets the
    // no-reply error.
    held.clear();
    testsupport::pump();
    EXPECT_EQ(dropped.error, "The API client did not respond to this postMessage");
    webView->postScriptMessage("authenticate", Json::object(), {}, orphaned.handler());
    // The handler goes while its message is held, so the later delivery finds nobody to take it.
    controller->removeScriptMessageHandler("authenticate");
    auth->messages.clear();
    for (const auto& deliver : held) deliver();
    held.clear();
    testsupport::pump();
    EXPECT_TRUE(auth->messages.empty());
    EXPECT_EQ(orphaned.error, "The API client did not respond to this postMessage");

    // The sender policy decides first: a refused message never reaches the gate.
    seen.clear();
    // A policy that refuses everything stops the message before the gate, so the gate records
    // nothing.
    controller->setSenderPolicy([](const ScriptMessage&) { return false; });
    EXPECT_EQ(webView->postScriptMessage("webAppEventPageLoadDone", Json()), Delivery::refused);
    EXPECT_TRUE(seen.empty());
}

// A second handler under a name already taken in the same world aborts with this message. add
// without a world registers in the page world, as the clash shows.
TEST(UserContentControllerDeathTest, ANameTakenTwiceInAWorldStopsTheApp) {
    auto controller = UserContentController::create();
    controller->add(std::make_shared<PlainHandler>(), "authenticate");
    EXPECT_DEATH(controller->addScriptMessageHandler(std::make_shared<ReplyingHandler>(), ContentWorld::page(),
                                                     "authenticate"),
                 "Attempt to add script message handler with name 'authenticate' when one already exists.");
}

} // namespace
