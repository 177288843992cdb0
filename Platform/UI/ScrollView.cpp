/*
 * Simulates a user scrolling a view whose content moves under it. Every offset change goes through
 * setContentOffset, which tells the delegate. simulateScroll and simulatePan set the dragging flag
 * around their offset changes and send the begin and end dragging callbacks. simulatePan also
 * drives ancestor pan recognizers that may run together with the scroll view's own pan. The
 * delegate is held weakly and fetched again before each callback, so one released partway through
 * a sequence is simply skipped, while `self` keeps the view alive during the callbacks.
 */
#include "Platform/UI/ScrollView.hpp"

#include "Platform/UI/Gesture.hpp"

#include "Platform/UI/ViewDump.hpp"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) { return makeView<ScrollView>(frame); }

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    // One axis: the offset that brings [low, high) into the window
    // [offset + before, offset + size - after), moving as little as possible.
    const auto axis = [](double offset, double size, double before, double after, double low, double high) {
        const double visibleLength = size - before - after;
        // For example, with offset 0, size 100, before 10 and after 0, a rect [150,170) fits in
        // the visible 90 and lies below the window. The next line gives 170 - 100 + 0 = 70, which
        // shows [80,170). A rect longer than the visible length, or above the window, aligns its
        // low edge with the top inset.
        if (high - low > visibleLength || low < offset + before) return low - before;
        if (high > offset + size - after) return high - size + after;
        return offset;
    };
    const Point target{axis(contentOffset_.x, frame.size.width, contentInset.left, contentInset.right, rect.minX(),
                            rect.maxX()),
                       axis(contentOffset_.y, frame.size.height, contentInset.top, contentInset.bottom, rect.minY(),
                            rect.maxY())};
    // When the offset is unchanged nothing is set, so no animation callback is sent either.
    if (target != contentOffset_) setContentOffset(target, animated);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    auto self = shared_from_this();
    // `moved` is taken before the assignment. didScroll depends on it, but the animation-end
    // callback is sent whenever `animated` is set, even with no move.
    const bool moved = offset != contentOffset_;
    contentOffset_ = offset;
    if (moved) {
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    }
    if (animated) {
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
    }
}

bool ScrollView::simulateScroll(Point offset, bool decelerate) {
    // This check comes before any callback, so a refused scroll sends the delegate nothing.
    if (!isScrollEnabled || !isInteractable()) return false;
    auto self = shared_from_this();
    // `dragging_` is set before willBeginDragging and cleared before didEndDragging, so isDragging
    // is true inside didScroll.
    dragging_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(offset);
    dragging_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    if (decelerate) {
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    }
    return true;
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    // The pan is created on first request and the same instance is returned after that.
    if (!pan_) pan_ = PanGestureRecognizer::create();
    return pan_;
}

bool ScrollView::simulatePan(const std::vector<double>& steps) {
    auto self = std::static_pointer_cast<ScrollView>(shared_from_this());
    auto own = panGestureRecognizer();
    const bool scrolls = isScrollEnabled && isInteractable();

    // The ancestors' pans that may run together with this one.
    std::vector<std::shared_ptr<PanGestureRecognizer>> joined;
    for (auto ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
        for (const auto& recognizer : ancestor->gestureRecognizers()) {
            auto pan = std::dynamic_pointer_cast<PanGestureRecognizer>(recognizer);
            if (!pan) continue;
            // Either recognizer's shouldRecognizeSimultaneously may allow both together; when
            // neither has one set, the ancestor's pan does not join. beginPan can still refuse.
            const bool together = (pan->shouldRecognizeSimultaneously && pan->shouldRecognizeSimultaneously(*pan, *own)) ||
                                  (own->shouldRecognizeSimultaneously && own->shouldRecognizeSimultaneously(*own, *pan));
            if (together && pan->beginPan(self)) joined.push_back(pan);
        }
    }
    // `scrolls` is fixed here, so a joined ancestor pan can proceed while the content stays put.
    if (!scrolls && joined.empty()) return false;

    if (scrolls) {
        dragging_ = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    double finger = 0;
    for (double step : steps) {
        // Steps add up: {10, 5} puts the finger at 10, then at 15. From offset 0 the content y
        // goes to -10, then -15, and without bouncing it is clamped at -contentInset.top.
        finger += step;
        own->finger_ = Point{0, finger};
        if (scrolls) {
            double y = contentOffset_.y - step;
            // Without bouncing the content stops at its top.
            if (!bounces) y = std::max(y, -contentInset.top);
            setContentOffset(Point{contentOffset_.x, y});
        }
        // Joined pans move after the content for each step, with the same total finger
        // translation.
        for (const auto& pan : joined) pan->movePan(Point{0, finger});
    }
    if (scrolls) {
        dragging_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
    }
    // Ancestor pans end only after didEndDragging has been sent.
    for (const auto& pan : joined) pan->endPan();
    return true;
}

bool ScrollView::simulateScrollToTop() {
    // This needs the view to be visible on screen, not interactable, so a view that takes no
    // touches can still scroll to the top.
    if (!scrollsToTop || !isVisibleOnScreen()) return false;
    auto self = shared_from_this();
    setContentOffset(Point{contentOffset_.x, -contentInset.top});
    if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
    return true;
}

void ScrollView::describeState(std::vector<std::string>& parts) const {
    // The offset is listed only when it is non-zero, and before the view's own parts.
    if (contentOffset_ != Point{}) parts.push_back("offset=" + dumpPoint(contentOffset_));
    View::describeState(parts);
}

} // namespace platform::ui
