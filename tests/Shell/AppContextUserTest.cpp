/*
 * Tests how the app's global context follows the signed-in user: which REST client the network
 * service wraps, whether a biometrics manager exists, what a logout cleanup removes, when the API
 * access check queues an access fault, and which stored analytics events a page is handed after
 * one user signs out and another signs in. The fixture builds on the account fixture, which
 * supplies the context, a fake community server and sign-in helpers. Its helpers read the app log
 * and count the record requests the server has received. Several steps answer asynchronously, so
 * tests wait on log lines or on background activity before asserting.
 */
#include "VellicorApp/Core/AppContext.hpp"

#include "VellicorApp/Community/FileCache.hpp"
#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/BiometricsManaging.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/Shell/AppAccountFixture.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellicor;

namespace {

// Adds log and request helpers to the account fixture; each test gets a fresh context and server
// from the base.
class AppContextUserTest : public apptest::AppAccountFixture {
protected:
    // Casts the context's network service to the concrete NetworkService and returns its REST
    // client, or null when the service is some other implementation, so a comparison with a shared
    // instance fails instead of crashing.
    std::shared_ptr<platform::veltrane::VQRestAPI> restClient() const {
        const auto service = std::dynamic_pointer_cast<NetworkService>(context->networkService());
        return service ? service->restClient() : nullptr;
    }

    // True when any log line at that level contains the text anywhere, so a message with error
    // details appended after the fragment still matches.
    static bool logged(const std::string& level, const std::string& text) {
        const auto texts = apptest::appLogTexts(level);
        return std::ranges::any_of(texts, [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }

    // Counts every request the server has received whose path ends in "/records"; tests compare
    // the count before and after an action, because requests from earlier steps stay in the
    // server's list.
    std::size_t recordRequests() {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            if (request.path.ends_with("/records")) ++count;
        }
        return count;
    }
};

} // namespace

// Signed out, the network service wraps the global client and no biometrics manager exists, and an
// update without a user only logs. After a sign-in the same update switches to the user's shared
// client and creates a biometrics manager.
TEST_F(AppContextUserTest, ServicesFollowSignInAndSignOut) {
    EXPECT_EQ(restClient(), platform::veltrane::VQRestAPI::sharedGlobalInstance());
    EXPECT_FALSE(context->biometricsManager());
    AppContext::updateWithCurrentUser();
    EXPECT_TRUE(logged("INFO", "No user found, not updating current context with user!"));
    EXPECT_EQ(restClient(), platform::veltrane::VQRestAPI::sharedGlobalInstance());

    ASSERT_NE(signIn(), nullptr);
    AppContext::updateWithCurrentUser();
    EXPECT_EQ(restClient(), platform::veltrane::VQRestAPI::sharedInstance());
    EXPECT_NE(restClient(), platform::veltrane::VQRestAPI::sharedGlobalInstance());
    EXPECT_TRUE(context->biometricsManager());
    // The access check started by the update answers asynchronously, so the test waits for its
    // success line instead of asserting at once.
    ASSERT_TRUE(testsupport::waitUntil([] { return logged("INFO", "API enabled check successful."); }));
}

// Cleanup with a user drops the biometrics manager, goes back to the global client and deletes
// downloaded files; cleanup without a user logs an error and leaves the network service as it was.
TEST_F(AppContextUserTest, CleanupAfterSignOutReturnsToTheSignedOutState) {
    ASSERT_NE(signIn(), nullptr);
    AppContext::updateWithCurrentUser();
    FileCache cache(platform::FileManager::defaultManager());
    const FileModel model{"069000000000001AAA", "report", "PDF", "pdf", "068000000000001AAA", {}, {}, ""};
    // The file is written straight to the cache's data path for the model, so fileExists is true
    // before cleanup and its absence afterwards comes from the cleanup alone.
    ASSERT_TRUE(platform::writeFileAtomically(cache.dataPath(model).filePath(), platform::dataFromString("bytes")));
    ASSERT_TRUE(cache.fileExists(model));

    // Cleanup runs while the SDK still reports the user (its logout observer).
    AppContext::cleanupWithUserLogout();
    EXPECT_FALSE(context->biometricsManager());
    EXPECT_EQ(restClient(), platform::veltrane::VQRestAPI::sharedGlobalInstance());
    EXPECT_FALSE(cache.fileExists(model)) << "downloaded files are removed";

    // Without a signed-in user, nothing is touched.
    context->userAccountManager->setCurrentUserAccount(nullptr);
    // Kept to prove that the second cleanup, which has no user, does not replace the network
    // service.
    const auto before = context->networkService();
    AppContext::cleanupWithUserLogout();
    EXPECT_TRUE(logged("ERROR", "No user found, failed to perform user cleanup!"));
    EXPECT_EQ(context->networkService(), before);
}

// Table of access-check outcomes: a successful answer, a user with the API disabled, a forced 403,
// a forced 500 and no network. Only the disabled user and the 403 queue an AccessAPIFault; the 500
// and the offline case log a failure but queue nothing.
TEST_F(AppContextUserTest, AccessCheckQueuesTheAccessFaultOnlyOn403) {
    struct Case {
        const char* name;
        std::function<void(communityserver::CommunityServer&)> prepare;
        bool offline;
        bool expectFault;
        const char* expectLog;
    };
    const Case cases[] = {
        {"200", {}, false, false, "API enabled check successful."},
        {"API disabled for the user", [](communityserver::CommunityServer& s) {
             // The default user is added again with apiEnabled set to false, overwriting the copy
             // the loop added just before prepare runs.
             auto user = communityserver::CommunityServer::defaultUser();
             user.apiEnabled = false;
             s.addUser(user);
         }, false, true, "API enabled check failed with error: "},
        {"403 from the server", [](communityserver::CommunityServer& s) {
             // Only the next request to the data path fails, and it fails with 403, so the check's
             // single request meets the error.
             s.failNextRequests(1, 403, "FORBIDDEN", "Forbidden.", "/vapi/data");
         }, false, true, "API enabled check failed with error: "},
        {"500", [](communityserver::CommunityServer& s) { s.failNextRequests(1, 500, "ERROR", "Broken.", "/vapi/data"); },
         false, false, "API enabled check failed with error: "},
        {"offline", {}, true, false, "API enabled check failed with error: "},
    };
    ASSERT_NE(signIn(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding the default user at the top of each round undoes the disabled-API change of an
        // earlier case.
        server.addUser(communityserver::CommunityServer::defaultUser());
        if (c.prepare) c.prepare(server);
        platform::Reachability::setOffline(c.offline);
        // A new FaultManager for each case, so faults() holds only what this case's check queued.
        auto faults = FaultManager::create();
        // The network service is rebuilt over the user's shared client each round, so every check
        // goes through the same client whatever the previous case did.
        context->setNetworkService(NetworkService::create(platform::veltrane::VQRestAPI::sharedInstance()));
        // Only lines after this index are searched, because earlier cases logged the same failure
        // fragment.
        const auto logsBefore = apptest::appLogLines().size();
        faults->performAPIAccessCheck();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto lines = apptest::appLogLines();
            return std::any_of(lines.begin() + static_cast<long>(logsBefore), lines.end(),
                               [&](const apptest::LogLine& l) { return l.text.find(c.expectLog) != std::string::npos; });
        }));
        // Lets pending main-loop work settle before the fault count is read.
        testsupport::pump();
        ASSERT_EQ(faults->faults().size(), c.expectFault ? 1u : 0u);
        if (c.expectFault) {
            EXPECT_TRUE(std::dynamic_pointer_cast<const AccessAPIFault>(faults->faults().front()));
        }
        // Goes back online so the next case and later tests are not left offline.
        platform::Reachability::setOffline(false);
    }
}

// Signed out, an access check sends no record request: the count is the same before and after.
TEST_F(AppContextUserTest, AccessCheckSendsNothingWhenSignedOut) {
    const auto before = recordRequests();
    context->faultManager->performAPIAccessCheck();
    testsupport::pump();
    EXPECT_EQ(recordRequests(), before);
}

// Alice's page calls a plug-in while she is signed in; its event waits in
// the event store for a page to take it. She signs out and Bob signs in: the
// events his page is handed hold nothing of hers, and his own are his.
TEST_F(AppContextUserTest, AUsersStoredEventsAreHandedOverOnlyInTheirSession) {
    using Manager = platform::veltrane::VQSDKVeltraneAnalyticsManager;
    // The event store is shared by every test, so it is emptied before and after to keep other
    // tests' events out of the payload.
    const auto store = platform::veltrane::VQSDKEventStoreManager::sharedInstance();
    store->deleteAllEvents();
    // Stores an interaction event named "CalendarService" with the given id; the user and org ids
    // come from the analytics manager's user when it has one, so the unauthenticated manager
    // yields an event with no user.
    const auto storeFor = [&](const std::shared_ptr<Manager>& manager, const std::string& id) {
        auto event = instrtest::interactionEvent(id);
        event->name = "CalendarService";
        const auto& user = manager->user();
        if (user) {
            event->userId = user->userId;
            event->orgId = user->orgId;
        }
        store->storeEvent(std::move(event));
    };

    const auto alice = signIn();
    ASSERT_NE(alice, nullptr);
    AppContext::updateWithCurrentUser();
    storeFor(Manager::sharedInstanceWithUser(alice->accountIdentity()), "E-alice");
    storeFor(Manager::sharedUnauthenticatedInstance(), "E-device");
    // After logout the clock is moved on one second and the main loop pumped, so the logout's
    // scheduled work runs before the second user signs in.
    manager->logout();
    testsupport::advance(1);
    testsupport::pump();

    const auto bob = signInBob();
    ASSERT_NE(bob, nullptr);
    AppContext::updateWithCurrentUser();
    storeFor(Manager::sharedInstanceWithUser(bob->accountIdentity()), "E-bob");
    // Work started by the second sign-in must finish before the payload is built, or the events it
    // hands over could still be changing.
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    testsupport::pump();

    // Builds the payload for the transaction id "txn-bob"; its JSON text must hold the second
    // user's id and none of the first user's.
    const auto payload = context->eventStoreManager->payload("txn-bob");
    ASSERT_TRUE(payload);
    const auto text = payload->dump();
    EXPECT_EQ(text.find(alice->accountIdentity().userId), std::string::npos) << text;
    EXPECT_NE(text.find(bob->accountIdentity().userId), std::string::npos) << text;
    // The store maps each transaction id to the event ids handed over with it, which the checks
    // below search by id.
    ASSERT_TRUE(context->eventStoreManager->store().contains("txn-bob"));
    const auto& handed = context->eventStoreManager->store().at("txn-bob");
    const auto has = [&](const std::string& id) { return std::ranges::find(handed, id) != handed.end(); };
    EXPECT_FALSE(has("E-alice")) << "Alice's events go to nobody's page";
    EXPECT_TRUE(has("E-device") && has("E-bob")) << "the device's events go to whoever's page, Bob's to his";
    store->deleteAllEvents();
}
