/*
 * Handles a page's request to download a record's file and show it. It checks the record id and
 * the screen, shows a progress overlay and asks the files fetcher for the file. Back on the main
 * thread it either previews the file through a FileShareSheetPresenter or answers with an error,
 * adding a native alert unless the page presents that error itself. The overlay and the presenter
 * are kept on the handler, and callbacks hold the handler weakly, answering with a generic
 * transport error when it has gone.
 */
#include "VellicorApp/Hybrid/FilesEventHandler.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

namespace {

constexpr const char* kFilesEventHandlerLogType = "FilesEventHandler";

// The generic answer for a lost screen or handler, carrying no underlying error.
NativeEventResult unknownFailure() { return std::unexpected(NetworkError::transport()); }

/// Errors the page presents itself get no native alert.
bool shouldAlert(const ParseableError& error) {
    const auto& wrapped = error.legacyError();
    // Only a legacy error whose wrapped error hybridShouldHandle accepts is left to the page; any
    // other kind, and a legacy case with no wrapped error, gets an alert.
    return !(error.kind() == ParseableError::Case::legacy && wrapped && hybridShouldHandle(*wrapped));
}

} // namespace

std::shared_ptr<FilesEventHandler> FilesEventHandler::create(
    std::weak_ptr<CommunityViewControllable> communityViewController, std::shared_ptr<FilesFetcher> filesFetcher) {
    return std::shared_ptr<FilesEventHandler>(
        new FilesEventHandler(std::move(communityViewController), std::move(filesFetcher)));
}

void FilesEventHandler::handle(const NativeEvent& event, NativeEventCompletion completion) {
    const auto recordID = platform::jsonString(event.attributes, "recordId");
    if (!recordID) {
        // A missing record id has its own error, unlike the transport errors used for every other
        // failure here.
        completion(std::unexpected(NetworkError::missionRecordID()));
        return;
    }
    const auto screen = communityViewController_.lock();
    if (!screen) {
        completion(unknownFailure());
        return;
    }
    auto progress = ProgressView::loadFromNib();
    progress->setMessageText(localized("DOWNLOAD_IN_PROGRESS", "File download in progress message description"));
    progress->show(*screen->viewController().view());
    // Only a weak reference is kept, so removeProgressView does nothing once the overlay has gone.
    progressView_ = progress;
    // The page's completion moves into the fetch callback; from here on it is answered from
    // fetchDidEnd, showFile or the handler-gone branches.
    filesFetcher_->fetchFile(
        *recordID, event.attributes,
        [weakSelf = weak_from_this(), completion = std::move(completion)](std::optional<platform::Url> url,
                                                                          std::optional<ParseableError> error) {
            // The fetch may end on any thread; the overlay and the preview are the main thread's.
            platform::MainQueue::async([weakSelf, completion, url = std::move(url), error = std::move(error)] {
                if (auto self = weakSelf.lock()) {
                    self->fetchDidEnd(url, error, completion);
                } else {
                    // Even with the handler gone, the page still gets an answer.
                    completion(unknownFailure());
                }
            });
        });
}

void FilesEventHandler::fetchDidEnd(const std::optional<platform::Url>& url, const std::optional<ParseableError>& error,
                                    const NativeEventCompletion& completion) {
    // Answering the page may release this handler.
    const auto self = shared_from_this();
    if (url) {
        const auto progress = progressView_.lock();
        // With no overlay left there is nothing to wait for, and the preview is requested at once.
        if (!progress) {
            showFile(*url, completion);
            return;
        }
        // The preview waits for the overlay's finishing step to call back; the handler is checked
        // again at that point, since it may have gone meanwhile.
        progress->finishProgress(false, [weakSelf = weak_from_this(), url = *url, completion] {
            if (auto handler = weakSelf.lock()) {
                handler->showFile(url, completion);
            } else {
                completion(unknownFailure());
            }
        });
        return;
    }
    // The page hears first; then the overlay goes and the user is told.
    completion(std::unexpected(NetworkError::transport(error)));
    removeProgressView();
    // A failure that carries no error gets no alert, only the page's answer.
    if (error && shouldAlert(*error)) showAlert(*error);
}

void FilesEventHandler::showFile(const platform::Url& url, const NativeEventCompletion& completion) {
    // Keeps the handler alive through present, whose failure path can run the completion before
    // present returns.
    const auto self = shared_from_this();
    const auto screen = communityViewController_.lock();
    if (!screen) {
        removeProgressView();
        completion(unknownFailure());
        return;
    }
    // Kept on the handler so the presenter outlives this call; showing another file replaces the
    // previous presenter.
    shareSheetPresenter_ = FileShareSheetPresenter::create(url, screen->viewController().shared_from_this());
    // Success is reported only once the user dismisses the preview, not when it appears.
    shareSheetPresenter_->present({}, true, [completion](bool dismissed) {
        if (dismissed) {
            completion(platform::Json{{"message", "Success"}});
            return;
        }
        Logger::error("Failed to show the file preview: the screen cannot present it.", kFilesEventHandlerLogType);
        completion(unknownFailure());
    });
    // The overlay is hidden as soon as the preview is requested, whether or not it ends up shown.
    removeProgressView();
}

void FilesEventHandler::showAlert(const ParseableError& error) {
    const auto screen = communityViewController_.lock();
    if (!screen) return;
    auto alert = platform::ui::AlertController::create(std::nullopt, localizedDescription(error),
                                                       platform::ui::AlertController::Style::alert);
    alert->addAction(platform::ui::AlertAction::create(localized("LABEL_OK", "Ok button action"),
                                                       platform::ui::AlertAction::Style::defaultStyle));
    platform::ui::presentOnTop(screen->viewController().shared_from_this(), alert, true,
                               [](platform::ui::PresentationResult shown) {
                                   // A refused alert is only logged, because the page has already
                                   // been answered.
                                   if (shown) return;
                                   Logger::error("Failed to show the file alert: " + localizedDescription(shown.error()),
                                                 kFilesEventHandlerLogType);
                               });
}

void FilesEventHandler::removeProgressView() {
    if (auto progress = progressView_.lock()) progress->hide();
}

} // namespace vellicor
