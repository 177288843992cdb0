/*
 * Draws one picker row: the site's label and start page, plus a checkmark when isSelected is set.
 * The whole row is a button whose tap copies the row's site into the shared selection.
 */
#include "VellicorApp/Switching/SwitchCommunityListRow.hpp"

#include <string>
#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::HorizontalAlignment;
using platform::ui::Node;

Node SwitchCommunityListRow::body() const {
    // A site without a label shows "--".
    auto name = Node::text(communityConfig->label.get().value_or("--"));
    name.foregroundColor(Color::label());
    auto address = Node::text(communityConfig->unauthenticatedStartPage.get().absoluteString());
    address.font(Font::preferredFont(platform::ui::TextStyle::subheadline))
        .lineLimit(1)
        .foregroundColor(Color::secondaryLabel());
    auto texts = Node::vstack({std::move(name), std::move(address)}, HorizontalAlignment::leading, 5);
    texts.attribute("maxWidth", "infinity").attribute("frameAlignment", "leading");

    std::vector<Node> line{std::move(texts)};
    if (isSelected) {
        auto checkmark = Node::systemImage("checkmark");
        checkmark.frame(14, 14).foregroundColor(Color::systemBlue()).attribute("resizable", "scaledToFit");
        line.push_back(std::move(checkmark));
    }
    // The site is held strongly and the selection weakly. update() rewrites the selection object
    // the picker already holds, so its observers see the change.
    return Node::button(Node::hstack(std::move(line)), [site = communityConfig, selected = selectedCommunityConfig] {
        // Once the picker has released the selection, the tap does nothing.
        if (const auto selection = selected.lock()) selection->update(*site);
    });
}

} // namespace vellicor
