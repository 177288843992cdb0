/*
 * Shows a site form in a full-screen navigation controller and passes the form's outcome to one
 * stored completion. present stores the completion, builds the form for the app type, makes the
 * presenter its delegate and hands the navigation to presentPicker. The two delegate methods call
 * that completion: no error for a finished selection, the cancellation error for a cancel. Calling
 * present again replaces the stored completion.
 */
#include "VellicorApp/Switching/YarrowinPresenter.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Switching/SiteSwitching.hpp"
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kYarrowinPresenterLogType = "YarrowinPresenter";
}

std::shared_ptr<YarrowinPresenter> YarrowinPresenter::create(const std::shared_ptr<ViewController>& presentingViewController,
                                                             YarrowinAppType yarrowinAppType) {
    return std::shared_ptr<YarrowinPresenter>(new YarrowinPresenter(presentingViewController, yarrowinAppType));
}

// The vellicor:: qualifier is needed: unqualified, the name would find this static member and call
// itself forever.
platform::Error YarrowinPresenter::selectionCanceledError() { return vellicor::selectionCanceledError(); }

void YarrowinPresenter::present(bool animated, Completion completion) {
    completionCallBack_ = std::move(completion);
    bringMainWindowForward(presentingViewController_.lock());

    const auto form = viewController(yarrowinAppType_);
    // shared_from_this works here because create is the only way to build a presenter, so one is
    // always owned by a shared_ptr.
    form->setDelegate(shared_from_this());
    const auto navigation = NavigationController::create(form);
    navigation->navigationBar()->prefersLargeTitles = true;
    navigation->navigationItem().largeTitleDisplayMode = NavigationItem::LargeTitleDisplayMode::always;
    navigation->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    // Every navigation bar made from now on, not only this one.
    TitleTextAttributes largeTitle;
    largeTitle.font = Font::boldSystemFont(24.0);
    NavigationBar::appearance().largeTitleTextAttributes = largeTitle;

    // A weak capture keeps the pending presentation from holding the presenter alive; if the
    // presenter is gone by then, a refusal is dropped.
    std::weak_ptr<YarrowinPresenter> weakSelf = shared_from_this();
    presentPicker(presentingViewController_.lock(), navigation, animated, "site form", kYarrowinPresenterLogType, kPresentationDomain,
                  [weakSelf](const platform::Error& error) {
                      const auto self = weakSelf.lock();
                      if (!self) return;
                      if (const auto callback = self->completionCallBack_) callback(error);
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
    // The same guard as in didFinishSelection; only the value passed differs.
    if (const auto callback = completionCallBack_) callback(selectionCanceledError());
}

} // namespace vellicor
