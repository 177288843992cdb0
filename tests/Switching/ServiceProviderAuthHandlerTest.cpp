/*
 * Tests the handler that signs a user into a service provider through the fake account manager and
 * its SDK flows. With a signed-out user, begin reports paused and waits for a login; a successful
 * login reports running and starts a flow, a failed one reports stopped. With a signed-in user the
 * flow starts directly. An SDK status on a flow arms it, and the next background reports finished
 * once; an SDK failure reports stopped. The fixture's helpers answer the oldest pending login and
 * drive a flow by its index.
 */
#include "VellicorApp/Switching/ServiceProviderAuthHandler.hpp"

#include "VellicorApp/Core/UserSession.hpp"
#include "tests/Switching/SwitchingTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace switchingtest;
using platform::veltrane::SPConfig;
using platform::veltrane::UserAccountManagerError;
using platform::veltrane::VQAuthSuccess;
using platform::veltrane::VQSPLoginError;
using platform::veltrane::VQSPLoginStatus;
using vellicor::ServiceProviderAuthHandler;
using Status = vellicor::ServiceProviderAuthStatus;

// Each started flow's configuration is checked against this one.
const SPConfig kConfig("companion-client", "companion://auth/success", {"api", "web", "refresh_token"},
                       "VELLICOR01.com.vellicor.sharedsso");

/// The handler's log lines at a level, each "ServiceProviderAuthHandler: <message>".
std::vector<std::string> handlerLines(const std::string& level) {
    // Filtering by class name keeps other classes' lines at the same level out of the check.
    std::vector<std::string> texts;
    for (const auto& line : apptest::appLogLines()) {
        if (line.level == level && line.className == "ServiceProviderAuthHandler") texts.push_back(line.text);
    }
    return texts;
}

class ServiceProviderAuthHandlerTest : public SwitchingTest {
protected:
    /// Answers the oldest waiting login of the account manager.
    void finishLogin(bool succeeded) {
        // An ASSERT here returns only from this helper, so the calling test carries on after the
        // failure is recorded.
        ASSERT_FALSE(accounts->pendingLogins.empty());
        // The completion is taken out of the queue before it is called, so the queue no longer
        // holds it, whatever the completion then does.
        auto completion = std::move(accounts->pendingLogins.front());
        accounts->pendingLogins.erase(accounts->pendingLogins.begin());
        if (succeeded) {
            // The user is signed in before the success arrives, so the handler sees a signed-in
            // session when it starts the flow.
            signIn();
            completion(VQAuthSuccess{accounts->user, {}});
        } else {
            completion(std::unexpected(UserAccountManagerError::cancelled()));
        }
    }
    // Flow 0 is the first flow started; the two-flow case drives flow 1.
    void sdkStatus(std::size_t flow = 0) { accounts->flow(flow).status(VQSPLoginStatus::authCodeRequested); }
    void sdkFailure(std::size_t flow = 0) {
        accounts->flow(flow).failure(VQSPLoginError::authCodeRequestFailed);
    }

    std::shared_ptr<ServiceProviderAuthHandler> handler = ServiceProviderAuthHandler::create();
    Statuses statuses;
};

// Each case lists the events after one begin, the statuses heard after a pump, and how many SDK
// flows started.
TEST_F(ServiceProviderAuthHandlerTest, RoadsOfASignIn) {
    struct Case {
        const char* name;
        bool signedIn;
        std::function<void()> events;
        std::vector<Status> reported;
        std::size_t flowsStarted;
    };
    const Case cases[] = {
        {"signed in: the status, then the background reports finished once", true,
         [this] {
             sdkStatus();
             enterBackground();
             // The second background finds nothing armed, so finished is reported once.
             enterBackground();
         },
         {Status::finished}, 1},
        {"signed in: a background before any status reports nothing", true,
         [this] {
             // A background before any SDK status finishes nothing; only the later one counts.
             enterBackground();
             sdkStatus();
             enterBackground();
         },
         {Status::finished}, 1},
        {"signed out, the login fails: paused, stopped, no flow", false, [this] { finishLogin(false); },
         {Status::paused, Status::stopped}, 0},
        {"signed out, the login succeeds: paused, running, then the flow", false,
         [this] {
             finishLogin(true);
             sdkStatus();
             enterBackground();
         },
         {Status::paused, Status::running, Status::finished}, 1},
        {"a status then a failure: stopped at once, finished at the next background", true,
         [this] {
             sdkStatus();
             // The failure reports stopped but leaves the earlier status armed, so the background
             // still reports finished.
             sdkFailure();
             enterBackground();
         },
         {Status::stopped, Status::finished}, 1},
        {"two flows on one handler: one finished", true,
         [this] {
             // A second begin starts flow 1. Arming only that flow still gives a single finished,
             // though both begins share one callback.
             handler->begin(kConfig, statuses.callback());
             sdkStatus(1);
             enterBackground();
         },
         {Status::finished}, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The fixture lives across the loop, so the fake's user, logins and flows, the handler and
        // the recorder are all reset for each case.
        accounts->user = nullptr;
        accounts->pendingLogins.clear();
        accounts->dropFlows();
        handler = ServiceProviderAuthHandler::create();
        statuses = Statuses{};
        if (item.signedIn) signIn();
        handler->begin(kConfig, statuses.callback());
        item.events();
        testsupport::pump();
        EXPECT_EQ(statuses.list(), item.reported);
        EXPECT_EQ(accounts->flowCount(), item.flowsStarted);
        if (item.flowsStarted > 0) {
            // The first flow's configuration must be the one begin was given.
            EXPECT_EQ(accounts->flow().config, kConfig);
        }
    }
}

// The first begin is signed out and its login fails, so it logs the error text without "Performing
// login". The signed-in begin logs the configuration, its status and its failure.
TEST_F(ServiceProviderAuthHandlerTest, LogLinesNameTheConfigurationTheStatusAndTheErrors) {
    handler->begin(kConfig, statuses.callback());
    finishLogin(false);
    signIn();
    handler->begin(kConfig, statuses.callback());
    sdkStatus();
    sdkFailure();
    EXPECT_EQ(handlerLines("INFO"),
              (std::vector<std::string>{"ServiceProviderAuthHandler: Performing login: " + kConfig.description(),
                                        "ServiceProviderAuthHandler: IDP login flow success: authCodeRequested"}));
    const auto errors = handlerLines("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    const std::string loginFailed = "ServiceProviderAuthHandler: Login failed before SP App Login: ";
    EXPECT_TRUE(errors[0].starts_with(loginFailed)) << errors[0];
    EXPECT_GT(errors[0].size(), loginFailed.size()) << "the error's text follows";
    EXPECT_EQ(errors[1], "ServiceProviderAuthHandler: Login failed IDP auth flow: authCodeRequestFailed");
}

// A second begin discards the first flow's armed status and, being signed in, reports nothing
// itself, so the background reports nothing.
TEST_F(ServiceProviderAuthHandlerTest, ANewBeginClearsAnEarlierStatus) {
    signIn();
    handler->begin(kConfig, statuses.callback());
    sdkStatus();
    handler->begin(kConfig, statuses.callback());
    enterBackground();
    EXPECT_TRUE(statuses.list().empty());
}

// After the session ends, the flow's earlier status no longer leads to finished: only the
// failure's stopped is heard.
TEST_F(ServiceProviderAuthHandlerTest, AFlowWhoseUserSignedOutIsNeverFinished) {
    signIn();
    handler->begin(kConfig, statuses.callback());
    sdkStatus();
    // The user signs out (or switches site) before the app leaves for the
    // service provider; the SDK ends the flow.
    vellicor::UserSession::end();
    accounts->user = nullptr;
    sdkFailure();
    enterBackground();
    EXPECT_EQ(statuses.list(), std::vector<Status>{Status::stopped});
}

// Paused is reported by begin itself, before the handler goes. With no handler, the successful
// login reports no running and starts no flow.
TEST_F(ServiceProviderAuthHandlerTest, AGoneHandlerDropsLoginsAndStatusesButStillReportsFailures) {
    // The login's answer finds no handler: nothing, and no flow.
    handler->begin(kConfig, statuses.callback());
    handler.reset();
    finishLogin(true);
    EXPECT_EQ(statuses.list(), std::vector<Status>{Status::paused});
    EXPECT_EQ(accounts->flowCount(), 0u);

    // A flow whose handler went: its status is dropped, its failure still
    // reaches the callback.
    handler = ServiceProviderAuthHandler::create();
    handler->begin(kConfig, statuses.callback());
    handler.reset();
    sdkStatus();
    enterBackground();
    sdkFailure();
    EXPECT_EQ(statuses.list(), (std::vector<Status>{Status::paused, Status::stopped}));
    // The only INFO line is the second begin's flow start; the first begin never started a flow.
    EXPECT_TRUE(handlerLines("INFO").size() == 1u) << "only the flow's start is logged";
}

} // namespace
