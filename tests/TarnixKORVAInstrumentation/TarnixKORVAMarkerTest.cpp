/*
 * Checks the marker that holds one plug-in task's event data: a name, start and end times in
 * milliseconds, and attributes. create sets plugin_version, task_name and message, and merges
 * extra attributes without letting them override those three. start and stop stamp the current
 * clock. stop also replaces the message with the failure text or an empty string, and adds a
 * result attribute, chosen by plug-in id, that is parsed from the results.
 */
#include "TarnixKORVAInstrumentation/TarnixKORVAMarker.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>

using platform::Json;
using tarnix::TarnixKORVAMarker;

namespace {

// A failure with a fixed code and message, rendered by stop as "Camera unavailable [E42]".
class MarkerFailure : public tarnix::TarnixPluginFailure {
public:
    std::string failureCode() const override { return "E42"; }
    std::string failureMessage() const override { return "Camera unavailable"; }
};

// A new marker has zero times. A missing message is stored as an empty string rather than left
// out.
TEST(TarnixKORVAMarker, ANewMarkerHasTheTaskAttributesAndNoTimes) {
    const auto withMessage = TarnixKORVAMarker::create("NFCService", "2.0", "read", "INFO-hello", std::nullopt);
    EXPECT_EQ(withMessage->name(), "NFCService");
    EXPECT_EQ(withMessage->startTime(), 0);
    EXPECT_EQ(withMessage->endTime(), 0);
    EXPECT_EQ(withMessage->attributes(),
              (Json{{"plugin_version", "2.0"}, {"task_name", "read"}, {"message", "INFO-hello"}}));

    const auto withoutMessage = TarnixKORVAMarker::create("NFCService", "2.0", "read", std::nullopt, std::nullopt);
    EXPECT_EQ(withoutMessage->attributes().at("message"), "");
}

// Extra attributes with the same keys as the marker's own are ignored, while keys such as accuracy
// are added.
TEST(TarnixKORVAMarker, ExtraAttributesAreMergedButNeverReplaceTheMarkersOwn) {
    const auto marker = TarnixKORVAMarker::create(
        "LocationService", "1.0", "locate", "mine",
        Json{{"plugin_version", "9.9"}, {"task_name", "other"}, {"message", "theirs"}, {"accuracy", 5}});
    EXPECT_EQ(marker->attributes(), (Json{{"plugin_version", "1.0"},
                                          {"task_name", "locate"},
                                          {"message", "mine"},
                                          {"accuracy", 5}}));
}

TEST(TarnixKORVAMarker, StartAndStopStampMillisecondsOfTheCurrentClock) {
    // The clock is set to a fraction of a second to show truncation. 1'700'000'000.1237 s times
    // 1000 is ...123.7, which is stored as 123 rather than rounded to 124. Adding 2.5 s gives
    // ...2623.7, stored as 2623.
    testsupport::clock()->set(1'700'000'000.1237);
    const auto marker = TarnixKORVAMarker::create("AppReviewService", "1", "review", std::nullopt, std::nullopt);
    marker->start();
    testsupport::clock()->advance(2.5);
    marker->stop(std::nullopt, nullptr);
    EXPECT_EQ(marker->startTime(), 1'700'000'000'123);
    EXPECT_EQ(marker->endTime(), 1'700'000'002'623);
}

// stop always overwrites the message. A failure gives "message [code]", and no failure gives "",
// even when create set a message.
TEST(TarnixKORVAMarker, StopReplacesTheMessageWithTheFailureOrNothing) {
    const MarkerFailure failure;
    const auto failed = TarnixKORVAMarker::create("AppReviewService", "1", "review", "created", std::nullopt);
    failed->stop(std::nullopt, &failure);
    EXPECT_EQ(failed->attributes().at("message"), "Camera unavailable [E42]");

    const auto succeeded = TarnixKORVAMarker::create("AppReviewService", "1", "review", "created", std::nullopt);
    succeeded->stop(std::nullopt, nullptr);
    EXPECT_EQ(succeeded->attributes().at("message"), "");
}

// For BarcodeScanner only a string barcode_type is copied. A number, a missing key, missing
// results, or results that are not an object all give "", and item_count is never added for this
// plug-in.
TEST(TarnixKORVAMarker, BarcodeTypeIsTheResultStringOrEmpty) {
    struct Case {
        const char* name;
        std::optional<Json> results;
        const char* expected;
    };
    const Case cases[] = {
        {"string", Json{{"barcode_type", "QR"}}, "QR"},
        {"number", Json{{"barcode_type", 13}}, ""},
        {"missing key", Json{{"item_count", 1}}, ""},
        {"no results", std::nullopt, ""},
        {"results not an object", Json::array({"QR"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto marker = TarnixKORVAMarker::create("BarcodeScanner", "1.2", "scan", std::nullopt, std::nullopt);
        marker->stop(c.results, nullptr);
        EXPECT_EQ(marker->attributes().at("barcode_type"), c.expected);
        EXPECT_FALSE(marker->attributes().contains("item_count"));
    }
}

// item_count is always stored as an unsigned number. It is taken from an integer or from a string
// made only of digits, and anything that does not fit in 32 bits, or is negative, fractional,
// Boolean, non-digit or missing, becomes 0.
TEST(TarnixKORVAMarker, ItemCountIsReadFromTheResultsText) {
    struct Case {
        const char* name;
        std::optional<Json> results;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"integer", Json{{"item_count", 3}}, 3},
        {"digits in a string", Json{{"item_count", "12"}}, 12},
        {"largest 32-bit value", Json{{"item_count", 4294967295u}}, 4294967295u},
        {"above 32 bits", Json{{"item_count", 4294967296}}, 0},
        {"negative", Json{{"item_count", -1}}, 0},
        {"fraction", Json{{"item_count", 3.5}}, 0},
        {"letters", Json{{"item_count", "abc"}}, 0},
        {"empty string", Json{{"item_count", ""}}, 0},
        {"digits then letters", Json{{"item_count", "12a"}}, 0},
        {"Boolean", Json{{"item_count", true}}, 0},
        {"missing key", Json{{"barcode_type", "QR"}}, 0},
        {"no results", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto marker = TarnixKORVAMarker::create("ContactsService", "1", "pick", std::nullopt, std::nullopt);
        marker->stop(c.results, nullptr);
        const auto& count = marker->attributes().at("item_count");
        // Even the fallback 0 must be stored as unsigned, not as a signed integer.
        EXPECT_TRUE(count.is_number_unsigned());
        EXPECT_EQ(count.get<std::uint32_t>(), c.expected);
    }
}

// The result attribute is chosen by exact, case-sensitive plug-in id, so "nfcservice" gets
// nothing. Some ids get no result attribute at all.
TEST(TarnixKORVAMarker, ResultAttributesDependOnThePlugin) {
    struct Case {
        const char* plugin;
        const char* resultKey; // nullptr: none
    };
    const Case cases[] = {
        {"BarcodeScanner", "barcode_type"},    {"CalendarService", "item_count"},
        {"ContactsService", "item_count"},     {"DocumentScanner", "item_count"},
        {"GeofencingService", "item_count"},   {"NFCService", "item_count"},
        {"AppReviewService", nullptr},         {"BiometricsService", nullptr},
        {"LocationService", nullptr},          {"nfcservice", nullptr},
        {"SomeOtherPlugin", nullptr},
    };
    // The results carry both keys, so each case shows which key, if any, the plug-in picks.
    const Json results = {{"barcode_type", "QR"}, {"item_count", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        const auto marker = TarnixKORVAMarker::create(c.plugin, "1", "task", std::nullopt, std::nullopt);
        marker->stop(results, nullptr);
        Json expected = {{"plugin_version", "1"}, {"task_name", "task"}, {"message", ""}};
        if (c.resultKey) expected[c.resultKey] = results.at(c.resultKey);
        EXPECT_EQ(marker->attributes(), expected);
    }
}

} // namespace
