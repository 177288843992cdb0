#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLType.hpp"

#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/ViewController.hpp"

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
/// nothing. A move or deletion is stored with the rules before it shows
/// (keepManagedURLsEdit); one the device cannot keep is said on the editor's
/// screen and changes nothing.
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
    /// Not kept by the device: told on `screen`, and the pattern stays.
    void deleteURL(const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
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
    /// from its list; a failed add is dropped silently. Not kept by the
    /// device: told on `screen`, and the pattern stays where it was.
    void move(const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
};

} // namespace vellicor
