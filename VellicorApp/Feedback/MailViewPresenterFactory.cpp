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

std::shared_ptr<MailViewPresenter> MailViewPresenterFactory::presenter(
    const std::shared_ptr<ViewController>& viewController, const std::optional<FeedbackPayload>& feedbackPayload) {
    if (!MFMailComposeViewController::canSendMail()) {
        auto alert = AlertController::create(std::nullopt, localized("EMAIL_NOT_ENABLED", "Email not cofigured"),
                                             AlertController::Style::alert);
        alert->addAction(AlertAction::create(localized("LABEL_OK", "Ok button action"), AlertAction::Style::defaultStyle));
        presentOnTop(viewController, alert, true, [](PresentationResult result) {
            if (!result) {
                Logger::error("Failed to present the mail alert: " + localizedDescription(result.error()),
                              "MailViewPresenterFactory");
            }
        });
        return nullptr;
    }

    const platform::Uuid contactUUID;
    const EventLogMailComposer composer(AppContext::current()->mainBundle, contactUUID, feedbackPayload);
    // The log goes up now, whether or not the user then sends the mail.
    AppCenterLogUploader(contactUUID.uuidString(), std::make_shared<HTTPClient>()).sendLog(contactUUID.uuidString());
    return MailViewPresenter::create(composer.mailModel(), viewController, MFMailComposeViewController::create());
}

} // namespace vellicor
