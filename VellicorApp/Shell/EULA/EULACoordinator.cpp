/*
 * Runs the licence step. execute() passes at once unless yarrowinAppType() is set and the defaults
 * lack the agreement; otherwise it shows the licence through a presenter made lazily over an SDK
 * named window. didAcceptEULA() writes the agreement, and only once the write is kept does it hide
 * the presenter and complete the step. The callbacks hold the step weakly, so it may go while
 * writes or hides are pending.
 */
#include "VellicorApp/Shell/EULA/EULACoordinator.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

using platform::veltrane::VQSDKWindowManager;

std::shared_ptr<EULACoordinator> EULACoordinator::create() {
    return std::shared_ptr<EULACoordinator>(new EULACoordinator());
}

void EULACoordinator::execute() {
    const auto context = AppContext::current();
    if (!context->yarrowinAppType() || context->userDefaults->boolForKey(kAcceptedKey)) {
        complete(std::nullopt);
        return;
    }
    // A presenter without a window falls back to the main window; the step
    // completes only after acceptance either way.
    eulaPresenter()->show(std::static_pointer_cast<EULACoordinator>(shared_from_this()));
}

void EULACoordinator::didAcceptEULA() {
    if (accepted_) return;
    std::weak_ptr<BaseFlowCoordinator> weakSelf = weak_from_this();
    // An Agree while the agreement is being written starts nothing.
    (void)AppContext::current()->userDefaults->keepBool(kAcceptedKey, true, [weakSelf](WriteResult kept) {
        const auto self = std::static_pointer_cast<EULACoordinator>(weakSelf.lock());
        // A second write's callback finds accepted_ already set by the first and stops, so hide
        // and complete run only once.
        if (!self || self->accepted_) return;
        // A failed write leaves accepted_ false and the licence shown, so the user can tap Agree
        // again.
        if (!kept) return tellNotKept(UserWrite::licence, kept.error(), self->eulaPresenter()->screen());
        self->accepted_ = true;
        self->eulaPresenter()->hide([weakSelf] {
            if (const auto step = std::static_pointer_cast<EULACoordinator>(weakSelf.lock())) step->complete(std::nullopt);
        });
    });
}

std::shared_ptr<EULAPresenter> EULACoordinator::eulaPresenter() {
    if (!eulaPresenter_) {
        const auto manager = VQSDKWindowManager::sharedManager();
        const auto container = manager->createNewNamedWindow(kWindowName);
        if (container && container->window()) {
            const auto main = manager->mainWindow();
            const auto mainWindow = main ? main->window() : nullptr;
            // The new window joins the main window's scene; without a main window it gets no
            // scene.
            container->window()->windowScene = mainWindow ? mainWindow->windowScene : nullptr;
        }
        eulaPresenter_ = EULAPresenter::create(container);
    }
    return *eulaPresenter_;
}

} // namespace vellicor
