/*
 * Names the recipient that community notifications are stamped with, and clears those
 * notifications for a user. notificationRecipient joins the org and user ids.
 * removeDeliveredCommunityNotifications lists what the centre holds and removes only the entries
 * stamped for that recipient that are not marketing pushes.
 */
#include "VellicorApp/Push/DeliveredNotifications.hpp"

#include "VellicorApp/Push/UserNotificationCenter.hpp"

#include "Platform/System/UserNotificationCenter.hpp"

#include <vector>

namespace vellicor {

std::string notificationRecipient(const std::shared_ptr<platform::veltrane::VQUserAccount>& user) {
    if (!user) return {};
    const auto identity = user->accountIdentity();
    // An invalid identity gives an empty name. The removal treats an empty name as nobody and does
    // nothing.
    if (!identity.isValid()) return {};
    return identity.orgId + "/" + identity.userId;
}

void removeDeliveredCommunityNotifications(const std::shared_ptr<platform::veltrane::VQUserAccount>& user) {
    const auto recipient = notificationRecipient(user);
    if (recipient.empty()) return;
    const auto center = platform::system::UNUserNotificationCenter::current();
    // The centre is captured so the callback removes from the same centre it listed.
    center->getDeliveredNotifications([center, recipient](std::vector<platform::system::UNNotification> delivered) {
        std::vector<std::string> identifiers;
        for (const auto& notification : delivered) {
            if (notification.recipient == recipient && !isMarketingPush(notification)) {
                identifiers.push_back(notification.request.identifier);
            }
        }
        center->removeDeliveredNotifications(identifiers);
    });
}

} // namespace vellicor
