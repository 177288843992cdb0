#pragma once

#include "Platform/UI/ViewController.hpp"

#include <memory>

namespace vellicor {

/// The root view controller of the window of the SDK's active window, else
/// of the app's key window; none when neither has one. Main thread only.
std::shared_ptr<platform::ui::ViewController> activeWindowRootViewController();

} // namespace vellicor
