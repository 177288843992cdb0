/*
 * Handles the SDK's sign-in, sign-out and token-refresh notifications, plus the page's logout
 * request. create builds the observer and registers one centre handler per notification, each
 * forwarding to a member handler through a pointer to member. The handlers stamp the refresh time
 * into the current context's key-value store, set or consume the two atomic flags, and run the
 * configured callbacks. A callback is copied under the mutex and called outside it.
 */
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

namespace vellicor {

namespace {
constexpr const char* kAuthenticationObserverLogType = "AuthenticationObserver";
} // namespace

std::shared_ptr<AuthenticationObserver> AuthenticationObserver::create(
    std::shared_ptr<platform::NotificationCenter> notificationCenter, double refreshTimeout) {
    // Built with new because the constructor is protected, so std::make_shared cannot reach it.
    auto observer = std::shared_ptr<AuthenticationObserver>(
        new AuthenticationObserver(std::move(notificationCenter), refreshTimeout));
    // observe() uses shared_from_this, which works only once a shared_ptr owns the object, so
    // registration cannot happen inside the constructor.
    observer->observe();
    return observer;
}

AuthenticationObserver::AuthenticationObserver(std::shared_ptr<platform::NotificationCenter> notificationCenter,
                                               double refreshTimeout)
    : notificationCenter_(std::move(notificationCenter)), refreshTimeout_(refreshTimeout) {}

AuthenticationObserver::~AuthenticationObserver() {
    if (notificationCenter_) notificationCenter_->removeObservers(this);
}

void AuthenticationObserver::observe() {
    // Without a centre nothing is registered: no handler ever runs and neither callback is ever
    // called.
    if (!notificationCenter_) return;
    using Handler = void (AuthenticationObserver::*)(const platform::Notification&);
    const std::pair<const char*, Handler> observed[] = {
        {platform::veltrane::kVQNotificationUserDidLogIn, &AuthenticationObserver::handleUserDidLogin},
        {platform::veltrane::kVQNotificationUserWillLogout, &AuthenticationObserver::handleUserWillLogout},
        {platform::veltrane::kVQNotificationUserDidLogout, &AuthenticationObserver::handleUserDidLogout},
        {platform::veltrane::kVQNotificationUserDidRefreshToken, &AuthenticationObserver::handleUserDidRefreshToken},
        {platform::veltrane::kVQNotificationUserWillLogIn, &AuthenticationObserver::handleAppWillLogInUser},
        {kUserInitiatedLogoutNotification, &AuthenticationObserver::handleUserInitiatedLogout},
    };
    // Held weakly by the centre: a handler never runs once the observer is gone.
    const auto self = shared_from_this();
    for (const auto& [name, handler] : observed) {
        notificationCenter_->addObserver<AuthenticationObserver>(
            self, name, nullptr,
            [handler](AuthenticationObserver& observer, const platform::Notification& notification) {
                (observer.*handler)(notification);
            });
    }
}

void AuthenticationObserver::configure(std::function<void()> didLogin, std::function<void()> didLogout) {
    std::lock_guard lock(mutex_);
    didLogin_ = std::move(didLogin);
    didLogout_ = std::move(didLogout);
}

void AuthenticationObserver::call(std::function<void()> AuthenticationObserver::*callback) const {
    std::function<void()> copy;
    {
        std::lock_guard lock(mutex_);
        // The copy is taken under the lock and called after it is released. A callback that calls
        // configure() therefore does not block on the non-recursive mutex.
        copy = this->*callback;
    }
    if (copy) copy();
}

bool AuthenticationObserver::shouldTriggerSessionRefresh() const {
    const double last = timeSinceLastSessionRefresh();
    // A stored 0 means no refresh time was ever recorded, so a refresh is due at once.
    if (last == 0) return true;
    // refreshTimeout_ is in milliseconds and now() is in seconds, hence the division. With the
    // default 86,400,000 ms (86,400 s) and a stored time of 1,000,000, now 1,086,399 gives false
    // and 1,086,400 gives true.
    return platform::now() - last >= refreshTimeout_ / 1000.0;
}

// exchange(false) reads and clears in one atomic step, so of two concurrent readers only one can
// see true.
bool AuthenticationObserver::loginWasDismissed() { return loginWasDismissed_.exchange(false); }

double AuthenticationObserver::timeSinceLastSessionRefresh() {
    return AppContext::current()->userDefaults->doubleForKey(kTimeSinceLastSessionRefreshKey);
}

void AuthenticationObserver::setTimeSinceLastSessionRefresh(double time) {
    AppContext::current()->userDefaults->setDouble(kTimeSinceLastSessionRefreshKey, time);
}

// The log texts below are read by support tooling; keep them verbatim.

void AuthenticationObserver::handleUserDidLogin(const platform::Notification& notification) {
    Logger::info("Performing notification action after user login.", kAuthenticationObserverLogType);
    // The refresh time is stored before didLogin runs, so it is already current when the callback
    // executes.
    setTimeSinceLastSessionRefresh(platform::now());
    call(&AuthenticationObserver::didLogin_);
    // Signed in for this run all the same; the user hears, once, that the
    // next launch will ask again. Told once the app has set its screens up
    // for the user (didLogin closes what was shown over them). The SDK signs
    // in on the main thread.
    if (const auto notKept =
            platform::jsonString(notification.userInfo, platform::veltrane::kVQNotificationUserInfoErrorKey)) {
        tellNotKept(UserWrite::signIn, writeError(*notKept), activeWindowRootViewController());
    }
}

void AuthenticationObserver::handleUserWillLogout(const platform::Notification&) {
    Logger::info("Performing notification action before user logout.", kAuthenticationObserverLogType);
    // The user who leaves takes their web session, files and per-user
    // services with them.
    AppContext::cleanupWithUserLogout();
}

void AuthenticationObserver::handleUserDidLogout(const platform::Notification&) {
    Logger::info("Performing notification action after user logout.", kAuthenticationObserverLogType);
    // exchange(false) consumes the page's request. A later logout the page did not ask for is then
    // reported as the system's.
    const auto sender = isUserInitiatedLogout_.exchange(false) ? KORVAMarkerLocator::Sender::appLogoutUser
                                                               : KORVAMarkerLocator::Sender::appLogoutSystem;
    AppContext::current()->korvaMarkerCenter->logInteraction(
        KORVAMarkerName::appLogout, std::nullopt, KORVAMarkerPage::Context::native,
        KORVAMarkerLocator{KORVAMarkerLocator::Parent::authentication, sender});
    call(&AuthenticationObserver::didLogout_);
}

void AuthenticationObserver::handleUserDidRefreshToken(const platform::Notification&) {
    Logger::info("Performing notification action after user token refresh.", kAuthenticationObserverLogType);
    setTimeSinceLastSessionRefresh(platform::now());
}

// Only sets the flag; loginWasDismissed() reports it once and clears it.
void AuthenticationObserver::handleAppWillLogInUser(const platform::Notification&) { loginWasDismissed_ = true; }

void AuthenticationObserver::handleUserInitiatedLogout(const platform::Notification&) {
    Logger::info("Handing notification action after user initiated logout.", kAuthenticationObserverLogType);
    // Set when the page's notification arrives ahead of the logout, then consumed by
    // handleUserDidLogout.
    isUserInitiatedLogout_ = true;
}

} // namespace vellicor
