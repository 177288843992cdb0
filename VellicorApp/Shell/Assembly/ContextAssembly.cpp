// The running app's context, put together from every folder's shared
// objects. The context itself knows these only by forward declarations.

#include "VellicorApp/Shell/Assembly/ContextAssembly.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Community/VQSDKLoginHostStorageAdapter.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Hybrid/ClientFeatures.hpp"
#include "VellicorApp/Hybrid/VQUserAccountManagerAdapter.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Push/PushNotificationObserver.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"

#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLoginHostStorage.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <utility>

namespace vellicor {

// Fills only the dependencies left empty, so any set already are kept as given; the parameter is a
// copy, and the filled copy is what returns.
Context::Dependencies RunningAppContextAssembly::completed(Context::Dependencies dependencies) const {
    if (!dependencies.korvaMarkerCenter) dependencies.korvaMarkerCenter = KORVAMarkerCenter::current();
    if (!dependencies.eventStoreManager) {
        // Wraps the event store of the SDK's shared unauthenticated analytics manager.
        dependencies.eventStoreManager = CommunityEventStoreManager::create(
            platform::veltrane::VQSDKVeltraneAnalyticsManager::sharedUnauthenticatedInstance()->eventStoreManager());
    }
    if (!dependencies.userNotificationCenter) dependencies.userNotificationCenter = SystemUserNotificationCenter::current();
    if (!dependencies.webDataStore) dependencies.webDataStore = platform::web::WebsiteDataStore::defaultDataStore();
    if (!dependencies.loginHostStorage) {
        dependencies.loginHostStorage =
            VQSDKLoginHostStorageAdapter::create(platform::veltrane::VQSDKLoginHostStorage::sharedInstance());
    }
    // Signed out at creation: the global REST client.
    if (!dependencies.networkService) {
        dependencies.networkService = NetworkService::create(platform::veltrane::VQRestAPI::sharedGlobalInstance());
    }
    return dependencies;
}

Context::Parts RunningAppContextAssembly::makeParts(std::shared_ptr<platform::NotificationCenter> notificationCenter,
                                                   double sessionRefreshTimeout) const {
    Context::Parts parts;
    // The notification centre is copied here and moved on the next line; swapped, the
    // authentication observer would get an empty pointer.
    parts.authenticationObserver = AuthenticationObserver::create(notificationCenter, sessionRefreshTimeout);
    parts.pushNotificationObserver = PushNotificationObserver::create(std::move(notificationCenter));
    parts.clientFeatures = makeClientFeatures();
    parts.faultManager = FaultManager::create();
    return parts;
}

// Each call makes new objects: a new session ID from a fresh UUID, and new adapters over the SDK's
// shared managers, so calling it twice gives two different session IDs.
Context::Dependencies RunningAppContextAssembly::runningAppDependencies() const {
    // The marker centre, event store, user notification centre, login host storage and network
    // service are left empty here for completed() to fill; webDataStore is set here, so
    // completed() keeps it.
    return Context::Dependencies{
        .veltraneSDKManager = VeltraneSDKManagerAdapter::create(platform::veltrane::VeltraneSDKManager::sharedManager()),
        .userAccountManager =
            VQUserAccountManagerAdapter::create(platform::veltrane::VQUserAccountManager::sharedInstance()),
        .vqPushNotificationManager = platform::veltrane::VQPushNotificationManager::sharedInstance(),
        .userDefaults = UserDefaultsStore::standard(),
        .mainBundle = ApplicationBundle::main(),
        .sessionID = platform::Uuid().uuidString(),
        .notificationCenter = platform::NotificationCenter::defaultCenter(),
        .fileManager = &platform::FileManager::defaultManager(),
        .webDataStore = platform::web::WebsiteDataStore::defaultDataStore(),
    };
}

} // namespace vellicor
