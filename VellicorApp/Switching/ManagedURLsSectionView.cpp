#include "VellicorApp/Switching/ManagedURLsSectionView.hpp"

#include "VellicorApp/Switching/BrandFont.hpp"
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"

#include <map>
#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::FlexibleFrame;
using platform::ui::HorizontalAlignment;
using platform::ui::kUnbounded;
using platform::ui::Node;

namespace {

/// The headers' text colour.
Color headerTextColor() { return Color::rgba(43.0 / 255, 40.0 / 255, 38.0 / 255, 1); }

/// As large as the row offers, its content at the leading edge.
FlexibleFrame wholeRowLeading() { return FlexibleFrame{kUnbounded, kUnbounded, HorizontalAlignment::leading}; }

/// A header text as written (no change of letter case), wrapping to fit,
/// across the whole row from its leading edge.
Node headerText(const std::string& text, double size, EdgeInsets insets) {
    auto node = Node::text(text);
    node.font(brandFont("Veltrane Sans", size))
        .foregroundColor(headerTextColor())
        .frame(wholeRowLeading())
        .padding(insets)
        .attribute("textCase", "none");
    return node;
}

} // namespace

Node ManagedURLsSectionView::body() const {
    std::vector<Node> rows;
    if (const auto urls = managedURLs ? managedURLs->urls(managedURLType) : std::nullopt) {
        // Stored files may hold a pattern twice: later copies get an identity
        // of their own so that each row keeps its own state.
        std::map<std::string, int> seen;
        for (const auto& url : *urls) {
            const int occurrence = seen[url]++;
            auto identity = occurrence == 0 ? url : url + "#" + std::to_string(occurrence + 1);
            ManagedURLsListUpdateURLRow row{managedURLs, url, managedURLType, identity};
            rows.push_back(std::move(row.body().id(identity)));
        }
    }
    auto section = Node::section({Node::forEach(std::move(rows))},
                                 ManagedURLsListHeaderView{localizedTitle(managedURLType),
                                                           localizedSubtitle(managedURLType)}
                                     .body(),
                                 FooterView{}.body());
    section.attribute("listRowInsets", "0").attribute("listRowSeparator", "hidden");
    return section;
}

Node ManagedURLsListHeaderView::body() const {
    auto divider = Node::divider();
    divider.padding(EdgeInsets{0, 16, 0, 16});
    auto stack = Node::vstack({std::move(divider), ManagedURLsListHeaderContentView{title, subTitle}.body()});
    stack.background(Color::systemBackground()).attribute("ignoresSafeArea", "all");
    return stack;
}

Node ManagedURLsListHeaderContentView::titleView() const { return headerText(title, 16, EdgeInsets{0, 20, 0, 20}); }

Node ManagedURLsListHeaderContentView::subTitleView() const {
    // A long explanation wraps, and the header grows to show all its lines.
    auto node = headerText(subTitle, 14, EdgeInsets{0, 20, 0, 10});
    node.fixedSize(false, true);
    return node;
}

Node ManagedURLsListHeaderContentView::body() const {
    return Node::group({titleView(), Node::spacer(12), subTitleView()});
}

Node FooterView::body() const {
    // Paints the area below the rows in the background colour.
    auto stack = Node::vstack({});
    stack.frame(wholeRowLeading())
        .background(Color::systemBackground())
        .attribute("listRowInsets", "0")
        .attribute("ignoresSafeArea", "all");
    return stack;
}

} // namespace vellicor
