/*
 * Tests the platform JSON helpers against one shared sample object and hand-built values. The
 * keyed readers (jsonBool, jsonInt and the rest) and their value forms (asBool, asInt and the
 * rest) must return nothing unless the stored type matches. parseJson must return nullopt rather
 * than throw on malformed or over-nested text, for both string and data input. serializeJson,
 * appendJson and serializedJsonLength must agree on the same text and length for every kind of
 * value.
 */
#include "Platform/Foundation/Json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace platform;

namespace {

// One object holding each kind of value that the readers must keep apart.
const Json& sample() {
    // Parsed once into a function-local static, so every test reads the same object; the
    // dereference assumes the literal always parses. "huge" is the largest uint64 and
    // "beyondInt64" is one past the largest int64.
    static const Json value = *parseJson(R"({
        "true": true,
        "false": false,
        "one": 1,
        "zero": 0,
        "trueText": "true",
        "sixtyText": "60",
        "sixty": 60,
        "sixtyFloat": 60.0,
        "sixtyAndHalf": 60.5,
        "negative": -7,
        "huge": 18446744073709551615,
        "beyondInt64": 9223372036854775808,
        "bigFloat": 1e300,
        "null": null,
        "object": {"inner": "x"},
        "array": ["a", "b"],
        "mixedArray": ["a", 1]
    })");
    return value;
}

TEST(JsonReaders, KeepBooleansNumbersAndStringsApart) {
    const Json& o = sample();
    // A nullopt column means that reader must refuse the key rather than convert the value.
    struct Case {
        const char* key;
        std::optional<bool> asBoolean;
        std::optional<std::string> asText;
        std::optional<double> asNumber;
        std::optional<std::int64_t> asInteger;
    };
    // For example, "sixtyFloat" (60.0) yields integer 60 because it is whole, but "sixtyAndHalf"
    // (60.5) yields none. "huge" fits a double but not an int64, and the string "60" never becomes
    // a number.
    const Case cases[] = {
        {"true", true, std::nullopt, std::nullopt, std::nullopt},
        {"false", false, std::nullopt, std::nullopt, std::nullopt},
        {"one", std::nullopt, std::nullopt, 1.0, 1},
        {"zero", std::nullopt, std::nullopt, 0.0, 0},
        {"trueText", std::nullopt, "true", std::nullopt, std::nullopt},
        {"sixtyText", std::nullopt, "60", std::nullopt, std::nullopt},
        {"sixty", std::nullopt, std::nullopt, 60.0, 60},
        {"sixtyFloat", std::nullopt, std::nullopt, 60.0, 60},
        {"sixtyAndHalf", std::nullopt, std::nullopt, 60.5, std::nullopt},
        {"negative", std::nullopt, std::nullopt, -7.0, -7},
        {"huge", std::nullopt, std::nullopt, 18446744073709551615.0, std::nullopt},
        {"beyondInt64", std::nullopt, std::nullopt, 9223372036854775808.0, std::nullopt},
        {"bigFloat", std::nullopt, std::nullopt, 1e300, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"object", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"array", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // Runs each key through all four keyed readers; the key is streamed into the message so a
    // failure names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(jsonBool(o, c.key), c.asBoolean) << c.key;
        EXPECT_EQ(jsonString(o, c.key), c.asText) << c.key;
        EXPECT_EQ(jsonDouble(o, c.key), c.asNumber) << c.key;
        EXPECT_EQ(jsonInt(o, c.key), c.asInteger) << c.key;
        // The value forms agree with the keyed forms.
        if (const Json* value = jsonValue(o, c.key)) {
            EXPECT_EQ(asBool(*value), c.asBoolean) << c.key;
            EXPECT_EQ(asString(*value), c.asText) << c.key;
            EXPECT_EQ(asDouble(*value), c.asNumber) << c.key;
            EXPECT_EQ(asInt(*value), c.asInteger) << c.key;
        }
    }
}

TEST(JsonReaders, IntegerReaderHonoursTheInt64Range) {
    // Both int64 ends must come back unchanged.
    EXPECT_EQ(asInt(Json(std::numeric_limits<std::int64_t>::min())), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(asInt(Json(std::numeric_limits<std::int64_t>::max())), std::numeric_limits<std::int64_t>::max());
    // An unsigned value is still accepted when it fits in int64.
    EXPECT_EQ(asInt(Json(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))),
              std::numeric_limits<std::int64_t>::max());
    // -2^63 is exactly representable as a double and equals the minimum, while +2^63 is one past
    // the maximum and is refused.
    EXPECT_EQ(asInt(Json(-9223372036854775808.0)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(asInt(Json(9223372036854775808.0)), std::nullopt);
    // Negative zero reads as plain 0.
    EXPECT_EQ(asInt(Json(-0.0)), 0);
    // NaN and infinity have no integer value.
    EXPECT_EQ(asInt(Json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(asInt(Json(std::numeric_limits<double>::infinity())), std::nullopt);
}

TEST(JsonReaders, ContainersComeBackByPointerOnlyWithTheRightType) {
    const Json& o = sample();
    // The returned pointer refers into the sample, so it lives as long as the static.
    const Json* object = jsonObject(o, "object");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(jsonString(*object, "inner"), "x");
    EXPECT_EQ(jsonObject(o, "array"), nullptr);
    EXPECT_EQ(jsonArray(o, "object"), nullptr);
    EXPECT_EQ(jsonObject(o, "missing"), nullptr);

    const Json* array = jsonArray(o, "array");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->size(), 2u);
    EXPECT_EQ(jsonStringArray(o, "array"), (std::vector<std::string>{"a", "b"}));
    // A string array with any non-string element is refused whole, not filtered.
    EXPECT_EQ(jsonStringArray(o, "mixedArray"), std::nullopt);
    EXPECT_EQ(jsonStringArray(o, "object"), std::nullopt);

    // asObject hands back the receiver's own address, not a copy.
    EXPECT_EQ(asObject(o), &o);
    EXPECT_EQ(asArray(o), nullptr);
}

TEST(JsonReaders, AReceiverThatIsNotAnObjectGivesNothing) {
    // Every kind except object, including an array that holds the key as an element.
    const Json receivers[] = {Json::array({"key"}), Json("key"), Json(1), Json(true), Json(nullptr)};
    for (const auto& receiver : receivers) {
        EXPECT_EQ(jsonValue(receiver, "key"), nullptr) << receiver.dump();
        EXPECT_EQ(jsonString(receiver, "key"), std::nullopt) << receiver.dump();
        EXPECT_EQ(jsonBool(receiver, "key"), std::nullopt) << receiver.dump();
        EXPECT_EQ(jsonInt(receiver, "key"), std::nullopt) << receiver.dump();
        EXPECT_EQ(jsonDouble(receiver, "key"), std::nullopt) << receiver.dump();
        EXPECT_EQ(jsonObject(receiver, "key"), nullptr) << receiver.dump();
        EXPECT_EQ(jsonArray(receiver, "key"), nullptr) << receiver.dump();
        EXPECT_EQ(jsonStringArray(receiver, "key"), std::nullopt) << receiver.dump();
    }
}

// A throw would escape EXPECT_EQ and fail the test, so these cases also prove nothing throws.
TEST(ParseJson, RejectsMalformedInputWithoutThrowing) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"only white space", "  \n"},
        {"truncated object", R"({"a": 1)"},
        {"trailing comma", R"({"a": 1,})"},
        {"trailing garbage", R"({"a": 1} x)"},
        {"two values", "{} {}"},
        {"single quotes", "{'a': 1}"},
        {"comment", "{/* c */}"},
        {"bare word", "undefined"},
        {"NaN literal", "[NaN]"},
        {"invalid UTF-8 in a string", "[\"\xC0\xAF\"]"},
        {"unpaired surrogate escape", R"(["\uD800"])"},
        {"control character in a string", "[\"a\nb\"]"},
        {"too deeply nested", std::string(kJsonMaximumDepth + 1, '[') + std::string(kJsonMaximumDepth + 1, ']')},
        {"very deeply nested", std::string(200000, '[')},
    };
    for (const auto& c : cases) {
        // The data overload must reject the same text as the string overload.
        EXPECT_EQ(parseJson(c.text), std::nullopt) << c.name;
        EXPECT_EQ(parseJson(dataFromString(c.text)), std::nullopt) << c.name;
    }
}

TEST(ParseJson, AcceptsValidDocuments) {
    // Exactly kJsonMaximumDepth levels is accepted, so the limit is inclusive.
    const auto nested = std::string(kJsonMaximumDepth, '[') + std::string(kJsonMaximumDepth, ']');
    EXPECT_TRUE(parseJson(nested).has_value());
    // Brackets inside strings do not count towards nesting.
    const auto bracketsInString = "[\"" + std::string(2000, '[') + "\\\"\"]";
    EXPECT_TRUE(parseJson(bracketsInString).has_value());

    EXPECT_EQ(parseJson("\"text\""), Json("text"));
    EXPECT_EQ(parseJson("42"), Json(42));
    // A leading UTF-8 byte order mark is skipped.
    EXPECT_EQ(parseJson("\xEF\xBB\xBF{\"a\":1}"), (Json{{"a", 1}}));
    EXPECT_EQ(parseJson(R"({"a": "\u00e9\ud83d\ude00"})"), (Json{{"a", "\xC3\xA9\xF0\x9F\x98\x80"}}));
}

TEST(SerializeJson, WritesCompactAndPrettyTextThatParsesBack) {
    const Json value = {{"b", {1, 2.5, true, nullptr}}, {"a", "x/y\u00e9"}};
    // Compact output sorts keys ("a" before "b"), leaves '/' unescaped and writes é as raw UTF-8.
    EXPECT_EQ(serializeJson(value), "{\"a\":\"x/y\xC3\xA9\",\"b\":[1,2.5,true,null]}");
    // Pretty output indents members by two spaces and still parses back to an equal value.
    const std::string pretty = serializeJson(value, true);
    EXPECT_NE(pretty.find("\n  \"a\": "), std::string::npos) << pretty;
    EXPECT_EQ(parseJson(pretty), value);
}

TEST(SerializeJson, NeverThrowsOnInvalidUtf8) {
    const Json value = {{"bad", std::string("a\xFFz")}};
    std::string text;
    EXPECT_NO_THROW(text = serializeJson(value));
    // The invalid 0xFF byte becomes the replacement character U+FFFD (EF BF BD) instead of
    // raising.
    EXPECT_EQ(text, "{\"bad\":\"a\xEF\xBF\xBDz\"}");
}

/// Values of every kind, with the strings that need escaping or replacing.
std::vector<Json> sampleValues() {
    // Includes NaN, infinity, an embedded NUL and a binary value, whose text is whatever
    // serializeJson gives.
    return {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::uint64_t>::max(),
        2.5,
        -0.0,
        1e300,
        0.1,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        "",
        "plain text",
        "quote \" backslash \\ slash /",
        "controls \n\r\t\b\f\x01\x1f and delete \x7f",
        "caf\xC3\xA9 \xF0\x9F\x98\x80",
        std::string("broken \xFF utf-8 \xC3("),
        std::string("nul \0 inside", 12),
        Json::object(),
        Json::array(),
        Json{{"b", {1, 2.5, true, nullptr}}, {"a", "x"}, {"k\"ey", {{"nested", Json::array()}}}},
        Json::array({Json::object(), "\xE2\x80\x94", -7, Json::binary({1, 2, 3})}),
    };
}

// appendJson writes the common values itself; whatever the value, the text
// must be the library's own.
TEST(AppendJson, WritesTheSameTextAsSerializeJson) {
    for (const auto& value : sampleValues()) {
        // The "kept:" prefix checks that appending leaves existing content in place.
        std::string text = "kept:";
        appendJson(text, value);
        EXPECT_EQ(text, "kept:" + serializeJson(value)) << serializeJson(value);
        if (value.is_string()) {
            std::string direct;
            // For strings, appendJsonString must produce the same quoted text directly.
            appendJsonString(direct, value.get_ref<const std::string&>());
            EXPECT_EQ(direct, serializeJson(value));
        }
    }
}

TEST(SerializedJsonLength, CountsTheTextSerializeJsonWrites) {
    for (const auto& value : sampleValues()) {
        EXPECT_EQ(serializedJsonLength(value), serializeJson(value).size()) << serializeJson(value);
        // Reusing the serialized text, plus a newline, as a key checks that key escaping is
        // counted too.
        EXPECT_EQ(serializedJsonLength(Json{{"key \n" + serializeJson(value), value}}),
                  serializeJson(Json{{"key \n" + serializeJson(value), value}}).size());
    }
    // Nesting far deeper than a parser takes is counted without recursion.
    Json nested = Json::array();
    // Starting from [] and wrapping 99999 times gives 100000 levels, each adding "[" and "]",
    // hence 200000 characters.
    for (int depth = 1; depth < 100000; ++depth) nested = Json::array({std::move(nested)});
    EXPECT_EQ(serializedJsonLength(nested), 200000u);
}

} // namespace
