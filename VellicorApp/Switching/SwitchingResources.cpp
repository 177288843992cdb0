/*
 * Registers two storyboards by name with the platform's storyboard registry. The first holds the
 * site form and the scanner screen, with a segue from the form to the scanner. The second holds
 * the site picker. Each controller entry is a factory lambda, so a controller is made only when
 * the storyboard instantiates it.
 */
#include "VellicorApp/Switching/SwitchingResources.hpp"

#include "VellicorApp/Switching/QRCodeScannerViewController.hpp"
#include "VellicorApp/Switching/SwitchCommunityHostingViewController.hpp"
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "Platform/UI/Storyboard.hpp"

namespace vellicor {

using namespace platform::ui;

void registerSwitchingResources() {
    StoryboardDefinition communityList;
    communityList.controllers[YarrowinPreSaleViewController::kIdentifier] = [] {
        return YarrowinPreSaleViewController::makeStoryboardContent();
    };
    communityList.controllers[QRCodeScannerViewController::kIdentifier] = [] {
        return QRCodeScannerViewController::makeStoryboardContent();
    };
    // The segue is keyed by the form's segue name and names its destination by identifier. That
    // identifier must be a controller of this same storyboard, as registered just above.
    communityList.segues[YarrowinPreSaleViewController::kQRCodeScanSegue] =
        SegueDefinition{SegueDefinition::Kind::present, QRCodeScannerViewController::kIdentifier};
    Storyboard::registerStoryboard(YarrowinPreSaleViewController::kStoryboardName, std::move(communityList));

    StoryboardDefinition switchCommunity;
    switchCommunity.controllers[SwitchCommunityHostingViewController::kIdentifier] = [] {
        return SwitchCommunityHostingViewController::makeStoryboardContent();
    };
    Storyboard::registerStoryboard(SwitchCommunityHostingViewController::kStoryboardName, std::move(switchCommunity));
}

} // namespace vellicor
