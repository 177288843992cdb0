/*
 * Adds the gesture events to the event driver: pan, scroll, size-class, rotate and swipe-down.
 * Each handler first reads and range-checks its numeric words, then requires a launched app, then
 * finds its target (a reachable view by its identifier, or the key window's root controller) and
 * acts on it through the platform's simulate calls. A refusal comes back as an EventDriver::fail
 * message that names the view or the problem. The area object at the end hands
 * registerGestureEventCommands to EventCommandRegistry under "gestures".
 */
#include "Platform/UI/GestureEventCommands.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/SheetDismissal.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"


namespace platform::ui {

namespace {

using Result = EventDriver::Result;

// Null when there is no key window or the key window has no root controller.
std::shared_ptr<ViewController> keyRoot() {
    auto window = Window::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

/// How far a finger drags, or where content goes, in points: a thousand
/// screens either way, far past any real page, and far within what sums of
/// such steps hold exactly.
constexpr double kFarthest = 1'000'000;
// Both kinds take the same range and differ only in the name and unit that refusals use.
constexpr EventDriver::NumberArgument<double> kDistance{"a distance", -kFarthest, kFarthest, "points"};
constexpr EventDriver::NumberArgument<double> kOffset{"an offset", -kFarthest, kFarthest, "points"};

// The distances are read before the launch check, so a bad number is reported even when no app
// runs. A scroll view takes the steps as they are; any other view hands them to its first pan
// recognizer as running totals.
Result pan(const EventLine& line, EventDriver&) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < line.args.size(); ++i) {
        const auto step = EventDriver::number(line.args[i], line.command, kDistance);
        if (!step) return EventDriver::fail(step.error());
        steps.push_back(*step);
    }
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    auto found = ScreenDump::reachableView(line.args[0]);
    if (!found) return EventDriver::fail(found.error());
    const auto& view = *found;
    // A scroll view is handled here even when it also carries pan recognizers.
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view)) {
        if (!scroll->simulatePan(steps)) return EventDriver::fail("'" + line.args[0] + "' does not scroll");
        return {};
    }
    for (const auto& recognizer : view->gestureRecognizers()) {
        auto drag = std::dynamic_pointer_cast<PanGestureRecognizer>(recognizer);
        if (!drag) continue;
        std::vector<Point> translations;
        double finger = 0;
        // Running totals on the y axis with x fixed at 0: steps 40 and -10 become translations (0,
        // 40) and (0, 30).
        for (double step : steps) translations.push_back(Point{0, finger += step});
        // Only the first pan recognizer found is tried; a refusal from it ends the event without
        // trying any later one.
        if (!drag->simulatePan(translations)) return EventDriver::fail("'" + line.args[0] + "' took no pan");
        return {};
    }
    return EventDriver::fail("'" + line.args[0] + "' has no pan");
}

// The offset is range-checked before the launch check and the view lookup.
Result scroll(const EventLine& line, EventDriver&) {
    const auto y = EventDriver::number(line.args[1], line.command, kOffset);
    if (!y) return EventDriver::fail(y.error());
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    auto found = ScreenDump::reachableView(line.args[0]);
    if (!found) return EventDriver::fail(found.error());
    auto view = std::dynamic_pointer_cast<ScrollView>(*found);
    if (!view) return EventDriver::fail("'" + line.args[0] + "' is no scroll view");
    // Only the vertical offset changes; the content keeps its current x offset.
    if (!view->simulateScroll(Point{view->contentOffset().x, *y})) return EventDriver::fail("'" + line.args[0] + "' does not scroll");
    return {};
}

// The launch check comes before the word check, so with no app running even a wrong word reports
// the launch failure.
Result sizeClass(const EventLine& line, EventDriver&) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    auto root = keyRoot();
    if (!root) return EventDriver::fail("no key window with a root controller");
    auto traits = root->traitCollection();
    // Only the horizontal size class changes; the copied traits keep every other value.
    if (line.args[0] == "compact") traits.horizontalSizeClass = UserInterfaceSizeClass::compact;
    else if (line.args[0] == "regular") traits.horizontalSizeClass = UserInterfaceSizeClass::regular;
    else return EventDriver::fail("usage: size-class compact|regular");
    root->setTraitCollection(traits);
    return {};
}

// A turn flips the vertical size class (any value other than compact becomes compact) and swaps
// the window's width and height: 390 by 844 becomes 844 by 390.
Result rotate(const EventLine&, EventDriver&) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    auto window = Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return EventDriver::fail("no key window with a root controller");
    auto traits = root->traitCollection();
    traits.verticalSizeClass = traits.verticalSizeClass == UserInterfaceSizeClass::compact
                                   ? UserInterfaceSizeClass::regular
                                   : UserInterfaceSizeClass::compact;
    // The window is non-null here, since a null window yields a null root and fails above.
    const Size size = window->bounds().size;
    root->transitionToSize(Size{size.height, size.width}, traits);
    return {};
}

// A swipe down on the sheet on top of the key window.
Result swipeDown(const EventLine&, EventDriver& driver) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    const auto top = topMostControllerFromRoot(keyRoot());
    // The finger lands on the sheet: a person must be able to touch it now.
    if (const auto view = top ? top->viewIfLoaded() : nullptr) {
        // Only a covering obstacle refuses the swipe; other kinds of obstacle let it go on.
        if (const auto obstacle = Reach::obstacle(*view); obstacle && obstacle->kind == Obstacle::Kind::covered) {
            return EventDriver::fail("the screen on top is covered by " + obstacle->cover.text());
        }
    }
    // With no controller on top, the result is notASheet, and the event fails the same way as on a
    // screen that is no sheet.
    const auto result = top ? simulateSwipeDownDismissal(top) : SwipeDownDismissal::notASheet;
    if (result == SwipeDownDismissal::notASheet) return EventDriver::fail("no page or form sheet on top");
    driver.out() << "swipe-down: " << description(result) << "\n";
    return {};
}

} // namespace

void registerGestureEventCommands(EventDriver& driver) {
    // At least two words (the view and one step), with no upper limit on the steps.
    driver.registerCommand("pan", EventDriver::Command{"ID DY...", "drag a view down by each DY in turn (negative: up)",
                                                       2, -1, pan});
    driver.registerCommand("scroll", EventDriver::Command{"ID Y", "drag a scroll view's content to offset Y", 2, 2, scroll});
    driver.registerCommand("size-class", EventDriver::Command{"compact|regular",
                                                              "change the key window's horizontal size class", 1, 1,
                                                              sizeClass});
    driver.registerCommand("rotate", EventDriver::Command{"", "turn the device", 0, 0, rotate});

    driver.registerCommand("swipe-down", EventDriver::Command{"", "swipe the page or form sheet on top down to close it",
                                                              0, 0, swipeDown});
}

namespace {
// A namespace-scope object, so it is built during static initialisation, before main runs.
const EventCommandRegistry::Area kGestureCommands{"gestures", registerGestureEventCommands};
} // namespace

} // namespace platform::ui
