#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLType.hpp"

#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// The editor's first row: how a link no list claims opens, and a menu of
/// the four ways to choose another. The shown title starts from the rules
/// and afterwards follows only the menu (the row does not observe the
/// rules); the menu marks no entry as the current one.
struct ManagedURLsDefaultBehaviorRow {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;

    /// The title of the rules' default: "UNKNOWN" for a key string that is
    /// none of the four.
    static std::string initialTitle(const RuntimeManagedURLs& rules);

    platform::ui::Node body() const;
    /// The shown title, kept across renderings of the editor.
    platform::ui::State<std::string> defaultBehavior() const;
};

/// An entry of the default row's menu.
struct AddDefaultActionButton {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    ManagedURLType managedURLType = ManagedURLType::unknown;
    platform::ui::Binding<std::string> defaultBehavior;

    platform::ui::Node body() const;
    /// Stores the type's key string in the rules (even when it is the
    /// current one), kept on the device before it shows
    /// (keepManagedURLsEdit), then shows its title. Not kept: told on
    /// `screen`, and the row shows the default as it was.
    void choose(const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
};

} // namespace vellicor
