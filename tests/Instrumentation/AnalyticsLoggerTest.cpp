/*
 * Tests that AnalyticsLogger turns each kind of KORVA marker into one stored analytics event.
 * Times are converted, a fixed carrier and community type replace the caller's keys of the same
 * name, and the user and org come from whoever is signed in when the marker is logged. The
 * fixture's eventOf logs one marker and reads back the single new event, while extras builds the
 * attributes the logger is expected to add. The later tests use StuckStoreWrites to hold the store
 * in a write, and check that logging still returns at once, that the markers logged meanwhile are
 * written together in order, and that a full backlog drops the newest and warns once.
 * resetForTesting is called wherever a case needs the cached carrier or manager to be chosen
 * again.
 */
#include "VellicorApp/Instrumentation/AnalyticsLogger.hpp"

#include "VellicorApp/Instrumentation/KORVAMarker.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/CTTelephonyNetworkInfo.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/support/StuckStoreWrites.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace vellicor;
using platform::Json;
using platform::veltrane::CTCarrier;
using platform::veltrane::CTTelephonyNetworkInfo;
using platform::veltrane::VQAErrorType;
using platform::veltrane::VQAEventType;
using platform::veltrane::VQASchemaType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds a carrier with only its name set; passing nullopt models a provider that reports no name.
CTCarrier carrier(std::optional<std::string> name) {
    CTCarrier carrier;
    carrier.carrierName = std::move(name);
    return carrier;
}

class AnalyticsLoggerTest : public instrtest::InstrumentationTest {
protected:
    /// Logs the marker and gives the one event it became.
    instrtest::Event eventOf(std::shared_ptr<const KORVAMarker> marker) {
        // Counting first lets the check ask for exactly one new event even after earlier logging
        // in the same test. On any other count it returns null, so callers ASSERT_TRUE before
        // reading fields.
        const auto before = instrtest::storedEvents().size();
        AnalyticsLogger::logKORVAMarker(std::move(marker));
        const auto events = instrtest::storedEvents();
        EXPECT_EQ(events.size(), before + 1);
        return events.size() == before + 1 ? events.back() : nullptr;
    }

    // The defaults are what the logger adds when there is no cellular provider and the bundle
    // lacks IsPlexa; the web-runtime fixture expects "CPlexa" instead.
    static Json extras(const std::string& carrier = "Unknown", const std::string& communityType = "Vesk") {
        return {{"carrierInfo", {{"carrier", carrier}}}, {"communityType", communityType}};
    }

    // Json update overwrites the keys the two objects share with those of more, so the expected
    // extras win over caller-set keys, as they do in the logger.
    static Json merged(Json attributes, const Json& more) {
        attributes.update(more);
        return attributes;
    }
};

TEST_F(AnalyticsLoggerTest, EachKindOfMarkerBecomesItsEvent) {
    // Marker times are set in seconds and expected in milliseconds: 12.25 s becomes 12250 and 13.5
    // s becomes 13500. In the page-view case, 0.0004 s lands on 0 and 2.0 s on 2000.
    const auto performance = KORVAPerformanceMarker::create(KORVAMarkerName::coldStart);
    performance->setStartTime(12.25);
    performance->setEndTime(13.5);
    performance->setAttributes(Json{{"isUserLoggedIn", false}});

    const auto pageView = KORVAPageViewMarker::create(KORVAMarkerName::communityLoad);
    pageView->setStartTime(0.0004);
    pageView->setEndTime(2.0);

    const auto interaction = KORVAInteractionMarker::create(KORVAMarkerName::forceUpgradePopupCancel);
    interaction->setPage({{"context", "native:forceUpgrade"}});
    interaction->setSenderID("upgrade_popup_cancel");
    interaction->setSenderParentID("forceUpgrade");
    interaction->setSenderContext(Json{{"context", "alert"}});

    const auto error = KORVAErrorMarker::create(KORVAMarkerName::webViewBootstrapError, KORVAErrorType::warn);
    error->setAttributes(Json{{"statusCode", 500}});

    // One row per marker kind; each optional is nullopt where that kind's event must leave the
    // field unset.
    struct Case {
        std::shared_ptr<const KORVAMarker> marker;
        std::string name;
        VQASchemaType schema;
        VQAErrorType errorType;
        std::int64_t start;
        std::int64_t end;
        std::optional<VQAEventType> eventType;
        std::optional<std::string> senderId;
        std::optional<std::string> senderParentId;
        std::optional<Json> senderContext;
        std::optional<Json> page;
        Json attributes;
    };
    // The page view gets the page {"context":"native"} although none was set on it. The
    // interaction's start is the clock at its creation, korvaTime(kStartTime), rather than
    // anything set on the marker.
    const Case cases[] = {
        {performance, "AppColdStart", VQASchemaType::performance, VQAErrorType::info, 12250, 13500, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, merged(Json{{"isUserLoggedIn", false}}, extras())},
        {pageView, "CommunityLoad", VQASchemaType::pageView, VQAErrorType::info, 0, 2000, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, Json{{"context", "native"}}, extras()},
        // An interaction carries when it happened (its creation) and no end.
        {interaction, "ForceUpgrade-Popup-Cancel", VQASchemaType::interaction, VQAErrorType::info,
         korvaTime(testsupport::kStartTime), 0, VQAEventType::user, "upgrade_popup_cancel", "forceUpgrade",
         Json{{"context", "alert"}}, Json{{"context", "native:forceUpgrade"}}, extras()},
        // An error carries neither start nor end, nor a page.
        {error, "WebViewBootstrapError", VQASchemaType::error, VQAErrorType::warn, 0, 0, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, merged(Json{{"statusCode", 500}}, extras())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = eventOf(c.marker);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->name, c.name);
        EXPECT_EQ(event->schemaType, c.schema);
        EXPECT_EQ(event->errorType, c.errorType);
        // Every event carries the session of the installed context, whatever the marker kind.
        EXPECT_EQ(event->sessionId, context->sessionID());
        EXPECT_EQ(event->startTime, c.start);
        EXPECT_EQ(event->endTime, c.end);
        EXPECT_EQ(event->eventType, c.eventType);
        EXPECT_EQ(event->senderId, c.senderId);
        EXPECT_EQ(event->senderParentId, c.senderParentId);
        EXPECT_EQ(event->senderContext, c.senderContext);
        EXPECT_EQ(event->page, c.page);
        EXPECT_EQ(event->attributes, c.attributes);
        // Nobody is signed in: the instance for nobody.
        EXPECT_EQ(event->userId, std::nullopt);
    }
}

TEST_F(AnalyticsLoggerTest, TheAddedAttributesReplaceTheCallersOwn) {
    const auto marker = KORVAInteractionMarker::create(KORVAMarkerName::communitySelected);
    // The caller sets both keys the logger adds, plus one of its own; only "label" should survive
    // beside the extras.
    marker->setAttributes(Json{{"carrierInfo", "x"}, {"communityType", "y"}, {"label", "Site"}});
    const auto event = eventOf(marker);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->attributes, merged(Json{{"label", "Site"}}, extras()));

    // Attributes that are no dictionary count as none.
    const auto odd = KORVAErrorMarker::create(KORVAMarkerName::errorTest, KORVAErrorType::error);
    // A JSON array instead of an object: the expected attributes are the extras alone.
    odd->setAttributes(Json::array({1, 2}));
    const auto oddEvent = eventOf(odd);
    ASSERT_TRUE(oddEvent);
    EXPECT_EQ(oddEvent->attributes, extras());
}

// The carrier is the name of the first provider in key order. std::map sorts "a" before "b", so
// the two-provider case expects the first name. A missing, empty or unnamed provider gives
// "Unknown".
TEST_F(AnalyticsLoggerTest, CarrierIsTheFirstProvidersName) {
    struct Case {
        const char* name;
        std::optional<std::map<std::string, CTCarrier>> providers;
        std::string expected;
    };
    const Case cases[] = {
        {"no cellular provider", std::nullopt, "Unknown"},
        {"no providers in the list", std::map<std::string, CTCarrier>{}, "Unknown"},
        {"a named provider", std::map<std::string, CTCarrier>{{"0000000100000001", carrier("Nordtel")}},
         "Nordtel"},
        {"a provider without a name", std::map<std::string, CTCarrier>{{"0000000100000001", carrier(std::nullopt)}}, "Unknown"},
        {"two providers", std::map<std::string, CTCarrier>{{"a", carrier("First")},
                                                           {"b", carrier("Second")}},
         "First"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The carrier is cached for the process, as the next test shows, so each case resets the
        // logger before changing the providers.
        AnalyticsLogger::resetForTesting();
        CTTelephonyNetworkInfo::setServiceSubscriberCellularProviders(c.providers);
        const auto event = eventOf(KORVAPerformanceMarker::create(KORVAMarkerName::perfTest));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->attributes, extras(c.expected));
    }
}

// No reset between the two logs: the provider set second is never read, and the event keeps the
// name read first.
TEST_F(AnalyticsLoggerTest, CarrierIsReadOncePerProcess) {
    CTTelephonyNetworkInfo::setServiceSubscriberCellularProviders(
        std::map<std::string, CTCarrier>{{"1", carrier("Nordtel")}});
    ASSERT_TRUE(eventOf(KORVAPerformanceMarker::create(KORVAMarkerName::perfTest)));
    CTTelephonyNetworkInfo::setServiceSubscriberCellularProviders(
        std::map<std::string, CTCarrier>{{"1", carrier("Other")}});
    const auto event = eventOf(KORVAPerformanceMarker::create(KORVAMarkerName::perfTest));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->attributes, extras("Nordtel"));
}

// The only change from the base fixture is IsPlexa set to true in the bundle, which turns the
// community type from "Vesk" into "CPlexa".
class AnalyticsLoggerWebRuntimeTest : public AnalyticsLoggerTest {
protected:
    std::shared_ptr<BundleType> bundle() override {
        auto bundle = apptest::FakeBundle::sample();
        bundle->info["IsPlexa"] = true;
        return bundle;
    }
};

TEST_F(AnalyticsLoggerWebRuntimeTest, AWebRuntimeCommunityIsCPlexa) {
    const auto event = eventOf(KORVAErrorMarker::create(KORVAMarkerName::errorTest, KORVAErrorType::info));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->attributes, extras("Unknown", "CPlexa"));
}

// A relaunch finds Alice signed in, so the first marker of the process is
// hers; she signs out and Bob signs in. Every event carries whoever is signed
// in as its marker is logged, never a choice made earlier in the process.
TEST_F(AnalyticsLoggerTest, EachMarkerIsTaggedWithTheUserSignedInWhenItIsLogged) {
    // Each account differs from the sample credentials only by its user id.
    const auto account = [](const std::string& userId) {
        auto credentials = apptest::sampleCredentials();
        credentials->userId = userId;
        return platform::veltrane::VQUserAccount::create(std::move(credentials));
    };
    const auto alice = account("005alice");
    const auto bob = account("005bob");
    const struct {
        const char* name;
        std::shared_ptr<platform::veltrane::VQUserAccount> signedIn;
        std::optional<std::string> expectedUser;
        /// Whether the SDK has begun the user's sign-out.
        bool leaving = false;
    } steps[] = {
        {"Alice, signed in at the first marker", alice, "005alice"},
        {"Alice, while she signs out: the device's", alice, std::nullopt, true},
        {"nobody, once she has signed out", nullptr, std::nullopt},
        {"Bob, signed in after her", bob, "005bob"},
        {"Alice, back", alice, "005alice"},
    };
    // Reset once before the steps, so the first marker finds the account already signed in rather
    // than a choice made by an earlier test.
    AnalyticsLogger::resetForTesting();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        context->userAccountManager->setCurrentUserAccount(step.signedIn);
        // During the leaving step the account is still current but is marked as logging out; the
        // expected user for that step is nullopt.
        if (step.leaving) step.signedIn->setLoginState(platform::veltrane::VQUserAccountLoginState::loggingOut);
        // Both a page view and an interaction are logged at each step, so the tagging is checked
        // for two marker kinds.
        for (const auto& marker : std::initializer_list<std::shared_ptr<const KORVAMarker>>{
                 KORVAPageViewMarker::create(KORVAMarkerName::communityLoad),
                 KORVAInteractionMarker::create(KORVAMarkerName::nativeTabNavigation)}) {
            const auto event = eventOf(marker);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->userId, step.expectedUser);
            // The org id "00Dorg" is expected exactly when a user id is, and neither when nobody
            // counts as signed in.
            EXPECT_EQ(event->orgId, step.expectedUser ? std::optional<std::string>("00Dorg") : std::nullopt);
        }
    }
    // Leaves no current account behind after the steps.
    context->userAccountManager->setCurrentUserAccount(nullptr);
}

using testsupport::StuckStoreWrites;

// The attribute "i" lets the tests match each stored event to the order in which it was logged.
std::shared_ptr<KORVAInteractionMarker> numberedMarker(int i) {
    auto marker = KORVAInteractionMarker::create(KORVAMarkerName::perfTest);
    marker->setAttributes(Json{{"i", i}});
    return marker;
}

/// Logs marker 0, holds the store in its write, logs markers 1 to `count`
/// on a thread of its own, then lets the store go on: whether all of that
/// logging returned while the store was held.
bool loggedWhileStuck(StuckStoreWrites& stuck, int count) {
    // Marker 0 starts the first store write, which StuckStoreWrites then holds; if that write
    // never begins, the helper reports false.
    AnalyticsLogger::logKORVAMarker(numberedMarker(0));
    if (!stuck.waitForWrite()) return false;
    std::atomic<bool> logged{false};
    // Logging runs on its own thread, so a logger that blocks on the held store cannot hang the
    // test itself.
    std::thread logger([&] {
        for (int i = 1; i <= count; ++i) AnalyticsLogger::logKORVAMarker(numberedMarker(i));
        logged = true;
    });
    // This is false when the thread has not finished within the limit of 60 passed to waitUntil,
    // meaning logging waited for the store.
    const bool returned = testsupport::waitUntil([&] { return logged.load(); }, 60);
    // The store is released only after the check, and the thread is joined before returning
    // because the lambda captures locals by reference.
    stuck.release();
    logger.join();
    return returned;
}

TEST_F(AnalyticsLoggerTest, MarkersLoggedDuringAWriteReturnAtOnceAndAreStoredTogetherInOrder) {
    StuckStoreWrites stuck;
    // With the store stuck on disk, logging still returns at once.
    constexpr int kMarkers = 50;
    EXPECT_TRUE(loggedWhileStuck(stuck, kMarkers)) << "logging waited for the store's write";

    const auto events = instrtest::storedEvents();
    // 51 events: marker 0 plus the 50 logged during the held write, stored in the order they were
    // logged.
    ASSERT_EQ(events.size(), std::size_t(kMarkers + 1));
    for (int i = 0; i <= kMarkers; ++i) EXPECT_EQ(events[i]->attributes->at("i"), i);
    // Two writes: one holding marker 0, and one carrying markers 1 to 50 together.
    EXPECT_EQ(stuck.writes(), 2) << "the markers logged during the first write share the next one";
}

TEST_F(AnalyticsLoggerTest, AFullBacklogDropsTheNewestMarkersAndSaysHowManyWithoutBlocking) {
    StuckStoreWrites stuck;
    // The store stuck on disk while the app logs far more than the backlog holds.
    constexpr int kMarkers = 20000;
    EXPECT_TRUE(loggedWhileStuck(stuck, kMarkers)) << "logging waited for the store";

    const auto events = instrtest::storedEvents();
    // The stored events are marker 0, which was being written, plus a full backlog of
    // kMaxPendingMarkers. Markers 1 to kept are kept and kept+1 to 20000 are dropped, so the
    // warning counts 20000 - kept.
    const auto kept = AnalyticsLogger::kMaxPendingMarkers;
    ASSERT_EQ(events.size(), kept + 1) << "the marker being stored and a full backlog";
    for (std::size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i]->attributes->at("i"), i) << "the oldest are kept";
    EXPECT_EQ(instrtest::logTexts("WARNING", "AnalyticsLogger"),
              std::vector<std::string>{"Dropped " + std::to_string(kMarkers - kept) + " markers: " +
                                       std::to_string(kept) + " were already waiting to be stored."});

    // Once the backlog has room again, markers are stored as before, and no
    // new warning comes.
    AnalyticsLogger::logKORVAMarker(numberedMarker(kMarkers + 1));
    // Marker 20001 is logged after the release and becomes event kept+2; the warning count stays
    // at one.
    EXPECT_EQ(instrtest::storedEvents().size(), kept + 2);
    EXPECT_EQ(instrtest::logTexts("WARNING", "AnalyticsLogger").size(), 1u);
}

TEST_F(AnalyticsLoggerTest, MarkersOfOneBatchKeepTheManagerEachWasLoggedWith) {
    StuckStoreWrites stuck;
    AnalyticsLogger::logKORVAMarker(numberedMarker(0));
    ASSERT_TRUE(stuck.waitForWrite());
    // Gathered into one batch: two for nobody signed in, then, with the
    // manager chosen again, three for the signed-in user, then one more for nobody.
    AnalyticsLogger::logKORVAMarker(numberedMarker(1));
    AnalyticsLogger::logKORVAMarker(numberedMarker(2));
    // Reset mid-batch makes the logger choose its manager again for the next marker, while the
    // markers already pending keep the manager they were logged with.
    AnalyticsLogger::resetForTesting();
    apptest::signIn(*context);
    for (int i = 3; i <= 5; ++i) AnalyticsLogger::logKORVAMarker(numberedMarker(i));
    AnalyticsLogger::resetForTesting();
    context->userAccountManager->setCurrentUserAccount(nullptr);
    AnalyticsLogger::logKORVAMarker(numberedMarker(6));
    stuck.release();

    const auto events = instrtest::storedEvents();
    ASSERT_EQ(events.size(), 7u);
    for (int i = 0; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i]->attributes->at("i"), i);
        // Only markers 3 to 5 were logged after the sign-in, so only they carry "005user".
        const bool signedIn = i >= 3 && i <= 5;
        EXPECT_EQ(events[i]->userId, signedIn ? std::optional<std::string>("005user") : std::nullopt);
    }
    EXPECT_EQ(stuck.writes(), 2) << "one write for the first marker, one for the batch";
}

TEST_F(AnalyticsLoggerTest, WithoutAManagerTheMarkerIsDropped) {
    // A signed-in account without ids has no analytics manager.
    context->userAccountManager->setCurrentUserAccount(platform::veltrane::VQUserAccount::create(
        std::make_shared<platform::veltrane::VQOAuthCredentials>("no-ids", "client-id")));
    // The marker is dropped; the account is cleared before the checks so it does not stay current.
    AnalyticsLogger::logKORVAMarker(KORVAPerformanceMarker::create(KORVAMarkerName::perfTest));
    context->userAccountManager->setCurrentUserAccount(nullptr);
    EXPECT_THAT(instrtest::storedEvents(), IsEmpty());
    EXPECT_THAT(instrtest::logTexts("ERROR", "AnalyticsLogger"),
                ElementsAre("Can't log KORVA marker, no analytics manager found!"));
}

TEST_F(AnalyticsLoggerTest, AMarkerTheSDKCannotBuildStoresNothing) {
    const auto marker = KORVAPerformanceMarker::create(KORVAMarkerName::perfTest);
    // A negative start time and a null marker both end without a stored event, and neither logs an
    // app error.
    marker->setStartTime(-5.0); // the builder refuses negative times
    AnalyticsLogger::logKORVAMarker(marker);
    AnalyticsLogger::logKORVAMarker(nullptr);
    EXPECT_THAT(instrtest::storedEvents(), IsEmpty());
    EXPECT_THAT(apptest::appLogTexts("ERROR"), IsEmpty());
}

} // namespace
