/*
 * Presents the site picker and relays its outcome to one stored completion. present() keeps the
 * completion and installs itself as the picker's delegate. didFinishSelection reports no error,
 * didDismissWithCancel reports the cancellation error, and a refused presentation reports the
 * platform's error through presentPicker.
 */
#include "VellicorApp/Switching/SwitchCommunityPresenter.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Switching/SiteSwitching.hpp"
#include "VellicorApp/Switching/SwitchCommunityHostingViewController.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kSwitchCommunityPresenterLogType = "SwitchCommunityPresenter";
}

std::shared_ptr<SwitchCommunityPresenter> SwitchCommunityPresenter::create(
    const std::shared_ptr<ViewController>& presentingViewController) {
    return std::shared_ptr<SwitchCommunityPresenter>(new SwitchCommunityPresenter(presentingViewController));
}

void SwitchCommunityPresenter::present(bool animated, Completion completion) {
    // A second present() replaces the first completion, so only the latest caller hears the
    // outcome.
    completionCallBack_ = std::move(completion);
    bringMainWindowForward(presentingViewController_.lock());

    const auto picker = instantiateSwitchCommunityHostingViewController();
    // The picker keeps this delegate weakly. The presenter's own owner must hold it for these
    // callbacks to arrive.
    picker->setDelegate(shared_from_this());
    picker->modalPresentationStyle = ModalPresentationStyle::fullScreen;

    std::weak_ptr<SwitchCommunityPresenter> weakSelf = shared_from_this();
    presentPicker(presentingViewController_.lock(), picker, animated, "site picker", kSwitchCommunityPresenterLogType, kPresentationDomain,
                  [weakSelf](const platform::Error& error) {
                      const auto self = weakSelf.lock();
                      if (!self) return;
                      if (const auto callback = self->completionCallBack_) callback(error);
                  });
}

void SwitchCommunityPresenter::didFinishSelection(ViewController& /*viewController*/, bool /*shouldSwitch*/) {
    // Log text read by support tooling; keep verbatim.
    Logger::info("Sandbox switching didFinishSelection.", kSwitchCommunityPresenterLogType);
    // The callback may release the presenter (its owner's work is done):
    // call a copy, with the presenter kept until it returns.
    const auto keep = shared_from_this();
    if (const auto callback = completionCallBack_) callback(std::nullopt);
}

void SwitchCommunityPresenter::didDismissWithCancel(ViewController& /*viewController*/) {
    Logger::info("Sandbox switching didDismissWithCancel.", kSwitchCommunityPresenterLogType);
    const auto keep = shared_from_this();
    // The outcome is reported the same way as a finished selection, only with the cancellation
    // error in place of no error.
    if (const auto callback = completionCallBack_) callback(selectionCanceledError());
}

} // namespace vellicor
