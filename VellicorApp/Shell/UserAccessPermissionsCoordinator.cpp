/*
 * Runs three permission steps in a fixed order, each started from the previous one's completion:
 * push registration, then an identity check through the biometrics manager, then the tracking
 * authorization request. Each step completes at once when its manager or setting is missing, so
 * the chain can reach complete() without showing any prompt. The step ends only after tracking has
 * answered. It does not end while the identity check reports failure.
 */
#include "VellicorApp/Shell/UserAccessPermissionsCoordinator.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/BiometricsManaging.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/UserTrackingTransparencyManager.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/PushRegistration.hpp"

#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

namespace {
constexpr const char* kUserAccessPermissionsCoordinatorStepLogType = "UserAccessPermissionsCoordinator";
} // namespace

std::shared_ptr<UserAccessPermissionsCoordinator> UserAccessPermissionsCoordinator::create(
    const std::shared_ptr<platform::ui::NavigationController>& navigationController) {
    return std::shared_ptr<UserAccessPermissionsCoordinator>(new UserAccessPermissionsCoordinator(navigationController));
}

void UserAccessPermissionsCoordinator::execute() {
    // The context is updated for the current user before any step reads managers from it.
    AppContext::updateWithCurrentUser();
    std::weak_ptr<BaseFlowCoordinator> weakBase = weak_from_this();
    // Every callback gets the step back through this weak lookup, so a released step stops the
    // chain silently.
    const auto weakSelf = [weakBase] { return std::static_pointer_cast<UserAccessPermissionsCoordinator>(weakBase.lock()); };
    // The push result and error are ignored; the chain goes on either way.
    registerForPushNotification([weakSelf](bool, std::optional<platform::Error>) {
        const auto self = weakSelf();
        if (!self) return;
        self->validateBiometry([weakSelf](bool success, std::optional<platform::Error>) {
            const auto self = weakSelf();
            // A failed check holds the chain: the lock manager calls again
            // with true after a later success.
            if (!self || !success) return;
            self->requestUserTracking([weakSelf](bool) {
                if (const auto self = weakSelf()) self->complete(std::nullopt);
            });
        });
    });
}

void UserAccessPermissionsCoordinator::registerForPushNotification(PermissionCompletion completion) {
    const auto context = AppContext::current();
    const auto manager = context->pushNotificationManager();
    if (!manager || !shouldRegisterForPushNotifications(*context->mainBundle)) {
        // Without a manager, or when the bundle says not to register, this reports not registered
        // and the chain continues.
        completion(false, std::nullopt);
        return;
    }
    manager->registerForNotifications(std::move(completion));
}

void UserAccessPermissionsCoordinator::validateBiometry(PermissionCompletion completion) {
    const auto navigation = navigationController_.lock();
    const auto top = navigation ? navigation->topViewController() : nullptr;
    // No screen to present over: counted as a passed check.
    if (!top) {
        completion(true, std::nullopt);
        return;
    }
    const auto manager = AppContext::current()->biometricsManager();
    // No biometrics manager: also counted as passed.
    if (!manager) {
        completion(true, std::nullopt);
        return;
    }
    manager->validateUserIdentity(top, std::move(completion));
}

void UserAccessPermissionsCoordinator::requestUserTracking(std::function<void(bool)> completion) {
    const auto description = AppContext::current()->mainBundle->objectForInfoDictionaryKey("NSUserTrackingUsageDescription");
    // Only a string usage description allows the request; a missing or non-string value skips it.
    if (description && description->is_string()) {
        UserTrackingTransparencyManager::shared()->requestAuthorization(std::move(completion));
        return;
    }
    // Log text read by support tooling; keep verbatim.
    Logger::info("Skip app tracking authorization request....", kUserAccessPermissionsCoordinatorStepLogType);
    // Reported as not granted so the step still completes.
    completion(false);
}

} // namespace vellicor
