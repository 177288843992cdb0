// The context's changes on sign-in and sign-out, which reach the user's
// biometric lock and push services, the network service, the cookies, the
// caches and what else is kept for the user (UserOwnedStores): asked for
// through AppContext, made here, where those parts are put together.
#include "VellicorApp/Shell/Assembly/ContextAssembly.hpp"

#include "VellicorApp/Core/AppContext.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/AppCenterManager.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/Assembly/UserOwnedStores.hpp"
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
    AppCenterManager::reportUserSignedInNow();
}

void RunningAppContextAssembly::cleanupWithUserLogout() const {
    const auto context = AppContext::current();
    const auto leaving = context->userAccount();
    if (!leaving) {
        Logger::error("No user found, failed to perform user cleanup!", kLogType);
        return;
    }
    for (const auto& store : userOwnedStores()) store.end(*context, leaving);
}

} // namespace vellicor
