/*
 * Checks that PropertyList reads and writes XML and binary property lists as nlohmann::json values
 * whose JSON types match the source at every level. Malformed, hostile or damaged input must give
 * no value and must never crash, and values a property list cannot hold must fail to serialize
 * with an error. Small helpers build the XML envelope, arrays nested to a chosen depth and
 * hand-laid binary lists. sameTyped then compares each result against the expected value, checking
 * types all the way down.
 */
#include "Platform/Foundation/PropertyList.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using platform::PropertyList;
using platform::PropertyListFormat;

// Every XML case shares this declaration and plist root, so a case only supplies the body between
// them.
std::string xmlDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

/// Equal values with equal JSON types all the way down (60, 60.0 and 60u
/// compare equal in nlohmann::json; here they do not).
::testing::AssertionResult sameTyped(const json& expected, const json& actual) {
    // Types are compared before values, so a mismatch at this level is reported by type name
    // rather than as a plain inequality.
    if (expected.type() != actual.type()) {
        return ::testing::AssertionFailure() << "type of " << actual.dump() << " is " << actual.type_name()
                                             << ", expected " << expected.type_name();
    }
    if (expected != actual) {
        return ::testing::AssertionFailure() << actual.dump() << " != " << expected.dump();
    }
    // Reaching this point means the two values compare equal, so actual has the same size and keys
    // as expected, and actual[k] and at(key) stay in range. The loops only look for a numeric type
    // that differs deeper down.
    if (expected.is_array()) {
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (auto r = sameTyped(expected[k], actual[k]); !r) return r;
        }
    }
    if (expected.is_object()) {
        for (const auto& [key, value] : expected.items()) {
            // The key is appended as the failure passes back up, so a nested mismatch shows which
            // entries lead to it.
            if (auto r = sameTyped(value, actual.at(key)); !r) return r << " (key " << key << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PropertyListTest, ReadsEveryXmlTypeWithItsOwnJsonType) {
    struct Case {
        const char* name;
        std::string body;
        json expected;
    };
    // Each case is chosen so that loose comparison would pass wrongly: "60" against 60 against
    // 60.0, and true against 1. The two largest integers sit at the edges of int64 and uint64, and
    // the second must come back unsigned.
    const std::vector<Case> cases = {
        {"string of digits stays a string", "<string>60</string>", json("60")},
        {"integer stays an integer", "<integer>60</integer>", json(60)},
        {"real stays a real", "<real>60</real>", json(60.0)},
        {"true is a Boolean, not 1", "<true/>", json(true)},
        {"false is a Boolean, not 0", "<false/>", json(false)},
        {"negative integer", "<integer>-5</integer>", json(std::int64_t{-5})},
        {"largest signed integer", "<integer>9223372036854775807</integer>", json(INT64_MAX)},
        {"unsigned above the signed range", "<integer>18446744073709551615</integer>", json(UINT64_MAX)},
        {"date as seconds since 1970", "<date>2020-01-01T00:00:00Z</date>", json(1577836800.0)},
        {"data as binary", "<data>AAEC/w==</data>", json::binary({0x00, 0x01, 0x02, 0xFF})},
        {"non-ASCII string", "<string>Grüße 😀</string>", json("Grüße 😀")},
        {"escaped markup", "<string>a &lt;b&gt; &amp; c</string>", json("a <b> & c")},
        {"empty dictionary", "<dict/>", json::object()},
        {"empty array", "<array/>", json::array()},
        {"nested containers",
         "<dict><key>list</key><array><integer>1</integer><string>1</string><true/></array>"
         "<key>inner</key><dict><key>x</key><real>0.5</real></dict></dict>",
         json{{"list", json::array({1, "1", true})}, {"inner", {{"x", 0.5}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = PropertyList::parse(xmlDocument(c.body));
        // An ASSERT inside the loop ends the whole test at the first case that fails to parse, so
        // later cases are not run.
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(sameTyped(c.expected, *value));
    }
}

// A round trip through each format must produce bytes that detectFormat recognises as that format,
// and must read back with every type intact. The value includes the things a lossy writer would
// change: digit strings, 1/3 at full precision, UINT64_MAX, empty binary, and text with a newline,
// quotes and markup characters.
TEST(PropertyListTest, RoundTripsThroughBothFormatsKeepingTypes) {
    const json value = {
        {"timeoutString", "60"},
        {"timeoutNumber", 60},
        {"flag", true},
        {"off", false},
        {"ratio", 0.1},
        {"third", 1.0 / 3.0},
        {"negative", -42},
        {"huge", UINT64_MAX},
        {"blob", json::binary({0, 1, 2, 254, 255})},
        {"empty blob", json::binary({})},
        {"text", "line\nbreak \"quoted\" <tag> & ünïcødé"},
        {"empty", ""},
        {"list", json::array({1, "two", 3.5, json::array(), json::object()})},
        {"nested", {{"deeper", {{"deepest", "yes"}}}}},
    };
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        SCOPED_TRACE(format == PropertyListFormat::xml ? "xml" : "binary");
        const auto bytes = PropertyList::serialize(value, format);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().localizedDescription();
        // detectFormat takes text, so the serialized bytes are viewed as characters in place.
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        EXPECT_EQ(PropertyList::detectFormat(text), format);
        const auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(sameTyped(value, *back));
    }
}

// Roots that are not containers must round-trip in both formats as well.
TEST(PropertyListTest, ScalarRootsRoundTrip) {
    for (const json& value : {json("only a string"), json(7), json(true), json(2.5)}) {
        for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
            const auto bytes = PropertyList::serialize(value, format);
            ASSERT_TRUE(bytes.has_value());
            const auto back = PropertyList::parse(*bytes);
            ASSERT_TRUE(back.has_value()) << value.dump();
            EXPECT_TRUE(sameTyped(value, *back));
        }
    }
}

// A binary property list of the given objects (each already encoded, with
// one-byte references) whose top object is the last one.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // Object offsets are measured from the start of the whole buffer, so they include these eight
    // header bytes.
    std::string bytes = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    // The offset table starts right after the last object; its position is recorded here for the
    // trailer.
    const std::size_t table = bytes.size();
    for (auto offset : offsets) {
        // Each offset is written as two big-endian bytes, matching the offset size set in the
        // trailer, so every object must begin below 65536.
        bytes.push_back(static_cast<char>(offset >> 8));
        bytes.push_back(static_cast<char>(offset & 0xFF));
    }
    std::string trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = 1; // reference size
    // The object count and the index of the top object each occupy a single byte. Callers
    // therefore pass between 1 and 255 objects, and every call here passes at least one.
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(objects.size() - 1);
    // The position of the offset table fills the trailer's last two bytes, big-endian.
    trailer[30] = static_cast<char>(table >> 8);
    trailer[31] = static_cast<char>(table & 0xFF);
    return bytes + trailer;
}

// Opens depth arrays and then closes them, leaving the innermost one empty. For example, a depth
// of 2 gives <array><array></array></array>.
std::string nestedXml(int depth) {
    std::string body;
    for (int k = 0; k < depth; ++k) body += "<array>";
    for (int k = 0; k < depth; ++k) body += "</array>";
    return xmlDocument(body);
}

TEST(PropertyListTest, MalformedInputGivesNone) {
    // 40 levels, each an array holding the level below twice: 2^40 values unfolded.
    std::vector<std::string> laughs{std::string(1, '\xA0')};
    // Object k holds two one-byte references to object k-1. binaryPlist makes the last object,
    // level 40, the top.
    for (int k = 1; k < 41; ++k) {
        laughs.push_back(std::string{'\xA2', static_cast<char>(k - 1), static_cast<char>(k - 1)});
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Every case, whether text, truncated binary, a self-reference, an out-of-range reference or
    // an unfolding bomb, must come back as no value. The deep cases go one level past kMaxDepth
    // and then far beyond it.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"plain text", "garbage"},
        {"JSON", R"({"a": 1})"},
        {"binary magic only", "bplist00"},
        {"binary magic and junk", "bplist00" + std::string(40, '\x7F')},
        {"unclosed dictionary", xmlDocument("<dict><key>a</key><string>b</string>")},
        {"unknown element", xmlDocument("<thing>1</thing>")},
        {"string that is not UTF-8", xmlDocument("<string>\xFF\xFE</string>")},
        {"nesting deeper than the limit", nestedXml(PropertyList::kMaxDepth + 1)},
        {"very deep nesting", nestedXml(200000)},
        {"binary array that contains itself", binaryPlist({std::string{'\xA1', '\x00'}})},
        {"binary reference out of range", binaryPlist({std::string{'\xA1', '\x05'}})},
        {"binary shared objects unfolding into billions", binaryPlist(laughs)},
        // 200 references to one array of 200: 40,201 values from 454 bytes.
        {"binary shared objects unfolding into far more values than bytes",
         binaryPlist({std::string{'\x10', '\x01'}, std::string("\xAF\x10\xC8", 3) + std::string(200, '\x00'),
                      std::string("\xAF\x10\xC8", 3) + std::string(200, '\x01')})},
        // libplist itself aborts on this one.
        {"binary UTF-16 key holding NUL", binaryPlist({std::string("\x62\x00" "a\x00\x00", 5),
                                                       std::string{'\x10', '\x01'},
                                                       std::string{'\xD1', '\x00', '\x01'}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PropertyList::parse(c.bytes).has_value());
    }
}

TEST(PropertyListTest, ManyEqualValuesAsTheWriterWritesThemReadBack) {
    // The writer shares equal scalars, not containers: the file refers to
    // each value from one place, so it unfolds into no more values than it
    // has bytes, however alike its entries.
    json entries = json::array();
    // Two thousand identical entries, each with an empty string, a repeated 1 and an empty object.
    // A reader that limits unfolding relative to file size must still accept what the writer
    // itself produced, in both formats.
    for (int k = 0; k < 2000; ++k) {
        entries.push_back({{"recipient", ""}, {"payload", "{}"}, {"tags", json::array({1, 1, "a", json::object()})}});
    }
    const json value = {{"delivered", entries}, {"removed", json::array()}};
    for (const auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
        const auto bytes = PropertyList::serialize(value, format);
        ASSERT_TRUE(bytes.has_value());
        const auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(sameTyped(value, *back));
    }
}

// Exactly kMaxDepth levels are accepted by the reader, and the binary writer keeps them too. The
// bound includes the limit itself; the malformed case above uses one level more.
TEST(PropertyListTest, NestingUpToTheLimitIsRead) {
    const auto value = PropertyList::parse(nestedXml(PropertyList::kMaxDepth));
    ASSERT_TRUE(value.has_value());
    const auto binary = PropertyList::serialize(*value, PropertyListFormat::binary);
    ASSERT_TRUE(binary.has_value());
    EXPECT_TRUE(PropertyList::parse(*binary).has_value());
}

TEST(PropertyListTest, DamagedFilesNeverCrash) {
    const json value = {{"a", json::array({1, 2.5, "three", true, UINT64_MAX})},
                        {"b", {{"c", json::binary({9, 8})}, {"d", json::array({json::object(), "ü"})}}}};
    // A fixed seed makes every run damage the bytes in the same way.
    std::mt19937 random(2024);
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        const auto bytes = PropertyList::serialize(value, format);
        ASSERT_TRUE(bytes.has_value());
        for (std::size_t length = 0; length < bytes->size(); ++length) {
            const std::string_view part(reinterpret_cast<const char*>(bytes->data()), length);
            const auto parsed = PropertyList::parse(part);
            // Only a cut binary list is an error when read. A cut XML list need only not crash.
            if (parsed && format == PropertyListFormat::binary) {
                ADD_FAILURE() << "a binary list cut to " << length << " bytes was read";
            }
        }
        for (int round = 0; round < 3000; ++round) {
            auto damaged = *bytes;
            // One to four bytes at random positions get random values each round. The result is
            // ignored: the test only needs parse to return.
            for (unsigned k = 0, n = 1 + random() % 4; k < n; ++k) {
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            }
            (void)PropertyList::parse(damaged);
        }
    }
}

TEST(PropertyListTest, ValuesAPropertyListCannotHoldAreErrors) {
    struct Case {
        const char* name;
        json value;
    };
    json deep = json::array();
    // Starting from one empty array and wrapping it kMaxDepth times gives kMaxDepth + 1 arrays,
    // one more than nestedXml(kMaxDepth) builds.
    for (int k = 0; k < PropertyList::kMaxDepth; ++k) deep = json::array({deep});
    const std::vector<Case> cases = {
        {"null", json(nullptr)},
        {"null inside an array", json::array({1, nullptr})},
        {"null inside a dictionary", json{{"a", nullptr}}},
        {"string with NUL", json(std::string("a\0b", 3))},
        {"string that is not UTF-8", json(std::string("\xC3\x28"))},
        {"key that is not UTF-8", json{{std::string("\xFF"), 1}}},
        {"nesting deeper than the limit", deep},
    };
    // Each unrepresentable value must fail in both formats with the same error domain and code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
            const auto bytes = PropertyList::serialize(c.value, format);
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error().domain, platform::kCocoaErrorDomain);
            EXPECT_EQ(bytes.error().code, 3851);
        }
    }
}

// Reading a file that does not exist gives no value. Writing in binary and reading back keeps the
// types. A write that fails because of a null must leave the earlier contents in place.
TEST(PropertyListTest, WritesAndReadsFiles) {
    const auto file = testsupport::sandboxRoot() / "settings.plist";
    EXPECT_FALSE(PropertyList::read(file).has_value());
    const json value = {{"name", "x"}, {"count", 3}};
    ASSERT_TRUE(PropertyList::write(file, value, PropertyListFormat::binary).has_value());
    const auto back = PropertyList::read(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(sameTyped(value, *back));
    EXPECT_FALSE(PropertyList::write(file, json{{"bad", nullptr}}).has_value());
    EXPECT_TRUE(sameTyped(value, *PropertyList::read(file))) << "a failed write leaves the file alone";
}

} // namespace
