/*
 * Tests the text commands that registerEventCommands adds to an EventDriver by running short
 * scripts against a web view shown in a window and loaded from a loopback HTTPS server. The
 * fixture does all the setup in order: it registers the server routes, registers the commands,
 * builds the shown window, installs the message handlers and sender policy, loads page 1 and
 * settles. The cases cover page post, page navigate, page submit, page respond, page scripts and
 * page cookies. Each run feeds one script through driver.run and returns its status, 0 on success
 * and 1 when a command stops the run. Tests read printed lines from out, errors from err, and what
 * was delivered from the PlainCommandsHandler and the RecordingNavigationDelegate.
 */
#include "Platform/Web/WebEventCommands.hpp"

#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/Platform/Web/WebTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

using namespace platform::web;
using platform::Json;
using webtest::RecordingNavigationDelegate;
using webtest::url;

namespace {

/// Answers "authenticate" with the body it got and the frame's origin.
class EchoHandler : public ScriptMessageHandlerWithReply {
public:
    // Replies with either a value or an error, never both. A body object carrying a "fail" key
    // gives the error "Not \"authenticated\"", which the command prints quoted and escaped.
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message,
                                 ScriptReplyHandler replyHandler) override {
        // The is_object test comes before contains, so an array body such as [1, 2] skips the fail
        // check and is echoed back.
        if (message.body.is_object() && message.body.contains("fail")) {
            replyHandler(std::nullopt, "Not \"authenticated\"");
            return;
        }
        replyHandler(Json{{"body", message.body},
                          {"main", message.frameInfo.isMainFrame},
                          {"origin", message.frameInfo.securityOrigin.description()}},
                     std::nullopt);
    }
};

// Takes messages that expect no reply and keeps each one in arrival order. Tests use the count to
// prove that refused or misrouted posts never arrived.
class PlainCommandsHandler : public ScriptMessageHandler {
public:
    // Filled on the main loop as messages are delivered. It is read only after a run has returned.
    std::vector<ScriptMessage> messages;
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override {
        messages.push_back(message);
    }
};

/// A shown window whose screen holds a web view on the loopback community site.
class WebEventCommandsTest : public ::testing::Test {
protected:
    // Declared first so that it is built before the constructor registers routes on it.
    testsupport::LoopbackHttpsServer server;
    platform::ui::EventDriver driver;
    // run clears out before each script. err keeps growing until a test clears it, so tests that
    // expect errors call err.str("") first.
    std::ostringstream out, err;
    std::shared_ptr<platform::ui::Window> window = platform::ui::Window::create();
    std::shared_ptr<WebView> webView = WebView::create();
    std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();
    std::shared_ptr<PlainCommandsHandler> events = std::make_shared<PlainCommandsHandler>();

    WebEventCommandsTest() {
        // The cookie value repeats the page number, so "page cookies" can show which page was last
        // fetched. For example, /page/2 sets visited=2.
        server.server().Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Set-Cookie", "visited=" + std::string(request.matches[1]) + "; Path=/");
            response.set_content("<title>Page " + std::string(request.matches[1]) + "</title>", "text/html");
        });
        // Called after the GET route is set and before the first load below. The POST route added
        // later in PageSubmitPostsTheFieldsOfAForm is registered after this call.
        server.routeHost();
        // Must come before any run, because driver.run only knows the page commands once they are
        // registered here.
        registerEventCommands(driver);

        // The web view is placed in a root view controller of a key, visible window, so that
        // frontMostWebView and the checks for what covers the page find it on screen.
        auto controller = platform::ui::ViewController::create();
        controller->view()->addSubview(webView);
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        webView->setNavigationDelegate(delegate);
        auto contentController = webView->configuration()->userContentController;
        // The policy is installed before the handlers, so both handler names are checked against
        // it. That is why "refused" is printed for both of them.
        contentController->setSenderPolicy(takesMessage);
        // "authenticate" goes to a handler that replies, so page post prints its reply or error.
        // "webAppEventBootstrapDone" goes to a handler without replies, so page post prints
        // "delivered".
        contentController->addScriptMessageHandler(std::make_shared<EchoHandler>(), ContentWorld::page(),
                                                   "authenticate");
        contentController->add(events, "webAppEventBootstrapDone");
        webView->load(platform::HttpRequest(url("https://community.example.test/page/1")));
        // Every test starts with page 1 committed and its title "Page 1" shown.
        platform::ui::EventDriver::settle();
    }

    /// The sender policy of these pages: every frame but those of refused.example.test.
    static bool takesMessage(const ScriptMessage& message) {
        // Only the host is compared. Any scheme, port or path of refused.example.test is refused,
        // and every other origin is taken.
        return message.frameInfo.securityOrigin.host != "refused.example.test";
    }

    // Resets out so it holds only this script's lines. The last argument is passed to the driver
    // as the name of the input.
    int run(const std::string& script) {
        out.str("");
        std::istringstream in(script);
        return driver.run(in, out, err, "script");
    }
};

TEST_F(WebEventCommandsTest, PagePostDeliversToTheHandlerAndPrintsItsReply) {
    // Guards the fixture's precondition that the load of page 1 finished before any command runs.
    ASSERT_EQ(webView->title(), "Page 1");
    ASSERT_EQ(run("page post authenticate {\"user\": \"a b\"}\n"
                  "page post authenticate {\"fail\": true}\n"
                  "page post authenticate [1, 2] --frame sub --origin https://files.example.test:8443/x\n"
                  "page post webAppEventBootstrapDone {\"data\": {}} --frame sub\n"
                  "page post instrumentation {}\n"
                  "page post authenticate {} --origin https://refused.example.test/\n"
                  "page post webAppEventBootstrapDone {} --origin https://refused.example.test/\n"),
              0)
        << err.str();
    EXPECT_EQ(out.str(),
              "page post authenticate: reply "
              "{\"body\":{\"user\":\"a b\"},\"main\":true,\"origin\":\"https://community.example.test\"}\n"
              "page post authenticate: error \"Not \\\"authenticated\\\"\"\n"
              "page post authenticate: reply {\"body\":[1,2],\"main\":false,\"origin\":\"https://files.example.test:8443\"}\n"
              "page post webAppEventBootstrapDone: delivered\n"
              "page post instrumentation: no handler\n"
              "page post authenticate: refused\n"
              "page post webAppEventBootstrapDone: refused\n");
    // Only the subframe post reached the handler. The refused post to the same name was stopped
    // before delivery.
    ASSERT_EQ(events->messages.size(), 1u);
    EXPECT_FALSE(events->messages[0].frameInfo.isMainFrame);
    EXPECT_EQ(events->messages[0].body, (Json{{"data", Json::object()}}));
}

// Each case runs alone with err cleared first, so a message left over from an earlier case cannot
// satisfy the check. Each bad line must stop the run with status 1.
TEST_F(WebEventCommandsTest, BadPageCommandsStopTheRun) {
    struct Case {
        std::string line;
        std::string error;
    } cases[] = {
        {"page post authenticate {not json}", "not JSON: {not json}"},
        {"page post authenticate {} --frame side", "--frame takes main or sub"},
        {"page navigate not-a-url", "not a URL: not-a-url"},
        {"page post authenticate {} --off-screen --bogus", "unknown option '--bogus' (page post takes"},
        {"page navigate https://community.example.test/ --off-screen",
         "unknown option '--off-screen' (page navigate takes --new-window, --form, --script)"},
        {"page fly", "unknown page command 'fly'"},
        {"page submit https://community.example.test/form user=a secret", "word 4 is no form field (NAME=VALUE)"},
    };
    // The error texts are matched as substrings. The option list of page post is cut short in the
    // check, while the list for page navigate is matched in full.
    for (const auto& c : cases) {
        err.str("");
        EXPECT_EQ(run(c.line + "\n"), 1) << c.line;
        EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
    }
}

// Without --off-screen a post goes to the front-most on-screen view. With --off-screen it goes to
// the view most recently loaded outside any window, and it fails when no such view exists.
TEST_F(WebEventCommandsTest, PagePostOffScreenReachesTheLatestPageLoadedInNoWindow) {
    EXPECT_EQ(run("page post authenticate {} --off-screen\n"), 1);
    EXPECT_NE(err.str().find("no web view is loaded off screen"), std::string::npos) << err.str();

    // A screen loaded before it shows: its page is not on screen, and a web
    // view made later that has loaded nothing is not taken for it.
    auto behind = WebView::create();
    // Gets its own handler and sender policy, so a delivery can be attributed to the off-screen
    // view rather than to the on-screen one.
    auto handler = std::make_shared<PlainCommandsHandler>();
    behind->configuration()->userContentController->add(handler, "webAppEventBootstrapDone");
    behind->configuration()->userContentController->setSenderPolicy(takesMessage);
    behind->load(platform::HttpRequest(url("https://community.example.test/page/3")));
    // Lets the load of page 3 finish, so that view counts as loaded when the command looks for
    // one.
    platform::ui::EventDriver::settle();
    // Made after behind and never loaded. The test shows it is not picked even though it is newer.
    const auto blank = WebView::create();
    ASSERT_EQ(run("page post webAppEventBootstrapDone {\"data\": 3} --off-screen\n"
                  "page post webAppEventBootstrapDone {\"data\": 1}\n"),
              0)
        << err.str();
    EXPECT_EQ(out.str(), "page post webAppEventBootstrapDone: delivered\npage post webAppEventBootstrapDone: delivered\n");
    // Each view's handler received only its own post: {"data": 3} went off screen and {"data": 1}
    // went to the view in the window.
    ASSERT_EQ(handler->messages.size(), 1u);
    EXPECT_EQ(handler->messages[0].body, (Json{{"data", 3}}));
    ASSERT_EQ(events->messages.size(), 1u);
    EXPECT_EQ(events->messages[0].body, (Json{{"data", 1}}));
}

TEST_F(WebEventCommandsTest, PageNavigateFollowsALinkOfTheFrontMostVisibleWebView) {
    // A web view in front that is hidden does not take the event.
    auto hidden = WebView::create();
    // The hidden view is added after webView and so sits in front of it. Because it is hidden,
    // frontMostWebView still answers webView.
    hidden->isHidden = true;
    window->rootViewController()->view()->addSubview(hidden);
    EXPECT_EQ(frontMostWebView(), webView);

    // Cleared so that front() is the action raised by this command and not a leftover from the
    // fixture's load.
    delegate->events.clear();
    ASSERT_EQ(run("page navigate https://community.example.test/page/2\npage cookies\n"), 0) << err.str();
    // page navigate acts like a person following a link, so the action type is linkActivated.
    EXPECT_EQ(delegate->events.front(), "action linkActivated https://community.example.test/page/2");
    EXPECT_EQ(webView->title(), "Page 2");
    // page cookies lists the cookie set by /page/2. The cookie has no expiry, so it is printed as
    // "session" with the host as its domain.
    EXPECT_EQ(out.str(), "page cookie: visited=2 domain=community.example.test path=/ session\n");
    // The hidden view never loaded anything.
    EXPECT_FALSE(hidden->url());
}

TEST_F(WebEventCommandsTest, APersonsLinkAndFormReachOnlyAPageTheyCanTouchAndThePagesOwnScriptAnyShown) {
    auto alert = platform::ui::AlertController::create("Wait", std::nullopt, platform::ui::AlertController::Style::alert);
    alert->addAction(platform::ui::AlertAction::create("OK"));
    // Presenting the alert covers the page. pump lets the presentation take effect before the
    // commands run.
    window->rootViewController()->present(alert, false);
    testsupport::pump();
    delegate->events.clear();
    struct Case {
        const char* event;
        const char* refusal;
    };
    // Every person-driven action is refused while the alert is shown: a link, a link carrying
    // --form, and a form submit. The first case checks the full message, which names the alert,
    // its class and the action that would dismiss it.
    const Case refused[] = {
        {"page navigate https://community.example.test/page/2\n",
         "the page shown is covered by the alert \"Wait\" (AlertController). Next: tap OK"},
        {"page navigate https://community.example.test/form --form\n", "the page shown is covered by the alert"},
        {"page submit https://community.example.test/form name=a\n", "the page shown is covered by the alert"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.event);
        err.str("");
        EXPECT_EQ(run(c.event), 1);
        EXPECT_NE(err.str().find(c.refusal), std::string::npos) << err.str();
    }
    // The refusal happens before the web view starts navigating, so the delegate records nothing.
    EXPECT_TRUE(delegate->events.empty()) << "no navigation began under the alert";
    // The page's own script moves it and posts its messages whatever covers it.
    ASSERT_EQ(run("page navigate https://community.example.test/page/3 --script\n"
                  "page post webAppEventBootstrapDone {}\n"),
              0)
        << err.str();
    ASSERT_FALSE(delegate->events.empty());
    EXPECT_EQ(delegate->events.front(), "action other https://community.example.test/page/3");
    EXPECT_EQ(webView->title(), "Page 3");
    EXPECT_EQ(events->messages.size(), 1u);
}

TEST_F(WebEventCommandsTest, PageSubmitPostsTheFieldsOfAForm) {
    // The POST handler runs on the server's thread, so body is guarded by this mutex both when
    // written and when read at the end of the test.
    std::mutex mutex;
    std::string body;
    server.server().Post("/form", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        body = request.body;
        response.set_content("<title>Posted</title>", "text/html");
    });
    delegate->events.clear();
    // The quoted word stays one field and is split at its first '=' only. "password=a b=c" becomes
    // the name password and the value "a b=c", and "empty=" gives an empty value.
    ASSERT_EQ(run("page submit https://community.example.test/form username=a@example.test \"password=a b=c\" empty=\n"), 0)
        << err.str();
    EXPECT_EQ(delegate->events.front(), "action formSubmitted https://community.example.test/form");
    EXPECT_EQ(webView->url()->absoluteString(), "https://community.example.test/form");
    std::lock_guard lock(mutex);
    // Worked encoding: '@' becomes %40, '.' becomes %2E, a space becomes %20 and '=' becomes %3D.
    // Fields are kept in command order.
    EXPECT_EQ(body, "username=a%40example%2Etest&password=a%20b%3Dc&empty=");
}

TEST_F(WebEventCommandsTest, PageRespondAnswersCallsIntoThePageAndScriptsListsThem) {
    // page respond sets canned answers keyed by the page function a script calls. The first sets
    // the value "txn-7", and the second sets an error with code 401 and the message "Session
    // expired".
    ASSERT_EQ(run("page respond sendKORVAData \"txn-7\"\n"
                  "page respond refreshNotifications --error \"Session expired\" --code 401\n"),
              0)
        << err.str();
    std::vector<std::expected<Json, platform::Error>> results;
    webView->callAsyncJavaScript("return myvellicor.nativejsapi.sendKORVAData(payload, txnId);",
                                 Json{{"payload", "p"}, {"txnId", "txn-7"}}, std::nullopt, ContentWorld::page(),
                                 [&](std::expected<Json, platform::Error> result) { results.push_back(result); });
    std::optional<platform::Error> error;
    webView->evaluateJavaScript("myvellicor.nativejsapi.refreshNotifications();",
                                [&](std::optional<Json>, std::optional<platform::Error> e) { error = e; });
    // The answers from the web view arrive on a later turn of the main loop, so the results are
    // read only after pump.
    testsupport::pump();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Json("txn-7"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 401);
    EXPECT_EQ(error->localizedDescription(), "Session expired");

    // page scripts lists the view's journal of calls into the page, oldest first, with the
    // arguments of callAsync calls. --clear removes the canned answers.
    ASSERT_EQ(run("page scripts\npage respond --clear\n"), 0) << err.str();
    EXPECT_EQ(out.str(),
              "page script: callAsync \"return myvellicor.nativejsapi.sendKORVAData(payload, txnId);\" "
              "{\"payload\":\"p\",\"txnId\":\"txn-7\"}\n"
              "page script: evaluate \"myvellicor.nativejsapi.refreshNotifications();\"\n");
    // Set to a non-empty sentinel first, so the check below shows that the callback really ran and
    // set an empty value.
    std::optional<Json> cleared = Json("unset");
    webView->evaluateJavaScript("myvellicor.nativejsapi.refreshNotifications();",
                                [&](std::optional<Json> value, std::optional<platform::Error>) { cleared = value; });
    testsupport::pump();
    // With the answers cleared, the same call is answered with neither a value nor an error.
    EXPECT_FALSE(cleared);
}

} // namespace
