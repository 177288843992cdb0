/*
 * Renders the default-behaviour row and applies a chosen default. The title on show lives in a
 * state keyed "managedURLs.default.title", seeded from the rules. Each menu entry is an
 * AddDefaultActionButton that carries the rules, its type and a binding to that state. It stores
 * the new default through keepManagedURLsEdit and only then sets the title, so the title follows
 * the menu and not later changes to the rules.
 */
#include "VellicorApp/Switching/ManagedURLsDefaultBehaviorRow.hpp"

#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"
#include "VellicorApp/Switching/ManagedURLsEdit.hpp"
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"

#include "Platform/UI/DeclarativeHosting.hpp"

#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::HorizontalAlignment;
using platform::ui::Node;

std::string ManagedURLsDefaultBehaviorRow::initialTitle(const RuntimeManagedURLs& rules) {
    // defaultBehavior() is a stored key string; managedURLType maps it to a type, and a key that
    // is none of the four gives the unknown type's title.
    return localizedTitle(managedURLType(rules.defaultBehavior()));
}

platform::ui::State<std::string> ManagedURLsDefaultBehaviorRow::defaultBehavior() const {
    // With no rules the seed is the unknown type's title; the seed is only the starting value, and
    // later renderings read the kept state under this key.
    return platform::ui::useState("managedURLs.default.title",
                                  managedURLs ? initialTitle(*managedURLs) : localizedTitle(ManagedURLType::unknown));
}

Node ManagedURLsDefaultBehaviorRow::body() const {
    const auto shown = defaultBehavior();
    const auto font = brandFont("Veltrane Sans", 14);

    auto top = Node::spacer(10);
    top.frame(std::nullopt, 44);
    auto heading = Node::text(localized("DEFAULT_URL_BEHAVIOR", "Default behavior label"));
    heading.font(font);

    auto value = Node::text(shown.get());
    value.lineLimit(1)
        .font(font)
        .padding(EdgeInsets{0, 10, 0, 10})
        .frame(std::nullopt, 38)
        .border(Color::systemGray2(), 1)
        .cornerRadius(4)
        .accessibilityIdentifier("managedURLs.default.value")
        .attribute("alignment", "leading");

    std::vector<Node> entries;
    for (const auto type : kManagedURLEditorOrder) {
        // Every entry gets the same binding, so whichever is chosen overwrites the one title
        // shown.
        entries.push_back(AddDefaultActionButton{managedURLs, type, shown.binding()}.body());
    }
    auto icon = Node::systemImage("arrowtriangle.down.circle");
    icon.frame(32, 32).font(platform::ui::Font::systemFont(16)).foregroundColor(Accessibility::veltraneGray());
    auto menu = Node::menu(std::move(icon), {Node::section(std::move(entries))});
    menu.accessibilityIdentifier("managedURLs.default");

    auto bottom = Node::spacer(10);
    bottom.frame(std::nullopt, 22);
    auto stack = Node::vstack({std::move(top), std::move(heading), Node::hstack({std::move(value), std::move(menu)}),
                               std::move(bottom)},
                              HorizontalAlignment::leading);
    stack.background(Color::systemBackground())
        .padding(EdgeInsets{0, 16, 0, 16})
        .attribute("listRowInsets", "0")
        .attribute("listSectionSeparator", "hidden");
    return stack;
}

Node AddDefaultActionButton::body() const {
    // The action holds a copy of this entry and the screen taken at render time, so the rules,
    // type and binding are still there when tapped.
    return Node::button(Node::label(localizedTitle(managedURLType), "link"),
                        [entry = *this, screen = renderingScreen()] { entry.choose(screen); });
}

void AddDefaultActionButton::choose(const std::weak_ptr<platform::ui::ViewController>& screen) const {
    // Without rules nothing is stored and only the title on show changes.
    if (managedURLs) {
        const auto kept = keepManagedURLsEdit(
            *managedURLs,
            [type = managedURLType](RuntimeManagedURLs& rules) -> std::optional<ManagedURLInputError> {
                // This edit never refuses, so an unkept result can only mean the device did not
                // keep the rules.
                rules.updateDefaultBehavior(type);
                return std::nullopt;
            },
            screen);
        // Not kept (said on the screen): the row keeps showing the stored default.
        if (!kept) return;
    }
    // Reached after a kept edit, or when there are no rules at all.
    defaultBehavior.set(localizedTitle(managedURLType));
}

} // namespace vellicor
