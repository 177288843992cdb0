/*
 * Tracks the app's gates in two ways. A gate in its own SDK window counts as up while that window
 * is marked a gate's and shown. Gates without such a window are counted in a file-wide integer:
 * the licence through raiseGate(), or a GateWindow presented before any SDK window exists.
 * isAnyUp() combines both, and kGatesDidCloseNotification is posted when a close or an announced
 * lowering leaves no gate up. present() makes or reuses the named window, close() dismisses the
 * controller and then the window before finishing, and closeNow() does the same without animation
 * or notice.
 */
#include "VellicorApp/Shell/GateWindow.hpp"

#include "VellicorApp/Core/AppContext.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"

#include <utility>

namespace vellicor {

using platform::ui::ViewController;
using platform::veltrane::VQSDKWindowContainer;
using platform::veltrane::VQSDKWindowManager;

namespace {

/// The gates counted apart from a shown gate window: the licence while it
/// counts itself (raiseGate()) and gates shown without a window of their own.
/// Main thread only.
int gatesUpWithoutWindow = 0;

void postIfAllClosed() {
    // This is checked after the count or window has gone down, so one gate closing while another
    // is still up posts nothing.
    if (!GateWindow::isAnyUp()) AppContext::current()->notificationCenter->post(kGatesDidCloseNotification);
}

} // namespace

std::shared_ptr<GateWindow> GateWindow::create(std::string name) {
    auto gate = std::shared_ptr<GateWindow>(new GateWindow(std::move(name)));
    // The window of a gate of this name that is still up, if any.
    gate->window_ = VQSDKWindowManager::sharedManager()->windowWithName(gate->name_);
    return gate;
}

GateWindow::~GateWindow() {
    // A gate with a window of its own stays up: only close() or closeNow()
    // takes it down. Without one, nothing else holds it.
    markDownWithoutWindow();
}

bool GateWindow::isUp() const {
    if (upWithoutWindow_) return true;
    const auto container = window_.lock();
    const auto window = container ? container->window() : nullptr;
    // A window that exists but is hidden or unmarked does not count, so a gate closed elsewhere
    // reads as down.
    return window && window->isGate && window->isShown();
}

bool GateWindow::isAnyUp() { return gatesUpWithoutWindow > 0 || platform::ui::Window::isGateShown(); }

void GateWindow::raiseGate() { ++gatesUpWithoutWindow; }

void GateWindow::lowerGate(bool announce) {
    // This guards against going below zero when lowerGate() is called more often than raiseGate().
    if (gatesUpWithoutWindow == 0) return;
    --gatesUpWithoutWindow;
    if (announce) postIfAllClosed();
}

void GateWindow::markDownWithoutWindow() {
    if (!upWithoutWindow_) return;
    upWithoutWindow_ = false;
    --gatesUpWithoutWindow;
}

std::shared_ptr<ViewController> GateWindow::topViewController() const {
    if (const auto container = window_.lock()) {
        const auto root = container->viewController();
        const auto top = container->topViewController();
        // The root is the window's own base controller, so a window showing only its root reports
        // nothing on top.
        return top == root ? nullptr : top;
    }
    return presentedWithoutWindow_.lock();
}

void GateWindow::present(const std::shared_ptr<ViewController>& controller, bool animated,
                         PresentCompletion completion) {
    const auto container = VQSDKWindowManager::sharedManager()->createNewNamedWindow(name_);
    window_ = container;
    if (!container) {
        // No app window yet: over whatever the key window shows.
        if (!std::exchange(upWithoutWindow_, true)) ++gatesUpWithoutWindow;
        presentedWithoutWindow_ = controller;
        const auto key = platform::ui::Window::keyWindow();
        platform::ui::presentGateScreen(key ? key->rootViewController() : nullptr, controller, animated,
                                        std::move(completion));
        return;
    }
    // Marked before it shows: from then on it is up.
    if (const auto window = container->window()) window->isGate = true;
    container->presentWindowAnimated(false, [container, controller, animated, completion = std::move(completion)] {
        platform::ui::presentGateScreen(container->viewController(), controller, animated, completion);
    });
}

void GateWindow::close(bool animated, std::function<void()> completion) {
    std::weak_ptr<GateWindow> weakSelf = weak_from_this();
    // wasUp is read before dismissing, because afterwards the window no longer counts as shown; a
    // gate that was not up closes without posting.
    auto finish = [weakSelf, wasUp = isUp(), completion = std::move(completion)] {
        if (const auto self = weakSelf.lock()) self->markDownWithoutWindow();
        if (wasUp) postIfAllClosed();
        if (completion) completion();
    };
    const auto container = window_.lock();
    if (!container) {
        const auto presented = presentedWithoutWindow_.lock();
        if (presented && presented->presentingViewController()) presented->dismiss(animated, std::move(finish));
        else platform::MainQueue::async(std::move(finish));
        return;
    }
    const auto root = container->viewController();
    auto hide = [container, animated, finish = std::move(finish)]() mutable {
        container->dismissWindowAnimated(animated, std::move(finish));
    };
    if (root && root->presentedViewController()) root->dismiss(animated, std::move(hide));
    else hide();
}

void GateWindow::closeNow() {
    if (const auto container = window_.lock()) {
        if (!isUp()) return;
        if (const auto root = container->viewController(); root && root->presentedViewController()) root->dismiss(false);
        container->dismissWindowAnimated(false);
    } else if (const auto presented = presentedWithoutWindow_.lock(); presented && presented->presentingViewController()) {
        presented->dismiss(false);
    }
    markDownWithoutWindow();
}

} // namespace vellicor
