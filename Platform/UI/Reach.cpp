#include "Platform/UI/Reach.hpp"

#include "Platform/Foundation/Text.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/PresentationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/SheetDismissal.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform::ui {

namespace {

std::vector<Reach::SystemCover>& systemCovers() {
    static std::vector<Reach::SystemCover> covers;
    return covers;
}

Reach::ScreenNamer& screenNamer() {
    static Reach::ScreenNamer namer;
    return namer;
}

bool shown(const View& view) { return !view.isHidden && view.alpha > 0; }

// Whether `front`'s frame spans the whole of `area`'s bounds, `front` being a
// subview of `area`. A view of no size covers nothing, and nothing covers one.
bool spans(const View& front, const View& area) {
    const auto& frame = front.frame;
    const auto bounds = area.bounds();
    return frame.size.width > 0 && frame.size.height > 0 && bounds.size.width > 0 && bounds.size.height > 0 &&
           frame.origin.x <= 0 && frame.origin.y <= 0 && frame.origin.x + frame.size.width >= bounds.size.width &&
           frame.origin.y + frame.size.height >= bounds.size.height;
}

// Whether a touch anywhere on `view`'s area stops at it or at a view in front
// within it, so that nothing behind it gets one there; the views it lies in
// take touches.
bool blocksItsArea(const View& view) {
    if (!shown(view) || !view.isUserInteractionEnabled) return false;
    if (!view.passesTouchesThrough()) return true;
    const auto& subviews = view.subviews();
    return std::any_of(subviews.rbegin(), subviews.rend(),
                       [&view](const auto& sub) { return spans(*sub, view) && blocksItsArea(*sub); });
}

// The controller a container shows when its presentation is still coming in
// or already going: while it moves, nothing in it takes a touch, and it
// still covers what it was presented over.
std::shared_ptr<ViewController> movingPresentation(const View& view) {
    const auto* container = dynamic_cast<const PresentationContainerView*>(&view);
    const auto presentation = container ? container->presentation() : nullptr;
    const auto presented = presentation ? presentation->presentedViewController() : nullptr;
    return presented && (presented->isBeingPresented() || presented->isBeingDismissed()) ? presented : nullptr;
}

// Appends the views under `view` a person sees and nothing covers, front-most
// first, as a hit test meets them, and returns whether `view` keeps every
// touch on its area. A subview that spans `view` and keeps its touches hides
// the earlier subviews; `view` itself still gets the touches its subviews
// pass up. A view that takes no touches (`touchable` false for it and all it
// holds) is listed, since a person sees it and their finger lands on what
// lies behind it, but covers nothing.
bool collect(const std::shared_ptr<View>& view, bool touchable, std::vector<std::shared_ptr<View>>& out) {
    if (!shown(*view)) return false;
    touchable = touchable && view->isUserInteractionEnabled;
    if (touchable && movingPresentation(*view)) return true;
    bool covered = false;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (collect(*it, touchable, out) && spans(**it, *view)) {
            covered = true;
            break;
        }
    }
    if (!view->passesTouchesThrough()) out.push_back(view);
    return touchable && (covered || !view->passesTouchesThrough());
}

// Whether a window takes every touch on the screen, so that none reaches the
// windows behind it.
bool coversScreen(const Window& window) {
    const auto& frame = window.frame;
    return shown(window) && window.isUserInteractionEnabled && frame.origin.x <= 0 && frame.origin.y <= 0 &&
           frame.origin.x + frame.size.width >= kScreenSize.width &&
           frame.origin.y + frame.size.height >= kScreenSize.height;
}

// Shown windows, front-most first, laid out as the user sees them.
std::vector<std::shared_ptr<Window>> frontToBack() {
    auto windows = Window::visibleWindows();
    for (const auto& window : windows) window->layoutIfNeeded();
    std::reverse(windows.begin(), windows.end());
    return windows;
}

std::shared_ptr<ViewController> topOf(const std::shared_ptr<Window>& window) {
    return window ? topMostControllerFromRoot(window->rootViewController()) : nullptr;
}

// The controller whose presentation shows `controller`: it, or the nearest
// ancestor that was presented.
std::shared_ptr<ViewController> presentedAncestor(std::shared_ptr<ViewController> controller) {
    while (controller && !controller->presentationController()) controller = controller->parent();
    return controller;
}

// How a presented screen came, as a person sees it.
std::string presentedAs(ModalPresentationStyle style) {
    switch (style) {
    case ModalPresentationStyle::pageSheet:
    case ModalPresentationStyle::automatic: return "presented as a page sheet";
    case ModalPresentationStyle::formSheet: return "presented as a form sheet";
    case ModalPresentationStyle::popover: return "presented as a popover";
    case ModalPresentationStyle::fullScreen:
    case ModalPresentationStyle::overFullScreen: return "presented full screen";
    case ModalPresentationStyle::currentContext:
    case ModalPresentationStyle::overCurrentContext: return "presented over its screen";
    case ModalPresentationStyle::custom: break;
    }
    return "presented over the screen";
}

bool isSheet(ModalPresentationStyle style) {
    return style == ModalPresentationStyle::pageSheet || style == ModalPresentationStyle::formSheet;
}

// The name an event gives a view: its identifier, else its label, else its text.
std::string nameOf(const View& view) {
    if (!view.accessibilityIdentifier.empty()) return view.accessibilityIdentifier;
    if (!view.accessibilityLabel.empty()) return view.accessibilityLabel;
    return view.displayedText();
}

// Whether a control closes the screen it is on, as a person reads it: a
// bar button of the system's close, cancel or done kind, or a control named
// to close, cancel, dismiss or be done. A back button only goes back within
// the screen.
bool looksLikeACloser(const View& view) {
    if (const auto* bar = dynamic_cast<const BarButtonView*>(&view)) {
        const auto item = bar->item();
        if (!item) return false;
        if (item->systemItem == BarButtonItem::SystemItem::close ||
            item->systemItem == BarButtonItem::SystemItem::cancel ||
            item->systemItem == BarButtonItem::SystemItem::done) {
            return true;
        }
    }
    static constexpr std::array<std::string_view, 4> kWords{"close", "cancel", "dismiss", "done"};
    const auto name = lowercased(nameOf(view));
    return std::any_of(kWords.begin(), kWords.end(),
                       [&name](std::string_view word) { return name.find(word) != std::string::npos; });
}

// The taps a person can make now on the controls under `root` that close its
// screen, front-most first.
std::vector<std::string> closingTaps(const std::shared_ptr<View>& root) {
    std::vector<std::string> taps;
    if (!root) return taps;
    for (const auto& group : Reach::reachableViews()) {
        for (const auto& view : group) {
            if (!view->isDescendant(*root) || !view->acceptsTaps() || !looksLikeACloser(*view)) continue;
            const auto name = nameOf(*view);
            if (name.empty()) continue;
            auto tap = Reach::tapCommand(name);
            if (std::find(taps.begin(), taps.end(), tap) == taps.end()) taps.push_back(std::move(tap));
        }
    }
    return taps;
}

std::string joinedWithOr(const std::vector<std::string>& steps) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) text += (i == 0 ? "" : i + 1 == steps.size() ? " or " : ", ") + steps[i];
    return text;
}

Cover describeAlert(const AlertController& alert) {
    const auto shownText = alert.title && !alert.title->empty() ? *alert.title : alert.message.value_or("");
    const std::string kind =
        alert.preferredStyle() == AlertController::Style::actionSheet ? "the action sheet" : "the alert";
    Cover cover{kind + (shownText.empty() ? std::string() : " " + dumpQuoted(shownText)) + " (" + alert.typeName() + ")",
                {}};
    std::vector<std::string> taps;
    for (const auto& action : alert.actions()) {
        if (action->isEnabled()) taps.push_back(Reach::tapCommand(action->title()));
    }
    cover.next = joinedWithOr(taps);
    if (!alert.textFields().empty() && !cover.next.empty()) cover.next = "type into its fields, then " + cover.next;
    return cover;
}

// A view laid over others that is no presentation: named by its line in the
// dump and the screen it belongs to.
Cover describeOverlay(const std::shared_ptr<View>& view) {
    std::shared_ptr<ViewController> owner;
    for (auto at = view; at && !owner; at = at->superview()) owner = at->owningViewController();
    return Cover{dumpLine(*view) + (owner ? " over " + owner->typeName() : std::string()), {}};
}

Cover describeCover(const std::shared_ptr<View>& view) {
    if (const auto container = std::dynamic_pointer_cast<PresentationContainerView>(view)) {
        const auto presentation = container->presentation();
        const auto presented = presentation ? presentation->presentedViewController() : nullptr;
        // A presentation on its way out is described as such, not what it shows.
        if (presented && movingPresentation(*container)) return Reach::describeScreen(presented);
        if (presented) return Reach::describeScreen(topMostControllerFromRoot(presented));
    }
    // A screen's own view (a sheet grown to cover its dimmed area): the screen.
    if (const auto owner = view->owningViewController(); owner && owner->viewIfLoaded() == view) {
        return Reach::describeScreen(topMostControllerFromRoot(owner));
    }
    return describeOverlay(view);
}

} // namespace

std::string Cover::text() const { return next.empty() ? what : what + ". Next: " + next; }

void Reach::addSystemCover(SystemCover cover) { systemCovers().push_back(std::move(cover)); }

void Reach::setScreenNamer(ScreenNamer namer) { screenNamer() = std::move(namer); }

std::string Reach::tapCommand(const std::string& name) {
    const bool plain = !name.empty() && name.find_first_of(" \t\"\\") == std::string::npos;
    return "tap " + (plain ? name : dumpQuoted(name));
}

std::optional<Cover> Reach::screenCover() {
    const auto& application = Application::shared();
    if (application.hasLaunched() && !application.hasTerminated()) {
        switch (application.applicationState()) {
        case ApplicationState::active: break;
        case ApplicationState::background:
            return Cover{"the home screen or another app: this app is in the background", "foreground"};
        case ApplicationState::inactive:
            return Cover{"something of the system's: this app is not active", "active"};
        }
    }
    for (const auto& cover : systemCovers()) {
        if (auto found = cover()) return found;
    }
    return std::nullopt;
}

std::vector<std::vector<std::shared_ptr<View>>> Reach::reachableViews() {
    std::vector<std::vector<std::shared_ptr<View>>> groups;
    if (screenCover()) return groups;
    for (const auto& window : frontToBack()) {
        std::vector<std::shared_ptr<View>> views;
        collect(window, true, views);
        if (!views.empty()) groups.push_back(std::move(views));
        if (coversScreen(*window)) break;
    }
    return groups;
}

bool Reach::isReachable(const View& view) {
    for (const auto& group : reachableViews()) {
        if (std::any_of(group.begin(), group.end(), [&view](const auto& found) { return found.get() == &view; })) {
            return true;
        }
    }
    return false;
}

std::optional<Obstacle> Reach::obstacle(const View& view) {
    const auto window = view.window();
    if (!window || !window->isShown() || !view.isVisibleOnScreen()) return Obstacle{Obstacle::Kind::notShown, {}};
    if (auto cover = screenCover()) return Obstacle{Obstacle::Kind::covered, std::move(*cover)};
    for (const auto& front : frontToBack()) {
        if (front == window) break;
        if (coversScreen(*front)) return Obstacle{Obstacle::Kind::covered, describeScreen(topOf(front))};
    }
    // The front-most view that covers the view or a view it lies in: walking
    // out to the window, the last one found is the one in front of the
    // others. Views in a part that takes no touches cover nothing.
    std::vector<std::shared_ptr<View>> chain{std::const_pointer_cast<View>(view.shared_from_this())};
    while (auto parent = chain.back()->superview()) chain.push_back(std::move(parent));
    std::shared_ptr<View> cover;
    bool touchable = true;
    for (std::size_t level = chain.size() - 1; level > 0; --level) {
        const auto& parent = chain[level];
        touchable = touchable && parent->isUserInteractionEnabled;
        if (!touchable) break;
        const auto& siblings = parent->subviews();
        for (auto it = siblings.rbegin(); it != siblings.rend() && *it != chain[level - 1]; ++it) {
            if (spans(**it, *parent) && blocksItsArea(**it)) {
                cover = *it;
                break;
            }
        }
        if (cover) break;
        // The view lies in a presentation that is still moving.
        if (chain[level - 1]->isUserInteractionEnabled && movingPresentation(*chain[level - 1])) {
            cover = chain[level - 1];
            break;
        }
    }
    if (cover) return Obstacle{Obstacle::Kind::covered, describeCover(cover)};
    if (isReachable(view)) return std::nullopt;
    return Obstacle{Obstacle::Kind::covered, Cover{"something in front of it", {}}};
}

Cover Reach::describeScreen(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return Cover{"no screen", {}};
    const auto presented = presentedAncestor(controller);
    if (presented && (presented->isBeingPresented() || presented->isBeingDismissed())) {
        // Touches wait for the transition: only time moves it on.
        const bool going = presented->isBeingDismissed();
        const auto alert = std::dynamic_pointer_cast<AlertController>(controller);
        return Cover{(alert ? describeAlert(*alert).what : controller->typeName()) +
                         (going ? ", on its way out" : ", still coming in"),
                     going ? "advance 1 (it has gone once its transition ends)"
                           : "advance 1 (it takes touches once its transition ends)"};
    }
    if (const auto& namer = screenNamer()) {
        if (auto named = namer(controller)) return *named;
    }
    if (const auto alert = std::dynamic_pointer_cast<AlertController>(controller)) return describeAlert(*alert);
    Cover cover{controller->typeName(), {}};
    const auto style = presented ? presented->presentationStyle() : std::nullopt;
    if (!style) return cover;
    cover.what += ", " + presentedAs(*style);
    std::vector<std::string> steps;
    if (isSheet(*style) && !refusesInteractiveDismissal(*presented)) steps.push_back("swipe-down");
    // What the presentation itself says closes it: a dimmed area to tap, a
    // sheet to drag down.
    if (const auto presentation = presented->presentationController()) {
        if (const auto area = presentation->closingTapView(); area && Reach::isReachable(*area)) {
            steps.push_back(Reach::tapCommand(nameOf(*area)));
        }
        if (const auto handle = presentation->closingDragView(); handle && Reach::isReachable(*handle)) {
            steps.push_back("pan " + nameOf(*handle) + " 40 40 40 40 40 (a drag down)");
        }
    }
    for (auto& tap : closingTaps(presented->viewIfLoaded())) {
        if (std::find(steps.begin(), steps.end(), tap) == steps.end()) steps.push_back(std::move(tap));
    }
    cover.next = joinedWithOr(steps);
    return cover;
}

} // namespace platform::ui
