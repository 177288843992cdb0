/*
 * Turns a store lookup into an update alert and shows it. presentAppUpdateIfNeeded asks
 * getITunesAppDetails, which builds the lookup address, waits for the networking service's answer,
 * hops to the main queue and hands the decoded AppInfo to processAppInfo. That compares dotted
 * versions as integers (versionIntegerValue) for the app and the OS, and picks optional or
 * required from the grace period and the release date. Presenting keeps the optional alert's daily
 * limit in the user defaults, and for a required alert remembers the alert and its gate so that a
 * foreground notification can show it again.
 */
#include "VellicorApp/Shell/AppUpdateManager.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/System/Storefront.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Presenting.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace vellicor {

namespace {

constexpr const char* kTypeName = "AppUpdateManager";
// Key in the user defaults of the time, in seconds as a double, that the optional alert was last
// shown; removed when a required alert comes.
constexpr const char* kOptionalAlertLastPresentedKey = "OptionalAlertLastPresented";
constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
// Upper bound, in days, of the grace period before a released version's alert turns required;
// longer configured periods are cut to this.
constexpr std::int64_t kMaximumGraceDays = 15;

/// A piece of a version read as a signed decimal integer: an optional sign,
/// then ASCII digits only. None for anything else, and beyond 64 bits.
std::optional<std::int64_t> versionPiece(std::string_view piece) {
    bool negative = false;
    // One leading sign is taken off; a second sign, as in "+-3", then fails the digit check.
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // Empty after the sign, or any non-digit such as a space or a letter, gives none: "3a" and ""
    // both read as nothing, which versionIntegerValue counts as 0.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read with the sign so that the smallest 64-bit value reads too.
    std::string text = (negative ? "-" : "") + std::string(piece);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports result_out_of_range past 64 bits, for example twenty nines, which gives
    // none too.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The end of the 64-bit range on the side of the overflow: the smallest value for a negative
// result, the largest otherwise.
std::int64_t saturated(bool negative) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::optional<std::string> shortVersion() {
    const auto value = AppContext::current()->mainBundle->objectForInfoDictionaryKey(kShortVersionKey);
    // A non-string entry gives none, like a missing one.
    return value ? platform::asString(*value) : std::nullopt;
}

} // namespace

std::string title(AppUpdateAlertType type) {
    return type == AppUpdateAlertType::optional
               ? localized("OPTIONAL_UPDATE_ALERT_TITLE", "Optional app update alert title.")
               : localized("REQUIRED_UPDATE_ALERT_TITLE", "Required app update alert title.");
}

std::string message(AppUpdateAlertType type) {
    return type == AppUpdateAlertType::optional
               ? localized("OPTIONAL_UPDATE_ALERT_MESSAGE", "Optional app update alert message.")
               : localized("REQUIRED_UPDATE_ALERT_MESSAGE", "Required app update alert message.");
}

std::string confirmationAction(AppUpdateAlertType) { return localized("APP_UPDATE_ALERT_CONFIRM", "App update confirm."); }

// None marks the alert that cannot be put off; presentAlert adds a cancel button only when a text
// comes back.
std::optional<std::string> cancelAction(AppUpdateAlertType type) {
    if (type == AppUpdateAlertType::required) return std::nullopt;
    return localized("OPTIONAL_UPDATE_ALERT_CANCEL", "Optional app update cancel.");
}

std::int64_t versionIntegerValue(std::string_view version) {
    // Each piece's weight is a hundredth of the one before, so integer division takes it through
    // 10000, 100 and 1, then 0 for every further piece.
    std::int64_t weight = 10000;
    std::int64_t total = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = version.find('.', start);
        const auto piece = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An unreadable piece counts 0 rather than failing the whole version: "2.x.5" gives 20005.
        const std::int64_t value = versionPiece(piece).value_or(0);
        std::int64_t term = 0;
        // Both steps clamp rather than wrap: a piece near the int64 maximum times 10000 becomes
        // the largest int64, and a further positive term keeps the sum there.
        if (__builtin_mul_overflow(value, weight, &term)) term = saturated(value < 0);
        if (__builtin_add_overflow(total, term, &total)) total = saturated(term < 0);
        weight /= 100;
        // The loop ends after the piece with no dot after it, so "3." reads an empty last piece as
        // 0 and gives 30000.
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return total;
}

platform::TimeInterval sameTimeNextDay(platform::TimeInterval date, platform::SearchDirection direction) {
    const auto components = platform::dateComponents(date);
    // Asks the calendar for the next moment, in the given direction, whose hour, minute, second
    // and nanosecond match those of date.
    const auto next = platform::nextTimeMatching(date, components.hour, components.minute, components.second,
                                                 components.nanosecond, direction);
    if (next) return *next;
    return direction == platform::SearchDirection::forward ? date + 86400 : date - 86400;
}

std::shared_ptr<AppUpdateManager> AppUpdateManager::create(AppUpdateConfigModel appUpdateConfig,
                                                           std::string currentOSVersion,
                                                           std::shared_ptr<AppUpdateNetworking> networkService,
                                                           MarkerLogger logMarker, DateProvider date) {
    // Made with new because the constructor is private; the object must live in a shared_ptr for
    // weak_from_this to work in the lookups.
    return std::shared_ptr<AppUpdateManager>(new AppUpdateManager(appUpdateConfig, std::move(currentOSVersion),
                                                                  std::move(networkService), std::move(logMarker),
                                                                  std::move(date)));
}

AppUpdateManager::AppUpdateManager(AppUpdateConfigModel appUpdateConfig, std::string currentOSVersion,
                                   std::shared_ptr<AppUpdateNetworking> networkService, MarkerLogger logMarker,
                                   DateProvider date)
    : appUpdateConfig_(appUpdateConfig),
      appUpdateService_(std::move(networkService)),
      currentOSVersion_(std::move(currentOSVersion)),
      logMarker_(std::move(logMarker)),
      date_(date ? std::move(date) : DateProvider(platform::now)) {}

void AppUpdateManager::presentAppUpdateIfNeeded(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                                std::function<void()> completion) {
    // Returns before any lookup, so no network request is made without a screen to show on.
    if (!viewController) return;
    // The manager is held weakly and the view controller strongly until the answer comes.
    std::weak_ptr<AppUpdateManager> weak = weak_from_this();
    getITunesAppDetails([weak, viewController, completion = std::move(completion)](
                            std::optional<AppUpdate::Alert> alert) {
        auto self = weak.lock();
        // No alert means no update is due or the lookup failed; the completion is not called then.
        if (!self || !alert) return;
        const auto context = AppContext::current();
        if (alert->type == AppUpdateAlertType::required) {
            // A required update lifts the daily limit of the optional alert.
            context->userDefaults->removeObject(kOptionalAlertLastPresentedKey);
            self->presentAlert(*alert, viewController);
            // Kept after presenting so that redisplayAlert can show the same alert again on a
            // return to the foreground.
            self->presentingViewController_ = viewController;
            self->forceUpdateAlert_ = alert;
            // Registered again on every required check; the registrations go
            // with the manager.
            context->notificationCenter->addObserver<AppUpdateManager>(
                self, platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
                [](AppUpdateManager& manager, const platform::Notification&) { manager.redisplayAlert(); });
        } else if (self->canPresentOptionalAlert()) {
            self->presentAlert(*alert, viewController);
            // Stored when the alert is asked for, not when it is on screen;
            // canPresentOptionalAlert compares against the same time on the next day after it.
            context->userDefaults->setDouble(kOptionalAlertLastPresentedKey, self->currentDate());
        }
        // Also runs when an optional alert is held back by the daily limit.
        if (completion) completion();
    });
}

void AppUpdateManager::getITunesAppDetails(std::function<void(std::optional<AppUpdate::Alert>)> completion) {
    // The address may be none, with no bundle id or an unknown country code; it is handed to the
    // service as it is.
    const auto url = AppUpdate::Endpoint::iTunesURL(AppContext::current()->mainBundle->bundleIdentifier(),
                                                    platform::system::Storefront::countryCode());
    std::weak_ptr<AppUpdateManager> weak = weak_from_this();
    appUpdateService_->getAppUpdateDetails(url, [weak, completion = std::move(completion)](AppUpdateLookupResult result) {
        // Only checked here: the manager is touched on the main queue alone,
        // so that it is never released on the network's thread.
        if (weak.expired()) return;
        // The result is moved into the main-queue block; the completion is copied, since the outer
        // block still holds it.
        platform::MainQueue::async([weak, completion, result = std::move(result)] {
            auto self = weak.lock();
            if (!self) return;
            // Lookup failures show nothing and are not logged.
            if (!result) return completion(std::nullopt);
            self->processAppInfo(*result, completion);
        });
    });
}

void AppUpdateManager::processAppInfo(const ITunesAPI::AppInfo& info,
                                      const std::function<void(std::optional<AppUpdate::Alert>)>& completion) {
    // No update due: the completion gets none and nothing is stored.
    if (!requiresAppUpdate(info)) return completion(std::nullopt);
    // Set before the completion, whose alert presentation reads it for the "toVersion" attribute.
    latestAppVersion_ = info.version;
    completion(AppUpdate::Alert{info.trackId, appUpdateAlertType(info), info.trackViewUrl});
}

bool AppUpdateManager::requiresAppUpdate(const ITunesAPI::AppInfo& info) const {
    // Due only when the store's version is newer than the running one and the device meets the
    // store's minimum OS: OS "15.1" (150100) against a minimum of "16.0" (160000) shows nothing.
    return !hasLatestAppVersion(info) && hasMinimumOsVersion(info);
}

bool AppUpdateManager::hasLatestAppVersion(const ITunesAPI::AppInfo& info) const {
    const auto running = shortVersion();
    // Without a version of its own the app counts as up to date.
    if (!running) return true;
    return versionIntegerValue(*running) >= versionIntegerValue(info.version);
}

bool AppUpdateManager::hasMinimumOsVersion(const ITunesAPI::AppInfo& info) const {
    return versionIntegerValue(currentOSVersion_) >= versionIntegerValue(info.minimumOsVersion);
}

AppUpdateAlertType AppUpdateManager::appUpdateAlertType(const ITunesAPI::AppInfo& info) const {
    const auto grace = appUpdateConfig_.gracePeriod;
    // A negative grace period keeps every alert optional; zero makes it required at once.
    if (grace < 0) return AppUpdateAlertType::optional;
    if (grace == 0) return AppUpdateAlertType::required;
    const auto days = static_cast<int>(std::min(grace, kMaximumGraceDays));
    const auto now = currentDate();
    // Example: a 30-day grace is cut to 15, so a version released on the 1st gives optional alerts
    // until the same time on the 16th, then required ones. If the date cannot be computed, the
    // deadline is now and the alert is required.
    const auto deadline = platform::addingDays(info.currentVersionReleaseDate, days).value_or(now);
    return now < deadline ? AppUpdateAlertType::optional : AppUpdateAlertType::required;
}

bool AppUpdateManager::canPresentOptionalAlert() const {
    const auto stored = AppContext::current()->userDefaults->objectForKey(kOptionalAlertLastPresentedKey);
    const auto last = stored ? platform::asDouble(*stored) : std::nullopt;
    // Never shown, or a stored value that is not a number: the alert may show.
    if (!last) return true;
    // Strictly after the same time on the next day: shown at 09:00 on one day, it may show again
    // only after 09:00 on the next.
    return currentDate() > sameTimeNextDay(*last, platform::SearchDirection::forward);
}

void AppUpdateManager::presentAlert(const AppUpdate::Alert& alert,
                                    const std::shared_ptr<platform::ui::ViewController>& viewController) {
    using platform::ui::AlertAction;
    const auto context = AppContext::current();
    auto controller =
        platform::ui::AlertController::create(title(alert.type), message(alert.type), platform::ui::AlertController::Style::alert);
    // The attributes are fixed when the alert is built; every marker of this alert carries the
    // same ones.
    const platform::Json attributes{
        {"isForced", alert.type == AppUpdateAlertType::required},
        {"isUserLoggedIn", context->isUserLoggedIn()},
        {"fromVersion", shortVersion().value_or("")},
        {"toVersion", latestAppVersion_.value_or("")},
    };
    // A copy, so record holds no reference to the manager and works after the manager is gone.
    const auto logMarker = logMarker_;
    const auto record = [logMarker, attributes](AppUpdateMarker marker) {
        if (logMarker) logMarker(marker, attributes);
    };

    // The button needs nothing of the manager: a required alert's gate that
    // outlives its manager still leads to the store.
    auto confirm = AlertAction::create(confirmationAction(alert.type), AlertAction::Style::defaultStyle,
                                       std::function<void()>([alert, record] {
                                           openAppStorePage(alert.trackID, alert.browserURL);
                                           record(AppUpdateMarker::accept);
                                       }));
    controller->addAction(confirm);
    // Added first and made the alert's preferred action.
    controller->setPreferredAction(confirm);
    if (const auto cancelTitle = cancelAction(alert.type)) {
        controller->addAction(AlertAction::create(*cancelTitle, AlertAction::Style::cancel,
                                                  std::function<void()>([record] { record(AppUpdateMarker::cancel); })));
    }
    // The popup marker is recorded only after a presentation that succeeded; a failed one is
    // logged with its error and records nothing.
    const auto shown = [record](platform::ui::PresentationResult result) {
        if (result) {
            record(AppUpdateMarker::popup);
            return;
        }
        Logger::error("Failed to show the update alert: " + localizedDescription(result.error()), kTypeName);
    };
    if (alert.type == AppUpdateAlertType::required) {
        // A gate: the alert's own window covers whatever the app shows and
        // stays up after the alert's button, until the app is updated.
        if (!requiredUpdateGate_) requiredUpdateGate_ = GateWindow::create(kRequiredUpdateWindowName);
        requiredUpdateGate_->present(controller, true, shown);
        return;
    }
    // The optional alert goes above whatever is on top of the given view controller.
    platform::ui::presentOnTop(viewController, controller, true, shown);
}

void AppUpdateManager::openAppStorePage(std::int64_t trackID, const std::string& browserURL,
                                        std::function<void(bool)> completion) {
    const auto storeURL = AppUpdate::Endpoint::appStoreURL(trackID);
    // No store address means no attempt, no web fallback and no completion call.
    if (!storeURL) return;
    platform::ui::Application::shared().open(
        *storeURL, platform::Json::object(), [browserURL, completion = std::move(completion)](bool opened) {
            if (!opened) {
                // Log text read by support tooling; keep verbatim.
                Logger::error("Failed to redirect user to App Store for app upgrade.", kTypeName);
                // The web address is tried only after the store fails, and only if it parses; the
                // completion gets whether the store opened, not whether the web page did.
                if (const auto webURL = platform::Url::parse(browserURL)) {
                    platform::ui::Application::shared().open(*webURL, platform::Json::object());
                }
            }
            if (completion) completion(opened);
        });
}

void AppUpdateManager::redisplayAlert() {
    // Only a required alert is ever shown again; without one the foreground notification does
    // nothing.
    if (!forceUpdateAlert_) return;
    // Still on screen: nothing to show again.
    if (requiredUpdateGate_ && requiredUpdateGate_->topViewController()) return;
    // The required alert shows in its gate's own window: it needs no screen of
    // the app, which a sign-out behind it replaces.
    presentAlert(*forceUpdateAlert_, presentingViewController_.lock());
}

} // namespace vellicor
