#include "Platform/UI/ScreenDump.hpp"

#include "Platform/UI/ControllerDump.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/TextView.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

namespace platform::ui {

namespace {

std::unexpected<std::string> dumpFail(std::string message) { return std::unexpected(std::move(message)); }

// Shown windows, front-most first, laid out as the user sees them.
std::vector<std::shared_ptr<Window>> frontToBack() {
    auto windows = Window::visibleWindows();
    for (const auto& window : windows) window->layoutIfNeeded();
    std::reverse(windows.begin(), windows.end());
    return windows;
}

// Whether a window takes every touch on the screen, so that none reaches the
// windows behind it: it takes touches and covers the whole screen.
bool coversScreen(const Window& window) {
    const auto& frame = window.frame;
    return window.isUserInteractionEnabled && frame.origin.x <= 0 && frame.origin.y <= 0 &&
           frame.origin.x + frame.size.width >= kScreenSize.width &&
           frame.origin.y + frame.size.height >= kScreenSize.height;
}

// The windows a user's finger can reach, front-most first: those down to the
// first one that covers the screen.
std::vector<std::shared_ptr<Window>> reachableWindows() {
    std::vector<std::shared_ptr<Window>> reachable;
    for (auto& window : frontToBack()) {
        const bool covers = coversScreen(*window);
        reachable.push_back(std::move(window));
        if (covers) break;
    }
    return reachable;
}

template <class Finder>
std::shared_ptr<View> findFront(const std::string& idOrLabel, Finder finder) {
    for (const auto& window : reachableWindows()) {
        if (auto view = finder(std::static_pointer_cast<View>(window), idOrLabel)) return view;
    }
    return nullptr;
}

// The front-most tab bar controller: the top of each presentation chain is
// searched before what it covers.
std::shared_ptr<TabBarController> findTabBarController(const std::shared_ptr<ViewController>& root) {
    if (!root) return nullptr;
    if (auto found = findTabBarController(root->presentedViewController())) return found;
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(root)) return tabs;
    const auto& children = root->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto found = findTabBarController(*it)) return found;
    }
    return nullptr;
}

// How many letters `name` is away from `wanted`, case aside (0: they differ
// in case alone), when it is at most `most`; none when it is more.
std::optional<std::size_t> lettersAway(std::string_view wanted, std::string_view name, std::size_t most) {
    const auto longer = std::max(wanted.size(), name.size());
    if (longer - std::min(wanted.size(), name.size()) > most) return std::nullopt;
    // One row of the edit distance at a time.
    std::vector<std::size_t> row(name.size() + 1);
    for (std::size_t j = 0; j <= name.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= wanted.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t least = row[0];
        for (std::size_t j = 1; j <= name.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(wanted[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(name[j - 1]));
            const auto next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
            least = std::min(least, next);
        }
        if (least > most) return std::nullopt;
    }
    if (row.back() > most) return std::nullopt;
    return row.back();
}

// The failure of an event that names no visible view: with the visible
// names nearest to the one given (in case, or a letter or two), else with
// where to find the names.
std::unexpected<std::string> noVisibleView(const std::string& idOrLabel) {
    // A longer name may be further off and still be the one meant; longer
    // names shown (a paragraph of text) are no one's typo.
    constexpr std::size_t kLongestName = 80;
    constexpr std::size_t kMostSuggested = 3;
    const std::size_t most = idOrLabel.size() >= 6 ? 2 : idOrLabel.size() >= 3 ? 1 : 0;
    std::vector<std::string> nearest;
    std::size_t nearestAway = most + 1;
    for (const auto& window : reachableWindows()) {
        for (auto& name : visibleNames(std::static_pointer_cast<View>(window))) {
            if (name.size() > kLongestName) continue;
            const auto away = lettersAway(idOrLabel, name, most);
            if (!away || *away > nearestAway) continue;
            if (*away < nearestAway) nearest.clear();
            nearestAway = *away;
            if (nearest.size() < kMostSuggested && std::find(nearest.begin(), nearest.end(), name) == nearest.end()) {
                nearest.push_back(std::move(name));
            }
        }
    }
    std::string message = "no visible view is \"" + idOrLabel + "\"";
    if (nearest.empty()) return dumpFail(message + " ('dump' shows the views, with their ids and texts)");
    message += " (did you mean";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        message += (i == 0 ? " " : i + 1 == nearest.size() ? " or " : ", ") + dumpQuoted(nearest[i]);
    }
    return dumpFail(message + "?)");
}

std::vector<ScreenDump::OverlayProvider>& overlayProviders() {
    static std::vector<ScreenDump::OverlayProvider> providers;
    return providers;
}

} // namespace

void ScreenDump::addOverlayProvider(OverlayProvider provider) { overlayProviders().push_back(std::move(provider)); }

std::string ScreenDump::render() {
    std::vector<std::string> lines;
    for (const auto& window : Window::visibleWindows()) {
        window->layoutIfNeeded();
        std::string header = "Window level=" + dumpNumber(window->windowLevel);
        if (window->isKeyWindow()) header += " key";
        lines.push_back(std::move(header));
        if (auto root = window->rootViewController()) dumpControllers(*root, 1, lines);
        lines.push_back("  Views:");
        for (const auto& view : window->subviews()) dumpViews(*view, 2, lines);
    }
    for (const auto& provider : overlayProviders()) {
        for (auto& line : provider()) lines.push_back(std::move(line));
    }
    std::ostringstream text;
    for (const auto& line : lines) text << line << "\n";
    return text.str();
}

std::shared_ptr<View> ScreenDump::findView(const std::string& idOrLabel) {
    return findFront(idOrLabel, [](const std::shared_ptr<View>& root, const std::string& key) {
        return platform::ui::findView(root, key);
    });
}

std::expected<void, std::string> ScreenDump::tap(const std::string& idOrLabel) {
    auto view = findFront(idOrLabel, [](const std::shared_ptr<View>& root, const std::string& key) {
        return findTappable(root, key);
    });
    if (!view) return noVisibleView(idOrLabel);
    if (!view->simulateTap()) return dumpFail("\"" + idOrLabel + "\" does not take taps");
    return {};
}

std::expected<void, std::string> ScreenDump::longPress(const std::string& id) {
    auto view = findFront(id, [](const std::shared_ptr<View>& root, const std::string& key) {
        return findLongPressable(root, key);
    });
    if (!view) return noVisibleView(id);
    for (const auto& recognizer : view->gestureRecognizers()) {
        if (auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer)) {
            if (press->simulateLongPress()) return {};
        }
    }
    return dumpFail("\"" + id + "\" does not take long presses");
}

std::expected<void, std::string> ScreenDump::type(const std::string& id, const std::string& text) {
    auto view = findView(id);
    if (!view) return noVisibleView(id);
    if (auto field = std::dynamic_pointer_cast<TextField>(view)) {
        if (!field->simulateTyping(text)) return dumpFail("\"" + id + "\" does not take text");
        return {};
    }
    if (auto textView = std::dynamic_pointer_cast<TextView>(view)) {
        if (!textView->simulateTyping(text)) return dumpFail("\"" + id + "\" does not take text");
        return {};
    }
    return dumpFail("\"" + id + "\" is not a text field or text view");
}

std::expected<void, std::string> ScreenDump::selectTab(int index) {
    for (const auto& window : reachableWindows()) {
        if (auto tabs = findTabBarController(window->rootViewController())) {
            const auto items = tabs->tabBar()->items();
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
    }
    return dumpFail("no tab bar is shown");
}

} // namespace platform::ui
