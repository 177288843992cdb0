#pragma once

#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"

#include <functional>
#include <memory>

namespace platform::ui {
class ViewController;
}
namespace platform::web {
class WebView;
}

namespace vellicor {

/// Builds the plug-in bridge of a community web view: one instrumentation
/// logger at INFO and the five native plug-ins the app offers to pages
/// (barcode scanner, location, contacts, calendar, app review), in that
/// order, each reporting to that logger.
///
/// The logger writes each event for the user signed in when the event is
/// recorded (analyticsManager()), whoever was signed in when the screen and
/// its bridge were made. Made and attached on the main thread; the logger is
/// called from any thread.
class TarnixBridge {
public:
    using AnalyticsManager = platform::veltrane::VQSDKVeltraneAnalyticsManager;
    /// Shows a plug-in's screen on the caller's screen, animated or not, and
    /// tells `presented` once whether it is shown: a plug-in whose screen is
    /// not shown answers its page with a failure, never with a result.
    using Presenter = std::function<void(const std::shared_ptr<platform::ui::ViewController>& screen, bool animated,
                                         std::function<void(bool shown)> presented)>;

    /// The manager a plug-in event recorded now goes to: the signed-in
    /// user's (analyticsUser()), or the one for nobody signed in (also for a
    /// user without ids, who has no manager of their own).
    static std::shared_ptr<AnalyticsManager> analyticsManager();

    /// Attaches a new bridge with a new logger and new plug-ins to the web
    /// view, with the page runtime. The bridge is kept by the web view, not
    /// here. The barcode scanner hands its animation flag to the presenter
    /// unchanged; the contact picker is always presented animated.
    void create(const std::shared_ptr<platform::web::WebView>& webView, Presenter presenter) const;
};

} // namespace vellicor
