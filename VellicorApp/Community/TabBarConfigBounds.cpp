#include "VellicorApp/Community/TabBarConfigBounds.hpp"

#include "VellicorApp/Community/TabBarModel.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace vellicor {

namespace {

/// A field the app reads, and what it reads it as.
struct KnownField {
    enum class Kind {
        /// A text, number or Boolean.
        value,
        /// An object, of which the app reads `members`.
        object,
        /// The list of menu items.
        menu,
    };
    std::string_view name;
    Kind kind = Kind::value;
    std::span<const KnownField> members = {};
};

using Kind = KnownField::Kind;

// What the app reads of the data: the tab bar (TabBarModel, TabModel, TabIcon
// and TabBarMetadataModel) and the app update settings (AppUpdateConfigModel).
constexpr KnownField kIconFields[] = {{"url"}, {"payload"}, {"mimeType"}};
constexpr KnownField kMenuItemFields[] = {
    {"id"}, {"name"}, {"targetUrl"}, {"position"}, {"iconDetails", Kind::object, kIconFields}};
constexpr KnownField kBrandingFields[] = {{"iconTintColor"}, {"iconTintColorUnselected"}, {"barTintColor"},
                                          {"barTransparency"}, {"textColor"},              {"textColorUnselected"}};
constexpr KnownField kAppUpdateFields[] = {{"enableAppUpdate"}, {"gracePeriod"}};
constexpr KnownField kDataFields[] = {{"menuItems", Kind::menu},
                                      {"branding", Kind::object, kBrandingFields},
                                      {"appUpdateConfig", Kind::object, kAppUpdateFields}};

/// The field of that name the app reads, when it reads its value as given: a
/// list or an object where the app reads neither is not read. A plain value
/// (text, number, Boolean, null) where the app reads an object or a list
/// reads as it would have: as none of the kind.
const KnownField* readField(std::span<const KnownField> fields, const std::string& name, const platform::Json& value) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const KnownField& each) { return each.name == name; });
    if (found == fields.end()) return nullptr;
    if (value.is_object() && found->kind != Kind::object) return nullptr;
    if (value.is_array() && found->kind != Kind::menu) return nullptr;
    return &*found;
}

/// The log lines of what is left out, and the count of what the app does not read.
struct Bounding {
    std::vector<std::string> leftOut;
    /// The fields (and menu items) the app does not read, left out without a line each.
    std::size_t unread = 0;
};

std::string overBound(std::size_t length) {
    return std::to_string(length) + " characters, more than the " + std::to_string(kMaxOutsideURLLength) +
           " the app takes";
}

/// The length of the longest text in a value over the text bound; none when within it.
std::optional<std::size_t> overTextBound(const platform::Json& value) {
    if (const auto longest = longestText(value); longest > kMaxOutsideURLLength) return longest;
    return std::nullopt;
}

/// The log line of a field left out for the text bound; none when it is kept.
/// `where` names the object that holds it (" of menu item 2"; "" for the data).
std::optional<std::string> leftOutField(const std::string& name, const platform::Json& value, const std::string& where) {
    const auto over = overTextBound(value);
    if (!over) return std::nullopt;
    return "Left out \"" + name + "\"" + where + ": a text of " + overBound(*over) + ".";
}

/// Why an icon is left out: its image over the image bound, or another of
/// its texts over the text bound; none when it is kept.
std::optional<std::string> iconOverBound(const platform::Json& icon) {
    if (auto oversize = TabIcon::oversize(icon)) return oversize;
    for (auto field = icon.begin(); field != icon.end(); ++field) {
        if (field.key() == "payload") continue;
        if (const auto over = overTextBound(field.value())) {
            return "its \"" + field.key() + "\" is a text of " + overBound(*over);
        }
    }
    return std::nullopt;
}

/// The members of an object that the app reads (`fields`) and, when
/// `textBound`, that are within the text bound.
platform::Json boundedMembers(const platform::Json& object, std::span<const KnownField> fields, const std::string& where,
                              Bounding& bounding, bool textBound = true) {
    auto kept = platform::Json::object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        const auto* field = readField(fields, member.key(), member.value());
        if (!field) {
            ++bounding.unread;
        } else if (field->kind == Kind::object && member.value().is_object()) {
            kept[member.key()] = boundedMembers(member.value(), field->members, where, bounding, textBound);
        } else if (auto line = textBound ? leftOutField(member.key(), member.value(), where) : std::nullopt) {
            bounding.leftOut.push_back(std::move(*line));
        } else {
            kept[member.key()] = member.value();
        }
    }
    return kept;
}

/// The menu item at `number` (from 1) within its bounds; none when it is no
/// object, which the app does not read as a menu item.
std::optional<platform::Json> boundedMenuItem(const platform::Json& item, std::size_t number, Bounding& bounding) {
    if (!item.is_object()) {
        ++bounding.unread;
        return std::nullopt;
    }
    const auto where = " of menu item " + std::to_string(number);
    auto kept = platform::Json::object();
    for (auto member = item.begin(); member != item.end(); ++member) {
        const auto& name = member.key();
        const auto* field = readField(kMenuItemFields, name, member.value());
        if (!field) {
            ++bounding.unread;
            continue;
        }
        if (field->kind == Kind::object && member.value().is_object()) {
            // Its image has a bound of its own: the icon is kept or left out whole.
            auto icon = boundedMembers(member.value(), field->members, where, bounding, false);
            if (const auto why = iconOverBound(icon)) {
                bounding.leftOut.push_back("Left out the icon" + where + ": " + *why + "; its tab shows the default icon.");
                continue;
            }
            kept[name] = std::move(icon);
        } else if (auto line = leftOutField(name, member.value(), where)) {
            bounding.leftOut.push_back(std::move(*line));
        } else {
            kept[name] = member.value();
        }
    }
    return kept;
}

platform::Json boundedMenu(const platform::Json& items, Bounding& bounding) {
    const auto taken = std::min(items.size(), TabBarModel::kMaxMenuItems);
    if (taken < items.size()) {
        bounding.leftOut.push_back("The web app sent " + std::to_string(items.size()) + " menu items: took the first " +
                                   std::to_string(taken) + ", the most the app shows, and left out " +
                                   std::to_string(items.size() - taken) + ".");
    }
    auto kept = platform::Json::array();
    for (std::size_t index = 0; index < taken; ++index) {
        if (auto item = boundedMenuItem(items[index], index + 1, bounding)) kept.push_back(std::move(*item));
    }
    return kept;
}

} // namespace

BoundedTabBarConfig boundedTabBarConfig(const platform::Json& data) {
    if (!data.is_object()) return {data, {}};
    Bounding bounding;
    auto kept = platform::Json::object();
    for (auto member = data.begin(); member != data.end(); ++member) {
        const auto& name = member.key();
        const auto& value = member.value();
        const auto* field = readField(kDataFields, name, value);
        if (!field) {
            ++bounding.unread;
        } else if (field->kind == Kind::menu && value.is_array()) {
            kept[name] = boundedMenu(value, bounding);
        } else if (field->kind == Kind::object && value.is_object()) {
            kept[name] = boundedMembers(value, field->members, " of \"" + name + "\"", bounding);
        } else if (auto line = leftOutField(name, value, "")) {
            bounding.leftOut.push_back(std::move(*line));
        } else {
            kept[name] = value;
        }
    }
    if (bounding.unread > 0) {
        bounding.leftOut.push_back("Left out " + std::to_string(bounding.unread) +
                                   (bounding.unread == 1 ? " field" : " fields") +
                                   " of the web app's data that the app does not read.");
    }
    return {std::move(kept), std::move(bounding.leftOut)};
}

} // namespace vellicor
