#pragma once

#include "VellicorApp/Shell/EULA/EULAViewController.hpp"

#include <functional>
#include <memory>

namespace platform::veltrane {
class VQSDKWindowContainer;
}

namespace vellicor {

/// Shows the licence agreement full screen in a window of its own above the
/// main window, or, when the SDK gave no such window, over whatever is on top
/// of the main window (a refusal is logged; the gate keeps waiting). The
/// licence is a gate: its window is marked a gate's (nothing else presents in
/// or over it), and it counts as up (GateWindow::isAnyUp()) from show() until
/// hide() has finished. Main thread only; completions hold the presenter weakly.
class EULAPresenter : public std::enable_shared_from_this<EULAPresenter> {
public:
    /// `eulaWindow` may be null.
    static std::shared_ptr<EULAPresenter> create(std::shared_ptr<platform::veltrane::VQSDKWindowContainer> eulaWindow);
    /// A presenter that goes while the licence shows no longer counts it as up.
    ~EULAPresenter();
    EULAPresenter(const EULAPresenter&) = delete;
    EULAPresenter& operator=(const EULAPresenter&) = delete;

    const std::shared_ptr<platform::veltrane::VQSDKWindowContainer>& eulaWindow() const { return eulaWindow_; }

    /// Shows the agreement window, then the screen in a navigation controller.
    void show(const std::shared_ptr<EULAViewControllerDelegate>& delegate);
    /// Dismisses the screen at once, then the window (animated, giving the
    /// key status back); the completion runs after both, also when nothing
    /// was presented.
    void hide(std::function<void()> completion);
    /// The agreement's screen (its navigation controller) from show() on;
    /// none before, or once it has gone.
    std::shared_ptr<platform::ui::ViewController> screen() const { return screen_.lock(); }

private:
    explicit EULAPresenter(std::shared_ptr<platform::veltrane::VQSDKWindowContainer> eulaWindow)
        : eulaWindow_(std::move(eulaWindow)) {}
    /// Counts the licence as a gate no longer up (once).
    void lowerGate();

    std::shared_ptr<platform::veltrane::VQSDKWindowContainer> eulaWindow_;
    /// The agreement's screen, in its window or, when there is no agreement
    /// window, over the main window.
    std::weak_ptr<platform::ui::ViewController> screen_;
    /// From show() until hide() has finished.
    bool gateUp_ = false;
};

} // namespace vellicor
