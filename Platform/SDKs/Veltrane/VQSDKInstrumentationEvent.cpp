/*
 * Converts instrumentation events to and from their stored JSON form, and maps the three enums to
 * names and to checked raw integers. appendStoredForm writes an event's line text straight from
 * its fields through ObjectWriter, while jsonRepresentation builds the same object through the
 * JSON library. fromJson goes the other way and rejects the whole object when a required field is
 * missing, an enum integer is out of range, an optional field has the wrong type, or the id fails
 * isValidEventId.
 */
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEvent.hpp"

#include <algorithm>
#include <array>

namespace platform::veltrane {

// The return after each switch is reached only for a value outside the enumerators, such as one
// cast from an unchecked integer; it then gives the first enumerator's name.
const char* schemaTypeName(VQASchemaType type) {
    switch (type) {
    case VQASchemaType::interaction: return "interaction";
    case VQASchemaType::pageView: return "pageView";
    case VQASchemaType::performance: return "performance";
    case VQASchemaType::error: return "error";
    }
    return "interaction";
}

const char* eventTypeName(VQAEventType type) {
    switch (type) {
    case VQAEventType::user: return "user";
    case VQAEventType::system: return "system";
    case VQAEventType::error: return "error";
    case VQAEventType::data: return "data";
    }
    return "user";
}

const char* errorTypeName(VQAErrorType type) {
    switch (type) {
    case VQAErrorType::info: return "info";
    case VQAErrorType::warn: return "warn";
    case VQAErrorType::error: return "error";
    }
    return "info";
}

// Accepts exactly the declared raw values 0 to 3, so the cast always yields a named enumerator; -1
// or 4 give none.
std::optional<VQASchemaType> schemaTypeFromInt(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<VQASchemaType>(raw);
}

std::optional<VQAEventType> eventTypeFromInt(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<VQAEventType>(raw);
}

// VQAErrorType has only three values, so 3 is rejected here although the other two enums accept
// it.
std::optional<VQAErrorType> errorTypeFromInt(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<VQAErrorType>(raw);
}

namespace {

/// The bytes an event id may hold: ASCII letters, digits and "-".
constexpr auto kEventIdBytes = [] {
    // Built at compile time and indexed by byte value, so checking a character is a single array
    // lookup; the 256 entries cover every unsigned char.
    std::array<bool, 256> allowed{};
    for (int c = 0; c < 256; ++c) {
        allowed[static_cast<std::size_t>(c)] =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    }
    return allowed;
}();

} // namespace

bool VQSDKInstrumentationEvent::isValidEventId(std::string_view id) {
    // Only ASCII bytes pass, so the byte length equals the character count. A 65-byte id fails
    // before any scan. The cast to unsigned char keeps bytes above 127 from giving a negative
    // index.
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return kEventIdBytes[static_cast<unsigned char>(c)]; });
}

namespace {

/// Writes the members of one JSON object in the order they are given.
class ObjectWriter {
public:
    // Keeps a reference to out, which must outlive the writer. end() should follow at least one
    // member, since only key() writes the opening brace.
    explicit ObjectWriter(std::string& out) : out_(out) {}

    void string(std::string_view key, std::string_view value) {
        this->key(key);
        appendJsonString(out_, value);
    }
    void number(std::string_view key, std::int64_t value) {
        this->key(key);
        appendJsonInteger(out_, value);
    }
    void json(std::string_view key, const Json& value) {
        this->key(key);
        appendJson(out_, value);
    }
    void end() { out_.push_back('}'); }

private:
    void key(std::string_view name) {
        out_.push_back(first_ ? '{' : ',');
        out_.push_back('"');
        // Keys are appended without escaping; every caller here passes a plain literal name.
        out_.append(name);
        out_.append("\":", 2);
        first_ = false;
    }

    std::string& out_;
    bool first_ = true;
};

} // namespace

// A new field must go in at its sorted place here and also in jsonRepresentation, or the two texts
// differ. With only the required fields present this writes endTime, eventId, name, schemaType and
// startTime, in that order.
void VQSDKInstrumentationEvent::appendStoredForm(std::string& out) const {
    // The keys in the order the JSON library writes an object's: sorted.
    ObjectWriter object(out);
    if (attributes) object.json("attributes", *attributes);
    object.number("endTime", endTime);
    if (errorType) object.number("errorType", static_cast<int>(*errorType));
    object.string("eventId", eventId);
    if (eventType) object.number("eventType", static_cast<int>(*eventType));
    object.string("name", name);
    if (orgId) object.string("orgId", *orgId);
    if (page) object.json("page", *page);
    object.number("schemaType", static_cast<int>(schemaType));
    if (senderContext) object.json("senderContext", *senderContext);
    if (senderId) object.string("senderId", *senderId);
    if (senderParentId) object.string("senderParentId", *senderParentId);
    if (sessionId) object.string("sessionId", *sessionId);
    object.number("startTime", startTime);
    if (userId) object.string("userId", *userId);
    object.end();
}

Json VQSDKInstrumentationEvent::jsonRepresentation() const {
    // Keys are inserted here in any order; the serialised text matches appendStoredForm only
    // because the library writes keys sorted.
    Json json = {{"eventId", eventId},
                 {"name", name},
                 {"schemaType", static_cast<int>(schemaType)},
                 {"startTime", startTime},
                 {"endTime", endTime}};
    if (eventType) json["eventType"] = static_cast<int>(*eventType);
    if (errorType) json["errorType"] = static_cast<int>(*errorType);
    if (sessionId) json["sessionId"] = *sessionId;
    if (senderId) json["senderId"] = *senderId;
    if (senderParentId) json["senderParentId"] = *senderParentId;
    if (senderContext) json["senderContext"] = *senderContext;
    if (page) json["page"] = *page;
    if (attributes) json["attributes"] = *attributes;
    if (userId) json["userId"] = *userId;
    if (orgId) json["orgId"] = *orgId;
    return json;
}

std::shared_ptr<const VQSDKInstrumentationEvent> VQSDKInstrumentationEvent::fromJson(const Json& json) {
    if (!json.is_object()) return nullptr;
    auto event = std::make_shared<VQSDKInstrumentationEvent>();
    auto id = jsonString(json, "eventId");
    auto name = jsonString(json, "name");
    auto schema = jsonInt(json, "schemaType");
    auto start = jsonInt(json, "startTime");
    auto end = jsonInt(json, "endTime");
    // eventId, name, schemaType, startTime and endTime are required; any one missing or of the
    // wrong type yields null, and the partly filled event is discarded.
    if (!id || !isValidEventId(*id) || !name || !schema || !start || !end) return nullptr;
    auto schemaType = schemaTypeFromInt(*schema);
    if (!schemaType) return nullptr;
    event->eventId = std::move(*id);
    event->name = std::move(*name);
    event->schemaType = *schemaType;
    event->startTime = *start;
    event->endTime = *end;

    // A present eventType must be an integer in range: a null or string value rejects the event
    // rather than counting as absent.
    if (const Json* value = jsonValue(json, "eventType")) {
        auto raw = asInt(*value);
        event->eventType = raw ? eventTypeFromInt(*raw) : std::nullopt;
        if (!event->eventType) return nullptr;
    }
    if (const Json* value = jsonValue(json, "errorType")) {
        auto raw = asInt(*value);
        event->errorType = raw ? errorTypeFromInt(*raw) : std::nullopt;
        if (!event->errorType) return nullptr;
    }
    // An absent key leaves the field empty and succeeds; a present value of another type fails.
    const auto readString = [&json](const char* key, std::optional<std::string>& field) {
        const Json* value = jsonValue(json, key);
        if (!value) return true;
        field = asString(*value);
        return field.has_value();
    };
    const auto readObject = [&json](const char* key, std::optional<Json>& field) {
        const Json* value = jsonValue(json, key);
        if (!value) return true;
        // An array or scalar under these keys rejects the whole event.
        if (!value->is_object()) return false;
        field = *value;
        return true;
    };
    // Short-circuits at the first field that fails, returning null.
    if (!readString("sessionId", event->sessionId) || !readString("senderId", event->senderId) ||
        !readString("senderParentId", event->senderParentId) || !readString("userId", event->userId) ||
        !readString("orgId", event->orgId) || !readObject("senderContext", event->senderContext) ||
        !readObject("page", event->page) || !readObject("attributes", event->attributes)) {
        return nullptr;
    }
    return event;
}

} // namespace platform::veltrane
