// What the app and the platform keep for a user ends with that user: Alice
// leaves something in every store the app lists as a user's own, she signs
// out, Bob signs in, and nothing of hers is left or reaches him. The table
// has a row for each listed store, and the test fails when one has none.

#include "VellicorApp/Shell/Assembly/UserOwnedStores.hpp"

#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Community/FileCache.hpp"
#include "VellicorApp/Community/FileDownloads.hpp"
#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Instrumentation/AppCenterManager.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/Biometrics/BiometricsManager.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/Push/PushTestSupport.hpp"
#include "tests/Shell/AppAccountFixture.hpp"

#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/System/UserNotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

using namespace vellicor;
using platform::Json;

namespace {

/// A download's task that records whether it was cancelled.
class RecordingTask : public platform::veltrane::VQRestTask {
public:
    // Only records the call; the download row reads the flag after sign-out to see that Alice's
    // download was cancelled.
    void cancel() override { cancelled = true; }
    std::atomic<bool> cancelled{false};
};

// Holds both accounts and everything Alice seeds, so the rows, which are plain functions of the
// fixture, share state across the three phases.
class UserOwnedStoresTest : public apptest::AppAccountFixture {
public:
    // The rows below reach the fixture through a reference.
    using AppAccountFixture::context;

protected:
    // Background work gets at most 5 seconds, then the main queue is pumped so queued callbacks
    // run. After that the shared singletons are cleared, because they outlive the fixture and
    // would carry this test's notifications, events and crash-reporter user into the next one.
    void TearDown() override {
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        testsupport::pump();
        if (context) context->setMktPushManager(nullptr);
        platform::system::UNUserNotificationCenter::current()->removeAllDeliveredNotifications();
        platform::veltrane::VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        platform::appcenter::MSACAppCenter::resetForTesting();
        platform::ui::Application::shared().reset();
        AppAccountFixture::TearDown();
    }

public:
    std::shared_ptr<platform::veltrane::VQRestAPI> restClient() const {
        // Returns nullptr when the context's service is not a NetworkService, so the network row
        // then compares nullptr.
        const auto service = std::dynamic_pointer_cast<NetworkService>(context->networkService());
        return service ? service->restClient() : nullptr;
    }
    std::size_t cookieCount() const {
        std::size_t count = 0;
        context->webDataStore->httpCookieStore()->getAllCookies([&](std::vector<platform::HttpCookie> all) {
            count = all.size();
        });
        // Lets a cookie callback queued on the main queue run before count is returned. Without it
        // count could stay 0 and the sign-out check would pass for the wrong reason.
        testsupport::pump();
        return count;
    }
    /// The user ids of the stored events.
    static std::set<std::optional<std::string>> storedUsers() {
        // Events with no user id collapse into a single nullopt entry, and repeats of one id count
        // once.
        std::set<std::optional<std::string>> users;
        for (const auto& event : instrtest::storedEvents()) users.insert(event->userId);
        return users;
    }
    /// How many access faults wait to be shown.
    static long accessFaults(const Context& context) {
        // Only faults whose dynamic type is AccessAPIFault are counted; other queued faults are
        // ignored.
        return std::ranges::count_if(context.faultManager->faults(), [](const auto& fault) {
            return std::dynamic_pointer_cast<const AccessAPIFault>(fault) != nullptr;
        });
    }
    /// The recipients of the notifications in the notification centre.
    static std::set<std::string> deliveredFor() {
        // A set, so several notifications for one recipient appear once.
        std::set<std::string> recipients;
        for (const auto& n : platform::system::UNUserNotificationCenter::current()->deliveredNotifications()) {
            recipients.insert(n.recipient);
        }
        return recipients;
    }

    std::shared_ptr<platform::veltrane::VQUserAccount> alice;
    std::shared_ptr<platform::veltrane::VQUserAccount> bob;
    // What Alice left in the stores.
    UserSession::Token aliceSession;
    // Empty until the download row's seed begins a download; the sign-out check dereferences it,
    // which relies on the seed's assertion.
    std::optional<FileDownloads::Ticket> download;
    // Attached to Alice's download, so sign-out's cancellation lands here where the test can see
    // it.
    std::shared_ptr<RecordingTask> downloadTask = std::make_shared<RecordingTask>();
    FileModel file{"069000000000001AAA", "report", "PDF", "pdf", "068000000000001AAA", {}, {}, ""};
    // Shared with the marketing push manager built in its row, so takeCalls sees what that manager
    // told the SDK.
    std::shared_ptr<pushtest::FakeZentariSDK> marketingSDK = std::make_shared<pushtest::FakeZentariSDK>();
    // Arrives in the notifications row's seed and is tapped in the Bob phase.
    Json notification{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}};
};

/// What Alice leaves in one store while signed in, and what must hold once she
/// has signed out (nothing of hers kept) and once Bob has signed in (nothing
/// of hers reaches him).
struct Row {
    std::function<void(UserOwnedStoresTest&)> seed;
    std::function<void(UserOwnedStoresTest&)> afterSignOut;
    // Optional: rows with nothing to check once Bob is in leave it empty, and the Bob loop skips
    // them.
    std::function<void(UserOwnedStoresTest&)> afterBobSignsIn;
};

} // namespace

// Checks the table against userOwnedStores in both directions and starts the crash reporter. It
// then signs Alice in and seeds every row, signs her out and runs each afterSignOut, and finally
// signs Bob in and runs each afterBobSignsIn.
TEST_F(UserOwnedStoresTest, NothingOfAUserIsLeftOrReachesTheNextOneInAnyStoreTheyOwn) {
    using T = UserOwnedStoresTest;
    // Keys must equal the names userOwnedStores reports, and std::map runs the rows in
    // alphabetical order of those names in every phase.
    const std::map<std::string, Row> rows = {
        {"biometric lock",
         {[](T& t) { ASSERT_TRUE(t.context->biometricsManager()); },
          [](T& t) { EXPECT_FALSE(t.context->biometricsManager()); },
          [](T& t) {
              // After Bob signs in a biometrics manager exists again, and it must be Bob's lock
              // rather than one left from Alice.
              const auto lock = std::dynamic_pointer_cast<BiometricsManager>(t.context->biometricsManager());
              ASSERT_TRUE(lock);
              EXPECT_TRUE(lock->isLockOf(*t.bob));
          }}},
        {"push service",
         {[](T& t) { ASSERT_EQ(t.context->pushNotificationManager()->userAccount(), t.alice); },
          [](T& t) { EXPECT_FALSE(t.context->pushNotificationManager()); },
          [](T& t) { EXPECT_EQ(t.context->pushNotificationManager()->userAccount(), t.bob); }}},
        {"work started for the user",
         {[](T& t) { t.aliceSession = UserSession::current(); },
          [](T& t) { EXPECT_FALSE(UserSession::isCurrent(t.aliceSession)); },
          [](T& t) { EXPECT_FALSE(UserSession::isCurrent(t.aliceSession)); }}},
        {"faults waiting to be shown",
         {[](T& t) {
              t.context->faultManager->addUserFault(std::make_shared<AccessAPIFault>());
              // Exactly 1 assumes no access fault was queued before this seed.
              ASSERT_EQ(accessFaults(*t.context), 1);
          },
          [](T& t) { EXPECT_EQ(accessFaults(*t.context), 0); }, {}}},
        {"web cookies",
         {[](T& t) {
              platform::HttpCookieProperties properties;
              properties.name = "sid";
              properties.value = "alice-session";
              properties.domain = "community.example.test";
              properties.path = "/";
              // The cookie is scoped to the community domain and root path, so getAllCookies
              // returns it until sign-out clears the store.
              t.context->webDataStore->httpCookieStore()->setCookie(*platform::HttpCookie::create(properties));
              ASSERT_GE(t.cookieCount(), 1u);
          },
          [](T& t) { EXPECT_EQ(t.cookieCount(), 0u); }, {}}},
        {"file downloads under way",
         {[](T& t) {
              const auto cache = FileCache(platform::FileManager::defaultManager());
              // The download is tied to Alice's current UserSession and targets the path where the
              // cache would keep this file; begin may return no ticket, which the next assertion
              // catches.
              t.download = FileDownloads::shared().begin(UserSession::current(),
                                                         cache.dataPath(t.file).filePath(), [](auto) {});
              ASSERT_TRUE(t.download);
              // Attaching the task gives sign-out something to cancel.
              FileDownloads::shared().attach(*t.download, t.downloadTask);
          },
          [](T& t) {
              EXPECT_TRUE(t.downloadTask->cancelled);
              bool placed = false;
              // Finishing after sign-out must not run the placement callback, because the session
              // that began the download has ended.
              FileDownloads::shared().finish(*t.download, [&] { placed = true; });
              EXPECT_FALSE(placed) << "her file lands nowhere";
          },
          {}}},
        {"downloaded files",
         {[](T& t) {
              const FileCache cache(platform::FileManager::defaultManager());
              // Written at the cache's own path for the file, so the fileExists check after
              // sign-out looks at the same place.
              ASSERT_TRUE(platform::writeFileAtomically(cache.dataPath(t.file).filePath(),
                                                        platform::dataFromString("alice's report")));
          },
          [](T& t) { EXPECT_FALSE(FileCache(platform::FileManager::defaultManager()).fileExists(t.file)); }, {}}},
        {"tab configuration",
         {[](T&) {
              const ConfigFileCache tabs(platform::FileManager::defaultManager(), "NativeNavigation");
              ASSERT_TRUE(tabs.save("tabs", platform::dataFromString("{\"menuItems\":[]}")));
          },
          [](T&) {
              const ConfigFileCache tabs(platform::FileManager::defaultManager(), "NativeNavigation");
              // No saved tab configuration may be loadable once she has signed out.
              EXPECT_FALSE(tabs.load("tabs", {"UserOwnedStoresTest", "the tab bar is built afresh."}).has_value());
          },
          {}}},
        {"network service",
         {[](T& t) { ASSERT_EQ(t.restClient(), platform::veltrane::VQRestAPI::sharedInstanceWithUser(t.alice)); },
          [](T& t) { EXPECT_EQ(t.restClient(), platform::veltrane::VQRestAPI::sharedGlobalInstance()); },
          [](T& t) { EXPECT_EQ(t.restClient(), platform::veltrane::VQRestAPI::sharedInstanceWithUser(t.bob)); }}},
        {"marketing contact key",
         {[](T& t) {
              const auto path = testsupport::sandboxRoot() / "provisioning.json";
              // The provisioning file that ZentariPushManager::create reads is written first,
              // under the sandbox root.
              ASSERT_TRUE(platform::writeFileAtomically(
                  path, platform::dataFromString(pushtest::entryJson("app", true).dump())));
              const auto marketing = ZentariPushManager::create(path.string(), t.marketingSDK);
              ASSERT_TRUE(marketing);
              t.context->setMktPushManager(marketing);
              // takeCalls drains the fake's record, so each later phase sees only the calls made
              // since the previous drain.
              marketing->setContactKey(std::optional<std::string>("alice-contact"));
              const auto calls = t.marketingSDK->takeCalls();
              ASSERT_NE(std::ranges::find(calls, "setProfileId alice-contact"), calls.end());
          },
          [](T& t) {
              // After sign-out, the guest key kept in the user defaults is what the SDK's profile
              // id must be set to.
              const auto guest = t.context->userDefaults->stringForKey(ZentariPushManager::kGuestUserKey);
              ASSERT_TRUE(guest);
              const auto calls = t.marketingSDK->takeCalls();
              EXPECT_NE(std::ranges::find(calls, "setProfileId " + *guest), calls.end()) << "back to the guest key";
          },
          [](T& t) {
              const auto calls = t.marketingSDK->takeCalls();
              // Nothing after her sign-out may set her contact key again.
              EXPECT_EQ(std::ranges::find(calls, "setProfileId alice-contact"), calls.end());
          }}},
        {"delivered notifications",
         {[](T& t) {
              auto& application = platform::ui::Application::shared();
              // The app is launched and sent to the background before the notifications arrive.
              application.launch();
              application.enterBackground();
              platform::system::UNUserNotificationCenter::current()->arrive(t.notification);
              // A marketing notification is the device's: it stays.
              platform::system::UNUserNotificationCenter::current()->arrive(Json{{"_sid", "VQZT1"}});
              // Set equality: the delivered notifications carry exactly one distinct recipient.
              ASSERT_EQ(deliveredFor(), std::set<std::string>{"0OR000000000001AAA/0US000000000001AAA"});
          },
          [](T&) {
              // Removal may finish later, so the test waits until exactly one delivered
              // notification is left.
              ASSERT_TRUE(testsupport::waitUntil([] {
                  return platform::system::UNUserNotificationCenter::current()->deliveredNotifications().size() == 1;
              }));
              // The one left is the marketing notification, identified by its userInfo.
              EXPECT_EQ(platform::system::UNUserNotificationCenter::current()
                            ->deliveredNotifications()
                            .front()
                            .request.content.userInfo,
                        Json({{"_sid", "VQZT1"}}));
          },
          [](T& t) {
              // Tapping her notification must find nothing to act on.
              EXPECT_FALSE(platform::system::UNUserNotificationCenter::current()->tap(t.notification))
                  << "nothing of hers to tap";
          }}},
        {"stored analytics events",
         {[](T& t) {
              auto event = instrtest::interactionEvent("E-alice");
              event->userId = t.alice->accountIdentity().userId;
              event->orgId = t.alice->accountIdentity().orgId;
              // Stored with Alice's user and org ids, so later checks can search for her id.
              platform::veltrane::VQSDKEventStoreManager::sharedInstance()->storeEvent(std::move(event));
              ASSERT_TRUE(t.context->eventStoreManager->payload("txn-alice"));
          },
          [](T& t) {
              // No stored event may still carry her user id.
              EXPECT_FALSE(storedUsers().contains(t.alice->accountIdentity().userId));
              EXPECT_TRUE(t.context->eventStoreManager->store().empty()) << "her open transaction is forgotten";
          },
          [](T& t) {
              // With no payload the text is empty, which also passes: only the appearance of her
              // id fails.
              const auto payload = t.context->eventStoreManager->payload("txn-bob");
              const auto text = payload ? payload->dump() : std::string();
              EXPECT_EQ(text.find(t.alice->accountIdentity().userId), std::string::npos);
          }}},
        {"crash reporter's user",
         {[](T& t) {
              ASSERT_NE(platform::appcenter::MSACAppCenter::userId(), AppCenterManager::kNobodySignedIn);
              ASSERT_NE(platform::appcenter::MSACAppCenter::userId()->find(t.alice->accountIdentity().userId),
                        std::string::npos);
          },
          [](T&) { EXPECT_EQ(platform::appcenter::MSACAppCenter::userId(), AppCenterManager::kNobodySignedIn); },
          [](T& t) {
              // A substring search: the crash reporter's user id only has to contain Bob's id.
              EXPECT_NE(platform::appcenter::MSACAppCenter::userId()->find(t.bob->accountIdentity().userId),
                        std::string::npos);
          }}},
    };
    // Every store the app lists has its row here, and only those.
    std::set<std::string> listed;
    for (const auto& store : userOwnedStores()) {
        listed.insert(std::string(store.name));
        // Each listed store needs a row, and the check at the end of the table loop does the
        // reverse, so adding a store without a row, or a row without a store, fails.
        EXPECT_TRUE(rows.contains(std::string(store.name))) << "no row for the store \"" << store.name << "\"";
    }
    for (const auto& [name, row] : rows) EXPECT_TRUE(listed.contains(name)) << "\"" << name << "\" is not listed";

    // The crash reporter has started, as the app starts it at launch.
    platform::appcenter::MSACAppCenter::start("00000000-0000-4000-8000-000000000000",
                                              {platform::appcenter::MSACService::crashes});
    alice = signIn();
    ASSERT_TRUE(alice);
    // Runs before seeding because several rows read the context's per-user services right away.
    AppContext::updateWithCurrentUser();
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name + ", Alice signed in");
        row.seed(*this);
    }

    // What was logged in her session is in the store before she leaves.
    ASSERT_TRUE(instrtest::waitForStoredEvents());
    // Alice signs out; the one-unit clock advance and the pump let sign-out work that is timed or
    // queued finish before the checks.
    manager->logout();
    testsupport::advance(1);
    testsupport::pump();
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name + ", Alice signed out");
        row.afterSignOut(*this);
    }

    bob = signInBob();
    ASSERT_TRUE(bob);
    AppContext::updateWithCurrentUser();
    // The pump runs work queued by Bob's sign-in before the Bob-phase checks.
    testsupport::pump();
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name + ", Bob signed in");
        // Rows that have no Bob-phase check are skipped.
        if (row.afterBobSignsIn) row.afterBobSignsIn(*this);
    }
}
