/*
 * Reads, parses and writes JSON values held in the library's `Json` type. The typed `as*` readers
 * accept only values of one exact type, and each keyed `json*` reader finds the key with
 * `jsonValue` and then applies the matching `as*` reader. `parseJson` scans brackets to refuse
 * deep nesting before it calls the library parser without exceptions. `appendJson` and
 * `serializedJsonLength` write or count plain strings and whole numbers themselves, using the
 * shared `kPlainStringBytes` table, and leave everything else to `serializeJson`, so all three
 * produce the same compact text.
 */
#include "Platform/Foundation/Json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {

// Whether brackets nest deeper than the limit anywhere outside string
// literals. Malformed text is left to the parser; this only has to be right
// for text the parser would accept.
bool nestsTooDeep(std::string_view text) {
    // Counts open brackets minus closing ones, outside strings only; for example "[[1]]" peaks at
    // 2, and the 513th bracket open at once returns true.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The byte after a backslash is skipped, so the quote in \" does not end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        // Brackets inside a string literal, as in "[[[", never reach this case because the string
        // branch above skips them.
        case '[':
        case '{':
            if (++depth > kJsonMaximumDepth) {
                return true;
            }
            break;
        case ']':
        case '}':
            // The guard keeps a stray closing bracket in malformed text from wrapping the unsigned
            // depth; the parser then rejects that text.
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::optional<bool> asBool(const Json& value) {
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

std::optional<std::string> asString(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get_ref<const std::string&>();
}

std::optional<double> asDouble(const Json& value) {
    // is_number() is false for Booleans.
    if (!value.is_number()) {
        return std::nullopt;
    }
    // Integers are converted to double, so those beyond 2^53 may round, for example 2^53+1 to
    // 2^53.
    return value.get<double>();
}

std::optional<std::int64_t> asInt(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // An unsigned value above the signed maximum, such as 2^63, gives none instead of wrapping
        // to a negative number.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value out of range.
        constexpr double lower = -9223372036854775808.0;
        constexpr double upper = 9223372036854775808.0;
        // NaN and infinities are caught first, and trunc rejects 60.5. 9223372036854775807.0 is
        // already 2^63 as a double, so it fails the upper bound.
        if (!std::isfinite(number) || std::trunc(number) != number || number < lower || number >= upper) {
            return std::nullopt;
        }
        // The checks above keep the cast within range, so it cannot overflow.
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> asStringArray(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    strings.reserve(value.size());
    // A single non-string element gives none for the whole array, and the strings gathered so far
    // are dropped.
    for (const auto& element : value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        strings.push_back(element.get_ref<const std::string&>());
    }
    return strings;
}

const Json* asObject(const Json& value) { return value.is_object() ? &value : nullptr; }

const Json* asArray(const Json& value) { return value.is_array() ? &value : nullptr; }

const Json* jsonValue(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<bool> jsonBool(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    // A missing key and a value of the wrong type both give none; a caller that must tell them
    // apart uses jsonValue.
    return value ? asBool(*value) : std::nullopt;
}

std::optional<std::string> jsonString(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asString(*value) : std::nullopt;
}

std::optional<double> jsonDouble(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asDouble(*value) : std::nullopt;
}

std::optional<std::int64_t> jsonInt(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asInt(*value) : std::nullopt;
}

std::optional<std::vector<std::string>> jsonStringArray(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asStringArray(*value) : std::nullopt;
}

const Json* jsonObject(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asObject(*value) : nullptr;
}

const Json* jsonArray(const Json& object, std::string_view key) {
    const Json* value = jsonValue(object, key);
    return value ? asArray(*value) : nullptr;
}

std::optional<Json> parseJson(std::string_view text) {
    // The scan runs first, so nesting over the limit is refused before the parser builds any
    // value.
    if (nestsTooDeep(text)) {
        return std::nullopt;
    }
    try {
        // With exceptions off, malformed text yields a discarded value instead of a throw; no
        // parse callback is passed.
        Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    } catch (const std::exception&) {
        // The parser reports malformed text through the discarded value; this
        // only guards against allocation failures and the like.
        return std::nullopt;
    }
}

std::optional<Json> parseJson(const Data& data) {
    // The bytes are viewed as characters in place and are not copied.
    return parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string serializeJson(const Json& value, bool pretty) {
    // An indent of -1 gives compact text. With ensure_ascii off, valid UTF-8 is written as it is;
    // replace turns invalid bytes into U+FFFD instead of throwing.
    return value.dump(pretty ? 2 : -1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

namespace {

/// The bytes a JSON string holds as they are: printable ASCII other than the
/// quote and the backslash. Anything else may need escaping or replacing.
constexpr auto kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    // True only for 0x20 to 0x7E except the quote and backslash; control bytes and every byte from
    // 0x7F up stay false.
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return kPlainStringBytes[static_cast<unsigned char>(c)]; });
    // Plain text needs no escaping, so quoting it by hand matches the library's output: abc
    // becomes "abc", five bytes.
    if (plain) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
    } else {
        out.append(serializeJson(Json(text)));
    }
}

namespace {

/// The length of a string's JSON text, quotes included.
std::size_t serializedStringLength(std::string_view text) {
    // Invalid bytes are replaced by U+FFFD, which changes the length, so such text is measured by
    // serializing it.
    if (!isValidUtf8(text)) return serializeJson(Json(text)).size();
    std::size_t length = 2 + text.size();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x7F up are written raw, since ensure_ascii is off, so each counts as one
        // byte.
        if (kPlainStringBytes[byte] || byte >= 0x7F) continue;
        // \" \\ \b \f \n \r \t take two bytes; other control characters \u00XX six.
        const bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        length += shortEscape ? 1 : 5;
    }
    return length;
}

} // namespace

std::size_t serializedJsonLength(const Json& value) {
    std::size_t length = 0;
    // A list of what is still to count rather than recursion: the nesting may be the sender's.
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const auto* item = pending.back();
        pending.pop_back();
        switch (item->type()) {
        case Json::value_t::null: length += 4; break;
        case Json::value_t::boolean: length += item->get<bool>() ? 4 : 5; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            std::string digits;
            // Integers are formatted into a short temporary buffer, so the count matches
            // appendJson digit for digit.
            appendJson(digits, *item);
            length += digits.size();
            break;
        }
        case Json::value_t::string: length += serializedStringLength(item->get_ref<const std::string&>()); break;
        case Json::value_t::array:
            // The brackets and a comma between each two items.
            length += 2 + (item->empty() ? 0 : item->size() - 1);
            for (const auto& member : *item) pending.push_back(&member);
            break;
        case Json::value_t::object:
            // The braces, a comma between each two members and a colon in each.
            length += 2 + (item->empty() ? 0 : item->size() - 1) + item->size();
            for (const auto& [key, member] : item->get_ref<const Json::object_t&>()) {
                length += serializedStringLength(key);
                pending.push_back(&member);
            }
            break;
        case Json::value_t::number_float:
        case Json::value_t::binary:
        // Float formatting is left to the library, so its text is measured by serializing it.
        case Json::value_t::discarded: length += serializeJson(*item).size(); break;
        }
    }
    return length;
}

void appendJsonInteger(std::string& out, std::int64_t value) {
    // 24 bytes hold the longest 64-bit value: its minimum takes 19 digits and a sign.
    char digits[24];
    // to_chars returns the end of the digits it wrote, which bounds the appended range.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendJson(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: out.append("null"); return;
    case Json::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); return;
    case Json::value_t::number_integer: appendJsonInteger(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: {
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr);
        return;
    }
    case Json::value_t::string: appendJsonString(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            // exchange returns the old flag and clears it, so a comma precedes every item but the
            // first.
            if (!std::exchange(first, false)) out.push_back(',');
            appendJson(out, item);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        // Both this loop and the library's dump walk object_t, so keys come out in the same order
        // as serializeJson.
        for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
            if (!std::exchange(first, false)) out.push_back(',');
            appendJsonString(out, key);
            out.push_back(':');
            appendJson(out, item);
        }
        out.push_back('}');
        return;
    }
    case Json::value_t::number_float:
    case Json::value_t::binary:
    // Floats go to the library so their digits match serializeJson exactly.
    case Json::value_t::discarded: out.append(serializeJson(value)); return;
    }
    // Reached only by a type value that no case above names.
    out.append(serializeJson(value));
}

} // namespace platform
