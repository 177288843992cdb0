#pragma once

#include "VellicorApp/Feedback/MailViewPresenter.hpp"
#include "VellicorApp/Instrumentation/FeedbackPayload.hpp"

#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vellicor {

/// Prepares one feedback mail.
class MailViewPresenterFactory {
public:
    /// Gets the presenter, or null when the screen to present from has gone.
    using Completion = std::function<void(std::shared_ptr<MailViewPresenter>)>;

    /// When the device cannot send mail: an alert over `viewController` says
    /// so, nothing is uploaded, `completion` is never called, and the result
    /// is false. Otherwise true: a new contact UUID, and the upload of the
    /// app's log under it starts at once (whatever the user then does with
    /// the mail); once the upload has ended, `completion` gets on the main
    /// queue a presenter of a new mail screen filled with the feedback mail of
    /// the payload, presenting from `viewController` (held weakly meanwhile).
    /// The mail links to the uploaded log only when the service kept it. The
    /// wait is bounded by the upload request's time-out. Main thread only.
    static bool presenter(const std::shared_ptr<platform::ui::ViewController>& viewController,
                          const std::optional<FeedbackPayload>& feedbackPayload, Completion completion);
};

} // namespace vellicor
