/*
 * Tests the instrumentation event builder and the event type it produces.
 * buildEventWithBuilderBlock runs a caller's block against a builder and adds the user and org
 * identity from an analytics manager. It returns null when the block or manager is missing, when
 * name or schema type is unset, when a JSON field is not an object, or when a time is negative.
 * The event tests check that jsonRepresentation and fromJson round-trip, that fromJson rejects
 * damaged or missing fields, and that appendStoredForm writes exactly the serialised JSON form.
 */
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"

#include "Platform/SDKs/Veltrane/VQSDKAnalyticsManager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace platform;
using namespace platform::veltrane;

namespace {

// Each call makes a fresh manager with a fixed identity; the "user-42" and "org-7" checks below
// rest on these two values.
auto manager() { return VQSDKAnalyticsManager::create(VQUserAccountIdentity{"user-42", "org-7"}); }

TEST(VQSDKInstrumentationEventBuilder, BuildsWhatTheBlockSets) {
    int calls = 0;
    // The block runs exactly once, and every setter it calls should be reflected on the built
    // event.
    auto event = VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&calls](VQSDKInstrumentationEventBuilder& b) {
            ++calls;
            b.setName("AppDeepLink");
            b.setSchemaType(VQASchemaType::interaction);
            b.setErrorType(VQAErrorType::info);
            b.setSessionId("session-1");
            b.setStartTime(12250);
            b.setEventType(VQAEventType::user);
            b.setSenderId("upgrade_popup_accept");
            b.setSenderParentId("forceUpgrade");
            b.setSenderContext(Json{{"k", "v"}});
            b.setPage(Json{{"context", "native"}});
            b.setAttributes(Json{{"isColdStart", "coldStart"}});
        },
        manager());
    EXPECT_EQ(calls, 1);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(VQSDKInstrumentationEvent::isValidEventId(event->eventId));
    EXPECT_EQ(event->name, "AppDeepLink");
    EXPECT_EQ(event->schemaType, VQASchemaType::interaction);
    EXPECT_EQ(event->eventType, VQAEventType::user);
    EXPECT_EQ(event->errorType, VQAErrorType::info);
    EXPECT_EQ(event->sessionId, "session-1");
    EXPECT_EQ(event->startTime, 12250);
    // endTime is never set by the block, so this checks its default of 0.
    EXPECT_EQ(event->endTime, 0);
    EXPECT_EQ(event->senderId, "upgrade_popup_accept");
    EXPECT_EQ(event->senderParentId, "forceUpgrade");
    EXPECT_EQ(event->senderContext, Json({{"k", "v"}}));
    EXPECT_EQ(event->page, Json({{"context", "native"}}));
    EXPECT_EQ(event->attributes, Json({{"isColdStart", "coldStart"}}));
    // userId and orgId come from the manager's identity, not from anything the block set.
    EXPECT_EQ(event->userId, "user-42");
    EXPECT_EQ(event->orgId, "org-7");

    // A manager built with no identity still yields an event, only with userId left empty.
    auto anonymous = VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [](auto& b) {
            b.setName("NativeLoad");
            b.setSchemaType(VQASchemaType::performance);
        },
        VQSDKAnalyticsManager::create(std::nullopt));
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->userId, std::nullopt);
    // Two separate builds must not share an eventId.
    EXPECT_NE(anonymous->eventId, event->eventId);
}

TEST(VQSDKInstrumentationEventBuilder, IncompleteOrInvalidEventsAreNotBuilt) {
    using Block = std::function<void(VQSDKInstrumentationEventBuilder&)>;
    // The smallest block here that builds, as the final check shows; the invalid cases either
    // leave out one of its steps or add one bad setter after it.
    const Block complete = [](VQSDKInstrumentationEventBuilder& b) {
        b.setName("E");
        b.setSchemaType(VQASchemaType::error);
        b.setErrorType(VQAErrorType::error);
    };
    struct Case {
        const char* name;
        Block block;
        // Defaults to true, so only the first case passes a null manager.
        bool withManager = true;
    };
    const Case cases[] = {
        {"no manager", complete, false},
        {"no block", nullptr},
        {"no name", [](auto& b) { b.setSchemaType(VQASchemaType::error); }},
        {"no schema type", [](auto& b) { b.setName("E"); }},
        {"page not an object", [&](auto& b) { complete(b); b.setPage(Json::array()); }},
        {"attributes not an object", [&](auto& b) { complete(b); b.setAttributes(Json("x")); }},
        {"sender context not an object", [&](auto& b) { complete(b); b.setSenderContext(Json(1)); }},
        {"negative start", [&](auto& b) { complete(b); b.setStartTime(-1); }},
        {"negative end", [&](auto& b) { complete(b); b.setEndTime(-5); }},
    };
    for (const auto& c : cases) {
        // The case name is streamed into the failure message so a failing row can be identified.
        EXPECT_EQ(VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(c.block, c.withManager ? manager() : nullptr),
                  nullptr)
            << c.name;
    }
    // Control case: the same complete block with a manager does build, so each rejection above
    // comes from its single change.
    EXPECT_NE(VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(complete, manager()), nullptr);
}

TEST(VQSDKInstrumentationEvent, StoredFormRoundTripsAndRejectsDamage) {
    auto event = VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [](auto& b) {
            b.setName("BarcodeScanner");
            b.setSchemaType(VQASchemaType::interaction);
            b.setEventType(VQAEventType::user);
            // These times exceed the 32-bit range, so the round trip checks that they survive as
            // 64-bit integers.
            b.setStartTime(1700000000000);
            b.setEndTime(1700000000500);
            b.setPage(Json{{"context", "native"}});
            // An empty string value must survive the trip through serialised text unchanged.
            b.setAttributes(Json{{"item_count", 3}, {"message", ""}});
        },
        manager());
    ASSERT_NE(event, nullptr);
    const Json stored = event->jsonRepresentation();
    // Goes through real text, not just the JSON value, so serialisation and parsing are both
    // exercised.
    auto back = VQSDKInstrumentationEvent::fromJson(*parseJson(serializeJson(stored)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, *event);

    // Damage covers wrong JSON types, an id with a slash or no characters, out-of-range enum
    // codes, an enum given as a string, a fractional time and non-object page or attributes.
    const struct {
        const char* key;
        Json value;
    } damage[] = {{"eventId", "has/slash"}, {"eventId", ""},         {"name", 5},          {"schemaType", 4},
                  {"schemaType", "0"},      {"eventType", 9},        {"errorType", -1},    {"startTime", 1.5},
                  {"page", "native"},       {"attributes", Json::array()}, {"sessionId", false}};
    for (const auto& d : damage) {
        // A fresh copy for each row, so every damage is tested alone against an otherwise valid
        // form.
        Json broken = stored;
        broken[d.key] = d.value;
        EXPECT_EQ(VQSDKInstrumentationEvent::fromJson(broken), nullptr) << d.key << " = " << d.value;
    }
    Json missing = stored;
    missing.erase("name");
    EXPECT_EQ(VQSDKInstrumentationEvent::fromJson(missing), nullptr);
    // A top-level value that is not an object is rejected too.
    EXPECT_EQ(VQSDKInstrumentationEvent::fromJson(Json::array()), nullptr);
}

// The stored line is written straight from the fields; it must be the very
// text the JSON library makes of the event's JSON form, whatever the fields hold.
TEST(VQSDKInstrumentationEvent, StoredLineIsTheSerialisedJsonForm) {
    // Only id, name and schema type are set; every other field keeps its default.
    VQSDKInstrumentationEvent bare;
    bare.eventId = "A1-b2";
    bare.name = "NativeLoad";
    bare.schemaType = VQASchemaType::performance;

    VQSDKInstrumentationEvent full = bare;
    full.schemaType = VQASchemaType::interaction;
    full.eventType = VQAEventType::data;
    full.errorType = VQAErrorType::error;
    full.sessionId = "session-1";
    // Fields are set directly, bypassing the builder, so the stored form must cope with values the
    // builder would reject, such as a negative start and the largest 64-bit end.
    full.startTime = -1;
    full.endTime = 9223372036854775807;
    full.senderId = "upgrade_popup_accept";
    full.senderParentId = "forceUpgrade";
    full.senderContext = Json{{"k", "v"}, {"n", 1.5}};
    full.page = Json{{"context", "native"}, {"nested", {{"list", {1, "two", nullptr}}}}};
    full.attributes = Json{{"isColdStart", "coldStart"}, {"flag", true}};
    full.userId = "user-42";
    full.orgId = "org-7";

    // Texts that need escaping or carry non-ASCII or broken UTF-8.
    const std::string awkward[] = {"quote \" and backslash \\",
                                   "line\nbreak\ttab\x01control",
                                   "caf\xc3\xa9 \xe2\x80\x94 dash",
                                   "broken \xc3( utf-8",
                                   "delete \x7f",
                                   ""};
    // The list holds the bare event, the full event and one variant per awkward text.
    std::vector<VQSDKInstrumentationEvent> events{bare, full};
    for (const auto& text : awkward) {
        auto event = full;
        event.name = text;
        event.sessionId = text;
        event.senderId = text;
        event.userId = text;
        // The text is used as both key and value, so escaping of object keys is checked as well.
        event.attributes = Json{{text, text}};
        events.push_back(event);
    }
    for (const auto& event : events) {
        // The prefix checks that appendStoredForm appends after existing content rather than
        // replacing it.
        std::string line = "kept|";
        event.appendStoredForm(line);
        // On failure, the expected serialised text is printed for comparison.
        EXPECT_EQ(line, "kept|" + serializeJson(event.jsonRepresentation())) << serializeJson(event.jsonRepresentation());
    }
}

} // namespace
