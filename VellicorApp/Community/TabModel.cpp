/*
 * Turns one JSON dictionary from the web app into a TabModel. It checks the required id, name,
 * targetUrl and position, then the optional icon. The icon is first screened by TabIcon::oversize
 * and only then parsed, so an oversized image drops the icon while a malformed one fails the whole
 * tab.
 */
#include "VellicorApp/Community/TabModel.hpp"

namespace vellicor {

namespace {

std::optional<std::int64_t> integer(const platform::Json& dict, const char* key) {
    const auto found = dict.find(key);
    if (found == dict.end() || !found->is_number_integer()) return std::nullopt;
    // An unsigned value above INT64_MAX, such as 9223372036854775808, counts as missing rather
    // than wrapping to a negative id or position.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return found->get<std::int64_t>();
}

} // namespace

std::expected<TabModel, ParseableError> TabModel::parseObject(const platform::Json& dict) {
    const auto missing = std::unexpected(ParseableError::missingRequiredAttributes());
    if (!dict.is_object()) return missing;
    const auto id = integer(dict, "id");
    if (!id) return missing;
    const auto name = dict.contains("name") ? platform::asString(dict.at("name")) : std::nullopt;
    if (!name) return missing;
    const auto target = dict.contains("targetUrl") ? platform::asString(dict.at("targetUrl")) : std::nullopt;
    const auto targetURL = target ? platform::Url::parse(*target) : std::nullopt;
    if (!targetURL) return missing;
    const auto position = integer(dict, "position");
    if (!position) return missing;

    // An "iconDetails" that is absent or not an object is skipped without error, and the tab keeps
    // no icon.
    std::optional<TabIcon> icon;
    // An icon over the image bound is left out: the tab shows its default icon.
    if (const auto details = dict.find("iconDetails");
        details != dict.end() && details->is_object() && !TabIcon::oversize(*details)) {
        auto parsed = TabIcon::parseObject(*details);
        // A failed icon parse fails the whole tab with the icon's own error, not
        // missingRequiredAttributes.
        if (!parsed) return std::unexpected(parsed.error());
        icon = std::move(*parsed);
    }
    return TabModel{*id, *name, std::move(icon), *targetURL, *position};
}

} // namespace vellicor
