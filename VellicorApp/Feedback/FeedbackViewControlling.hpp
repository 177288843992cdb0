#pragma once

#include "Platform/UI/ViewController.hpp"

#include <string>

namespace vellicor {

/// What the three feedback screens (the option step, the comment step and the
/// privacy screen) share: a way to be recognised as one of them, and the
/// title style of the feedback flow.
class FeedbackViewControlling {
public:
    virtual ~FeedbackViewControlling() = default;

    /// On a regular width the title goes plainly into the navigation item;
    /// otherwise the navigation bar shows it as a large title in the brand's
    /// bold face at 20 points.
    void setNavbarTitle(const std::string& title);

protected:
    /// The screen itself.
    virtual platform::ui::ViewController& feedbackViewController() = 0;
    /// Whether the screen is the top of its navigation stack: a tap that goes
    /// on to the next screen does nothing while an earlier tap's screen comes in.
    bool isTopOfStack();
};

/// Whether the controller is one of the feedback screens.
bool isFeedbackViewController(const platform::ui::ViewController& controller);

} // namespace vellicor
