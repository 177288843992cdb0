#pragma once

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/System/UserNotificationCenter.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vellicor {

/// The delegate of the device's notification centre for the context's life.
/// A notification arriving in the foreground shows as banner and list entry
/// with sound and badge, and runs the launch step when no launch action
/// waits (one that waits is the user's and stays queued); a tapped
/// marketing notification goes back to the marketing SDK; a tapped community
/// notification becomes a deep-link launch action, unless it was delivered
/// for another user than the one signed in now: one delivered before the
/// present session began is the user's who left (or nobody's), and a tap on
/// it does nothing but say so in the log. When the app resigns active it
/// recounts the app icon badge. It is also the centre's recipient source:
/// each notification is delivered for the user signed in as it arrives
/// (notificationRecipient). Stores nothing: every service comes from the
/// running context. Main thread.
class PushNotificationObserver : public platform::system::UNUserNotificationCenterDelegate,
                                 public platform::system::UNNotificationRecipientSource,
                                 public std::enable_shared_from_this<PushNotificationObserver> {
public:
    /// Badge, sound, list and banner.
    static constexpr unsigned kForegroundPresentationOptions = 27;

    /// Becomes the delegate of the platform's current notification centre and
    /// listens on `notificationCenter` for the app resigning active.
    static std::shared_ptr<PushNotificationObserver> create(std::shared_ptr<platform::NotificationCenter> notificationCenter);
    ~PushNotificationObserver() override;
    PushNotificationObserver(const PushNotificationObserver&) = delete;
    PushNotificationObserver& operator=(const PushNotificationObserver&) = delete;

    void applicationWillResignActive(const platform::Notification& notification);

    void willPresent(platform::system::UNUserNotificationCenter& center,
                     const platform::system::UNNotification& notification,
                     std::function<void(unsigned)> completion) override;
    void didReceive(platform::system::UNUserNotificationCenter& center,
                    const platform::system::UNNotificationResponse& response,
                    std::function<void()> completion) override;
    /// The running context's signed-in user, as notificationRecipient names
    /// them; nobody once their sign-out has begun.
    std::string currentRecipient() override;

private:
    /// Whether the notification was delivered for another user than the one
    /// signed in now (for one who has left, or for nobody).
    bool deliveredBeforePresentSession(const platform::system::UNNotification& notification);

    explicit PushNotificationObserver(std::shared_ptr<platform::NotificationCenter> notificationCenter)
        : notificationCenter_(std::move(notificationCenter)) {}

    std::shared_ptr<platform::NotificationCenter> notificationCenter_;
};

} // namespace vellicor
