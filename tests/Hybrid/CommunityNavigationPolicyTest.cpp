#include "VellicorApp/Hybrid/CommunityHybridViewModel.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/Hybrid/CommunityModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellicor;
using platform::Json;
using platform::web::NavigationActionPolicy;
using platform::web::NavigationResponsePolicy;
namespace veltrane = platform::veltrane;

namespace {

enum class Outcome { allow, external, logout, signIn };

const char* name(Outcome outcome) {
    switch (outcome) {
    case Outcome::allow: return "allow";
    case Outcome::external: return "external";
    case Outcome::logout: return "logout";
    case Outcome::signIn: return "sign-in";
    }
    return "";
}

class CommunityNavigationPolicyTest : public communitytest::CommunityModelTest {
protected:
    void SetUp() override {
        CommunityModelTest::SetUp();
        context->setManagedURLs(std::make_shared<BundleManagedURLs>(
            std::vector<std::string>{"https://external.example.net"}, std::vector<std::string>{"https://browser.example.net"},
            std::vector<std::string>{"https://cookies.example.net"},
            std::vector<std::string>{"https://webapp.example.net"}, "ExternalBrowser"));
        accounts->user = communitytest::makeUser();
        model = makeModel();
    }

    /// The model's decision about a navigation to `url`, as one outcome.
    Outcome decide(const std::string& url) {
        externalURL.reset();
        accounts->calls.clear();
        model->externalURL().bind([&](const std::optional<platform::Url>& value) {
            if (value) externalURL = value->absoluteString();
        });
        externalURL.reset();
        platform::web::NavigationAction action;
        action.request = platform::HttpRequest(platform::Url::parse(url).value());
        std::optional<NavigationActionPolicy> decision;
        int decisions = 0;
        model->decidePolicyForNavigationAction(*webView, action, [&](NavigationActionPolicy policy) {
            ++decisions;
            decision = policy;
        });
        EXPECT_EQ(decisions, 1) << url;
        if (decision == NavigationActionPolicy::allow) return Outcome::allow;
        if (externalURL) {
            EXPECT_EQ(*externalURL, platform::Url::parse(url)->absoluteString());
            return Outcome::external;
        }
        if (accounts->calls == std::vector<std::string>{"logout"}) return Outcome::logout;
        if (accounts->calls == std::vector<std::string>{"refresh"}) return Outcome::signIn;
        ADD_FAILURE() << "cancelled without a reason: " << url;
        return Outcome::allow;
    }

    /// The model's decision about a response.
    NavigationResponsePolicy respond(int status, const std::string& url, bool http = true) {
        platform::web::NavigationResponse response;
        response.url = platform::Url::parse(url);
        if (http) response.httpResponse = platform::HttpResponse(*response.url, status, {});
        std::optional<NavigationResponsePolicy> decision;
        model->decidePolicyForNavigationResponse(*webView, response,
                                                 [&](NavigationResponsePolicy policy) { decision = policy; });
        EXPECT_TRUE(decision.has_value());
        return decision.value_or(NavigationResponsePolicy::allow);
    }

    std::shared_ptr<CommunityHybridViewModel> model;
    std::shared_ptr<platform::web::WebView> webView = platform::web::WebView::create();
    std::optional<std::string> externalURL;
};

TEST_F(CommunityNavigationPolicyTest, NavigationActions) {
    const struct {
        const char* url;
        Outcome expected;
    } cases[] = {
        // The community's logout page: its origin and the path itself.
        {"https://community.example.test/gate/logout.vx", Outcome::logout},
        {"https://community.example.test/gate/logout.vx?retUrl=%2Fs%2F", Outcome::logout},
        {"https://community.example.test/s/?next=/gate/logout.vx", Outcome::allow},
        {"https://community.example.test/gate/logout.vx2", Outcome::allow},
        {"https://community.example.test:8443/gate/logout.vx", Outcome::allow},
        {"http://community.example.test/gate/logout.vx", Outcome::allow},
        {"https://unlisted.example.org/gate/logout.vx", Outcome::allow},
        {"https://external.example.net/gate/logout.vx", Outcome::external},
        {"mailto:x@example.test?body=/gate/logout.vx", Outcome::external},
        // Web pages by rule: no rule and "WithinApp" stay, whatever the default.
        {"https://community.example.test/s/topic", Outcome::allow},
        {"http://unlisted.example.org/page", Outcome::allow},
        {"tnx://community.example.test/s/", Outcome::allow},
        {"https://webapp.example.net/app", Outcome::allow},
        {"https://cookies.example.net/shop", Outcome::external},
        {"https://browser.example.net/docs", Outcome::external},
        {"https://external.example.net/x", Outcome::external},
        // Blank pages.
        {"about:blank", Outcome::allow},
        {"ABOUT:BLANK", Outcome::allow},
        {"about:srcdoc", Outcome::allow},
        {"about:blank#top", Outcome::external},
        {"about:config", Outcome::external},
        // Other schemes never load in the web view.
        {"mailto:someone@example.test", Outcome::external},
        {"tel:+15550100", Outcome::external},
        {"myapp://open/record", Outcome::external},
        {"HTTPS-like://community.example.test/", Outcome::external},
        // A login redirect goes through the shared rules: a native refresh.
        {"https://community.example.test/s/login/?ec=302&startAt=%2Fs%2F", Outcome::signIn},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(name(decide(c.url)), name(c.expected)) << c.url;
        accounts->user = communitytest::makeUser();
        model = makeModel();
    }
}

TEST_F(CommunityNavigationPolicyTest, EveryActionIsLoggedWithoutItsToken) {
    decide("https://community.example.test/gate/entry.vx?sid=secret-value&returnTo=%2Fs%2F");
    decide("https://community.example.test/s/topic");
    const auto lines = apptest::appLogTexts("INFO");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "CommunityHybridViewModel: Handling https://community.example.test/gate/entry.vx?***");
    EXPECT_EQ(lines.back(), "CommunityHybridViewModel: Handling https://community.example.test/s/topic");
}

TEST_F(CommunityNavigationPolicyTest, NavigationResponses) {
    const std::string door = "https://community.example.test/gate/entry.vx?sid=x&returnTo=%2Fs%2F";
    const std::string page = "https://community.example.test/s/topic";
    const struct {
        const char* name;
        int status;
        std::string url;
        State state;
        bool markerOpen;
        NavigationResponsePolicy expected;
        bool refreshes;
        std::optional<int> errorCode;
    } cases[] = {
        {"page", 200, page, State::pageLoaded, true, NavigationResponsePolicy::allow, false, std::nullopt},
        {"404 with an open marker", 404, page, State::bootstrapped, true, NavigationResponsePolicy::allow, false, 404},
        {"404 without a marker", 404, page, State::bootstrapped, false, NavigationResponsePolicy::allow, false,
         std::nullopt},
        {"599 with a marker", 599, page, State::bootstrapped, true, NavigationResponsePolicy::allow, false, 599},
        {"front door 403", 403, door, State::pageLoaded, false, NavigationResponsePolicy::cancel, true, std::nullopt},
        {"front door 401", 401, door, State::bootstrapped, false, NavigationResponsePolicy::cancel, true,
         std::nullopt},
        {"front door 403 before the first load: no refresh possible", 403, door, State::initialized, false,
         NavigationResponsePolicy::cancel, false, std::nullopt},
        {"403 elsewhere", 403, page, State::pageLoaded, false, NavigationResponsePolicy::allow, false, std::nullopt},
        {"403 of a page naming the front door", 403, page + "?next=/gate/entry.vx", State::pageLoaded, false,
         NavigationResponsePolicy::allow, false, std::nullopt},
        {"403 of the front door's path on another site", 403, "https://unlisted.example.org/gate/entry.vx?sid=x",
         State::pageLoaded, false, NavigationResponsePolicy::allow, false, std::nullopt},
        {"403 of the front door on another port", 403, "https://community.example.test:8443/gate/entry.vx?sid=x",
         State::pageLoaded, false, NavigationResponsePolicy::allow, false, std::nullopt},
        {"front door 500 after the page load", 500, door, State::pageLoaded, false, NavigationResponsePolicy::cancel,
         false, std::nullopt},
        {"500 after the page load", 500, page, State::pageLoaded, true, NavigationResponsePolicy::cancel, false, 500},
        {"500 before the page load", 500, page, State::bootstrapped, false, NavigationResponsePolicy::allow, false,
         std::nullopt},
        {"502 after the page load", 502, page, State::pageLoaded, false, NavigationResponsePolicy::allow, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = communitytest::makeUser();
        accounts->calls.clear();
        logged->clear();
        model = makeModel();
        model->state().setValue(c.state);
        if (c.markerOpen) {
            const auto id = center->createMarker(KORVAMarkerName::communityLoadedAfterTimeout, KORVAMarkerType::performance);
            center->start(id);
            model->setCurrentMarkerID(id);
        }
        EXPECT_EQ(respond(c.status, c.url), c.expected);
        EXPECT_EQ(accounts->calls, c.refreshes ? std::vector<std::string>{"refresh"} : std::vector<std::string>{});
        const auto lines = apptest::appLogTexts("INFO");
        const auto logged = [&](const std::string& text) {
            return std::find(lines.begin(), lines.end(), "CommunityHybridViewModel: " + text) != lines.end();
        };
        if (c.refreshes) {
            EXPECT_TRUE(logged("Performing passive session refresh on entry.vx 401/403 failure"));
        }
        if (c.status == 500 && c.expected == NavigationResponsePolicy::cancel) {
            EXPECT_TRUE(logged("Performing post auth flow on 500 failure"));
        }
        // The code shows in the page-load marker once the web app reports.
        if (c.markerOpen) {
            model->communityAppBootstrapDidComplete(*WebAppEventMessageHandler::create(), std::nullopt);
            ASSERT_FALSE(this->logged->empty());
            const auto& attributes = this->logged->back()->attributes().value();
            EXPECT_EQ(attributes.contains("errorCode") ? std::optional(attributes.at("errorCode").get<int>())
                                                       : std::nullopt,
                      c.errorCode);
        }
    }
}

TEST_F(CommunityNavigationPolicyTest, AServerErrorAfterTheAppsPageLoadRestartsTheInterface) {
    const struct {
        const char* name;
        AppStates states;
        int status;
        bool restarts;
    } cases[] = {
        {"app's screen loaded, tab still loading", {State::pageLoaded, State::initialized}, 500, true},
        {"app's screen bootstrapped, tab loaded", {State::bootstrapped, State::pageLoaded}, 500, false},
        {"no screen yet, model loaded", {std::nullopt, State::pageLoaded}, 500, true},
        {"no screen yet, model bootstrapped", {std::nullopt, State::bootstrapped}, 500, false},
        {"another server error", {State::pageLoaded, State::pageLoaded}, 503, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model = makeModelUnderApp(c.states);
        EXPECT_EQ(respond(c.status, "https://community.example.test/s/topic"),
                  c.restarts ? NavigationResponsePolicy::cancel : NavigationResponsePolicy::allow);
        EXPECT_EQ(postAuthRuns(), c.restarts ? 1 : 0);
        EXPECT_EQ(screenPopped(), c.restarts || !c.states.shown);
    }
}

TEST_F(CommunityNavigationPolicyTest, ServerErrorsInSeveralTabsRestartTheInterfaceOnce) {
    // The app shows a tab bar; each loaded tab runs into the same failing server.
    installAppCoordinator(flowtest::FakeCommunityScreen::make(State::pageLoaded));
    std::vector<std::shared_ptr<CommunityHybridViewModel>> tabs;
    for (int tab = 0; tab < 3; ++tab) {
        model = makeModel();
        model->state().setValue(State::pageLoaded);
        EXPECT_EQ(respond(500, "https://community.example.test/s/topic"), NavigationResponsePolicy::cancel) << tab;
        tabs.push_back(model);
    }
    EXPECT_EQ(postAuthRuns(), 1) << "one restart for the signed-in user";
}

TEST_F(CommunityNavigationPolicyTest, AResponseThatIsNotHttpIsAllowedUntouched) {
    const auto id = center->createMarker(KORVAMarkerName::communityLoadedAfterTimeout, KORVAMarkerType::performance);
    model->setCurrentMarkerID(id);
    model->state().setValue(State::pageLoaded);
    EXPECT_EQ(respond(500, "file:///tmp/page.html", false), NavigationResponsePolicy::allow);
    EXPECT_TRUE(accounts->calls.empty());
}

TEST_F(CommunityNavigationPolicyTest, TheUrlObserverSendsRuledLinksOutAndGoesBackASecondLater) {
    const struct {
        const char* url;
        bool external;
    } cases[] = {
        {"https://community.example.test/s/other", false},
        {"https://webapp.example.net/app", false},
        {"https://cookies.example.net/shop", true},
        {"https://browser.example.net/docs", true},
        {"https://external.example.net/x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        model = makeModel();
        std::optional<std::string> sent;
        model->externalURL().bind([&](const std::optional<platform::Url>& value) {
            if (value) sent = value->absoluteString();
        });
        webView = platform::web::WebView::create();
        webView->loadHTMLString("<p>start</p>", platform::Url::parse("https://community.example.test/s/"));
        testsupport::pump();
        webView->loadHTMLString("<p>moved</p>", platform::Url::parse(c.url));
        testsupport::pump();
        ASSERT_EQ(webView->url()->absoluteString(), c.url);
        const auto& observer = model->urlObserveChangeHandler();
        EXPECT_EQ(&observer, &model->urlObserveChangeHandler()) << "made once";
        observer(*webView);
        EXPECT_EQ(sent, c.external ? std::optional<std::string>(c.url) : std::nullopt);
        testsupport::advance(0.9);
        EXPECT_EQ(webView->url()->absoluteString(), c.url);
        testsupport::advance(0.2);
        testsupport::pump();
        EXPECT_EQ(webView->url()->absoluteString(), c.external ? "https://community.example.test/s/" : c.url);
    }
}

TEST_F(CommunityNavigationPolicyTest, NavigationsAreLoggedAsOriginPathAndParameterNames) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://community.example.test/s/topic?token=t0kv&code=c0dv&ok=1#access_token=a44v&state=st",
         "Handling https://community.example.test/s/topic?token&code&ok#access_token&state"},
        {"https://user:pa55w@community.example.test:8443/s/a%20b?flag", "Handling https://community.example.test:8443/s/a%20b?flag"},
        {"https://community.example.test/s/?csrf_token=c5rv&__Host-sid=h5tv", "Handling https://community.example.test/s/?csrf_token&__Host-sid"},
        {"https://community.example.test/s/#section-2", "Handling https://community.example.test/s/#section-2"},
        {"mailto:someone@example.test?subject=s8bj", "Handling mailto:someone@example.test?subject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        decide(c.url);
        const auto lines = apptest::appLogTexts("INFO");
        ASSERT_FALSE(lines.empty());
        const auto handling = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
            return line.starts_with("CommunityHybridViewModel: Handling ");
        });
        ASSERT_NE(handling, lines.rend());
        EXPECT_EQ(*handling, std::string("CommunityHybridViewModel: ") + c.logged);
        accounts->user = communitytest::makeUser();
        model = makeModel();
    }
    const auto text = platform::LogSink::readAll(Logger::kComponentName).value_or("");
    for (const auto* secret : {"t0kv", "c0dv", "a44v", "pa55w", "c5rv", "h5tv", "s8bj"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(CommunityNavigationPolicyTest, TheUrlObserverOfAModelThatIsGoneDoesNothing) {
    const auto observer = model->urlObserveChangeHandler();
    model.reset();
    webView->loadHTMLString("<p>x</p>", platform::Url::parse("https://external.example.net/x"));
    testsupport::pump();
    observer(*webView);
    testsupport::advance(2);
    EXPECT_EQ(webView->url()->absoluteString(), "https://external.example.net/x");
}

} // namespace
