/*
 * Exercises the account manager end to end against the test `server`: web sign-in, notifications,
 * storage across a simulated relaunch, token refresh, logout, redirect checks, gate windows,
 * cancellation and identity-provider commands for a second registered client. Each TEST_F works on
 * `manager` and `server` and adds observers, held requests or a mutex gate to force one order
 * between threads. It then waits with testsupport::waitUntil and pumps the main loop before
 * checking, so late or duplicate callbacks are also caught. The free helpers build
 * service-provider command URLs, redeem codes with a separate OAuth client and extract an OAuth
 * error code from a result. The last two plain tests cover error bridging and identity-data
 * parsing on their own.
 */
#include "tests/Platform/SDKs/VeltraneAccountFixture.hpp"

#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/Web/WebEventCommands.hpp"
#include "Platform/Web/WebView.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform;
using namespace platform::veltrane;
using namespace veltranetest;

namespace {

// Adds helpers on top of AccountFixture for recording notifications, showing a main window and a
// gate window, registering OAuth clients and answering the alert that the root screen presents.
class VQUserAccountManagerTest : public AccountFixture {
protected:
    /// Records the account manager's notifications with the current user at that moment.
    void recordNotifications() {
        // Subscribes to the six account notifications with a nullptr object, so posts from any
        // sender are recorded. Each entry is the name plus " current" or " none", which lets a
        // test check both the order of posts and whether the user was already set or cleared when
        // each one went out.
        for (const char* name : {kVQNotificationUserWillShowAuthView, kVQNotificationUserWillLogIn,
                                 kVQNotificationUserDidLogIn, kVQNotificationUserDidRefreshToken,
                                 kVQNotificationUserWillLogout, kVQNotificationUserDidLogout}) {
            NotificationCenter::defaultCenter()->addObserver(name, nullptr, [this](const Notification& n) {
                // Asks the singleton at delivery time rather than using a captured pointer, so the
                // suffix reflects the manager's state at the moment the notification is handled.
                auto current = VQUserAccountManager::sharedInstance()->currentUser();
                notifications.push_back(n.name + (current ? " current" : " none"));
            });
        }
    }
    // Entries in delivery order, filled by recordNotifications. Tests clear it when they only want
    // to check what follows.
    std::vector<std::string> notifications;

    /// A main window for the SDK to present on; returns its root screen.
    std::shared_ptr<ui::ViewController> showMainWindow() {
        // Resets the window manager before the new main window is registered, so a window from an
        // earlier setup does not become the presenter.
        VQSDKWindowManager::resetForTesting();
        mainWindow = ui::Window::create();
        auto root = ui::ViewController::create();
        mainWindow->setRootViewController(root);
        // Registering the window as the main UI window is what makes the SDK present its consent
        // alerts on `root`, which answer() then reads through presentedViewController().
        VQSDKWindowManager::sharedManager()->setMainUIWindow(mainWindow);
        mainWindow->makeKeyAndVisible();
        return root;
    }
    // Held as a member so the window stays alive for the rest of the test.
    std::shared_ptr<ui::Window> mainWindow;

    /// A gate's window (a required update, say) shown in front of the app's.
    static std::shared_ptr<ui::Window> showGateWindow() {
        auto gate = ui::Window::create();
        // Level 1 and the isGate flag mark this window as one that stands in front of the app's
        // window. The gate tests rely on this to see the SDK hide or hold its sign-in.
        gate->windowLevel = 1;
        gate->isGate = true;
        gate->setRootViewController(ui::ViewController::create());
        gate->makeKeyAndVisible();
        // Pumps so the gate is already shown when the caller checks which windows are visible.
        testsupport::pump();
        return gate;
    }

    /// The test client and a service-provider app, each with its redirect URI.
    void registerClients() {
        server.registerClient(kClientId, {kRedirectUri});
        server.registerClient("sp-app", {"spapp://done"});
    }

    /// Answers the alert the root screen shows (tap or dismissal) and lets its
    /// dismissal finish.
    static void answer(const std::shared_ptr<ui::ViewController>& root,
                       const std::function<void(ui::AlertController&)>& how) {
        // Fails the test and returns early if the root screen presents no alert, so `how` never
        // runs on a null pointer.
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
        ASSERT_NE(alert, nullptr) << "no alert";
        how(*alert);
        // Moves the test clock forward and pumps so the alert's dismissal and the completion it
        // triggers run before the caller checks results.
        testsupport::advance(1);
        testsupport::pump();
    }
    // Taps the button with the given title; expects that such a button exists.
    static void tap(const std::shared_ptr<ui::ViewController>& root, const std::string& title) {
        answer(root, [&](ui::AlertController& alert) { EXPECT_TRUE(alert.simulateTapAction(title)); });
    }
};

/// A service provider's command asking for a code for its client.
Url serviceProviderCommand(const std::string& challenge, const std::string& state,
                           const std::string& redirect = "spapp%3A%2F%2Fdone") {
    return url("vellicor://idp?vqidp=sp_login&client_id=sp-app&redirect_uri=" + redirect + "&state=" + state +
               "&code_challenge=" + challenge);
}

/// Whether the service provider, with its verifier, redeems the code.
bool serviceProviderRedeems(const std::string& code, const std::string& verifier) {
    // Stays empty until the callback runs; the atomic flag is what waitUntil polls.
    std::optional<std::expected<Json, Error>> exchanged;
    std::atomic<bool> done{false};
    auto client = VQOAuthClient::create();
    // Redeems with sp-app's own client id, redirect URI and verifier. Success therefore shows that
    // the code was bound to the service provider's challenge, not to anything the SDK holds.
    client->exchangeCode(kHost, "sp-app", "spapp://done", code, verifier, {}, [&](std::expected<Json, Error> answer) {
        exchanged = std::move(answer);
        done = true;
    });
    // Short-circuits on timeout, so the empty optional is never dereferenced.
    return testsupport::waitUntil([&] { return done.load(); }) && exchanged->has_value();
}

// Returns 0 on success, the code of the underlying error when that error is in the OAuth error
// domain, and -1 otherwise. For example, a failure caused by a URL error, or one with no
// underlying error at all, gives -1.
long oauthCode(const VQAuthResult& result) {
    if (result) return 0;
    auto underlying = underlyingError(result.error());
    return underlying && underlying->domain == kVQOAuthErrorDomain ? underlying->code : -1;
}

// Drives the whole web sign-in: the auth window comes up, the page's form is submitted, and the
// code exchange fills credentials and identity data.
TEST_F(VQUserAccountManagerTest, SignsInThroughTheLoginScreen) {
    VQSDKWindowManager::resetForTesting();
    auto mainWindow = ui::Window::create();
    mainWindow->setRootViewController(ui::ViewController::create());
    VQSDKWindowManager::sharedManager()->setMainUIWindow(mainWindow);
    mainWindow->makeKeyAndVisible();
    // Asks for csrf_token to be kept from the OAuth answer and sent as an extra token parameter.
    // The first is checked in additionalOAuthFields and the second on the code-exchange request
    // below.
    manager->setAdditionalOAuthParameterKeys({"csrf_token"});
    manager->setAdditionalTokenRefreshParams({{"csrf_token", "TRUE"}});

    AuthResults results;
    // A true return means a sign-in started; the result arrives later through the completion.
    ASSERT_TRUE(manager->login(results.completion()));
    auto screen = manager->loginViewController();
    ASSERT_NE(screen, nullptr);
    auto authWindow = VQSDKWindowManager::sharedManager()->authWindow();
    ASSERT_NE(authWindow, nullptr);
    testsupport::pump();
    // Only after a pump is the auth window the active one, with the login screen on top.
    EXPECT_EQ(VQSDKWindowManager::sharedManager()->activeWindow(), authWindow);
    EXPECT_EQ(authWindow->topViewController(), screen);

    // The screen's web view shows the login host's sign-in page.
    auto webView = screen->oauthView();
    ASSERT_NE(webView, nullptr);
    // Waits for the sign-in page by its title, so the form is not submitted before the page has
    // loaded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !webView->isLoading() && webView->title() == "Login | Community"; }))
        << webView->title();
    EXPECT_EQ(webView->url()->host(), std::string(kHost));

    // The user signs in, as a scenario does it: the page submits its form and
    // the server sends the web view to the redirect URI with a code.
    ui::EventDriver driver;
    // Registers the web commands so the driver can run "page navigate ... --form" against the
    // front-most web view, which the next line confirms is the login screen's.
    web::registerEventCommands(driver);
    EXPECT_EQ(web::frontMostWebView(), webView);
    // The credentials go in the query of the authorize/login URL, and --form makes the navigation
    // a form submission, as a user's sign-in would be.
    auto submitted = driver.execute(std::string("page navigate https://") + kHost +
                                    "/vapi/oauth2/authorize/login?username=alice%40example.test&password=" +
                                    kPassword + " --form");
    ASSERT_TRUE(submitted) << submitted.error();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
    auto result = results.first();
    ASSERT_TRUE(result) << localizedDescription(result.error());
    // The completion of an interactive sign-in is expected on the main thread.
    EXPECT_TRUE(results.everOnMainThread);
    EXPECT_EQ(result->authInfo.authType, VQOAuthType::webServer);
    auto account = result->userAccount;
    EXPECT_EQ(manager->currentUser(), account);

    auto credentials = account->credentials();
    ASSERT_NE(credentials, nullptr);
    EXPECT_TRUE(server.isAccessTokenValid(credentials->accessToken.value_or("")));
    EXPECT_TRUE(credentials->refreshToken.has_value());
    EXPECT_EQ(credentials->clientId, kClientId);
    EXPECT_EQ(credentials->redirectUri, kRedirectUri);
    EXPECT_EQ(credentials->domain, kHost);
    EXPECT_EQ(credentials->protocol, "https");
    // These user, org and community ids are the fixed values that the test server answers with.
    EXPECT_EQ(credentials->userId, "0US000000000001AAA");
    EXPECT_EQ(credentials->organizationId, "0OR000000000001AAA");
    EXPECT_EQ(credentials->communityId, communityserver::CommunityServer::kCommunityId);
    EXPECT_EQ(credentials->instanceUrl->absoluteString(), std::string("https://") + kHost);
    EXPECT_EQ(credentials->apiUrl()->absoluteString(), std::string("https://") + kHost);
    ASSERT_TRUE(credentials->additionalOAuthFields.has_value());
    EXPECT_TRUE((*credentials->additionalOAuthFields)["csrf_token"].is_string());

    auto idData = account->idData();
    ASSERT_NE(idData, nullptr);
    EXPECT_EQ(idData->orgId, "0OR000000000001AAA");
    EXPECT_EQ(idData->email, "alice@example.test");
    ASSERT_TRUE(idData->customAttributes.has_value());
    // The server sends two custom attributes; the test expects them in this order.
    ASSERT_EQ(idData->customAttributes->size(), 2u);
    EXPECT_EQ((*idData->customAttributes)[0].first, "ENABLE_BIOMETRICS_UNLOCK");
    EXPECT_EQ((*idData->customAttributes)[1].first, "REQUIRE_BIOMETRICS_AFTER");

    // The code went to the token endpoint with its PKCE verifier.
    bool exchanged = false;
    // Looks at each recorded authorization_code exchange, so the last one decides. It must carry a
    // code_verifier (PKCE) and csrf_token=TRUE, which shows the token parameters are also sent on
    // the first code exchange.
    for (const auto& request : server.requests()) {
        if (request.path == "/vapi/oauth2/token" && request.param("grant_type") == "authorization_code") {
            exchanged = request.param("code_verifier").has_value() && request.param("csrf_token") == "TRUE";
        }
    }
    EXPECT_TRUE(exchanged);
    testsupport::pump();
    // After a pump the sign-in is over and the auth window is no longer active.
    EXPECT_FALSE(manager->isAuthenticating());
    EXPECT_NE(VQSDKWindowManager::sharedManager()->activeWindow(), authWindow);
}

// Checks the order of notifications around a sign-in and a logout, and what holds at each one.
TEST_F(VQUserAccountManagerTest, AnnouncesLoginAndLogoutInOrder) {
    recordNotifications();
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    // The stored file for this identity must exist after sign-in; it is used below to time its
    // removal against DidLogout.
    const auto storedFile = VQUserAccountStore().fileFor(account->accountIdentity());
    EXPECT_TRUE(FileManager::defaultManager().fileExists(storedFile));

    bool fileGoneAtDidLogout = false;
    // Added after recordNotifications, so it runs after the recorder. It checks that the stored
    // file is already gone when DidLogout is delivered and that userInfo names the account that
    // left.
    NotificationCenter::defaultCenter()->addObserver(kVQNotificationUserDidLogout, nullptr, [&](const Notification& n) {
        fileGoneAtDidLogout = !FileManager::defaultManager().fileExists(storedFile);
        EXPECT_EQ(n.userInfo[kVQNotificationUserInfoAccountKey]["userId"], "0US000000000001AAA");
    });
    manager->logout();
    // Before sign-in nobody is current; from DidLogIn to WillLogout the user is set; DidLogout
    // comes after it was cleared. No DidRefreshToken is posted, because nothing refreshed.
    EXPECT_EQ(notifications, (std::vector<std::string>{
                                 std::string(kVQNotificationUserWillShowAuthView) + " none",
                                 std::string(kVQNotificationUserWillLogIn) + " none",
                                 std::string(kVQNotificationUserDidLogIn) + " current",
                                 std::string(kVQNotificationUserWillLogout) + " current",
                                 std::string(kVQNotificationUserDidLogout) + " none",
                             }));
    EXPECT_TRUE(fileGoneAtDidLogout);
    EXPECT_EQ(manager->currentUser(), nullptr);
    EXPECT_TRUE(manager->allUserAccounts().empty());
    // The refresh token is revoked at the server.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& request : server.requests()) {
            if (request.path == "/vapi/oauth2/revoke") return true;
        }
        return false;
    }));
    // A logout with nobody signed in posts nothing.
    notifications.clear();
    // Logging out with nobody signed in must post nothing at all.
    manager->logout();
    EXPECT_TRUE(notifications.empty());
}

// Checks that a stored account comes back after a relaunch and that no token appears in any
// sandbox file, either raw or encoded.
TEST_F(VQUserAccountManagerTest, TheAccountSurvivesARelaunchWithNoTokenInClearText) {
    manager->setAdditionalOAuthParameterKeys({"csrf_token"});
    manager->setAdditionalTokenRefreshParams({{"csrf_token", "TRUE"}});
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    auto credentials = account->credentials();

    // A relaunch: nothing in memory, keys read back from the keychain.
    manager.reset();
    VQUserAccountManager::resetForTesting();
    KeyGenerator::clearCachedKeys();
    manager = VQUserAccountManager::sharedInstance();
    auto restored = manager->currentUser();
    ASSERT_NE(restored, nullptr);
    // A different object carrying equal credentials and identity data.
    EXPECT_NE(restored, account);
    EXPECT_EQ(*restored->credentials(), *credentials);
    EXPECT_EQ(*restored->idData(), *account->idData());
    EXPECT_EQ(restored->loginState(), VQUserAccountLoginState::loggedIn);

    // Every token the server issued plus the csrf value. At least three are expected (access,
    // refresh and csrf).
    std::vector<std::string> secrets = server.issuedTokens();
    secrets.push_back((*credentials->additionalOAuthFields)["csrf_token"].get<std::string>());
    ASSERT_GE(secrets.size(), 3u);
    // The scan sees a token wherever it lies in an encoded text.
    for (const auto& prefix : {"", "{", "{\"", "{\"t\":\""}) {
        const auto wrapped = std::string(prefix) + secrets[0] + "\"}";
        EXPECT_TRUE(findSecret(base64Encode(dataFromString(wrapped)), secrets)) << prefix;
    }
    // A percent-encoded token inside a query must also be found.
    EXPECT_TRUE(findSecret("t=" + addingPercentEncoding(secrets[0], UrlCharacterSet::alphanumerics), secrets));
    auto files = sandboxFiles();
    EXPECT_FALSE(files.empty());
    // findSecret returns nullopt when no secret is present, so each file has to come out clean.
    for (const auto& [path, bytes] : files) {
        EXPECT_EQ(findSecret(bytes, secrets), std::nullopt) << path << " holds a token, as is or encoded";
    }
}

// Checks that losing the store's key leads to a signed-out start, not a failure.
TEST_F(VQUserAccountManagerTest, AStoreThatCannotBeOpenedStartsSignedOut) {
    ASSERT_NE(signIn(), nullptr);
    manager.reset();
    VQUserAccountManager::resetForTesting();
    // The key is gone (another device's keychain): the sealed file cannot be opened.
    ASSERT_TRUE(KeyGenerator::removeEncryptionKey(VQUserAccountStore::kEncryptionKeyLabel));
    KeyGenerator::clearCachedKeys();
    manager = VQUserAccountManager::sharedInstance();
    EXPECT_EQ(manager->currentUser(), nullptr);
    EXPECT_TRUE(manager->allUserAccounts().empty());
}

// Checks that two concurrent refreshes of an expired token share a single request, get one
// callback each off the main thread, and persist the new token.
TEST_F(VQUserAccountManagerTest, RefreshOfAnExpiredTokenCallsBackExactlyOnceOffTheMainThread) {
    // A 60-second lifetime, so advancing 61 below leaves the access token expired at the server.
    server.setAccessTokenLifetime(60);
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    const auto oldToken = *account->credentials()->accessToken;
    testsupport::advance(61);
    EXPECT_FALSE(server.isAccessTokenValid(oldToken));
    // Cleared so that only requests made by the refresh are counted below.
    server.clearRequests();
    std::vector<std::string> refreshed;
    NotificationCenter::defaultCenter()->addObserver(kVQNotificationUserDidRefreshToken, nullptr,
                                                     [&](const Notification& n) { refreshed.push_back(n.name); });

    // The server holds the refresh request until both callers have asked, so
    // the second call always finds the first one under way, however the
    // threads are scheduled. The gate is shared with the server's handler,
    // which may still be waking from it when the test ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    // Runs on the server's handler thread and blocks every request until the gate opens. Both
    // refresh calls are therefore made while the first request is still under way.
    server.setRequestObserver([gate](const communityserver::RecordedRequest&) {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->open; });
        platform::MainQueue::async([] {});
    });
    AuthResults first, second;
    // Both calls return true: the second joins the refresh already running instead of starting
    // another one.
    EXPECT_TRUE(manager->refresh(account->credentials(), first.completion()));
    EXPECT_TRUE(manager->refresh(account->credentials(), second.completion()));
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    // Waits for both callbacks and the DidRefreshToken post. The pump and the counts after it
    // would catch any extra callback delivered late.
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.count() == 1 && second.count() == 1 && !refreshed.empty(); }));
    testsupport::pump();
    EXPECT_EQ(first.count(), 1u);
    EXPECT_EQ(second.count(), 1u);
    // A refresh completion is expected off the main thread, unlike the sign-in completion.
    EXPECT_FALSE(first.everOnMainThread);
    ASSERT_TRUE(first.first());
    EXPECT_EQ(first.first()->authInfo.authType, VQOAuthType::refresh);
    EXPECT_EQ(first.first()->userAccount, account);
    EXPECT_EQ(refreshed.size(), 1u);
    // Both callers were served by one token request. The sign-in page may
    // still be fetching when the counting starts, so only token requests count.
    const auto requests = server.requests();
    // Exactly one request to the token endpoint served both callers.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path.ends_with("/vapi/oauth2/token"); }),
              1);

    const auto newToken = *account->credentials()->accessToken;
    EXPECT_NE(newToken, oldToken);
    EXPECT_TRUE(server.isAccessTokenValid(newToken));
    // The account and the result hold the same refresh token after the refresh.
    EXPECT_EQ(account->credentials()->refreshToken, first.first()->userAccount->credentials()->refreshToken);

    // The stored account has the new token.
    manager.reset();
    VQUserAccountManager::resetForTesting();
    EXPECT_EQ(VQUserAccountManager::sharedInstance()->currentUser()->credentials()->accessToken, newToken);
}

// Checks that each kind of refresh failure gives one callback wrapped as RefreshFailed, with the
// expected cause, and that the user stays signed in.
TEST_F(VQUserAccountManagerTest, RefreshFailuresAreReportedOnce) {
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    // `started` is the expected return of refresh(). `domain` and `code` describe the expected
    // underlying error.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<VQOAuthCredentials>()> prepare;
        bool started;
        std::string domain;
        long code;
    };
    // The cases run in order and share state: "offline" switches the network off and "revoked"
    // switches it back on before revoking, so the revoke case reaches the server.
    const std::vector<Case> cases = {
        {"no refresh token",
         [&] {
             // A copy without a refresh token: refresh() returns false but still calls back once,
             // with unavailable.
             auto credentials = std::make_shared<VQOAuthCredentials>(*account->credentials());
             credentials->refreshToken.reset();
             return credentials;
         },
         false, std::string(kVQOAuthErrorDomain), VQOAuthErrorCode::unavailable},
        {"server down",
         [&] {
             // The next request fails with HTTP 503, which is expected to surface as OAuth
             // unknown.
             server.failNextRequests(1, 503);
             return account->credentials();
         },
         true, std::string(kVQOAuthErrorDomain), VQOAuthErrorCode::unknown},
        {"offline",
         [&] {
             Reachability::setOffline(true);
             return account->credentials();
         },
         true, std::string(kURLErrorDomain), URLError::notConnectedToInternet},
        {"revoked",
         [&] {
             Reachability::setOffline(false);
             server.revokeRefreshTokens();
             return account->credentials();
         },
         true, std::string(kVQOAuthErrorDomain), VQOAuthErrorCode::invalidGrant},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        AuthResults results;
        // prepare() runs first, so its setup takes effect before the refresh begins.
        EXPECT_EQ(manager->refresh(item.prepare(), results.completion()), item.started);
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
        testsupport::pump();
        EXPECT_EQ(results.count(), 1u);
        auto result = results.first();
        ASSERT_FALSE(result);
        // Every cause is wrapped as RefreshFailed, whatever its domain.
        ASSERT_TRUE(std::holds_alternative<UserAccountManagerError::RefreshFailed>(result.error().value));
        auto underlying = underlyingError(result.error());
        EXPECT_EQ(underlying->domain, item.domain);
        EXPECT_EQ(underlying->code, item.code);
    }
    // A failed refresh leaves the user signed in; deciding what to do is the app's.
    EXPECT_EQ(manager->currentUser(), account);
}

// Checks that a refresh which completes at the server after a logout restores neither the user,
// nor the stored file, nor the new token.
TEST_F(VQUserAccountManagerTest, ARefreshThatCrossesALogoutBringsNobodyBack) {
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    const auto oldToken = *account->credentials()->accessToken;
    const auto storedFile = VQUserAccountStore().fileFor(account->accountIdentity());
    recordNotifications();

    // The server holds the refresh until the logout is over. The logout's
    // revocation does not get through (offline, say), so the held refresh
    // still succeeds at the server.
    server.failNextRequests(1, 503, "SERVER_UNAVAILABLE", "down", "/vapi/oauth2/revoke");
    // Holds only refresh_token grant requests. The handle reports when one has arrived and lets it
    // continue on release().
    const auto held = holdRequests([](const communityserver::RecordedRequest& request) {
        return request.path == "/vapi/oauth2/token" && request.param("grant_type") == "refresh_token";
    });

    AuthResults results;
    ASSERT_TRUE(manager->refresh(account->credentials(), results.completion()));
    // The refresh has reached the server before the logout starts; it is released only after the
    // logout has returned.
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->arrived.load(); }));
    manager->logout();
    held->release();
    // Also waits until no background activity is in flight, so any late save or notification would
    // already have happened.
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1 && BackgroundActivity::inFlight() == 0; }));
    testsupport::pump();

    ASSERT_EQ(results.count(), 1u);
    ASSERT_FALSE(results.first());
    EXPECT_TRUE(std::holds_alternative<UserAccountManagerError::RefreshFailed>(results.first().error().value));
    // Only the logout's two notifications appear: no DidRefreshToken, and nobody is current
    // afterwards.
    EXPECT_EQ(notifications, (std::vector<std::string>{std::string(kVQNotificationUserWillLogout) + " current",
                                                       std::string(kVQNotificationUserDidLogout) + " none"}));
    EXPECT_EQ(manager->currentUser(), nullptr);
    EXPECT_TRUE(manager->allUserAccounts().empty());
    EXPECT_FALSE(FileManager::defaultManager().fileExists(storedFile));
    // The refreshed token was never applied to the signed-out account.
    EXPECT_EQ(account->credentials()->accessToken, oldToken);
    // A relaunch finds nobody either.
    manager.reset();
    VQUserAccountManager::resetForTesting();
    manager = VQUserAccountManager::sharedInstance();
    EXPECT_EQ(manager->currentUser(), nullptr);
    EXPECT_TRUE(manager->allUserAccounts().empty());
}

// Checks that a logout started while another is in progress posts no second pair of notifications.
TEST_F(VQUserAccountManagerTest, ConcurrentLogoutsLogOutOnce) {
    ASSERT_NE(signIn(), nullptr);
    std::atomic<int> willLogout{0};
    std::atomic<int> didLogout{0};
    // On the first WillLogout, a second logout runs on another thread and is joined while the
    // first is still inside its notification. The second call has to return without waiting for
    // the first. The counter keeps the observer from starting a third logout.
    NotificationCenter::defaultCenter()->addObserver(kVQNotificationUserWillLogout, nullptr, [&](const Notification&) {
        // A second logout, from another thread, while the first one runs.
        if (willLogout++ == 0) std::thread([this] { manager->logout(); }).join();
    });
    NotificationCenter::defaultCenter()->addObserver(kVQNotificationUserDidLogout, nullptr,
                                                     [&](const Notification&) { ++didLogout; });
    manager->logout();
    EXPECT_EQ(willLogout, 1);
    EXPECT_EQ(didLogout, 1);
    EXPECT_EQ(manager->currentUser(), nullptr);
}

// Checks that a code the server refuses, through a PKCE mismatch or reuse, ends the sign-in as
// LoginFailed with invalidGrant.
TEST_F(VQUserAccountManagerTest, RefusedOrSpoiledCodesEndTheSignIn) {
    // A code made for another PKCE challenge: the SDK's verifier does not fit it.
    AuthResults wrongVerifier;
    ASSERT_TRUE(manager->login(wrongVerifier.completion()));
    auto authorize = *manager->authorizationURL();
    // The code is bound to a fresh challenge, not the SDK's. The state comes from the SDK's
    // authorize URL, so the redirect is accepted and only the token exchange fails.
    auto foreign = server.issueAuthorizationCode(kUsername, kClientId, kRedirectUri,
                                                 VQOAuthClient::Pkce::make().challenge);
    ASSERT_TRUE(manager->handleAuthorizationRedirect(url(std::string(kRedirectUri) + "?code=" + *foreign +
                                                         "&state=" + *valueForParameterName(authorize, "state"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return wrongVerifier.count() == 1; }));
    EXPECT_EQ(oauthCode(wrongVerifier.first()), VQOAuthErrorCode::invalidGrant);
    ASSERT_TRUE(std::holds_alternative<UserAccountManagerError::LoginFailed>(wrongVerifier.first().error().value));

    // A code used once already.
    AuthResults first;
    ASSERT_TRUE(manager->login(first.completion()));
    authorize = *manager->authorizationURL();
    // This code is bound to the SDK's own challenge, so this sign-in succeeds.
    auto code = *server.issueAuthorizationCode(kUsername, kClientId, kRedirectUri,
                                               *valueForParameterName(authorize, "code_challenge"));
    ASSERT_TRUE(manager->handleAuthorizationRedirect(
        url(std::string(kRedirectUri) + "?code=" + code + "&state=" + *valueForParameterName(authorize, "state"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.count() == 1; }));
    ASSERT_TRUE(first.first());
    AuthResults replay;
    // A new sign-in is sent the already redeemed code, with the new sign-in's state.
    ASSERT_TRUE(manager->login(replay.completion()));
    authorize = *manager->authorizationURL();
    ASSERT_TRUE(manager->handleAuthorizationRedirect(
        url(std::string(kRedirectUri) + "?code=" + code + "&state=" + *valueForParameterName(authorize, "state"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return replay.count() == 1; }));
    EXPECT_EQ(oauthCode(replay.first()), VQOAuthErrorCode::invalidGrant);
    // The earlier sign-in stays.
    EXPECT_EQ(manager->currentUser(), first.first()->userAccount);
}

// Checks that only redirects carrying the current sign-in's state are handled, and that
// access_denied with that state ends the sign-in.
TEST_F(VQUserAccountManagerTest, RedirectsThatAreNotForThisSignIn) {
    // With no sign-in running, even a redirect to the right URI is not handled.
    EXPECT_FALSE(manager->handleAuthorizationRedirect(url(std::string(kRedirectUri) + "?code=x")));
    AuthResults results;
    ASSERT_TRUE(manager->login(results.completion()));
    // A URL with another host is not recognised as this sign-in's redirect.
    EXPECT_FALSE(manager->isAuthorizationRedirect(url("vellicor://elsewhere?code=x")));
    EXPECT_FALSE(manager->handleAuthorizationRedirect(url("https://community.example.test/s/")));
    // Answers without this sign-in's state are ignored: the sign-in goes on.
    for (const char* query : {"?code=x&state=forged", "?code=x", "?error=access_denied",
                              "?error=access_denied&error_description=no&state=forged"}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(manager->handleAuthorizationRedirect(url(std::string(kRedirectUri) + query)));
        testsupport::pump();
        EXPECT_EQ(results.count(), 0u);
        EXPECT_TRUE(manager->isAuthenticating());
    }
    // The sign-in that survived those attempts still completes with a valid code and the real
    // state.
    const auto authorize = *manager->authorizationURL();
    const auto code = *server.issueAuthorizationCode(kUsername, kClientId, kRedirectUri,
                                                     *valueForParameterName(authorize, "code_challenge"));
    ASSERT_TRUE(manager->handleAuthorizationRedirect(
        url(std::string(kRedirectUri) + "?code=" + code + "&state=" + *valueForParameterName(authorize, "state"))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
    EXPECT_TRUE(results.first());
    EXPECT_FALSE(manager->isAuthenticating());

    // The user refused: the page redirects with access_denied.
    AuthResults denied;
    ASSERT_TRUE(manager->login(denied.completion()));
    // A refusal carrying the real state does end the sign-in, with accessDenied.
    auto state = *valueForParameterName(*manager->authorizationURL(), "state");
    ASSERT_TRUE(manager->handleAuthorizationRedirect(
        url(std::string(kRedirectUri) + "?error=access_denied&error_description=no&state=" + state)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return denied.count() == 1; }));
    EXPECT_EQ(oauthCode(denied.first()), VQOAuthErrorCode::accessDenied);
}

// Checks that the redirect's state is percent-decoded exactly once before it is compared.
TEST_F(VQUserAccountManagerTest, TheAnswersStateIsDecodedOnce) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> escape;
        bool signsIn;
    };
    // The state's first character (a letter or digit) written as an escape.
    const auto escapeFirst = [](const std::string& state, const std::string& prefix) {
        const char* hex = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(state.front());
        return prefix + hex[byte >> 4] + hex[byte & 0xF] + state.substr(1);
    };
    const std::vector<Case> cases = {
        {"escaped once", [&](const std::string& state) { return escapeFirst(state, "%"); }, true},
        // "%2561" is "%61" once decoded: not the state, however it would read decoded again.
        {"escaped twice", [&](const std::string& state) { return escapeFirst(state, "%25"); }, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        server.clearRequests();
        AuthResults results;
        ASSERT_TRUE(manager->login(results.completion()));
        const auto authorize = *manager->authorizationURL();
        const auto state = *valueForParameterName(authorize, "state");
        const auto code = *server.issueAuthorizationCode(kUsername, kClientId, kRedirectUri,
                                                         *valueForParameterName(authorize, "code_challenge"));
        // The return value is not checked here; the outcome is judged by the callback and by the
        // token requests below.
        manager->handleAuthorizationRedirect(
            url(std::string(kRedirectUri) + "?code=" + code + "&state=" + item.escape(state)));
        if (item.signsIn) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
            EXPECT_TRUE(results.first());
        } else {
            // A bounded wait that is not asserted, so pending work can settle whether or not a
            // callback ever comes.
            testsupport::waitUntil([] { return BackgroundActivity::inFlight() == 0; }, 5);
            testsupport::pump();
            // Either no callback ran yet, or it reported a failure.
            EXPECT_FALSE(results.count() == 1 && results.first()) << "signed in with another state";
        }
        bool exchanged = false;
        // A token exchange must happen only when the state matched.
        for (const auto& request : server.requests()) exchanged |= request.path == "/vapi/oauth2/token";
        EXPECT_EQ(exchanged, item.signsIn);
        // Ends any sign-in still pending so the next case can start a new one.
        manager->stopCurrentAuthentication();
        testsupport::pump();
    }
}

// Checks that a login with a bad client id or redirect URI fails at once with a matching OAuth
// code.
TEST_F(VQUserAccountManagerTest, LoginNeedsItsSettings) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        long code;
    };
    const std::vector<Case> cases = {
        {"no client id", [&] { manager->setOauthClientId(""); }, VQOAuthErrorCode::invalidClientId},
        {"no redirect URI", [&] { manager->setOauthCompletionUrl("not a URL"); }, VQOAuthErrorCode::invalidRequest},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Both settings are restored before each case spoils one, since the cases share the
        // manager.
        manager->setOauthClientId(kClientId);
        manager->setOauthCompletionUrl(kRedirectUri);
        item.spoil();
        AuthResults results;
        // login() returns false but still reports the error once through the completion.
        EXPECT_FALSE(manager->login(results.completion()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
        EXPECT_EQ(oauthCode(results.first()), item.code);
        EXPECT_FALSE(manager->isAuthenticating());
    }
}

// Checks that a login is refused with unavailable while a gate window is shown, with no screen and
// no notification, and works once the gate is hidden.
TEST_F(VQUserAccountManagerTest, NoSignInStartsWhileAGatesWindowIsShown) {
    showMainWindow();
    recordNotifications();
    const auto gate = showGateWindow();

    AuthResults refused;
    EXPECT_FALSE(manager->login(refused.completion()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return refused.count() == 1; }));
    EXPECT_EQ(oauthCode(refused.first()), VQOAuthErrorCode::unavailable);
    EXPECT_FALSE(manager->isAuthenticating());
    EXPECT_FALSE(manager->loginViewController());
    // Not even WillShowAuthView is posted when the sign-in is refused.
    EXPECT_TRUE(notifications.empty()) << "no login screen is announced";
    const auto auth = VQSDKWindowManager::sharedManager()->authWindow();
    // An auth window may exist, but it must not be shown.
    EXPECT_FALSE(auth && auth->window() && auth->window()->isShown()) << "the sign-in window stays away";

    // Once the gate has gone, the sign-in comes up as ever.
    gate->setHidden(true);
    AuthResults later;
    EXPECT_TRUE(manager->login(later.completion()));
    EXPECT_TRUE(manager->isAuthenticating());
    manager->stopCurrentAuthentication();
    testsupport::pump();
}

// Checks that a gate appearing over an open login screen hides it and defers completion of the
// sign-in until the gate is gone.
TEST_F(VQUserAccountManagerTest, AGateThatComesOverTheLoginScreenHidesItAndHoldsTheSignInUntilItGoes) {
    showMainWindow();
    recordNotifications();
    AuthResults results;
    ASSERT_TRUE(manager->login(results.completion()));
    const auto auth = VQSDKWindowManager::sharedManager()->authWindow();
    const auto webView = manager->loginViewController()->oauthView();
    ASSERT_NE(webView, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !webView->isLoading() && webView->title() == "Login | Community"; }));
    ASSERT_TRUE(auth->window()->isShown());

    // A gate comes up afterwards (a required update found by a later lookup).
    const auto gate = showGateWindow();
    // The sign-in window is hidden and the gate is the front-most visible window.
    EXPECT_FALSE(auth->window()->isShown()) << "no sign-in window stands over the gate";
    EXPECT_EQ(ui::Window::visibleWindows().back(), gate);

    // The sign-in page goes on by itself behind the gate: its form is
    // submitted and its redirect brings a code.
    webView->followLink(url(std::string("https://") + kHost +
                            "/vapi/oauth2/authorize/login?username=alice%40example.test&password=" + kPassword),
                        web::NavigationType::formSubmitted, false);
    // Detects the point where the sign-in has its code and is waiting, through the message that
    // the SDK writes to its log component.
    const auto held = [] {
        return LogSink::readAll(kVQCoreComponentName).value_or("").find("The sign-in waits for the gates over the app.") !=
               std::string::npos;
    };
    ASSERT_TRUE(testsupport::waitUntil(held));
    testsupport::pump();
    EXPECT_EQ(results.count(), 0u) << "no sign-in completes behind the gate";
    EXPECT_EQ(manager->currentUser(), nullptr);
    // No DidLogIn was recorded while the gate stood in front.
    EXPECT_TRUE(std::ranges::find(notifications, std::string(kVQNotificationUserDidLogIn) + " current") ==
                notifications.end());
    EXPECT_TRUE(manager->isAuthenticating());

    // The gate goes: the sign-in that waited completes.
    gate->setHidden(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
    ASSERT_TRUE(results.first()) << localizedDescription(results.first().error());
    EXPECT_EQ(manager->currentUser(), results.first()->userAccount);
    testsupport::pump();
    EXPECT_FALSE(manager->isAuthenticating());
    EXPECT_FALSE(auth->window()->isShown());
}

// Checks that stopping a sign-in, or tapping a login screen's back button, reports Cancelled to
// each joined caller.
TEST_F(VQUserAccountManagerTest, StoppingOrCancellingASignInReportsCancelledToEveryCaller) {
    AuthResults first, joined;
    ASSERT_TRUE(manager->login(first.completion()));
    // The second login joins the one already running, so one stop has to answer both callers.
    ASSERT_TRUE(manager->login(joined.completion()));
    std::optional<bool> stopped;
    // The callback gets true when a sign-in was stopped; the second stop below gets false because
    // none is running.
    manager->stopCurrentAuthentication([&](bool value) { stopped = value; });
    EXPECT_EQ(stopped, true);
    testsupport::pump();
    ASSERT_EQ(first.count(), 1u);
    ASSERT_EQ(joined.count(), 1u);
    EXPECT_TRUE(std::holds_alternative<UserAccountManagerError::Cancelled>(first.first().error().value));
    manager->stopCurrentAuthentication([&](bool value) { stopped = value; });
    EXPECT_EQ(stopped, false);

    // The back button of a screen that offers one runs the cancellation handler.
    struct BackScreen : VQLoginViewController {
        bool shouldShowBackButton() override { return true; }
    };
    auto config = VQSDKLoginViewControllerConfig::create();
    // Makes the manager build its login screen as a BackScreen.
    config->loginViewControllerCreationBlock = [] { return ui::makeController<BackScreen>(); };
    manager->setLoginViewControllerConfig(config);
    int cancelled = 0;
    // The handler both counts the tap and stops the sign-in; the Cancelled result comes from that
    // stop.
    manager->setAuthCancelledByUserHandlerBlock([&] {
        ++cancelled;
        manager->stopCurrentAuthentication();
    });
    AuthResults backed;
    ASSERT_TRUE(manager->login(backed.completion()));
    auto screen = manager->loginViewController();
    ASSERT_NE(std::dynamic_pointer_cast<BackScreen>(screen), nullptr);
    auto& left = screen->navigationItem().leftBarButtonItems;
    ASSERT_EQ(left.size(), 1u);
    // No pump is needed: the tap, the handler and the completion run synchronously, as the checks
    // right after show.
    EXPECT_TRUE(left.front()->simulateTap());
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(backed.count(), 1u);
    EXPECT_TRUE(std::holds_alternative<UserAccountManagerError::Cancelled>(backed.first().error().value));
}

// Checks command recognition and validation, then a consented command whose code the service
// provider can redeem itself.
TEST_F(VQUserAccountManagerTest, ServiceProviderCommandsGetACodeForTheCurrentUser) {
    registerClients();
    auto root = showMainWindow();
    AuthResults notACommand;
    // A URL that is not an identity-provider command returns false and reports
    // InvalidIdentityProviderCommand.
    EXPECT_FALSE(manager->handleIdentityProviderCommand(url("vellicor://open?page=home"), Json::object(),
                                                        notACommand.completion()));
    testsupport::pump();
    ASSERT_EQ(notACommand.count(), 1u);
    EXPECT_TRUE(std::holds_alternative<UserAccountManagerError::InvalidIdentityProviderCommand>(
        notACommand.first().error().value));

    AuthResults malformed;
    // A recognised command without redirect, state or challenge returns true but fails with
    // invalidRequest, and no alert is shown.
    EXPECT_TRUE(manager->handleIdentityProviderCommand(url("vellicor://idp?vqidp=sp_login&client_id=sp"),
                                                       Json::object(), malformed.completion()));
    testsupport::pump();
    ASSERT_EQ(malformed.count(), 1u);
    EXPECT_EQ(oauthCode(malformed.first()), VQOAuthErrorCode::invalidRequest);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    auto account = signIn();
    ASSERT_NE(account, nullptr);
    const auto pkce = VQOAuthClient::Pkce::make();
    AuthResults handled;
    // The state "a%2541" decodes once to "a%41", which is what the service provider must receive
    // back.
    EXPECT_TRUE(manager->handleIdentityProviderCommand(serviceProviderCommand(pkce.challenge, "a%2541"),
                                                       Json::object(), handled.completion()));
    testsupport::pump();
    // The consent alert is answered with Allow before any code is requested.
    tap(root, VQUserAccountManager::kConsentAllowTitle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return handled.count() == 1; }));
    ASSERT_TRUE(handled.first()) << localizedDescription(handled.first().error());
    EXPECT_EQ(handled.first()->userAccount, account);
    EXPECT_EQ(handled.first()->authInfo.authType, VQOAuthType::identityProvider);
    const auto& opened = ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    // The code went to the service provider's own scheme.
    EXPECT_EQ(opened[0].url.scheme(), "spapp");
    // Handed on as it came, decoded once.
    EXPECT_EQ(valueForParameterName(opened[0].url, "state"), "a%41");
    // The service provider can exchange the code with its own verifier.
    auto code = valueForParameterName(opened[0].url, "code");
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(serviceProviderRedeems(*code, pkce.verifier));
}

// Checks that a command is served only after Allow, including when the command comes from a worker
// thread.
TEST_F(VQUserAccountManagerTest, AServiceProviderCommandIsServedOnlyWithTheUsersConsent) {
    registerClients();
    auto root = showMainWindow();
    ASSERT_NE(signIn(), nullptr);
    const auto challenge = VQOAuthClient::Pkce::make().challenge;
    struct Case {
        const char* name;
        bool fromWorkerThread;
        std::function<void(ui::AlertController&)> answer;
        bool allowed;
    };
    // Dismissing the alert counts as a refusal. The worker-thread cases show that the call returns
    // on the worker, while the alert appears only once the main thread runs.
    const std::vector<Case> cases = {
        {"denied", false, [](ui::AlertController& alert) { EXPECT_TRUE(alert.simulateTapAction("Deny")); }, false},
        {"dismissed", false, [](ui::AlertController& alert) { alert.dismiss(false); }, false},
        {"denied, asked from a worker thread", true,
         [](ui::AlertController& alert) { EXPECT_TRUE(alert.simulateTapAction("Deny")); }, false},
        {"allowed, asked from a worker thread", true,
         [](ui::AlertController& alert) { EXPECT_TRUE(alert.simulateTapAction("Allow")); }, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Baseline count, since opened URLs accumulate across the cases.
        const auto openedBefore = ui::Application::shared().openedURLs().size();
        AuthResults results;
        const auto command = serviceProviderCommand(challenge, "s1");
        if (item.fromWorkerThread) {
            std::thread([&] {
                EXPECT_TRUE(manager->handleIdentityProviderCommand(command, Json::object(), results.completion()));
            }).join();
            // The alert waits for the main thread.
            EXPECT_EQ(root->presentedViewController(), nullptr);
        } else {
            EXPECT_TRUE(manager->handleIdentityProviderCommand(command, Json::object(), results.completion()));
        }
        testsupport::pump();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
        ASSERT_NE(alert, nullptr);
        // The alert names the client and the host its answer goes to.
        const auto text = alert->title.value_or("") + " " + alert->message.value_or("");
        // The consent text has to name the client id and the redirect's host, "done".
        EXPECT_NE(text.find("sp-app"), std::string::npos) << text;
        EXPECT_NE(text.find("done"), std::string::npos) << text;
        EXPECT_EQ(results.count(), 0u);

        answer(root, item.answer);
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
        // The completion arrives on the main thread even when the command came from a worker.
        EXPECT_TRUE(results.everOnMainThread);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        const auto& opened = ui::Application::shared().openedURLs();
        if (item.allowed) {
            ASSERT_TRUE(results.first()) << localizedDescription(results.first().error());
            ASSERT_EQ(opened.size(), openedBefore + 1);
            EXPECT_TRUE(valueForParameterName(opened.back().url, "code").has_value());
        } else {
            ASSERT_FALSE(results.first());
            EXPECT_TRUE(std::holds_alternative<UserAccountManagerError::AuthenticationFailed>(
                results.first().error().value));
            // A refusal gives AuthenticationFailed with an accessDenied cause, and nothing is
            // opened.
            EXPECT_EQ(oauthCode(results.first()), VQOAuthErrorCode::accessDenied);
            EXPECT_EQ(opened.size(), openedBefore);
        }
    }
}

// Checks the flow started from this app: failures before it starts, the start URL, a look-alike
// answer, the matching answer, its reuse, and a service provider that cannot be opened.
TEST_F(VQUserAccountManagerTest, IdentityProviderInitiatedSignInOfAServiceProvider) {
    registerClients();
    auto root = showMainWindow();
    // The client id, redirect URI and scopes match the client registered as sp-app.
    const SPConfig config("sp-app", "spapp://done", {"api", "web", "refresh_token"}, "AB12.com.example.shared");
    std::vector<std::string> events;
    auto status = [&](VQSPLoginStatus value) { events.push_back("status " + description(value)); };
    auto failure = [&](VQSPLoginError error) { events.push_back("failure " + description(error)); };
    // With nobody signed in, the flow fails at once with noUserSignedIn.
    manager->kickOffIDPInitiatedLoginFlow(config, status, failure);
    testsupport::pump();
    EXPECT_EQ(events, std::vector<std::string>{"failure noUserSignedIn"});

    ASSERT_NE(signIn(), nullptr);
    events.clear();
    // An empty client id gives invalidServiceProviderConfig.
    manager->kickOffIDPInitiatedLoginFlow(SPConfig("", "spapp://done", {}, std::nullopt), status, failure);
    testsupport::pump();
    EXPECT_EQ(events, std::vector<std::string>{"failure invalidServiceProviderConfig"});

    // The service provider's app is asked to start: a start request, no code.
    events.clear();
    // A valid flow only opens the service provider with the start command and a state; no code or
    // verifier is sent.
    manager->kickOffIDPInitiatedLoginFlow(config, status, failure);
    testsupport::pump();
    const auto& opened = ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    const auto start = opened[0].url;
    EXPECT_EQ(start.scheme(), "spapp");
    EXPECT_EQ(start.host(), "done");
    EXPECT_EQ(valueForParameterName(start, VQUserAccountManager::kIdentityProviderCommandKey),
              VQUserAccountManager::kIdentityProviderInitiatedCommand);
    EXPECT_EQ(valueForParameterName(start, "client_id"), "sp-app");
    EXPECT_FALSE(valueForParameterName(start, "code").has_value());
    EXPECT_FALSE(valueForParameterName(start, "code_verifier").has_value());
    // The state is what links the service provider's later answer to this flow.
    const auto state = valueForParameterName(start, "state");
    ASSERT_TRUE(state && !state->empty());
    EXPECT_TRUE(events.empty());

    // A command with the flow's state but another redirect is not the flow's
    // answer: the user is asked, and says no.
    const auto pkce = VQOAuthClient::Pkce::make();
    AuthResults foreign;
    // The same state with another redirect is not treated as the flow's answer. It needs consent
    // like any command, and is denied here.
    EXPECT_TRUE(manager->handleIdentityProviderCommand(serviceProviderCommand(pkce.challenge, *state, "evil%3A%2F%2Fx"),
                                                       Json::object(), foreign.completion()));
    testsupport::pump();
    tap(root, VQUserAccountManager::kConsentDenyTitle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return foreign.count() == 1; }));
    EXPECT_FALSE(foreign.first());
    EXPECT_EQ(opened.size(), 1u);

    // The service provider answers with its own command and challenge: served
    // without asking, the code going to the answer's redirect.
    AuthResults answered;
    // The matching answer is served without an alert and reports three statuses in order.
    EXPECT_TRUE(manager->handleIdentityProviderCommand(serviceProviderCommand(pkce.challenge, *state), Json::object(),
                                                       answered.completion()));
    testsupport::pump();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.size() == 3 && answered.count() == 1; }));
    EXPECT_EQ(events, (std::vector<std::string>{"status authCodeRequested", "status authCodeReceived",
                                                 "status serviceProviderOpened"}));
    ASSERT_TRUE(answered.first()) << localizedDescription(answered.first().error());
    ASSERT_EQ(opened.size(), 2u);
    const auto callback = opened[1].url;
    EXPECT_EQ(callback.scheme(), "spapp");
    EXPECT_EQ(valueForParameterName(callback, "state"), state);
    EXPECT_FALSE(valueForParameterName(callback, "code_verifier").has_value());
    auto code = valueForParameterName(callback, "code");
    ASSERT_TRUE(code.has_value());
    // The service provider redeems it with the verifier that never left it.
    EXPECT_TRUE(serviceProviderRedeems(*code, pkce.verifier));

    // The flow is over: the same answer again is a command like any other.
    AuthResults again;
    // Once the flow is over, the same state no longer skips consent.
    EXPECT_TRUE(manager->handleIdentityProviderCommand(serviceProviderCommand(pkce.challenge, *state), Json::object(),
                                                       again.completion()));
    testsupport::pump();
    tap(root, VQUserAccountManager::kConsentDenyTitle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.count() == 1; }));
    EXPECT_FALSE(again.first());

    // The service provider cannot be opened.
    events.clear();
    // A responder that refuses to open makes the flow fail with serviceProviderUnavailable.
    ui::Application::shared().setOpenURLResponder([](const Url&) { return false; });
    manager->kickOffIDPInitiatedLoginFlow(config, status, failure);
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events.back(), "failure serviceProviderUnavailable");
}

// Checks that a pending service-provider flow fails with noUserSignedIn when its user signs out,
// and that a late answer then needs consent.
TEST_F(VQUserAccountManagerTest, APendingServiceProviderSignInEndsWithItsUser) {
    registerClients();
    auto root = showMainWindow();
    const SPConfig config("sp-app", "spapp://done", {"api", "web", "refresh_token"}, "AB12.com.example.shared");
    // Covers both nobody being signed in when the late answer comes and a second user having
    // signed in by then.
    const struct {
        const char* name;
        bool nextUserSignsIn;
    } cases[] = {
        {"signed out, nobody signed in when the answer comes", false},
        {"signed out, then another user signed in", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(signIn(), nullptr);
        std::vector<std::string> events;
        manager->kickOffIDPInitiatedLoginFlow(
            config, [&](VQSPLoginStatus value) { events.push_back("status " + description(value)); },
            [&](VQSPLoginError error) { events.push_back("failure " + description(error)); });
        testsupport::pump();
        const auto& opened = ui::Application::shared().openedURLs();
        ASSERT_FALSE(opened.empty());
        const auto state = valueForParameterName(opened.back().url, "state");
        ASSERT_TRUE(state.has_value());
        const auto openedBefore = opened.size();

        // Alice signs out before the service provider answers: her flow ends
        // with her, and its row hears so at once.
        manager->logout();
        testsupport::pump();
        EXPECT_EQ(events, std::vector<std::string>{"failure noUserSignedIn"});
        if (c.nextUserSignsIn) {
            // A second user signs in before the late answer arrives.
            ASSERT_NE(signInBob(), nullptr);
        }

        // The late answer is no longer the flow's: it is a command like any
        // other, asked of whoever is present, who says no.
        const auto pkce = VQOAuthClient::Pkce::make();
        AuthResults late;
        EXPECT_TRUE(manager->handleIdentityProviderCommand(serviceProviderCommand(pkce.challenge, *state),
                                                           Json::object(), late.completion()));
        testsupport::pump();
        // Whoever is present is asked, and denies.
        tap(root, VQUserAccountManager::kConsentDenyTitle);
        ASSERT_TRUE(testsupport::waitUntil([&] { return late.count() == 1; }));
        EXPECT_FALSE(late.first());
        EXPECT_EQ(opened.size(), openedBefore) << "no code went anywhere";
        // No further status or failure reaches the ended flow.
        EXPECT_EQ(events.size(), 1u);
        // Signs out any remaining user so the next case's signIn starts from a clean state.
        if (manager->currentUser()) manager->logout();
    }
}

// Checks that a code for a command the user allowed is not delivered when the user signed out
// while it was being fetched.
TEST_F(VQUserAccountManagerTest, ACodeThatArrivesAfterItsUserSignedOutOpensNothing) {
    registerClients();
    auto root = showMainWindow();
    ASSERT_NE(signIn(), nullptr);
    // The sign-in service holds the code until the user has signed out.
    const auto held = holdRequests([](const communityserver::RecordedRequest& request) {
        return request.path.starts_with("/vapi/oauth2/authorize") && request.param("client_id") == "sp-app";
    });

    const auto openedBefore = ui::Application::shared().openedURLs().size();
    AuthResults results;
    EXPECT_TRUE(manager->handleIdentityProviderCommand(
        serviceProviderCommand(VQOAuthClient::Pkce::make().challenge, "s1"), Json::object(), results.completion()));
    testsupport::pump();
    tap(root, VQUserAccountManager::kConsentAllowTitle);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->arrived.load(); }));
    manager->logout();
    held->release();
    // Waits for the callback and for background work to settle, so a late open would already have
    // happened.
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1 && BackgroundActivity::inFlight() == 0; }));
    testsupport::pump();
    EXPECT_FALSE(results.first());
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), openedBefore);
}

// Checks that the developer menu's account actions follow sign-in.
TEST_F(VQUserAccountManagerTest, TheDeveloperMenuSeesTheCurrentUser) {
    auto actions = VeltraneSDKManager::accountActions();
    // hasCurrentUser must be set before it is called.
    ASSERT_TRUE(actions.hasCurrentUser);
    EXPECT_FALSE(actions.hasCurrentUser());
    ASSERT_NE(signIn(), nullptr);
    EXPECT_TRUE(VeltraneSDKManager::accountActions().hasCurrentUser());
    // The description uses the fixed user and org ids.
    EXPECT_EQ(VeltraneSDKManager::accountActions().currentUserDescription(),
              "<VQUserAccount userId=0US000000000001AAA orgId=0OR000000000001AAA>");
}

// Checks error codes, descriptions and bridging to Error for each case of UserAccountManagerError.
TEST(UserAccountManagerErrorTest, TheFirstThreeCasesCarryTheirCause) {
    const Error cause = makeOAuthError(VQOAuthErrorCode::invalidGrant, "expired access/refresh token");
    // The number 2 maps to the refresh auth type, and an unknown value such as 99 maps to unknown.
    const VQOAuthInfo refreshInfo(2);
    EXPECT_EQ(refreshInfo.authType, VQOAuthType::refresh);
    EXPECT_EQ(VQOAuthInfo(99).authType, VQOAuthType::unknown);
    struct Case {
        UserAccountManagerError error;
        long code;
        bool carriesCause;
        const char* description;
    };
    // Codes run 0 to 4 in order, and only the first three wrap a cause.
    const std::vector<Case> cases = {
        {UserAccountManagerError::loginFailed(cause), 0, true, "Login failed: expired access/refresh token"},
        {UserAccountManagerError::refreshFailed(cause, refreshInfo), 1, true,
         "Token refresh failed: expired access/refresh token"},
        {UserAccountManagerError::authenticationFailed(cause, refreshInfo), 2, true,
         "Authentication failed: expired access/refresh token"},
        {UserAccountManagerError::cancelled(), 3, false, "Authentication was cancelled."},
        {UserAccountManagerError::invalidIdentityProviderCommand(), 4, false,
         "The URL is not an identity-provider command."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.description);
        EXPECT_EQ(errorCode(item.error), item.code);
        EXPECT_EQ(localizedDescription(item.error), item.description);
        EXPECT_EQ(underlyingError(item.error).has_value(), item.carriesCause);
        // The bridged error keeps the manager's domain and code, and has an underlying-error entry
        // only when there is a cause.
        auto bridged = asError(item.error);
        EXPECT_EQ(bridged.domain, kVQUserAccountManagerErrorDomain);
        EXPECT_EQ(bridged.code, item.code);
        EXPECT_EQ(bridged.userInfo.contains(std::string(kUnderlyingErrorKey)), item.carriesCause);
    }
    // The cause made with invalidGrant comes back with code 672.
    EXPECT_EQ(underlyingError(cases[0].error)->code, 672);
}

// Checks custom-attribute order, round-tripping with non-string keys, and rejection of incomplete
// identity answers.
TEST(VQIdDataTest, CustomAttributesKeepTheirOrderAndAnyKeys) {
    auto parsed = VQIdData::fromIdentityAnswer(dataFromString(
        R"({"user_id": "0USX", "org_id": "0ORX", "custom_attributes": {"Zeta": "1", "alpha": {"n": 2}}})"));
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->customAttributes->size(), 2u);
    EXPECT_EQ((*parsed->customAttributes)[0], (std::pair<Json, Json>{"Zeta", "1"}));
    EXPECT_EQ((*parsed->customAttributes)[1].second, (Json{{"n", 2}}));

    VQIdData withOtherKeys = *parsed;
    // A numeric key, which a JSON object cannot hold, must still survive the toJson/fromJson round
    // trip.
    withOtherKeys.customAttributes->push_back({Json(7), Json("seven")});
    auto restored = VQIdData::fromJson(withOtherKeys.toJson());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, withOtherKeys);

    // An array, an empty object, an answer without org_id, and text that is not JSON are all
    // rejected.
    for (const char* bad : {"[]", "{}", R"({"user_id": "0USX"})", "not json"}) {
        EXPECT_FALSE(VQIdData::fromIdentityAnswer(dataFromString(bad)).has_value()) << bad;
    }
}

} // namespace
