/*
 * Turns the shown windows into text, and carries out taps, long presses, typing and tab selection
 * only on views that Reach lists as reachable. Each event searches Reach::reachableViews one
 * window group at a time through findReachable, so a match in the front-most window wins. When no
 * reachable view answers the name, unreachable() builds the failure: what covers a shown view of
 * that name, or the nearest reachable names. A view that is found but turns the event down gets
 * its reason from refusal(). render prints each window's controllers, then its views, then the
 * lines of the overlay providers in the order they were added.
 */
#include "Platform/UI/ScreenDump.hpp"

#include "Platform/UI/Control.hpp"
#include "Platform/UI/ControllerDump.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/NearestNames.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/TextView.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <sstream>

namespace platform::ui {

namespace {

// Any std::expected whose error is a string accepts this value, so every event below can return it
// directly.
std::unexpected<std::string> dumpFail(std::string message) { return std::unexpected(std::move(message)); }

// The reachable view that answers to `idOrLabel` and takes what `accepts`
// asks for, itself or through a view it lies in (see firstAccepting): the
// front-most window's first. Without `accepts`, the first match.
std::shared_ptr<View> findReachable(const std::string& idOrLabel, const std::function<bool(const View&)>& accepts) {
    // The first window whose views match the name ends the search, and later windows are never
    // looked at, even when `accepts` turns down every match in that window.
    for (const auto& group : Reach::reachableViews()) {
        const auto found = matchingViews(group, idOrLabel);
        if (found.empty()) continue;
        return accepts ? firstAccepting(found, accepts) : found.front();
    }
    return nullptr;
}

// The failure of an event that names no view a person can touch: what covers
// the shown view of that name and what to do next; or, when none is shown,
// the names nearest to the one given among those a person can touch (in
// case, or a letter or two), else where to find the names.
std::unexpected<std::string> unreachable(const std::string& idOrLabel) {
    // render prints visibleWindows back to front, so walking it in reverse looks at the front-most
    // window first.
    const auto windows = Window::visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto shown = platform::ui::findView(*it, idOrLabel);
        if (!shown) continue;
        const auto obstacle = Reach::obstacle(*shown);
        // Only the front-most shown match is examined. When nothing blocks it (it matched the name
        // but not the event's filter), or it is not shown, the failure falls through to the
        // nearest names.
        if (!obstacle) break;
        switch (obstacle->kind) {
        case Obstacle::Kind::covered:
            return dumpFail(dumpQuoted(idOrLabel) + " is covered by " + obstacle->cover.text());
        case Obstacle::Kind::notShown: break;
        }
        break;
    }
    // Candidates come from every reachable window, so a near name in a back window is offered as
    // well.
    NearestNames nearest(idOrLabel);
    for (const auto& group : Reach::reachableViews()) {
        for (auto& name : namesOf(group)) nearest.consider(std::move(name));
    }
    const std::string message = "no visible view is \"" + idOrLabel + "\"";
    if (nearest.names().empty()) {
        // With nothing close to offer, a cover over the whole screen (for example, the app not in
        // front) is the likelier reason, so it is reported first.
        if (const auto cover = Reach::screenCover()) return dumpFail(message + ": " + cover->text());
        return dumpFail(message + " ('dump' shows the views, with their ids and texts)");
    }
    return dumpFail(message + nearest.didYouMean([](const std::string& name) { return dumpQuoted(name); }));
}

// Why a view a person reaches refuses what they do: a disabled control says
// so; any other says what it does not take.
std::string refusal(const View& view, const std::string& name, const std::string& what) {
    // Disabled is checked first, so a disabled button says so even when it also takes no touches.
    const auto* control = dynamic_cast<const Control*>(&view);
    const auto* barButton = dynamic_cast<const BarButtonView*>(&view);
    const bool disabled = (control && !control->isEnabled) ||
                          (barButton && barButton->item() && !barButton->item()->isEnabled);
    if (disabled) return dumpQuoted(name) + " is disabled: it takes no " + what + " until its screen enables it";
    if (!view.isInteractable()) return dumpQuoted(name) + " takes no touches now: they go through it";
    if (const auto* textView = dynamic_cast<const TextView*>(&view); textView && !textView->isEditable) {
        return dumpQuoted(name) + " is not editable: it takes no " + what;
    }
    // This last case quotes the name plainly rather than through dumpQuoted.
    return "\"" + name + "\" does not take " + what;
}

// The tab bars shown under `view` (in the dump), front-most first.
void visibleTabBars(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<TabBar>>& bars) {
    // A hidden or fully transparent view hides its whole subtree, so none of its bars are
    // collected.
    if (view->isHidden || view->alpha <= 0) return;
    const auto& subviews = view->subviews();
    // Later subviews are visited first, and the recursion runs before the view adds itself. This
    // gives a subview before its superview, front-most first, the same order Reach uses.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) visibleTabBars(*it, bars);
    if (auto bar = std::dynamic_pointer_cast<TabBar>(view)) bars.push_back(std::move(bar));
}

std::vector<std::shared_ptr<TabBar>> visibleTabBars(const std::shared_ptr<Window>& window) {
    std::vector<std::shared_ptr<TabBar>> bars;
    visibleTabBars(window, bars);
    return bars;
}

// A function-local static is built on first use. Providers are only ever appended, never removed.
std::vector<ScreenDump::OverlayProvider>& overlayProviders() {
    static std::vector<ScreenDump::OverlayProvider> providers;
    return providers;
}

} // namespace

void ScreenDump::addOverlayProvider(OverlayProvider provider) { overlayProviders().push_back(std::move(provider)); }

std::string ScreenDump::render() {
    std::vector<std::string> lines;
    for (const auto& window : Window::visibleWindows()) {
        // Pending layout is applied first, so the frames in the dump are the laid-out ones.
        window->layoutIfNeeded();
        std::string header = "Window level=" + dumpNumber(window->windowLevel);
        if (window->isKeyWindow()) header += " key";
        lines.push_back(std::move(header));
        // Controllers are indented one level, and the views under the "  Views:" line two levels.
        if (auto root = window->rootViewController()) dumpControllers(*root, 1, lines);
        lines.push_back("  Views:");
        for (const auto& view : window->subviews()) dumpViews(*view, 2, lines);
    }
    for (const auto& provider : overlayProviders()) {
        for (auto& line : provider()) lines.push_back(std::move(line));
    }
    std::ostringstream text;
    // Every line, the last included, ends with a newline. With no windows and no providers the
    // result is empty.
    for (const auto& line : lines) text << line << "\n";
    return text.str();
}

std::shared_ptr<View> ScreenDump::findView(const std::string& idOrLabel) { return findReachable(idOrLabel, {}); }

std::expected<std::shared_ptr<View>, std::string> ScreenDump::reachableView(const std::string& idOrLabel) {
    if (auto view = findReachable(idOrLabel, {})) return view;
    return unreachable(idOrLabel);
}

std::expected<void, std::string> ScreenDump::tap(const std::string& idOrLabel) {
    // Among the views that answer the name, one that takes taps (itself or through a view it lies
    // in) is preferred. A found view whose simulateTap fails is explained by refusal.
    auto view = findReachable(idOrLabel, [](const View& v) { return v.acceptsTaps(); });
    if (!view) return unreachable(idOrLabel);
    if (!view->simulateTap()) return dumpFail(refusal(*view, idOrLabel, "taps"));
    return {};
}

std::expected<void, std::string> ScreenDump::longPress(const std::string& id) {
    auto view = findReachable(id, [](const View& v) { return v.acceptsLongPress(); });
    if (!view) return unreachable(id);
    // The view's long-press recognizers are tried in order until one fires. When none fires, or
    // the view has none, the failure comes from refusal.
    for (const auto& recognizer : view->gestureRecognizers()) {
        if (auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer)) {
            if (press->simulateLongPress()) return {};
        }
    }
    return dumpFail(refusal(*view, id, "long presses"));
}

std::expected<void, std::string> ScreenDump::type(const std::string& id, const std::string& text) {
    // No filter is applied here, so the first reachable match must itself be a text field or text
    // view. A text field is checked before a text view.
    auto view = reachableView(id);
    if (!view) return std::unexpected(view.error());
    if (auto field = std::dynamic_pointer_cast<TextField>(*view)) {
        if (!field->simulateTyping(text)) return dumpFail(refusal(*field, id, "text"));
        return {};
    }
    if (auto textView = std::dynamic_pointer_cast<TextView>(*view)) {
        if (!textView->simulateTyping(text)) return dumpFail(refusal(*textView, id, "text"));
        return {};
    }
    return dumpFail("\"" + id + "\" is not a text field or text view");
}

std::expected<void, std::string> ScreenDump::selectTab(int index, const std::function<std::string()>& whereNext) {
    std::shared_ptr<TabBarController> tabs;
    for (const auto& group : Reach::reachableViews()) {
        for (const auto& view : group) {
            // A bar with no tab bar controller leaves `tabs` null and the search goes on, so the
            // first reachable bar that has a controller is used.
            if (const auto bar = std::dynamic_pointer_cast<TabBar>(view)) tabs = bar->tabBarController();
            if (tabs) break;
        }
        if (tabs) break;
    }
    if (!tabs) {
        // A tab bar on the screen that a person cannot reach says what covers it.
        const auto windows = Window::visibleWindows();
        for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
            for (const auto& view : visibleTabBars(*window)) {
                // Only a covered bar is reported. A bar that is not shown is skipped, and the
                // search moves to windows further back.
                if (const auto obstacle = Reach::obstacle(*view); obstacle && obstacle->kind == Obstacle::Kind::covered) {
                    return dumpFail("the tab bar is covered by " + obstacle->cover.text());
                }
            }
        }
        return dumpFail("no tab bar is shown" + (whereNext ? ": " + whereNext() : std::string()));
    }
    const auto items = tabs->tabBar()->items();
    // A negative index converts to a huge size_t, so it lands here as well and is reported as the
    // negative number given. For example, index 5 on tabs "Home" and "Settings" gives `there is no
    // tab 5: the tab bar has 2 (0 "Home", 1 "Settings")`, and a null item shows an empty title.
    if (static_cast<std::size_t>(index) >= items.size()) {
        // The tabs there are, as a person sees them.
        std::string tabsShown;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto title = items[i] ? items[i]->title : std::string();
            tabsShown += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + title + "\"";
        }
        return dumpFail("there is no tab " + std::to_string(index) + ": the tab bar has " +
                        std::to_string(items.size()) + " (" + tabsShown + ")");
    }
    if (!tabs->simulateTapOnTab(static_cast<std::size_t>(index))) {
        return dumpFail("tab " + std::to_string(index) + " cannot be selected (the app refuses it)");
    }
    return {};
}

} // namespace platform::ui
