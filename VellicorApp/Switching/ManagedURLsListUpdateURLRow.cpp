/*
 * Builds one row of the URL-rule editor and the move entries of its menu. body() lays out the
 * pattern box beside a menu that holds one UpdateURLActionButton per list in
 * kManagedURLEditorOrder, then a delete entry. Every move entry shares the row's one alert flag
 * through the same binding. Deleting and moving both go through keepManagedURLsEdit on the shared
 * RuntimeManagedURLs, with the screen taken at render time, so a write the device refuses is
 * reported there. The alert flag lives in UI state keyed by list type and row identity, so it
 * survives re-rendering.
 */
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"
#include "VellicorApp/Switching/ManagedURLsEdit.hpp"

#include "Platform/UI/DeclarativeHosting.hpp"

#include <vector>

namespace vellicor {

using platform::ui::ButtonRole;
using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::HorizontalAlignment;
using platform::ui::Node;

namespace {

// The enumerator's integer value as text, used in the state key and the accessibility identifier;
// an enumerator whose value is 2 gives "2".
std::string typeKey(ManagedURLType type) { return std::to_string(static_cast<int>(type)); }

} // namespace

platform::ui::State<bool> ManagedURLsListUpdateURLRow::showingExceptionAlert() const {
    // The key joins the list type and the row's unique identity, so the same pattern in two lists,
    // or twice in one list, gets separate flags; a new key starts false.
    return platform::ui::useState("managedURLs.row." + typeKey(managedURLType) + "." + identity + ".alert", false);
}

void ManagedURLsListUpdateURLRow::deleteURL(const std::weak_ptr<platform::ui::ViewController>& screen) const {
    // Without rules there is nothing to edit, and the delete entry does nothing.
    if (!managedURLs) return;
    const auto type = managedURLType;
    // A refused write is said on the screen; the pattern stays.
    (void)keepManagedURLsEdit(
        *managedURLs,
        [&url = managedURL, type](RuntimeManagedURLs& rules) -> std::optional<ManagedURLInputError> {
            // The closure reports no input error, so only keepManagedURLsEdit's own write can fail
            // here.
            rules.remove(url, type);
            return std::nullopt;
        },
        screen);
}

Node ManagedURLsListUpdateURLRow::body() const {
    const auto alert = showingExceptionAlert();

    // One line in an outlined box 38 high, with 10 points of padding on each side.
    auto pattern = Node::text(managedURL);
    pattern.lineLimit(1)
        .font(brandFont("Veltrane Sans", 14))
        .padding(EdgeInsets{0, 10, 0, 10})
        .frame(std::nullopt, 38)
        .border(Color::systemGray2(), 1)
        .cornerRadius(4)
        .attribute("alignment", "leading");

    std::vector<Node> moves;
    // One entry for every list, including the row's own list; UpdateURLActionButton::body()
    // disables that one.
    for (const auto type : kManagedURLEditorOrder) {
        moves.push_back(UpdateURLActionButton{managedURLs, managedURLType, type, managedURL, alert.binding()}.body());
    }
    auto remove = Node::button(Node::label(localized("DELETE_URL_HANDLING", "Delete URL handling menu action label"),
                                           "trash"),
                               [row = *this, screen = renderingScreen()] { row.deleteURL(screen); });
    remove.role(ButtonRole::destructive).foregroundColor(Color::systemRed());

    auto icon = Node::systemImage("arrowtriangle.down.circle");
    icon.frame(32, 32).font(platform::ui::Font::systemFont(16)).foregroundColor(Color::systemGray2());
    // Two sections: the moves first, the delete entry after them.
    auto menu = Node::menu(std::move(icon), {Node::section(std::move(moves)), Node::section({std::move(remove)})});
    // Type plus identity makes the identifier unique for each row, including duplicate patterns.
    menu.accessibilityIdentifier("managedURLs.menu." + typeKey(managedURLType) + "." + identity)
        .accessibilityLabel(managedURL)
        .alert(localized("URL_ALREADY_EXIST_IN_SECTION", "URL already exist in section alert text."),
               alert.binding());

    auto row = Node::hstack({std::move(pattern), std::move(menu)});
    row.padding(EdgeInsets{0, 16, 0, 16});
    auto stack = Node::vstack({std::move(row)}, HorizontalAlignment::leading, 0);
    stack.background(Color::systemBackground()).attribute("listRowInsets", "0");
    return stack;
}

Node UpdateURLActionButton::body() const {
    auto button = Node::button(Node::label(localizedTitle(toType), "link"),
                               [entry = *this, screen = renderingScreen()] { entry.move(screen); });
    // Moving a pattern to the list it is already in is not offered.
    button.disabled(fromType == toType);
    return button;
}

void UpdateURLActionButton::move(const std::weak_ptr<platform::ui::ViewController>& screen) const {
    if (!managedURLs) return;
    // A full target answers with the same alert as a duplicate.
    if (hasReachedLimit(toType) || isExisting(toType, managedURL)) {
        // Flips the flag rather than setting it; from false, the alert appears.
        showingExceptionAlert.set(!showingExceptionAlert.get());
        return;
    }
    // The rules' own refusal is dropped; a refused write is said on the screen.
    (void)keepManagedURLsEdit(
        *managedURLs,
        [&url = managedURL, from = fromType, to = toType](RuntimeManagedURLs& rules) { return rules.replace(url, from, to); },
        screen);
}

} // namespace vellicor
