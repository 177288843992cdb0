/*
 * Builds one mail composer from a mail model and passes its outcome to a delegate once the
 * composer has gone. create points the composer's delegate back at the presenter and fills in the
 * recipients, bcc, subject and body. When the composer finishes, the presenter dismisses it and
 * tells its delegate from the dismissal's completion, so the delegate hears about it only after
 * the screen has closed.
 */
#include "VellicorApp/Feedback/MailViewPresenter.hpp"

#include "VellicorApp/Core/Logger.hpp"

namespace vellicor {

using platform::system::MFMailComposeResult;
using platform::system::MFMailComposeViewController;

std::shared_ptr<MailViewPresenter>
MailViewPresenter::create(const MailModel& model, const std::shared_ptr<platform::ui::ViewController>& presentingViewController,
                          std::shared_ptr<MFMailComposeViewController> mailComposeViewController) {
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    auto presenter = std::shared_ptr<MailViewPresenter>(
        new MailViewPresenter(std::move(mailComposeViewController), presentingViewController));
    auto& composer = *presenter->mailComposeViewController_;
    composer.mailComposeDelegate = presenter;
    composer.modalPresentationStyle = platform::ui::ModalPresentationStyle::currentContext;
    composer.modalTransitionStyle = platform::ui::ModalTransitionStyle::flipHorizontal;
    composer.setToRecipients(model.mailTo);
    // Missing optional fields become empty: no bcc, an empty subject and an empty body; false
    // marks the body as plain text rather than HTML.
    composer.setBccRecipients(model.mailBcc.value_or(std::vector<std::string>{}));
    composer.setSubject(model.subject.value_or(""));
    composer.setMessageBody(model.body.value_or(""), false);
    return presenter;
}

void MailViewPresenter::mailComposeControllerDidFinish(MFMailComposeViewController& controller,
                                                       MFMailComposeResult result,
                                                       const std::optional<platform::Error>& error) {
    // The presenter is held weakly here: whoever keeps it decides how long it
    // waits for the screen to go.
    std::weak_ptr<MailViewPresenter> weakSelf = weak_from_this();
    controller.dismiss(true, [weakSelf, result, error] {
        // Log text read by support tooling; keep verbatim.
        Logger::info("Successfully dismiss email composer.", "MailViewPresenter");
        auto self = weakSelf.lock();
        // If the owner dropped the presenter before the dismissal animation ended, the delegate
        // hears nothing.
        if (!self) return;
        if (auto delegate = self->delegate.lock()) delegate->didDismiss(result, error);
    });
}

} // namespace vellicor
