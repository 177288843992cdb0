#pragma once

#include "Platform/UI/Presenting.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}
namespace platform::veltrane {
class VQSDKWindowContainer;
}

namespace vellicor {

/// Posted on the context's notification centre when the last gate that was up
/// has closed: work that waited for the gates (queued links) may run.
inline constexpr const char* kGatesDidCloseNotification = "VellicorGatesDidCloseNotification";

/// A window of its own above the app's window for a gate the user must pass
/// (the biometric lock, the required-update alert): what it shows covers
/// whatever the app shows, sheets and browsers included, and nothing under it
/// takes taps. The window is one of the SDK's named windows, one level above
/// the main window like the licence's, made on first use. Before the app has
/// an SDK main window the gate presents over the top-most controller of the
/// key window instead.
///
/// The window is marked a gate's (platform::ui::Window::isGate): nothing but
/// the gate's own screens is presented in it or over it, and no sign-in window
/// comes up while it is shown.
///
/// A gate is up from present() until it is closed: its state is its window's,
/// not this object's. A GateWindow that goes while its gate is up leaves the
/// gate up, showing what it showed, so that an owner replaced or dropped (the
/// required update's manager, say) lets nobody past; a GateWindow made later
/// under the same name is that gate again and may close it. An owner whose
/// gate must go with it (the lock, with its signed-out user) says so with
/// closeNow(). Before the app has an SDK main window there is no window to
/// hold the gate: it is then up from present() until close() or until this
/// object goes.
///
/// isAnyUp() tells whether any gate of the app is up, the licence included
/// (raiseGate()). Main thread only; completions hold the gate weakly.
class GateWindow : public std::enable_shared_from_this<GateWindow> {
public:
    using PresentCompletion = std::function<void(platform::ui::PresentationResult)>;

    /// `name` names the SDK window; one gate per name: a gate of that name
    /// still up is this one's.
    static std::shared_ptr<GateWindow> create(std::string name);
    /// Leaves a gate that is up as it is (see above).
    ~GateWindow();
    GateWindow(const GateWindow&) = delete;
    GateWindow& operator=(const GateWindow&) = delete;

    /// Shows the window when it is not shown, then presents `controller` over
    /// what it shows. The completion runs once, as platform::ui::presentOnTop's.
    /// A refused presentation leaves the gate up: it holds rather than let the
    /// user past.
    void present(const std::shared_ptr<platform::ui::ViewController>& controller, bool animated,
                 PresentCompletion completion = {});
    /// Dismisses what the gate shows, then hides its window; the completion
    /// runs after both, also when the gate was not up.
    void close(bool animated, std::function<void()> completion = {});
    /// Takes the gate down at once, without animation and without announcing
    /// it: for an owner that ends and whose gate goes with it (the owner's
    /// change says enough).
    void closeNow();

    bool isUp() const;
    /// The controller on top of what the gate shows; none when it shows nothing.
    std::shared_ptr<platform::ui::ViewController> topViewController() const;

    /// Whether a gate of the app is up.
    static bool isAnyUp();
    /// Counts a gate that shows itself in a window of its own (the licence)
    /// as up, until lowerGate().
    static void raiseGate();
    /// Counts it down again. With `announce`, posts kGatesDidCloseNotification
    /// when it was the last gate up; a gate that goes with its owner says
    /// nothing, as closeNow().
    static void lowerGate(bool announce);

private:
    explicit GateWindow(std::string name) : name_(std::move(name)) {}
    /// Ends the count of a gate shown without a window of its own.
    void markDownWithoutWindow();

    const std::string name_;
    /// Counted as up while shown without a window of its own.
    bool upWithoutWindow_ = false;
    /// The SDK's window once made; the SDK owns it (held weakly, so that a
    /// gate outliving the SDK's windows at exit touches nothing gone).
    std::weak_ptr<platform::veltrane::VQSDKWindowContainer> window_;
    /// What the gate presented without a window of its own.
    std::weak_ptr<platform::ui::ViewController> presentedWithoutWindow_;
};

} // namespace vellicor
