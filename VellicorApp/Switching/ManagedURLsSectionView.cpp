#include "VellicorApp/Switching/ManagedURLsSectionView.hpp"

#include "VellicorApp/Switching/BrandFont.hpp"
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"

#include <map>
#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::HorizontalAlignment;
using platform::ui::Node;

namespace {

/// The headers' text colour.
Color headerTextColor() { return Color::rgba(43.0 / 255, 40.0 / 255, 38.0 / 255, 1); }

/// A header text as written (no change of letter case), wrapping to fit.
Node headerText(const std::string& text, double size, EdgeInsets insets) {
    auto node = Node::text(text);
    node.font(brandFont("Veltrane Sans", size))
        .foregroundColor(headerTextColor())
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
    stack.background(Color::systemBackground());
    return stack;
}

Node ManagedURLsListHeaderContentView::titleView() const { return headerText(title, 16, EdgeInsets{0, 20, 0, 20}); }

Node ManagedURLsListHeaderContentView::subTitleView() const {
    return headerText(subTitle, 14, EdgeInsets{0, 20, 0, 10});
}

Node ManagedURLsListHeaderContentView::body() const {
    return Node::group({titleView(), Node::spacer(12), subTitleView()});
}

Node FooterView::body() const {
    auto stack = Node::vstack({}, HorizontalAlignment::leading);
    stack.background(Color::systemBackground()).attribute("listRowInsets", "0");
    return stack;
}

} // namespace vellicor
