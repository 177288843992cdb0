#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLType.hpp"

#include "Platform/UI/Declarative.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// One list of the URL-rule editor: a header naming the way of opening and
/// explaining it, a row per pattern of the list (in list order) and an empty
/// footer. A list with no patterns still shows its header and footer.
struct ManagedURLsSectionView {
    /// The editor's rules (the running app's); the section is rebuilt with
    /// the editor whenever they change.
    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    ManagedURLType managedURLType = ManagedURLType::unknown;

    platform::ui::Node body() const;
};

/// The title and explanation above a section, on the background colour
/// under a divider.
struct ManagedURLsListHeaderView {
    std::string title;
    std::string subTitle;

    platform::ui::Node body() const;
};

/// The header's two texts: the title, then the wrapped explanation.
struct ManagedURLsListHeaderContentView {
    std::string title;
    std::string subTitle;

    platform::ui::Node titleView() const;
    platform::ui::Node subTitleView() const;
    platform::ui::Node body() const;
};

/// The footer of a section: background colour and no text.
struct FooterView {
    platform::ui::Node body() const;
};

} // namespace vellicor
