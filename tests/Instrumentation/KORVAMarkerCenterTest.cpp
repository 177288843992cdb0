/*
 * Tests for KORVAMarkerCenter, run through a fixture that builds a fresh centre per test and wires
 * it to a MarkerRecorder, so every marker the centre hands over through log, logInteraction or
 * logError can be read back in order. The tests follow the marker life cycle of create, start, end
 * and log. They check the centre's registry through getMarker and openMarkerCount, the INFO,
 * WARNING and ERROR lines it writes under its own tag, and the copies the recorder received. The
 * concurrency tests release their threads together on a latch, then count how often each marker ID
 * reached the recorder, to show that no marker is handed over twice or lost.
 */
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "VellicorApp/Core/LogMasking.hpp"

#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/CTTelephonyNetworkInfo.hpp"
#include "Platform/SDKs/Veltrane/VQSDKReachability.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace vellicor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test gets a new centre whose handed-over markers go to recorder; the log helpers keep only
// the lines of the given level written under the KORVAMarkerCenter tag.
class KORVAMarkerCenterTest : public instrtest::InstrumentationTest {
protected:
    void SetUp() override {
        InstrumentationTest::SetUp();
        // The base set-up runs first, so the centre is created only after whatever the
        // instrumentation test base prepares for each test.
        center = KORVAMarkerCenter::create(recorder.sink());
    }

    std::vector<std::string> infoLines() const { return instrtest::logTexts("INFO", "KORVAMarkerCenter"); }
    std::vector<std::string> errorLines() const { return instrtest::logTexts("ERROR", "KORVAMarkerCenter"); }

    // Declared before center, so it is destroyed after the centre whose sink points into it.
    instrtest::MarkerRecorder recorder;
    std::shared_ptr<KORVAMarkerCenter> center;
};

// Creation registers the marker at once: getMarker finds it on the same thread right after
// createMarker returns, with no start needed.
TEST_F(KORVAMarkerCenterTest, CreatedMarkersAreOpenAtOnceAsTheirKind) {
    struct Case {
        KORVAMarkerType type;
        KORVAErrorType requested;
        KORVAErrorType expected; // only error markers keep the requested severity
    };
    const Case cases[] = {
        {KORVAMarkerType::interaction, KORVAErrorType::error, KORVAErrorType::info},
        {KORVAMarkerType::pageView, KORVAErrorType::warn, KORVAErrorType::info},
        {KORVAMarkerType::performance, KORVAErrorType::info, KORVAErrorType::info},
        {KORVAMarkerType::error, KORVAErrorType::warn, KORVAErrorType::warn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.type)));
        const auto id = center->createMarker(KORVAMarkerName::perfTest, c.type, c.requested);
        const auto marker = center->getMarker(id); // right after creation, on the same thread
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->markerID(), id);
        EXPECT_EQ(marker->type(), c.type);
        EXPECT_EQ(marker->errorType(), c.expected);
        EXPECT_EQ(marker.get(), center->getMarker(id).get()); // one shared instance
        // Each creation writes one INFO line carrying the marker's description, so the latest line
        // belongs to this marker.
        EXPECT_EQ(infoLines().back(), "Marker created: " + marker->description() + ".");
    }
    // Without a severity, an error marker is of severity info.
    const auto plain = center->createMarker(KORVAMarkerName::errorTest, KORVAMarkerType::error);
    EXPECT_EQ(center->getMarker(plain)->errorType(), KORVAErrorType::info);
    // Four markers from the loop plus the plain error marker, none of them logged, so all five are
    // still open.
    EXPECT_EQ(center->openMarkerCount(), 5u);
    // An unknown ID gives nullptr and writes no error line, as the empty errorLines check below
    // confirms.
    EXPECT_EQ(center->getMarker("not-an-id"), nullptr);
    EXPECT_THAT(errorLines(), IsEmpty());
}

TEST_F(KORVAMarkerCenterTest, StartAndEndTimeMarkersThatTrackDuration) {
    const auto id = center->createMarker(KORVAMarkerName::communityLoad, KORVAMarkerType::pageView);
    center->start(id); // now
    // The test clock moves to kStartTime + 2.5 seconds, but the next end is given its time
    // explicitly.
    testsupport::clock()->advance(2.5);
    center->end(id, testsupport::kStartTime + 10);

    // Start and end times live on the timed kinds, so the marker is cast to the page-view type to
    // read them.
    const auto marker = std::dynamic_pointer_cast<KORVAPageViewMarker>(center->getMarker(id));
    ASSERT_TRUE(marker);
    EXPECT_DOUBLE_EQ(marker->startTime(), testsupport::kStartTime);
    EXPECT_DOUBLE_EQ(marker->endTime(), testsupport::kStartTime + 10);

    center->end(id); // again: overwrites, now
    // With no time given, end takes the clock's present time, so 10 is replaced by 2.5 past the
    // start.
    EXPECT_DOUBLE_EQ(marker->endTime(), testsupport::kStartTime + 2.5);

    const auto lines = infoLines();
    // Four lines: created, started, ended at +10, and ended again at +2.5, which is why the
    // started line is at index 1 and the second ended line at index 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Marker started: " + marker->description() + ".");
    EXPECT_EQ(lines[3], "Marker ended: " + marker->description() + ".");
}

// Interaction and error markers track no duration, so start and end on them only log an error; an
// unknown ID logs that it doesn't exist.
TEST_F(KORVAMarkerCenterTest, StartAndEndOfMarkersWithoutDurationOrUnknownAreOnlyLogged) {
    const auto interaction = center->createMarker(KORVAMarkerName::biometric, KORVAMarkerType::interaction);
    const auto error = center->createMarker(KORVAMarkerName::errorTest, KORVAMarkerType::error, KORVAErrorType::error);
    const auto before = center->getMarker(interaction)->description();

    center->start(interaction, 5);
    center->end(error, 6);
    center->start("missing", 5);
    center->end("missing");

    EXPECT_THAT(errorLines(), ElementsAre("Marker " + interaction + " doesn't track duration!",
                                          "Marker " + error + " doesn't track duration!",
                                          "Marker missing doesn't exist!", "Marker missing doesn't exist!"));
    // The refused start leaves the marker unchanged, since its description is the same as before.
    EXPECT_EQ(center->getMarker(interaction)->description(), before);
    // Neither refused calls nor unknown IDs remove anything: both created markers stay open.
    EXPECT_EQ(center->openMarkerCount(), 2u);
}

TEST_F(KORVAMarkerCenterTest, LogHandsOverACopyAndForgetsTheMarker) {
    const auto id = center->createMarker(KORVAMarkerName::coldStart, KORVAMarkerType::performance);
    // The start at 100.0 and end at 101.5205 give 1.5205 seconds, which the logged line shows as
    // 1520ms.
    center->start(id, 100.0);
    center->end(id, 101.5205);
    const auto held = center->getMarker(id);
    // Attributes set before logging are what the handed-over copy carries.
    held->setAttributes(platform::Json{{"isUserLoggedIn", false}});

    center->log(id);
    EXPECT_EQ(center->getMarker(id), nullptr); // right after logging
    EXPECT_EQ(center->openMarkerCount(), 0u);

    // The caller still holds the marker and changes it; what was handed over stays.
    held->setAttributes(platform::Json{{"changed", true}});
    // Both changes come after the log, to show that the copy in the recorder does not follow the
    // caller's instance.
    std::dynamic_pointer_cast<KORVAPerformanceMarker>(held)->setEndTime(200.0);

    const auto markers = recorder.markers();
    ASSERT_EQ(markers.size(), 1u);
    const auto logged = std::dynamic_pointer_cast<const KORVAPerformanceMarker>(markers[0]);
    ASSERT_TRUE(logged);
    // A different object from the one the caller holds, yet with the same ID, the old attributes
    // and the old end time.
    EXPECT_NE(logged.get(), held.get());
    EXPECT_EQ(logged->markerID(), id);
    EXPECT_EQ(logged->attributes(), platform::Json({{"isUserLoggedIn", false}}));
    EXPECT_DOUBLE_EQ(logged->endTime(), 101.5205);
    EXPECT_EQ(infoLines().back(), "Marker logged: " + logged->description() + ", duration: 1520ms.");

    center->log(id); // a second time: nothing handed over
    EXPECT_EQ(recorder.markers().size(), 1u);
    // The second log finds nothing and reports it as an ERROR line instead of handing over again.
    EXPECT_THAT(errorLines(), ElementsAre("Marker " + id + " doesn't exist!"));
}

// Markers created and never logged (a page that starts one marker after
// another) are bounded: past the bound, the oldest open marker is dropped and
// the drop is counted in the log.
TEST_F(KORVAMarkerCenterTest, OpenMarkersAreBoundedTheOldestDroppedFirst) {
    constexpr auto kBound = KORVAMarkerCenter::kMaxOpenMarkers;
    // One hundred markers past the bound, so exactly the first hundred created must be dropped.
    constexpr std::size_t kPast = 100;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < kBound + kPast; ++i) {
        ids.push_back(center->createMarker(KORVAMarkerName::userSessionRefresh, KORVAMarkerType::performance));
        center->start(ids.back(), testsupport::kStartTime);
        // After every single creation the count is at most the bound: each creation past it drops
        // one marker at once.
        ASSERT_LE(center->openMarkerCount(), kBound);
    }
    EXPECT_EQ(center->openMarkerCount(), kBound);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The first kPast IDs are gone and every later one is still registered, which shows that
        // the oldest go first.
        EXPECT_EQ(center->getMarker(ids[i]) != nullptr, i >= kPast) << "marker " << i;
    }
    const auto warnings = instrtest::logTexts("WARNING", "KORVAMarkerCenter");
    // One WARNING per drop, so exactly kPast of them.
    ASSERT_EQ(warnings.size(), kPast);
    // The first warning names the oldest marker and a running total of 1; the last names ids[99]
    // with a total of 100.
    EXPECT_EQ(warnings.front(), "Dropped the oldest open marker, " + ids.front() + ": " +
                                    std::to_string(kBound) + " markers were open (1 dropped in all).");
    EXPECT_EQ(warnings.back(), "Dropped the oldest open marker, " + ids[kPast - 1] + ": " +
                                   std::to_string(kBound) + " markers were open (" + std::to_string(kPast) +
                                   " dropped in all).");
    EXPECT_TRUE(recorder.markers().empty()) << "a dropped marker is not logged";

    // A dropped marker is gone as a logged one is; the open ones log as ever.
    center->end(ids.front());
    center->log(ids.front());
    EXPECT_EQ(errorLines().size(), 2u);
    // The newest marker is still open and is handed over as usual, bringing the open count to
    // kBound - 1.
    center->log(ids.back());
    EXPECT_EQ(recorder.markers().size(), 1u);
    EXPECT_EQ(center->openMarkerCount(), kBound - 1);
    // Below the bound nothing more is dropped.
    center->createMarker(KORVAMarkerName::perfTest, KORVAMarkerType::performance);
    EXPECT_EQ(instrtest::logTexts("WARNING", "KORVAMarkerCenter").size(), kPast);
    EXPECT_EQ(center->getMarker(ids[kPast]) != nullptr, true);
}

TEST_F(KORVAMarkerCenterTest, OnlyTimedKindsLogTheirDuration) {
    struct Case {
        KORVAMarkerType type;
        std::string suffix;
    };
    const Case cases[] = {
        {KORVAMarkerType::performance, ", duration: 0ms."}, // started, never ended
        {KORVAMarkerType::pageView, ", duration: 0ms."},
        {KORVAMarkerType::interaction, "."},
        {KORVAMarkerType::error, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.type)));
        const auto id = center->createMarker(KORVAMarkerName::perfTest, c.type);
        // Started at 50 and never ended: the timed kinds log "duration: 0ms", while start on an
        // interaction or error marker only logs an error.
        center->start(id, 50.0);
        // Taken before log, since the marker is gone from the centre once it is logged.
        const auto description = center->getMarker(id)->description();
        center->log(id);
        EXPECT_EQ(infoLines().back(), "Marker logged: " + description + c.suffix);
    }
}

TEST_F(KORVAMarkerCenterTest, LogInteractionCreatesFillsAndLogsAnInteraction) {
    using Parent = KORVAMarkerLocator::Parent;
    using Sender = KORVAMarkerLocator::Sender;
    struct Case {
        const char* name;
        std::optional<platform::Json> attributes;
        std::optional<KORVAMarkerPage::Context> page;
        std::optional<KORVAMarkerLocator> locator;
        std::string expectedContext;
        std::optional<std::string> senderID;
        std::optional<std::string> senderParentID;
    };
    // The page context reads "native" when no page or the native page is given, and
    // "native:forceUpgrade" for the force-upgrade page; the locator supplies the sender and parent
    // IDs.
    const Case cases[] = {
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, "native", std::nullopt, std::nullopt},
        {"attributes", platform::Json{{"isColdStart", "warmStart"}}, std::nullopt, std::nullopt, "native",
         std::nullopt, std::nullopt},
        {"native page", std::nullopt, KORVAMarkerPage::Context::native, std::nullopt, "native", std::nullopt,
         std::nullopt},
        {"update prompt accepted", platform::Json{{"version", "2.0"}}, KORVAMarkerPage::Context::forceUpgrade,
         KORVAMarkerLocator{Parent::forceUpgrade, Sender::upgradePopupAccept}, "native:forceUpgrade",
         "upgrade_popup_accept", "forceUpgrade"},
        {"logout without page", std::nullopt, std::nullopt,
         KORVAMarkerLocator{Parent::authentication, Sender::appLogoutSystem}, "native", "appLogout_system",
         "authentication"},
    };
    // A fixed clock, so the occurrence time of every logged interaction must equal this value.
    testsupport::clock()->set(1'700'000'777.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = recorder.markers().size();
        center->logInteraction(KORVAMarkerName::forceUpgradePopupAccept, c.attributes, c.page, c.locator);

        const auto markers = recorder.markers();
        ASSERT_EQ(markers.size(), before + 1);
        const auto logged = std::dynamic_pointer_cast<const KORVAInteractionMarker>(markers.back());
        ASSERT_TRUE(logged);
        EXPECT_EQ(logged->name(), KORVAMarkerName::forceUpgradePopupAccept);
        // The attributes are passed through as given, nullopt included.
        EXPECT_EQ(logged->attributes(), c.attributes);
        EXPECT_EQ(logged->page(), (std::map<std::string, std::string>{{"context", c.expectedContext}}));
        EXPECT_EQ(logged->senderID(), c.senderID);
        EXPECT_EQ(logged->senderParentID(), c.senderParentID);
        // None of these calls sets a sender context.
        EXPECT_EQ(logged->senderContext(), std::nullopt);
        EXPECT_DOUBLE_EQ(logged->occurrenceTime(), 1'700'000'777.5);
    }

    center->logInteraction(KORVAMarkerName::biometric, platform::Json{{"isAccessGranted", true}});
    const auto last = recorder.markers().back();
    EXPECT_EQ(last->name(), KORVAMarkerName::biometric);
    EXPECT_EQ(last->attributes(), platform::Json({{"isAccessGranted", true}}));

    // logInteraction creates and logs in one call, so nothing stays open.
    EXPECT_EQ(center->openMarkerCount(), 0u);
    EXPECT_THAT(errorLines(), IsEmpty());
    // Each one is created, then logged.
    const auto lines = infoLines();
    // Six calls, each writing a created line and a logged line, give 12; the biometric pair sits
    // at indices 10 and 11.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_TRUE(lines[10].starts_with("Marker created: name: Biometric, ID: "));
    // The created line shows "attributes: nil" although the logged marker carries attributes, so
    // they are filled in after creation.
    EXPECT_TRUE(lines[10].ends_with(", type: interaction, session: " + context->sessionID() + ", attributes: nil."));
    EXPECT_EQ(lines[11], "Marker logged: " + last->description() + ".");
}

TEST_F(KORVAMarkerCenterTest, MarkerLinesMaskTokensInTheSessionAndAttributesAsTheWholeLineWould) {
    // Only the part from the session on is looked at for masking; the line
    // must read as the whole line masked, including values that run on
    // past the attributes.
    struct Case {
        const char* name;
        const char* session;
        platform::Json attributes;
    };
    const Case cases[] = {
        {"query item in a value", "S-1", platform::Json{{"url", "https://c.test/s/?sid=00DX!abc&a=1"}}},
        {"token key", "S-2", platform::Json{{"access_token", "eyJ.secret"}, {"other", 1}}},
        {"bearer value", "S-3", platform::Json{{"header", "Bearer abc.def"}}},
        {"front door", "S-4", platform::Json{{"page", "https://c.test/gate/entry.vx?sid=x&retURL=/s/"}}},
        {"session with a token", "sid=abc", platform::Json{{"plain", true}}},
        {"session opening a quoted token", "\"token\": \"abc", platform::Json{{"plain", "text"}}},
        // The app's own sessions are UUIDs; their lines mask the same.
        {"UUID session, token key", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", platform::Json{{"sid", "00DX!abc"}}},
        {"UUID session, query item", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
         platform::Json{{"url", "https://c.test/s/?token=abc"}}},
        // What a session is (UUID or not) is kept per session: a session
        // after a UUID one is looked at afresh.
        {"session with a token after a UUID session", "sid=after", platform::Json{{"plain", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session ID is part of each marker line, so setting it per case places the tested
        // text ahead of the attributes.
        context->setSessionID(c.session);
        const auto id = center->createMarker(KORVAMarkerName::pageViewTest, KORVAMarkerType::pageView);
        center->getMarker(id)->setAttributes(c.attributes);
        // The unmasked description, from which each expected line is built and then masked as a
        // whole.
        const auto description = center->getMarker(id)->description();
        center->start(id, 100.0);
        center->end(id, 100.25);
        center->log(id);

        const auto lines = infoLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], maskingTokens("Marker started: " + description + "."));
        EXPECT_EQ(lines[lines.size() - 2], maskingTokens("Marker ended: " + description + "."));
        EXPECT_EQ(lines.back(), maskingTokens("Marker logged: " + description + ", duration: 250ms."));
        // Every case has something to mask, so an unchanged line would fail here.
        EXPECT_NE(lines.back(), "Marker logged: " + description + ", duration: 250ms.") << "something was masked";
    }
}

TEST_F(KORVAMarkerCenterTest, LogErrorLogsAnErrorMarkerOfTheSeverity) {
    center->logError(KORVAMarkerName::internalServerErrorDisplayed, KORVAErrorType::error,
                     platform::Json{{"statusCode", 500}, {"supportId", "1-2 (3)"}});
    center->logError(KORVAMarkerName::webViewBootstrapError, KORVAErrorType::warn, std::nullopt);

    const auto markers = recorder.markers();
    ASSERT_EQ(markers.size(), 2u);
    // logError always builds an error-kind marker and keeps the severity it was given.
    EXPECT_EQ(markers[0]->type(), KORVAMarkerType::error);
    EXPECT_EQ(markers[0]->errorType(), KORVAErrorType::error);
    EXPECT_EQ(markers[0]->attributes(), platform::Json({{"statusCode", 500}, {"supportId", "1-2 (3)"}}));
    EXPECT_EQ(markers[1]->name(), KORVAMarkerName::webViewBootstrapError);
    EXPECT_EQ(markers[1]->errorType(), KORVAErrorType::warn);
    // A nullopt attribute value stays nullopt and is not turned into an empty object.
    EXPECT_EQ(markers[1]->attributes(), std::nullopt);
    EXPECT_EQ(center->openMarkerCount(), 0u);
}

TEST_F(KORVAMarkerCenterTest, LoginAndNetworkStatusFollowsTheConnection) {
    using platform::veltrane::VQSDKNetworkStatus;
    using platform::veltrane::VQSDKReachability;
    struct Case {
        const char* name;
        bool offline;
        VQSDKNetworkStatus interface;
        std::optional<std::map<std::string, std::string>> radio;
        std::string expected;
    };
    // A radio map in the shape the telephony info returns, with the key used as it stands.
    const std::map<std::string, std::string> lte = {{"0000000100000001", "CTRadioAccessTechnologyLTE"}};
    const Case cases[] = {
        {"offline", true, VQSDKNetworkStatus::reachableViaWiFi, std::nullopt, "No Connection"},
        {"Wi-Fi", false, VQSDKNetworkStatus::reachableViaWiFi, lte, "Wifi"},
        {"cellular", false, VQSDKNetworkStatus::reachableViaWWAN, lte,
         platform::veltrane::dictionaryDescription(lte)},
        {"cellular without radio information", false, VQSDKNetworkStatus::reachableViaWWAN, std::nullopt, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Offline takes precedence: the first case reports "No Connection" even though the active
        // interface is Wi-Fi.
        platform::Reachability::setOffline(c.offline);
        VQSDKReachability::setActiveInterface(c.interface);
        platform::veltrane::CTTelephonyNetworkInfo::setServiceCurrentRadioAccessTechnology(c.radio);
        // No one is signed in yet, so isUserLoggedIn is false in each case.
        EXPECT_EQ(center->loginAndNetworkStatus(),
                  platform::Json({{"isUserLoggedIn", false}, {"networkStatus", c.expected}}));
    }

    // After a sign-in the same call reports the user as logged in.
    apptest::signIn(*context);
    EXPECT_EQ(center->loginAndNetworkStatus().at("isUserLoggedIn"), true);
}

TEST_F(KORVAMarkerCenterTest, TheProcessHasOneCentreThatFeedsTheAnalytics) {
    // current() gives one instance each time it is called, not a new centre.
    const auto current = KORVAMarkerCenter::current();
    EXPECT_EQ(current.get(), KORVAMarkerCenter::current().get());

    const auto id = current->createMarker(KORVAMarkerName::nativeLoad, KORVAMarkerType::performance);
    current->start(id, 10.0);
    current->end(id, 11.0);
    current->log(id);

    // This centre stores what it logs in the analytics event store, and the times there are in
    // milliseconds: 10 seconds becomes 10000.
    const auto events = instrtest::storedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->name, "NativeLoad");
    EXPECT_EQ(events[0]->startTime, 10000);
    EXPECT_EQ(events[0]->endTime, 11000);
}

// Many threads at once -------------------------------------------------------
//
// These tests also run under ThreadSanitizer (scripts/test).

class KORVAMarkerCenterConcurrencyTest : public KORVAMarkerCenterTest {
protected:
    // Each concurrency test runs this many threads, all released together by a latch.
    static constexpr int kThreads = 8;

    /// Every handed-over marker by ID, with how often it was handed over.
    std::map<std::string, int> handedOver() const {
        // Counts per marker ID in the recorder; a count above 1 would mean a marker was handed
        // over twice.
        std::map<std::string, int> counts;
        for (const auto& marker : recorder.markers()) ++counts[marker->markerID()];
        return counts;
    }
};

TEST_F(KORVAMarkerCenterConcurrencyTest, DistinctMarkersFromManyThreadsAreEachLoggedOnce) {
    constexpr int kPerThread = 200;
    const KORVAMarkerType kinds[] = {KORVAMarkerType::interaction, KORVAMarkerType::pageView,
                                     KORVAMarkerType::performance, KORVAMarkerType::error};
    std::vector<std::vector<std::string>> created(kThreads);
    // Every thread waits here until all have arrived, so their calls overlap as much as possible.
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            go.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                // Cycles through the four kinds; start and end on interaction and error markers
                // only log an error, so their timed checks are skipped below.
                const auto kind = kinds[i % 4];
                const auto id = center->createMarker(KORVAMarkerName::perfTest, kind, KORVAErrorType::warn);
                center->start(id, t * 1000.0 + i);
                center->end(id, t * 1000.0 + i + 0.5);
                if (const auto marker = center->getMarker(id)) marker->setAttributes(platform::Json{{"thread", t}, {"i", i}});
                center->log(id);
                created[t].push_back(id);
                // One-call markers between the timed ones.
                if (i % 10 == 0) center->logInteraction(KORVAMarkerName::biometric, platform::Json{{"thread", t}});
                if (i % 10 == 5) center->logError(KORVAMarkerName::errorTest, KORVAErrorType::error, std::nullopt);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto counts = handedOver();
    // 8 threads × 20 × 2 = 320 one-call markers, on top of the 8 × 200 = 1600 timed ones.
    constexpr int kOneCallMarkers = kThreads * (kPerThread / 10) * 2;
    ASSERT_EQ(recorder.markers().size(), std::size_t(kThreads * kPerThread + kOneCallMarkers));
    // Every ID is distinct, so as many distinct IDs as handed-over markers means none came twice.
    EXPECT_EQ(counts.size(), recorder.markers().size()) << "a marker was handed over twice";
    std::map<std::string, std::shared_ptr<const KORVAMarker>> byID;
    for (const auto& marker : recorder.markers()) byID[marker->markerID()] = marker;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const auto found = byID.find(created[t][i]);
            ASSERT_NE(found, byID.end()) << "marker " << i << " of thread " << t << " was lost";
            const auto& marker = found->second;
            EXPECT_EQ(marker->attributes(), platform::Json({{"thread", t}, {"i", i}}));
            // Only the duration-tracking kinds carry start and end times to compare.
            if (const auto* timed = dynamic_cast<const DurationTracking*>(marker.get())) {
                EXPECT_DOUBLE_EQ(timed->startTime(), t * 1000.0 + i);
                EXPECT_DOUBLE_EQ(timed->endTime(), t * 1000.0 + i + 0.5);
            }
        }
    }
    EXPECT_EQ(center->openMarkerCount(), 0u);
}

TEST_F(KORVAMarkerCenterConcurrencyTest, ASharedMarkerLoggedByManyThreadsIsLoggedOnce) {
    constexpr int kShared = 300;
    std::vector<std::string> ids;
    for (int i = 0; i < kShared; ++i) {
        // Odd indices are performance markers, even ones interactions, so both timed and untimed
        // kinds are shared.
        ids.push_back(center->createMarker(KORVAMarkerName::appSession,
                                           i % 2 ? KORVAMarkerType::performance : KORVAMarkerType::interaction));
    }

    std::latch go(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            go.arrive_and_wait();
            // Each thread walks the shared markers from its own starting point.
            for (int n = 0; n < kShared; ++n) {
                // Thread t starts at index t × 300 / 8 in integer arithmetic, for example 37 for
                // thread 1 and 75 for thread 2, so the threads reach the same marker at different
                // moments.
                const auto& id = ids[(n + t * kShared / kThreads) % kShared];
                (void)center->getMarker(id);
                // Only the first log of each ID hands it over; every later attempt logs a "doesn't
                // exist" error.
                center->log(id);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto counts = handedOver();
    ASSERT_EQ(counts.size(), std::size_t(kShared));
    for (const auto& id : ids) EXPECT_EQ(recorder.count(id), 1u) << id;
    EXPECT_EQ(recorder.markers().size(), std::size_t(kShared));
    // Every other attempt found the marker gone.
    EXPECT_EQ(errorLines().size(), std::size_t(kShared * (kThreads - 1)));
    EXPECT_EQ(center->openMarkerCount(), 0u);
}

// Threads that leave their markers open while others log theirs: the open
// markers stay within the bound, and each marker ends exactly one way: still
// open, dropped (counted in the log) or handed over.
TEST_F(KORVAMarkerCenterConcurrencyTest, MarkersLeftOpenOnManyThreadsStayBounded) {
    constexpr auto kBound = KORVAMarkerCenter::kMaxOpenMarkers;
    constexpr int kPerThread = 400;
    std::latch go(kThreads);
    std::vector<std::thread> threads;
    std::atomic<std::size_t> mostOpen{0};
    std::vector<std::vector<std::string>> logged(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            go.arrive_and_wait();
            for (int i = 0; i < kPerThread; ++i) {
                const auto id = center->createMarker(KORVAMarkerName::userSessionRefresh, KORVAMarkerType::performance);
                center->start(id, t * 1000.0 + i);
                // Only even threads log, and only every other marker; all other markers are left
                // open to push against the bound.
                if (t % 2 == 0 && i % 2 == 0) {
                    center->log(id);
                    logged[t].push_back(id);
                }
                const auto seen = center->openMarkerCount();
                auto most = mostOpen.load();
                // Raises mostOpen to the largest count seen; the compare-exchange reloads most and
                // retries when another thread raised it first.
                while (seen > most && !mostOpen.compare_exchange_weak(most, seen)) {
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // A count taken while others register may include theirs, each about to drop one.
    EXPECT_LE(mostOpen.load(), kBound + kThreads);
    EXPECT_LE(center->openMarkerCount(), kBound);
    const auto dropped = instrtest::logTexts("WARNING", "KORVAMarkerCenter").size();
    const auto counts = handedOver();
    for (const auto& [id, count] : counts) EXPECT_EQ(count, 1) << id;
    // Each of the 3200 markers ends exactly one way: still open, dropped with a warning, or handed
    // over.
    EXPECT_EQ(center->openMarkerCount() + dropped + counts.size(), std::size_t(kThreads * kPerThread));
    // A log finds its marker unless it was dropped first, and then says so.
    // (A marker dropped right after its creation is also missed by its
    // start, which says so too.)
    std::set<std::string> missing;
    for (const auto& line : errorLines()) missing.insert(line);
    std::size_t loggedCount = 0;
    for (const auto& ids : logged) {
        for (const auto& id : ids) {
            ++loggedCount;
            const bool found = counts.contains(id);
            // A logged ID either reached the recorder or left a "doesn't exist" line, never both.
            EXPECT_NE(found, missing.contains("Marker " + id + " doesn't exist!")) << id;
        }
    }
    EXPECT_LE(counts.size(), loggedCount);
}

TEST_F(KORVAMarkerCenterConcurrencyTest, MarkersLoggedByOtherThreadsRightAfterCreationAreNeverLost) {
    // Creators publish each ID as soon as creation returns; several loggers
    // sweep the published IDs, so each is logged by more than one thread.
    constexpr int kCreators = 4;
    constexpr int kLoggers = 4;
    constexpr int kPerCreator = 150;
    // Guards published, which creators append to and loggers read from.
    std::mutex mutex;
    std::vector<std::string> published;
    std::atomic<int> creatorsDone{0};
    std::latch go(kCreators + kLoggers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kCreators; ++c) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            for (int i = 0; i < kPerCreator; ++i) {
                auto id = center->createMarker(KORVAMarkerName::pageViewTest, KORVAMarkerType::pageView);
                // The ID is published only after createMarker returns, so a logger can log it on
                // another thread right away.
                std::lock_guard lock(mutex);
                published.push_back(std::move(id));
            }
            ++creatorsDone;
        });
    }
    for (int l = 0; l < kLoggers; ++l) {
        threads.emplace_back([&] {
            go.arrive_and_wait();
            std::size_t next = 0;
            while (true) {
                // Read before the batch is taken: when it is true, every ID has already been
                // published, so an empty batch afterwards means no more will come.
                const bool finished = creatorsDone.load() == kCreators;
                std::vector<std::string> batch;
                {
                    std::lock_guard lock(mutex);
                    // Copies only the IDs published since this logger's last sweep, under the
                    // lock; the logging itself runs outside it.
                    batch.assign(published.begin() + static_cast<std::ptrdiff_t>(next), published.end());
                }
                next += batch.size();
                for (const auto& id : batch) center->log(id);
                if (finished && batch.empty()) break;
            }
        });
    }
    for (auto& thread : threads) thread.join();

    ASSERT_EQ(published.size(), std::size_t(kCreators * kPerCreator));
    const auto counts = handedOver();
    EXPECT_EQ(counts.size(), published.size());
    for (const auto& id : published) EXPECT_EQ(counts.count(id) ? counts.at(id) : 0, 1) << id;
    // All four loggers log each of the 600 IDs and only one succeeds, so 600 × 3 = 1800 error
    // lines.
    EXPECT_EQ(errorLines().size(), published.size() * (kLoggers - 1));
    EXPECT_EQ(center->openMarkerCount(), 0u);
}

} // namespace
