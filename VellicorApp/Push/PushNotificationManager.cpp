/*
 * Handles community push for one user account. It asks for notification permission, marks a
 * notification read on the server by sending a PATCH with a status dictionary, and unregisters
 * from remote notifications when the context has no marketing push manager. It also turns a
 * notification tap into a deep-link launch, logged with an interaction marker. Answers from the
 * authorization centre and the network are moved to the main queue before any logging or caller
 * completion runs. The destructor runs the release work only while the context that made the
 * manager still exists.
 */
#include "VellicorApp/Push/PushNotificationManager.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Push/BadgeCountUpdater.hpp"
#include "VellicorApp/Push/PushAppHooks.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"
#include "Platform/UI/Application.hpp"

namespace vellicor {

namespace {

// The log texts of this file are read by support tooling; keep them verbatim.
constexpr const char* kPushNotificationManagerLogType = "PushNotificationManager";

/// A status dictionary in the log's form: ["read": "true"].
std::string statusText(const platform::Json& status) {
    // Builds the log form of a status dictionary: {"read": "true"} becomes ["read": "true"], and
    // an empty dictionary becomes [].
    std::string text = "[";
    bool first = true;
    for (auto it = status.begin(); it != status.end(); ++it) {
        if (!first) text += ", ";
        first = false;
        // The key is wrapped in Json so that dump() quotes it the same way as the value.
        text += platform::Json(it.key()).dump() + ": " + it.value().dump();
    }
    return text + "]";
}

} // namespace

std::shared_ptr<PushNotificationManager> PushNotificationManager::create(
    const std::shared_ptr<platform::veltrane::VQUserAccount>& userAccount) {
    return std::shared_ptr<PushNotificationManager>(new PushNotificationManager(userAccount));
}

// context_ keeps the context that was current at construction, and the destructor tests whether it
// has expired.
PushNotificationManager::PushNotificationManager(const std::shared_ptr<platform::veltrane::VQUserAccount>& userAccount)
    : userAccount_(userAccount), context_(AppContext::current()) {}

PushNotificationManager::~PushNotificationManager() {
    // Once the creating context is gone, neither the badge reset nor the unregistering is
    // attempted.
    if (context_.expired()) return;
    // Release work only starts the recount and unregisters; nothing may escape.
    try {
        BadgeCountUpdater().resetAppIconBadgeCount();
        unregisterForNotifications();
    } catch (...) {
    }
}

void PushNotificationManager::registerForNotifications(PermissionCompletion completion) {
    using namespace platform::system::UNAuthorizationOptions;
    AppContext::current()->userNotificationCenter->requestAuthorization(
        badge | sound | alert,
        [completion = std::move(completion)](bool granted, std::optional<platform::Error> error) {
            // The permission answer is posted to the main queue, so logging and the caller's
            // completion never run on the answer's thread.
            platform::MainQueue::async([completion, granted, error] {
                // The device registers through the marketing push manager, not here.
                if (granted) Logger::info("Registering for remote push notifications", kPushNotificationManagerLogType);
                else Logger::error(notificationAccessDeniedText(error), kPushNotificationManagerLogType);
                // A null completion is allowed and skipped.
                if (completion) completion(granted, error);
            });
        });
}

void PushNotificationManager::registerDeviceToken(const platform::Data& /*token*/,
                                                  std::function<void(bool)> completionHandler) {
    // Always answers false and ignores the token; a null handler is skipped.
    if (completionHandler) completionHandler(false);
}

void PushNotificationManager::updateNotificationStatusToRead(const std::optional<std::string>& notificationID,
                                                             StatusCompletion completion) {
    // A missing ID fails at once with a localized description, and no request is sent.
    if (!notificationID) {
        if (completion) {
            completion(platform::Error(
                "INVALID_RECORD_ID", 400,
                platform::Json{{std::string(platform::kLocalizedDescriptionKey),
                                localized("INVALID_NOTIFICATION_ID", "Invalid notification ID")}}));
        }
        return;
    }
    updateNotificationStatus(*notificationID, platform::Json{{"read", "true"}}, std::move(completion));
}

void PushNotificationManager::updateNotificationStatus(const std::string& notificationID, const platform::Json& status,
                                                       StatusCompletion completion) {
    const auto context = AppContext::current();
    // With nobody signed in, the call fails before any request is built.
    if (!context->userAccountManager->currentUser()) {
        if (completion) completion(platform::Error("AUTHENTICATION_REQUIRED", -1013));
        return;
    }
    const auto service = context->networkService();
    const auto concrete = std::dynamic_pointer_cast<NetworkService>(service);
    // The REST client comes from the concrete NetworkService when the context's service is one;
    // otherwise the shared VQRestAPI instance is used.
    const auto restClient = concrete ? concrete->restClient() : platform::veltrane::VQRestAPI::sharedInstance();
    auto request = restClient->requestForNotification(notificationID, RestAPI::version());
    request.method = platform::veltrane::VQRestMethod::PATCH;
    // The status dictionary goes out as the JSON body of a PATCH to that notification's resource.
    request.setCustomRequestBodyDictionary(status, "application/json");
    service->executeRequest(request, [notificationID, status, completion = std::move(completion)](
                                         std::expected<platform::Json, platform::Error> result,
                                         std::optional<platform::HttpResponse>) {
        // The result is moved into the main-queue block, and the ID and status are copied so they
        // can be used in the log lines there.
        platform::MainQueue::async([notificationID, status, completion, result = std::move(result)] {
            if (result) {
                Logger::info("Mark notification ID: " + notificationID + " as " + statusText(status) + " succeed.",
                             kPushNotificationManagerLogType);
                // Success reports no error to the caller.
                if (completion) completion(std::nullopt);
                return;
            }
            Logger::error("Failed to mark notification ID: " + notificationID + " as " + statusText(status) +
                              " with error: " + messageString(result.error()),
                          kPushNotificationManagerLogType);
            // The server's error reaches the caller unchanged, after it has been logged.
            if (completion) completion(result.error());
        });
    });
}

void PushNotificationManager::unregisterForNotifications() {
    // While the context has a marketing push manager, the app stays registered for remote
    // notifications.
    if (AppContext::current()->mktPushManager()) return;
    platform::ui::Application::shared().unregisterForRemoteNotifications();
    Logger::info("Unregister from APNS", kPushNotificationManagerLogType);
}

void PushNotificationManager::handleDeeplink(const platform::Json& userInfo) {
    // When the hook queued nothing, no marker is logged either.
    if (!launchDeeplinkAction(userInfo)) return;
    // A tap while the app is in front opened nothing new: no marker.
    if (platform::ui::Application::shared().applicationState() == platform::ui::ApplicationState::active) return;
    // isColdStart carries the text "coldStart", "warmStart" or "N/A", not a boolean.
    AppContext::current()->korvaMarkerCenter->logInteraction(KORVAMarkerName::pushNotification,
                                                             platform::Json{{"isColdStart", lastLaunchStateText()}});
}

} // namespace vellicor
