/*
 * A link action looks for the top-most community screen in a navigation stack it holds weakly. It
 * hands that screen the URL and the completion, so the screen's answer ends the action.
 */
#include "VellicorApp/Shell/URLLinkAction.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"

#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

std::shared_ptr<URLLinkAction>
URLLinkAction::create(std::optional<platform::Url> url,
                      const std::shared_ptr<platform::ui::NavigationController>& navigationController) {
    return std::shared_ptr<URLLinkAction>(new URLLinkAction(std::move(url), navigationController));
}

std::shared_ptr<CommunityViewControllable> URLLinkAction::communityScreenOnTop() const {
    const auto navigation = navigationController_.lock();
    if (!navigation) return nullptr;
    const auto& stack = navigation->viewControllers();
    // Walks from the top of the stack down, so any other controller above a community screen is
    // passed over; for example, [community, browser] returns the community screen.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto screen = std::dynamic_pointer_cast<CommunityViewControllable>(*it)) return screen;
    }
    return nullptr;
}

// The log texts below are read by support tooling; keep them verbatim.

void URLLinkAction::execute(Completion completion) {
    // An empty completion is replaced so every branch below can call it without a check.
    if (!completion) completion = ignoreOutcome;
    const auto screen = communityScreenOnTop();
    // The screen is checked before the URL, so with no screen even an action without a URL is
    // refused only for now.
    if (!screen) {
        Logger::error("Top view controller is not a CommunityViewControllable. Failed to perform deeplink action.",
                      "URLLinkAction");
        return completion(Outcome::refusedForNow("there is no community screen to open it in."));
    }
    if (!url_) {
        Logger::error("Failed to handle link-action flow!", "URLLinkAction");
        return completion(Outcome::refused("the action has no link."));
    }
    screen->openURL(*url_, std::move(completion));
}

} // namespace vellicor
