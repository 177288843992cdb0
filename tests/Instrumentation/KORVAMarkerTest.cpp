/*
 * Unit tests for the KORVA instrumentation markers and their supporting enums, time conversion and
 * duration rules. The name, type, severity and locator enums are checked for their exact raw
 * strings, their reverse parsing and their integer mapping onto the SDK's schema and error enums.
 * The marker tests create interaction, page view, performance and error markers through their
 * static create functions and check their defaults, shared fields, description text and copy
 * behaviour. Tests that read the session or the clock run under the fixture, which supplies the
 * shared context and a settable clock.
 */
#include "VellicorApp/Instrumentation/DurationTracking.hpp"
#include "VellicorApp/Instrumentation/KORVAMarker.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerName.hpp"

#include "Platform/Foundation/Uuid.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace vellicor;
using platform::veltrane::VQAErrorType;
using platform::veltrane::VQAEventType;
using platform::veltrane::VQASchemaType;

namespace {

// Fixture for tests that need the shared `context` session and `testsupport::clock()`; tests on
// pure enum and time helpers use plain TEST instead.
class KORVAMarkerTest : public instrtest::InstrumentationTest {};

// Walks every enumerator by casting indices 0 to kKORVAMarkerNameCount - 1, so this only holds
// while the enum stays contiguous from zero. A new name must have its raw string inserted here at
// the same position as its enumerator.
TEST(KORVAMarkerName, EveryNameHasItsEventNameInDeclarationOrder) {
    const char* expected[kKORVAMarkerNameCount] = {
        "perfTest", "pageViewTest", "interactionTest", "errorTest", "AppColdStart", "AppWarmStart", "AppSession",
        "OfflineLaunch", "NativeLoad", "SplashLoad", "CommunityLoad", "NativeTabNavigation",
        "CommunityPrematureLoadAfterTimeout", "CommunityLoadedAfterTimeout", "CommunitySelected", "AppDeepLink",
        "AppPushNotification", "FileDownload", "ContactsImport", "ExternalURL", "SendEventLogs", "AppleWallet",
        "Biometric", "ZentariInitialized", "ZentariInitializationFailed", "ZentariContactIdAvailable",
        "ZentariPushPermission", "Background", "UserTrackingPermission", "WebViewBootstrapError",
        "InternalServerErrorDisplayed", "ForceUpgrade-Popup", "ForceUpgrade-Popup-Accept", "ForceUpgrade-Popup-Cancel",
        "AppLogout", "LoginRequestSent", "AuthCodeSent", "ServerErrorReceived", "SPErrorReceived",
        "UserSessionRefresh",
    };
    for (int i = 0; i < kKORVAMarkerNameCount; ++i) {
        const auto name = static_cast<KORVAMarkerName>(i);
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(rawValue(name), expected[i]);
        // Checks the round trip, so each raw string must map back to exactly one name.
        EXPECT_EQ(korvaMarkerNameFromRawValue(expected[i]), name);
    }
}

// Parsing accepts only the exact raw string. Case differences, a trailing space, the empty string,
// another spelling and the enumerator's own identifier ("universalLinks" instead of "AppDeepLink")
// all yield nullopt.
TEST(KORVAMarkerName, FromRawValueIsExact) {
    struct Case {
        const char* text;
        std::optional<KORVAMarkerName> expected;
    };
    const Case cases[] = {
        {"AppDeepLink", KORVAMarkerName::universalLinks},
        {"ForceUpgrade-Popup", KORVAMarkerName::forceUpgradePopup},
        {"ServerErrorReceived", KORVAMarkerName::multiSSOServerErrorRecieved},
        {"SPErrorReceived", KORVAMarkerName::multiSSOSPErrorRecieved},
        {"appcoldstart", std::nullopt},
        {"ServerErrorRecieved", std::nullopt},
        {"universalLinks", std::nullopt},
        {"AppColdStart ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(korvaMarkerNameFromRawValue(c.text), c.expected);
    }
}

// Each table's order must match the SDK enum order, because the cast of the converted value is
// compared with the loop index. For example, performance is entry 2, so vqaSchemaType(performance)
// must have the integer value 2.
TEST(KORVAMarkerName, TypesAndSeveritiesMapToTheSDKsValues) {
    struct TypeCase {
        KORVAMarkerType type;
        const char* raw;
        VQASchemaType schema;
    };
    const TypeCase types[] = {
        {KORVAMarkerType::interaction, "interaction", VQASchemaType::interaction},
        {KORVAMarkerType::pageView, "pageView", VQASchemaType::pageView},
        {KORVAMarkerType::performance, "performance", VQASchemaType::performance},
        {KORVAMarkerType::error, "error", VQASchemaType::error},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& c = types[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.type), c.raw);
        EXPECT_EQ(korvaMarkerTypeFromRawValue(c.raw), c.type);
        EXPECT_EQ(static_cast<int>(vqaSchemaType(c.type)), i);
    }
    struct ErrorCase {
        KORVAErrorType type;
        const char* raw;
    };
    const ErrorCase errors[] = {{KORVAErrorType::info, "info"}, {KORVAErrorType::warn, "warn"}, {KORVAErrorType::error, "error"}};
    for (int i = 0; i < 3; ++i) {
        const auto& c = errors[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.type), c.raw);
        EXPECT_EQ(korvaErrorTypeFromRawValue(c.raw), c.type);
        EXPECT_EQ(static_cast<int>(vqaErrorType(c.type)), i);
    }
    // Parsing is case-sensitive and has no aliases: "PageView" and "warning" are both rejected.
    EXPECT_EQ(korvaMarkerTypeFromRawValue("PageView"), std::nullopt);
    EXPECT_EQ(korvaErrorTypeFromRawValue("warning"), std::nullopt);
}

// The forceUpgrade context is formatted with the native context as its prefix, separated by a
// colon.
TEST(KORVAMarkerName, PageContextsAndLocators) {
    EXPECT_EQ(formatted(KORVAMarkerPage::Context::native), "native");
    EXPECT_EQ(formatted(KORVAMarkerPage::Context::forceUpgrade), "native:forceUpgrade");

    using Parent = KORVAMarkerLocator::Parent;
    using Sender = KORVAMarkerLocator::Sender;
    EXPECT_EQ(rawValue(Parent::forceUpgrade), "forceUpgrade");
    EXPECT_EQ(rawValue(Parent::authentication), "authentication");
    // Sender raw values use snake_case, except the appLogout ones, which keep the camel-case
    // prefix before the underscore.
    EXPECT_EQ(rawValue(Sender::displayUpgradePopup), "display_upgrade_popup");
    EXPECT_EQ(rawValue(Sender::upgradePopupAccept), "upgrade_popup_accept");
    EXPECT_EQ(rawValue(Sender::upgradePopupCancel), "upgrade_popup_cancel");
    EXPECT_EQ(rawValue(Sender::appLogoutUser), "appLogout_user");
    EXPECT_EQ(rawValue(Sender::appLogoutSystem), "appLogout_system");
}

TEST(KORVATime, SecondsBecomeWholeMillisecondsTruncatedTowardZero) {
    struct Case {
        double seconds;
        std::int64_t expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.2345, 1234},
        {0.0009, 0},
        {0.0004, 0},
        {12.25, 12250},
        {13.5, 13500},
        {-1.5009, -1500},
        {1'700'000'000.123, 1'700'000'000'123},
        {std::nan(""), 0},
        {infinity, std::numeric_limits<std::int64_t>::max()},
        {-infinity, std::numeric_limits<std::int64_t>::min()},
        {1e300, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(korvaTime(c.seconds), c.expected);
    }
}

// Every expected value equals end minus start, clamped at zero. For example, started-not-ended
// gives 0 - 100 = -100, which is clamped to 0. Ended-never-started gives 100 - 0 = 100.
TEST_F(KORVAMarkerTest, DurationIsNeverNegative) {
    struct Case {
        const char* name;
        double start;
        double end;
        double expected;
    };
    const Case cases[] = {
        {"started and ended", 100.0, 101.5, 1.5},
        {"started, not ended", 100.0, 0, 0},
        {"ended before its start", 100.0, 99.0, 0},
        {"ended, never started", 0, 100.0, 100.0},
        {"neither", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh markers are made for each case so that earlier setter calls cannot leak into later
        // expectations.
        const auto pageView = KORVAPageViewMarker::create(KORVAMarkerName::communityLoad);
        const auto performance = KORVAPerformanceMarker::create(KORVAMarkerName::coldStart);
        // Both marker kinds are driven through the DurationTracking base pointer, so the shared
        // interface is what is checked, not each subclass separately.
        for (DurationTracking* timed : {static_cast<DurationTracking*>(pageView.get()),
                                        static_cast<DurationTracking*>(performance.get())}) {
            timed->setStartTime(c.start);
            timed->setEndTime(c.end);
            EXPECT_DOUBLE_EQ(timed->duration(), c.expected);
        }
    }
}

TEST_F(KORVAMarkerTest, NewMarkersOfEachKind) {
    // The clock is set before any marker is made, because occurrenceTime is read from it at
    // creation.
    testsupport::clock()->set(1'700'000'123.25);

    const auto interaction = KORVAInteractionMarker::create(KORVAMarkerName::biometric);
    EXPECT_EQ(interaction->type(), KORVAMarkerType::interaction);
    // An interaction marker defaults to info severity, the native page context and no sender
    // fields. Its event type is user, which must be integer 0 in the SDK enum.
    EXPECT_EQ(interaction->errorType(), KORVAErrorType::info);
    EXPECT_EQ(interaction->page(), (std::map<std::string, std::string>{{"context", "native"}}));
    EXPECT_DOUBLE_EQ(interaction->occurrenceTime(), 1'700'000'123.25); // stamped when made
    EXPECT_EQ(interaction->senderContext(), std::nullopt);
    EXPECT_EQ(interaction->senderID(), std::nullopt);
    EXPECT_EQ(interaction->senderParentID(), std::nullopt);
    EXPECT_EQ(interaction->eventType(), VQAEventType::user);
    EXPECT_EQ(static_cast<int>(interaction->eventType()), 0);

    const auto pageView = KORVAPageViewMarker::create(KORVAMarkerName::communityLoad);
    EXPECT_EQ(pageView->type(), KORVAMarkerType::pageView);
    EXPECT_EQ(pageView->page(), (std::map<std::string, std::string>{{"context", "native"}}));
    // Duration-tracking markers start with both times at zero, which duration() treats as "not
    // started" and "not ended".
    EXPECT_EQ(pageView->startTime(), 0);
    EXPECT_EQ(pageView->endTime(), 0);

    const auto performance = KORVAPerformanceMarker::create(KORVAMarkerName::coldStart);
    EXPECT_EQ(performance->type(), KORVAMarkerType::performance);
    EXPECT_EQ(performance->startTime(), 0);
    EXPECT_EQ(performance->endTime(), 0);

    // The error marker is the only one whose severity is passed to create.
    const auto error = KORVAErrorMarker::create(KORVAMarkerName::webViewBootstrapError, KORVAErrorType::warn);
    EXPECT_EQ(error->type(), KORVAMarkerType::error);
    EXPECT_EQ(error->errorType(), KORVAErrorType::warn);

    // Checks the fields every marker kind shares: no attributes, the session current at creation,
    // and an ID that parses as a UUID and is stored exactly as uuidString prints it.
    for (const KORVAMarker* marker : {static_cast<const KORVAMarker*>(interaction.get()),
                                      static_cast<const KORVAMarker*>(pageView.get()),
                                      static_cast<const KORVAMarker*>(performance.get()),
                                      static_cast<const KORVAMarker*>(error.get())}) {
        SCOPED_TRACE(std::string(rawValue(marker->type())));
        EXPECT_EQ(marker->attributes(), std::nullopt);
        EXPECT_EQ(marker->sessionID(), context->sessionID());
        const auto id = platform::Uuid::fromString(marker->markerID());
        ASSERT_TRUE(id);
        EXPECT_EQ(marker->markerID(), id->uuidString()); // the upper-case form
    }
    EXPECT_EQ(interaction->name(), KORVAMarkerName::biometric);
    EXPECT_EQ(error->name(), KORVAMarkerName::webViewBootstrapError);
}

// The session ID is captured when a marker is made. Changing the context's session afterwards
// affects only markers made later.
TEST_F(KORVAMarkerTest, MarkersKeepTheSessionIDTheyWereMadeWith) {
    const auto first = KORVAPerformanceMarker::create(KORVAMarkerName::coldStart);
    const auto firstSession = context->sessionID();
    AppContext::updateCurrentContextSessionID();
    const auto second = KORVAPerformanceMarker::create(KORVAMarkerName::coldStart);

    EXPECT_NE(first->markerID(), second->markerID());
    EXPECT_EQ(first->sessionID(), firstSession);
    EXPECT_EQ(second->sessionID(), context->sessionID());
    EXPECT_NE(first->sessionID(), second->sessionID());

    std::set<std::string> ids;
    // A thousand markers made in a row must all get distinct IDs.
    for (int i = 0; i < 1000; ++i) ids.insert(KORVAErrorMarker::create(KORVAMarkerName::errorTest, KORVAErrorType::error)->markerID());
    EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(KORVAMarkerTest, DescriptionWritesAttributesAsTheDictionaryDescription) {
    const auto marker = KORVAPerformanceMarker::create(KORVAMarkerName::appSession);
    // The prefix is built from this marker's own ID and the current session, so only the
    // attributes part varies between cases.
    const auto prefix = "name: AppSession, ID: " + marker->markerID() + ", type: performance, session: " +
                        context->sessionID() + ", attributes: ";

    struct Case {
        const char* name;
        std::optional<platform::Json> attributes;
        std::string expected;
    };
    // Attributes are rendered as a dictionary description. A missing value prints as nil and an
    // empty object as [:]. Keys appear in sorted order, so count, list, nested, ratio, and arrays
    // appear in square brackets. A JSON null prints as nil, and quotes and backslashes in both
    // keys and values are escaped with a backslash.
    const Case cases[] = {
        {"none", std::nullopt, "nil"},
        {"login and network", platform::Json{{"isUserLoggedIn", true}, {"networkStatus", "Wifi"}},
         R"(["isUserLoggedIn": true, "networkStatus": "Wifi"])"},
        {"empty", platform::Json::object(), "[:]"},
        {"numbers, lists and nested dictionaries",
         platform::Json{{"count", 3}, {"ratio", 1.5}, {"list", {1, "two"}}, {"nested", {{"a", nullptr}}}},
         R"(["count": 3, "list": [1, "two"], "nested": ["a": nil], "ratio": 1.5])"},
        {"quotes are escaped", platform::Json{{"say", "a \"b\""}}, R"(["say": "a \"b\""])"},
        {"backslashes and quotes in keys and values, at either end",
         platform::Json{{"\\k\"", "\"\\v\\"}, {"plain", ""}}, R"(["\\k\"": "\"\\v\\", "plain": ""])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same marker is reused; setAttributes replaces the previous value, so each case
        // starts from its own attributes only.
        marker->setAttributes(c.attributes);
        EXPECT_EQ(marker->description(), prefix + c.expected);
    }

    const auto interaction = KORVAInteractionMarker::create(KORVAMarkerName::universalLinks);
    // The description uses the raw name ("AppDeepLink"), not the enumerator identifier.
    EXPECT_TRUE(interaction->description().starts_with("name: AppDeepLink, ID: " + interaction->markerID() +
                                                       ", type: interaction, session: "));
}

// Unlike create, copy keeps the original markerID and sessionID. It returns a base pointer whose
// dynamic type is still the source's subclass.
TEST_F(KORVAMarkerTest, ACopyIsASeparateMarkerWithTheSameValues) {
    const auto interaction = KORVAInteractionMarker::create(KORVAMarkerName::forceUpgradePopupAccept);
    interaction->setAttributes(platform::Json{{"a", 1}});
    interaction->setPage({{"context", "native:forceUpgrade"}});
    interaction->setSenderID("upgrade_popup_accept");
    interaction->setSenderParentID("forceUpgrade");
    interaction->setSenderContext(platform::Json{{"screen", "alert"}});
    interaction->setOccurrenceTime(12.5);

    const auto copy = std::dynamic_pointer_cast<KORVAInteractionMarker>(interaction->copy());
    ASSERT_TRUE(copy);
    // The original is mutated after copying, to show that the copy's attributes and sender ID do
    // not follow it.
    interaction->setAttributes(platform::Json{{"a", 2}});
    interaction->setSenderID("changed");

    EXPECT_NE(copy.get(), interaction.get());
    EXPECT_EQ(copy->markerID(), interaction->markerID());
    EXPECT_EQ(copy->sessionID(), interaction->sessionID());
    EXPECT_EQ(copy->name(), KORVAMarkerName::forceUpgradePopupAccept);
    EXPECT_EQ(copy->attributes(), platform::Json({{"a", 1}}));
    EXPECT_EQ(copy->page().at("context"), "native:forceUpgrade");
    EXPECT_EQ(copy->senderID(), "upgrade_popup_accept");
    EXPECT_EQ(copy->senderParentID(), "forceUpgrade");
    EXPECT_EQ(copy->senderContext(), platform::Json({{"screen", "alert"}}));
    EXPECT_DOUBLE_EQ(copy->occurrenceTime(), 12.5);

    const auto performance = KORVAPerformanceMarker::create(KORVAMarkerName::nativeLoad);
    performance->setStartTime(10);
    performance->setEndTime(11);
    const auto performanceCopy = std::dynamic_pointer_cast<KORVAPerformanceMarker>(performance->copy());
    ASSERT_TRUE(performanceCopy);
    // Changing the original's end time leaves the copy's duration at 11 - 10 = 1.
    performance->setEndTime(20);
    EXPECT_DOUBLE_EQ(performanceCopy->duration(), 1.0);

    const auto pageView = KORVAPageViewMarker::create(KORVAMarkerName::pageViewTest);
    pageView->setStartTime(5);
    EXPECT_TRUE(std::dynamic_pointer_cast<KORVAPageViewMarker>(pageView->copy()));
    // Each call to copy produces a new marker, and the start time is carried into it.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<KORVAPageViewMarker>(pageView->copy())->startTime(), 5);

    const auto error = KORVAErrorMarker::create(KORVAMarkerName::errorTest, KORVAErrorType::error);
    const auto errorCopy = error->copy();
    // The error copy keeps both its subclass and the severity given at creation.
    EXPECT_TRUE(std::dynamic_pointer_cast<KORVAErrorMarker>(errorCopy));
    EXPECT_EQ(errorCopy->errorType(), KORVAErrorType::error);
}

} // namespace
