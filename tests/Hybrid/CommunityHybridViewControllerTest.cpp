/*
 * Drives CommunityHybridViewController end to end against a loopback HTTPS community whose every
 * page is titled by its own path. The fixture builds a screen over a fresh model, roots it in a
 * navigation stack in a key window and waits for the start page to load. Tests then post script
 * messages as a page would, set the model's observable values (state, toast, external URL) or call
 * the screen's dispatch methods. Assertions read the web view's title and JavaScript journal, the
 * application's record of opened URLs, the app log and the view hierarchy. Many checks depend on
 * the exact order of outcome strings such as held, then shown and then refused, which show how a
 * single pending record or link waits for the web app.
 */
#include "VellicorApp/Hybrid/CommunityHybridViewController.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Hybrid/SharedCookieBrowserViewController.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Interface/ProgressView.hpp"
#include "VellicorApp/Interface/Toast.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Hybrid/CommunityModelTestSupport.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Tarnix/BarcodeScannerPlugin.hpp"
#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"
#include "Platform/SDKs/Tarnix/ContactsService.hpp"
#include "Platform/SDKs/Tarnix/TarnixJavascript.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/SafariViewController.hpp"
#include "Platform/Web/UserContentController.hpp"
#include "Platform/Web/WebViewConfiguration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vellicor;
using platform::Json;
using platform::Url;
using platform::ui::Application;
using platform::ui::NavigationController;
namespace veltrane = platform::veltrane;

namespace {

// Unwraps the parse result with value(), so every literal given here is expected to parse; tests
// use it for hosts, schemes and ports alike.
Url url(std::string_view text) { return Url::parse(text).value(); }

// The host the fake accounts report and the server answers for; the origin test compares sender
// frames against exactly this host on the default HTTPS port.
constexpr const char* kCommunityHost = "community.example.test";
// Absolute start page given both as the model's unauthenticated start page and to the OAuth
// coordinator; its path "/s/" is the title a freshly shown screen is expected to have.
constexpr const char* kCommunityHybridViewControllerTestStartPage = "https://community.example.test/s/";

/// The views of a kind directly in `view`.
template <class Kind>
std::vector<std::shared_ptr<Kind>> subviewsOf(const platform::ui::View& view) {
    std::vector<std::shared_ptr<Kind>> found;
    // Only direct children are scanned, not the whole subtree, so the counts the tests take
    // (exactly one toast, exactly one progress overlay) are about views sitting on the given view
    // itself.
    for (const auto& subview : view.subviews()) {
        // dynamic_pointer_cast gives null for views of another kind, so those are skipped; matches
        // share ownership with the view hierarchy.
        if (auto match = std::dynamic_pointer_cast<Kind>(subview)) found.push_back(std::move(match));
    }
    return found;
}

/// A community over loopback HTTPS: every page's title is its path. The hosts
/// of the URL rules below are routed to it too.
class CommunityHybridViewControllerTest : public communitytest::CommunityModelTest {
protected:
    void SetUp() override {
        // The base fixture's setup runs first, because accounts, context and flow used here and in
        // the tests are its members.
        CommunityModelTest::SetUp();
        accounts->host = kCommunityHost;
        server.server().Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<html><head><title>" + request.path + "</title></head></html>", "text/html");
        });
        // The community host, each host named in the rules and one host no rule names are all
        // routed to the same loopback server, so links to any of them load real pages.
        for (const auto* host : {kCommunityHost, "forum.example.test", "partner.example.test", "docs.example.test",
                                 "shop.example.test", "elsewhere.example.test"}) {
            server.routeHost(host);
        }
        // WithinApp as default keeps links no rule claims in the web view; tests needing another
        // default call installRules again before show().
        installRules("WithinApp");
        registerInterfaceResources();
        registerHybridResources();
    }
    void TearDown() override {
        // Releases the fixture's screen, window and stack before the global window and registry
        // resets, then undoes the two plug-in overrides a test may set (hidden plug-in runtime,
        // scanner code in view) so they cannot leak into the next test; the base teardown runs
        // last.
        screen.reset();
        window.reset();
        navigation.reset();
        platform::ui::Window::resetAll();
        platform::ui::Storyboard::resetRegistry();
        platform::ui::Nib::resetRegistry();
        platform::tarnixbridge::setTarnixResourcesHiddenForTesting(false);
        platform::tarnixbridge::BarcodeScannerPlugin::setCodeInView(std::nullopt);
        CommunityModelTest::TearDown();
    }

    void installRules(std::string defaultBehavior) {
        // Replaces the context's managed URL rules with four single-prefix lists followed by the
        // default. The rules test shows their effect: shop and docs open outside the app, partner
        // opens in the shared-cookie browser, forum stays in the web view, and anything unlisted
        // follows defaultBehavior.
        context->setManagedURLs(std::make_shared<BundleManagedURLs>(
            std::vector<std::string>{"https://shop.example.test/"}, std::vector<std::string>{"https://docs.example.test/"},
            std::vector<std::string>{"https://partner.example.test/"},
            std::vector<std::string>{"https://forum.example.test/"}, std::move(defaultBehavior)));
    }

    static std::shared_ptr<CommunityHybridViewModel> makeCommunityModel() {
        // An empty JSON config plus start page "/s/" and the absolute unauthenticated start page;
        // each call builds an independent model, so screens made from it share no state.
        auto config = veltrane::VQHybridViewConfig::create(Json::object());
        config->setStartPage("/s/");
        config->setUnauthenticatedStartPage(kCommunityHybridViewControllerTestStartPage);
        return CommunityHybridViewModel::create(config, HybridViewOAuthCoordinator(nullptr, kCommunityHybridViewControllerTestStartPage));
    }

    /// A new screen over a new model, at the root of a navigation stack in
    /// the key window, with its start page loaded.
    void show() {
        // Drops the fixture's own reference first; the old stack and window still hold the old
        // screen until they are replaced below, so looping tests may call show() repeatedly.
        screen.reset();
        screen = CommunityHybridViewController::create(makeCommunityModel());
        // The base fixture's flow serves as the hybrid app delegate; tests read its bootstraps,
        // lastScreen and pageLoads to see what reached the app.
        screen->setHybridAppDelegate(flow);
        navigation = NavigationController::create(screen);
        window = platform::ui::Window::create();
        window->setRootViewController(navigation);
        // Once the window is key and visible the screen sits in a window, which presenting plug-in
        // screens over it depends on; the plug-in failure test shows what happens when it is
        // detached.
        window->makeKeyAndVisible();
        testsupport::pump();
        // ASSERT in a void helper only returns from show() itself, so a caller carries on; a start
        // page that never settles shows up as this message followed by later failures.
        ASSERT_TRUE(settled()) << "the start page loads";
    }

    /// Waits until the web view has no load in flight and the main queue is idle.
    bool settled() const {
        // Polls until no background activity is in flight and the web view is not loading, pumping
        // the main queue on each try, then pumps once more so completions queued by the last load
        // run before the caller inspects anything. Returns false if waitUntil gave up.
        const bool done = testsupport::waitUntil([&] {
            testsupport::pump();
            return platform::BackgroundActivity::inFlight() == 0 && !screen->webView()->isLoading();
        });
        testsupport::pump();
        return done;
    }

    /// The page posts a message; gives the reply (value or error text).
    struct Reply {
        // Filled by the reply callback: value on success, error text on failure. came records that
        // the callback ran at all, so a reply with both empty is told apart from one that never
        // arrived.
        std::optional<Json> value;
        std::optional<std::string> error;
        bool came = false;
    };
    static std::shared_ptr<Reply> post(platform::web::WebView& webView, const std::string& name, Json body) {
        // Held in a shared_ptr captured by the callback, so an answer arriving after post()
        // returns, such as a scanner's once time is advanced, still lands in the object the test
        // holds.
        auto reply = std::make_shared<Reply>();
        // Empty options leave the sender to the web view's defaults, i.e. the page it shows; the
        // origin test shows such a post is refused once a foreign page is shown.
        webView.postScriptMessage(name, std::move(body), {},
                                  [reply](std::optional<Json> value, std::optional<std::string> error) {
                                      reply->value = std::move(value);
                                      reply->error = std::move(error);
                                      reply->came = true;
                                  });
        // One pump lets handlers that answer at once reply before return; plug-ins that answer
        // later (scanner, contact picker) also need testsupport::advance.
        testsupport::pump();
        return reply;
    }

    /// The page asks the app to open a link (a native event).
    static std::shared_ptr<Reply> postOpenLink(platform::web::WebView& webView, const Url& link) {
        // The shape a page sends for invokeNativeEvent: action navigateToExternalURL with the
        // link's absolute string under data.url.
        return post(webView, "invokeNativeEvent",
                    {{"action", "navigateToExternalURL"}, {"data", {{"url", link.absoluteString()}}}});
    }
    /// The page asks the scanner plug-in for the code in view.
    static std::shared_ptr<Reply> postScan(platform::web::WebView& webView) {
        // The code is set before the message is posted, so the plug-in already has something to
        // report once its screen shows; TearDown clears it.
        platform::tarnixbridge::BarcodeScannerPlugin::setCodeInView(
            platform::tarnixbridge::BarcodeScan{"https://example.test/item/4", "qr"});
        return post(webView, "tarnix", {{"service", "BarcodeScanner"}, {"action", "scan"}, {"args", Json::object()}});
    }

    /// How often the system was asked to open the URL.
    static long openedCount(const Url& link) {
        // Counts entries with an equal URL in the application's record of open requests; looping
        // tests call Application::shared().reset() per case, otherwise counts from earlier cases
        // would add up.
        return std::ranges::count_if(Application::shared().openedURLs(),
                                     [&](const auto& opened) { return opened.url == link; });
    }
    /// How often the model's policy was asked about the URL.
    static long decisionsAbout(const Url& link) {
        // Counts exact INFO lines the model writes when handling a URL, so it tells how often a
        // link went through the model's policy; a link sent straight to the system or the browser
        // adds nothing. Tests compare before and after because the log keeps earlier lines.
        return std::ranges::count(apptest::appLogTexts("INFO"),
                                  "CommunityHybridViewModel: Handling " + link.absoluteString());
    }

    // One loopback server per test; requests() lets tests count hits on a given path.
    testsupport::LoopbackHttpsServer server;
    // Released first in TearDown; looping tests replace it through show().
    std::shared_ptr<CommunityHybridViewController> screen;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(CommunityHybridViewControllerTest, SetUpRegistersEveryHandlerButInstrumentation) {
    show();
    const auto webView = screen->webView();
    // The start page's title is its path, so this shows the page came from the loopback server and
    // finished loading.
    EXPECT_EQ(webView->title(), "/s/");
    EXPECT_FALSE(webView->allowsLinkPreview);
    const auto& controller = webView->configuration()->userContentController;
    // Compared as an ordered vector, so scriptMessageHandlerNames must list these eight names in
    // this alphabetical order; instrumentation is not among them.
    EXPECT_EQ(controller->scriptMessageHandlerNames(),
              (std::vector<std::string>{"authenticate", "getAppHomeUrl", "getAuthCredentials", "invokeNativeEvent",
                                        "logoutCurrentUser", "tarnix", "webAppEventBootstrapDone",
                                        "webAppEventPageLoadDone"}));
    // The bridge and the screen both ask for the plug-in runtime: it is in the page once.
    std::set<std::string> sources;
    // set::insert reports false in second for a repeated source, so each user script may appear
    // only once in the page.
    for (const auto& script : controller->userScripts()) EXPECT_TRUE(sources.insert(script.source).second);
    EXPECT_TRUE(screen->jsCallDispatchHandler());
    // The generic hybrid-view accessor and the community accessor must hand back the very same
    // model.
    EXPECT_EQ(screen->hybridViewModel(), screen->communityHybridViewModel());
}

TEST_F(CommunityHybridViewControllerTest, ThePagesMessagesReachTheModelTheCoordinatorAndThePlugIns) {
    show();
    const auto webView = screen->webView();
    const auto& model = screen->communityHybridViewModel();

    // The events handler works for the screen's coordinator, which opens the link.
    const auto mail = url("mailto:someone@example.test");
    // A mailto link goes to the system under the rules, so exactly one entry in openedCount shows
    // the native event's coordinator acted; success is answered with an empty JSON object.
    const auto event = postOpenLink(*webView, mail);
    ASSERT_TRUE(event->came);
    EXPECT_EQ(event->value, Json::object()) << event->error.value_or("");
    EXPECT_EQ(openedCount(mail), 1);

    // The bridge's plug-ins answer, and a scanner is shown on the screen.
    const auto scan = postScan(*webView);
    // The scanner screen is already presented once post() has pumped, but its reply arrives only
    // after time is advanced.
    ASSERT_TRUE(screen->presentedViewController());
    EXPECT_EQ(screen->presentedViewController()->typeName(), "TarnixBarcodeScannerViewController");
    testsupport::advance(1);
    ASSERT_TRUE(scan->came);
    EXPECT_FALSE(scan->error) << *scan->error;
    // A request needing no screen: it is answered without advancing time and without error.
    const auto review = post(*webView, "tarnix", {{"service", "AppReviewService"}, {"action", "requestReview"}});
    EXPECT_TRUE(review->came);
    EXPECT_FALSE(review->error);

    // The page's bootstrap reaches the model and, through it, the app's flow.
    webView->postScriptMessage("webAppEventBootstrapDone", {{"menuItems", Json::array()}});
    testsupport::pump();
    EXPECT_EQ(model->state().value(), State::bootstrapped);
    ASSERT_EQ(flow->bootstraps.size(), 1u);
    // lastScreen holds a CommunityViewControllable, so the screen's address is compared through
    // that base.
    EXPECT_EQ(flow->lastScreen.get(), static_cast<CommunityViewControllable*>(screen.get()));
}

// A plug-in's screen that cannot be shown (its screen is out of the window
// here) has shown the user nothing to scan or pick from: the page gets a
// failure, never a code or contacts as if the user had chosen them.
TEST_F(CommunityHybridViewControllerTest, APlugInWhoseScreenCannotBeShownAnswersAFailure) {
    show();
    const auto webView = screen->webView();
    // Detaching the stack's view takes the screen out of the window, leaving nowhere to present a
    // plug-in screen.
    navigation->view()->removeFromSuperview();
    testsupport::pump();
    // One device contact is set so a picker that wrongly answered would have a contact to return;
    // it is cleared to an empty Json after the checks.
    platform::tarnixbridge::ContactsService::setDeviceContacts(Json::array({{{"name", "Ada"}}}));
    const auto scan = postScan(*webView);
    const auto contacts = post(*webView, "tarnix", {{"service", "ContactsService"}, {"action", "pickContacts"}});
    // Time is advanced before checking, so any delayed answer from either plug-in has had the
    // chance to arrive.
    testsupport::advance(2);
    for (const auto& [name, reply] : {std::pair{"scanner", scan}, std::pair{"contact picker", contacts}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reply->came);
        // The streamed dump() runs only when the expectation fails, which is exactly when a value
        // is present, so the dereference is not reached on success.
        EXPECT_FALSE(reply->value) << reply->value->dump();
        EXPECT_TRUE(reply->error);
    }
    platform::tarnixbridge::ContactsService::setDeviceContacts(Json());
    const auto errors = apptest::appLogTexts("ERROR");
    // Exactly two error lines with this prefix, one for each plug-in whose screen could not be
    // presented.
    EXPECT_EQ(std::ranges::count_if(errors, [](const std::string& line) {
                  return line.starts_with("CommunityHybridViewController: Failed to show a plug-in's screen: ");
              }),
              2);
}

TEST_F(CommunityHybridViewControllerTest, NoMessageFromOutsideTheCommunitysMainFrameReachesAnyHandler) {
    show();
    accounts->user = communitytest::makeUser();
    const auto webView = screen->webView();
    const auto names = webView->configuration()->userContentController->scriptMessageHandlerNames();
    // The same eight names the registration test lists; every stranger below is tried against each
    // one.
    ASSERT_EQ(names.size(), 8u);
    using Delivery = platform::web::UserContentController::Delivery;
    // Each sender differs from the community's main frame in one respect: not the main frame,
    // another port, another scheme, a host with a suffix, a host with a prefix, another site, or
    // no origin at all. Plain http on port 443 is refused as well, so scheme and port are both
    // part of the match.
    const struct {
        const char* name;
        std::string frame;
        bool isMainFrame;
    } strangers[] = {
        {"a sub-frame of the community page", kCommunityHybridViewControllerTestStartPage, false},
        {"another port of the community's host", "https://community.example.test:8443/s/", true},
        {"plain http", "http://community.example.test/s/", true},
        {"plain http on port 443", "http://community.example.test:443/s/", true},
        {"a look-alike host", "https://community.example.test.evil.test/s/", true},
        {"a sub-domain", "https://www.community.example.test/s/", true},
        {"another site", "https://elsewhere.example.test/s/", true},
        {"a page without an origin", "about:blank", true},
    };
    for (const auto& c : strangers) {
        for (const auto& name : names) {
            SCOPED_TRACE(std::string(c.name) + ": " + name);
            platform::web::PageMessageOptions options;
            options.isMainFrame = c.isMainFrame;
            options.frameURL = url(c.frame);
            std::optional<std::pair<std::optional<Json>, std::optional<std::string>>> reply;
            // postScriptMessage returns the delivery at once; every stranger must be refused for
            // every handler.
            EXPECT_EQ(webView->postScriptMessage(
                          name, Json::object(), options,
                          [&reply](std::optional<Json> value, std::optional<std::string> error) {
                              reply.emplace(std::move(value), std::move(error));
                          }),
                      Delivery::refused);
            testsupport::pump();
            // A page awaiting a reply is told no, and nothing else.
            if (reply) {
                EXPECT_EQ(reply->first, std::nullopt);
                EXPECT_EQ(reply->second, platform::web::UserContentController::kRefusedSenderMessage);
            }
        }
    }
    // A foreign page shown in the community web view, posting from its own main frame.
    webView->followLink(url("https://elsewhere.example.test/s/"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(webView->url(), url("https://elsewhere.example.test/s/"));
    for (const auto& name : names) {
        SCOPED_TRACE(std::string("the page shown: ") + name);
        EXPECT_EQ(webView->postScriptMessage(name, Json::object()), Delivery::refused);
    }
    testsupport::pump();
    // After all refused posts, none of the effects a handler would cause took place: no account
    // calls, the user still signed in, no bootstrap or page load reported to the flow.
    EXPECT_TRUE(accounts->calls.empty()) << "no sign-in, no logout";
    EXPECT_NE(accounts->user, nullptr);
    EXPECT_TRUE(flow->bootstraps.empty());
    EXPECT_EQ(flow->pageLoads, 0);
    EXPECT_FALSE(screen->presentedViewController()) << "no plug-in screen";

    // The community's own main frame, with the default port written out or not, still reaches each handler.
    for (const std::string page : {"https://community.example.test/s/", "https://community.example.test:443/s/"}) {
        for (const auto& name : names) {
            SCOPED_TRACE(page + ": " + name);
            platform::web::PageMessageOptions options;
            options.frameURL = url(page);
            // Only that delivery is not refused is checked here; what each handler then does is
            // covered by the other tests.
            EXPECT_NE(webView->postScriptMessage(name, Json{{"service", "AppReviewService"}}, options),
                      Delivery::refused);
            testsupport::pump();
        }
    }
}

TEST_F(CommunityHybridViewControllerTest, AForeignPageShownAfterALinkGetsNoEventNoRecordAndNoToken) {
    // The community's host on another port is another site too.
    platform::HttpSession::setHostMapping("community.example.test:8443", "127.0.0.1:" + std::to_string(server.port()));
    struct Unmap {
        ~Unmap() { platform::HttpSession::removeHostMapping("community.example.test:8443"); }
    } unmap;
    show();
    // The web app has bootstrapped: records go to the page from now on.
    screen->communityHybridViewModel()->state().setValue(State::bootstrapped);
    accounts->user = communitytest::makeUser();
    const auto webView = screen->webView();
    const auto store = platform::veltrane::VQSDKEventStoreManager::sharedInstance();
    // Starts from an empty store holding exactly two events, so the later check can tell whether
    // sending logs drained them.
    store->deleteAllEvents();
    for (const char* id : {"event-1", "event-2"}) store->storeEvent(instrtest::interactionEvent(id));
    const auto storedIds = [] {
        std::vector<std::string> ids;
        for (const auto& event : instrtest::storedEvents()) ids.push_back(event->eventId);
        return ids;
    };
    ASSERT_EQ(storedIds(), (std::vector<std::string>{"event-1", "event-2"}));
    // Whatever page is shown confirms every hand-over it gets, as a foreign site would.
    webView->setJavaScriptResponder([](const platform::web::JavaScriptCall& call) -> std::optional<platform::web::JavaScriptReply> {
        // Echoing the call's txnId with no error makes every asynchronous hand-over look
        // confirmed, so events still stored afterwards mean nothing was handed to the page, not
        // that the page failed to confirm; other call kinds get no reply.
        if (call.kind != platform::web::JavaScriptCall::Kind::callAsync) return std::nullopt;
        return platform::web::JavaScriptReply{call.arguments["txnId"], std::nullopt};
    });
    const auto pageCalls = [&] {
        // Keeps only scripts that call the page's native API object, so unrelated scripts the web
        // view runs do not count.
        std::vector<std::string> calls;
        for (const auto& call : webView->javaScriptJournal()) {
            if (call.script.find("myvellicor.nativejsapi") != std::string::npos) calls.push_back(call.script);
        }
        return calls;
    };
    const std::string navigate = R"(myvellicor.nativejsapi.navigateTo({"id":"001"});)";

    // Two foreign origins: another site, and the community's own host on another port.
    for (const std::string foreign : {"https://elsewhere.example.test/s/", "https://community.example.test:8443/s/"}) {
        SCOPED_TRACE(foreign);
        webView->followLink(url(foreign));
        ASSERT_TRUE(settled());
        ASSERT_EQ(webView->url(), url(foreign)) << "the link stays in the web view";
        // Cleared after the load so only calls caused by the steps below are checked.
        webView->clearJavaScriptJournal();

        outcometest::Answers record;
        // Each way the screen talks to the page is tried on the foreign page: a notification
        // refresh, a record, sending logs and a credential request from the page.
        screen->refreshNotifications();
        screen->openRecord(R"({"id":"001"})", record.handler());
        screen->sendKORVALogs();
        const auto credentials = post(*webView, "getAuthCredentials", Json::object());
        testsupport::pump();
        EXPECT_TRUE(pageCalls().empty()) << "no notification refresh, no page reference, no event";
        ASSERT_TRUE(credentials->came);
        EXPECT_EQ(credentials->value, std::nullopt) << "no token";
        EXPECT_EQ(storedIds(), (std::vector<std::string>{"event-1", "event-2"})) << "the events stay stored";

        // The record is not left waiting for this page (it would come on
        // top, ARecordForAScreenOnAnOutsidePageComesOnTop; here without a
        // stored configuration to make that screen from): back on the
        // community's page it does not open.
        EXPECT_EQ(record.heard, std::vector<std::string>{"refused"});
        // Going back to the community host must not release anything deferred for the foreign
        // page: the journal stays empty.
        webView->goBack();
        ASSERT_TRUE(settled());
        ASSERT_EQ(webView->url()->host(), "community.example.test");
        EXPECT_TRUE(pageCalls().empty());
    }
    // The community's own page gets the events and the credentials.
    screen->sendKORVALogs();
    const auto credentials = post(*webView, "getAuthCredentials", Json::object());
    testsupport::pump();
    EXPECT_TRUE(storedIds().empty());
    ASSERT_TRUE(credentials->came);
    ASSERT_TRUE(credentials->value);
    EXPECT_EQ(credentials->value->at("accessToken"), "access-token");
}

TEST_F(CommunityHybridViewControllerTest, ARecordAskedForBeforeTheWebAppIsThereOpensOnceItIs) {
    show();
    const auto webView = screen->webView();
    const auto navigations = [&] {
        std::vector<std::string> calls;
        for (const auto& call : webView->javaScriptJournal()) {
            if (call.script.find("navigateTo") != std::string::npos) calls.push_back(call.script);
        }
        return calls;
    };
    auto& state = screen->communityHybridViewModel()->state();
    // The start page loaded without any bootstrap message, so the model is still initialized.
    ASSERT_EQ(state.value(), State::initialized) << "no bootstrap yet";
    webView->clearJavaScriptJournal();

    // Waiting for the web app, a record is held, not shown.
    outcometest::Answers answers;
    // References are JSON texts; a quoted string is valid JSON.
    screen->openRecord(R"("first")", answers.handler("first: "));
    screen->openRecord(R"("second")", answers.handler("second: "));
    testsupport::pump();
    // Both calls are answered held at once, and the first then gets its final answer when
    // displaced, all before any bootstrap: only one record waits at a time.
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"first: held", "second: held", "first: then refused"}))
        << "the later record takes its place";
    EXPECT_TRUE(navigations().empty());

    // Bootstrapping releases the single held record as one navigateTo call whose argument is the
    // reference text as given.
    state.setValue(State::bootstrapped);
    testsupport::pump();
    EXPECT_EQ(answers.heard.back(), "second: then shown");
    EXPECT_EQ(navigations(), std::vector<std::string>{R"(myvellicor.nativejsapi.navigateTo("second");)"});

    // Once loaded, a record goes at once; a reference that is not JSON is not shown.
    answers.heard.clear();
    screen->openRecord(R"("third")", answers.handler("third: "));
    // alert(1) does not parse as JSON, so it is refused and never placed into a navigateTo script.
    screen->openRecord("alert(1)", answers.handler("script: "));
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"third: shown", "script: refused"}));

    // A screen that goes before its web app is there tells its caller.
    answers.heard.clear();
    // A screen never put in a window; releasing it while a record is held answers that record then
    // refused, so no caller is left waiting.
    auto early = CommunityHybridViewController::create(makeCommunityModel());
    early->openRecord(R"("fourth")", answers.handler("fourth: "));
    early.reset();
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"fourth: held", "fourth: then refused"}));
}

TEST_F(CommunityHybridViewControllerTest, AMissingPlugInRuntimeIsIgnored) {
    // Hides the plug-in runtime resources: the tarnix and native-event handlers and the dispatch
    // handler still come up, so setup goes on without the runtime. TearDown unhides it.
    platform::tarnixbridge::setTarnixResourcesHiddenForTesting(true);
    show();
    const auto& controller = screen->webView()->configuration()->userContentController;
    EXPECT_TRUE(controller->hasScriptMessageHandler("tarnix"));
    EXPECT_TRUE(controller->hasScriptMessageHandler("invokeNativeEvent"));
    EXPECT_FALSE(controller->hasScriptMessageHandler("instrumentation"));
    EXPECT_TRUE(screen->jsCallDispatchHandler());
}

TEST_F(CommunityHybridViewControllerTest, TheProgressOverlayFollowsTheState) {
    show();
    auto& state = screen->communityHybridViewModel()->state();
    const auto root = screen->view();
    // progressView() gives the overlay currently shown; a new screen starts with one attached to
    // its root view.
    auto first = screen->progressView();
    ASSERT_TRUE(first) << "a new screen shows its progress";
    EXPECT_EQ(first->superview(), root);

    // Setting initialized while the overlay is up keeps the same overlay rather than adding
    // another.
    state.setValue(State::initialized);
    EXPECT_EQ(screen->progressView(), first) << "the overlay on screen is reused";
    EXPECT_EQ(subviewsOf<ProgressView>(*root).size(), 1u);

    // premLoad detaches the overlay and the screen stops returning it.
    state.setValue(State::premLoad);
    EXPECT_FALSE(first->superview());
    first.reset();
    EXPECT_FALSE(screen->progressView()) << "the screen does not keep it";
    state.setValue(State::bootstrapped); // the overlay is gone already: nothing to do

    // Back to initialized adds a fresh overlay, again exactly one on the root; pageLoaded removes
    // it as premLoad does.
    state.setValue(State::initialized);
    const auto second = screen->progressView();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->superview(), root);
    EXPECT_EQ(subviewsOf<ProgressView>(*root).size(), 1u);
    state.setValue(State::pageLoaded);
    EXPECT_TRUE(subviewsOf<ProgressView>(*root).empty());
}

TEST_F(CommunityHybridViewControllerTest, AToastTextIsShownAndNoneShowsNothing) {
    show();
    auto& toast = screen->communityHybridViewModel()->toast();
    // An empty value adds no toast view.
    toast.setValue(std::nullopt);
    testsupport::advance(1);
    EXPECT_TRUE(subviewsOf<Toast>(*screen->view()).empty());

    // A text gives exactly one Toast on the screen's view, the same object toastView() returns,
    // showing that text.
    toast.setValue("Community loaded successfully");
    testsupport::advance(1);
    const auto shown = subviewsOf<Toast>(*screen->view());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], screen->toastView());
    EXPECT_EQ(shown[0]->descriptionLabel()->text, "Community loaded successfully");

    toast.setValue(std::nullopt);
    testsupport::advance(1);
    EXPECT_EQ(shown[0]->descriptionLabel()->text, "Community loaded successfully") << "none changes nothing";
}

TEST_F(CommunityHybridViewControllerTest, TheLoadedMessageHasNoWarningSignAndLeavesOnItsOwn) {
    // The splash time-out put the bootstrap fault up (kept up, with its action).
    context->faultManager->addFault(std::make_shared<AppBootstrapFault>());
    show();
    // The fault queued before the screen showed becomes one toast after a second.
    testsupport::advance(1);
    ASSERT_EQ(subviewsOf<Toast>(*screen->view()).size(), 1u);

    // The web app reports its bootstrap after all: the message replaces the fault.
    screen->communityHybridViewModel()->toast().setValue("Community loaded successfully");
    testsupport::advance(1);
    const auto shown = subviewsOf<Toast>(*screen->view());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], screen->toastView());
    EXPECT_TRUE(shown[0]->iconImage()->isHidden) << "no warning sign on a success";
    EXPECT_TRUE(shown[0]->actionButton()->isHidden);

    // Counting the second already advanced after the text was set, the toast is checked at
    // kMessageDuration - 0.1 seconds, still up, and again at kMessageDuration + 0.1, gone.
    testsupport::advance(Toast::kMessageDuration - 1.1);
    EXPECT_EQ(subviewsOf<Toast>(*screen->view()).size(), 1u);
    testsupport::advance(0.2);
    EXPECT_TRUE(subviewsOf<Toast>(*screen->view()).empty()) << "gone after its time";
}

TEST_F(CommunityHybridViewControllerTest, QueuedFaultsShowWhenTheScreenAppears) {
    context->faultManager->addFault(std::make_shared<AppBootstrapFault>());
    show();
    testsupport::advance(1);
    // Showing the fault also takes it off the fault manager's queue, so it cannot be shown a
    // second time.
    EXPECT_EQ(subviewsOf<Toast>(*screen->view()).size(), 1u);
    EXPECT_TRUE(context->faultManager->faults().empty());
}

TEST_F(CommunityHybridViewControllerTest, ToastsShowOnTheScreenTheAppShows) {
    show();
    const auto shown = screen;
    // A real coordinator over the fixture's stack; after loadTopViewController,
    // webAppViewController of any community screen is expected to be the fixture's screen.
    const auto coordinator = AppCoordinator::create(navigation);
    coordinator->loadTopViewController();
    context->setAppCoordinator(coordinator);

    // Another community screen (a tab not in front) shows its toast on the app's screen.
    const auto other = CommunityHybridViewController::create(makeCommunityModel());
    // view() loads the other screen's view, so it is set up though never placed in a window.
    other->view();
    EXPECT_EQ(other->webAppViewController(), shown);
    other->communityHybridViewModel()->toast().setValue("Community loaded successfully");
    testsupport::advance(1);
    EXPECT_EQ(subviewsOf<Toast>(*shown->view()).size(), 1u);
    EXPECT_TRUE(subviewsOf<Toast>(*other->view()).empty());
    // The coordinator is taken out of the shared context so later tests do not inherit it.
    context->setAppCoordinator(nullptr);
}

TEST_F(CommunityHybridViewControllerTest, QueuedFaultsShowOnTheScreenTheAppShowsElseOnTheScreenItself) {
    // The coordinator shows another screen (the tab bar, or the first community screen).
    const auto shown = flowtest::FakeCommunityScreen::make(State::pageLoaded);
    installAppCoordinator(shown);
    context->faultManager->addFault(std::make_shared<AppBootstrapFault>());
    show();
    testsupport::advance(1);
    EXPECT_EQ(screen->webAppViewController(), shown);
    EXPECT_EQ(subviewsOf<Toast>(*shown->view()).size(), 1u) << "the queued fault";
    EXPECT_TRUE(subviewsOf<Toast>(*screen->view()).empty());

    // A coordinator that holds no screen (the app's interface is not up): the screen itself.
    installAppCoordinator(nullptr);
    EXPECT_EQ(screen->webAppViewController(), screen);
    // No coordinator at all.
    context->setAppCoordinator(nullptr);
    EXPECT_EQ(screen->webAppViewController(), screen);
}

TEST_F(CommunityHybridViewControllerTest, OutsideLinksOpenOnceWhereTheRulesSayAndNeverLoop) {
    // Where a link ends: in this screen's web view through the model's policy, pushed as a
    // shared-cookie browser, or handed to the system.
    enum class Where { webView, cookieBrowser, outside };
    const struct {
        const char* defaultBehavior;
        const char* link;
        Where where;
    } cases[] = {
        {"WithinApp", "https://community.example.test/s/topic", Where::webView},
        {"WithinApp", "https://forum.example.test/thread", Where::webView},
        {"WithinApp", "https://elsewhere.example.test/page", Where::webView},
        {"WithinApp", "https://partner.example.test/a", Where::cookieBrowser},
        {"WithinApp", "https://docs.example.test/a", Where::outside},
        {"WithinApp", "https://shop.example.test/cart", Where::outside},
        {"WithinApp", "mailto:someone@example.test", Where::outside},
        {"WithinApp", "tel:+15551234", Where::outside},
        {"WithinApp", "about:blank#x", Where::outside},
        {"WithinApp", "otherapp://open/item", Where::outside},
        {"InAppSharedCookieBrowser", "https://elsewhere.example.test/page", Where::cookieBrowser},
        {"InAppSharedCookieBrowser", "mailto:someone@example.test", Where::outside},
        {"InAppSharedCookieBrowser", "https://forum.example.test/thread", Where::webView},
        {"ExternalBrowser", "https://elsewhere.example.test/page", Where::outside},
        {"InAppBrowser", "https://elsewhere.example.test/page", Where::outside},
    };
    // Each case starts clean: rules for its default, an empty record of opened URLs and a fresh
    // bootstrapped screen, so counts and the stack's top belong to this case alone. Rule lists win
    // over the default: forum stays in the web view even under InAppSharedCookieBrowser.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.defaultBehavior) + " " + c.link);
        installRules(c.defaultBehavior);
        Application::shared().reset();
        show();
        screen->communityHybridViewModel()->state().setValue(State::bootstrapped);
        const auto link = url(c.link);
        const auto decisionsBefore = decisionsAbout(link);
        // The screen listens to the model's external URL and routes the link from there.
        screen->communityHybridViewModel()->externalURL().setValue(link);
        ASSERT_TRUE(settled());
        // Settling, advancing and settling again lets any delayed or repeated routing happen
        // before counting; each count must be exactly one or zero, which a link routed round again
        // would break.
        testsupport::advance(2);
        ASSERT_TRUE(settled());

        const auto top = navigation->topViewController();
        const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(top);
        // Only links kept in the web view pass through the model's policy, once: under WithinApp,
        // forum.example.test gives one Handling line and no system open, while docs.example.test
        // gives zero and one.
        EXPECT_EQ(decisionsAbout(link) - decisionsBefore, c.where == Where::webView ? 1 : 0);
        EXPECT_EQ(openedCount(link), c.where == Where::outside ? 1 : 0);
        EXPECT_EQ(browser != nullptr, c.where == Where::cookieBrowser);
        if (browser) {
            EXPECT_EQ(browser->url, link);
        }
        if (c.where == Where::webView) {
            // Pages are titled by their path, so a link kept in the web view must have loaded
            // there.
            EXPECT_EQ(screen->webView()->title(), link.path());
        }
    }
}

TEST_F(CommunityHybridViewControllerTest, OpenURLChoosesAsTheListenerDoes) {
    show();
    // pageLoaded lets links act at once instead of being held for the web app.
    screen->communityHybridViewModel()->state().setValue(State::pageLoaded);
    const auto mail = url("mailto:someone@example.test");
    outcometest::Answers answers;
    screen->openURL(mail, answers.handler("mail: "));
    // Before the browser comes over the screen (a link for a covered screen comes on top).
    screen->openURL(url("https://community.example.test/s/record"), answers.handler("page: "));
    screen->openURL(url("https://partner.example.test/b"), answers.handler("browser: "));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"page: shown", "browser: shown", "mail: shown"}))
        << "the system answers for the mail link later";
    EXPECT_EQ(openedCount(mail), 1);
    // Zero Handling lines show openURL sent the mail link straight to the system without the
    // model's policy, as the listener does.
    EXPECT_EQ(decisionsAbout(mail), 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<SharedCookieBrowserViewController>(navigation->topViewController()));
    // The page link loaded in the screen's own web view, beneath the pushed browser.
    EXPECT_EQ(screen->webView()->title(), "/s/record");
}

// The screen shown alone (no tab bar): a link it would load in its web view,
// or a record, while another screen covers it would load under that screen
// and show only once it closes. It comes on top, in a community screen of
// its own with its close button, and the covered page stays as it was.
TEST_F(CommunityHybridViewControllerTest, ALinkOrARecordForACoveredScreenComesOnTop) {
    enum class Cover { sheet, pluginScreen, pushedBrowser };
    enum class Asked { link, record };
    const struct {
        const char* name;
        Cover cover;
        Asked asked;
    } cases[] = {
        {"a sheet over the stack, a community link", Cover::sheet, Asked::link},
        {"a plug-in's screen, a link the rules keep in the app", Cover::pluginScreen, Asked::link},
        {"a pushed shared-cookie browser, a community link", Cover::pushedBrowser, Asked::link},
        {"a sheet over the stack, a record", Cover::sheet, Asked::record},
        {"a pushed shared-cookie browser, a record", Cover::pushedBrowser, Asked::record},
    };
    // The community's stored boot configuration, which a new community screen starts from.
    const auto folder = platform::Sandbox::applicationSupportDirectory();
    // Written once before the loop, so every case's new community screen finds the configuration.
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(folder));
    ASSERT_TRUE(platform::writeFileAtomically(
        folder / "normalBootConfig.json",
        platform::dataFromString(R"({"unauthenticatedStartPage": "https://community.example.test/s/", "startPage": "/s/"})")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        screen->communityHybridViewModel()->state().setValue(State::bootstrapped);
        const auto webView = screen->webView();
        std::shared_ptr<platform::ui::ViewController> cover;
        // Three covers: a sheet presented over the whole stack, a screen presented by the
        // community screen itself as a plug-in's would be, and a browser pushed by opening a
        // partner link.
        switch (c.cover) {
        case Cover::sheet:
            cover = platform::ui::ViewController::create();
            navigation->present(cover, false);
            break;
        case Cover::pluginScreen:
            cover = platform::ui::ViewController::create();
            screen->present(cover, false);
            break;
        case Cover::pushedBrowser:
            // The outcome is ignored; the pushed browser becomes the stack's top.
            screen->openURL(url("https://partner.example.test/a"), ignoreOutcome);
            cover = navigation->topViewController();
            ASSERT_TRUE(std::dynamic_pointer_cast<SharedCookieBrowserViewController>(cover));
            break;
        }
        testsupport::advance(1);
        // The cover must be the top-most controller before the request, so the screen is truly
        // covered.
        ASSERT_EQ(platform::ui::topMostController(screen), cover);
        webView->clearJavaScriptJournal();

        // The plug-in case uses a forum link, which the rules keep in the app, rather than a
        // community page.
        const auto link = url(c.cover == Cover::pluginScreen ? "https://forum.example.test/thread"
                                                             : "https://community.example.test/s/topic");
        outcometest::Answers answers;
        if (c.asked == Asked::link) {
            screen->openURL(link, answers.handler());
        } else {
            screen->openRecord(R"("0D5")", answers.handler());
        }
        testsupport::advance(1);
        ASSERT_TRUE(settled());

        const auto onTop = std::dynamic_pointer_cast<CommunityHybridViewController>(platform::ui::topMostController(screen));
        ASSERT_TRUE(onTop && onTop != screen) << "a community screen of its own on top";
        // Over the sheet, or over the stack that shows the pushed browser.
        EXPECT_EQ(onTop->presentingViewController(),
                  c.cover == Cover::pushedBrowser ? std::shared_ptr<platform::ui::ViewController>(navigation) : cover);
        EXPECT_FALSE(onTop->dismissButton()->isHidden) << "with its close button";
        EXPECT_EQ(webView->title(), "/s/") << "the covered page stays";
        EXPECT_TRUE(webView->javaScriptJournal().empty());
        // Waits for the new screen's own start page, not the covered one.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                testsupport::pump();
                return platform::BackgroundActivity::inFlight() == 0 && !onTop->webView()->isLoading();
            },
            5));
        if (c.asked == Asked::link) {
            EXPECT_EQ(onTop->webView()->title(), link.path());
            EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"}) << "once the screen is presented";
        } else {
            EXPECT_EQ(answers.heard, std::vector<std::string>{"held"}) << "the record waits for the new screen's web app";
            // The record waits for the new screen's bootstrap; posting it releases one navigateTo
            // with the reference into that screen's web view.
            onTop->webView()->postScriptMessage("webAppEventBootstrapDone", {{"menuItems", Json::array()}});
            testsupport::pump();
            EXPECT_EQ(answers.heard, (std::vector<std::string>{"held", "then shown"}));
            bool navigated = false;
            for (const auto& call : onTop->webView()->javaScriptJournal()) {
                navigated = navigated || call.script == R"(myvellicor.nativejsapi.navigateTo("0D5");)";
            }
            EXPECT_TRUE(navigated);
        }
        // No error may have been logged on the way, such as a failed presentation.
        EXPECT_TRUE(apptest::appLogTexts("ERROR").empty()) << ::testing::PrintToString(apptest::appLogTexts("ERROR"));
        // Dismissing from the window's root removes whatever is presented over it so the next case
        // starts uncovered; show() then replaces the stack.
        window->rootViewController()->dismiss(false);
        testsupport::advance(1);
    }
}

// A community screen that came on top for a record waits for its web app;
// should a later screen come over it meanwhile (a link the user opened
// since), the record gives way to that one: it neither opens in the later
// screen nor in yet another screen over it, and its caller hears it was not
// shown.
TEST_F(CommunityHybridViewControllerTest, ARecordWaitingOnTopGivesWayToALaterScreenOverIt) {
    show();
    screen->communityHybridViewModel()->state().setValue(State::bootstrapped);
    // Presented over the stack without a bootstrap, so its model stays initialized and holds the
    // record.
    const auto onTop = CommunityHybridViewController::create(makeCommunityModel());
    navigation->present(onTop, false);
    testsupport::advance(1);
    ASSERT_TRUE(settled());
    ASSERT_EQ(onTop->state(), State::initialized) << "its web app is not there yet";
    outcometest::Answers answers;
    onTop->openRecord(R"("0D5")", answers.handler());
    testsupport::pump();
    EXPECT_EQ(answers.heard, std::vector<std::string>{"held"});

    const auto later = CommunityHybridViewController::create(makeCommunityModel());
    // Presented by onTop, so it covers the screen holding the record.
    onTop->present(later, false);
    testsupport::advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return platform::BackgroundActivity::inFlight() == 0 && !later->webView()->isLoading();
    }));
    later->communityHybridViewModel()->state().setValue(State::bootstrapped);
    // Bootstrapping onTop only after later covers it is the moment the held record would run; it
    // must be refused instead.
    onTop->communityHybridViewModel()->state().setValue(State::bootstrapped);
    testsupport::advance(1);
    testsupport::pump();

    EXPECT_EQ(platform::ui::topMostController(screen).get(), later.get()) << "nothing came over the later screen";
    for (const auto& shown : {onTop, later}) {
        EXPECT_TRUE(std::ranges::none_of(shown->webView()->javaScriptJournal(), [](const auto& call) {
            return call.script.find("navigateTo") != std::string::npos;
        }));
    }
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"held", "then refused"}));
}

// A link no rule claims takes the web view to another site, where the page's
// script interface is not: a record asked for then would wait there until
// the user goes back to the community, which nothing tells them. It comes on
// top, in a community screen of its own, whether the screen is shown alone or
// as a tab, and is answered as shown only once it went to that screen's page.
TEST_F(CommunityHybridViewControllerTest, ARecordForAScreenOnAnOutsidePageComesOnTop) {
    // The community's stored boot configuration, which a new community screen starts from.
    const auto folder = platform::Sandbox::applicationSupportDirectory();
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(folder));
    ASSERT_TRUE(platform::writeFileAtomically(
        folder / "normalBootConfig.json",
        platform::dataFromString(R"({"unauthenticatedStartPage": "https://community.example.test/s/", "startPage": "/s/"})")));
    // Counts exact navigateTo calls for this record in a given web view.
    const std::string navigate = R"(myvellicor.nativejsapi.navigateTo("0D5");)";
    const auto navigations = [&navigate](platform::web::WebView& webView) {
        return std::ranges::count_if(webView.javaScriptJournal(),
                                     [&navigate](const auto& call) { return call.script == navigate; });
    };
    // Run with the screen alone and as the only tab of a tab bar that replaces the stack's root.
    for (const bool asTab : {false, true}) {
        SCOPED_TRACE(asTab ? "a tab of a tab bar" : "shown alone");
        show();
        if (asTab) {
            const auto tabs = platform::ui::TabBarController::create();
            tabs->setViewControllers({screen});
            navigation->setViewControllers({tabs}, false);
            testsupport::pump();
            ASSERT_EQ(screen->tabBarController(), tabs);
        }
        screen->communityHybridViewModel()->state().setValue(State::bootstrapped);
        const auto webView = screen->webView();
        // Under WithinApp this unlisted host stays in the same web view.
        webView->followLink(url("https://elsewhere.example.test/news"));
        ASSERT_TRUE(settled());
        ASSERT_EQ(webView->url(), url("https://elsewhere.example.test/news")) << "the link stays in the web view";
        webView->clearJavaScriptJournal();

        outcometest::Answers answers;
        screen->openRecord(R"("0D5")", answers.handler());
        testsupport::advance(1);
        ASSERT_TRUE(settled());

        const auto onTop = std::dynamic_pointer_cast<CommunityHybridViewController>(platform::ui::topMostController(screen));
        ASSERT_TRUE(onTop && onTop != screen) << "a community screen of its own on top";
        EXPECT_FALSE(onTop->dismissButton()->isHidden) << "with its close button";
        EXPECT_EQ(navigations(*webView), 0) << "nothing goes to the other site";
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                testsupport::pump();
                return platform::BackgroundActivity::inFlight() == 0 && !onTop->webView()->isLoading();
            },
            5));
        EXPECT_EQ(answers.heard, std::vector<std::string>{"held"}) << "the record waits for the new screen's web app";
        onTop->webView()->postScriptMessage("webAppEventBootstrapDone", {{"menuItems", Json::array()}});
        testsupport::pump();
        // Exactly one navigateTo reaches the new screen, and only after its bootstrap message.
        EXPECT_EQ(navigations(*onTop->webView()), 1);
        EXPECT_EQ(answers.heard, (std::vector<std::string>{"held", "then shown"}));

        // Back on the community's page the covered screen opens nothing: the
        // record was not left waiting there.
        webView->goBack();
        ASSERT_TRUE(settled());
        EXPECT_EQ(navigations(*webView), 0);
        EXPECT_TRUE(apptest::appLogTexts("ERROR").empty()) << ::testing::PrintToString(apptest::appLogTexts("ERROR"));
        // Clears what was presented before the next variant; show() then rebuilds the stack.
        window->rootViewController()->dismiss(false);
        testsupport::advance(1);
    }
}

// A link for the web view asked for before the web app is there waits for
// it (the latest only), as a record does, instead of being logged and lost.
TEST_F(CommunityHybridViewControllerTest, ALinkAskedForBeforeTheWebAppIsThereLoadsOnceItIs) {
    show();
    auto& state = screen->communityHybridViewModel()->state();
    ASSERT_EQ(state.value(), State::initialized) << "no bootstrap yet";
    outcometest::Answers links;
    // Two links before any bootstrap: only the second stays held.
    screen->openURL(url("https://community.example.test/s/first"), links.handler("first: "));
    screen->openURL(url("https://community.example.test/s/second"), links.handler("second: "));
    state.setValue(State::premLoad); // the splash gave up waiting: still no web app
    ASSERT_TRUE(settled());
    // premLoad loads nothing that is held: the title is still the start page's.
    EXPECT_EQ(screen->webView()->title(), "/s/");
    EXPECT_EQ(links.heard, (std::vector<std::string>{"first: held", "second: held", "first: then refused"}));

    // Bootstrap loads only the second link; the first never went through the model's policy and no
    // load failure was logged.
    state.setValue(State::bootstrapped);
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->webView()->title(), "/s/second");
    EXPECT_EQ(links.heard.back(), "second: then shown");
    EXPECT_EQ(std::ranges::count(apptest::appLogTexts("INFO"),
                                 "CommunityHybridViewModel: Handling https://community.example.test/s/first"),
              0);
    EXPECT_TRUE(std::ranges::none_of(apptest::appLogTexts("INFO"), [](const std::string& line) {
        return line.find("Cannot load URL") != std::string::npos;
    }));

    // The latest of a link and a record is the one that waits.
    state.setValue(State::initialized);
    outcometest::Answers answers;
    screen->openRecord(R"("0D5")", answers.handler("0D5: "));
    screen->openURL(url("https://community.example.test/s/third"), answers.handler("third: "));
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"0D5: held", "third: held", "0D5: then refused"}))
        << "the record gave way to the later link";
    answers.heard.clear();
    // The expected order shows both new requests answered held first, then the refusals of the
    // displaced third and fourth links, then 0D6 shown on bootstrap.
    screen->openURL(url("https://community.example.test/s/fourth"), answers.handler("fourth: "));
    screen->openRecord(R"("0D6")", answers.handler("0D6: "));
    state.setValue(State::bootstrapped);
    ASSERT_TRUE(settled());
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"fourth: held", "0D6: held", "third: then refused",
                                                       "fourth: then refused", "0D6: then shown"}));
    EXPECT_EQ(screen->webView()->title(), "/s/second") << "the link gave way to the later record";
}

TEST_F(CommunityHybridViewControllerTest, ACredentialRefreshLoadsTheRequestWithOrWithoutACompletion) {
    for (const bool withCompletion : {false, true}) {
        SCOPED_TRACE(withCompletion ? "with completion" : "without completion");
        // Each pass starts signed out with no pending login, so show() loads a fresh screen before
        // a user appears.
        accounts->user = nullptr;
        accounts->pendingLogins.clear();
        show();
        screen->communityHybridViewModel()->state().setValue(State::pageLoaded);
        accounts->user = communitytest::makeUser();
        // Front-door hits are counted before the refresh so only the one it causes is measured.
        const auto frontDoorsBefore = std::ranges::count_if(
            server.requests(), [](const auto& request) { return request.path == "/gate/entry.vx"; });

        std::optional<std::optional<std::string>> reported;
        std::function<void(std::optional<std::string>, std::optional<platform::Error>)> completion;
        if (withCompletion) {
            completion = [&reported](std::optional<std::string> address, std::optional<platform::Error> error) {
                EXPECT_FALSE(error);
                reported = address;
            };
        }
        // The refresh starts a login that waits in pendingLogins; the test completes it with a
        // refresh-type success.
        screen->refreshUserCredentials(url("https://community.example.test/s/topic"), completion);
        ASSERT_EQ(accounts->pendingLogins.size(), 1u);
        accounts->pendingLogins.front()(
            veltrane::VQAuthSuccess{communitytest::makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
        ASSERT_TRUE(settled());

        const auto frontDoors = std::ranges::count_if(
            server.requests(), [](const auto& request) { return request.path == "/gate/entry.vx"; });
        // Exactly one front-door request per refresh, with or without a completion.
        EXPECT_EQ(frontDoors - frontDoorsBefore, 1);
        if (withCompletion) {
            ASSERT_TRUE(reported.has_value());
            ASSERT_TRUE(reported->has_value());
            // The completion reports the front-door address on the community host, carrying the
            // target page as returnTo.
            EXPECT_TRUE((*reported)->starts_with("https://community.example.test/gate/entry.vx?")) << **reported;
            EXPECT_NE((*reported)->find("returnTo=https://community.example.test/s/topic"), std::string::npos);
        }
    }
}

TEST_F(CommunityHybridViewControllerTest, AReleasedScreenDoesNothingButPendingRepliesAreAnswered) {
    show();
    const auto model = screen->communityHybridViewModel();
    const auto webView = screen->webView();
    // Kept so its calls can be tried after the screen is gone.
    const auto dispatch = screen->jsCallDispatchHandler();
    // A session refresh is under way when the screen goes.
    model->state().setValue(State::pageLoaded);
    accounts->user = communitytest::makeUser();
    int refreshAnswers = 0;
    screen->refreshUserCredentials(url("https://community.example.test/s/topic"),
                                   [&refreshAnswers](std::optional<std::string>, std::optional<platform::Error> error) {
                                       EXPECT_FALSE(error);
                                       ++refreshAnswers;
                                   });
    ASSERT_EQ(accounts->pendingLogins.size(), 1u);
    // Only a weak reference survives; releasing the stack, window and fixture pointer must free
    // the screen even with a login pending.
    std::weak_ptr<CommunityHybridViewController> weakScreen = screen;
    navigation.reset();
    window.reset();
    platform::ui::Window::resetAll();
    screen.reset();
    testsupport::pump();
    ASSERT_TRUE(weakScreen.expired()) << "nothing keeps the screen alive";

    // The refresh still answers its caller; nothing is loaded for the screen.
    const auto frontDoorsBefore =
        std::ranges::count_if(server.requests(), [](const auto& request) { return request.path == "/gate/entry.vx"; });
    // Completing the login after release still calls the completion once but makes no front-door
    // request.
    accounts->pendingLogins.front()(
        veltrane::VQAuthSuccess{communitytest::makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    testsupport::pump();
    EXPECT_EQ(refreshAnswers, 1);
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(std::ranges::count_if(server.requests(), [](const auto& request) { return request.path == "/gate/entry.vx"; }),
              frontDoorsBefore);

    // The model's values reach no listener.
    model->state().setValue(State::initialized);
    model->toast().setValue("text");
    const auto mail = url("mailto:someone@example.test");
    model->externalURL().setValue(mail);
    testsupport::pump();
    EXPECT_EQ(openedCount(mail), 0);

    // Calls into the page run nothing.
    webView->followLink(url("https://community.example.test/s/next"));
    testsupport::waitUntil([&] { return !webView->isLoading(); });
    testsupport::pump();
    const auto scriptsBefore = webView->javaScriptJournal().size();
    outcometest::Answers record;
    // The dispatch handler outlives the screen only to refuse: the record's caller hears refused
    // and no script runs.
    dispatch->openRecord("\"0D5\"", record.handler());
    dispatch->refreshNotifications();
    testsupport::pump();
    EXPECT_EQ(webView->javaScriptJournal().size(), scriptsBefore);
    EXPECT_EQ(record.heard, std::vector<std::string>{"refused"}) << "its caller hears that it did not show";

    // Messages still get their answer: the native event has nobody to act
    // on it, the scanner nobody to show it, and neither crashes.
    const auto event = postOpenLink(*webView, mail);
    EXPECT_TRUE(event->came);
    EXPECT_TRUE(event->error);
    EXPECT_EQ(openedCount(mail), 0);
    const auto scan = postScan(*webView);
    testsupport::advance(1);
    EXPECT_TRUE(scan->came);
}

TEST(CommunityHybridViewControllerDeathTest, AStoryboardCannotMakeTheScreen) {
    // makeStoryboardContent aborts with the coder message, so this screen is made through create()
    // as the tests do.
    EXPECT_DEATH(CommunityHybridViewController::makeStoryboardContent(), "This class does not support NSCoder");
}

} // namespace
