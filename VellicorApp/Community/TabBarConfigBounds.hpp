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
/// its native navigation and further settings) field by field, before it is
/// stored or shown, so that a field over its bound costs that field and not
/// the tab bar:
/// - "menuItems" keeps its first TabBarModel::kMaxMenuItems entries;
/// - the icon of a menu item ("iconDetails") whose image is over TabIcon's
///   bound, or any other text of which is over the text bound, is left out:
///   its tab shows the default icon;
/// - every other field (a member of the data, of "branding" or of a menu
///   item) whose name, or any text inside whose value, is longer than
///   kMaxOutsideURLLength (URLs are the longest texts it carries), is left
///   out, and so is a menu item that is no object and holds such a text.
/// Copies only what it keeps. A value that is no object comes back as it is.
BoundedTabBarConfig boundedTabBarConfig(const platform::Json& data);

} // namespace vellicor
