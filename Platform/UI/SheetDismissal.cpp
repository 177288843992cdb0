/*
 * Models a user's swipe down on a sheet. The simulation first climbs from the given controller to
 * the nearest ancestor that has a presentation controller. That ancestor must be a page or form
 * sheet that is not already being dismissed. The recursive refusal check then runs over it and
 * every controller it contains, and only if none refuses is the sheet dismissed with animation.
 */
#include "Platform/UI/SheetDismissal.hpp"

namespace platform::ui {

bool refusesInteractiveDismissal(const ViewController& controller) {
    if (controller.isModalInPresentation) return true;
    for (const auto& child : controller.children()) {
        // Depth-first search: null children are skipped, and the first refusing descendant ends
        // the search.
        if (child && refusesInteractiveDismissal(*child)) return true;
    }
    return false;
}

std::string description(SwipeDownDismissal result) {
    switch (result) {
    case SwipeDownDismissal::dismissed:
        return "dismissed";
    case SwipeDownDismissal::refused:
        return "refused (modal in presentation)";
    case SwipeDownDismissal::notASheet:
        return "not a sheet";
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer.
    return "not a sheet";
}

SwipeDownDismissal simulateSwipeDownDismissal(const std::shared_ptr<ViewController>& controller) {
    auto presented = controller;
    while (presented && !presented->presentationController()) presented = presented->parent();
    // A sheet already being dismissed counts as notASheet, so a second swipe does nothing.
    if (!presented || presented->isBeingDismissed()) return SwipeDownDismissal::notASheet;
    const auto style = presented->presentationStyle();
    if (style != ModalPresentationStyle::pageSheet && style != ModalPresentationStyle::formSheet) {
        return SwipeDownDismissal::notASheet;
    }
    if (refusesInteractiveDismissal(*presented)) return SwipeDownDismissal::refused;
    presented->dismiss(true);
    return SwipeDownDismissal::dismissed;
}

} // namespace platform::ui
