#include "VellicorApp/Community/TabBarConfigBounds.hpp"

#include "VellicorApp/Community/TabBarModel.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"

#include <algorithm>
#include <optional>

namespace vellicor {

namespace {

/// Longer names are not written into the log: it says how long they are.
constexpr std::size_t kLoggedNameLength = 64;

std::string overBound(std::size_t length) {
    return std::to_string(length) + " characters, more than the " + std::to_string(kMaxOutsideURLLength) +
           " the app takes";
}

std::string shownName(const std::string& name) {
    return name.size() <= kLoggedNameLength ? "\"" + name + "\"" : "a field";
}

/// A field over the text bound: by its name, or by the longest text of its value.
struct OverBound {
    bool byName = false;
    std::size_t length = 0;
};

std::optional<OverBound> overTextBound(const std::string& name, const platform::Json& value) {
    if (name.size() > kMaxOutsideURLLength) return OverBound{true, name.size()};
    if (const auto longest = longestText(value); longest > kMaxOutsideURLLength) return OverBound{false, longest};
    return std::nullopt;
}

/// The log line of a field left out for the text bound; none when it is kept.
/// `where` names the object that holds it (" of menu item 2"; "" for the data).
std::optional<std::string> leftOutField(const std::string& name, const platform::Json& value, const std::string& where) {
    const auto over = overTextBound(name, value);
    if (!over) return std::nullopt;
    if (over->byName) return "Left out a field" + where + " whose name has " + overBound(over->length) + ".";
    return "Left out " + shownName(name) + where + ": a text of " + overBound(over->length) + ".";
}

/// Why an icon is left out: its image over the image bound, or another of
/// its texts over the text bound; none when it is kept.
std::optional<std::string> iconOverBound(const platform::Json& icon) {
    if (auto oversize = TabIcon::oversize(icon)) return oversize;
    for (auto field = icon.begin(); field != icon.end(); ++field) {
        if (field.key() == "payload") continue;
        const auto over = overTextBound(field.key(), field.value());
        if (!over) continue;
        if (over->byName) return "a field whose name has " + overBound(over->length);
        return "its " + shownName(field.key()) + " is a text of " + overBound(over->length);
    }
    return std::nullopt;
}

/// The members of an object that are within the text bound.
platform::Json boundedMembers(const platform::Json& object, const std::string& where, std::vector<std::string>& leftOut) {
    auto kept = platform::Json::object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (auto line = leftOutField(member.key(), member.value(), where)) {
            leftOut.push_back(std::move(*line));
        } else {
            kept[member.key()] = member.value();
        }
    }
    return kept;
}

/// The menu item at `number` (from 1) within its bounds; none when it is left out whole.
std::optional<platform::Json> boundedMenuItem(const platform::Json& item, std::size_t number,
                                              std::vector<std::string>& leftOut) {
    const auto where = " of menu item " + std::to_string(number);
    if (!item.is_object()) {
        if (const auto longest = longestText(item); longest > kMaxOutsideURLLength) {
            leftOut.push_back("Left out menu item " + std::to_string(number) + ": a text of " + overBound(longest) + ".");
            return std::nullopt;
        }
        return item;
    }
    auto kept = platform::Json::object();
    for (auto member = item.begin(); member != item.end(); ++member) {
        const auto& name = member.key();
        if (name == "iconDetails" && member.value().is_object()) {
            if (const auto why = iconOverBound(member.value())) {
                leftOut.push_back("Left out the icon" + where + ": " + *why + "; its tab shows the default icon.");
                continue;
            }
        } else if (auto line = leftOutField(name, member.value(), where)) {
            leftOut.push_back(std::move(*line));
            continue;
        }
        kept[name] = member.value();
    }
    return kept;
}

platform::Json boundedMenu(const platform::Json& items, std::vector<std::string>& leftOut) {
    const auto taken = std::min(items.size(), TabBarModel::kMaxMenuItems);
    if (taken < items.size()) {
        leftOut.push_back("The web app sent " + std::to_string(items.size()) + " menu items: took the first " +
                          std::to_string(taken) + ", the most the app shows, and left out " +
                          std::to_string(items.size() - taken) + ".");
    }
    auto kept = platform::Json::array();
    for (std::size_t index = 0; index < taken; ++index) {
        if (auto item = boundedMenuItem(items[index], index + 1, leftOut)) kept.push_back(std::move(*item));
    }
    return kept;
}

} // namespace

BoundedTabBarConfig boundedTabBarConfig(const platform::Json& data) {
    if (!data.is_object()) return {data, {}};
    BoundedTabBarConfig bounded{platform::Json::object(), {}};
    for (auto member = data.begin(); member != data.end(); ++member) {
        const auto& name = member.key();
        const auto& value = member.value();
        if (name == "menuItems" && value.is_array()) {
            bounded.data[name] = boundedMenu(value, bounded.leftOut);
        } else if (name == "branding" && value.is_object()) {
            bounded.data[name] = boundedMembers(value, " of \"branding\"", bounded.leftOut);
        } else if (auto line = leftOutField(name, value, "")) {
            bounded.leftOut.push_back(std::move(*line));
        } else {
            bounded.data[name] = value;
        }
    }
    return bounded;
}

} // namespace vellicor
