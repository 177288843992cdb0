#pragma once

#include "VellicorApp/Core/LaunchActionable.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellicor {

// What the two site pickers' launch actions and presenters share: finding
// the screen to show a picker over, bringing the main window forward,
// presenting through the one top-most-screen helper, and what a picker's
// outcome sets going. Main thread only.

/// The domain and code of a cancelled picker.
inline constexpr const char* kSelectionCanceledDomain = "SELECTION_CANCELED";
inline constexpr long kSelectionCanceledCode = 3072;

/// The error of a cancelled picker: domain "SELECTION_CANCELED", code 3072, no user info.
platform::Error selectionCanceledError();

/// Hands `present` the screen on top of `root`. When that screen is a site
/// picker it is closed first (not animated) and `present` gets what is on
/// top once it has gone; a caller that may be released meanwhile holds
/// itself weakly in `present`.
void presentOverTopScreen(const std::shared_ptr<platform::ui::ViewController>& root,
                          std::function<void(const std::shared_ptr<platform::ui::ViewController>& top)> present);

/// Brings the SDK's main window forward when its sign-in window is the
/// active one (or neither exists) and `presenting` is not the sign-in screen.
void bringMainWindowForward(const std::shared_ptr<platform::ui::ViewController>& presenting);

/// Presents `picker` over the top-most screen of `presenting`'s tree. A
/// refusal is logged at error level under `logType` ("Failed to present the
/// <what>: <reason>") and handed to `onRefusal` as an error of `domain`
/// whose code is the refusal's.
void presentPicker(const std::shared_ptr<platform::ui::ViewController>& presenting,
                   const std::shared_ptr<platform::ui::ViewController>& picker, bool animated,
                   const std::string& what, const char* logType, const char* domain,
                   std::function<void(const platform::Error&)> onRefusal);

/// A switch action's handler of its presenter's outcome: calls the action's
/// completion (shown: the picker was shown and the user closed it), then,
/// only for a confirmed choice (no error) with a switch pending, runs the
/// start-up chain again when there is a coordinator. A picker the platform
/// refused to show completes the action as refused for now (it stays queued).
void finishSiteSwitch(const LaunchActionable::Completion& completion, const std::optional<platform::Error>& error);

} // namespace vellicor
