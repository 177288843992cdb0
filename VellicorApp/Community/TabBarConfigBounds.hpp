#pragma once

#include "Platform/Foundation/Json.hpp"

#include <string>
#include <vector>

namespace vellicor {

/// The web app's bootstrap data as the app keeps and shows it, with a log
/// line for each thing it left out.
struct BoundedTabBarConfig {
    platform::Json data;
    std::vector<std::string> leftOut;
};

/// Bounds the page's bootstrap data (the "data" of "webAppEventBootstrapDone":
/// its native navigation and its app update settings) field by field, before
/// it is stored or shown, so that a field over its bound costs that field and
/// not the tab bar:
/// - only the fields the app reads are kept (of the data, "menuItems",
///   "branding" and "appUpdateConfig"; of each of those, what the app reads
///   of it); the rest, a list or object where the app reads none, and a menu
///   item that is no object among them, is left out, with one log line that
///   counts it all;
/// - "menuItems" keeps its first TabBarModel::kMaxMenuItems entries;
/// - the icon of a menu item ("iconDetails") whose image is over TabIcon's
///   bound, or any other text of which is over the text bound, is left out:
///   its tab shows the default icon;
/// - every other field whose value holds a text longer than
///   kMaxOutsideURLLength (URLs are the longest texts it carries) is left out.
/// Copies only what it keeps. A value that is no object comes back as it is.
BoundedTabBarConfig boundedTabBarConfig(const platform::Json& data);

} // namespace vellicor
