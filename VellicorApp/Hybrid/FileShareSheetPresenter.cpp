/*
 * Wraps one file URL in a preview controller and presents it over the presenting screen, turning
 * what happens to the preview into one boolean callback. create points the preview's data source
 * and delegate back at the presenter. present stores the completion and asks for an on-top
 * presentation. A refused presentation and the preview's dismissal both end in finish, which runs
 * the stored completion at most once.
 */
#include "VellicorApp/Hybrid/FileShareSheetPresenter.hpp"

#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using platform::ui::PreviewController;
using platform::ui::ViewController;

std::shared_ptr<FileShareSheetPresenter> FileShareSheetPresenter::create(
    platform::Url previewItem, const std::shared_ptr<ViewController>& presentingViewController) {
    auto presenter = std::shared_ptr<FileShareSheetPresenter>(
        new FileShareSheetPresenter(std::move(previewItem), presentingViewController));
    // Wired here rather than in the constructor, because a shared pointer to the presenter exists
    // only once construction is done.
    presenter->previewController_->setDataSource(presenter);
    presenter->previewController_->setDelegate(presenter);
    return presenter;
}

FileShareSheetPresenter::FileShareSheetPresenter(platform::Url previewItem,
                                                 const std::shared_ptr<ViewController>& presentingViewController)
    : previewController_(PreviewController::create()), previewItem_(std::move(previewItem)),
      presentingViewController_(presentingViewController) {}

void FileShareSheetPresenter::present(platform::ui::Rect /*sourceRect*/, bool animated,
                                      std::function<void(bool)> completion) {
    // Stored before the screen check so that the early finish(false) finds it and reports the
    // failure.
    completionHandler_ = std::move(completion);
    const auto screen = presentingViewController_.lock();
    if (!screen) return finish(false);
    platform::ui::presentOnTop(screen, previewController_, animated,
                               [weakSelf = weak_from_this()](platform::ui::PresentationResult shown) {
                                   // A preview that is shown reports when it goes.
                                   if (shown) return;
                                   // The callback holds the presenter weakly so a pending
                                   // presentation does not keep it alive; if it is already gone,
                                   // nobody is told of the refusal.
                                   if (const auto self = weakSelf.lock()) self->finish(false);
                               });
}

void FileShareSheetPresenter::finish(bool dismissed) {
    // Once: the completion may release this presenter.
    auto completion = std::move(completionHandler_);
    // A moved-from std::function is not guaranteed to be empty, so it is reset explicitly; a later
    // dismissal after a refusal then finds nothing to run.
    completionHandler_ = nullptr;
    if (completion) completion(dismissed);
}

// Always one item, so previewItemAt can only be asked for index 0 and ignores the index.
long FileShareSheetPresenter::numberOfPreviewItems(PreviewController& /*controller*/) { return 1; }

platform::Url FileShareSheetPresenter::previewItemAt(PreviewController& /*controller*/, long /*index*/) {
    return previewItem_;
}

void FileShareSheetPresenter::previewControllerDidDismiss(PreviewController& /*controller*/) { finish(true); }

} // namespace vellicor
