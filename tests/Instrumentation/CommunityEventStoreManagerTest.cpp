#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"

#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKKORVATransform.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    }
    void deleteAllEvents() override { events->clear(); }

    std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> events =
        std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>{};
    std::vector<std::vector<std::string>> deletions;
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
        ASSERT_EQ(store->deletions.size(), 1u) << "the others are deleted at once";
        EXPECT_EQ(store->deletions.front(), c.deleted);
    }
    EXPECT_THAT(infoLines(), ::testing::Contains("Dropped 2 stored events of a user who is not signed in."));
}

// A store whose oldest events, more than a payload holds, are all another
// user's: the hand-over reads past them to the present user's, deleting them.
TEST_F(CommunityEventStoreManagerTest, AHandOverReadsPastBatchesOfAnotherUsersEvents) {
    const auto sdkStore = platform::veltrane::VQSDKEventStoreManager::create(testsupport::sandboxRoot() / "events");
    const auto real = CommunityEventStoreManager::create(sdkStore);
    constexpr auto kAlices = 2 * CommunityEventStoreManager::kPayloadEvents + 10;
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
    for (std::size_t i = 0; i < kAlices; ++i) events.push_back(recordedFor(fmt::format("A{:04}", i), "005alice"));
    events.push_back(recordedFor("E-bob", "005bob"));
    sdkStore->storeEvents(std::move(events));
    context->userAccountManager->setCurrentUserAccount(account("005bob"));

    const auto payload = real->payload("T");
    ASSERT_TRUE(payload);
    EXPECT_EQ(real->store().at("T"), std::vector<std::string>{"E-bob"});
    EXPECT_FALSE(real->hasMoreEvents());
    EXPECT_EQ(sdkStore->numberOfEvents(), 1u) << "none of Alice's stays";
}

// At the sign-out of a user, the open transactions are forgotten and the
// user's stored events deleted, off the main thread; the others stay.
TEST_F(CommunityEventStoreManagerTest, ASignOutDropsTheLeavingUsersEvents) {
    const auto sdkStore = platform::veltrane::VQSDKEventStoreManager::create(testsupport::sandboxRoot() / "events");
    const auto real = CommunityEventStoreManager::create(sdkStore);
    sdkStore->storeEvents({recordedFor("E-alice-1", "005alice"), recordedFor("E-device", std::nullopt),
                           recordedFor("E-alice-2", "005alice")});
    context->userAccountManager->setCurrentUserAccount(account("005alice"));
    ASSERT_TRUE(real->payload("T"));
    ASSERT_FALSE(real->store().empty());
    // One of Bob's, left by an earlier run, say.
    sdkStore->storeEvent(recordedFor("E-bob", "005bob"));

    real->dropEventsOf(account("005alice")->accountIdentity());
    EXPECT_TRUE(real->store().empty()) << "a late confirmation deletes nothing";
    ASSERT_TRUE(instrtest::waitForStoredEvents());
    const auto stored = sdkStore->fetchAllEvents();
    ASSERT_TRUE(stored);
    std::vector<std::string> left;
    for (const auto& event : *stored) left.push_back(event->eventId);
    EXPECT_EQ(left, (std::vector<std::string>{"E-device", "E-bob"}));
}

} // namespace
