#include "VellicorApp/Shell/EULA/EULAPresenter.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <utility>

namespace vellicor {

using namespace platform::ui;
using platform::veltrane::VQSDKWindowContainer;
using platform::veltrane::VQSDKWindowManager;

namespace {

/// The gate stays closed (it waits for the agreement) when the agreement cannot be shown.
void logRefusal(PresentationResult shown) {
    if (shown) return;
    Logger::error("Failed to show the licence agreement: " + localizedDescription(shown.error()), "EULAPresenter");
}

} // namespace

std::shared_ptr<EULAPresenter> EULAPresenter::create(std::shared_ptr<VQSDKWindowContainer> eulaWindow) {
    return std::shared_ptr<EULAPresenter>(new EULAPresenter(std::move(eulaWindow)));
}

EULAPresenter::~EULAPresenter() {
    // A licence replaced while it shows (a new start-up chain) comes again with its next presenter.
    if (gateUp_) GateWindow::lowerGate(false);
}

void EULAPresenter::lowerGate() {
    if (!std::exchange(gateUp_, false)) return;
    GateWindow::lowerGate(true);
}

void EULAPresenter::show(const std::shared_ptr<EULAViewControllerDelegate>& delegate) {
    auto screen = std::dynamic_pointer_cast<EULAViewController>(
        Storyboard::named(EULAViewController::kStoryboardName)->instantiateViewController(EULAViewController::kIdentifier));
    if (!screen) platform::fatalError("The EULA storyboard has no agreement screen");
    screen->setDelegate(delegate);
    auto navigation = NavigationController::create(screen);
    navigation->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    if (!std::exchange(gateUp_, true)) GateWindow::raiseGate();
    screen_ = navigation;

    if (!eulaWindow_) {
        // Over whatever is on top of the main window.
        const auto main = VQSDKWindowManager::sharedManager()->mainWindow();
        presentGateScreen(main ? main->viewController() : nullptr, navigation, true, logRefusal);
        return;
    }
    if (const auto window = eulaWindow_->window()) window->isGate = true;
    eulaWindow_->presentWindowAnimated(true, [weakSelf = weak_from_this(), navigation] {
        const auto self = weakSelf.lock();
        if (!self) return;
        presentGateScreen(self->eulaWindow_->viewController(), navigation, false, logRefusal);
    });
}

void EULAPresenter::hide(std::function<void()> completion) {
    // The gate is down once the agreement has gone; what waited for it runs then.
    auto done = [weakSelf = weak_from_this(), completion = std::move(completion)] {
        if (const auto self = weakSelf.lock()) self->lowerGate();
        if (completion) completion();
    };
    if (!eulaWindow_) {
        const auto screen = screen_.lock();
        if (!screen || !screen->presentingViewController()) {
            done();
            return;
        }
        screen->dismiss(true, std::move(done));
        return;
    }
    const auto root = eulaWindow_->viewController();
    auto dismissWindow = [weakSelf = weak_from_this(), completion = std::move(done)]() mutable {
        const auto self = weakSelf.lock();
        if (!self) {
            completion();
            return;
        }
        self->eulaWindow_->dismissWindowAnimated(true, std::move(completion));
    };
    // Dismissing with nothing presented still calls back, so the window goes too.
    if (root) root->dismiss(false, std::move(dismissWindow));
    else dismissWindow();
}

} // namespace vellicor
