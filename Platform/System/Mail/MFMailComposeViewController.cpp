/*
 * Implements the mail-compose screen and the user actions that close it. The app's setters store
 * recipients, subject and body, and refreshView copies them into labels and a text view once the
 * view is loaded. Sending or saving goes through write(), which needs a process-wide account and
 * the sandbox root, renders a MailMessage and stores it atomically as a .eml file. Every action
 * that closes the screen ends in finish(), which marks the screen finished, tells the weakly held
 * delegate and returns an Outcome describing the result.
 */
#include "Platform/System/Mail/MFMailComposeViewController.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/System/Mail/MailMessage.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/TextView.hpp"

#include <algorithm>
#include <mutex>

namespace platform::system {

namespace {

// The account is set by the command line or an event and read as mail screens
// are made; one guard keeps the two apart.
std::mutex accountMutex;
// Shared by every mail screen; none means the device cannot send, and canSendMail() reads only
// this.
std::optional<std::string> accountAddress;

// Keeps order and duplicates and drops only empty strings; for example {"a", "", "a"} becomes
// {"a", "a"}.
std::vector<std::string> withoutEmpty(const std::vector<std::string>& list) {
    std::vector<std::string> kept;
    std::copy_if(list.begin(), list.end(), std::back_inserter(kept), [](const auto& s) { return !s.empty(); });
    return kept;
}

// Joins items with ", ", so {"a", "b"} gives "a, b" and an empty list gives "".
std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const auto& item : list) text += (text.empty() ? "" : ", ") + item;
    return text;
}

constexpr const char* kToLabel = "MailCompose.to";
constexpr const char* kCcLabel = "MailCompose.cc";
constexpr const char* kBccLabel = "MailCompose.bcc";
constexpr const char* kSubjectLabel = "MailCompose.subject";
constexpr const char* kBodyView = "MailCompose.body";

} // namespace

// The trailing return covers a value outside the four enumerators, which a cast can produce.
std::string description(MFMailComposeResult result) {
    switch (result) {
    case MFMailComposeResult::cancelled:
        return "cancelled";
    case MFMailComposeResult::saved:
        return "saved";
    case MFMailComposeResult::sent:
        return "sent";
    case MFMailComposeResult::failed:
        return "failed";
    }
    return "failed";
}

std::shared_ptr<MFMailComposeViewController> MFMailComposeViewController::create() {
    return ui::makeController<MFMailComposeViewController>();
}

bool MFMailComposeViewController::canSendMail() { return account().has_value(); }

std::optional<std::string> MFMailComposeViewController::account() {
    std::lock_guard lock(accountMutex);
    return accountAddress;
}

void MFMailComposeViewController::setAccount(std::optional<std::string> address) {
    std::lock_guard lock(accountMutex);
    // An empty address is stored as none, so canSendMail() reports false for it just as it does
    // after clearing.
    accountAddress = address && !address->empty() ? std::move(address) : std::nullopt;
}

void MFMailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    to_ = withoutEmpty(recipients);
    refreshView();
}

void MFMailComposeViewController::setCcRecipients(const std::vector<std::string>& recipients) {
    cc_ = withoutEmpty(recipients);
    refreshView();
}

void MFMailComposeViewController::setBccRecipients(const std::vector<std::string>& recipients) {
    bcc_ = withoutEmpty(recipients);
    refreshView();
}

void MFMailComposeViewController::setSubject(std::string subject) {
    subject_ = std::move(subject);
    refreshView();
}

void MFMailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    body_ = std::move(body);
    isHTML_ = isHTML;
    refreshView();
}

bool MFMailComposeViewController::userAddsRecipient(const std::string& address) {
    if (address.empty()) return false;
    // Unlike the setters, this appends to the To list, keeping the addresses the app set.
    to_.push_back(address);
    refreshView();
    return true;
}

MFMailComposeViewController::Outcome MFMailComposeViewController::userSends() {
    // A refusal calls neither finish() nor the delegate, so hasFinished() stays false and the
    // screen remains open.
    if (to_.empty() && cc_.empty() && bcc_.empty()) return Outcome{std::nullopt, std::nullopt, "not sent: no recipient"};
    return write("Outbox", MFMailComposeResult::sent, MFMailComposeErrorCode::sendFailed);
}

MFMailComposeViewController::Outcome MFMailComposeViewController::userSaves() {
    return write("Drafts", MFMailComposeResult::saved, MFMailComposeErrorCode::saveFailed);
}

MFMailComposeViewController::Outcome MFMailComposeViewController::userCancels() {
    return finish(MFMailComposeResult::cancelled, std::nullopt, std::nullopt, "cancelled");
}

// Always reports the sendFailed code and writes no file.
MFMailComposeViewController::Outcome MFMailComposeViewController::userMeetsFailure() {
    Error error(std::string(kMFMailComposeErrorDomain), MFMailComposeErrorCode::sendFailed,
                {{std::string(kLocalizedDescriptionKey), "The mail could not be sent."}});
    return finish(MFMailComposeResult::failed, std::move(error), std::nullopt, "failed");
}

MFMailComposeViewController::Outcome MFMailComposeViewController::write(const std::filesystem::path& folder,
                                                                        MFMailComposeResult success,
                                                                        long failureCode) {
    // The account and sandbox root are read once, at the start. The account is checked before the
    // data folder, so a device with neither reports only the missing account.
    const auto from = account();
    const auto root = Sandbox::root();
    const auto failed = [&](const std::string& reason) {
        Error error(std::string(kMFMailComposeErrorDomain), failureCode,
                    {{std::string(kLocalizedDescriptionKey), reason}});
        return finish(MFMailComposeResult::failed, std::move(error), std::nullopt, "failed: " + reason);
    };
    if (!from) return failed("No mail account is set up.");
    if (!root) return failed("The app has no data folder.");

    const auto id = Uuid().uuidString();
    // The Message-ID domain is whatever follows the last '@' in the account: "name@host" gives
    // "<uuid>@host", and an account with no '@' gives "<uuid>@localhost".
    const auto at = from->rfind('@');
    MailMessage message;
    message.from = *from;
    message.to = to_;
    message.cc = cc_;
    message.bcc = bcc_;
    message.subject = subject_;
    message.body = body_;
    message.isHTML = isHTML_;
    message.date = now();
    message.messageId = id + "@" + (at == std::string::npos ? std::string("localhost") : from->substr(at + 1));

    const auto directory = *root / "Mail" / folder;
    const auto path = directory / (id + ".eml");
    auto& files = FileManager::defaultManager();
    // The folder is created before each write; if this fails, nothing is written, and the result
    // is failed with that error's description.
    if (auto made = files.createDirectory(directory); !made) return failed(made.error().localizedDescription());
    const auto text = renderMailMessage(message);
    if (auto written = files.writeAtomically(path, dataFromString(text)); !written) {
        return failed(written.error().localizedDescription());
    }
    // The returned path is relative to the sandbox root, for example Mail/Outbox/<uuid>.eml, and
    // the message then reads "sent (Mail/Outbox/<uuid>.eml)".
    const auto relative = std::filesystem::path("Mail") / folder / path.filename();
    return finish(success, std::nullopt, relative, system::description(success) + " (" + relative.string() + ")");
}

MFMailComposeViewController::Outcome MFMailComposeViewController::finish(MFMailComposeResult result,
                                                                         std::optional<Error> error,
                                                                         std::optional<std::filesystem::path> file,
                                                                         std::string message) {
    // Set before the delegate runs, so a delegate that checks hasFinished() already sees true.
    // shared_from_this needs the screen to be owned by a shared_ptr, as create() arranges.
    finished_ = true;
    // The delegate may dismiss and release this screen; keep it alive until the call returns.
    auto self = shared_from_this();
    if (auto delegate = mailComposeDelegate.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
    return Outcome{result, std::move(file), std::move(message)};
}

// The four labels sit 40 points apart, starting at y = 60 (60, 100, 140, 180). The body then
// starts at y = 220 and fills the screen down to 16 points above the bottom.
void MFMailComposeViewController::loadView() {
    auto root = ui::View::create(ui::Rect{{0, 0}, ui::kScreenSize});
    root->accessibilityIdentifier = "MailCompose";
    double y = 60;
    for (const char* identifier : {kToLabel, kCcLabel, kBccLabel, kSubjectLabel}) {
        auto label = ui::Label::create({}, ui::Rect{{16, y}, {ui::kScreenSize.width - 32, 32}});
        label->accessibilityIdentifier = identifier;
        root->addSubview(label);
        y += 40;
    }
    auto body = ui::TextView::create(ui::Rect{{16, y}, {ui::kScreenSize.width - 32, ui::kScreenSize.height - y - 16}});
    body->accessibilityIdentifier = kBodyView;
    root->addSubview(body);
    setView(root);
    // Values set before the view loaded show up only through this call.
    refreshView();
}

void MFMailComposeViewController::refreshView() {
    auto root = viewIfLoaded();
    // Setters called before the view loads only store their values; loadView picks them up later.
    if (!root) return;
    for (const auto& subview : root->subviews()) {
        const auto& identifier = subview->accessibilityIdentifier;
        // A subview is matched by both its type and its identifier, so any other subviews added to
        // the root are left untouched.
        if (auto label = std::dynamic_pointer_cast<ui::Label>(subview)) {
            if (identifier == kToLabel) label->text = "To: " + joined(to_);
            else if (identifier == kCcLabel) label->text = "Cc: " + joined(cc_);
            else if (identifier == kBccLabel) label->text = "Bcc: " + joined(bcc_);
            else if (identifier == kSubjectLabel) label->text = "Subject: " + subject_;
        } else if (auto text = std::dynamic_pointer_cast<ui::TextView>(subview); text && identifier == kBodyView) {
            text->text = body_;
        }
    }
}

} // namespace platform::system
