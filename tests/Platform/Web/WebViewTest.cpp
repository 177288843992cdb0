/*
 * Exercises WebView against a loopback HTTPS site through a RecordingNavigationDelegate that keeps
 * each navigation event as a short string. The fixture registers routes for plain pages, error
 * statuses, a redirect chain, cookies, a download and a deliberately slow page, then attaches the
 * delegate. loadAndWait clears the recorded events before each load, so a test compares exactly
 * one load's sequence of action, start, redirect, response, commit, finish or failProvisional. The
 * tests cover navigation policies, form posts, cookie stores, offline and unsupported loads, the
 * bounded back-forward list and its page cache, file loads limited to a read-access folder, the
 * dump line, and the bounded journal of JavaScript calls with its responder. A fixture destructor
 * releases any request held by /slow so that teardown is not blocked.
 */
#include "Platform/Web/WebView.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "tests/Platform/Web/WebTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace platform::web;
using platform::Error;
using platform::HttpRequest;
using platform::Json;
using platform::Url;
using webtest::RecordingNavigationDelegate;
using webtest::url;

namespace {

// Every expected URL is built from this, with no port, so the strings compared in tests match what
// the view reports.
const std::string kBase = "https://community.example.test";

// Returns a fixed document so tests can compare documentText, outerHTML and cached documents
// against it exactly. For example, page(1) has the title "Page 1".
std::string page(int number) {
    return "<html><head><title>Page " + std::to_string(number) + "</title></head><body>page " +
           std::to_string(number) + "</body></html>";
}

/// A loopback community site and a web view with a recording delegate.
class WebViewTest : public ::testing::Test {
protected:
    testsupport::LoopbackHttpsServer server;
    std::shared_ptr<WebView> webView = WebView::create();
    std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();

    WebViewTest() {
        auto& http = server.server();
        http.Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // The content type carries a charset parameter. The first test shows the response's
            // mimeType as plain "text/html".
            response.set_content(page(std::stoi(request.matches[1])), "text/html; charset=utf-8");
        });
        http.Get("/forbidden", [](const httplib::Request&, httplib::Response& response) {
            response.status = 403;
            response.set_content("<html><title>Forbidden</title></html>", "text/html");
        });
        http.Get("/server-error", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("<html><body>Internal Server Error 1234-5678 (42)</body></html>", "text/html");
        });
        // The redirect chain is /redirect/a, then /redirect/b by a relative 302, then /page/3 by
        // an absolute 301. Each hop is asked of the delegate as its own action.
        http.Get("/redirect/a", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/redirect/b", 302);
        });
        http.Get("/redirect/b", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(kBase + "/page/3", 301);
        });
        http.Get("/set-cookie", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "session=abc; Path=/; Secure; HttpOnly");
            response.set_content(page(10), "text/html");
        });
        // The cookie comes on a redirect response. The chain test checks that it is sent with the
        // very next request.
        http.Get("/login", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "sid=xyz; Path=/");
            response.set_redirect("/echo-cookie", 302);
        });
        http.Get("/echo-cookie", [](const httplib::Request& request, httplib::Response& response) {
            // The title echoes the Cookie header, so the title shows which cookies the view sent.
            response.set_content("<title>" + request.get_header_value("Cookie") + "</title>", "text/html");
        });
        http.Get("/download", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("binary", "application/octet-stream");
        });
        // Blocks the server thread until releaseWaiters, keeping a load in flight so it can be
        // stopped or replaced.
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            server.waitForRelease();
            response.set_content(page(99), "text/html");
        });
        server.routeHost();
        webView->setNavigationDelegate(delegate);
    }

    // Releases any /slow handler still blocked so the server can stop.
    ~WebViewTest() override { server.releaseWaiters(); }

    // Clearing the events first makes them hold only this load. waitForLoad returns once an end
    // event is recorded, and the path is streamed so a timeout names the load.
    void loadAndWait(const std::string& path) {
        delegate->events.clear();
        webView->load(HttpRequest(url(kBase + path)));
        ASSERT_TRUE(webtest::waitForLoad(*delegate)) << path;
    }

    /// Lets every load settle when no end event is expected.
    static void settle() { platform::ui::EventDriver::settle(); }

    // Request paths in the order the server received them. Tests use this to prove which requests
    // were, or were not, sent.
    std::vector<std::string> paths() const {
        std::vector<std::string> result;
        for (const auto& request : server.requests()) {
            result.push_back(request.path);
        }
        return result;
    }
};

TEST_F(WebViewTest, LoadAsksInOrderCommitsUrlAndTitleAndFinishes) {
    std::vector<std::string> observed;
    // The observation results are kept for the whole test. The order of the callbacks checked
    // below is loading, then url, then title, then loaded.
    auto observations = {
        webView->observe(WebViewProperty::url, [&](WebView& view) { observed.push_back("url " + view.url()->absoluteString()); }),
        webView->observe(WebViewProperty::title, [&](WebView& view) { observed.push_back("title " + view.title()); }),
        webView->observe(WebViewProperty::isLoading,
                         [&](WebView& view) { observed.push_back(view.isLoading() ? "loading" : "loaded"); }),
    };

    auto navigation = webView->load(HttpRequest(url(kBase + "/page/1")));
    ASSERT_NE(navigation, nullptr);
    // load returns at once and the delegate hears nothing until the main loop turns.
    EXPECT_TRUE(delegate->events.empty()) << "the delegate hears of a load after the caller's turn";
    ASSERT_TRUE(webtest::waitForLoad(*delegate));

    // A plain load runs action, start, response, commit and finish. The action type is "other"
    // because the load came from code rather than from a link.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action other " + kBase + "/page/1", "start",
                                                          "response 200 " + kBase + "/page/1", "commit", "finish"}));
    // Every delegate call was made on the main thread.
    EXPECT_FALSE(delegate->everOffMainThread);
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/1");
    EXPECT_EQ(webView->title(), "Page 1");
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->estimatedProgress(), 1.0);
    EXPECT_EQ(observed, (std::vector<std::string>{"loading", "url " + kBase + "/page/1", "title Page 1", "loaded"}));
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0].mimeType, "text/html");
    // The first action targets the main frame.
    EXPECT_TRUE(delegate->actions[0].targetFrame && delegate->actions[0].targetFrame->isMainFrame);
    EXPECT_EQ(platform::ui::dumpLine(*webView), "WebView url=" + kBase + "/page/1 title=\"Page 1\"");
}

TEST_F(WebViewTest, RequestsCarryTheUserAgentWithTheApplicationName) {
    auto configuration = WebViewConfiguration::create();
    configuration->applicationNameForUserAgent = "VellicorApp/1.0";
    // The configuration is passed at creation, so this replaces the fixture's view and the
    // delegate must be attached again.
    webView = WebView::create({}, configuration);
    webView->setNavigationDelegate(delegate);
    loadAndWait("/page/1");
    webView->customUserAgent = "Custom/2.0";
    loadAndWait("/page/2");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto agent = requests[0].headers.find("User-Agent")->second;
    // The default agent starts with a browser-style prefix and ends with a space and the
    // application name.
    EXPECT_TRUE(agent.starts_with("Mozilla/5.0 (Phone;")) << agent;
    EXPECT_TRUE(agent.ends_with(" VellicorApp/1.0")) << agent;
    // customUserAgent replaces the whole header, and the application name is dropped.
    EXPECT_EQ(requests[1].headers.find("User-Agent")->second, "Custom/2.0");
}

TEST_F(WebViewTest, LinkCancelledByTheActionPolicyIsNoErrorAndIsNeverFetched) {
    loadAndWait("/page/1");
    delegate->events.clear();
    // Cancels only /page/2, so the earlier load of page 1 passes the same policy.
    delegate->decideAction = [](const NavigationAction& action) {
        return action.request.url->path() == "/page/2" ? NavigationActionPolicy::cancel : NavigationActionPolicy::allow;
    };

    webView->followLink(url(kBase + "/page/2"));
    // Gives the cancelled link time to reach the server, so the check below can show that nothing
    // was sent.
    settle();

    // A cancelled action ends with no start event and no failure. The view stays on page 1 and is
    // not loading.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action linkActivated " + kBase + "/page/2"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/page/1"}));
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/1");
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(WebViewTest, ResponseCancelledByPolicyFailsWithFrameLoadInterrupted) {
    // The policy sees the status before anything commits. Cancelling a 403 fails the provisional
    // load with code 102.
    delegate->decideResponse = [](const NavigationResponse& response) {
        return response.httpResponse->statusCode() == 403 ? NavigationResponsePolicy::cancel
                                                          : NavigationResponsePolicy::allow;
    };
    loadAndWait("/forbidden");

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action other " + kBase + "/forbidden", "start",
                                                          "response 403 " + kBase + "/forbidden",
                                                          "failProvisional WebKitErrorDomain 102"}));
    EXPECT_EQ(delegate->errors[0].localizedDescription(), "Frame load interrupted");
    // Nothing ever committed, so the view has no URL.
    EXPECT_FALSE(webView->url());
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(WebViewTest, ServerRedirectsAreAskedAsActionsHopByHop) {
    loadAndWait("/redirect/a");

    // Every hop repeats the action and redirect pair before the final response: two redirects
    // here, three requests in all.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"action other " + kBase + "/redirect/a", "start",
                                        "action other " + kBase + "/redirect/b", "redirect",
                                        "action other " + kBase + "/page/3", "redirect",
                                        "response 200 " + kBase + "/page/3", "commit", "finish"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/redirect/a", "/redirect/b", "/page/3"}));
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/3");
    // The history item keeps the first address asked for, while url() shows the final one.
    EXPECT_EQ(webView->backForwardList().currentItem()->initialURL().absoluteString(), kBase + "/redirect/a");
}

TEST_F(WebViewTest, AFormPostsItsFieldsInTheBodyAndNeverInTheAddress) {
    struct Posted {
        std::string method, contentType, body, query;
    };
    std::mutex mutex;
    std::vector<Posted> posted;
    // Runs on the server thread. target minus path is the query string, which shows that no field
    // leaked into the address.
    auto record = [&](const httplib::Request& request) {
        std::lock_guard lock(mutex);
        posted.push_back({request.method, request.get_header_value("Content-Type"), request.body,
                          request.target.substr(request.path.size())});
    };
    server.server().Post("/form", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content("<title>Refused</title>", "text/html");
    });
    server.server().Post("/form-done", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_redirect("/page/4", 302);
    });
    // The password holds '&', '=', a non-ASCII letter and '+', so the encoding of every reserved
    // byte is checked.
    webView->submitForm(url(kBase + "/form"), {{"username", "alice@example.test"}, {"password", "p&ss=w\xC3\xB6rd+"}});
    ASSERT_TRUE(webtest::waitForLoad(*delegate));

    EXPECT_EQ(delegate->events.front(), "action formSubmitted " + kBase + "/form");
    EXPECT_EQ(delegate->actions[0].request.httpMethod, "POST");
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].method, "POST");
        EXPECT_EQ(posted[0].contentType, "application/x-www-form-urlencoded");
        // Worked encoding: '@' becomes %40, '.' becomes %2E, '&' becomes %26, '=' becomes %3D, the
        // UTF-8 bytes C3 B6 become %C3%B6 and '+' becomes %2B.
        EXPECT_EQ(posted[0].body, "username=alice%40example%2Etest&password=p%26ss%3Dw%C3%B6rd%2B");
        EXPECT_EQ(posted[0].query, "");
    }
    // The answer shows at the form's target, with no field in its address.
    EXPECT_EQ(platform::ui::dumpLine(*webView), "WebView url=" + kBase + "/form title=\"Refused\"");

    // An answer that redirects is followed with a GET, the fields left behind.
    delegate->events.clear();
    webView->submitForm(url(kBase + "/form-done"), {{"password", "secret"}});
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // The redirect after a post is still reported as formSubmitted, but the server receives it as
    // a GET for /page/4, as the requests below show.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action formSubmitted " + kBase + "/form-done", "start",
                                                          "action formSubmitted " + kBase + "/page/4", "redirect",
                                                          "response 200 " + kBase + "/page/4", "commit", "finish"}));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().path, "/page/4");
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/4");
}

TEST_F(WebViewTest, RedirectCancelledByPolicyInterruptsTheLoad) {
    // Cancels the second hop only, so the first request goes out and then the load is interrupted.
    delegate->decideAction = [](const NavigationAction& action) {
        return action.request.url->path() == "/redirect/b" ? NavigationActionPolicy::cancel
                                                           : NavigationActionPolicy::allow;
    };
    loadAndWait("/redirect/a");

    EXPECT_EQ(delegate->events.back(), "failProvisional WebKitErrorDomain 102");
    // A cancelled hop never reports "redirect".
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "redirect"), 0);
    // Waits long enough that a late request for /redirect/b would have been recorded.
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/redirect/a"}));
    EXPECT_FALSE(webView->url());
}

TEST_F(WebViewTest, CookiesSetByOneResponseAreSentWithTheNextAndAcrossRedirects) {
    loadAndWait("/set-cookie");
    loadAndWait("/echo-cookie");
    EXPECT_EQ(webView->title(), "session=abc");

    // /login sets sid on its redirect, and /echo-cookie then shows both sid and the session cookie
    // from earlier.
    loadAndWait("/login");
    // The redirect's own Set-Cookie is sent with the request that follows it.
    EXPECT_NE(webView->title().find("sid=xyz"), std::string::npos) << webView->title();
    EXPECT_NE(webView->title().find("session=abc"), std::string::npos) << webView->title();

    std::vector<platform::HttpCookie> cookies;
    webView->configuration()->websiteDataStore->httpCookieStore()->getAllCookies(
        [&](std::vector<platform::HttpCookie> all) { cookies = std::move(all); });
    testsupport::pump();
    // The cookie store holds both cookies. Index 0 is the one set first, with its Secure and
    // HttpOnly flags kept and its domain given as the bare host.
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name(), "session");
    EXPECT_TRUE(cookies[0].isSecure());
    EXPECT_TRUE(cookies[0].isHTTPOnly());
    EXPECT_EQ(cookies[0].domain(), "community.example.test");
}

TEST_F(WebViewTest, ViewsOfOtherDataStoresDoNotShareCookies) {
    loadAndWait("/set-cookie");
    auto configuration = WebViewConfiguration::create();
    // A non-persistent store does not see the cookie set through the fixture's store, so
    // /echo-cookie receives an empty Cookie header.
    configuration->websiteDataStore = WebsiteDataStore::nonPersistent();
    auto other = WebView::create({}, configuration);
    auto otherDelegate = std::make_shared<RecordingNavigationDelegate>();
    other->setNavigationDelegate(otherDelegate);
    other->load(HttpRequest(url(kBase + "/echo-cookie")));
    ASSERT_TRUE(webtest::waitForLoad(*otherDelegate));
    EXPECT_EQ(other->title(), "");
}

TEST_F(WebViewTest, OfflineLoadFailsWithNotConnectedToTheInternet) {
    // When offline, the load fails before any request. The failing URL is put in the error's
    // userInfo.
    platform::Reachability::setOffline(true);
    loadAndWait("/page/1");

    EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -1009");
    EXPECT_EQ(delegate->errors[0].userInfo.value(std::string(platform::kErrorFailingURLStringKey), ""),
              kBase + "/page/1");
    EXPECT_TRUE(paths().empty());
}

TEST_F(WebViewTest, TheLastLoadThatFailedBeforeItsPageCameIsKeptUntilAPageComes) {
    loadAndWait("/page/1");
    // Empty after a load whose page arrived.
    EXPECT_FALSE(webView->lastLoadError());

    platform::Reachability::setOffline(true);
    loadAndWait("/page/2");
    // Turned back on so the later load of page 3 can reach the server.
    platform::Reachability::setOffline(false);

    ASSERT_TRUE(webView->lastLoadError());
    EXPECT_EQ(webView->lastLoadError()->code, platform::URLError::notConnectedToInternet);
    EXPECT_EQ(webView->lastLoadError()->userInfo.value(std::string(platform::kErrorFailingURLStringKey), ""),
              kBase + "/page/2");
    // The failed load left the committed page in place.
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/1") << "the page shown stays";

    loadAndWait("/page/3");
    // A page that arrives clears the kept error.
    EXPECT_FALSE(webView->lastLoadError());
}

TEST_F(WebViewTest, AllowedLinksToSchemesTheViewCannotLoadFailAsUnsupported) {
    // Schemes the view cannot fetch pass the action policy and start, then fail as unsupported.
    // None of them commits, so the URL stays empty.
    for (const std::string link : {"mailto:someone@example.test", "tel:+15551234", "tnx://plugin/call", "myapp://open"}) {
        SCOPED_TRACE(link);
        delegate->events.clear();
        webView->followLink(url(link));
        ASSERT_TRUE(webtest::waitForLoad(*delegate));
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"action linkActivated " + link, "start",
                                                              "failProvisional NSURLErrorDomain -1002"}));
    }
    EXPECT_FALSE(webView->url());
}

TEST_F(WebViewTest, ContentTheViewCannotShowFailsAfterItIsAllowed) {
    loadAndWait("/download");
    // The response was allowed but its type cannot be shown, so the load fails after the response
    // instead of committing.
    EXPECT_EQ(delegate->events.back(), "failProvisional WebKitErrorDomain 100");
    EXPECT_FALSE(delegate->responses[0].canShowMIMEType);
}

TEST_F(WebViewTest, BackForwardListKeepsPagesOldestFirstAndGoesBackWithoutTheServer) {
    std::vector<std::string> history;
    // The flags change only at points in the trace: page 2 makes back possible, going back to 2
    // makes forward possible, reaching 1 removes back, and loading 4 restores back and removes
    // forward.
    auto backObservation = webView->observe(WebViewProperty::canGoBack, [&](WebView& view) {
        history.push_back(view.canGoBack() ? "canGoBack" : "cannotGoBack");
    });
    auto forwardObservation = webView->observe(WebViewProperty::canGoForward, [&](WebView& view) {
        history.push_back(view.canGoForward() ? "canGoForward" : "cannotGoForward");
    });
    for (int number : {1, 2, 3}) {
        loadAndWait("/page/" + std::to_string(number));
    }
    const auto& list = webView->backForwardList();
    auto titles = [](const std::vector<std::shared_ptr<BackForwardListItem>>& items) {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item->title());
        return result;
    };
    EXPECT_EQ(titles(list.backList()), (std::vector<std::string>{"Page 1", "Page 2"}));
    EXPECT_EQ(list.item(-2)->title(), "Page 1");
    EXPECT_FALSE(webView->canGoForward());

    delegate->events.clear();
    ASSERT_NE(webView->goBack(), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // A page restored from the cache reports no response event, and the server count stays at
    // three.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action backForward " + kBase + "/page/2", "start",
                                                          "commit", "finish"}));
    EXPECT_EQ(webView->title(), "Page 2");
    EXPECT_EQ(titles(list.forwardList()), (std::vector<std::string>{"Page 3"}));
    // After going back, index 1 is the forward item and index -1 is page 1.
    EXPECT_EQ(list.item(1)->title(), "Page 3");
    EXPECT_EQ(server.requestCount(), 3u) << "the page cache brings the page back";

    delegate->events.clear();
    webView->go(list.item(-1));
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    EXPECT_EQ(webView->url()->absoluteString(), kBase + "/page/1");
    EXPECT_FALSE(webView->canGoBack());
    EXPECT_EQ(titles(list.forwardList()), (std::vector<std::string>{"Page 2", "Page 3"}));

    // A new load from page 1 drops the forward items 2 and 3.
    loadAndWait("/page/4");
    EXPECT_EQ(titles(list.backList()), (std::vector<std::string>{"Page 1"}));
    EXPECT_TRUE(list.forwardList().empty());
    EXPECT_EQ(webView->goForward(), nullptr);
    EXPECT_EQ(history, (std::vector<std::string>{"canGoBack", "canGoForward", "cannotGoBack", "canGoBack",
                                                 "cannotGoForward"}));
}

// A site visited page after page: the list keeps a bounded number of items,
// the oldest dropped, and only the pages shown last keep their documents. A
// page whose document has gone is loaded again when the user goes back to it.
TEST_F(WebViewTest, TheBackForwardListAndItsPageCacheAreBounded) {
    constexpr int kVisits = 130;
    constexpr auto kItems = BackForwardList::kCapacity;
    constexpr auto kCachedPages = BackForwardList::kCachedPageCapacity;
    // With 130 visits, the expected /page/31 below holds when the capacity is 100, since 130 - 100
    // + 1 = 31.
    for (int number = 1; number <= kVisits; ++number) loadAndWait("/page/" + std::to_string(number));
    const auto& list = webView->backForwardList();
    const auto back = list.backList();
    // The back list plus the current item make up the whole list.
    ASSERT_EQ(back.size() + 1, kItems) << "the list holds at most its bound";
    EXPECT_EQ(back.front()->title(), "Page " + std::to_string(kVisits - kItems + 1)) << "the oldest go first";
    EXPECT_EQ(list.currentItem()->title(), "Page " + std::to_string(kVisits));
    std::size_t cached = 0;
    for (const auto& item : back) cached += item->document().empty() ? 0 : 1;
    // The current item is counted with the kept documents, which is why one is added.
    EXPECT_EQ(cached + 1, kCachedPages) << "documents are kept for the pages shown last only";
    EXPECT_EQ(list.currentItem()->document(), page(kVisits));
    EXPECT_EQ(webView->documentText(), page(kVisits));

    // A page still cached comes back without the server; one whose document
    // has gone is asked for again, and shown with its document.
    const auto requests = server.requestCount();
    delegate->events.clear();
    ASSERT_NE(webView->goBack(), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // The item just behind still has its document, so going back sends nothing.
    EXPECT_EQ(server.requestCount(), requests);
    const auto oldest = back.front();
    delegate->events.clear();
    // The oldest item has lost its document, so the same item is fetched again with a response
    // event and one more request.
    ASSERT_NE(webView->go(oldest), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action backForward " + kBase + "/page/31", "start",
                                                          "response 200 " + kBase + "/page/31", "commit", "finish"}));
    EXPECT_EQ(server.requestCount(), requests + 1);
    EXPECT_EQ(list.currentItem(), oldest) << "the same item, not a new one";
    // Going to the oldest item moves every other item into the forward list.
    EXPECT_EQ(list.forwardList().size() + 1, kItems);
    EXPECT_EQ(webView->title(), "Page 31");
    EXPECT_EQ(webView->documentText(), page(31));
    EXPECT_EQ(oldest->document(), page(31));
    cached = 0;
    for (const auto& item : list.forwardList()) cached += item->document().empty() ? 0 : 1;
    // After the jump, only the newest pages shown still keep documents.
    EXPECT_EQ(cached + 1, kCachedPages);

    // A page made from a string keeps its document: the app made it, and
    // nothing could load it again. A page a form posted leaves the page cache
    // like the others (it is not asked for again, see below).
    server.server().Post("/posted", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Posted</title>thanks", "text/html");
    });
    webView->loadHTMLString("<title>Made</title>made here");
    // Waits on the title instead of delegate events because the events were not cleared before
    // this load.
    ASSERT_TRUE(testsupport::waitUntil([&] { return webView->title() == "Made" && !webView->isLoading(); }));
    delegate->events.clear();
    // A followed link with formSubmitted type marks the page as a posted one for the cache.
    webView->followLink(url(kBase + "/posted"), NavigationType::formSubmitted);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    ASSERT_EQ(webView->title(), "Posted");
    for (int number = 1; number <= 5; ++number) loadAndWait("/page/" + std::to_string(number));
    // Counting back from page 5: -4 is page 1, -5 is the posted page and -6 is the string page.
    // Pages 1 and the posted page have lost their documents, while the string page keeps its own.
    EXPECT_EQ(list.item(-6)->document(), "<title>Made</title>made here");
    EXPECT_TRUE(list.item(-5)->document().empty());
    EXPECT_TRUE(list.item(-4)->document().empty());
}

// A search form posted again and again, each answer a large page: the pages a
// form posted are held by the page cache's bound, as the others are.
TEST_F(WebViewTest, DocumentsOfPostedPagesAreBoundedLikeThePageCache) {
    // Each answer is about 64 KiB, so the kept documents stay bounded by count even when they are
    // large.
    constexpr std::size_t kPage = 64 * 1024;
    std::string body = "<html><head><title>Results</title></head><body>";
    while (body.size() < kPage) body += "<p>A result of the search, one after another.</p>\n";
    body += "</body></html>";
    server.server().Post("/search", [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/html");
    });
    for (int i = 0; i < 110; ++i) {
        delegate->events.clear();
        // Each query differs, so every post adds a new item to the list, and 110 posts exceed the
        // list's bound.
        webView->submitForm(url(kBase + "/search"), {{"q", std::to_string(i)}});
        ASSERT_TRUE(webtest::waitForLoad(*delegate)) << i;
    }
    const auto& list = webView->backForwardList();
    ASSERT_EQ(list.backList().size() + 1, BackForwardList::kCapacity);
    std::size_t documents = 0;
    std::size_t bytes = list.currentItem()->document().size();
    for (const auto& item : list.backList()) {
        documents += item->document().empty() ? 0 : 1;
        bytes += item->document().size();
    }
    EXPECT_EQ(documents + 1, BackForwardList::kCachedPageCapacity)
        << documents + 1 << " documents held, " << bytes / 1024 << " KiB";
    EXPECT_EQ(list.currentItem()->document(), body);
}

// Going back to a page a form posted brings it back from the page cache while
// it is there; once it has left, the form is not sent again behind the
// user's back (nor its address asked for with a GET): the navigation fails
// and the view stays on the page it shows.
TEST_F(WebViewTest, APostedPageThatLeftThePageCacheIsNotAskedForAgain) {
    int posts = 0;
    // Counts the posts that reach the server. The GET route exists so that a GET for /order would
    // show up in requestCount.
    server.server().Post("/order", [&posts](const httplib::Request& request, httplib::Response& response) {
        ++posts;
        response.set_content("<title>Order " + request.get_param_value("n") + "</title>", "text/html");
    });
    server.server().Get("/order", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Order form</title>", "text/html");
    });
    delegate->events.clear();
    webView->submitForm(url(kBase + "/order"), {{"n", "1"}});
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    ASSERT_EQ(webView->title(), "Order 1");
    const auto posted = webView->backForwardList().currentItem();
    loadAndWait("/page/1");

    delegate->events.clear();
    // The posted page is still cached, so it comes back without sending the form again.
    ASSERT_NE(webView->goBack(), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    EXPECT_EQ(webView->title(), "Order 1") << "from the page cache";
    EXPECT_EQ(posts, 1);

    // Going back to the posted item and then loading pages 2 through 1 + K drops page 1 from the
    // forward list and pushes the posted item K places back, past the K documents that are kept.
    for (int number = 2; number <= 1 + static_cast<int>(BackForwardList::kCachedPageCapacity); ++number) {
        loadAndWait("/page/" + std::to_string(number));
    }
    ASSERT_FALSE(posted->hasCachedPage());
    const auto requests = server.requestCount();
    const auto shown = webView->backForwardList().currentItem();
    delegate->events.clear();
    ASSERT_NE(webView->go(posted), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // The navigation starts and then fails with code -2000 before any request, so neither the POST
    // nor a GET is sent.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action backForward " + kBase + "/order", "start",
                                                          "failProvisional NSURLErrorDomain -2000"}));
    EXPECT_EQ(server.requestCount(), requests) << "nothing is sent again";
    EXPECT_EQ(posts, 1);
    // The list stays on the page it was showing. The failed jump does not move the current item.
    EXPECT_EQ(webView->backForwardList().currentItem(), shown);
    EXPECT_EQ(webView->title(), "Page " + std::to_string(1 + BackForwardList::kCachedPageCapacity));
    EXPECT_FALSE(posted->hasCachedPage());
}

TEST_F(WebViewTest, ReloadFetchesTheCurrentPageAgainInPlace) {
    loadAndWait("/page/1");
    loadAndWait("/page/2");
    delegate->events.clear();
    ASSERT_NE(webView->reload(), nullptr);
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    EXPECT_EQ(delegate->events.front(), "action reload " + kBase + "/page/2");
    // Reload fetches page 2 again with action type reload.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/page/1", "/page/2", "/page/2"}));
    // The current item is reused, so the back list still holds page 1 only.
    EXPECT_EQ(webView->backForwardList().backList().size(), 1u);
}

TEST_F(WebViewTest, StopLoadingAndANewLoadCancelTheLoadInFlight) {
    webView->load(HttpRequest(url(kBase + "/slow")));
    // Waits for the server to hold the request, so the load is truly in flight when it is stopped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(webView->isLoading());
    webView->stopLoading();
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // Stopping the load reports a provisional failure with the cancel code -999.
    EXPECT_EQ(delegate->events.back(), "failProvisional NSURLErrorDomain -999");
    EXPECT_FALSE(webView->isLoading());

    delegate->events.clear();
    webView->load(HttpRequest(url(kBase + "/slow")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 2; }));
    // A new load while /slow is held cancels it. That cancellation is recorded, and only the new
    // load finishes.
    webView->load(HttpRequest(url(kBase + "/page/1")));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::count(delegate->events.begin(), delegate->events.end(), "finish") == 1;
    }));
    EXPECT_NE(std::find(delegate->events.begin(), delegate->events.end(), "failProvisional NSURLErrorDomain -999"),
              delegate->events.end());
    EXPECT_EQ(webView->title(), "Page 1");
    // Frees the handler still held by the second /slow request.
    server.releaseWaiters();
}

TEST_F(WebViewTest, HtmlStringsAndFilesCommitAtTheirUrls) {
    delegate->events.clear();
    webView->loadHTMLString("<title> Licence &amp;\n Terms </title><p>text</p>", url("https://app.example.test/"));
    ASSERT_TRUE(webtest::waitForLoad(*delegate));
    // A string load has no HTTP response, so the status field of the response event is "-".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action other https://app.example.test/", "start",
                                                          "response - https://app.example.test/", "commit", "finish"}));
    // The title is trimmed, its entity decoded and its line break folded: " Licence &amp;\n Terms
    // " becomes "Licence & Terms".
    EXPECT_EQ(webView->title(), "Licence & Terms");

    // The read-access folder is checked on what the paths resolve to, so that
    // a symbolic link in the app's folder cannot show a page from elsewhere.
    namespace fs = std::filesystem;
    const auto root = testsupport::sandboxRoot();
    const auto folder = root / "Package" / "licences";
    const auto outside = root / "Outside";
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(folder));
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(outside));
    ASSERT_TRUE(platform::writeFileAtomically(folder / "eula.html", platform::dataFromString("<title>EULA</title>")));
    ASSERT_TRUE(platform::writeFileAtomically(outside / "secret.html", platform::dataFromString("<title>Secret</title>")));
    // Sets up four links: a file link leading out, a folder link leading out, a file link staying
    // inside, and a link to the access folder itself.
    fs::create_symlink("../../Outside/secret.html", folder / "escape.html");
    fs::create_directory_symlink(outside, folder / "out");
    fs::create_symlink("eula.html", folder / "alias.html");
    fs::create_directory_symlink(folder, root / "licences-link");
    const std::string refused = "failProvisional NSURLErrorDomain -1102";
    struct Case {
        std::string name;
        Url file;
        Url access;
        std::string outcome;
    } cases[] = {
        {"inside the folder", Url::fileURL(folder / "eula.html"), Url::fileURL(folder, true), "finish"},
        {"the file itself", Url::fileURL(folder / "eula.html"), Url::fileURL(folder / "eula.html"), "finish"},
        {"outside the folder", Url::fileURL(folder / "eula.html"), Url::fileURL(folder / "other", true), refused},
        {"missing", Url::fileURL(folder / "none.html"), Url::fileURL(folder, true),
         "failProvisional NSURLErrorDomain -1100"},
        {"parent folder leading out", Url::fileURL(folder / ".." / ".." / "Outside" / "secret.html"),
         Url::fileURL(folder, true), refused},
        {"absolute path elsewhere", Url::fileURL(outside / "secret.html"), Url::fileURL(folder, true), refused},
        {"file link leading out", Url::fileURL(folder / "escape.html"), Url::fileURL(folder, true), refused},
        {"folder link leading out", Url::fileURL(folder / "out" / "secret.html"), Url::fileURL(folder, true), refused},
        {"file link staying inside", Url::fileURL(folder / "alias.html"), Url::fileURL(folder, true), "finish"},
        {"access folder reached through a link", Url::fileURL(folder / "eula.html"),
         Url::fileURL(root / "licences-link", true), "finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->events.clear();
        webView->loadFileURL(c.file, c.access);
        ASSERT_TRUE(webtest::waitForLoad(*delegate));
        EXPECT_EQ(delegate->events.back(), c.outcome);
        EXPECT_NE(webView->title(), "Secret");
    }
    // The last case loaded eula.html through the linked access folder.
    EXPECT_EQ(webView->title(), "EULA");
}

TEST_F(WebViewTest, TheDumpWritesAFileOfTheAppsPackageRelativeToThePackage) {
    // The package's folder holds a space, which its file URLs encode.
    namespace fs = std::filesystem;
    const auto root = testsupport::sandboxRoot();
    // The run folder's name holds a space. The sibling folder shares the package's name as a
    // prefix.
    const auto package = root / "Run 1" / "App.package";
    const auto beside = root / "Run 1" / "App.package-old";
    const auto outside = root / "Outside";
    for (const auto& file : {package / "EULA.html", package / "www" / "index.html", beside / "EULA.html",
                             outside / "EULA.html"}) {
        ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(file.parent_path()));
        ASSERT_TRUE(platform::writeFileAtomically(file, platform::dataFromString("<title>EULA</title>")));
    }
    // The main bundle is the process's: the folder it was is set again at the end.
    struct MainBundleAgain {
        // Restores the process's main bundle path when the scope ends, including when an ASSERT
        // leaves the test early.
        fs::path folder = platform::Bundle::main()->bundlePath();
        ~MainBundleAgain() { platform::Bundle::setMainBundlePath(folder); }
    } mainBundleAgain;
    platform::Bundle::setMainBundlePath(package);
    const struct {
        const char* name;
        Url file;
        std::string dumped;
    } cases[] = {
        {"a file of the package", Url::fileURL(package / "EULA.html"), "file://(package)/EULA.html"},
        {"a file in a folder of the package", Url::fileURL(package / "www" / "index.html"),
         "file://(package)/www/index.html"},
        {"a folder whose name starts with the package's", Url::fileURL(beside / "EULA.html"),
         Url::fileURL(beside / "EULA.html").absoluteString()},
        {"a file outside the package", Url::fileURL(outside / "EULA.html"),
         Url::fileURL(outside / "EULA.html").absoluteString()},
        {"a path that leads out of the package", Url::fileURL(package / ".." / ".." / "Outside" / "EULA.html"),
         Url::fileURL(package / ".." / ".." / "Outside" / "EULA.html").absoluteString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->events.clear();
        // Read access is given for the whole sandbox root, so every case finishes and only the
        // dump line differs.
        webView->loadFileURL(c.file, Url::fileURL(root, true));
        ASSERT_TRUE(webtest::waitForLoad(*delegate));
        ASSERT_EQ(delegate->events.back(), "finish");
        EXPECT_EQ(platform::ui::dumpLine(*webView), "WebView url=" + c.dumped + " title=\"EULA\"");
    }
}

TEST_F(WebViewTest, OuterHtmlAnswersThePageShownAndOtherScriptsAnswerNothing) {
    std::optional<Json> before;
    // Asked before any load, it is answered with the empty document skeleton.
    webView->evaluateJavaScript("document.documentElement.outerHTML",
                                [&](std::optional<Json> result, std::optional<Error>) { before = result; });
    loadAndWait("/page/1");
    std::optional<Json> html;
    std::optional<Json> other = Json("unset");
    std::optional<Error> otherError;
    webView->evaluateJavaScript("document.documentElement.outerHTML;",
                                [&](std::optional<Json> result, std::optional<Error>) { html = result; });
    // No responder is set, so a script other than outerHTML is answered with neither a value nor
    // an error.
    webView->evaluateJavaScript("myvellicor.nativejsapi.refreshNotifications();",
                                [&](std::optional<Json> result, std::optional<Error> error) {
                                    other = result;
                                    otherError = error;
                                });
    // The answers come on a later main-loop turn, never inside evaluateJavaScript.
    EXPECT_FALSE(html) << "answered on a later turn of the main queue";
    testsupport::pump();

    EXPECT_EQ(before, Json("<html><head></head><body></body></html>"));
    EXPECT_EQ(html, Json(page(1)));
    EXPECT_FALSE(other);
    EXPECT_FALSE(otherError);
    // The journal counts all three calls, including the one made before the load.
    ASSERT_EQ(webView->javaScriptJournal().size(), 3u);
    EXPECT_EQ(webView->javaScriptJournal()[2].script, "myvellicor.nativejsapi.refreshNotifications();");
}

// The journal of calls into the page keeps the recent calls only, bounded in
// count and in bytes, oldest dropped first and the latest always kept.
TEST_F(WebViewTest, TheJournalOfCallsKeepsABoundedNumberOfRecentCalls) {
    constexpr auto kCalls = WebView::kJournalCapacity;
    constexpr auto kBytes = WebView::kJournalByteCapacity;
    // Counts bytes as the script length plus the serialized arguments, with null arguments
    // counting as zero.
    const auto journalBytes = [&] {
        std::size_t bytes = 0;
        for (const auto& call : webView->javaScriptJournal()) {
            bytes += call.script.size() + (call.arguments.is_null() ? 0 : platform::serializeJson(call.arguments).size());
        }
        return bytes;
    };
    for (int i = 0; i < 300; ++i) webView->evaluateJavaScript("call(" + std::to_string(i) + ");");
    ASSERT_EQ(webView->javaScriptJournal().size(), kCalls);
    // After 300 calls the oldest kept is call(200), so the count bound is 100 and the oldest calls
    // are dropped first.
    EXPECT_EQ(webView->javaScriptJournal().front().script, "call(200);");
    EXPECT_EQ(webView->javaScriptJournal().back().script, "call(299);");

    // Hand-overs of 80 KB each: the journal holds what its byte bound takes.
    const Json payload = {{"logLines", std::string(80 * 1024, 'x')}};
    for (int i = 0; i < 40; ++i) {
        webView->callAsyncJavaScript("return send(payload, txnId);",
                                     {{"payload", payload}, {"txnId", "txn-" + std::to_string(i)}}, std::nullopt,
                                     ContentWorld::page());
    }
    // Forty calls of about 80 KiB each exceed the byte bound. Older calls are dropped until the
    // total fits, and the newest is still kept.
    EXPECT_LE(journalBytes(), kBytes);
    ASSERT_FALSE(webView->javaScriptJournal().empty());
    EXPECT_EQ(webView->javaScriptJournal().back().arguments["txnId"], "txn-39");
    EXPECT_GE(webView->javaScriptJournal().size(), 10u) << "as many recent hand-overs as the bound takes";

    // One call larger than the byte bound is kept as the latest.
    webView->callAsyncJavaScript("return big();", {{"payload", std::string(2 * kBytes, 'y')}}, std::nullopt,
                                 ContentWorld::page());
    // A single call larger than the bound pushes out every other call but is itself kept.
    ASSERT_EQ(webView->javaScriptJournal().size(), 1u);
    EXPECT_EQ(webView->javaScriptJournal().back().script, "return big();");
    // Drains the completions the async calls queued.
    testsupport::pump();
}

TEST_F(WebViewTest, OuterHtmlAskedDuringAResponseDecisionAnswersThePageThatDecisionBrings) {
    struct Case {
        std::string name;
        NavigationResponsePolicy policy;
        bool seesErrorPage;
    } cases[] = {
        {"allowed: the error page", NavigationResponsePolicy::allow, true},
        {"cancelled: the page still shown", NavigationResponsePolicy::cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadAndWait("/page/1");
        std::optional<Json> html;
        // The script runs while the response decision is pending. Its answer shows the page that
        // the decision brings: the error page when allowed, page 1 when cancelled.
        delegate->duringResponseDecision = [&](WebView& view) {
            view.evaluateJavaScript("document.documentElement.outerHTML",
                                    [&](std::optional<Json> result, std::optional<Error>) { html = result; });
        };
        delegate->decideResponse = [&](const NavigationResponse&) { return c.policy; };
        loadAndWait("/server-error");
        ASSERT_TRUE(testsupport::waitUntil([&] { return html.has_value(); }));
        auto text = html->get<std::string>();
        EXPECT_EQ(text.find("Internal Server Error") != std::string::npos, c.seesErrorPage) << text;
        // Cleared because the delegate is shared across iterations, and the next loadAndWait would
        // otherwise run these hooks again.
        delegate->duringResponseDecision = nullptr;
        delegate->decideResponse = nullptr;
    }
}

TEST_F(WebViewTest, CallAsyncJavaScriptRecordsItsArgumentsAndAnswersFromTheResponder) {
    // Chooses an answer by the script's text: a value taken from the arguments, an error with code
    // 401, or no reply.
    webView->setJavaScriptResponder([](const JavaScriptCall& call) -> std::optional<JavaScriptReply> {
        if (call.script.find("sendKORVAData") != std::string::npos) {
            return JavaScriptReply{call.arguments["txnId"], std::nullopt};
        }
        if (call.script.find("fails") != std::string::npos) {
            return JavaScriptReply{std::nullopt, Error(std::string(kWKErrorDomain), 401)};
        }
        return std::nullopt;
    });
    std::vector<std::expected<Json, Error>> results;
    auto record = [&](std::expected<Json, Error> result) { results.push_back(std::move(result)); };
    Json arguments = {{"payload", {{"events", Json::array({1, 2})}}}, {"txnId", "txn-1"}};
    webView->callAsyncJavaScript("return myvellicor.nativejsapi.sendKORVAData(payload, txnId);", arguments,
                                 std::nullopt, ContentWorld::page(), record);
    webView->callAsyncJavaScript("return fails();", Json::object(), std::nullopt, ContentWorld::defaultClient(), record);
    // nullptr arguments are journaled as an empty object, and no reply answers a JSON null.
    webView->callAsyncJavaScript("return other();", nullptr, std::nullopt, ContentWorld::page(), record);
    testsupport::pump();

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], Json("txn-1"));
    ASSERT_FALSE(results[1]);
    EXPECT_EQ(results[1].error().code, 401);
    EXPECT_EQ(results[2], Json()) << "no result answers null";

    const auto& journal = webView->javaScriptJournal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].kind, JavaScriptCall::Kind::callAsync);
    EXPECT_EQ(journal[0].arguments, arguments);
    // Each journal entry keeps the name of the content world it ran in.
    EXPECT_EQ(journal[0].world, "page");
    EXPECT_EQ(journal[1].world, "defaultClient");
    EXPECT_EQ(journal[2].arguments, Json::object());
}

/// Makes the web view for links that open a new window.
class WindowOpener : public UIDelegate {
public:
    std::shared_ptr<WebView> created;
    // The created view gets its own recording delegate, so the test can wait for the new window's
    // load separately.
    std::shared_ptr<RecordingNavigationDelegate> createdDelegate = std::make_shared<RecordingNavigationDelegate>();
    bool opens = true;

    std::shared_ptr<WebView> createWebView(WebView&, const std::shared_ptr<WebViewConfiguration>& configuration,
                                           const NavigationAction&) override {
        // Returning nullptr refuses the new window.
        if (!opens) return nullptr;
        created = WebView::create({}, configuration);
        created->setNavigationDelegate(createdDelegate);
        return created;
    }
};

TEST_F(WebViewTest, LinksToANewWindowOpenOnlyInAViewTheUIDelegateMakes) {
    loadAndWait("/page/1");
    auto opener = std::make_shared<WindowOpener>();
    webView->setUIDelegate(opener);
    delegate->events.clear();

    // The third argument asks for a new window. The opener's delegate records only the action,
    // marked "new-window".
    webView->followLink(url(kBase + "/page/2"), NavigationType::linkActivated, true);
    ASSERT_TRUE(webtest::waitForLoad(*opener->createdDelegate));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"action linkActivated " + kBase + "/page/2 new-window"}));
    EXPECT_EQ(opener->created->title(), "Page 2");
    EXPECT_EQ(webView->title(), "Page 1");

    opener->opens = false;
    webView->followLink(url(kBase + "/page/3"), NavigationType::linkActivated, true);
    settle();
    // With no view made, the link to page 3 is never fetched and the opener keeps page 1.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/page/1", "/page/2"}));
}

TEST_F(WebViewTest, ADecisionHandlerDroppedUncalledCountsAsCancel) {
    class Forgetful : public NavigationDelegate {
    public:
        // Drops the decision handler without calling it. The view treats this as a cancel, sends
        // no request, stops loading and logs a console message.
        void decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                             std::function<void(NavigationActionPolicy)>) override {}
    };
    auto forgetful = std::make_shared<Forgetful>();
    webView->setNavigationDelegate(forgetful);
    webView->load(HttpRequest(url(kBase + "/page/1")));
    settle();
    EXPECT_TRUE(paths().empty());
    EXPECT_FALSE(webView->isLoading());
    EXPECT_TRUE(platform::Console::contains("decidePolicyForNavigationAction was not called"));
}

} // namespace
