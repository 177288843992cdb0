/*
 * Gives each feedback screen a shared title style and a guard against a second tap pushing another
 * screen; both act on the controller that the subclass returns from feedbackViewController.
 */
#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"

#include "VellicorApp/Interface/ViewControllerStyling.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"

#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

void FeedbackViewControlling::setNavbarTitle(const std::string& title) {
    auto& controller = feedbackViewController();
    if (controller.traitCollection().horizontalSizeClass == platform::ui::UserInterfaceSizeClass::regular) {
        controller.navigationItem().title = title;
        return;
    }
    platform::ui::TitleTextAttributes attributes;
    attributes.font = brandFont("VeltraneSans-Bold", 20);
    configNavbarLargeTitle(controller, title, attributes);
}

bool FeedbackViewControlling::isTopOfStack() {
    auto& controller = feedbackViewController();
    const auto navigation = controller.navigationController();
    // A screen outside any navigation controller counts as top, so the guard never blocks it;
    // otherwise the top controller is compared by address.
    return !navigation || navigation->topViewController().get() == &controller;
}

bool isFeedbackViewController(const platform::ui::ViewController& controller) {
    // The cast to the mixin succeeds for any controller that inherits FeedbackViewControlling,
    // whatever else it also is.
    return dynamic_cast<const FeedbackViewControlling*>(&controller) != nullptr;
}

} // namespace vellicor
