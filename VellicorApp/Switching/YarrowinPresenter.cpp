#include "VellicorApp/Switching/YarrowinPresenter.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "Platform/SDKs/Veltrane/VQLoginViewController.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kYarrowinPresenterLogType = "YarrowinPresenter";
}

std::shared_ptr<YarrowinPresenter> YarrowinPresenter::create(const std::shared_ptr<ViewController>& presentingViewController,
                                                             YarrowinAppType yarrowinAppType) {
    return std::shared_ptr<YarrowinPresenter>(new YarrowinPresenter(presentingViewController, yarrowinAppType));
}

platform::Error YarrowinPresenter::selectionCanceledError() { return platform::Error(kCancelDomain, kCancelCode); }

void YarrowinPresenter::bringMainWindowForward() const {
    const auto manager = platform::veltrane::VQSDKWindowManager::sharedManager();
    const auto active = manager->activeWindow();
    const auto auth = manager->authWindow();
    const auto presenting = presentingViewController_.lock();
    // The sign-in screen itself (the app's, or the SDK's own) stays in its window.
    const bool presentingIsSignIn =
        presenting && dynamic_cast<const platform::veltrane::VQLoginViewController*>(presenting.get()) != nullptr;
    if (active == auth && !presentingIsSignIn) manager->presentWindow(manager->mainWindow(), false, {});
}

void YarrowinPresenter::present(bool animated, Completion completion) {
    completionCallBack_ = std::move(completion);
    bringMainWindowForward();

    const auto form = viewController(yarrowinAppType_);
    form->setDelegate(shared_from_this());
    const auto navigation = NavigationController::create(form);
    navigation->navigationBar()->prefersLargeTitles = true;
    navigation->navigationItem().largeTitleDisplayMode = NavigationItem::LargeTitleDisplayMode::always;
    navigation->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    // Every navigation bar made from now on, not only this one.
    TitleTextAttributes largeTitle;
    largeTitle.font = Font::boldSystemFont(24.0);
    NavigationBar::appearance().largeTitleTextAttributes = largeTitle;

    std::weak_ptr<YarrowinPresenter> weakSelf = shared_from_this();
    presentOnTop(presentingViewController_.lock(), navigation, animated, [weakSelf](PresentationResult result) {
        if (result) return;
        const auto self = weakSelf.lock();
        if (!self) return;
        const auto reason = localizedDescription(result.error());
        Logger::error("Failed to present the site form: " + reason, kYarrowinPresenterLogType);
        if (const auto callback = self->completionCallBack_) {
            callback(platform::Error(kPresentationDomain, static_cast<long>(result.error()),
                                                      {{std::string(platform::kLocalizedDescriptionKey), reason}}));
        }
    });
}

void YarrowinPresenter::didFinishSelection(ViewController& /*viewController*/, bool /*shouldSwitch*/) {
    Logger::info("Yarrowin app didFinishSelection.", kYarrowinPresenterLogType);
    // The callback may release the presenter (its owner's work is done):
    // call a copy, with the presenter kept until it returns.
    const auto keep = shared_from_this();
    if (const auto callback = completionCallBack_) callback(std::nullopt);
}

void YarrowinPresenter::didDismissWithCancel(ViewController& /*viewController*/) {
    Logger::info("Yarrowin app didDismissWithCancel.", kYarrowinPresenterLogType);
    const auto keep = shared_from_this();
    if (const auto callback = completionCallBack_) callback(selectionCanceledError());
}

} // namespace vellicor
