#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLType.hpp"

#include "Platform/UI/Color.hpp"
#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/Font.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vellicor {

/// The editor's entry row: a field for a new URL and a menu that files it
/// under one of the four lists. A refusal (full list, not a URL, already in
/// the list) shows under the field and keeps the text; so does a URL the
/// device cannot keep with the rules, which the editor says in an alert; an
/// accepted URL, stored with the rules, empties the field and turns the
/// menu's icon into a green checkmark for two seconds.
struct ManagedURLsListAddURLRow {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;

    /// How long the checkmark stays after an add.
    static constexpr double kConfirmationSeconds = 2.0;

    platform::ui::Node body() const;

    // The row's state, kept across renderings of the editor.
    platform::ui::State<std::string> managedURL() const;
    platform::ui::State<std::optional<ManagedURLInputError>> error() const;
    platform::ui::State<bool> addEventState() const;
};

/// An entry of the entry row's menu: adds the typed text to its list.
struct AddURLActionButton {
    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    ManagedURLType managedURLType = ManagedURLType::unknown;
    platform::ui::Binding<std::string> managedURL;
    platform::ui::Binding<std::optional<ManagedURLInputError>> error;
    platform::ui::Binding<bool> addEventState;

    platform::ui::Node body() const;
    /// The checks in order (full list first, then the text, then a
    /// duplicate), else the add, stored with the rules before it shows
    /// (keepManagedURLsEdit): the keyboard goes away; the device did not keep
    /// it: the text stays for another try (told on `screen`); else the error
    /// becomes the add's own (none on success), the field empties and the
    /// checkmark shows.
    void add(const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
    /// Shows the checkmark and ends it on the main queue two seconds later
    /// (an earlier end is not cancelled).
    void updateAddEventState() const;
};

/// Overlays `field` with `placeholder` (one line, 15 pt margins) while
/// `showPlaceHolder`, both in the font and colour given.
platform::ui::Node placeholderStyle(platform::ui::Node field, bool showPlaceHolder, const std::string& placeholder,
                                    const platform::ui::Font& font, const platform::ui::Color& textColor);

} // namespace vellicor
