/*
 * Keeps a process-wide registry of shown windows and the key window, and moves a window's root
 * controller view in and out of the window with appearance transitions. setHidden adds the window
 * to the registry or removes it. On show it installs the root later on the main queue; when the
 * key window hides, key status goes to the front-most remaining window. makeKey posts the resign
 * notification before the become-key one. visibleWindows orders live windows by windowLevel and
 * keeps show order among equal levels, which isInOrOverGate relies on to tell whether a gate
 * window lies behind.
 */
#include "Platform/UI/Window.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>

namespace platform::ui {

namespace {

struct WindowRegistry {
    // Shown windows in the order they were shown; the app keeps them alive.
    std::vector<std::weak_ptr<Window>> shown;
    std::weak_ptr<Window> key;
};

WindowRegistry& windowRegistry() {
    // The registry is never deleted, so it stays usable during static destruction.
    static auto* r = new WindowRegistry;
    return *r;
}

void prune(WindowRegistry& r) {
    std::erase_if(r.shown, [](const std::weak_ptr<Window>& w) { return w.expired(); });
}

// Puts the root controller's view into the window and runs its appearance.
void installRoot(Window& window, const std::shared_ptr<ViewController>& root) {
    auto view = root->view();
    // A view already in this window is neither moved nor resized. Otherwise it is detached, sized
    // to the window bounds and inserted at index 0, behind any other subviews.
    if (view->superview().get() != &window) {
        view->removeFromSuperview();
        view->frame = window.bounds();
        window.insertSubview(view, 0);
    }
    // Appearance runs only from disappeared, so reinstalling a root that has appeared does not
    // repeat its transitions.
    if (root->appearance() == ViewController::Appearance::disappeared) {
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
}

void uninstallRoot(const std::shared_ptr<ViewController>& root) {
    // What the old root presents goes with it.
    if (root->presentedViewController()) root->dismiss(false);
    // The disappearance transition runs only for a root that is appeared or appearing.
    if (root->appearance() == ViewController::Appearance::appeared ||
        root->appearance() == ViewController::Appearance::appearing) {
        root->beginAppearanceTransition(false, false);
        root->endAppearanceTransition();
    }
    // viewIfLoaded avoids loading a view just to remove it.
    if (auto view = root->viewIfLoaded()) view->removeFromSuperview();
}

} // namespace

std::shared_ptr<Window> Window::create(Rect frame) { return makeView<Window>(frame); }

Window::Window(Rect frame) : View(frame) { backgroundColor = Color::black(); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same controller, including null when none is set, does nothing.
    if (controller == root_) return;
    // root_ already holds the new controller when the old one is uninstalled.
    auto old = std::move(root_);
    root_ = std::move(controller);
    if (old) uninstallRoot(old);
    // On a hidden window the new root is installed only when the window is shown.
    if (shown_ && root_) installRoot(*this, root_);
}

void Window::setHidden(bool hidden) {
    auto& r = windowRegistry();
    // Showing a shown window or hiding a hidden one does nothing and posts nothing.
    if (hidden == !shown_) return;
    shown_ = !hidden;
    isHidden = hidden;
    // shared_from_this requires the window to be owned by a shared_ptr, as create makes it.
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (shown_) {
        prune(r);
        r.shown.push_back(self);
        // As on the platform, the root controller's view is loaded and shown
        // in the next layout pass, after the code that showed the window has
        // returned; a window hidden again before then shows nothing.
        std::weak_ptr<Window> weak = self;
        MainQueue::async([weak] {
            auto window = weak.lock();
            if (window && window->shown_ && window->root_) installRoot(*window, window->root_);
        });
        NotificationCenter::defaultCenter()->post(kWindowDidBecomeVisibleNotification, this);
    } else {
        // This removes this window and any expired entries.
        std::erase_if(r.shown, [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock() == self; });
        if (root_) uninstallRoot(root_);
        if (r.key.lock() == self) {
            r.key.reset();
            NotificationCenter::defaultCenter()->post(kWindowDidResignKeyNotification, this);
            // The front-most remaining window becomes key, as on the platform.
            auto windows = visibleWindows();
            // visibleWindows sorts by ascending level, so back() is the highest-level window, and
            // among equal levels the one shown last.
            if (!windows.empty()) windows.back()->makeKey();
        }
        NotificationCenter::defaultCenter()->post(kWindowDidBecomeHiddenNotification, this);
    }
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKey();
}

void Window::makeKey() {
    auto& r = windowRegistry();
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    auto previous = r.key.lock();
    // Making the key window key again posts no notifications.
    if (previous == self) return;
    r.key = self;
    if (previous) NotificationCenter::defaultCenter()->post(kWindowDidResignKeyNotification, previous.get());
    NotificationCenter::defaultCenter()->post(kWindowDidBecomeKeyNotification, this);
}

bool Window::isKeyWindow() const { return windowRegistry().key.lock().get() == this; }

std::shared_ptr<Window> Window::keyWindow() { return windowRegistry().key.lock(); }

std::vector<std::shared_ptr<Window>> Window::visibleWindows() {
    auto& r = windowRegistry();
    prune(r);
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& weak : r.shown) {
        if (auto w = weak.lock()) windows.push_back(std::move(w));
    }
    // A stable sort keeps show order among windows with equal windowLevel.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel < b->windowLevel; });
    return windows;
}

bool Window::isGateShown() {
    const auto windows = visibleWindows();
    return std::ranges::any_of(windows, [](const auto& window) { return window->isGate; });
}

bool Window::isInOrOverGate() const {
    if (isGate) return true;
    bool gateBehind = false;
    for (const auto& window : visibleWindows()) {
        // The result is true only when a window earlier in the sorted order, and so behind this
        // one, is a gate.
        if (window.get() == this) return gateBehind;
        gateBehind = gateBehind || window->isGate;
    }
    // A window that is not shown is never in or over a gate.
    return false;
}

void Window::resetAll() {
    auto& r = windowRegistry();
    // This clears the registry only: it posts no notifications, uninstalls no roots and leaves
    // each window's shown_ flag as it was.
    r.shown.clear();
    r.key.reset();
}

} // namespace platform::ui
