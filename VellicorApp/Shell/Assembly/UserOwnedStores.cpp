// What a sign-out ends for the user who leaves: the list the sign-out runs.
#include "VellicorApp/Shell/Assembly/UserOwnedStores.hpp"

#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Community/FileCache.hpp"
#include "VellicorApp/Community/FileDownloads.hpp"
#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"
#include "VellicorApp/Instrumentation/AppCenterManager.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Push/DeliveredNotifications.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"

#include <array>

namespace vellicor {

namespace {

using Account = std::shared_ptr<platform::veltrane::VQUserAccount>;

constexpr std::array<UserOwnedStore, 13> kUserOwnedStores = {{
    {"biometric lock", [](Context& context, const Account&) { context.setBiometricsManager(nullptr); }},
    // Released here: it recounts the badge and may unregister from remote notifications.
    {"push service", [](Context& context, const Account&) { context.setPushNotificationManager(nullptr); }},
    // From here on, what was started for the user who leaves (the recount
    // above included) writes nothing when it completes, and the commands and
    // the launch action that waited for them are dropped.
    {"work started for the user", [](Context&, const Account&) { UserSession::end(); }},
    // The API access check's fault, not shown yet: it would tell the next user of this one.
    {"faults waiting to be shown",
     [](Context& context, const Account&) { context.faultManager->dropFaultsOfEndedSessions(); }},
    {"web cookies", [](Context& context, const Account&) { clearCookies(context.webDataStore); }},
    // Downloads under way end first, so that none lands after the wipe.
    {"file downloads under way", [](Context&, const Account&) { FileDownloads::shared().cancelAll(); }},
    {"downloaded files",
     [](Context&, const Account&) { FileCache(platform::FileManager::defaultManager()).clear(); }},
    {"tab configuration",
     [](Context&, const Account&) {
         ConfigFileCache(platform::FileManager::defaultManager(), "NativeNavigation").clear();
     }},
    {"network service",
     [](Context& context, const Account&) {
         context.setNetworkService(NetworkService::create(platform::veltrane::VQRestAPI::sharedGlobalInstance()));
     }},
    // Back to the stored guest key.
    {"marketing contact key",
     [](Context& context, const Account&) {
         if (const auto marketing = context.mktPushManager()) marketing->setContactKey();
     }},
    // The marketing SDK's own notifications stay: they are for the device.
    {"delivered notifications",
     [](Context&, const Account& leaving) { removeDeliveredCommunityNotifications(leaving); }},
    // Deleted off the main thread. What an app ended meanwhile leaves, the
    // next user's hand-over leaves out and has deleted the same way.
    {"stored analytics events",
     [](Context& context, const Account& leaving) {
         if (context.eventStoreManager) context.eventStoreManager->dropEventsOf(leaving->accountIdentity());
     }},
    {"crash reporter's user", [](Context&, const Account&) { AppCenterManager::reportNobodySignedIn(); }},
}};

} // namespace

std::span<const UserOwnedStore> userOwnedStores() { return kUserOwnedStores; }

} // namespace vellicor
