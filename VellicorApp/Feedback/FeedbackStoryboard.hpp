#pragma once

#include "Platform/UI/NavigationController.hpp"

#include <memory>

namespace vellicor {

/// The storyboard of the feedback screens: the navigation controller with
/// the option step at its root, the comment step (the option step's Next
/// pushes it) and the privacy screen (the comment step's privacy row pushes
/// it), with their table cells.
namespace FeedbackStoryboard {

inline constexpr const char* kName = "Feedback";
inline constexpr const char* kNavigationControllerIdentifier = "FeedbackNavController";
inline constexpr const char* kTextboxIdentifier = "FeedbackTextboxViewController";
inline constexpr const char* kPrivacyIdentifier = "FeedbackPrivacyViewController";
inline constexpr const char* kTextboxSegue = "FeedbackTextboxSegue";
inline constexpr const char* kPrivacySegue = "FeedbackPrivacySegue";

/// Registers the storyboard (the program calls it at start).
void registerStoryboard();

} // namespace FeedbackStoryboard

/// A new feedback navigation controller, styled for the active window: on a
/// regular width a form sheet of two thirds of the screen each way that a
/// swipe cannot close; otherwise (or with no active window) full screen. The
/// caller presents it. A scene of another class stops the app.
std::shared_ptr<platform::ui::NavigationController> instantiateFeedbackNavController();

} // namespace vellicor
