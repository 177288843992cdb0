#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/View.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <vector>

namespace platform::ui {

/// Posted on the default notification centre with the window as sender.
inline constexpr const char* kWindowDidBecomeKeyNotification = "UIWindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "UIWindowDidResignKeyNotification";
/// Posted the same way once a window has been shown, and once it has been hidden.
inline constexpr const char* kWindowDidBecomeVisibleNotification = "UIWindowDidBecomeVisibleNotification";
inline constexpr const char* kWindowDidBecomeHiddenNotification = "UIWindowDidBecomeHiddenNotification";

/// A window: the root of a view tree shown on the screen, with a root controller.
/// Windows are listed by level (higher in front) and, within a level, by the
/// order they were made visible. One window at a time is key.
/// The scene a window is shown in: windows of one scene share the screen.
class PLATFORM_EXPORT WindowScene {
public:
    static std::shared_ptr<WindowScene> create() { return std::make_shared<WindowScene>(); }
};

class PLATFORM_EXPORT Window : public View {
public:
    static std::shared_ptr<Window> create(Rect frame = Rect{{0, 0}, kScreenSize});
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    /// Replaces the root controller; when the window is visible the old root
    /// disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    /// Shows the window and makes it key.
    void makeKeyAndVisible();
    void makeKey();
    bool isKeyWindow() const;
    /// Shows or hides the window (a hidden window's controllers disappear).
    void setHidden(bool hidden);
    bool isShown() const { return shown_; }

    /// 0 normal, 1000 status bar, 2000 alert; higher levels are in front.
    double windowLevel = 0;
    /// The scene the window belongs to; none until it is given one.
    std::shared_ptr<WindowScene> windowScene;
    /// Whether the window is a gate's (a lock, a licence, a required update)
    /// that the user must pass before anything else: presentOnTop() puts
    /// nothing in it, nor in a window shown in front of it, but the gate's own
    /// screens (presentGateScreen()), and no sign-in window comes up while one
    /// is shown.
    bool isGate = false;
    /// Whether this window is a gate's, or is shown in front of a gate's shown window.
    bool isInOrOverGate() const;

    /// The key window, if any.
    static std::shared_ptr<Window> keyWindow();
    /// The shown windows, back to front.
    static std::vector<std::shared_ptr<Window>> visibleWindows();
    /// Whether a gate's window is shown.
    static bool isGateShown();
    /// Forgets every window (between tests).
    static void resetAll();

    std::string typeName() const override { return "Window"; }

protected:
    explicit Window(Rect frame);

private:
    std::shared_ptr<ViewController> root_;
    bool shown_ = false;
};

} // namespace platform::ui
