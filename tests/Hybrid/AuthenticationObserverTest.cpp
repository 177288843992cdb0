/*
 * Tests AuthenticationObserver. It listens on a notification centre for sign-in, token refresh,
 * logout and page-requested logout notices. It stores the time of the last session refresh in the
 * context's key-value store, logs each action and reports logouts as markers. Most tests make the
 * observer on a separate centre so that it is the only listener there, install a context whose
 * marker centre feeds a recorder, and post notifications directly. The last test runs a real
 * sign-in, token refresh and logout against the loopback account server on the default centre. The
 * observer's handlers read the running context, so a context must be installed before any notices
 * arrive.
 */
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Core/AppContext.hpp"

#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "Platform/Web/WebsiteDataStore.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/Platform/SDKs/VeltraneAccountFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellicor;
using platform::NotificationCenter;
namespace veltrane = platform::veltrane;

namespace {

// The default refresh time-out. The checks below show it is 86,400,000, in milliseconds.
constexpr double kDay = AuthenticationObserver::kDefaultRefreshTimeout;

const std::string kAfterLogin = "Performing notification action after user login.";
const std::string kBeforeLogout = "Performing notification action before user logout.";
const std::string kAfterLogout = "Performing notification action after user logout.";
const std::string kAfterRefresh = "Performing notification action after user token refresh.";
const std::string kUserInitiated = "Handing notification action after user initiated logout.";

// Returns the INFO lines logged under the AuthenticationObserver tag, in order.
std::vector<std::string> observerLogs() { return instrtest::logTexts("INFO", "AuthenticationObserver"); }

/// The sender of every logout marker the recorder received, in order.
std::vector<std::string> logoutSenders(const instrtest::MarkerRecorder& recorder) {
    std::vector<std::string> senders;
    for (const auto& marker : recorder.markers()) {
        const auto interaction = std::dynamic_pointer_cast<const KORVAInteractionMarker>(marker);
        // Skips markers that are not interaction markers or not app logouts. Each marker that is
        // kept must come from authentication, on a native page, with no attributes.
        if (!interaction || marker->name() != KORVAMarkerName::appLogout) continue;
        EXPECT_EQ(interaction->senderParentID(), "authentication");
        EXPECT_EQ(interaction->page(), (std::map<std::string, std::string>{{"context", "native"}}));
        EXPECT_EQ(marker->attributes(), std::nullopt);
        senders.push_back(interaction->senderID().value_or("<none>"));
    }
    return senders;
}

/// A context over the SDK's account manager whose marker centre hands its
/// markers to a recorder. Its own observer listens on its own centre, so that
/// the observer under test, made apart, is the only one on the others.
std::shared_ptr<Context> makeContext(instrtest::MarkerRecorder& recorder,
                                     std::shared_ptr<NotificationCenter> center = NotificationCenter::create()) {
    // Every context made here uses the SDK's shared account manager, the standard defaults store
    // and the sample bundle; only the centre and the marker sink differ between them.
    Context::Dependencies dependencies;
    dependencies.userAccountManager = VQUserAccountManagerAdapter::create(veltrane::VQUserAccountManager::sharedInstance());
    dependencies.userDefaults = UserDefaultsStore::standard();
    dependencies.mainBundle = apptest::FakeBundle::sample();
    dependencies.sessionID = "session";
    dependencies.notificationCenter = std::move(center);
    dependencies.korvaMarkerCenter = KORVAMarkerCenter::create(recorder.sink());
    return Context::create(std::move(dependencies));
}

/// makeContext() as the running context.
std::shared_ptr<Context> installContext(instrtest::MarkerRecorder& recorder) {
    auto context = makeContext(recorder);
    // The observer's handlers read the context on top of this stack.
    AppContext::setStackForTesting({context});
    return context;
}

class AuthenticationObserverTest : public apptest::AppTest {
protected:
    // The fixture's context listens on its own centre. center is a separate centre, handed to each
    // observer under test.
    void SetUp() override { context = installContext(recorder); }

    instrtest::MarkerRecorder recorder;
    std::shared_ptr<Context> context;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
};

// A refresh is due once now minus the stored time, in seconds, reaches the time-out, in
// milliseconds. With a day's time-out, 86,399 s is not due and 86,400 s is; with 1,000 ms, 0.999 s
// is not due and 1 s is. A missing stored time counts as due.
TEST_F(AuthenticationObserverTest, ASessionRefreshIsDueOnceTheTimeOutHasPassed) {
    const struct {
        const char* name;
        double refreshTimeout;               // milliseconds
        std::optional<double> refreshedAgo;  // seconds; none: never stored
        bool expected;
    } cases[] = {
        {"never refreshed", kDay, std::nullopt, true},
        {"just refreshed", kDay, 0, false},
        {"86,399 s ago", kDay, 86'399, false},
        {"86,400 s ago", kDay, 86'400, true},
        {"86,400.5 s ago", kDay, 86'400.5, true},
        {"999 ms of a one-second time-out", 1000, 0.999, false},
        {"a one-second time-out", 1000, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key leaves the never-refreshed case with no stored time to read.
        context->userDefaults->removeObject(AuthenticationObserver::kTimeSinceLastSessionRefreshKey);
        if (c.refreshedAgo) AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now() - *c.refreshedAgo);
        const auto timed = AuthenticationObserver::create(center, c.refreshTimeout);
        EXPECT_EQ(timed->refreshTimeout(), c.refreshTimeout);
        EXPECT_EQ(timed->shouldTriggerSessionRefresh(), c.expected);
    }
    // The time lives in the context's key-value store, in seconds since 1970.
    AuthenticationObserver::setTimeSinceLastSessionRefresh(1'700'000'123.5);
    EXPECT_EQ(context->userDefaults->doubleForKey("TimeSinceLastSessionRefreshKey"), 1'700'000'123.5);
    EXPECT_EQ(AuthenticationObserver::timeSinceLastSessionRefresh(), 1'700'000'123.5);
}

TEST_F(AuthenticationObserverTest, SignInsAndTokenRefreshesStoreTheTime) {
    const auto observer = AuthenticationObserver::create(center, kDay);
    // Before any sign-in, the stored time reads 0.
    EXPECT_EQ(AuthenticationObserver::timeSinceLastSessionRefresh(), 0);
    center->post(veltrane::kVQNotificationUserDidLogIn);
    // A sign-in stores the test clock's current time, which starts at kStartTime.
    EXPECT_EQ(AuthenticationObserver::timeSinceLastSessionRefresh(), testsupport::kStartTime);
    EXPECT_FALSE(observer->shouldTriggerSessionRefresh());
    // A day later a refresh is due again, and a token refresh stores the new time so it is no
    // longer due.
    testsupport::advance(86'400);
    EXPECT_TRUE(observer->shouldTriggerSessionRefresh());
    center->post(veltrane::kVQNotificationUserDidRefreshToken);
    EXPECT_EQ(AuthenticationObserver::timeSinceLastSessionRefresh(), testsupport::kStartTime + 86'400);
    EXPECT_FALSE(observer->shouldTriggerSessionRefresh());
    EXPECT_EQ(observerLogs(), (std::vector<std::string>{kAfterLogin, kAfterRefresh}));
}

// Each will-log-in notice sets a flag that the next loginWasDismissed call returns and clears.
// Several notices before a read still give a single true, and these notices log nothing.
TEST_F(AuthenticationObserverTest, LoginWasDismissedIsTrueOnceAfterAWillLogIn) {
    const auto observer = AuthenticationObserver::create(center, kDay);
    EXPECT_FALSE(observer->loginWasDismissed());
    center->post(veltrane::kVQNotificationUserWillLogIn);
    EXPECT_TRUE(observer->loginWasDismissed());
    EXPECT_FALSE(observer->loginWasDismissed());
    center->post(veltrane::kVQNotificationUserWillLogIn);
    center->post(veltrane::kVQNotificationUserWillLogIn);
    EXPECT_TRUE(observer->loginWasDismissed());
    EXPECT_FALSE(observer->loginWasDismissed());
    EXPECT_TRUE(observerLogs().empty());
}

// A did-logout counts as the user's when a page logout request came since the last logout, and as
// the system's otherwise. Each logout is reported once, and the callback runs after the marker is
// recorded and the request flag is cleared.
TEST_F(AuthenticationObserverTest, ALogoutIsTheUsersOnlyRightAfterThePageAskedForIt) {
    const std::string user = "appLogout_user";
    const std::string system = "appLogout_system";
    const std::string asked = AuthenticationObserver::kUserInitiatedLogoutNotification;
    const std::string didLogout = veltrane::kVQNotificationUserDidLogout;
    const struct {
        const char* name;
        std::vector<std::string> posted;
        std::vector<std::string> senders;
    } cases[] = {
        {"a logout nobody asked for", {didLogout}, {system}},
        {"a logout the page asked for", {asked, didLogout}, {user}},
        {"the logout after it is the system's", {asked, didLogout, didLogout}, {user, system}},
        {"asking twice counts once", {asked, asked, didLogout, didLogout}, {user, system}},
        {"asking again after a logout", {asked, didLogout, asked, didLogout}, {user, user}},
        {"asking alone reports nothing", {asked}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instrtest::MarkerRecorder markers;
        // A fresh recorder and context for each case keep earlier markers out of the comparison.
        installContext(markers);
        const auto observer = AuthenticationObserver::create(center, kDay);
        int didLogoutCalls = 0;
        observer->configure({}, [&] {
            ++didLogoutCalls;
            // Reported and the flag cleared before the callback runs.
            EXPECT_EQ(logoutSenders(markers).size(), static_cast<std::size_t>(didLogoutCalls));
            EXPECT_FALSE(observer->isUserInitiatedLogout());
        });
        for (const auto& name : c.posted) center->post(name);
        EXPECT_EQ(logoutSenders(markers), c.senders);
        EXPECT_EQ(static_cast<std::size_t>(didLogoutCalls), c.senders.size());
    }
    // Each page request is logged as it comes.
    const auto logs = observerLogs();
    // The cases post seven page requests in all: 1, 1, 2, 2 and 1.
    EXPECT_EQ(std::count(logs.begin(), logs.end(), kUserInitiated), 7);
}

// configure replaces both callbacks, and an empty callback leaves its action without one. The logs
// show that both notices were still handled. Releasing the observer removes it from the centre, so
// the final sign-in logs nothing.
TEST_F(AuthenticationObserverTest, CallbacksAreReplacedAndAGoneObserverHearsNothing) {
    auto observer = AuthenticationObserver::create(center, kDay);
    std::vector<std::string> calls;
    observer->configure([&] { calls.push_back("login 1"); }, [&] { calls.push_back("logout 1"); });
    observer->configure([&] { calls.push_back("login 2"); }, {});
    center->post(veltrane::kVQNotificationUserDidLogIn);
    center->post(veltrane::kVQNotificationUserDidLogout);
    EXPECT_EQ(calls, (std::vector<std::string>{"login 2"}));

    observer.reset();
    EXPECT_EQ(center->observerCount(), 0u);
    center->post(veltrane::kVQNotificationUserDidLogIn);
    EXPECT_EQ(observerLogs(), (std::vector<std::string>{kAfterLogin, kAfterLogout}));
}

// Making the observer reads no context. With an empty context stack, though, both a handled notice
// and the due-refresh check end the process with the given message.
TEST_F(AuthenticationObserverTest, MakingItReadsNoContextButItsHandlersNeedOne) {
    AppContext::setStackForTesting({});
    const auto observer = AuthenticationObserver::create(center, kDay);
    EXPECT_EQ(observer->refreshTimeout(), 86'400'000.0);
    EXPECT_DEATH(center->post(veltrane::kVQNotificationUserDidLogIn), "There must be at least 1 context!");
    EXPECT_DEATH(observer->shouldTriggerSessionRefresh(), "There must be at least 1 context!");
}

// A context makes its own observer, with the default time-out, on the centre it is given, even
// while no context is running. A default context uses the default centre and the default data
// store.
TEST_F(AuthenticationObserverTest, TheContextMakesItsObserverOnItsCentreWithoutReadingAContext) {
    AppContext::setStackForTesting({});
    const auto made = makeContext(recorder, center);
    const auto& observer = made->authenticationObserver;
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->refreshTimeout(), 86'400'000.0);
    center->post(veltrane::kVQNotificationUserWillLogIn);
    EXPECT_TRUE(observer->loginWasDismissed());
    EXPECT_EQ(made->webDataStore, platform::web::WebsiteDataStore::defaultDataStore());

    // The running app's context: the default centre and the default data store.
    platform::Bundle::setMainBundlePath(apptest::sampleResources());
    const auto running = Context::makeDefault();
    EXPECT_EQ(running->notificationCenter, NotificationCenter::defaultCenter());
    EXPECT_EQ(running->webDataStore, platform::web::WebsiteDataStore::defaultDataStore());
    EXPECT_EQ(running->authenticationObserver->refreshTimeout(), 86'400'000.0);
    NotificationCenter::defaultCenter()->post(veltrane::kVQNotificationUserWillLogIn);
    EXPECT_TRUE(running->authenticationObserver->loginWasDismissed());
}

/// The observer on the SDK's own notifications, signing in and out at the
/// loopback community server.
class AuthenticationObserverSignInTest : public veltranetest::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        context = installContext(recorder);
    }
    void TearDown() override {
        AppContext::resetForTesting();
        AccountFixture::TearDown();
    }

    instrtest::MarkerRecorder recorder;
    std::shared_ptr<Context> context;
};

// On a real sign-in, the login callback runs on the main thread with the user signed in and the
// time stored. A token refresh 90 s later stores the new time. Logout runs the will-logout
// observers while the user is still signed in, replaces the user's REST service, reports a system
// logout and then clears the web cookies.
TEST_F(AuthenticationObserverSignInTest, FollowsARealSignInRefreshAndLogoutInOrder) {
    const auto observer = AuthenticationObserver::create(NotificationCenter::defaultCenter(), kDay);
    std::vector<std::string> events;
    observer->configure(
        [&] {
            events.push_back("didLogin");
            EXPECT_TRUE(platform::MainQueue::isMainThread());
            EXPECT_TRUE(context->isUserLoggedIn());
            EXPECT_EQ(AuthenticationObserver::timeSinceLastSessionRefresh(), platform::now());
            EXPECT_EQ(observerLogs(), std::vector<std::string>{kAfterLogin});
        },
        [&] {
            events.push_back("didLogout");
            EXPECT_FALSE(context->isUserLoggedIn());
            EXPECT_EQ(logoutSenders(recorder), std::vector<std::string>{"appLogout_system"});
        });
    // The clean-up before a logout relies on the user still being signed in.
    NotificationCenter::defaultCenter()->addObserver(veltrane::kVQNotificationUserWillLogout, nullptr,
                                                     [&](const platform::Notification&) {
                                                         events.push_back("willLogout");
                                                         EXPECT_TRUE(context->isUserLoggedIn());
                                                     });

    // A refresh is due before the sign-in and not due after it.
    EXPECT_TRUE(observer->shouldTriggerSessionRefresh());
    const auto account = signIn();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"didLogin"});
    // The sign-in's will-log-in notice sets the dismissed flag, which reads true once.
    EXPECT_TRUE(observer->loginWasDismissed());
    EXPECT_FALSE(observer->loginWasDismissed());
    EXPECT_FALSE(observer->shouldTriggerSessionRefresh());

    testsupport::advance(90);
    veltranetest::AuthResults refreshed;
    ASSERT_TRUE(manager->refresh(account->credentials(), refreshed.completion()));
    // The refresh completes asynchronously, so the test waits for the stored time to become the
    // start time plus 90 s.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return AuthenticationObserver::timeSinceLastSessionRefresh() == testsupport::kStartTime + 90; }));

    // The signed-in session's cookies, one of them lasting.
    const auto& cookies = context->webDataStore->httpCookieStore();
    // Adds one session cookie with no expiry and one cookie that lasts a day, so the wipe is seen
    // to clear both kinds.
    for (const auto& [name, lifetime] : {std::pair<std::string, std::optional<double>>{"sid", std::nullopt},
                                         {"remember", 86'400.0}}) {
        platform::HttpCookieProperties properties;
        properties.name = name;
        properties.value = "v";
        properties.domain = veltranetest::kHost;
        properties.path = "/";
        if (lifetime) properties.expires = platform::now() + *lifetime;
        cookies->setCookie(*platform::HttpCookie::create(properties));
    }
    // Lets the cookie store apply both cookies before they are counted.
    testsupport::pump();
    ASSERT_GE(cookies->storage()->cookies().size(), 2u);
    // The signed-in user's REST service, which the clean-up before the logout
    // puts back to the global one.
    AppContext::updateWithCurrentUser();
    const auto usersService = context->networkService();

    manager->logout();
    // The service after logout differs from the signed-in user's, which shows that the clean-up
    // replaced it.
    EXPECT_NE(context->networkService(), usersService);
    EXPECT_EQ(events, (std::vector<std::string>{"didLogin", "willLogout", "didLogout"}));
    EXPECT_EQ(observerLogs(), (std::vector<std::string>{kAfterLogin, kAfterRefresh, kBeforeLogout, kAfterLogout}));
    EXPECT_EQ(logoutSenders(recorder), std::vector<std::string>{"appLogout_system"});

    // The wipe finishes through the data store's completions, once the cookie file holds it.
    ASSERT_TRUE(testsupport::waitUntil([] { return !instrtest::logTexts("INFO", "WKWebsiteDataStore").empty(); }));
    EXPECT_TRUE(cookies->storage()->cookies().empty());
    // Exactly one line is logged under the WKWebsiteDataStore tag.
    EXPECT_EQ(instrtest::logTexts("INFO", "WKWebsiteDataStore"),
              std::vector<std::string>{"Cleared web cookies for all domains."});
}

} // namespace
