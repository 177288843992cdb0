/*
 * Implements the default modal presentation controller: it computes where the presented view sits
 * in a container view for each presentation style, decides whether the presenting view leaves the
 * screen, and completes transitions through the main queue. The container spans the window, is
 * made once and re-framed on each install, and for a popover also holds a back-most tap view that
 * dismisses the presented controller. detachPresentersView records the presenting view's superview
 * and index so restorePresentersView can put it back in the same place. Both controllers are held
 * weakly, so every use locks them first and copes with null.
 */
#include "Platform/UI/PresentationController.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/SheetDismissal.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>

namespace platform::ui {

namespace {

// The sheet styles on a compact width leave the status bar area uncovered.
constexpr double kSheetTopInset = 54;
constexpr Size kFormSheetSize{540, 620};
// A zero height means the page sheet takes the container's height less the top inset; its width is
// still capped to the container.
constexpr Size kPageSheetSize{704, 0};
constexpr Size kPopoverSize{320, 480};
constexpr double kPopoverGap = 8;

} // namespace

std::shared_ptr<PresentationController> PresentationController::create(const std::shared_ptr<ViewController>& presented,
                                                                       const std::shared_ptr<ViewController>& presenting,
                                                                       ModalPresentationStyle style) {
    return makePresentationController<PresentationController>(presented, presenting, style);
}

PresentationController::PresentationController(const std::shared_ptr<ViewController>& presented,
                                               const std::shared_ptr<ViewController>& presenting,
                                               ModalPresentationStyle style)
    : presented_(presented), presenting_(presenting), style_(style) {}

PresentationController::~PresentationController() = default;

std::shared_ptr<View> PresentationController::presentedView() const {
    auto presented = presented_.lock();
    return presented ? presented->view() : nullptr;
}

Rect PresentationController::frameOfPresentedViewInContainerView() const {
    // Before installContainer has run there is no container, so the frame is computed against the
    // full screen size.
    const Rect bounds = container_ ? container_->bounds() : Rect{{0, 0}, kScreenSize};
    auto presenting = presenting_.lock();
    // A presenting controller that has gone counts as compact, which gives the full-width sheet.
    const bool regular = presenting &&
                         presenting->traitCollection().horizontalSizeClass == UserInterfaceSizeClass::regular;
    const auto sheet = [&](Size size) {
        if (!regular) {
            // A compact width ignores the requested size: in a 390×844 container the sheet is at
            // {0, 54}, 390×790, and the height stops at 0 in a container shorter than the inset.
            return Rect{{0, kSheetTopInset}, {bounds.width(), std::max(0.0, bounds.height() - kSheetTopInset)}};
        }
        const double width = std::min(size.width, bounds.width());
        const double height = size.height > 0 ? std::min(size.height, bounds.height())
                                              : std::max(0.0, bounds.height() - kSheetTopInset);
        // A regular width centres the capped size: a 540×620 form sheet in a 1024×768 container
        // lands at {242, 74}.
        return Rect{{(bounds.width() - width) / 2, (bounds.height() - height) / 2}, {width, height}};
    };
    switch (style_) {
    case ModalPresentationStyle::pageSheet:
    case ModalPresentationStyle::automatic:
        return sheet(kPageSheetSize);
    case ModalPresentationStyle::formSheet: {
        auto presented = presented_.lock();
        const bool preferred = presented && presented->preferredContentSize.width > 0 &&
                               presented->preferredContentSize.height > 0;
        // A preferred size is used only when both of its sides are positive; otherwise the form
        // sheet default applies.
        return sheet(preferred ? presented->preferredContentSize : kFormSheetSize);
    }
    case ModalPresentationStyle::popover: {
        auto presented = presented_.lock();
        Size size = presented && presented->preferredContentSize.width > 0 && presented->preferredContentSize.height > 0
                        ? presented->preferredContentSize
                        : kPopoverSize;
        size.width = std::min(size.width, bounds.width());
        size.height = std::min(size.height, bounds.height());
        // Without a live source view the source is a zero-size point at the container's centre.
        Rect source{{bounds.width() / 2, bounds.height() / 2}, {0, 0}};
        unsigned arrows = PopoverArrowDirection::any;
        if (presented) {
            arrows = presented->popoverPresentation().permittedArrowDirections;
            if (auto view = presented->popoverPresentation().sourceView.lock()) {
                const Rect rect = presented->popoverPresentation().sourceRect;
                // The source view converts the rect's origin with a null target view; the rect's
                // size is kept as given.
                source = Rect{view->convert(rect.origin, nullptr), rect.size};
            }
        }
        // The panel is centred horizontally on the source and clamped into the container; the
        // clamp range is never inverted because the size was capped to the bounds above.
        const double x = std::clamp(source.minX() + source.width() / 2 - size.width / 2, 0.0,
                                    bounds.width() - size.width);
        // An arrow pointing up puts the panel below the source; one pointing
        // down, above it.
        const bool above = (arrows & PopoverArrowDirection::down) != 0 &&
                           ((arrows & PopoverArrowDirection::up) == 0 ||
                            source.maxY() + kPopoverGap + size.height > bounds.height());
        // With a source whose maxY is 700, a 480-high panel and the 8 gap in an 800-high
        // container, 1188 exceeds 800, so when down is permitted the panel goes above the source,
        // at minY − 488.
        const double wanted = above ? source.minY() - kPopoverGap - size.height : source.maxY() + kPopoverGap;
        // Either placement is then clamped into the container, so a panel that fits on neither
        // side overlaps the source.
        const double y = std::clamp(wanted, 0.0, bounds.height() - size.height);
        return Rect{{x, y}, size};
    }
    case ModalPresentationStyle::fullScreen:
    case ModalPresentationStyle::currentContext:
    case ModalPresentationStyle::overFullScreen:
    case ModalPresentationStyle::overCurrentContext:
    case ModalPresentationStyle::custom:
        break;
    }
    // The full-screen, current-context, both over styles and custom all take the whole container.
    return bounds;
}

bool PresentationController::shouldRemovePresentersView() const {
    // The over styles keep the presenting view in place, so what lies under the presentation stays
    // on screen.
    return style_ == ModalPresentationStyle::fullScreen || style_ == ModalPresentationStyle::currentContext;
}

double PresentationController::transitionDuration(bool /*presenting*/) const {
    return ViewController::kTransitionDuration;
}

void PresentationController::performTransition(bool presenting, bool animated, std::function<void(bool)> finished) {
    // This default never reports a cancel: finished gets true, and it is called from the main
    // queue rather than inside this call, even without animation.
    auto done = [finished = std::move(finished)] { finished(true); };
    if (animated) {
        MainQueue::asyncAfter(transitionDuration(presenting), std::move(done));
    } else {
        MainQueue::async(std::move(done));
    }
}

bool PresentationContainerView::passesTouchesThrough() const {
    const auto presentation = presentation_.lock();
    // Once the presentation has gone, the container no longer lets touches through.
    return presentation && presentation->letsTouchesThrough();
}

void PresentationController::installContainer(const std::shared_ptr<Window>& window) {
    if (!window) return;
    // The container is created on the first install and reused; later installs only re-frame it to
    // the window.
    if (!container_) {
        auto container = makeView<PresentationContainerView>(window->bounds());
        // The back-pointer is weak, so the container, which this controller owns, does not keep
        // the controller alive.
        container->presentation_ = weak_from_this();
        container_ = std::move(container);
    }
    container_->frame = window->bounds();
    // The outside view is made once and inserted at index 0, behind the presented view, so only
    // taps that miss the panel reach it.
    if (style_ == ModalPresentationStyle::popover && !outside_) {
        // A tap beside a popover closes it, as on the platform, unless it is
        // modal in presentation.
        outside_ = View::create(container_->bounds());
        outside_->accessibilityIdentifier = "Popover.outside";
        // The tap handler captures a weak pointer because this controller owns the view that holds
        // the recognizer.
        std::weak_ptr<PresentationController> weak = weak_from_this();
        outside_->addGestureRecognizer(TapGestureRecognizer::create([weak](GestureRecognizer&) {
            const auto self = weak.lock();
            const auto presented = self ? self->presentedViewController() : nullptr;
            // A tap does nothing while the controller is gone, already being dismissed, or refuses
            // interactive dismissal.
            if (!presented || presented->isBeingDismissed() || refusesInteractiveDismissal(*presented)) return;
            presented->dismiss(true);
        }));
        container_->insertSubview(outside_, 0);
    }
    window->addSubview(container_);
}

void PresentationController::removeContainer() {
    if (!container_) return;
    // The presented view is taken out only if it still sits in this container; the container
    // object is kept for a later install.
    if (auto view = presentedView(); view && view->superview() == container_) view->removeFromSuperview();
    container_->removeFromSuperview();
}

void PresentationController::detachPresentersView() {
    auto presenting = presenting_.lock();
    auto view = presenting ? presenting->viewIfLoaded() : nullptr;
    auto superview = view ? view->superview() : nullptr;
    if (!superview) return;
    const auto& siblings = superview->subviews();
    // The index is found before the removal, while the view is still among its superview's
    // subviews.
    presenterIndex_ = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), view) - siblings.begin());
    presenterSuperview_ = superview;
    presenterDetached_ = true;
    view->removeFromSuperview();
}

void PresentationController::restorePresentersView() {
    if (!presenterDetached_) return;
    // The flag is cleared before the checks, so a restore that cannot happen (view or superview
    // gone, or the view already placed elsewhere) is not tried again.
    presenterDetached_ = false;
    auto presenting = presenting_.lock();
    auto view = presenting ? presenting->viewIfLoaded() : nullptr;
    auto superview = presenterSuperview_.lock();
    if (!view || !superview || view->superview()) return;
    // The saved index is capped to the current subview count, since siblings may have been removed
    // in the meantime.
    superview->insertSubview(view, std::min(presenterIndex_, superview->subviews().size()));
}

} // namespace platform::ui
