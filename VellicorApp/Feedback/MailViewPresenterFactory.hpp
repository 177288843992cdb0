#pragma once

#include "VellicorApp/Feedback/MailViewPresenter.hpp"
#include "VellicorApp/Instrumentation/FeedbackPayload.hpp"

#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>

namespace vellicor {

/// Prepares one feedback mail.
class MailViewPresenterFactory {
public:
    /// When the device cannot send mail: an alert over `viewController` says
    /// so, nothing is uploaded, and the result is none. Otherwise: a new
    /// contact UUID; the upload of the app's log under it starts at once
    /// (whatever the user then does with the mail); and a presenter of a new
    /// mail screen filled with the feedback mail of the payload, presenting
    /// from `viewController`. Main thread only.
    static std::shared_ptr<MailViewPresenter> presenter(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                                        const std::optional<FeedbackPayload>& feedbackPayload);
};

} // namespace vellicor
