#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLType.hpp"

#include "Platform/UI/Declarative.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// The four lists in the editor's order: in-app browser, within the app,
/// external browser, in-app browser with shared cookies.
inline constexpr ManagedURLType kManagedURLEditorOrder[] = {
    ManagedURLType::internalBrowser, ManagedURLType::internalWebApp, ManagedURLType::externalBrowser,
    ManagedURLType::internalCookieBrowser};

/// One pattern of a rule list: the pattern in an outlined box and a menu
/// that moves it to another list or deletes it. A move the target refuses
/// (full, or already holding the pattern) brings up an alert and changes
/// nothing.
struct ManagedURLsListUpdateURLRow {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    std::string managedURL;
    ManagedURLType managedURLType = ManagedURLType::unknown;
    /// The row's identity in its section (the pattern, made unique).
    std::string identity;

    platform::ui::Node body() const;
    /// The row's alert flag, kept across renderings of the editor.
    platform::ui::State<bool> showingExceptionAlert() const;
    /// Removes the first equal pattern of the row's list; no confirmation.
    void deleteURL() const;
};

/// A move entry of a row's menu.
struct UpdateURLActionButton {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    ManagedURLType fromType = ManagedURLType::unknown;
    ManagedURLType toType = ManagedURLType::unknown;
    std::string managedURL;
    platform::ui::Binding<bool> showingExceptionAlert;

    platform::ui::Node body() const;
    /// Full target or pattern already there: the alert flag flips. Else the
    /// pattern is added to the target and, only once that succeeded, removed
    /// from its list; a failed add is dropped silently.
    void move() const;
};

} // namespace vellicor
