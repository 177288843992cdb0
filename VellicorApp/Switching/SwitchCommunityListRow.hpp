#pragma once

#include "VellicorApp/Community/CommunityConfigModel.hpp"

#include "Platform/UI/Declarative.hpp"

#include <memory>

namespace vellicor {

/// One site of the site picker: its label ("--" without one) over its start
/// page, and a blue checkmark when it is the selection. Tapping it copies
/// the site into the picker's selected model, which the picker observes, so
/// the checkmark moves. Main thread only.
struct SwitchCommunityListRow {
    /// The site this row shows.
    std::shared_ptr<CommunityConfigModel> communityConfig;
    /// The picker's selection, changed by a tap; owned by the picker.
    std::weak_ptr<CommunityConfigModel> selectedCommunityConfig;
    bool isSelected = false;

    platform::ui::Node body() const;
};

} // namespace vellicor
