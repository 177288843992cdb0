/*
 * Tests the hybrid view model: its user agent and start page, its navigation decisions, and the
 * session refresh during which it holds navigations back. It also covers how it reports OAuth
 * results and load failures, and the script handlers and web view configuration it hands out.
 * SetUp installs a Context whose marker center appends every marker to the shared `logged` list,
 * so later checks can count markers and read their attributes. The fixture's web view carries a
 * LoadRecorder, so the front-door loads the model starts are seen but never sent. Sign-in answers
 * wait in `accounts->pendingLogins` until a test calls them, sometimes from a worker thread so
 * that they reach the model only through the main queue.
 */
#include "VellicorApp/Hybrid/HybridViewModel.hpp"

#include "VellicorApp/Core/UserSession.hpp"

#include "VellicorApp/Core/UserAgent.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWebUtils.hpp"
#include "Platform/SDKs/Veltrane/VeltraneHybridSDKManager.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace vellicor;
using platform::Json;
using platform::web::NavigationActionPolicy;
namespace veltrane = platform::veltrane;

namespace {

// Serves both as the unauthenticated start page and as the coordinator's fallback start page, so
// cases expecting either compare against this one value.
constexpr const char* kViewModelStartPage = "https://community.example.test/s/";

/// A user whose pages and API are at the community's root.
std::shared_ptr<veltrane::VQUserAccount> makeUser(bool withCredentials = true) {
    // An account with no credentials at all: the cases named "without credentials" and "no
    // credentials" use it to reach the model's logout and no-start-page branches.
    if (!withCredentials) return veltrane::VQUserAccount::create(nullptr);
    auto credentials = apptest::sampleCredentials();
    // A community URL at the root makes the expected front doors begin at
    // community.example.test/gate/ with no extra path segment.
    credentials->communityUrl = platform::Url::parse("https://community.example.test");
    return veltrane::VQUserAccount::create(std::move(credentials));
}

/// An org that signs in on a login page of its own and through one SSO provider.
std::shared_ptr<veltrane::VQOAuthOrgAuthConfiguration> orgSignIn() {
    // The NavigationDecisions cases expect navigations to this login page and this SSO URL to be
    // cancelled and to start a refresh. The SSO case there navigates without this query, so the
    // query is not part of the match.
    return veltrane::VQOAuthOrgAuthConfiguration::fromJson(
        Json{{"loginPage", {{"loginPageUrl", "https://login.example.test/portal"}}},
             {"samlProviders", Json::array({{{"ssoUrl", "https://idp.example.test/sso/start?SAMLRequest=1"}}})}});
}

/// Sees the loads the model starts in the web view, and lets none go out.
class LoadRecorder : public platform::web::NavigationDelegate {
public:
    void decidePolicyForNavigationAction(platform::web::WebView&, const platform::web::NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decisionHandler) override {
        // Stores the full URL text, so tests compare whole front-door addresses, query included.
        if (action.request.url) loads.push_back(action.request.url->absoluteString());
        // Cancelling keeps every load the model starts off the network.
        decisionHandler(NavigationActionPolicy::cancel);
    }
    std::vector<std::string> loads;
};

class HybridViewModelTest : public hybridtest::HybridTest {
protected:
    void SetUp() override {
        HybridTest::SetUp();
        // A port that refuses at once: the org's sign-in configuration never arrives.
        accounts->host = "127.0.0.1:9";
        // The lambda holds its own copy of the `logged` pointer, so markers that end after a model
        // is gone still land in the list the test reads.
        center = KORVAMarkerCenter::create([logged = logged](std::shared_ptr<const KORVAMarker> marker) {
            logged->push_back(std::move(marker));
        });
        Context::Dependencies dependencies;
        // Wraps the SDK's shared manager, whose user agent generator the user agent test uses to
        // build its expected prefix.
        dependencies.veltraneSDKManager =
            VeltraneSDKManagerAdapter::create(veltrane::VeltraneHybridSDKManager::sharedManager());
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = apptest::FakeBundle::sample();
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        dependencies.korvaMarkerCenter = center;
        context = Context::create(std::move(dependencies));
        // Makes this context the stack's only entry, so code that reads the app context during a
        // test finds these dependencies and this marker center.
        AppContext::setStackForTesting({context});
        // Every model in these tests loads through this web view, so the recorder sees each load
        // they start.
        webView->setNavigationDelegate(recorder);
    }
    void TearDown() override {
        // Tests change the reported device hardware; resetting it keeps one test's choice out of
        // the next.
        veltrane::UIDevice::resetForTesting();
        HybridTest::TearDown();
    }

    // By default a relative "/s/" start page, kViewModelStartPage for signed-out users, and a
    // coordinator built from orgSignIn. With `withCoordinator` false the model gets no
    // coordinator, and tests use that to show login redirects are then left to the web view.
    std::shared_ptr<HybridViewModel> makeModel(std::optional<std::string> startPage = "/s/",
                                               std::optional<std::string> unauthenticatedStartPage = kViewModelStartPage,
                                               bool withCoordinator = true) {
        auto config = veltrane::VQHybridViewConfig::create(Json::object());
        config->setStartPage(std::move(startPage));
        config->setUnauthenticatedStartPage(std::move(unauthenticatedStartPage));
        std::optional<HybridViewOAuthCoordinator> coordinator;
        if (withCoordinator) coordinator = HybridViewOAuthCoordinator(orgSignIn(), kViewModelStartPage);
        return HybridViewModel::create(config, coordinator);
    }

    /// The model's decision about a navigation to `url`.
    std::optional<NavigationActionPolicy> decide(HybridViewModel& model, const std::string& url) {
        // Stays empty unless the model calls the handler before decidePolicyForNavigationAction
        // returns. Comparing it with an expected policy therefore also checks that the decision is
        // made at once.
        std::optional<NavigationActionPolicy> decision;
        platform::web::NavigationAction action;
        // Every URL the tests pass here must parse, since value() is taken without a check.
        action.request = platform::HttpRequest(platform::Url::parse(url).value());
        model.decidePolicyForNavigationAction(*webView, action, [&](NavigationActionPolicy policy) {
            EXPECT_FALSE(decision.has_value()) << "decided twice";
            decision = policy;
        });
        return decision;
    }

    std::vector<KORVAMarkerName> loggedNames() const {
        std::vector<KORVAMarkerName> names;
        // Keeps marker names in logging order, so both counts and order checks read from one list.
        for (const auto& marker : *logged) names.push_back(marker->name());
        return names;
    }
    std::size_t count(KORVAMarkerName name) const {
        const auto names = loggedNames();
        // Counts how often one marker name was logged; the OAuth and load-failure tests compare
        // this with 0 or 1 to show a marker was or was not emitted.
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }

    // Shared so the marker center's callback, set up in SetUp, and the test body fill and read the
    // same list.
    std::shared_ptr<std::vector<std::shared_ptr<const KORVAMarker>>> logged =
        std::make_shared<std::vector<std::shared_ptr<const KORVAMarker>>>();
    std::shared_ptr<KORVAMarkerCenter> center;
    std::shared_ptr<platform::web::WebView> webView = platform::web::WebView::create();
    std::shared_ptr<LoadRecorder> recorder = std::make_shared<LoadRecorder>();
};

TEST_F(HybridViewModelTest, UserAgentJoinsTheSdkAgentDevicePlatformIdentifierAndWebKitVersion) {
    using platform::ui::UserInterfaceSizeClass;
    // Builds a framework bundle in the sandbox whose Info.plist carries the version the agent's
    // tail is expected to end with. It is registered under the web view's bundle name before any
    // model reads it.
    const auto webKit = testsupport::sandboxRoot() / "WebKit.framework";
    std::filesystem::create_directories(webKit);
    ASSERT_TRUE(platform::PropertyList::write(webKit / "Info.plist", Json{{"CFBundleShortVersionString", "8615"}}));
    platform::Bundle::registerBundle(platform::web::WebView::kBundleName, webKit);
    // The tail every case shares: the community identifier followed by a version segment.
    const auto identifier = " " + context->communityIdentifier() + " Safari/615";
    const struct {
        const char* name;
        std::optional<std::string> hardware;
        bool isLocal;
        UserInterfaceSizeClass sizeClass;
        std::string qualifier;
        std::string expectedTail;
    } cases[] = {
        {"phone, compact", "iPhone14,2", false, UserInterfaceSizeClass::compact, "Remote", " iPhone" + identifier},
        {"phone, unspecified", "iPhone14,2", false, UserInterfaceSizeClass::unspecified, "Remote", " iPhone" + identifier},
        {"phone, regular", "iPhone14,2", false, UserInterfaceSizeClass::regular, "Remote",
         " iPhone" + identifier + " veskff/lg"},
        {"local start page", "iPad13,1", true, UserInterfaceSizeClass::compact, "Local", " iPad" + identifier},
        {"unknown hardware: its raw identifier", "Gizmo7,1", false, UserInterfaceSizeClass::compact, "Remote",
         " Gizmo7,1" + identifier},
        {"no hardware identifier at all", std::nullopt, false, UserInterfaceSizeClass::compact, "Remote",
         " N/A" + identifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the model is made, so whatever the model reads at creation or on the
        // userAgent call sees this case's hardware.
        veltrane::UIDevice::setPlatform(c.hardware);
        const auto model = makeModel();
        // Changed after creation and still counted, so the agent's qualifier is read from the
        // configuration when userAgent is called.
        model->hybridViewConfig()->setIsLocal(c.isLocal);
        const auto agent = model->userAgent(c.sizeClass);
        // The expected agent is the SDK generator's output for the case's qualifier with the
        // case's tail appended.
        EXPECT_EQ(agent, context->veltraneSDKManager->userAgentGenerator()(c.qualifier) + c.expectedTail);
        // Reading the agent also sets it as the SDK's configured agent, so the two must match
        // after each call.
        EXPECT_EQ(veltrane::VQSDKWebUtils::configuredUserAgent(), agent);
    }
    // Unregistered so later tests don't see the sandbox bundle.
    platform::Bundle::unregisterBundle(platform::web::WebView::kBundleName);
}

TEST_F(HybridViewModelTest, StartPageIsComputedOnceFromTheSignedInStateAtFirstRead) {
    // The front door makeUser's credentials give for "s/home": the missing slash is added and the
    // page is joined to the community root. The sid is the sample token in its encoded form.
    const std::string frontDoorToHome =
        "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=https://community.example.test/s/"
        "home&display=touch";
    const struct {
        const char* name;
        std::shared_ptr<veltrane::VQUserAccount> user;
        std::optional<std::string> startPage;
        std::optional<std::string> unauthenticated;
        std::optional<std::string> expected;
    } cases[] = {
        {"signed in: the front door to the start page", makeUser(), "s/home", kViewModelStartPage, frontDoorToHome},
        {"signed in, absolute start page", makeUser(), "https://community.example.test/s/home", kViewModelStartPage,
         "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=https://community.example.test/"
         "s/home&display=touch"},
        {"signed in without credentials: none", makeUser(false), "/s/home", kViewModelStartPage, std::nullopt},
        {"signed out: the unauthenticated start page", nullptr, "/s/home", kViewModelStartPage, kViewModelStartPage},
        {"signed out, no unauthenticated page: none", nullptr, "/s/home", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = c.user;
        const auto model = makeModel(c.startPage, c.unauthenticated);
        EXPECT_EQ(model->startPage(), c.expected);
        // A change of user afterwards changes nothing, a missing page included.
        accounts->user = c.user ? nullptr : makeUser();
        EXPECT_EQ(model->startPage(), c.expected);
    }
}

TEST_F(HybridViewModelTest, NavigationDecisions) {
    // A page redirect on the signed-in user's community host, which is community.example.test as
    // makeUser sets it.
    const std::string redirect = "https://community.example.test/s/login/?ec=302&startAt=%2Fs%2Ftopic";
    // Without a user's credentials the community is the login host's alone.
    const std::string loginHostRedirect = "https://127.0.0.1:9/s/login/?ec=302&startAt=%2Fs%2Ftopic";
    const struct {
        const char* name;
        std::string url;
        std::shared_ptr<veltrane::VQUserAccount> user;
        bool withCoordinator;
        NavigationActionPolicy policy;
        std::vector<std::string> accountCalls;
    } cases[] = {
        {"plain community page", "https://community.example.test/s/topic?returnTo=%2Fs%2F", makeUser(), true,
         NavigationActionPolicy::allow, {}},
        {"login redirect, signed in: refresh", redirect, makeUser(), true, NavigationActionPolicy::cancel, {"refresh"}},
        {"ec=301, signed in: refresh", "https://community.example.test/s/login/?ec=301", makeUser(), true,
         NavigationActionPolicy::cancel, {"refresh"}},
        {"mobile sign-in redirect", "https://community.example.test/vapi/identity/mobileauthredirect?returnTo=%2Fs%2F",
         makeUser(), true, NavigationActionPolicy::cancel, {"refresh"}},
        {"the org's login page", "https://login.example.test/portal?startURL=%2Fs%2F", makeUser(), true,
         NavigationActionPolicy::cancel, {"refresh"}},
        {"the SSO provider's page", "https://idp.example.test/sso/start", makeUser(), true,
         NavigationActionPolicy::cancel, {"refresh"}},
        {"login redirect, signed out: login screen", loginHostRedirect, nullptr, true, NavigationActionPolicy::cancel,
         {"login"}},
        {"login redirect, no credentials: logout", loginHostRedirect, makeUser(false), true,
         NavigationActionPolicy::cancel, {"logout"}},
        {"the signed-out user's page redirect of another host", redirect, nullptr, true, NavigationActionPolicy::allow,
         {}},
        {"a page redirect of another site", "https://evil.test/s/login/?ec=302", makeUser(), true,
         NavigationActionPolicy::allow, {}},
        {"login redirect without a coordinator", redirect, makeUser(), false, NavigationActionPolicy::allow, {}},
        {"another scheme", "mailto:someone@example.test?ec=302", makeUser(), true, NavigationActionPolicy::allow, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = c.user;
        // Cleared per case, so `accountCalls` is compared against this case's calls alone.
        accounts->calls.clear();
        accounts->pendingLogins.clear();
        const auto model = makeModel("/s/", kViewModelStartPage, c.withCoordinator);
        // The decision must come back at once, whatever the policy.
        EXPECT_EQ(decide(*model, c.url), c.policy);
        EXPECT_EQ(accounts->calls, c.accountCalls);
        // Running the main queue gives any load the model might post a chance to happen. None may,
        // since no sign-in answer is ever given in this test.
        testsupport::pump();
        EXPECT_TRUE(recorder->loads.empty()) << "nothing loads before the sign-in ends";
    }
}

TEST_F(HybridViewModelTest, NavigationsDuringARefreshAreHeldBackAndTheLastIsKept) {
    accounts->user = makeUser();
    const auto model = makeModel();
    std::vector<std::optional<std::string>> seen;
    // The first value seen is empty, which shows bind hands the current value over at once. Each
    // held navigation then replaces it.
    model->reAuthRedirectURLRequest().bind([&](const std::optional<platform::HttpRequest>& request) {
        seen.push_back(request && request->url ? std::optional(request->url->absoluteString()) : std::nullopt);
    });
    std::optional<bool> refreshed;
    bool onMain = false;
    // Starts a refresh directly. The completion notes whether it succeeded and whether it ran on
    // the main thread.
    model->refreshCredentials(accounts->user->credentials(), [&](veltrane::VQAuthResult result) {
        refreshed = result.has_value();
        onMain = platform::MainQueue::isMainThread();
    });
    ASSERT_TRUE(model->isReAuthenticating());
    // While the refresh runs, even an ordinary page is cancelled and kept as the request to load
    // once it ends.
    EXPECT_EQ(decide(*model, "https://community.example.test/s/a"), NavigationActionPolicy::cancel);
    // A login redirect too is only held: no second sign-in starts.
    EXPECT_EQ(decide(*model, "https://community.example.test/s/login/?ec=302"), NavigationActionPolicy::cancel);
    // Only the refresh started above reached the account manager: a held login redirect starts no
    // second refresh.
    EXPECT_EQ(accounts->calls, std::vector<std::string>{"refresh"});
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "https://community.example.test/s/a",
                                                            "https://community.example.test/s/login/?ec=302"}));
    // Only the latest held navigation is kept, not a queue of them.
    EXPECT_EQ(model->reAuthRedirectURLRequest().value()->url->absoluteString(),
              "https://community.example.test/s/login/?ec=302");

    // The SDK answers on a worker thread.
    std::thread([&] {
        // The answer comes from a worker thread and the completion is not run there. It waits on
        // the main queue until pump, which is why `refreshed` is still empty just after the join.
        accounts->pendingLogins.front()(veltrane::VQAuthSuccess{makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    }).join();
    EXPECT_FALSE(refreshed.has_value());
    testsupport::pump();
    EXPECT_EQ(refreshed, true);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(model->isReAuthenticating());
    // With the refresh over, navigations go through again.
    EXPECT_EQ(decide(*model, "https://community.example.test/s/b"), NavigationActionPolicy::allow);
}

// A page that asks for a sign-in again and again while the session refresh
// runs: the SDK joins the refreshes of one account into one request, which
// answers them all. One marker times that refresh, and it ends when the
// refresh answers, also when the model is gone by then.
TEST_F(HybridViewModelTest, AuthenticateMessagesDuringOneRefreshTimeItWithOneMarker) {
    constexpr int kMessages = 50;
    // Two passes: in one the model is still alive when the refresh answers, in the other it is
    // dropped first. The marker must close in both.
    for (const bool modelGone : {false, true}) {
        SCOPED_TRACE(modelGone ? "the model is gone when the refresh answers" : "the model answers the page");
        accounts->user = makeUser();
        accounts->pendingLogins.clear();
        logged->clear();
        auto model = makeModel();
        // The model's own configuration: it takes messages from the community's pages.
        const auto page = platform::web::WebView::create({}, model->webViewConfig());
        const auto handlers = model->scriptMessageHandlersWithReply();
        for (const auto& [name, handler] : handlers) {
            page->configuration()->userContentController->addScriptMessageHandler(
                handler, platform::web::ContentWorld::page(), name);
        }
        // Signed in, the community's pages are the login host's.
        page->loadHTMLString("<html></html>", platform::Url::parse("https://127.0.0.1:9/s/topic/1"));
        // Messages are posted only once the page has committed its URL and finished loading.
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->url() && !page->isLoading(); }));
        hybridtest::Replies replies;
        for (int i = 0; i < kMessages; ++i) {
            page->postScriptMessage("authenticate", Json::object(), {}, replies.handler());
        }
        testsupport::pump();
        // Each message reached the account manager as its own refresh call, yet the check below
        // expects only one open marker for all of them.
        ASSERT_EQ(accounts->pendingLogins.size(), std::size_t(kMessages));
        EXPECT_EQ(center->openMarkerCount(), 1u) << "one refresh in flight, one marker";

        // Dropping the model here shows the marker's end and the replies don't depend on the model
        // outliving the refresh.
        if (modelGone) model.reset();
        // The joined request answers every refresh at once.
        auto completions = std::move(accounts->pendingLogins);
        for (auto& completion : completions) {
            completion(veltrane::VQAuthSuccess{makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
        }
        testsupport::pump();
        EXPECT_EQ(center->openMarkerCount(), 0u) << "the refresh's marker ends with it";
        EXPECT_EQ(count(KORVAMarkerName::userSessionRefresh), 1u);
        // Every message gets a reply even when the model is gone.
        EXPECT_EQ(replies.count(), std::size_t(kMessages)) << "every message is answered";
    }
}

TEST_F(HybridViewModelTest, ALoginRedirectRefreshesNativelyAndLoadsTheFrontDoorToItsPage) {
    accounts->user = makeUser();
    const auto model = makeModel();
    // The startAt page, decoded, becomes the return page of the front door loaded after the
    // refresh.
    EXPECT_EQ(decide(*model, "https://community.example.test/s/login/?ec=302&startAt=%2Fs%2Ftopic%2F7"),
              NavigationActionPolicy::cancel);
    ASSERT_EQ(accounts->pendingLogins.size(), 1u);
    const auto refreshedUser = makeUser();
    accounts->pendingLogins.front()(veltrane::VQAuthSuccess{refreshedUser, veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    testsupport::pump();
    // The one load is the front door to /s/topic/7 built from the refreshed user's credentials.
    EXPECT_EQ(recorder->loads, std::vector<std::string>{
                                   "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=https://"
                                   "community.example.test/s/topic/7&display=touch"});
    // The refreshed account replaces the current user.
    EXPECT_EQ(accounts->user, refreshedUser);
    EXPECT_EQ(count(KORVAMarkerName::userSessionRefresh), 1u);
    // A successful refresh ends its marker with the error attribute set to "N/A".
    EXPECT_EQ(logged->back()->attributes(), Json({{"error", "N/A"}}));
    EXPECT_EQ(apptest::appLogTexts("INFO").back(), "HybridViewModel: Successfully performed proactive auth session refresh");
}

TEST_F(HybridViewModelTest, ARefreshAnsweredJustBeforeItsUserSignedOutBringsNobodyBack) {
    accounts->user = makeUser();
    const auto model = makeModel();
    EXPECT_EQ(decide(*model, "https://community.example.test/s/login/?ec=302&startAt=%2Fs%2Ftopic%2F7"),
              NavigationActionPolicy::cancel);
    ASSERT_EQ(accounts->pendingLogins.size(), 1u);
    // The SDK answers on its thread; the user signs out before the main queue takes the answer up.
    std::thread([&] {
        // The success is queued for the main thread, then the session ends and the user is cleared
        // before the queue runs.
        accounts->pendingLogins.front()(
            veltrane::VQAuthSuccess{makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    }).join();
    UserSession::end();
    accounts->user = nullptr;
    testsupport::pump();
    // The late success must leave the signed-out state as it is: no user comes back and no front
    // door opens.
    EXPECT_EQ(accounts->user, nullptr) << "the signed-out user is made current again";
    EXPECT_TRUE(recorder->loads.empty()) << "the front door opens with the signed-out user's session";
    EXPECT_FALSE(model->isReAuthenticating());
}

TEST_F(HybridViewModelTest, ASignInThatEndsAfterTheModelIsGoneLoadsNothing) {
    accounts->user = nullptr;
    auto model = makeModel();
    // Signed out, the community's pages are the login host's.
    EXPECT_EQ(decide(*model, "https://127.0.0.1:9/s/login/?ec=302"), NavigationActionPolicy::cancel);
    model.reset();
    // A full sign-in success after the model is gone: nothing loads and the user stays signed out.
    accounts->pendingLogins.front()(veltrane::VQAuthSuccess{makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::webServer)});
    testsupport::pump();
    EXPECT_TRUE(recorder->loads.empty());
    EXPECT_EQ(accounts->user, nullptr);
}

TEST_F(HybridViewModelTest, OAuthResults) {
    using veltrane::UserAccountManagerError;
    // A refused grant counts only in the OAuth error domain. The next line makes an error with the
    // same code in another domain, and the cases expect no logout for it.
    const platform::Error refusedGrant(std::string(veltrane::kVQOAuthErrorDomain), veltrane::VQOAuthErrorCode::invalidGrant);
    const platform::Error sameCodeElsewhere("SomeOtherDomain", veltrane::VQOAuthErrorCode::invalidGrant);
    const struct {
        const char* name;
        UserAccountManagerError error;
        bool logsOut;
        std::vector<std::string> errorLines;
    } cases[] = {
        {"refused grant on refresh: logout", UserAccountManagerError::refreshFailed(refusedGrant), true,
         {"OAuth failed with error " + localizedDescription(UserAccountManagerError::refreshFailed(refusedGrant)) +
              ". Error code: 1",
          "OAuth failed with underlying error code 672"}},
        {"refused grant on login: logout", UserAccountManagerError::loginFailed(refusedGrant), true,
         {"OAuth failed with error " + localizedDescription(UserAccountManagerError::loginFailed(refusedGrant)) +
              ". Error code: 0",
          "OAuth failed with underlying error code 672"}},
        {"672 outside the OAuth domain: network failure", UserAccountManagerError::authenticationFailed(sameCodeElsewhere),
         false,
         {"OAuth failed with error " +
              localizedDescription(UserAccountManagerError::authenticationFailed(sameCodeElsewhere)) + ". Error code: 2",
          "OAuth failed with underlying error code 672"}},
        {"offline refresh: network failure",
         UserAccountManagerError::refreshFailed(platform::makeURLError(platform::URLError::notConnectedToInternet)), false,
         {"OAuth failed with error " +
              localizedDescription(UserAccountManagerError::refreshFailed(
                  platform::makeURLError(platform::URLError::notConnectedToInternet))) +
              ". Error code: 1",
          "OAuth failed with underlying error code -1009"}},
        {"cancelled, no underlying error", UserAccountManagerError::cancelled(), false,
         {"OAuth failed with error " + localizedDescription(UserAccountManagerError::cancelled()) + ". Error code: 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = makeUser();
        accounts->calls.clear();
        logged->clear();
        const auto linesBefore = apptest::appLogTexts("ERROR").size();
        const auto model = makeModel();
        // Starting a refresh opens the refresh marker that the result below has to close.
        model->refreshCredentials(accounts->user->credentials(), {});
        const auto [request, error] = model->handleOAuthResults("/s/topic", std::unexpected(c.error));
        // A failed result never yields a request to load; the error is passed back as the SDK's
        // plain error.
        EXPECT_FALSE(request.has_value());
        EXPECT_EQ(error, veltrane::asError(c.error));
        EXPECT_EQ(accounts->calls, (c.logsOut ? std::vector<std::string>{"refresh", "logout"}
                                              : std::vector<std::string>{"refresh"}));
        // Logging out and reporting a bootstrap error exclude each other: a case gets exactly one
        // of the two.
        EXPECT_EQ(count(KORVAMarkerName::webViewBootstrapError), c.logsOut ? 0u : 1u);
        ASSERT_EQ(count(KORVAMarkerName::userSessionRefresh), 1u);
        // The refresh marker is the first one logged, and it records the error's localized
        // description.
        EXPECT_EQ(logged->front()->attributes(), Json({{"error", veltrane::asError(c.error).localizedDescription()}}));
        auto lines = apptest::appLogTexts("ERROR");
        // Drops the lines earlier cases wrote, then keeps only the model's OAuth lines, so each
        // case checks exactly its own.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(linesBefore));
        std::erase_if(lines, [](const std::string& line) { return !line.starts_with("HybridViewModel: OAuth"); });
        std::vector<std::string> expected;
        for (const auto& line : c.errorLines) expected.push_back("HybridViewModel: " + line);
        EXPECT_EQ(lines, expected);
        // A second result finds no open refresh marker.
        model->handleOAuthResults(std::nullopt, std::unexpected(c.error));
        EXPECT_EQ(count(KORVAMarkerName::userSessionRefresh), 1u);
    }
}

TEST_F(HybridViewModelTest, ASuccessWithoutCoordinatorSignsInButLoadsNothing) {
    const auto model = makeModel("/s/", kViewModelStartPage, false);
    const auto user = makeUser();
    // Without a coordinator a success still makes its user current, but yields no request and no
    // error.
    const auto [request, error] =
        model->handleOAuthResults("/s/", veltrane::VQAuthSuccess{user, veltrane::VQOAuthInfo(veltrane::VQOAuthType::webServer)});
    EXPECT_FALSE(request.has_value());
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(accounts->user, user);
}

TEST_F(HybridViewModelTest, LoadFailures) {
    // The toast that empties the queue between cases.
    registerInterfaceResources();
    // Holds a null pointer only to run the deleter when the test leaves, on early ASSERT failures
    // as well. It clears the storyboard and nib registries that the interface resources filled.
    const std::shared_ptr<void> registered(nullptr, [](void*) {
        platform::ui::Storyboard::resetRegistry();
        platform::ui::Nib::resetRegistry();
    });
    using platform::URLError::cancelled;
    using platform::URLError::networkConnectionLost;
    using platform::URLError::notConnectedToInternet;
    using platform::URLError::timedOut;
    const struct {
        const char* name;
        bool provisional;
        platform::Error error;
        std::size_t faults;
        std::size_t bootstrapMarkers;
    } cases[] = {
        {"cancelled load: a fault, no recovery", false, platform::makeURLError(cancelled), 1, 0},
        {"offline load", false, platform::makeURLError(notConnectedToInternet), 1, 1},
        {"time-out after commit", false, platform::makeURLError(timedOut), 1, 1},
        {"provisional, not connected", true, platform::makeURLError(notConnectedToInternet), 0, 1},
        {"provisional, connection lost", true, platform::makeURLError(networkConnectionLost), 0, 1},
        {"provisional, timed out", true, platform::makeURLError(timedOut), 0, 0},
        {"provisional, cancelled", true, platform::makeURLError(cancelled), 0, 0},
        {"provisional, same code in another domain", true, platform::Error("Other", notConnectedToInternet), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged->clear();
        const auto model = makeModel();
        // The queue keeps one fault per screen and priority: each case
        // starts from an empty one, as after the screen came on screen.
        context->faultManager->presentFault(platform::ui::makeController<platform::ui::ViewController>());
        ASSERT_TRUE(context->faultManager->faults().empty());
        const auto faultsBefore = context->faultManager->faults().size();
        if (c.provisional) {
            model->didFailProvisionalNavigation(*webView, nullptr, c.error);
        } else {
            model->didFail(*webView, nullptr, c.error);
        }
        const auto& faults = context->faultManager->faults();
        // Counts only the faults this failure added, zero or one.
        ASSERT_EQ(faults.size() - faultsBefore, c.faults);
        if (c.faults) {
            // The fault shows the error's own description and offers no action.
            EXPECT_EQ(faults.back()->description(), c.error.localizedDescription());
            EXPECT_FALSE(faults.back()->action().has_value());
        }
        EXPECT_EQ(count(KORVAMarkerName::webViewBootstrapError), c.bootstrapMarkers);
        // Provisional and committed failures log under different prefixes, and the line for this
        // case's error must be among the error logs.
        const auto prefix = c.provisional ? "HybridViewModel: WebView did failed provisional navigation with error: "
                                          : "HybridViewModel: WebView did failed navigation with error: ";
        const auto lines = apptest::appLogTexts("ERROR");
        EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + c.error.localizedDescription()), lines.end());
    }
}

TEST_F(HybridViewModelTest, ScriptMessageHandlersShareOneHandlerWhoseDelegateIsTheModel) {
    const auto model = makeModel();
    // Four message names are handed out, and all of them map to one authentication handler. That
    // handler's delegate is the model and its user agent is the compact one.
    const auto handlers = model->scriptMessageHandlersWithReply();
    ASSERT_EQ(handlers.size(), 4u);
    const auto first = std::dynamic_pointer_cast<AuthenticationMessageHandler>(handlers.at("authenticate"));
    ASSERT_NE(first, nullptr);
    for (const auto* name : {"logoutCurrentUser", "getAuthCredentials", "getAppHomeUrl"}) {
        EXPECT_EQ(handlers.at(name), first) << name;
    }
    EXPECT_EQ(first->delegate(), model);
    EXPECT_EQ(first->userAgent(), model->userAgent(platform::ui::UserInterfaceSizeClass::compact));
    // Each read builds a new table with a new handler, so two reads never share one.
    EXPECT_NE(model->scriptMessageHandlersWithReply().at("authenticate"), first) << "a new table on every read";
}

TEST_F(HybridViewModelTest, WebViewConfigurationIsMadeOnceWithTheCompactAgent) {
    const auto model = makeModel();
    const auto& config = model->webViewConfig();
    ASSERT_NE(config, nullptr);
    // The configuration is made once and kept: a second read returns the same object.
    EXPECT_EQ(model->webViewConfig(), config);
    // The configuration's application name is the compact-size user agent.
    EXPECT_EQ(config->applicationNameForUserAgent, model->userAgent(platform::ui::UserInterfaceSizeClass::compact));
}

} // namespace
