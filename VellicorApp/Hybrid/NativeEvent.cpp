#include "VellicorApp/Hybrid/NativeEvent.hpp"

#include <span>

namespace vellicor {

std::string_view rawValue(NativeEventType type) {
    switch (type) {
    case NativeEventType::downloadFile: return "downloadFile";
    case NativeEventType::navigateToExternalURL: return "navigateToExternalURL";
    }
    return "";
}

std::optional<NativeEventType> nativeEventType(std::string_view text) {
    for (const auto type : {NativeEventType::downloadFile, NativeEventType::navigateToExternalURL}) {
        if (rawValue(type) == text) return type;
    }
    return std::nullopt;
}

namespace {

/// The attributes the event's handler reads: the file handler the record and
/// the article's field, the link handler the URL.
std::span<const std::string_view> readAttributes(NativeEventType type) {
    static constexpr std::string_view kDownload[] = {"recordId", "fieldId"};
    static constexpr std::string_view kLink[] = {"url"};
    return type == NativeEventType::downloadFile ? std::span<const std::string_view>(kDownload)
                                                 : std::span<const std::string_view>(kLink);
}

} // namespace

std::expected<NativeEvent, ParseableError> NativeEvent::parseObject(const platform::Json& object) {
    const auto failure = std::unexpected(ParseableError::unknownNativeAction());
    if (!object.is_object()) return failure;
    const auto action = platform::jsonString(object, "action");
    const auto type = action ? nativeEventType(*action) : std::nullopt;
    const auto* data = platform::jsonObject(object, "data");
    if (!type || !data) return failure;
    NativeEvent event{*type, platform::Json::object()};
    // Each is read as a text or a number: a list or an object there reads as none.
    for (const auto name : readAttributes(event.type)) {
        const auto found = data->find(name);
        if (found != data->end() && !found->is_structured()) event.attributes[std::string(name)] = *found;
    }
    return event;
}

} // namespace vellicor
