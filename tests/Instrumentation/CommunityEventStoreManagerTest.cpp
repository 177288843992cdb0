#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKKORVATransform.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

using namespace vellicor;
using platform::Json;
using platform::veltrane::VQAEventType;
using platform::veltrane::VQASchemaType;
using platform::veltrane::VQSDKInstrumentationEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// An event store that gives what it was given and records deletions.
class FakeEventStore : public platform::veltrane::VQSDKEventStoreManaging {
public:
    void storeEvent(std::shared_ptr<const VQSDKInstrumentationEvent> event) override {
        if (event) events->push_back(std::move(event));
    }
    std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> fetchAllEvents() override {
        return events;
    }
    void deleteEvents(const std::optional<std::vector<std::string>>& eventIds) override {
        deletions.push_back(eventIds.value_or(std::vector<std::string>{}));
        onMainThread.push_back(platform::MainQueue::isMainThread());
    }
    void deleteAllEvents() override { events->clear(); }

    std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> events =
        std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>{};
    std::vector<std::vector<std::string>> deletions;
    /// For each deletion, whether it ran on the main thread.
    std::vector<bool> onMainThread;
};

std::shared_ptr<const VQSDKInstrumentationEvent> interaction(const std::string& id, Json attributes = Json::object()) {
    auto event = std::make_shared<VQSDKInstrumentationEvent>();
    event->eventId = id;
    event->name = "AppDeepLink";
    event->schemaType = VQASchemaType::interaction;
    event->eventType = VQAEventType::user;
    event->startTime = 1'700'000'000'000;
    event->attributes = std::move(attributes);
    return event;
}

/// An interaction without an event type, which the SDK's transform refuses.
std::shared_ptr<const VQSDKInstrumentationEvent> untransformable(const std::string& id) {
    auto event = std::make_shared<VQSDKInstrumentationEvent>(*interaction(id));
    event->eventType.reset();
    return event;
}

class CommunityEventStoreManagerTest : public instrtest::InstrumentationTest {
protected:
    std::shared_ptr<FakeEventStore> store = std::make_shared<FakeEventStore>();
    std::shared_ptr<CommunityEventStoreManager> manager = CommunityEventStoreManager::create(store);

    std::vector<std::string> infoLines() const { return instrtest::logTexts("INFO", "CommunityEventStoreManager"); }
    std::vector<std::string> errorLines() const { return instrtest::logTexts("ERROR", "CommunityEventStoreManager"); }
};

TEST_F(CommunityEventStoreManagerTest, NothingToSendGivesNoPayload) {
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable store" : "empty store");
        if (unreadable) store->events.reset();
        EXPECT_EQ(manager->payload("txn"), std::nullopt);
    }
    EXPECT_THAT(manager->store(), IsEmpty());
    EXPECT_THAT(infoLines(), ElementsAre("Failed to fetch events.", "Failed to fetch events."));
}

TEST_F(CommunityEventStoreManagerTest, EachTransformedEventIsOneLogLine) {
    store->storeEvent(interaction("E1", Json{{"label", "Site"}}));
    store->storeEvent(untransformable("E2"));
    store->storeEvent(interaction("E3"));

    const auto payload = manager->payload("T1");
    ASSERT_TRUE(payload);
    const auto& lines = payload->at("logLines");
    ASSERT_EQ(lines.size(), 2u);

    auto expected = platform::veltrane::VQSDKKORVATransform::create()->transform(*interaction("E1", Json{{"label", "Site"}}));
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->at("schemaType"), "interaction");
    expected->erase("schemaType");
    EXPECT_EQ(lines[0].at("code"), "korva");
    EXPECT_EQ(lines[0].at("data").at("schemaType"), "interaction");
    EXPECT_EQ(platform::parseJson(lines[0].at("data").at("payload").get<std::string>()), expected);
    EXPECT_EQ(platform::parseJson(lines[1].at("data").at("payload").get<std::string>())->at("eventId"), "E3");

    // Every fetched event belongs to the transaction, the refused one too.
    EXPECT_EQ(manager->store(), (CommunityEventStoreManager::TransactionStore{{"T1", {"E1", "E2", "E3"}}}));
}

TEST_F(CommunityEventStoreManagerTest, PayloadTextIsUnescapedAndPercentDecoded) {
    struct Case {
        const char* name;
        std::string value;
        std::string expectedValue;
    };
    const Case cases[] = {
        {"slashes and an escape", "a/b%20c", "a/b c"},
        // A text that does not decode is sent as it is, not dropped.
        {"a percent sign without two hex digits", "100%", "100%"},
        {"a bare percent sign and a slash", "50% of a/b", "50% of a/b"},
        {"plain text", "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->events->assign({interaction("E1", Json{{"value", c.value}})});
        const auto payload = manager->payload("T");
        ASSERT_TRUE(payload);
        const auto& data = payload->at("logLines").at(0).at("data");
        EXPECT_EQ(data.at("schemaType"), "interaction");
        ASSERT_TRUE(data.contains("payload"));
        const auto text = data.at("payload").get<std::string>();
        EXPECT_EQ(text.find("\\/"), std::string::npos);
        const auto parsed = platform::parseJson(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->at("attributes").at("value"), c.expectedValue);
    }
}

TEST_F(CommunityEventStoreManagerTest, ConfirmingATransactionDeletesExactlyItsEvents) {
    store->storeEvent(interaction("E1"));
    ASSERT_TRUE(manager->payload("T1"));
    store->storeEvent(interaction("E2"));
    ASSERT_TRUE(manager->payload("T2")); // E1 again: it was not confirmed yet
    ASSERT_TRUE(manager->payload("T2")); // the same transaction again keeps this call's ids
    EXPECT_EQ(manager->store(), (CommunityEventStoreManager::TransactionStore{{"T1", {"E1"}}, {"T2", {"E1", "E2"}}}));

    EXPECT_TRUE(manager->deleteEvents("T1"));
    EXPECT_THAT(store->deletions, ElementsAre(ElementsAre("E1")));
    EXPECT_EQ(manager->store(), (CommunityEventStoreManager::TransactionStore{{"T2", {"E1", "E2"}}}));
    EXPECT_THAT(infoLines(), ElementsAre("Deleting event with transactionID 'T1"));

    EXPECT_FALSE(manager->deleteEvents("T1")); // already confirmed
    EXPECT_FALSE(manager->deleteEvents("unknown"));
    EXPECT_EQ(store->deletions.size(), 1u);
    EXPECT_THAT(errorLines(), ElementsAre("Failed to delete events", "Failed to delete events"));

    manager->clearStore();
    EXPECT_THAT(manager->store(), IsEmpty());
    manager->deleteEvents("T2");
    EXPECT_EQ(store->deletions.size(), 1u);
}

// A page that never confirms, while links and notifications start one
// hand-over after another, keeps at most a few transactions open: the oldest
// is forgotten first. Its events stay stored and go with a later payload.
TEST_F(CommunityEventStoreManagerTest, OpenTransactionsAreBoundedTheOldestForgottenFirst) {
    constexpr std::size_t kOpen = CommunityEventStoreManager::kMaximumOpenTransactions;
    store->storeEvent(interaction("E1"));
    for (std::size_t i = 0; i < kOpen + 100; ++i) ASSERT_TRUE(manager->payload("T" + std::to_string(i)));
    EXPECT_EQ(manager->store().size(), kOpen);
    EXPECT_FALSE(manager->deleteEvents("T0")) << "the oldest is forgotten";
    EXPECT_FALSE(manager->deleteEvents("T" + std::to_string(99)));
    ASSERT_TRUE(manager->payload("T100")) << "one kept open asks again";
    EXPECT_EQ(manager->store().size(), kOpen);
    EXPECT_TRUE(manager->deleteEvents("T100"));
    EXPECT_TRUE(manager->deleteEvents("T" + std::to_string(kOpen + 99)));
    EXPECT_THAT(store->deletions, ElementsAre(ElementsAre("E1"), ElementsAre("E1")));
    EXPECT_EQ(manager->store().size(), kOpen - 2);
}

TEST_F(CommunityEventStoreManagerTest, APayloadCarriesTheOldestEventsWithinItsBounds) {
    constexpr auto kBound = CommunityEventStoreManager::kPayloadEvents;
    // Events of about 4 KiB (their stored form and line break): the bytes bound comes first.
    std::string storedForm;
    const auto id = [](std::size_t i) { return fmt::format("E{:04}", i); };
    interaction(id(0), Json{{"pad", std::string(4096, 'p')}})->appendStoredForm(storedForm);
    const auto largeEvents = CommunityEventStoreManager::kPayloadBytes / (storedForm.size() + 1);
    const struct {
        const char* name;
        std::size_t stored;
        std::size_t padding; // bytes of an attribute each event carries
        std::size_t lines;
        bool more;
    } cases[] = {
        {"fewer than the bound", kBound - 1, 0, kBound - 1, false},
        {"as many as the bound", kBound, 0, kBound, false},
        {"more than the bound", kBound + 50, 0, kBound, true},
        {"large events", kBound, 4096, largeEvents, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->deleteAllEvents();
        for (std::size_t i = 0; i < c.stored; ++i) {
            store->storeEvent(interaction(id(i), Json{{"pad", std::string(c.padding, 'p')}}));
        }
        const auto payload = manager->payload("T");
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->at("logLines").size(), c.lines);
        EXPECT_EQ(manager->hasMoreEvents(), c.more);
        const auto& handedOut = manager->store().at("T");
        ASSERT_EQ(handedOut.size(), c.lines);
        EXPECT_EQ(handedOut.front(), id(0)) << "the oldest first";
        EXPECT_EQ(handedOut.back(), id(c.lines - 1));
    }
}

TEST_F(CommunityEventStoreManagerTest, HandsOverTheSDKsStoredEvents) {
    const auto sdkStore = platform::veltrane::VQSDKEventStoreManager::sharedInstance();
    const auto real = CommunityEventStoreManager::create(sdkStore);
    sdkStore->storeEvent(interaction("E1"));
    sdkStore->storeEvent(interaction("E2"));

    const auto payload = real->payload("T1");
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->at("logLines").size(), 2u);
    sdkStore->storeEvent(interaction("E3")); // arrives while the page reads

    real->deleteEvents("T1");
    const auto left = sdkStore->fetchAllEvents();
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front()->eventId, "E3");
}

/// An interaction recorded for a user (org "00Dorg"), or for nobody.
std::shared_ptr<const VQSDKInstrumentationEvent> recordedFor(const std::string& id, std::optional<std::string> userId) {
    auto event = std::make_shared<VQSDKInstrumentationEvent>(*interaction(id));
    if (userId) {
        event->userId = std::move(userId);
        event->orgId = "00Dorg";
    }
    return event;
}

/// The sample community's user, with a user id of their own.
std::shared_ptr<platform::veltrane::VQUserAccount> account(const std::string& userId) {
    auto credentials = apptest::sampleCredentials();
    credentials->userId = userId;
    return platform::veltrane::VQUserAccount::create(std::move(credentials));
}

// A page is handed the events of the user signed in and the device's (those
// recorded while nobody was); another user's never reach it, and are deleted
// when met: their user has signed out.
TEST_F(CommunityEventStoreManagerTest, APayloadCarriesOnlyThePresentUsersAndTheDevicesEvents) {
    const struct {
        const char* name;
        std::shared_ptr<platform::veltrane::VQUserAccount> signedIn;
        std::vector<std::string> handed;
        std::vector<std::string> deleted;
    } cases[] = {
        {"Bob signed in", account("005bob"), {"E-device", "E-bob"}, {"E-alice", "E-alice-other-org"}},
        {"Alice signed in", account("005alice"), {"E-alice", "E-device"}, {"E-alice-other-org", "E-bob"}},
        {"nobody signed in", nullptr, {"E-device"}, {"E-alice", "E-alice-other-org", "E-bob"}},
        {"a user without ids", platform::veltrane::VQUserAccount::create(
                                   std::make_shared<platform::veltrane::VQOAuthCredentials>("no-ids", "client")),
         {"E-device"}, {"E-alice", "E-alice-other-org", "E-bob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->events->clear();
        store->deletions.clear();
        store->storeEvent(recordedFor("E-alice", "005alice"));
        auto otherOrg = std::make_shared<VQSDKInstrumentationEvent>(*recordedFor("E-alice-other-org", "005alice"));
        otherOrg->orgId = "00Dother";
        store->storeEvent(otherOrg);
        store->storeEvent(recordedFor("E-device", std::nullopt));
        store->storeEvent(recordedFor("E-bob", "005bob"));
        context->userAccountManager->setCurrentUserAccount(c.signedIn);

        const auto payload = manager->payload("T");
        ASSERT_TRUE(payload);
        EXPECT_EQ(payload->at("logLines").size(), c.handed.size());
        EXPECT_EQ(manager->store().at("T"), c.handed);
        ASSERT_TRUE(instrtest::waitForStoredEvents());
        ASSERT_EQ(store->deletions.size(), 1u) << "the others are deleted at once";
        EXPECT_EQ(store->deletions.front(), c.deleted);
        EXPECT_FALSE(store->onMainThread.front()) << "deleted on the main thread";
        store->onMainThread.clear();
    }
    EXPECT_THAT(infoLines(), ::testing::Contains("Dropped 2 stored events of a user who is not signed in."));
}

/// Counts the changes (writes, removals, renames) the platform's file layer
/// makes to a folder's files on the main thread while it lives.
class MainThreadChanges {
public:
    explicit MainThreadChanges(const std::filesystem::path& folder) {
        platform::FileManager::defaultManager().setFailureInjector(
            [folder, count = count_](platform::FileManager::Operation op,
                                     const std::filesystem::path& path) -> std::optional<platform::Error> {
                using Operation = platform::FileManager::Operation;
                const bool change = op == Operation::write || op == Operation::remove || op == Operation::move;
                if (change && path.parent_path() == folder && platform::MainQueue::isMainThread()) ++*count;
                return std::nullopt;
            });
    }
    ~MainThreadChanges() { platform::FileManager::defaultManager().setFailureInjector(nullptr); }
    MainThreadChanges(const MainThreadChanges&) = delete;
    MainThreadChanges& operator=(const MainThreadChanges&) = delete;
    int count() const { return *count_; }

private:
    // Shared with the hook, which a worker may still be in when this goes.
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

/// The ids of the events the store holds, oldest first.
std::vector<std::string> storedIds(platform::veltrane::VQSDKEventStoreManager& store) {
    const auto events = store.fetchAllEvents();
    std::vector<std::string> ids;
    for (const auto& event : events.value_or(std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>{})) {
        ids.push_back(event->eventId);
    }
    return ids;
}

// The app ended during a sign-out's deletion (a swipe within the second
// thousands of events take): the user who left has events stored, the
// oldest in the store, as the store wrote them for her. The next user's
// first hand-over hands none of them over and changes no file on the main
// thread; they are deleted off it, and then the present user's and the
// device's events go to the page.
TEST_F(CommunityEventStoreManagerTest, LeftoverEventsOfAnotherUserAreDeletedOffTheMainThreadNeverHandedOver) {
    const auto folder = testsupport::sandboxRoot() / "events";
    constexpr auto kAlices = 3 * CommunityEventStoreManager::kPayloadEvents + 10;
    {
        // Written as the analytics logger writes, a few events at a time.
        const auto ended = platform::veltrane::VQSDKEventStoreManager::create(folder);
        std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> write;
        for (std::size_t i = 0; i < kAlices; ++i) {
            write.push_back(recordedFor(fmt::format("A{:04}", i), "005alice"));
            if (write.size() == 25 || i + 1 == kAlices) ended->storeEvents(std::exchange(write, {}));
        }
        ended->storeEvents({recordedFor("E-device", std::nullopt), recordedFor("E-bob", "005bob")});
    }
    const auto relaunched = platform::veltrane::VQSDKEventStoreManager::create(folder);
    const auto page = CommunityEventStoreManager::create(relaunched);
    context->userAccountManager->setCurrentUserAccount(account("005bob"));
    const MainThreadChanges changes(folder);

    if (page->payload("T1")) {
        for (const auto& id : page->store().at("T1")) EXPECT_FALSE(id.starts_with("A")) << id << " reached Bob's page";
    }
    EXPECT_EQ(changes.count(), 0) << "the hand-over changed the store's files on the main thread";
    ASSERT_TRUE(instrtest::waitForStoredEvents());
    EXPECT_EQ(storedIds(*relaunched), (std::vector<std::string>{"E-device", "E-bob"})) << "none of Alice's stays";
    EXPECT_THAT(infoLines(), ::testing::Contains(fmt::format(
                                 "Dropped {} stored events of a user who is not signed in.", kAlices)));

    page->clearStore();
    ASSERT_TRUE(page->payload("T2"));
    EXPECT_EQ(page->store().at("T2"), (std::vector<std::string>{"E-device", "E-bob"}));
    EXPECT_FALSE(page->hasMoreEvents());
    EXPECT_EQ(changes.count(), 0);
}

/// A fake store whose first read off the main thread waits until released,
/// so that the deletion making it holds before it reads what the store holds.
class HeldEventStore : public FakeEventStore {
public:
    std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> fetchAllEvents() override {
        if (!platform::MainQueue::isMainThread() && !readOffMain_.exchange(true)) {
            held_.set_value();
            released_.wait();
        }
        return FakeEventStore::fetchAllEvents();
    }
    bool waitUntilHeld() { return heldSeen_.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
    void release() {
        if (!releasedOnce_.exchange(true)) release_.set_value();
    }

private:
    std::atomic<bool> readOffMain_{false};
    std::promise<void> held_;
    std::future<void> heldSeen_ = held_.get_future();
    std::atomic<bool> releasedOnce_{false};
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

// A deletion of a user's leftover events still under way when she signs in
// again takes none of her events from then on: what she records now stays.
TEST_F(CommunityEventStoreManagerTest, ADeletionUnderWayKeepsTheEventsOfAUserWhoHasSignedInSince) {
    const auto held = std::make_shared<HeldEventStore>();
    struct ReleaseAtExit {
        HeldEventStore& store;
        ~ReleaseAtExit() { store.release(); }
    } releaseAtExit{*held};
    const auto page = CommunityEventStoreManager::create(held);
    held->storeEvent(recordedFor("E-alice-old", "005alice"));
    held->storeEvent(recordedFor("E-bob", "005bob"));
    const auto bob = account("005bob");
    context->userAccountManager->setCurrentUserAccount(bob);
    ASSERT_TRUE(page->payload("T"));
    EXPECT_EQ(page->store().at("T"), std::vector<std::string>{"E-bob"});
    ASSERT_TRUE(held->waitUntilHeld()) << "no deletion of Alice's event began";

    // Bob signs out, and Alice signs in again and records an event, before
    // the deletion has read the store.
    bob->setLoginState(platform::veltrane::VQUserAccountLoginState::loggingOut);
    page->dropEventsOf(bob->accountIdentity());
    context->userAccountManager->setCurrentUserAccount(account("005alice"));
    held->storeEvent(recordedFor("E-alice-new", "005alice"));
    held->release();
    ASSERT_TRUE(instrtest::waitForStoredEvents());

    EXPECT_THAT(held->deletions, ElementsAre(ElementsAre("E-bob"))) << "only Bob's event goes";
}

// At the sign-out of a user, the open transactions are forgotten and the
// user's stored events deleted, off the main thread; the others stay.
TEST_F(CommunityEventStoreManagerTest, ASignOutDropsTheLeavingUsersEvents) {
    const auto sdkStore = platform::veltrane::VQSDKEventStoreManager::create(testsupport::sandboxRoot() / "events");
    const auto real = CommunityEventStoreManager::create(sdkStore);
    sdkStore->storeEvents({recordedFor("E-alice-1", "005alice"), recordedFor("E-device", std::nullopt),
                           recordedFor("E-alice-2", "005alice")});
    const auto alice = account("005alice");
    context->userAccountManager->setCurrentUserAccount(alice);
    ASSERT_TRUE(real->payload("T"));
    ASSERT_FALSE(real->store().empty());
    // One of Bob's, left by an earlier run, say.
    sdkStore->storeEvent(recordedFor("E-bob", "005bob"));

    // As the SDK signs her out: her account is logging out when the app hears of it.
    alice->setLoginState(platform::veltrane::VQUserAccountLoginState::loggingOut);
    real->dropEventsOf(alice->accountIdentity());
    EXPECT_TRUE(real->store().empty()) << "a late confirmation deletes nothing";
    ASSERT_TRUE(instrtest::waitForStoredEvents());
    const auto stored = sdkStore->fetchAllEvents();
    ASSERT_TRUE(stored);
    std::vector<std::string> left;
    for (const auto& event : *stored) left.push_back(event->eventId);
    EXPECT_EQ(left, (std::vector<std::string>{"E-device", "E-bob"}));
}

} // namespace
