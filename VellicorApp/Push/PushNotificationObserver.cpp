#include "VellicorApp/Push/PushNotificationObserver.hpp"

#include "VellicorApp/Push/BadgeCountUpdater.hpp"
#include "VellicorApp/Push/DeliveredNotifications.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/LaunchActionable.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"

#include "Platform/UI/Application.hpp"

namespace vellicor {

std::shared_ptr<PushNotificationObserver> PushNotificationObserver::create(
    std::shared_ptr<platform::NotificationCenter> notificationCenter) {
    auto observer = std::shared_ptr<PushNotificationObserver>(new PushNotificationObserver(notificationCenter));
    const auto center = platform::system::UNUserNotificationCenter::current();
    center->setDelegate(observer);
    center->setRecipientSource(observer);
    if (notificationCenter) {
        // Reads no context: the one that makes the observer is still being made.
        notificationCenter->addObserver<PushNotificationObserver>(
            observer, platform::ui::kApplicationWillResignActiveNotification, nullptr,
            [](PushNotificationObserver& self, const platform::Notification& n) { self.applicationWillResignActive(n); });
    }
    return observer;
}

PushNotificationObserver::~PushNotificationObserver() {
    if (notificationCenter_) notificationCenter_->removeObservers(this);
}

void PushNotificationObserver::applicationWillResignActive(const platform::Notification& /*notification*/) {
    BadgeCountUpdater().resetAppIconBadgeCount();
}

void PushNotificationObserver::willPresent(platform::system::UNUserNotificationCenter& /*center*/,
                                           const platform::system::UNNotification& /*notification*/,
                                           std::function<void(unsigned)> completion) {
    // A notification in the foreground runs the launch step (which refreshes
    // the community's notifications). A link or a notification the user
    // tapped that still waits for the app (its chain, a gate) is theirs and
    // stays queued: its own run refreshes the notifications too.
    if (const auto coordinator = AppContext::current()->appCoordinating(); coordinator && !coordinator->launchAction()) {
        coordinator->launchActionFlow(nullptr);
    }
    if (completion) completion(kForegroundPresentationOptions);
}

void PushNotificationObserver::didReceive(platform::system::UNUserNotificationCenter& /*center*/,
                                          const platform::system::UNNotificationResponse& response,
                                          std::function<void()> completion) {
    const auto& request = response.notification.request;
    // The payload's links and page references reach the parsers, the rules,
    // the log and the web view; a text longer than a URL may be stops here.
    if (const auto longest = longestText(request.content.userInfo); longest > kMaxOutsideURLLength) {
        Logger::warning("Refused a notification: its payload holds a text of " + std::to_string(longest) +
                            " characters, more than the " + std::to_string(kMaxOutsideURLLength) + " the app takes.",
                        "PushNotificationObserver");
        if (completion) completion();
        return;
    }
    if (isMarketingPush(response.notification)) {
        if (const auto manager = AppContext::current()->mktPushManager()) manager->setNotificationRequest(request);
    } else if (deliveredBeforePresentSession(response.notification)) {
        Logger::info("Dropping the notification tap: it was delivered before the present session began.",
                     "PushNotificationObserver");
    } else {
        PushNotificationManager::handleDeeplink(request.content.userInfo);
    }
    if (completion) completion();
}

bool PushNotificationObserver::deliveredBeforePresentSession(const platform::system::UNNotification& notification) {
    // With nobody signed in, the coordinator drops every tap of a community
    // notification, and says so itself.
    const auto present = currentRecipient();
    return !present.empty() && notification.recipient != present;
}

std::string PushNotificationObserver::currentRecipient() {
    // From the start of a sign-out on, what arrives is for nobody: the
    // sign-out is removing what was delivered for the user who leaves.
    const auto user = AppContext::current()->userAccount();
    if (user && user->loginState() == platform::veltrane::VQUserAccountLoginState::loggingOut) return {};
    return notificationRecipient(user);
}

} // namespace vellicor
