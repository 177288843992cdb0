#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/ViewController.hpp"

#include <string>

namespace platform::ui {

/// What a user's swipe down on a sheet did.
enum class SwipeDownDismissal {
    /// The sheet is being dismissed (animated).
    dismissed,
    /// The sheet stays: its controller, or one it contains, is modal in
    /// presentation.
    refused,
    /// The controller is not shown in a page or form sheet; nothing happened.
    notASheet,
};

PLATFORM_EXPORT std::string description(SwipeDownDismissal result);

/// Whether a presented controller, or any controller it contains, is modal
/// in presentation: a person's swipe or tap beside it does not close it.
PLATFORM_EXPORT bool refusesInteractiveDismissal(const ViewController& controller);

/// A user's swipe down on the page or form sheet that `controller` is shown
/// in (it, or the contained controller's presented ancestor): the sheet is
/// dismissed, animated, unless the presented controller or any controller it
/// contains has `isModalInPresentation` set. Main thread only.
PLATFORM_EXPORT SwipeDownDismissal simulateSwipeDownDismissal(const std::shared_ptr<ViewController>& controller);

} // namespace platform::ui
