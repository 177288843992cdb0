/*
 * Parses the web app's native-navigation dictionary into TabBarModel, with the bar's colours in
 * TabBarMetadataModel. TabBarModel::parseObject checks the dictionary's shape and parses at most
 * kMaxMenuItems menu items through TabModel::parseObject, dropping any that fail. It then parses
 * "branding", and a failure there fails the whole model. The helpers read optional fields and fall
 * back to defaults.
 */
#include "VellicorApp/Community/TabBarModel.hpp"

#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"

#include <algorithm>

namespace vellicor {

namespace {

// Returns an empty string when the key is absent or asString cannot read its value.
std::string stringOrEmpty(const platform::Json& dict, const char* key) {
    const auto found = dict.find(key);
    if (found == dict.end()) return {};
    return platform::asString(*found).value_or("");
}

// Only a JSON Boolean true counts, so the text "true" or the number 1 reads as false.
bool boolOrFalse(const platform::Json& dict, const char* key) {
    const auto found = dict.find(key);
    return found != dict.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

std::expected<TabBarMetadataModel, ParseableError> TabBarMetadataModel::parseObject(const platform::Json& dict) {
    const auto missing = std::unexpected(ParseableError::missingRequiredAttributes());
    if (!dict.is_object()) return missing;
    // The only required colour: an absent key, a value asString cannot read, or text
    // colorFromHexValue rejects all give missingRequiredAttributes.
    const auto tint = dict.contains("iconTintColor") ? platform::asString(dict.at("iconTintColor")) : std::nullopt;
    const auto tintColor = tint ? platform::veltrane::colorFromHexValue(*tint) : std::nullopt;
    if (!tintColor) return missing;
    // The optional colours end up empty rather than failing the model.
    const auto color = [&](const char* key) { return platform::veltrane::colorFromHexValue(stringOrEmpty(dict, key)); };
    return TabBarMetadataModel{*tintColor,         color("iconTintColorUnselected"),
                               color("barTintColor"), boolOrFalse(dict, "barTransparency"),
                               color("textColor"),    color("textColorUnselected")};
}

std::expected<TabBarModel, ParseableError> TabBarModel::parseObject(const platform::Json& dict) {
    const auto missingConfig = std::unexpected(ParseableError::missingConfig());
    if (!dict.is_object()) return missingConfig;
    const auto items = dict.find("menuItems");
    if (items == dict.end() || !items->is_array()) return missingConfig;
    const auto branding = dict.find("branding");
    if (branding == dict.end() || !branding->is_object()) return missingConfig;

    std::vector<TabModel> tabs;
    // For example, 40 items yield at most 32 tabs. Items that are not objects or do not parse are
    // skipped without an error, so tabs may end up empty.
    const auto taken = std::min(items->size(), kMaxMenuItems);
    for (std::size_t index = 0; index < taken; ++index) {
        const auto& item = (*items)[index];
        if (!item.is_object()) continue;
        if (auto tab = TabModel::parseObject(item)) tabs.push_back(std::move(*tab));
    }
    // Branding is parsed after the tabs, and its error is returned unchanged.
    auto metadata = TabBarMetadataModel::parseObject(*branding);
    if (!metadata) return std::unexpected(metadata.error());
    return TabBarModel{std::move(tabs), std::move(*metadata), boolOrFalse(dict, "changedSinceLastSession")};
}

} // namespace vellicor
