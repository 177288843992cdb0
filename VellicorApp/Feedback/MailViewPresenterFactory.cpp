/*
 * Decides how a feedback mail comes about. With no mail account it shows an alert and returns
 * false. Otherwise it uploads the event log under a new contact UUID and returns true at once;
 * when the upload callback fires, it composes the mail for that UUID and hands a new presenter, or
 * null, to the completion.
 */
#include "VellicorApp/Feedback/MailViewPresenterFactory.hpp"

#include "VellicorApp/Community/HTTPClient.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/AppCenterLogUploader.hpp"
#include "VellicorApp/Instrumentation/EventLogMailComposer.hpp"

#include "Platform/Foundation/Uuid.hpp"
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using platform::system::MFMailComposeViewController;
using namespace platform::ui;

bool MailViewPresenterFactory::presenter(const std::shared_ptr<ViewController>& viewController,
                                         const std::optional<FeedbackPayload>& feedbackPayload, Completion completion) {
    if (!MFMailComposeViewController::canSendMail()) {
        auto alert = AlertController::create(std::nullopt, localized("EMAIL_NOT_ENABLED", "Email not cofigured"),
                                             AlertController::Style::alert);
        alert->addAction(AlertAction::create(localized("LABEL_OK", "Ok button action"), AlertAction::Style::defaultStyle));
        // The alert is shown and left for the user to close; a failure to present it is only
        // logged, and the caller still gets false.
        presentOnTop(viewController, alert, true, [](PresentationResult result) {
            if (!result) {
                Logger::error("Failed to present the mail alert: " + localizedDescription(result.error()),
                              "MailViewPresenterFactory");
            }
        });
        return false;
    }

    // One Uuid made for each call names both the upload and the mail, so the mail refers to the
    // log sent by this Send.
    const platform::Uuid contactUUID;
    // The log goes up now, whether or not the user then sends the mail; the
    // mail is written once the upload has ended, so that it links only to a
    // log the service kept.
    AppCenterLogUploader(contactUUID.uuidString(), std::make_shared<HTTPClient>())
        .sendLog(contactUUID.uuidString(),
                 [weakViewController = std::weak_ptr<ViewController>(viewController), contactUUID, feedbackPayload,
                  completion = std::move(completion)](bool kept) {
                     // The screen to present from is held weakly through the upload; if it has
                     // gone, the completion gets null and the caller clears its guard.
                     const auto presenting = weakViewController.lock();
                     if (!presenting) return completion(nullptr);
                     // kept, the upload's outcome, goes to the composer together with the UUID and
                     // the payload.
                     const EventLogMailComposer composer(AppContext::current()->mainBundle, contactUUID,
                                                         feedbackPayload, kept);
                     completion(MailViewPresenter::create(composer.mailModel(), presenting,
                                                          MFMailComposeViewController::create()));
                 });
    // True means the completion is still to come, from the upload's callback.
    return true;
}

} // namespace vellicor
