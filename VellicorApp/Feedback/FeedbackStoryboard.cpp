/*
 * Defines the feedback storyboard in code and prepares its navigation controller for presentation.
 * registerStoryboard maps scene identifiers to factory functions and segue names to push
 * transitions, then registers the definition under the storyboard's name.
 * instantiateFeedbackNavController later looks that name up, builds the navigation controller and
 * picks its presentation style from the width class of the active window.
 */
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"

#include "VellicorApp/Feedback/FeedbackPrivacyViewController.hpp"
#include "VellicorApp/Feedback/FeedbackSelectionViewController.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxViewController.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Storyboard.hpp"

namespace vellicor {

using namespace platform::ui;

namespace FeedbackStoryboard {

void registerStoryboard() {
    StoryboardDefinition definition;
    // One factory serves both as the initial scene and under its identifier. Either way it yields
    // a new navigation controller whose root is a new option step.
    const auto navigation = [] {
        return std::static_pointer_cast<ViewController>(
            NavigationController::create(FeedbackSelectionViewController::makeStoryboardContent()));
    };
    definition.initial = navigation;
    definition.controllers[kNavigationControllerIdentifier] = navigation;
    definition.controllers[kTextboxIdentifier] = [] { return FeedbackTextboxViewController::makeStoryboardContent(); };
    definition.controllers[kPrivacyIdentifier] = [] { return FeedbackPrivacyViewController::makeStoryboardContent(); };
    // Both segues push onto the current navigation stack rather than presenting modally.
    definition.segues[kTextboxSegue] = SegueDefinition{SegueDefinition::Kind::push, kTextboxIdentifier};
    definition.segues[kPrivacySegue] = SegueDefinition{SegueDefinition::Kind::push, kPrivacyIdentifier};
    Storyboard::registerStoryboard(kName, std::move(definition));
}

} // namespace FeedbackStoryboard

std::shared_ptr<NavigationController> instantiateFeedbackNavController() {
    // Storyboard::named is dereferenced without a check, so registerStoryboard must already have
    // run.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(
        Storyboard::named(FeedbackStoryboard::kName)
            ->instantiateViewController(FeedbackStoryboard::kNavigationControllerIdentifier));
    if (!navigation) platform::fatalError("Storyboard is not configured properly!");

    const auto active = platform::veltrane::VQSDKWindowManager::sharedManager()->activeWindow();
    const auto top = active ? active->topViewController() : nullptr;
    // The width class comes from the top controller of the active window. Without an active window
    // or a top controller, the full-screen branch is taken.
    if (top && top->traitCollection().horizontalSizeClass == UserInterfaceSizeClass::regular) {
        navigation->modalPresentationStyle = ModalPresentationStyle::formSheet;
        // Two thirds of the screen in each direction; for example, a 1024 by 768 screen gives a
        // sheet of about 682.7 by 512 points.
        navigation->preferredContentSize = Size{kScreenSize.width / 3 * 2, kScreenSize.height / 3 * 2};
        // The form must be closed with its own control, never swiped away.
        navigation->isModalInPresentation = true;
    } else {
        navigation->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    }
    return navigation;
}

} // namespace vellicor
