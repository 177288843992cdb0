/*
 * Recounts the app icon's badge as the marketing notifications still in the notification centre
 * plus the signed-in user's unread community count. resetAppIconBadgeCount wraps the recount in a
 * background task of the application. It chains updateMarketingNotificationBadgeCount, then
 * updateUserNotificationBadgeCount, then writes the sum on the main queue. The unread count comes
 * from a GET to the notifications status endpoint, built from the user's community URL or, failing
 * that, the instance URL. Each missing piece reports 0 instead of breaking the chain.
 */
#include "VellicorApp/Push/BadgeCountUpdater.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/Application.hpp"

#include <atomic>
#include <limits>
#include <memory>

namespace vellicor {

namespace {

// The log texts of this file are read by support tooling; keep them verbatim,
// under the observer's name.
constexpr const char* kBadgeCountUpdaterLogType = "PushNotificationObserver";

} // namespace

void BadgeCountUpdater::resetAppIconBadgeCount() const {
    if (!platform::MainQueue::isMainThread()) {
        // The updater holds no state, so a copy restarts the whole recount on the main thread.
        platform::MainQueue::async([updater = *this] { updater.resetAppIconBadgeCount(); });
        return;
    }
    auto& application = platform::ui::Application::shared();
    // Ended once: by the expiration or by the badge's write, whichever comes first.
    const auto ended = std::make_shared<bool>(false);
    // The identifier exists only after beginBackgroundTask returns, while the expiration handler
    // is created before that. It is therefore held by pointer, so endTask reads the real value
    // later.
    const auto task = std::make_shared<platform::ui::Application::BackgroundTaskIdentifier>(
        platform::ui::Application::kInvalidBackgroundTask);
    const auto endTask = [ended, task] {
        // Whichever of the expiration and the badge write comes second returns here, so
        // endBackgroundTask runs at most once.
        if (*ended) return;
        *ended = true;
        platform::ui::Application::shared().endBackgroundTask(*task);
    };
    *task = application.beginBackgroundTask([endTask] {
        Logger::warning("PushNotification background task may get killed by OS before complition.", kBadgeCountUpdaterLogType);
        endTask();
    });

    // The running total of this recount; the two steps run one after the other.
    const auto total = std::make_shared<std::atomic<long>>(0);
    const auto updater = *this;
    // The unread count is the signed-in user's: once that user has signed
    // out, it counts 0 (the sign-out's own recount sets the badge anew).
    const auto session = UserSession::current();
    updateMarketingNotificationBadgeCount([updater, total, endTask, session](int marketing) {
        total->store(marketing);
        updater.updateUserNotificationBadgeCount([total, endTask, session](int unread) {
            platform::MainQueue::async([total, unread, endTask, session] {
                // For example, 2 marketing notifications and 5 unread give 7; if the session has
                // changed, the total is 2.
                const long count = total->load() + (UserSession::isCurrent(session) ? unread : 0);
                platform::ui::Application::shared().applicationIconBadgeNumber = count == 0 ? -1 : count;
                endTask();
            });
        });
    });
}

void BadgeCountUpdater::updateMarketingNotificationBadgeCount(std::function<void(int)> completion) const {
    // Without a marketing push manager the centre is not queried, and 0 is reported at once on the
    // caller's thread.
    if (!AppContext::current()->mktPushManager()) {
        if (completion) completion(0);
        return;
    }
    platform::system::UNUserNotificationCenter::current()->getDeliveredNotifications(
        [completion = std::move(completion)](std::vector<platform::system::UNNotification> delivered) {
            // The centre answers on its own thread, so counting and reporting move to the main
            // queue.
            platform::MainQueue::async([completion, delivered = std::move(delivered)] {
                int count = 0;
                for (const auto& notification : delivered) {
                    if (isMarketingPush(notification)) ++count;
                }
                if (completion) completion(count);
            });
        });
}

void BadgeCountUpdater::updateUserNotificationBadgeCount(std::function<void(int)> completion) const {
    const auto context = AppContext::current();
    // With nobody signed in, no request is made and the count is 0.
    if (!context->userAccountManager->currentUser()) {
        if (completion) completion(0);
        return;
    }
    const auto request = requestForNotificationsStatus();
    if (!request) {
        if (completion) completion(0);
        return;
    }
    context->networkService()->executeRequest(
        *request, [completion = std::move(completion)](std::expected<platform::Json, platform::Error> result,
                                                       std::optional<platform::HttpResponse>) {
            if (!result) {
                Logger::error("Failed to retrieve user notifications status with error: " + messageString(result.error()),
                              kBadgeCountUpdaterLogType);
                if (completion) completion(0);
                return;
            }
            const auto* unread = platform::jsonValue(*result, "unreadCount");
            int count = 0;
            if (unread != nullptr && unread->is_number_integer()) {
                const auto value = unread->get<std::int64_t>();
                // Only positive values that fit in an int count. A negative value, or one above
                // INT_MAX, gives 0.
                if (value > 0 && value <= std::numeric_limits<int>::max()) count = static_cast<int>(value);
            }
            if (completion) completion(count);
        });
}

std::optional<std::string> BadgeCountUpdater::notificationStatusBaseURL() const {
    const auto user = AppContext::current()->userAccountManager->currentUser();
    if (!user) {
        Logger::error("No user account avalible for notification status request", kBadgeCountUpdaterLogType);
        return std::nullopt;
    }
    const auto credentials = user->credentials();
    // The community URL is preferred. The instance URL is tried only when the community URL is
    // missing, and each missing URL logs an error.
    if (credentials && credentials->communityUrl) return credentials->communityUrl->absoluteString();
    Logger::error("No community URL avalible for notification status request", kBadgeCountUpdaterLogType);
    if (credentials && credentials->instanceUrl) return credentials->instanceUrl->absoluteString();
    Logger::error("No instance URL avalible for notification status request", kBadgeCountUpdaterLogType);
    return std::nullopt;
}

std::optional<platform::veltrane::VQRestRequest> BadgeCountUpdater::requestForNotificationsStatus() const {
    const auto baseURL = notificationStatusBaseURL();
    if (!baseURL) {
        Logger::error("No base URL avalible for notification status request.  Not able to send notification status request",
                      kBadgeCountUpdaterLogType);
        return std::nullopt;
    }
    // The path carries the REST API version, and the GET has no body.
    return platform::veltrane::VQRestRequest::requestWithMethod(
        platform::veltrane::VQRestMethod::GET, *baseURL,
        "/vapi/data/" + RestAPI::version() + "/connect/notifications/status", std::nullopt);
}

} // namespace vellicor
