/*
 * TabIcon::parseObject builds an icon from three required text fields. oversize checks a raw icon
 * dictionary against the byte bound and the pixel bound. It returns a log description when a bound
 * is exceeded and none otherwise.
 */
#include "VellicorApp/Community/TabIcon.hpp"

#include "Platform/UI/Image.hpp"

namespace vellicor {

std::expected<TabIcon, ParseableError> TabIcon::parseObject(const platform::Json& dict) {
    // Gives none when the dictionary is not an object, the key is absent, or asString cannot read
    // the value.
    const auto field = [&](const char* key) -> std::optional<std::string> {
        if (!dict.is_object() || !dict.contains(key)) return std::nullopt;
        return platform::asString(dict.at(key));
    };
    const auto urlText = field("url");
    const auto url = urlText ? platform::Url::parse(*urlText) : std::nullopt;
    const auto payloadText = field("payload");
    const auto payload = payloadText ? platform::base64Decode(*payloadText) : std::nullopt;
    const auto mimeType = field("mimeType");
    // A URL that does not parse or a payload that is not Base64 counts as missing.
    if (!url || !payload || !mimeType) return std::unexpected(ParseableError::missingRequiredAttributes());
    return TabIcon{*url, *payload, *mimeType};
}

std::optional<std::string> TabIcon::oversize(const platform::Json& dict) {
    const auto* payload = platform::jsonValue(dict, "payload");
    // A missing or non-text payload is not reported here; parseObject rejects it later.
    if (!payload || !payload->is_string()) return std::nullopt;
    const auto& text = payload->get_ref<const std::string&>();
    const auto bytesMessage = [](std::size_t bytes) {
        return "an image of " + std::to_string(bytes) + " bytes, more than the " + std::to_string(kMaxBytes) +
               " the app takes";
    };
    // Four characters of Base64 for every three bytes, the last group padded
    // with one "=" for each byte it lacks.
    if (text.size() > (kMaxBytes + 2) / 3 * 4) {
        // Estimates the byte count from the text's length without decoding it. For example, 8
        // characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes.
        const auto padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
        return bytesMessage(text.size() / 4 * 3 - padding);
    }
    const auto bytes = platform::base64Decode(text);
    // Text that does not decode is not reported as oversize.
    if (!bytes) return std::nullopt;
    if (bytes->size() > kMaxBytes) return bytesMessage(bytes->size());
    const auto size = platform::ui::Image::pixelSize(*bytes);
    // When the pixel size cannot be read from the image data, the icon passes.
    if (!size || (size->width <= kMaxPixels && size->height <= kMaxPixels)) return std::nullopt;
    // Any fractional part of a size is dropped from the message.
    const auto pixels = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return "an image of " + pixels(size->width) + "x" + pixels(size->height) + " pixels, more than the " +
           pixels(kMaxPixels) + "x" + pixels(kMaxPixels) + " the app takes";
}

} // namespace vellicor
