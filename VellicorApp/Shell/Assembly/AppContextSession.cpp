// The context's changes on sign-in and sign-out, which reach the user's
// biometric lock and push services, the network service, the cookies and the
// caches: asked for through AppContext, made here, where those parts are put
// together.
#include "VellicorApp/Shell/Assembly/ContextAssembly.hpp"

#include "VellicorApp/Core/AppContext.hpp"

#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Community/FileCache.hpp"
#include "VellicorApp/Community/FileDownloads.hpp"
#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/Biometrics/BiometricsManager.hpp"

#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"

namespace vellicor {

namespace {

constexpr const char* kLogType = "AppContext";

} // namespace

void RunningAppContextAssembly::updateWithCurrentUser() const {
    const auto context = AppContext::current();
    const auto user = context->userAccount();
    if (!user) {
        Logger::info("No user found, not updating current context with user!", kLogType);
        return;
    }
    // The lock of a user signed in already stays, up or not: the chain run
    // again for them must not take it down. A user newly signed in gets theirs.
    const auto lock = std::dynamic_pointer_cast<BiometricsManager>(context->biometricsManager());
    if (!lock || !lock->isLockOf(*user)) context->setBiometricsManager(BiometricsManager::create(user));
    context->setPushNotificationManager(PushNotificationManager::create(user));
    context->setNetworkService(NetworkService::create(platform::veltrane::VQRestAPI::sharedInstance()));
    context->faultManager->performAPIAccessCheck();
    if (const auto marketing = context->mktPushManager()) marketing->setContactKey(user);
}

void RunningAppContextAssembly::cleanupWithUserLogout() const {
    const auto context = AppContext::current();
    if (!context->isUserLoggedIn()) {
        Logger::error("No user found, failed to perform user cleanup!", kLogType);
        return;
    }
    context->setBiometricsManager(nullptr);
    // Released here: it recounts the badge and may unregister from remote notifications.
    context->setPushNotificationManager(nullptr);
    // From here on, what was started for the user who leaves (the recount
    // above included) writes nothing when it completes.
    UserSession::end();
    clearCookies(context->webDataStore);
    // Downloads under way end first, so that none lands after the wipe.
    FileDownloads::shared().cancelAll();
    FileCache(platform::FileManager::defaultManager()).clear();
    ConfigFileCache(platform::FileManager::defaultManager(), "NativeNavigation").clear();
    context->setNetworkService(NetworkService::create(platform::veltrane::VQRestAPI::sharedGlobalInstance()));
    // Back to the stored guest key.
    if (const auto marketing = context->mktPushManager()) marketing->setContactKey();
}

} // namespace vellicor
