#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/ViewController.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {

class MFMailComposeViewController;

/// How the mail screen was closed; the raw values are the platform's.
enum class MFMailComposeResult { cancelled = 0, saved = 1, sent = 2, failed = 3 };

/// The result's name as the event commands print it ("sent", ...).
PLATFORM_EXPORT std::string description(MFMailComposeResult result);

/// The error domain of a mail that could not be saved or sent, and its codes.
inline constexpr std::string_view kMFMailComposeErrorDomain = "MFMailComposeErrorDomain";
namespace MFMailComposeErrorCode {
inline constexpr long saveFailed = 0;
inline constexpr long sendFailed = 1;
} // namespace MFMailComposeErrorCode

/// Told once when the user closes the mail screen. The screen does not
/// dismiss itself: the delegate does, as on the platform.
class PLATFORM_EXPORT MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                const std::optional<Error>& error) = 0;
};

/// The system's mail screen: the app fills in recipients, subject and body
/// and presents it; the user (the `mail` event commands) may add recipients
/// and then sends, saves, cancels, or meets a failure.
///
/// The device sends mail while an account is set (`--mail-account ADDRESS`
/// or `mail account ADDRESS|none`); canSendMail() says so. Sending writes the
/// message (MailMessage.hpp, From the account, Date from the platform clock, a
/// new Message-ID) atomically as "<id>.eml" into the sandbox's "Mail/Outbox",
/// saving into "Mail/Drafts"; a write that fails finishes with `failed` and a
/// sendFailed or saveFailed error. Sending without a recipient is refused and
/// the screen stays.
///
/// Main thread only.
class PLATFORM_EXPORT MFMailComposeViewController : public ui::ViewController {
public:
    static std::shared_ptr<MFMailComposeViewController> create();

    /// Whether the device has a mail account to send from.
    static bool canSendMail();
    /// The account mail is sent from; none: the device cannot send mail.
    static std::optional<std::string> account();
    /// Sets (or, with none or an empty text, clears) the account.
    static void setAccount(std::optional<std::string> address);

    /// Held weakly.
    std::weak_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate;

    // What the app fills in; empty addresses are dropped.
    void setToRecipients(const std::vector<std::string>& recipients);
    void setCcRecipients(const std::vector<std::string>& recipients);
    void setBccRecipients(const std::vector<std::string>& recipients);
    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHTML);

    const std::vector<std::string>& toRecipients() const { return to_; }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    const std::string& subject() const { return subject_; }
    const std::string& body() const { return body_; }
    bool isHTML() const { return isHTML_; }

    // A user's hands -----------------------------------------------------------
    /// Adds a To recipient (an empty address is dropped: false).
    bool userAddsRecipient(const std::string& address);
    /// What a user's action did: the result given to the delegate (none when
    /// the screen refused it and stays), the file written, and a text saying so.
    struct Outcome {
        std::optional<MFMailComposeResult> result;
        std::optional<std::filesystem::path> file;
        std::string message;
    };
    Outcome userSends();
    Outcome userSaves();
    Outcome userCancels();
    /// The mail could not be sent (the network, say): `failed`, nothing written.
    Outcome userMeetsFailure();
    /// Whether the screen has finished (a result was given).
    bool hasFinished() const { return finished_; }

    std::string typeName() const override { return "MFMailComposeViewController"; }
    void loadView() override;

protected:
    MFMailComposeViewController() = default;

private:
    Outcome write(const std::filesystem::path& folder, MFMailComposeResult success, long failureCode);
    Outcome finish(MFMailComposeResult result, std::optional<Error> error, std::optional<std::filesystem::path> file,
                   std::string message);
    void refreshView();

    std::vector<std::string> to_;
    std::vector<std::string> cc_;
    std::vector<std::string> bcc_;
    std::string subject_;
    std::string body_;
    bool isHTML_ = false;
    bool finished_ = false;
};

} // namespace platform::system
