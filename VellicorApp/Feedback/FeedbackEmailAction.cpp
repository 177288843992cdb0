/*
 * Carries out the feedback launch action: it finds the active window's root controller, walks down
 * to its topmost controller and presents a new feedback navigation controller over it. Before
 * presenting, it checks whether a mail composer or a feedback screen is already showing; if one
 * is, it reports the action as shown without opening anything. Each early return calls the
 * completion itself, and the presentation path leaves that call to the result callback of
 * presentOnTop.
 */
#include "VellicorApp/Feedback/FeedbackEmailAction.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kFeedbackEmailActionTypeName = "FeedbackEmailAction";
} // namespace

void FeedbackEmailAction::execute(Completion completion) {
    // A null completion is replaced by ignoreOutcome, so the calls below never invoke an empty
    // function.
    if (!completion) completion = ignoreOutcome;
    const auto root = activeWindowRootViewController();
    // Log texts read by support tooling; keep verbatim.
    if (!root) {
        Logger::error("Can't find root view controller for active window. Failed to perform feedback email action.",
                      kFeedbackEmailActionTypeName);
        return completion(Outcome::refused("there is no window to show the feedback screens in."));
    }
    const auto top = platform::veltrane::VQSDKWindowContainer::topViewControllerWithRootViewController(root);
    // What it would open is on screen already.
    if (std::dynamic_pointer_cast<platform::system::MFMailComposeViewController>(top->presentedViewController()) ||
        std::dynamic_pointer_cast<platform::system::MFMailComposeViewController>(top)) {
        Logger::warning("Email composer is already on top. Ignoring feedback email action.", kFeedbackEmailActionTypeName);
        return completion(Outcome::shown());
    }
    if (isFeedbackViewController(*top)) {
        Logger::warning("Feedback view is already on top. Ignoring feedback email action.", kFeedbackEmailActionTypeName);
        return completion(Outcome::shown());
    }
    // The presentation is animated. The lambda takes ownership of the completion, so the
    // completion outlives this call until the result arrives.
    presentOnTop(top, instantiateFeedbackNavController(), true,
                 [completion = std::move(completion)](PresentationResult result) {
                     if (result) return completion(Outcome::shown());
                     // On failure, the error's localised description is logged and is also passed
                     // on as the refusal reason.
                     const auto reason = localizedDescription(result.error());
                     Logger::error("Failed to present the feedback screens: " + reason, kFeedbackEmailActionTypeName);
                     // Kept queued for the next chance.
                     completion(Outcome::refusedForNow(reason));
                 });
}

} // namespace vellicor
