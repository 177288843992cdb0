/*
 * Hosts the site picker and connects it to loadCommunity() and the delegate. The storyboard scene
 * builds the controller through makeStoryboardContent with the picker's default state. Once
 * creation finishes, the picker's Cancel and Done are wired to onCancel and onDone through weak
 * references. The controller observes the picker's list and selection so that edits re-render the
 * body. viewDidLoad reads the stored selection as the current community.
 */
#include "VellicorApp/Switching/SwitchCommunityHostingViewController.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/Storyboard.hpp"

namespace vellicor {

using namespace platform::ui;

std::shared_ptr<SwitchCommunityHostingViewController> instantiateSwitchCommunityHostingViewController() {
    auto controller = std::dynamic_pointer_cast<SwitchCommunityHostingViewController>(
        Storyboard::named(SwitchCommunityHostingViewController::kStoryboardName)
            ->instantiateViewController(SwitchCommunityHostingViewController::kIdentifier));
    // Either a missing scene or one of another class gives a null pointer here.
    if (!controller) platform::fatalError("Storyboard is not configured properly!");
    return controller;
}

std::shared_ptr<SwitchCommunityHostingViewController> SwitchCommunityHostingViewController::makeStoryboardContent() {
    return makeController<SwitchCommunityHostingViewController>(SwitchCommunityContentView());
}

std::shared_ptr<SwitchCommunityHostingViewController> SwitchCommunityHostingViewController::create(
    SwitchCommunityContentView) {
    platform::fatalError("init(rootView:) has not been implemented");
}

// The body reads the root view kept here; the controller owns its body, so
// `this` outlives every call.
SwitchCommunityHostingViewController::SwitchCommunityHostingViewController(SwitchCommunityContentView rootView)
    : HostingController([this] { return rootView_.body(); }), rootView_(std::move(rootView)) {
    // Appending, deleting or a row tap's update() on these models is what re-renders the picker.
    observe(*rootView_.communityConfigs);
    observe(*rootView_.selectedCommunity);
}

void SwitchCommunityHostingViewController::didFinishCreation() {
    HostingController::didFinishCreation();
    // The closures live in rootView_, which the controller owns. A strong capture would keep the
    // controller alive through its own root view.
    std::weak_ptr<SwitchCommunityHostingViewController> weakSelf =
        std::static_pointer_cast<SwitchCommunityHostingViewController>(shared_from_this());
    rootView_.cancelButtonTapped = [weakSelf] {
        if (const auto self = weakSelf.lock()) self->onCancel();
    };
    rootView_.doneButtonTapped = [weakSelf](const std::shared_ptr<CommunityConfigModel>& config) -> WriteResult {
        if (const auto self = weakSelf.lock()) return self->onDone(config);
        // With the controller gone, Done gets the default WriteResult, which the picker treats as
        // kept.
        return {};
    };
}

void SwitchCommunityHostingViewController::viewDidLoad() {
    HostingController::viewDidLoad();
    // Read once at load, before the user picks anything, so it reflects the stored site, not the
    // tapped one.
    currentCommunity_ = persistentStore_.getSelectedCommunity();
}

void SwitchCommunityHostingViewController::onCancel() {
    // The delegate may release what holds the picker; keep it until it returns.
    const auto keep = shared_from_this();
    // The screen is asked to close before the delegate hears of the cancel.
    dismiss(true);
    if (const auto presenter = delegate()) presenter->didDismissWithCancel(*this);
}

WriteResult SwitchCommunityHostingViewController::onDone(const std::shared_ptr<CommunityConfigModel>& config) {
    return loadCommunity(config);
}

} // namespace vellicor
