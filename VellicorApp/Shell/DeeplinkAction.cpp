#include "VellicorApp/Shell/DeeplinkAction.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"
#include "VellicorApp/Push/NotificationParser.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"

namespace vellicor {

std::shared_ptr<DeeplinkAction>
DeeplinkAction::create(const platform::Json& userInfo,
                       const std::shared_ptr<platform::ui::NavigationController>& navigationController) {
    auto pageRef = NotificationParser::deeplinkPageRef(userInfo);
    auto notificationID = NotificationParser::notificationID(userInfo);
    return create(NotificationParser::deeplinkURL(userInfo), std::move(pageRef), std::move(notificationID),
                  navigationController);
}

std::shared_ptr<DeeplinkAction>
DeeplinkAction::create(std::optional<platform::Url> url, std::optional<std::string> pageRef,
                       std::optional<std::string> notificationID,
                       const std::shared_ptr<platform::ui::NavigationController>& navigationController) {
    return std::shared_ptr<DeeplinkAction>(
        new DeeplinkAction(std::move(url), std::move(pageRef), std::move(notificationID), navigationController));
}

void DeeplinkAction::execute(Completion completion) {
    if (!completion) completion = ignoreOutcome;
    const auto screen = communityScreenOnTop();
    if (!screen) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Top view controller is not a CommunityViewControllable. Failed to perform deeplink action.",
                      "DeeplinkAction");
        // It stays queued for a screen to open it in.
        return completion(Outcome::refusedForNow("there is no community screen to open it in."));
    }
    // Read only once the user has seen it: a target nothing showed leaves its
    // notification unread, for another tap. The action lives until then (the
    // record may wait for a new screen's web app); the screen, which may hold
    // this answer, is held weakly. The mark goes out for the user the target
    // was opened for: one who signed out while it came up leaves it unread,
    // and the next user's session never marks it.
    auto self = std::static_pointer_cast<DeeplinkAction>(shared_from_this());
    std::weak_ptr<CommunityViewControllable> weakScreen = screen;
    auto opened = [self, weakScreen, session = UserSession::current(),
                   completion = std::move(completion)](Outcome outcome) {
        self->answer(std::move(outcome), weakScreen, session, completion);
    };
    if (pageRef_) return screen->openRecord(*pageRef_, std::move(opened));
    URLLinkAction::execute(std::move(opened));
}

void DeeplinkAction::answer(Outcome outcome, const std::weak_ptr<CommunityViewControllable>& screen,
                            const UserSession::Token& session, const Completion& completion) {
    std::move(outcome).match(
        [&] { markNotificationRead(screen.lock(), session, completion); },
        [&](HeldOutcome later) {
            // It waits to show: the action is done with the queue, and the
            // notification is marked read once (if ever) it shows.
            Logger::info("The notification's " + targetName() + " waits to show; it is marked read once it does.",
                         "DeeplinkAction");
            const Hold shown("The notification's " + targetName());
            completion(shown.outcome());
            auto self = std::static_pointer_cast<DeeplinkAction>(shared_from_this());
            std::move(later).whenSettled([self, screen, session, shown](FinalOutcome settled) {
                self->answer(std::move(settled), screen, session,
                             [shown](Outcome outcome) { shown.settle(std::move(outcome)); });
            });
        },
        [&](const Refusal& refusal) {
            Logger::error("The " + targetName() + " was not shown; its notification stays unread.", "DeeplinkAction");
            completion(FinalOutcome::refused(refusal));
        });
}

std::string DeeplinkAction::targetName() const { return pageRef_ ? "record" : "link"; }

void DeeplinkAction::markNotificationRead(const std::shared_ptr<CommunityViewControllable>& screen,
                                          const UserSession::Token& session, const Completion& completion) {
    if (!UserSession::isCurrent(session)) {
        Logger::info("The " + targetName() + "'s user signed out before it showed; its notification stays unread.",
                     "DeeplinkAction");
        return completion(Outcome::shown());
    }
    // A target that waited may show once a gate has come up over the app
    // (the required update's alert comes at the end of the tap's launch
    // step): nobody sees it behind the gate. The mark takes the path of
    // commands from outside, which holds it until the gates are down and
    // drops it with the session. The action itself ran with no gate up, so
    // a target shown at once is marked at once.
    std::weak_ptr<CommunityViewControllable> weakScreen = screen;
    auto self = std::static_pointer_cast<DeeplinkAction>(shared_from_this());
    (void)submitInboundCommand(
        InboundCommandKind::notificationTap,
        {[self, weakScreen, completion] {
             // Only a signed-in user's push manager can mark a notification
             // read; without one nothing is marked and the screen is left as it is.
             const auto manager = AppContext::current()->pushNotificationManager();
             if (!manager) return completion(Outcome::shown());
             manager->updateNotificationStatusToRead(
                 self->notificationID_, [weakScreen, completion](std::optional<platform::Error>) {
                     // Whatever the answer, the screen shows the notifications as they are now.
                     if (const auto shown = weakScreen.lock()) shown->refreshNotifications();
                     completion(Outcome::shown());
                 });
         },
         [self, completion] {
             Logger::info("The " + self->targetName() + " showed behind a gate, and its read mark was dropped there; its "
                          "notification stays unread.",
                          "DeeplinkAction");
             completion(Outcome::shown());
         }});
}

} // namespace vellicor
