#include "VellicorApp/Push/PushNotificationObserver.hpp"

#include "VellicorApp/Push/BadgeCountUpdater.hpp"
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
    platform::system::UNUserNotificationCenter::current()->setDelegate(observer);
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
    } else {
        PushNotificationManager::handleDeeplink(request.content.userInfo);
    }
    if (completion) completion();
}

} // namespace vellicor
