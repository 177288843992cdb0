/*
 * Checks that a simulated pan on a scroll view moves its content and reports each step to the
 * scroll view's delegate. It also checks that a pan recognizer on an ancestor view gets events
 * only when its simultaneous-recognition callback returns true. A second test runs a table of
 * scrollRectToVisible cases on a 300 × 400 view and checks the content offset each case ends at.
 * Heard turns the delegate calls into strings, so the pan test can compare their order and the
 * offset at each step in one assertion.
 */
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Records delegate callbacks in the order they arrive; each didScroll entry carries the
// whole-number y offset at that moment.
class Heard : public ScrollViewDelegate {
public:
    std::vector<std::string> calls;
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBegin"); }
    void scrollViewDidScroll(ScrollView& view) override {
        calls.push_back("didScroll " + std::to_string(static_cast<int>(view.contentOffset().y)));
    }
    void scrollViewDidEndDragging(ScrollView&, bool) override { calls.push_back("didEnd"); }
};

TEST(ScrollViewPanTest, APanScrollsAndAncestorsJoinOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool allowed;
        int ancestorEvents;
    };
    // Both cases run the same pan; only the ancestor's simultaneous-recognition answer differs, so
    // a refusal must leave its event count at 0.
    for (const auto& c : {Case{"allowed", true, 4}, Case{"refused", false, 0}}) {
        SCOPED_TRACE(c.name);
        auto root = View::create(Rect{{0, 0}, {390, 844}});
        auto scroll = ScrollView::create(root->bounds());
        root->addSubview(scroll);
        // Starting at y 50, the 20-point steps lower the offset 50 → 30 → 10, which gives the two
        // didScroll entries expected below, while the translation adds up to 40.
        scroll->setContentOffset(Point{0, 50});
        auto heard = std::make_shared<Heard>();
        scroll->setDelegate(heard);
        int events = 0;
        double lastTranslation = 0;
        // Captures this iteration's counters by reference; each callback adds one event and keeps
        // the latest y translation.
        auto pan = PanGestureRecognizer::create([&](GestureRecognizer& recognizer) {
            ++events;
            lastTranslation = static_cast<PanGestureRecognizer&>(recognizer).translation().y;
        });
        const bool allowed = c.allowed;
        // Copies the case's answer into the callback, so the callback does not refer back to the
        // loop element.
        pan->shouldRecognizeSimultaneously = [allowed](GestureRecognizer&, GestureRecognizer&) { return allowed; };
        root->addGestureRecognizer(pan);

        ASSERT_TRUE(scroll->simulatePan({20, 20}));
        EXPECT_EQ(heard->calls, (std::vector<std::string>{"willBegin", "didScroll 30", "didScroll 10", "didEnd"}));
        EXPECT_EQ(scroll->panGestureRecognizer()->translation().y, 40);
        // began, two steps, ended
        EXPECT_EQ(events, c.ancestorEvents);
        if (c.allowed) {
            EXPECT_EQ(lastTranslation, 40);
        }
    }
}

} // namespace

// Worked cases: a rect bottom of 550 in a 400-high view gives offset 150; a 300-point inset leaves
// 100 visible, so a bottom of 200 gives 100; a rect above the view puts its top (100) at the
// view's top; a rect taller than the view shows its top (200).
TEST(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeededInsideTheInsets) {
    using platform::ui::EdgeInsets;
    using platform::ui::Point;
    using platform::ui::Rect;
    struct Case {
        const char* name;
        Point offset;
        EdgeInsets inset;
        Rect rect;
        Point expected;
    };
    // A 300 × 400 view.
    const Case cases[] = {
        {"already visible", {0, 0}, {}, {{0, 100}, {100, 50}}, {0, 0}},
        {"below: its bottom comes to the view's bottom", {0, 0}, {}, {{0, 500}, {100, 50}}, {0, 150}},
        {"below a keyboard inset of 300", {0, 0}, {0, 0, 300, 0}, {{0, 150}, {100, 50}}, {0, 100}},
        {"above: its top comes to the view's top", {0, 400}, {}, {{0, 100}, {100, 50}}, {0, 100}},
        {"taller than the view: its top", {0, 0}, {}, {{0, 200}, {100, 600}}, {0, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scroll = platform::ui::ScrollView::create(Rect{{0, 0}, {300, 400}});
        scroll->setContentOffset(c.offset);
        scroll->contentInset = c.inset;
        scroll->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroll->contentOffset(), c.expected);
    }
}
