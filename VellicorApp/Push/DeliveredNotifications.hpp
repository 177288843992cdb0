#pragma once

#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"

#include <memory>
#include <string>

namespace vellicor {

// Whom the community notifications in the device's notification centre are
// for. The push observer names the signed-in user to the centre, which
// stamps each notification with the name as it arrives; a tap on one stamped
// for anybody but the user signed in now was delivered before the present
// session began, and is refused (PushNotificationObserver::didReceive).

/// The name a notification is delivered for: the user's org and user ids,
/// "<org id>/<user id>"; empty for nobody (no user, or one without ids).
std::string notificationRecipient(const std::shared_ptr<platform::veltrane::VQUserAccount>& user);

/// Takes the community notifications delivered for the user out of the
/// device's notification centre; the marketing SDK's stay, as they are its
/// own. The centre lists what it holds on a worker thread, and they go from
/// there: callable from any thread, and done shortly after it returns.
void removeDeliveredCommunityNotifications(const std::shared_ptr<platform::veltrane::VQUserAccount>& user);

} // namespace vellicor
