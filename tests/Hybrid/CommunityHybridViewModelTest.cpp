/*
 * Unit tests of CommunityHybridViewModel against the fakes of CommunityModelTestSupport, with time
 * moved by hand through testsupport::advance and queued work run by testsupport::pump. They cover
 * the splash time-out, the bootstrap and page-load events the web app reports through a
 * WebAppEventMessageHandler, credential refresh through a fake account manager whose pending
 * logins each test completes itself, the handling of OAuth results and network failures, and the
 * tables of script message handlers. The fixture's helpers pump after every event, so each
 * expectation sees the model's queued follow-up work already done. The shared `seen` vector
 * records state changes heard through bind. TearDown puts back the global reachability and
 * window-manager state that some cases change.
 */
#include "VellicorApp/Hybrid/CommunityHybridViewModel.hpp"

#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Hybrid/InstrumentationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"
#include "VellicorApp/Hybrid/UserTrackingTransparencyManager.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"

#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/Hybrid/CommunityModelTestSupport.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Json;
namespace veltrane = platform::veltrane;

namespace {

/// An app configuration whose bootstrap time-out is set.
class TimeoutBundle : public apptest::FakeBundle {
public:
    // Starts from the sample Info.plist and overrides only the bootstrap time-out, so every other
    // setting matches the default case.
    explicit TimeoutBundle(double seconds)
        : FakeBundle(platform::PropertyList::read(apptest::sampleResources() / "Info.plist").value()), seconds(seconds) {}
    double webAppBootstrapTimeout() const override { return seconds; }
    double seconds;
};

class CommunityHybridViewModelTest : public communitytest::CommunityModelTest {
protected:
    void TearDown() override {
        platform::Reachability::setOffline(false);
        veltrane::VQSDKWindowManager::resetForTesting();
        CommunityModelTest::TearDown();
    }

    /// The page's bootstrap event as the handler reports it.
    void bootstrap(CommunityHybridViewModel& model, std::optional<Json> response = Json{{"menuItems", Json::array()}}) {
        // The default response carries an empty menu list; pass std::nullopt or another Json to
        // model other bootstrap reports.
        model.communityAppBootstrapDidComplete(*handler, response);
        testsupport::pump();
    }
    void pageLoad(CommunityHybridViewModel& model) {
        model.communityAppPageLoadDidComplete(*handler);
        testsupport::pump();
    }

    std::vector<State> statesSeen(CommunityHybridViewModel& model) {
        // The lambda holds its own copy of the shared pointer, so the vector stays alive as long
        // as the model keeps the binding. Clearing after bind drops whatever the binding itself
        // reports at once, so `seen` holds only later changes. The returned copy is always empty;
        // callers read `*seen` after acting.
        model.state().bind([seen = seen](State state) { seen->push_back(state); });
        seen->clear();
        return *seen;
    }

    std::shared_ptr<WebAppEventMessageHandler> handler = WebAppEventMessageHandler::create();
    std::shared_ptr<std::vector<State>> seen = std::make_shared<std::vector<State>>();
};

TEST_F(CommunityHybridViewModelTest, TheSplashTimeOutLetsTheAppGoOnWithoutTheWebApp) {
    // The default case expects 60 seconds and the configured case expects the bundle's 12.5, which
    // shows that the model reads webAppBootstrapTimeout from the installed bundle.
    const struct {
        const char* name;
        std::shared_ptr<BundleType> bundle;
        double timeout;
    } cases[] = {
        {"default", apptest::FakeBundle::sample(), 60.0},
        {"configured", std::make_shared<TimeoutBundle>(12.5), 12.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installContext(c.bundle);
        logged->clear();
        flow->bootstraps.clear();
        const auto model = makeModel();
        statesSeen(*model);
        model->startSplashDismissalTimeout();
        // Stopping 0.1 seconds short of the time-out shows that nothing fires early; the next 0.2
        // seconds cross it by 0.1.
        testsupport::advance(c.timeout - 0.1);
        EXPECT_EQ(model->state().value(), State::initialized);
        EXPECT_TRUE(context->faultManager->faults().empty());

        testsupport::advance(0.2);
        EXPECT_EQ(model->state().value(), State::premLoad);
        // Exactly one change is heard, straight from initialized to premLoad, with no step in
        // between.
        EXPECT_EQ(*seen, std::vector<State>{State::premLoad});
        ASSERT_EQ(context->faultManager->faults().size(), 1u);
        EXPECT_NE(std::dynamic_pointer_cast<const AppBootstrapFault>(context->faultManager->faults().front()), nullptr);
        EXPECT_EQ(count(KORVAMarkerName::communityPrematureLoadAfterTimeout), 1u);
        // After the time-out a communityLoadedAfterTimeout marker stays open; a later bootstrap
        // ends it (see ABootstrapAfterTheTimeOutToastsAndEndsTheLoadMarker).
        ASSERT_TRUE(model->currentMarkerID().has_value());
        const auto open = center->getMarker(*model->currentMarkerID());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->name(), KORVAMarkerName::communityLoadedAfterTimeout);
        EXPECT_EQ(apptest::appLogTexts("WARNING").back(),
                  "CommunityHybridViewModel: Prematurely dismissing splash after native timeout...!");
        // The flow goes on as if the web app had bootstrapped, without its data.
        EXPECT_EQ(flow->bootstraps, std::vector<std::optional<Json>>{std::nullopt});
        EXPECT_EQ(flow->lastScreen.get(), static_cast<CommunityViewControllable*>(screen.get()));
    }
}

// Each case is arranged after the time-out was armed, so the checks run when it fires, not when it
// is armed. Undoing the case at 61 seconds and then waiting another 120 shows that the model does
// not arm the time-out again.
TEST_F(CommunityHybridViewModelTest, TheTimeOutIsSkippedAndNotArmedAgain) {
    const struct {
        const char* name;
        std::function<void(CommunityHybridViewModel&)> arrange;
        std::function<void()> undo;
    } cases[] = {
        {"offline", [](CommunityHybridViewModel&) { platform::Reachability::setOffline(true); },
         [] { platform::Reachability::setOffline(false); }},
        {"another window in front",
         [](CommunityHybridViewModel&) {
             const auto windows = veltrane::VQSDKWindowManager::sharedManager();
             windows->setMainUIWindow(platform::ui::Window::create());
             // Presenting the auth window puts a window other than the main one in front when the
             // time-out fires.
             windows->presentWindow(windows->authWindow(), false, {});
             testsupport::pump();
         },
         [] { veltrane::VQSDKWindowManager::resetForTesting(); }},
        {"state left initialized", [](CommunityHybridViewModel& model) { model.state().setValue(State::bootstrapped); },
         [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged->clear();
        const auto model = makeModel();
        model->startSplashDismissalTimeout();
        c.arrange(*model);
        const auto arranged = model->state().value();
        testsupport::advance(61);
        c.undo();
        testsupport::advance(120);
        EXPECT_EQ(model->state().value(), arranged);
        EXPECT_TRUE(context->faultManager->faults().empty());
        EXPECT_EQ(count(KORVAMarkerName::communityPrematureLoadAfterTimeout), 0u);
        EXPECT_FALSE(model->currentMarkerID().has_value());
        EXPECT_TRUE(flow->bootstraps.empty());
    }
}

TEST_F(CommunityHybridViewModelTest, ABootstrapAfterTheTimeOutToastsAndEndsTheLoadMarker) {
    const auto model = makeModel();
    model->startSplashDismissalTimeout();
    testsupport::advance(60.1);
    ASSERT_EQ(model->state().value(), State::premLoad);
    const auto markerID = model->currentMarkerID().value();
    // Posting the will-log-in notification is what makes the closing marker report
    // redirectedFromLogin as true.
    context->notificationCenter->post(veltrane::kVQNotificationUserWillLogIn);
    statesSeen(*model);
    std::vector<std::optional<std::string>> toasts;
    model->toast().bind([&](const std::optional<std::string>& text) { toasts.push_back(text); });

    const Json response{{"menuItems", Json::array()}, {"changedSinceLastSession", false}};
    bootstrap(*model, response);
    // The first nullopt is the value bind reports at once; the localized text is the single toast
    // shown for a bootstrap that arrives after the time-out.
    EXPECT_EQ(toasts, (std::vector<std::optional<std::string>>{std::nullopt, localized("COMMUNITY_LOADED_SUCCESSFULLY")}));
    EXPECT_EQ(*seen, std::vector<State>{State::bootstrapped});
    const auto marker = lastLogged(KORVAMarkerName::communityLoadedAfterTimeout);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->markerID(), markerID);
    ASSERT_TRUE(marker->attributes().has_value());
    EXPECT_EQ(marker->attributes()->at("redirectedFromLogin"), true);
    EXPECT_TRUE(marker->attributes()->contains("isUserLoggedIn"));
    EXPECT_TRUE(marker->attributes()->contains("networkStatus"));
    EXPECT_FALSE(marker->attributes()->contains("errorCode"));
    EXPECT_FALSE(model->currentMarkerID().has_value());
    // The flow hears two bootstraps: nullopt from the time-out, then the real response.
    EXPECT_EQ(flow->bootstraps, (std::vector<std::optional<Json>>{std::nullopt, response}));
}

TEST_F(CommunityHybridViewModelTest, AnEarlyBootstrapCancelsTheTimeOut) {
    const auto model = makeModel();
    model->startSplashDismissalTimeout();
    testsupport::advance(10);
    std::vector<std::optional<std::string>> toasts;
    model->toast().bind([&](const std::optional<std::string>& text) { toasts.push_back(text); });
    bootstrap(*model);
    testsupport::advance(120);
    EXPECT_EQ(model->state().value(), State::bootstrapped);
    EXPECT_TRUE(context->faultManager->faults().empty());
    EXPECT_EQ(count(KORVAMarkerName::communityPrematureLoadAfterTimeout), 0u);
    // Only the value reported by bind itself is recorded, so a bootstrap that arrives in time
    // shows no toast.
    EXPECT_EQ(toasts, std::vector<std::optional<std::string>>{std::nullopt}) << "no toast";
    EXPECT_EQ(flow->bootstraps.size(), 1u);
}

TEST_F(CommunityHybridViewModelTest, PageLoadsCountOnlyAfterTheFirstLoad) {
    const auto model = makeModel();
    // A page load before any bootstrap leaves the state at initialized and is not passed on to the
    // flow.
    pageLoad(*model);
    EXPECT_EQ(model->state().value(), State::initialized);
    EXPECT_EQ(flow->pageLoads, 0);
    bootstrap(*model);
    pageLoad(*model);
    EXPECT_EQ(model->state().value(), State::pageLoaded);
    EXPECT_EQ(flow->pageLoads, 1);
    // No screen or no flow: the state still moves.
    model->setDelegate(nullptr);
    bootstrap(*model);
    pageLoad(*model);
    EXPECT_EQ(model->state().value(), State::pageLoaded);
    EXPECT_EQ(flow->pageLoads, 1);
}

TEST_F(CommunityHybridViewModelTest, TheCookieIsWrittenBeforeEachBootstrapReport) {
    auto bundle = apptest::FakeBundle::sample();
    // With a tracking usage description in the bundle, the model reports a userTrackingPermission
    // marker before it reports each bootstrap. The values {1, 2} show one marker written before
    // the time-out's report and one before the real bootstrap's.
    bundle->info[UserTrackingTransparencyManager::kUsageDescriptionKey] = "Personalised content.";
    installContext(bundle);
    const auto model = makeModel();
    std::vector<std::size_t> cookiesBefore;
    flow->onBootstrap = [&] { cookiesBefore.push_back(count(KORVAMarkerName::userTrackingPermission)); };
    model->startSplashDismissalTimeout();
    testsupport::advance(60.1);
    bootstrap(*model);
    EXPECT_EQ(cookiesBefore, (std::vector<std::size_t>{1, 2}));
}

// Each case must fail at once, without asking for the page URL and without calling the account
// manager. The first case fails on state, the second has no user, and the third has a user without
// credentials.
TEST_F(CommunityHybridViewModelTest, ARefreshIsNotPossibleBeforeTheFirstLoadOrWithoutCredentials) {
    const struct {
        const char* name;
        State state;
        std::shared_ptr<veltrane::VQUserAccount> user;
    } cases[] = {
        {"initialized", State::initialized, communitytest::makeUser()},
        {"no user", State::pageLoaded, nullptr},
        {"no credentials", State::pageLoaded, veltrane::VQUserAccount::create(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = c.user;
        accounts->calls.clear();
        const auto model = makeModel();
        model->state().setValue(c.state);
        int urlReads = 0;
        std::optional<platform::Error> reported;
        int calls = 0;
        model->refreshUserCredentials(
            [&] {
                ++urlReads;
                return platform::Url::parse("https://community.example.test/s/");
            },
            [&](std::optional<platform::HttpRequest> request, std::optional<platform::Error> error) {
                ++calls;
                EXPECT_FALSE(request.has_value());
                reported = error;
            });
        EXPECT_EQ(calls, 1) << "at once";
        ASSERT_TRUE(reported.has_value());
        // Every case reports the same error: account-manager domain code 2, wrapping OAuth domain
        // code 684.
        EXPECT_EQ(reported->domain, veltrane::kVQUserAccountManagerErrorDomain);
        EXPECT_EQ(reported->code, 2);
        const auto underlying = reported->userInfo.at(std::string(platform::kUnderlyingErrorKey));
        EXPECT_EQ(underlying.at("domain"), veltrane::kVQOAuthErrorDomain);
        EXPECT_EQ(underlying.at("code"), 684);
        EXPECT_EQ(urlReads, 0);
        EXPECT_TRUE(accounts->calls.empty());
        // With both callbacks empty there is no completion to report to.
        model->refreshUserCredentials({}, {}); // no completion: nothing to report
    }
}

TEST_F(CommunityHybridViewModelTest, ARefreshStartsOverAndAsksForThePageOnlyAtItsEnd) {
    // The page the refresh reloads is one of the signed-in community.
    accounts->host = "community.example.test";
    accounts->user = communitytest::makeUser();
    const auto model = makeModel();
    bootstrap(*model);
    pageLoad(*model);
    int urlReads = 0;
    std::optional<platform::HttpRequest> loaded;
    model->refreshUserCredentials(
        [&] {
            ++urlReads;
            return platform::Url::parse("https://community.example.test/s/topic%2F7");
        },
        [&](std::optional<platform::HttpRequest> request, std::optional<platform::Error> error) {
            loaded = request;
            EXPECT_FALSE(error.has_value());
        });
    // While the refresh runs, the state drops back to initialized and the only account-manager
    // call is "refresh". The page URL is not read yet.
    EXPECT_EQ(model->state().value(), State::initialized) << "the screen shows its progress again";
    EXPECT_TRUE(model->isReAuthenticating());
    EXPECT_EQ(accounts->calls, std::vector<std::string>{"refresh"});
    EXPECT_EQ(urlReads, 0);
    // Completes the pending refresh by hand with a refresh-type success; only after this and a
    // pump is the URL callback read, exactly once.
    accounts->pendingLogins.front()(veltrane::VQAuthSuccess{communitytest::makeUser(),
                                                            veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    testsupport::pump();
    EXPECT_EQ(urlReads, 1);
    ASSERT_TRUE(loaded.has_value());
    // The page's encoded "%2F" reaches returnTo decoded as "/", and display=touch ends the
    // front-door URL.
    EXPECT_EQ(loaded->url->absoluteString(),
              "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=https://"
              "community.example.test/s/topic/7&display=touch");
    // The refresh armed a new time-out; the web app bootstraps before it runs out.
    bootstrap(*model);
    testsupport::advance(61);
    EXPECT_TRUE(context->faultManager->faults().empty());
}

// A failure raises initialized to premLoad but never moves a state that is already further along.
// The webViewBootstrapError marker is written in every case.
TEST_F(CommunityHybridViewModelTest, FailuresNeverLowerALaterState) {
    const auto failure = veltrane::UserAccountManagerError::refreshFailed(
        platform::makeURLError(platform::URLError::timedOut));
    const struct {
        State before;
        State after;
    } cases[] = {
        {State::initialized, State::premLoad},
        {State::premLoad, State::premLoad},
        {State::bootstrapped, State::bootstrapped},
        {State::pageLoaded, State::pageLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        logged->clear();
        const auto model = makeModel();
        model->state().setValue(c.before);
        statesSeen(*model);
        const auto [request, error] = model->handleOAuthResults("/s/", std::unexpected(failure));
        EXPECT_FALSE(request.has_value());
        EXPECT_EQ(error, veltrane::asError(failure));
        // The listener hears a state in every case, even when the value stays the same.
        EXPECT_EQ(*seen, std::vector<State>{c.after}) << "the listener hears of it either way";
        EXPECT_EQ(count(KORVAMarkerName::webViewBootstrapError), 1u) << "the base handling ran";
    }
}

TEST_F(CommunityHybridViewModelTest, ASuccessfulResultDecodesItsTargetAndFallsBackToTheRedirectPage) {
    const auto success = veltrane::VQAuthSuccess{communitytest::makeUser(),
                                                 veltrane::VQOAuthInfo(veltrane::VQOAuthType::webServer)};
    // The front-door prefix up to returnTo; the expected values append the decoded target and
    // display=touch.
    const std::string door = "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=";
    const struct {
        const char* name;
        std::optional<std::string> target;
        bool withCoordinator;
        State state;
        std::optional<std::string> expected;
    } cases[] = {
        {"encoded target is decoded", "%2Fs%2Ftopic", true, State::bootstrapped,
         door + "https://community.example.test/s/topic&display=touch"},
        {"undecodable target: no target", "%ZZ", true, State::bootstrapped, std::nullopt},
        {"no target", std::nullopt, true, State::pageLoaded, std::nullopt},
        {"no coordinator, page loaded: the OAuth redirect page", "/services/oauth2/success?x=1", false,
         State::pageLoaded, "https://community.example.test/services/oauth2/success?x=1"},
        {"no coordinator, before the page load: nothing", "/services/oauth2/success?x=1", false,
         State::bootstrapped, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = communitytest::makeUser();
        const auto model = makeModel();
        // Without a coordinator no front-door request can be built, so the redirect page is the
        // only fall-back, and only once the page has loaded.
        if (!c.withCoordinator) model->setOAuthCoordinator(std::nullopt);
        model->state().setValue(c.state);
        const auto [request, error] = model->handleOAuthResults(c.target, success);
        // Compares the request's absolute URL, or nullopt when there is no request or it has no
        // URL.
        EXPECT_EQ(request && request->url ? std::optional(request->url->absoluteString()) : std::nullopt, c.expected);
        EXPECT_FALSE(error.has_value());
        EXPECT_EQ(model->state().value(), c.state);
    }
}

// A user name holding an encoded "/" reads as the community's host until it
// is decoded: the page loaded after the refresh is judged as decoded, and one
// on another host gives way to the community's start page.
TEST_F(CommunityHybridViewModelTest, TheRefreshLoadsOnlyACommunityPageAsDecoded) {
    namespace veltrane = platform::veltrane;
    accounts->host = "community.example.test";
    const auto success = veltrane::VQAuthSuccess{communitytest::makeUser(), veltrane::VQOAuthInfo(veltrane::VQOAuthType::webServer)};
    const std::string door = "https://community.example.test/gate/entry.vx?sid=access%252Dtoken&returnTo=";
    const struct {
        const char* name;
        std::string target;
        bool withCoordinator;
        std::optional<std::string> expected;
    } cases[] = {
        {"front door, encoded once", "https://elsewhere.example.test%2F@community.example.test/s/x", true,
         door + "https://community.example.test/s/&display=touch"},
        // The start page is no redirect page: the screen loads its own.
        {"redirect page", "https://elsewhere.example.test%2F@community.example.test/s/x", false, std::nullopt},
        // A community page whose query reads as an encoded front door: the
        // return page cut out of it and decoded again is judged too.
        {"a front door's return page inside a community page",
         "https://community.example.test/s/search?q=entry.vx%3FreturnTo%253Dhttps%253A%252F%252Felsewhere.example.test"
         "%252Fx%2526display",
         true, door + "https://community.example.test/s/&display=touch"},
        {"a community page stays", "https://community.example.test/s/topic%2Fx", true,
         door + "https://community.example.test/s/topic/x&display=touch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = communitytest::makeUser();
        const auto model = makeModel();
        if (!c.withCoordinator) model->setOAuthCoordinator(std::nullopt);
        model->state().setValue(State::pageLoaded);
        const auto [request, error] = model->handleOAuthResults(c.target, success);
        EXPECT_EQ(request && request->url ? std::optional(request->url->absoluteString()) : std::nullopt, c.expected);
    }
}

// With no app coordinator installed, a network failure only writes the error marker and leaves the
// bootstrapped state alone.
TEST_F(CommunityHybridViewModelTest, ANetworkFailureWithoutTheAppCoordinatorIsOnlyLoggedAndMarked) {
    const auto model = makeModel();
    bootstrap(*model);
    model->handleNetworkFailureResponse(platform::makeURLError(platform::URLError::notConnectedToInternet));
    EXPECT_EQ(count(KORVAMarkerName::webViewBootstrapError), 1u);
    EXPECT_EQ(model->state().value(), State::bootstrapped);
}

TEST_F(CommunityHybridViewModelTest, ANetworkFailureRestartsTheInterfaceOnceTheAppsScreenHasLoaded) {
    // The app's screen decides, not the model's own state: a tab's model may
    // be further along or behind the screen the app's flow holds.
    const struct {
        // `shown` is the state of the screen the app's flow holds (nullopt for none); `own` is the
        // model's state. A restart needs the app's screen past initialized, or, without a screen,
        // the model past initialized.
        const char* name;
        AppStates states;
        bool restarts;
    } cases[] = {
        {"app's screen initialized, model loaded", {State::initialized, State::pageLoaded}, false},
        {"app's screen cut short", {State::premLoad, State::initialized}, true},
        {"app's screen bootstrapped", {State::bootstrapped, State::initialized}, true},
        {"app's screen loaded", {State::pageLoaded, State::initialized}, true},
        {"no screen yet, model bootstrapped", {std::nullopt, State::bootstrapped}, true},
        {"no screen yet, model initialized", {std::nullopt, State::initialized}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged->clear();
        const auto model = makeModelUnderApp(c.states);
        model->handleNetworkFailureResponse(platform::makeURLError(platform::URLError::notConnectedToInternet));
        EXPECT_EQ(count(KORVAMarkerName::webViewBootstrapError), 1u) << "logged and marked either way";
        EXPECT_EQ(postAuthRuns(), c.restarts ? 1 : 0);
        // The screen is popped on every restart, and also whenever the app holds no screen.
        EXPECT_EQ(screenPopped(), c.restarts || !c.states.shown);
        EXPECT_EQ(model->state().value(), c.states.own);
    }
}

TEST_F(CommunityHybridViewModelTest, EveryFailedLoadOrSessionThatIsNotCancelledRestartsTheInterface) {
    // An invalidGrant error stands for a refused grant, which signs the user out instead of
    // restarting.
    const platform::Error refusedGrant(std::string(veltrane::kVQOAuthErrorDomain),
                                       veltrane::VQOAuthErrorCode::invalidGrant);
    const platform::Error timedOut = platform::makeURLError(platform::URLError::timedOut);
    const struct {
        const char* name;
        std::function<void(CommunityHybridViewModel&, platform::web::WebView&)> fail;
        bool restarts;
    } cases[] = {
        {"failed load", [&](auto& model, auto& view) { model.didFail(view, nullptr, timedOut); }, true},
        {"cancelled load",
         [](auto& model, auto& view) {
             model.didFail(view, nullptr, platform::makeURLError(platform::URLError::cancelled));
         },
         false},
        {"offline before the page arrived",
         [](auto& model, auto& view) {
             model.didFailProvisionalNavigation(view, nullptr,
                                                platform::makeURLError(platform::URLError::networkConnectionLost));
         },
         true},
        {"other failure before the page arrived",
         [&](auto& model, auto& view) { model.didFailProvisionalNavigation(view, nullptr, timedOut); }, false},
        {"failed session refresh",
         [&](auto& model, auto&) {
             model.handleOAuthResults("/s/", std::unexpected(veltrane::UserAccountManagerError::refreshFailed(timedOut)));
         },
         true},
        {"refused grant: signed out instead",
         [&](auto& model, auto&) {
             model.handleOAuthResults("/s/",
                                      std::unexpected(veltrane::UserAccountManagerError::refreshFailed(refusedGrant)));
         },
         false},
    };
    // One web view serves every case; the failures take it only as an argument.
    const auto webView = platform::web::WebView::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The app's screen is loaded in every case, so only the kind of failure decides whether
        // post-auth runs.
        installAppCoordinator(flowtest::FakeCommunityScreen::make(State::pageLoaded));
        const auto model = makeModel();
        c.fail(*model, *webView);
        EXPECT_EQ(postAuthRuns(), c.restarts ? 1 : 0);
    }
}

TEST_F(CommunityHybridViewModelTest, ASignInAfterTheAppsScreenLoadedKeepsItsPageForTheApp) {
    const auto success = veltrane::VQAuthSuccess{communitytest::makeUser(),
                                                 veltrane::VQOAuthInfo(veltrane::VQOAuthType::webServer)};
    const std::string redirect = "https://community.example.test/services/oauth2/success?x=1";
    const struct {
        const char* name;
        AppStates states;
        // actionQueued puts an action in place before the result arrives; appLoaded is whether the
        // page is expected as both request and launch action.
        bool actionQueued;
        bool appLoaded;
    } cases[] = {
        {"app's screen loaded, model refreshing", {State::pageLoaded, State::initialized}, false, true},
        {"app's screen bootstrapped, model loaded", {State::bootstrapped, State::pageLoaded}, false, false},
        {"no screen yet, model loaded", {std::nullopt, State::pageLoaded}, false, true},
        {"no screen yet, model bootstrapped", {std::nullopt, State::bootstrapped}, false, false},
        {"an action is already queued", {State::pageLoaded, State::initialized}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = communitytest::makeUser();
        const auto model = makeModelUnderApp(c.states);
        model->setOAuthCoordinator(std::nullopt); // no front-door request: the page is the fall-back
        const auto queued = std::make_shared<flowtest::FakeAction>(true);
        if (c.actionQueued) coordinator->launchActionFlow(queued);
        const auto [request, error] = model->handleOAuthResults("/services/oauth2/success?x=1", success);
        const auto expected = c.appLoaded ? std::optional(redirect) : std::nullopt;
        EXPECT_FALSE(error.has_value());
        // The request to load and the queued URLLinkAction carry the same redirect URL, and both
        // are present only when appLoaded holds.
        EXPECT_EQ(request && request->url ? std::optional(request->url->absoluteString()) : std::nullopt, expected)
            << "the page is also the request to load";
        if (c.actionQueued) {
            // An action queued earlier is not replaced by the sign-in's link.
            EXPECT_EQ(coordinator->launchAction(), queued) << "the queued action stays";
            continue;
        }
        const auto link = std::dynamic_pointer_cast<URLLinkAction>(coordinator->launchAction());
        EXPECT_EQ(link && link->url() ? std::optional(link->url()->absoluteString()) : std::nullopt, expected);
        EXPECT_EQ(coordinator->launchAction() != nullptr, c.appLoaded);
    }
}

TEST_F(CommunityHybridViewModelTest, ScriptMessageHandlers) {
    const auto model = makeModel();
    const auto& plain = model->scriptMessageHandlers();
    // Two plain handlers are exposed, and both names map to one event handler whose delegate is
    // the model.
    ASSERT_EQ(plain.size(), 2u);
    const auto events = std::dynamic_pointer_cast<WebAppEventMessageHandler>(plain.at("webAppEventBootstrapDone"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(plain.at("webAppEventPageLoadDone"), events);
    EXPECT_EQ(events->delegate(), model);
    // A second call returns the same map object, not a rebuilt copy.
    EXPECT_EQ(&model->scriptMessageHandlers(), &plain) << "made once";

    const auto withReply = model->scriptMessageHandlersWithReply();
    // Six reply handlers are expected; the invoke-native-event handler starts without a delegate
    // until the screen sets one.
    EXPECT_EQ(withReply.size(), 6u);
    for (const auto* name : {"authenticate", "logoutCurrentUser", "getAuthCredentials", "getAppHomeUrl",
                             "instrumentation", "invokeNativeEvent"}) {
        EXPECT_TRUE(withReply.contains(name)) << name;
    }
    const auto nativeEvents = std::dynamic_pointer_cast<InvokeNativeEventMessageHandler>(withReply.at("invokeNativeEvent"));
    ASSERT_NE(nativeEvents, nullptr);
    EXPECT_EQ(nativeEvents->delegate(), nullptr) << "the screen sets it";
    EXPECT_NE(std::dynamic_pointer_cast<InstrumentationMessageHandler>(withReply.at("instrumentation")), nullptr);
}

} // namespace
