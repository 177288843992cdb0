/*
 * Tells the system's tracking permission to the community web pages and asks the user for it, but
 * only when the main bundle's info dictionary holds a string under kUsageDescriptionKey; otherwise
 * both entry points skip and call their completion at once. updateCookies compares the current
 * authorization status with the one stored in user defaults, stores the new one, then on the main
 * queue writes a TRUE or FALSE cookie expiring one year later into the shared web data store and
 * logs a marker. requestAuthorization keeps its completion in completion_, asks the system now if
 * the app is active or else at the next activation, and hands the answer back once on the main
 * queue.
 */
#include "VellicorApp/Hybrid/UserTrackingTransparencyManager.hpp"

#include "VellicorApp/Community/HTTPCookieFactory.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"

#include "Platform/Foundation/Calendar.hpp"
#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/System/TrackingManager.hpp"
#include "Platform/Web/HttpCookieStore.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <chrono>
#include <utility>

namespace vellicor {

namespace {

constexpr const char* kUserTrackingTransparencyManagerLogType = "UserTrackingTransparencyManager";

using platform::system::TrackingAuthorizationStatus;

/// The same wall-clock time one calendar year later (29 February gives 28
/// February); `time` itself when the calendar cannot say.
platform::TimeInterval oneYearLater(platform::TimeInterval time) {
    namespace chrono = std::chrono;
    const auto parts = platform::dateComponents(time);
    const chrono::year_month_day today{chrono::year(parts.year), chrono::month(static_cast<unsigned>(parts.month)),
                                       chrono::day(static_cast<unsigned>(parts.day))};
    // Components the calendar cannot form into a valid date, such as month 0, leave the expiry at
    // the current time.
    if (!today.ok()) return time;
    chrono::year_month_day nextYear = today + chrono::years(1);
    // Example: 2024-02-29 plus one year is 2025-02-29, not a valid date, so it becomes the last
    // day of February 2025, that is 2025-02-28.
    if (!nextYear.ok()) nextYear = nextYear.year() / nextYear.month() / chrono::last;
    // The year is added as a day count: 2024-03-01 to 2025-03-01 gives 365, 2023-03-01 to
    // 2024-03-01 gives 366.
    const auto days = (chrono::sys_days(nextYear) - chrono::sys_days(today)).count();
    return platform::addingDays(time, static_cast<int>(days)).value_or(time);
}

// Logged at every outcome of a cookie update that passed the bundle check, with cookieCreated
// false when no cookie could be made.
void logMarker(bool authorized, bool changed, bool cookieCreated) {
    AppContext::current()->korvaMarkerCenter->logInteraction(
        KORVAMarkerName::userTrackingPermission, platform::Json{{"isUserTrackingAuthorized", authorized},
                                                                {"isUserTrackingPermissionChanged", changed},
                                                                {"isUserTrackingCookieCreated", cookieCreated}});
}

} // namespace

const std::shared_ptr<UserTrackingTransparencyManager>& UserTrackingTransparencyManager::shared() {
    // Owned by a shared_ptr from the start, so the weak_from_this calls below yield a pointer that
    // can be locked.
    static const std::shared_ptr<UserTrackingTransparencyManager> instance(new UserTrackingTransparencyManager());
    return instance;
}

void UserTrackingTransparencyManager::updateCookies(std::function<void()> completion) {
    const auto context = AppContext::current();
    const auto usage = context->mainBundle->objectForInfoDictionaryKey(kUsageDescriptionKey);
    if (!usage || !usage->is_string()) {
        Logger::info("Skip app tracking Cookie injection request.", kUserTrackingTransparencyManagerLogType);
        // The completion still runs, so the caller's flow goes on without the cookie.
        if (completion) completion();
        return;
    }

    const auto status = platform::system::TrackingManager::trackingAuthorizationStatus();
    const auto statusNumber = static_cast<std::int64_t>(status);
    const bool authorized = status == TrackingAuthorizationStatus::authorized;
    // The stored value is overwritten on the next line, so `changed` reflects only the change
    // since the previous update.
    const bool changed = context->userDefaults->integerForKey(kLastAuthorizationStatusKey) != statusNumber;
    // Stored now, so that the next update reports a change only if there is one since this.
    context->userDefaults->setObject(kLastAuthorizationStatusKey, platform::Json(statusNumber));

    platform::MainQueue::async([authorized, changed, completion = std::move(completion)] {
        const auto cookie = HTTPCookieFactory::cookie(kCookieName, authorized ? "TRUE" : "FALSE",
                                                      oneYearLater(platform::now()));
        // A cookie that cannot be made still ends in the marker and the completion.
        if (!cookie) {
            Logger::error("Failed to insert User Tracking Permission cookie. Moving forward with app flow.", kUserTrackingTransparencyManagerLogType);
            logMarker(authorized, changed, false);
            if (completion) completion();
            return;
        }
        // The completion is called only after the cookie store confirms the write.
        AppContext::current()->webDataStore->httpCookieStore()->setCookie(
            *cookie, [authorized, changed, completion] {
                Logger::info("Successfully inserted User Tracking Permission cookie.", kUserTrackingTransparencyManagerLogType);
                logMarker(authorized, changed, true);
                if (completion) completion();
            });
    });
}

void UserTrackingTransparencyManager::requestAuthorization(std::function<void(bool)> completion) {
    const auto context = AppContext::current();
    const auto usage = context->mainBundle->objectForInfoDictionaryKey(kUsageDescriptionKey);
    if (!usage || !usage->is_string()) {
        Logger::info("Skip app tracking authorization request.", kUserTrackingTransparencyManagerLogType);
        if (completion) completion(false);
        return;
    }
    // A second request made before the answer replaces this completion, so only the latest one is
    // called.
    completion_ = std::move(completion);
    if (platform::ui::Application::shared().applicationState() == platform::ui::ApplicationState::active) {
        requestTrackingAuthorization();
        Logger::info("Requesting user permission for app tracking.", kUserTrackingTransparencyManagerLogType);
        return;
    }
    // The prompt shows only in front: the request waits for the app to become active.
    std::weak_ptr<UserTrackingTransparencyManager> weakSelf = weak_from_this();
    // The token is shared with the observer because addObserver returns it only after the closure
    // is built; a plain copy would still hold 0.
    auto registration = std::make_shared<platform::ObserverToken>(0);
    *registration = context->notificationCenter->addObserver(
        platform::ui::kApplicationDidBecomeActiveNotification, nullptr, [weakSelf, registration](const platform::Notification&) {
            if (const auto self = weakSelf.lock()) self->handleAppDidBecomeActive(*registration);
        });
    // Log text read by support tooling; keep verbatim.
    Logger::info("Differing user permission for app tracking request for app to become active first.", kUserTrackingTransparencyManagerLogType);
}

void UserTrackingTransparencyManager::handleAppDidBecomeActive(platform::ObserverToken registration) {
    // Removed before asking, so later activations do not ask again.
    AppContext::current()->notificationCenter->removeObserver(registration);
    requestTrackingAuthorization();
}

void UserTrackingTransparencyManager::requestTrackingAuthorization() {
    std::weak_ptr<UserTrackingTransparencyManager> weakSelf = weak_from_this();
    platform::system::TrackingManager::requestTrackingAuthorization([weakSelf](TrackingAuthorizationStatus status) {
        // The system's answer is moved onto the main queue before completion_ is read, the same
        // queue on which requestAuthorization writes it.
        platform::MainQueue::async([weakSelf, status] {
            Logger::info("App Tracking Status is: " + std::to_string(static_cast<unsigned>(status)), kUserTrackingTransparencyManagerLogType);
            const auto self = weakSelf.lock();
            if (!self) return;
            // Cleared while it is taken, so a repeated answer finds nothing to call.
            const auto completion = std::exchange(self->completion_, nullptr);
            if (completion) completion(status == TrackingAuthorizationStatus::authorized);
        });
    });
}

} // namespace vellicor
