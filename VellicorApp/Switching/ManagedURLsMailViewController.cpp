/*
 * Composes the rules-export mail and shows the system mail screen filled with it.
 * managedURLsExportBody turns the rules into text, and managedURLsExportMail adds a subject and an
 * empty recipient. makeViewController fills a composer from that mail. The coordinator from
 * makeCoordinator starts without a presentation closure; makeViewController gives it the context's
 * dismiss before making it the delegate. When the mail screen finishes, the coordinator stores the
 * result or error in the shared binding, closes the screen and reports a failed mail on the editor
 * screen.
 */
#include "VellicorApp/Switching/ManagedURLsMailViewController.hpp"

#include "VellicorApp/Community/ManagedURLType.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include <vector>

namespace vellicor {

using platform::system::MFMailComposeViewController;

namespace {

// Joins with ", \n" between items only: {"a", "b"} gives "a, \nb", one item gives it alone, and
// none gives "".
std::string joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const auto& pattern : patterns) {
        if (!text.empty()) text += ", \n";
        text += pattern;
    }
    return text;
}

} // namespace

std::string managedURLsExportBody(const ManagedURLs* rules) {
    // Used for every list when rules is null, so each heading is followed by empty text.
    static const std::vector<std::string> none;
    std::string body = "** Default Behavior for External URLs **\n";
    // Without rules the title is empty, but the line still ends with " \n".
    body += rules ? localizedTitle(managedURLType(rules->defaultBehavior())) : std::string();
    body += " \n";
    body += "\n\n** In App Browser URLs **\n" + joined(rules ? rules->inAppBrowser() : none);
    body += "\n\n** Open Within App URLs **\n" + joined(rules ? rules->withinApp() : none);
    body += "\n\n** Open In External Browser URLs **\n" + joined(rules ? rules->externalBrowser() : none);
    body += "\n\n** Open In Internal Browser URLs **\n" + joined(rules ? rules->inAppSharedCookieBrowser() : none);
    return body;
}

MailModel managedURLsExportMail() {
    const auto rules = AppContext::current()->managedURLs();
    MailModel mail;
    // The To list holds one empty address, not none.
    mail.mailTo = {""};
    mail.subject = "Export URLs from Ostrel Yarrowin app";
    mail.body = managedURLsExportBody(rules.get());
    return mail;
}

void ManagedURLsMailViewController::Coordinator::mailComposeControllerDidFinish(
    MFMailComposeViewController&, platform::system::MFMailComposeResult result,
    const std::optional<platform::Error>& error) {
    // Kept for whoever wants it.
    if (error) {
        // When an error comes, it is stored instead of the result.
        result_.set(ManagedURLsMailResult(*error));
    } else {
        result_.set(ManagedURLsMailResult(result));
    }
    // The screen closes before any failure is reported.
    if (presentation_) presentation_();
    // Neither in the outbox nor in the drafts: said once the mail screen goes.
    if (result == platform::system::MFMailComposeResult::failed) {
        tellNotKept(UserWrite::rulesExportMail,
                    error ? WriteError{*error} : writeError("The mail screen gave no reason."), screen_.lock());
    }
}

std::shared_ptr<void> ManagedURLsMailViewController::makeCoordinator() {
    // The empty presentation is replaced in makeViewController once the context's dismiss is
    // known.
    return std::make_shared<Coordinator>(std::function<void()>{}, result_, screen_);
}

std::shared_ptr<platform::ui::ViewController> ManagedURLsMailViewController::makeViewController(
    const Context& context) {
    auto composer = MFMailComposeViewController::create();
    composer->modalPresentationStyle = platform::ui::ModalPresentationStyle::currentContext;
    const auto mail = managedURLsExportMail();
    composer->setToRecipients(mail.mailTo);
    composer->setSubject(mail.subject.value_or(""));
    composer->setMessageBody(mail.body.value_or(""), false);
    // Without a coordinator in the context, the composer gets no delegate, and how it ended is
    // never stored.
    if (auto coordinator = std::static_pointer_cast<Coordinator>(context.coordinator)) {
        coordinator->setPresentation(context.dismiss);
        composer->mailComposeDelegate = coordinator;
    }
    return composer;
}

} // namespace vellicor
