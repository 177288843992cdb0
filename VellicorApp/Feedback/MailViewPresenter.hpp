#pragma once

#include "VellicorApp/Instrumentation/MailModel.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>

namespace vellicor {

/// Told once the mail screen has closed, with how it was closed.
class MailViewPresenterDelegate {
public:
    virtual ~MailViewPresenterDelegate() = default;
    virtual void didDismiss(platform::system::MFMailComposeResult result,
                            const std::optional<platform::Error>& error) = 0;
};

/// Owns one configured mail screen (recipients, subject and plain-text body
/// from a mail model; shown in the current context with a horizontal flip),
/// hears its result, closes it, and then tells its delegate. The screen to
/// present from is held weakly: the presenter never keeps it alive. The
/// caller keeps the presenter while the mail screen is up. Main thread only.
class MailViewPresenter : public platform::system::MFMailComposeViewControllerDelegate,
                          public std::enable_shared_from_this<MailViewPresenter> {
public:
    static std::shared_ptr<MailViewPresenter>
    create(const MailModel& model, const std::shared_ptr<platform::ui::ViewController>& presentingViewController,
           std::shared_ptr<platform::system::MFMailComposeViewController> mailComposeViewController);

    const std::shared_ptr<platform::system::MFMailComposeViewController>& mailComposeViewController() const {
        return mailComposeViewController_;
    }
    std::shared_ptr<platform::ui::ViewController> presentingViewController() const {
        return presentingViewController_.lock();
    }
    std::weak_ptr<MailViewPresenterDelegate> delegate;

    /// Closes the mail screen (animated); once it has gone, logs so and tells
    /// the delegate, if both the presenter and the delegate are still there.
    void mailComposeControllerDidFinish(platform::system::MFMailComposeViewController& controller,
                                        platform::system::MFMailComposeResult result,
                                        const std::optional<platform::Error>& error) override;

private:
    MailViewPresenter(std::shared_ptr<platform::system::MFMailComposeViewController> mailComposeViewController,
                      const std::shared_ptr<platform::ui::ViewController>& presentingViewController)
        : mailComposeViewController_(std::move(mailComposeViewController)),
          presentingViewController_(presentingViewController) {}

    std::shared_ptr<platform::system::MFMailComposeViewController> mailComposeViewController_;
    std::weak_ptr<platform::ui::ViewController> presentingViewController_;
};

} // namespace vellicor
