#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BurstWriter;
} // namespace platform

namespace platform::system {

/// What a notification may do, as the platform numbers it.
namespace UNAuthorizationOptions {
inline constexpr unsigned badge = 1;
inline constexpr unsigned sound = 2;
inline constexpr unsigned alert = 4;
} // namespace UNAuthorizationOptions

/// How a notification that arrives in the foreground is shown.
namespace UNNotificationPresentationOptions {
inline constexpr unsigned badge = 1;
inline constexpr unsigned sound = 2;
inline constexpr unsigned alert = 4;
inline constexpr unsigned list = 8;
inline constexpr unsigned banner = 16;
} // namespace UNNotificationPresentationOptions

/// The content of a remote notification: its payload's user info.
struct PLATFORM_EXPORT UNNotificationContent {
    Json userInfo = Json::object();
};

struct PLATFORM_EXPORT UNNotificationRequest {
    std::string identifier;
    UNNotificationContent content;
};

/// A notification the device received.
struct PLATFORM_EXPORT UNNotification {
    UNNotificationRequest request;
    TimeInterval date = 0;
    /// Whom it was delivered for: the recipient source's answer when it
    /// arrived (see UNNotificationRecipientSource); empty for nobody.
    std::string recipient{};
};

/// The user's tap on a notification.
struct PLATFORM_EXPORT UNNotificationResponse {
    static constexpr const char* kDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
    UNNotification notification;
    std::string actionIdentifier = kDefaultActionIdentifier;
};

class UNUserNotificationCenter;
struct KeptNotification;
struct KeptNotificationCentre;

/// Says whom a notification arriving now is for: the stand-in of the app's
/// notification service extension, which reads the account the app shares
/// with it and stamps each arrival with it. Asked on the thread the
/// notification arrives on (the main thread), outside the centre's lock.
class PLATFORM_EXPORT UNNotificationRecipientSource {
public:
    virtual ~UNNotificationRecipientSource() = default;
    /// The recipient to stamp on a notification arriving now; empty for nobody.
    virtual std::string currentRecipient() = 0;
};

/// The app's delegate of the notification centre; called on the main thread.
class PLATFORM_EXPORT UNUserNotificationCenterDelegate {
public:
    virtual ~UNUserNotificationCenterDelegate() = default;
    /// A notification arrives while the app is active; the completion gets the
    /// presentation options (0: not shown).
    virtual void willPresent(UNUserNotificationCenter& center, const UNNotification& notification,
                             std::function<void(unsigned)> completion) = 0;
    /// The user tapped a notification.
    virtual void didReceive(UNUserNotificationCenter& center, const UNNotificationResponse& response,
                            std::function<void()> completion) = 0;
};

/// The device's notification centre for the app: the permission prompt, the
/// notifications shown in the notification centre, and the delegate that
/// hears of arrivals in the foreground and of taps.
///
/// The delegate is held weakly. The permission answer and the list of
/// delivered notifications come on a worker thread, as the platform's do; the
/// delegate is called on the main thread.
///
/// Threads: used from the main thread and from workers. One lock guards the
/// delegate, the recipient source and the device's state below; the delegate,
/// the recipient source and the application are called outside it, with what
/// they need copied out first.
///
/// The device keeps its notification centre while the app ends and starts
/// again: the delivered notifications (with their recipients), the payloads
/// the app removed and the next request identifier are kept in the data
/// folder (Library/Preferences/SystemNotifications.plist, see
/// KeptNotificationCentre) and read at the first use after the sandbox
/// changes; a new data folder starts empty. A change costs its caller no
/// write: the file is written on a background queue, once for a burst of
/// changes (BurstWriter), from the stored form each notification got as it
/// arrived. What is pending is written before the centre reads another data
/// folder and when the app ends (BurstWriter::flushAll()). A write the disk
/// refuses is said (a warning in the log and a line on the console, once
/// until a write succeeds again) and stays pending: the next write tries
/// again. The file is read within the centre's bounds: one past them is set
/// aside, and what is read is cut to the newest the bounds hold. Without a
/// sandbox the state is kept in memory only.
class PLATFORM_EXPORT UNUserNotificationCenter {
public:
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<Error> error)>;

    static std::shared_ptr<UNUserNotificationCenter> current();
    ~UNUserNotificationCenter();

    std::shared_ptr<UNUserNotificationCenterDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate);
    /// Held weakly, as the delegate; without one every notification is
    /// delivered for nobody.
    void setRecipientSource(const std::shared_ptr<UNNotificationRecipientSource>& source);

    /// Asks for the permission: answered at once by the notifications preset
    /// (PermissionPresets): allow grants; deny, restricted or no preset do not.
    void requestAuthorization(unsigned options, AuthorizationCompletion completion);
    /// The notifications shown in the notification centre, oldest first.
    void getDeliveredNotifications(std::function<void(std::vector<UNNotification>)> completion);
    /// Takes the delivered notifications with those request identifiers out
    /// of the notification centre; unknown identifiers are ignored. The user
    /// can no longer tap them (see tap()).
    void removeDeliveredNotifications(const std::vector<std::string>& identifiers);

    // Driving (the event driver, tests) ---------------------------------------------
    /// The most notifications the notification centre keeps: the oldest leave first.
    static constexpr std::size_t kDeliveredCapacity = 256;
    /// The largest payload (as JSON text) a remote notification carries.
    static constexpr std::size_t kMaximumPayloadBytes = 4096;
    /// The longest recipient (bytes of UTF-8) a notification is kept with:
    /// one that is longer, or that a property list cannot hold (not UTF-8, or
    /// with a NUL), is none the device could keep, and the notification is
    /// delivered for nobody (a console line says so).
    static constexpr std::size_t kMaximumRecipientBytes = 256;

    /// A remote notification arrives. While the app is active the delegate
    /// decides how it shows (shown in the list when the options have list or
    /// alert); otherwise it is delivered to the notification centre. A
    /// payload larger than kMaximumPayloadBytes never arrives (a console
    /// line says so), as the push service refuses it.
    void arrive(const Json& userInfo);
    /// The user taps a notification with that payload: a delivered one with
    /// the same payload leaves the notification centre; the app comes
    /// forward (will-enter-foreground when in the background), the delegate
    /// hears of the tap while the app is inactive, then the app becomes active.
    /// A payload no delivered notification has is one that arrives as it is
    /// tapped (delivered for the recipient of that moment), unless the app
    /// removed a notification with that payload (removeDeliveredNotifications)
    /// and none has arrived with it since: that one is no longer there to be
    /// tapped, and nothing happens (false).
    bool tap(const Json& userInfo);
    /// The options the delegate gave the last arrival in the foreground.
    std::optional<unsigned> lastPresentationOptions() const;
    std::vector<UNNotification> deliveredNotifications() const;
    void removeAllDeliveredNotifications();

    /// Forgets the delegate, the recipient source and the delivered and
    /// removed notifications (tests).
    void resetForTesting();

private:
    UNUserNotificationCenter();

    UNNotification makeNotification(const Json& userInfo);
    /// Adds a notification, with its payload's JSON text, to the notification centre.
    void deliver(UNNotification notification, std::string payloadText);
    /// Takes the lock with the state read for the current data folder: after
    /// a change of sandbox, the last folder's pending changes are written to
    /// its file and the new folder's file is read, both outside the lock.
    std::unique_lock<std::mutex> lockForCurrentFolder() const;
    /// Counts a change to the state and has it written; the caller holds the lock.
    void changed() const;
    /// The writer's write: what the centre holds, to its file, unless the
    /// file holds it already. Whether the file holds it.
    bool writeKept() const;

    mutable std::mutex mutex_;
    std::weak_ptr<UNUserNotificationCenterDelegate> delegate_;
    std::weak_ptr<UNNotificationRecipientSource> recipientSource_;
    // The device's state, read from the data folder on first use after a
    // change of sandbox (lockForCurrentFolder, which readers call too, hence
    // mutable): the delivered notifications, oldest first (at the capacity
    // the oldest leaves from the front at no cost), and the payloads the app
    // removed, newest last, at most kDeliveredCapacity (a payload leaves when
    // it arrives again).
    const std::unique_ptr<KeptNotificationCentre> kept_;
    /// Delivered notifications past the bound, freed by the next write.
    mutable std::vector<std::shared_ptr<const KeptNotification>> evicted_;
    /// The sandbox generation the state was read for; none before the first read.
    mutable std::optional<std::uint64_t> sandboxGeneration_;
    /// Where the state is kept; none without a sandbox.
    mutable std::optional<std::filesystem::path> file_;
    /// Counted up with each change to the state; the file holds `writtenVersion_`.
    mutable std::uint64_t version_ = 0;
    mutable std::uint64_t writtenVersion_ = 0;
    mutable bool lastWriteSucceeded_ = true;
    /// A refused write was said; no other is until a write succeeds.
    mutable bool refusalSaid_ = false;
    std::optional<unsigned> lastPresentationOptions_;
    /// One change of data folder at a time; taken before the writer's and the lock above.
    mutable std::mutex switching_;
    /// Writes the state once for a burst of changes.
    const std::shared_ptr<BurstWriter> writer_;
};

} // namespace platform::system
