/*
 * Tests the bootstrap step that gives the SDK the package's boot configuration, writes the OAuth
 * client settings, installs the app's login screen factory and, when asked, refreshes a signed-in
 * user's session. The first fixture builds a Context whose account manager is a
 * RecordingAccountManager, starts a step with a mode and a refresh flag, and appends each way it
 * ends to `ended`. Refresh requests stay pending until a test answers them from a worker thread.
 * Work the step queues runs only when the main queue is pumped. A second fixture runs the same
 * step against the SDK's own account manager and a loopback server.
 */
#include "VellicorApp/Shell/BootstrapCoordinator.hpp"

#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Shell/LoginViewController.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Shell/AppAccountFixture.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

using namespace vellicor;
namespace veltrane = platform::veltrane;

namespace {

/// An account manager that keeps the OAuth settings and the login
/// configuration it is given, and answers a refresh only when the test says
/// so, from a thread of its own as the SDK does.
class RecordingAccountManager : public hybridtest::FakeUserAccountManager {
public:
    // The overrides only store and return what the step writes, so tests can compare the values
    // with the boot configuration. The "previous-…" defaults show whether the step overwrote or
    // emptied them.
    std::string oauthClientID() const override { return clientID; }
    void setOAuthClientID(std::string value) override { clientID = std::move(value); }
    std::string oauthCompletionURL() const override { return completionURL; }
    void setOAuthCompletionURL(std::string value) override { completionURL = std::move(value); }
    std::shared_ptr<veltrane::VQSDKLoginViewControllerConfig> loginViewControllerConfig() const override {
        return loginConfig;
    }
    void setLoginViewControllerConfig(std::shared_ptr<veltrane::VQSDKLoginViewControllerConfig> config) override {
        loginConfig = std::move(config);
    }

    /// Answers the pending refresh from a new thread and waits for that thread.
    void answerFromWorker(veltrane::VQAuthResult result) {
        // Requires exactly one pending refresh. Because this is a void helper, a failed ASSERT
        // returns only from this method, not from the calling test.
        ASSERT_EQ(pendingLogins.size(), 1u);
        // The completion is taken out and the list cleared before it runs, so the list is already
        // empty while the worker calls it.
        auto completion = std::move(pendingLogins.front());
        pendingLogins.clear();
        // Starts as true, so the expectation below passes only if the worker actually recorded
        // that it ran off the main thread.
        std::atomic<bool> onMain{true};
        // Captures by reference, which holds because join() below keeps completion, result and
        // onMain alive until the worker finishes.
        std::thread worker([&] {
            onMain = platform::MainQueue::isMainThread();
            completion(std::move(result));
            completion = nullptr; // released on the worker, as the SDK does
        });
        worker.join();
        EXPECT_FALSE(onMain);
    }

    // Non-empty starting values, so an emptied or overwritten setting is visible.
    std::string clientID = "previous-client";
    std::string completionURL = "previous://redirect";
    std::shared_ptr<veltrane::VQSDKLoginViewControllerConfig> loginConfig =
        veltrane::VQSDKLoginViewControllerConfig::create();
};

/// The step's own log lines at a level.
std::vector<std::string> logs(const char* level) {
    // Keeps only lines with the step's prefix, so log lines from other components do not change
    // the counts the tests check.
    std::vector<std::string> found;
    for (const auto& text : apptest::appLogTexts(level)) {
        if (text.starts_with("BootstrapCoordinator: ")) found.push_back(text);
    }
    return found;
}

class BootstrapCoordinatorTest : public apptest::AppTest {
protected:
    // Points the bundle at the sample resources, then builds the context over the same package
    // before any step starts.
    void SetUp() override {
        platform::Bundle::setMainBundlePath(apptest::sampleResources());
        useContext(apptest::sampleResources());
        Logger::configureLogLevel();
    }
    void TearDown() override {
        // A step the test let go of must not keep the context alive.
        testsupport::pump();
        apptest::AppTest::TearDown();
    }

    // Builds a fresh Context whose account manager is the shared `accounts`, so each context
    // records into the same fake. setStackForTesting makes this context the current one. A second
    // call replaces `context`.
    void useContext(const std::filesystem::path& package) {
        platform::Bundle::setMainBundlePath(package);
        Context::Dependencies dependencies;
        dependencies.veltraneSDKManager =
            VeltraneSDKManagerAdapter::create(veltrane::VeltraneSDKManager::sharedManager());
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = ApplicationBundle::create(platform::Bundle::atPath(package));
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        context = Context::create(std::move(dependencies));
        AppContext::setStackForTesting({context});
    }

    /// Starts a step and records how it ends.
    void start(AppMode mode, bool refresh) {
        // Each call clears the record and replaces `step`, so `ended.size()` counts how often this
        // start's completion ran: 1 means it ended once, 0 means it is still waiting.
        ended.clear();
        step = BootstrapCoordinator::create(mode, refresh);
        step->start([this](const std::optional<FlowCoordinatorError>& error) { ended.push_back(error); });
    }

    std::shared_ptr<RecordingAccountManager> accounts = std::make_shared<RecordingAccountManager>();
    std::shared_ptr<Context> context;
    std::shared_ptr<BootstrapCoordinator> step;
    std::vector<std::optional<FlowCoordinatorError>> ended;
};

// With no refresh asked, the step ends at once without error.
TEST_F(BootstrapCoordinatorTest, HandsTheSDKTheBootConfigurationAndTheAppsLoginScreen) {
    start(AppMode::normal, false);

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    // The boot configuration comes from the sample package's bootconfig.json.
    const auto boot = context->veltraneSDKManager->bootConfig();
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->remoteAccessConsumerKey(), "vellicor-community-client");
    EXPECT_FALSE(boot->shouldAuthenticate()) << "the package asks for it; the step turns it off";
    EXPECT_EQ(accounts->clientID, "vellicor-community-client");
    EXPECT_EQ(accounts->completionURL, "vellicor://auth/success");

    // Each login screen is a new one of the app's own.
    ASSERT_TRUE(accounts->loginConfig->loginViewControllerCreationBlock);
    // The block is called twice to check that it builds a new login screen each time rather than
    // returning a shared one.
    const auto first = accounts->loginConfig->loginViewControllerCreationBlock();
    const auto second = accounts->loginConfig->loginViewControllerCreationBlock();
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(first));
    EXPECT_NE(first, second);

    // Without a login configuration the step makes one.
    accounts->loginConfig = nullptr;
    // Runs the step again after the configuration was removed, so the step must create one before
    // it can set the factory.
    start(AppMode::normal, false);
    ASSERT_TRUE(accounts->loginConfig);
    EXPECT_TRUE(accounts->loginConfig->loginViewControllerCreationBlock);
}

TEST_F(BootstrapCoordinatorTest, WithoutABootConfigurationTheClientSettingsAreEmptied) {
    // Works on a copy, so removing bootconfig.json leaves the shared sample package unchanged.
    const auto package = apptest::copyPackage();
    std::filesystem::remove(package / "bootconfig.json");
    useContext(package);
    // A stale configuration is set first, so the test shows that the step clears it rather than
    // leaving it in place.
    context->veltraneSDKManager->setBootConfig(veltrane::VQHybridViewConfig::create(
        platform::Json{{"remoteAccessConsumerKey", "stale"}, {"shouldAuthenticate", true}}));

    start(AppMode::normal, true); // nobody signed in: no refresh either

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    EXPECT_EQ(context->veltraneSDKManager->bootConfig(), nullptr);
    EXPECT_EQ(accounts->clientID, "");
    EXPECT_EQ(accounts->completionURL, "");
    // No user is set, so no refresh is requested even though one was asked for.
    EXPECT_TRUE(accounts->calls.empty());
}

TEST_F(BootstrapCoordinatorTest, RefreshesOnlyASignedInUserWhenAsked) {
    // `refreshes` expects exactly one "refresh" call, and `missingCredentials` expects the step to
    // end with that error instead.
    struct Case {
        const char* name;
        bool signedIn;
        bool withCredentials;
        bool refresh;
        bool refreshes;
        bool missingCredentials;
    };
    const Case cases[] = {
        {"signed out, refresh asked", false, false, true, false, false},
        {"signed in, refresh not asked", true, true, false, false, false},
        {"signed in without credentials, refresh not asked", true, false, false, false, false},
        {"signed in without credentials, refresh asked", true, false, true, false, true},
        {"signed in, refresh asked", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `accounts` is shared by all cases, so recorded calls and a pending login left by the
        // previous case are cleared first.
        accounts->calls.clear();
        accounts->pendingLogins.clear();
        // Three states: no user, a user with the sample credentials, or a user created with null
        // credentials.
        accounts->user = !c.signedIn         ? nullptr
                         : c.withCredentials ? veltrane::VQUserAccount::create(apptest::sampleCredentials())
                                             : veltrane::VQUserAccount::create(nullptr);
        start(AppMode::normal, c.refresh);
        // Runs any work the step queued on the main queue before checking.
        testsupport::pump();

        EXPECT_EQ(accounts->calls, c.refreshes ? std::vector<std::string>{"refresh"} : std::vector<std::string>{});
        // A refresh leaves the step waiting. Its pending login is dropped by the next case's
        // clear.
        if (c.refreshes) {
            EXPECT_TRUE(ended.empty()) << "waits for the answer";
            continue;
        }
        ASSERT_EQ(ended.size(), 1u);
        // Trace for "signed in without credentials, refresh asked": no refresh call is made, and
        // the step ends once with missingCredentialsForSessionRefresh.
        if (c.missingCredentials) {
            ASSERT_TRUE(ended[0]);
            EXPECT_EQ(ended[0]->kind(), FlowCoordinatorError::Case::missingCredentialsForSessionRefresh);
            EXPECT_EQ(localizedDescription(*ended[0]),
                      "Your session can't be refreshed because your credentials aren't available.");
        } else {
            EXPECT_FALSE(ended[0]);
        }
    }
}

TEST_F(BootstrapCoordinatorTest, ARefreshAnsweredOnAWorkerThreadEndsTheStepOnTheMainQueue) {
    const auto before = veltrane::VQUserAccount::create(apptest::sampleCredentials());
    const auto after = veltrane::VQUserAccount::create(apptest::sampleCredentials());
    accounts->user = before;
    start(AppMode::normal, true);
    std::weak_ptr<BootstrapCoordinator> weakStep = step;
    step.reset(); // the owner lets go; the pending refresh keeps the step

    // The answer arrives on a worker. Until the main queue is pumped, the step has not ended and
    // the current user has not changed.
    accounts->answerFromWorker(veltrane::VQAuthSuccess{after, veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    EXPECT_TRUE(ended.empty()) << "nothing happens off the main queue";
    EXPECT_EQ(accounts->user, before);
    // The step's owner has released it, so only the pending refresh holds it at this point.
    EXPECT_FALSE(weakStep.expired());

    // Pumping runs the queued completion: the step ends, takes the refreshed account, and is then
    // released.
    testsupport::pump();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    EXPECT_EQ(accounts->user, after) << "the refreshed account is the current one";
    EXPECT_TRUE(weakStep.expired()) << "released once answered";
    EXPECT_EQ(logs("INFO").back(), "BootstrapCoordinator: Successfully performed proactive auth session refresh");
    EXPECT_TRUE(logs("ERROR").empty());
}

TEST_F(BootstrapCoordinatorTest, ARefreshAnsweredJustBeforeItsUserSignedOutBringsNobodyBack) {
    accounts->user = veltrane::VQUserAccount::create(apptest::sampleCredentials());
    start(AppMode::normal, true);
    // The answer is delivered before the sign-out, but it is handled only at the pump below, after
    // the user is gone.
    accounts->answerFromWorker(veltrane::VQAuthSuccess{veltrane::VQUserAccount::create(apptest::sampleCredentials()),
                                                       veltrane::VQOAuthInfo(veltrane::VQOAuthType::refresh)});
    // The user signs out before the main queue takes the answer up.
    UserSession::end();
    accounts->user = nullptr;
    testsupport::pump();

    // After the pump the user stays null, the step still ends without error, and one error line is
    // logged.
    EXPECT_EQ(accounts->user, nullptr) << "the signed-out user is made current again";
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]) << "the chain goes on";
    ASSERT_EQ(logs("ERROR").size(), 1u);
    EXPECT_TRUE(logs("ERROR")[0].starts_with("BootstrapCoordinator: Failed to perform proactive auth session refresh: "));
}

TEST_F(BootstrapCoordinatorTest, AFailedRefreshIsLoggedAndTheStepStillEndsWithoutError) {
    const auto user = veltrane::VQUserAccount::create(apptest::sampleCredentials());
    accounts->user = user;
    start(AppMode::normal, true);

    // Any refreshFailed error will do. The expected log line is the prefix followed by that
    // error's localized description.
    const auto error = veltrane::UserAccountManagerError::refreshFailed(platform::Error("NSURLErrorDomain", -1009));
    accounts->answerFromWorker(std::unexpected(error));
    testsupport::pump();

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    // A failed refresh leaves the same account current.
    EXPECT_EQ(accounts->user, user) << "the account is kept";
    EXPECT_EQ(logs("ERROR"), (std::vector<std::string>{"BootstrapCoordinator: Failed to perform proactive auth "
                                                       "session refresh: " +
                                                       veltrane::localizedDescription(error)}));
}

/// The same step over the SDK's own account manager and the loopback community.
class BootstrapCoordinatorSDKTest : public apptest::AppAccountFixture {
protected:
    // Registers the client so the SDK's refresh against the loopback server can succeed.
    void SetUp() override {
        AppAccountFixture::SetUp();
        // The client the package's boot configuration names.
        server.registerClient("vellicor-community-client", {veltranetest::kRedirectUri});
    }

    void runStep() {
        // Refresh is asked. The step is released at once, so only its pending SDK work keeps it
        // alive.
        step = BootstrapCoordinator::create(AppMode::normal, true);
        step->start([this](const std::optional<FlowCoordinatorError>& error) { ended.push_back(error); });
        step.reset();
        // Waits for the real asynchronous answer, then pumps again so queued work finishes before
        // the checks. A failed ASSERT here returns only from runStep.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !ended.empty(); }));
        testsupport::pump();
    }

    std::shared_ptr<BootstrapCoordinator> step;
    std::vector<std::optional<FlowCoordinatorError>> ended;
};

TEST_F(BootstrapCoordinatorSDKTest, RefreshesTheSignedInSessionThroughTheSDK) {
    const auto account = signIn();
    ASSERT_TRUE(account);
    const auto oldToken = account->credentials()->accessToken;
    // Moves the test clock forward before the step runs.
    testsupport::advance(60);

    runStep();

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    const auto current = context->userAccountManager->currentUser();
    ASSERT_TRUE(current);
    // A new access token shows that the refresh went through the SDK and the server.
    EXPECT_NE(current->credentials()->accessToken, oldToken);
    EXPECT_EQ(logs("INFO"), (std::vector<std::string>{
                                "BootstrapCoordinator: Successfully performed proactive auth session refresh"}));
}

TEST_F(BootstrapCoordinatorSDKTest, ARevokedSessionIsLoggedAndTheChainGoesOn) {
    ASSERT_TRUE(signIn());
    // Once the refresh tokens are revoked, the refresh fails. The step is still expected to end
    // without error and log one error.
    server.revokeRefreshTokens();

    runStep();

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0]);
    const auto errors = logs("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("BootstrapCoordinator: Failed to perform proactive auth session refresh: "))
        << errors[0];
}

} // namespace
