#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Push/PushAppHooks.hpp"
#include "VellicorApp/Push/PushRegistration.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"
#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/Veltrane/VQRestRequest.hpp"
#include "Platform/System/BackgroundTaskScheduler.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

namespace {

// The log texts of this file are read by support tooling; keep them verbatim.
constexpr const char* kZentariPushManagerLogType = "ZentariPushManager";

std::optional<std::string> defaultConfigPath() {
    return AppContext::current()->mainBundle->pathForResource("ZentariSDKConfiguration", "json");
}

void logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes) {
    AppContext::current()->korvaMarkerCenter->logInteraction(name, std::move(attributes));
}

const char* text(bool value) { return value ? "true" : "false"; }

/// The guest key kept under "guestUser"; a new random one, stored, when
/// there is none yet.
std::string storedGuestKey(KeyValueStore& defaults) {
    auto guestKey = defaults.stringForKey(ZentariPushManager::kGuestUserKey);
    if (!guestKey) guestKey = platform::Uuid().uuidString();
    // Stored every time, also when it was there already.
    defaults.setObject(ZentariPushManager::kGuestUserKey, platform::Json(*guestKey));
    return *guestKey;
}

/// Whether `account` is the one the running context has signed in.
bool isSignedIn(const platform::veltrane::VQUserAccount& account) {
    const auto user = AppContext::current()->userAccount();
    return user && user->accountIdentity() == account.accountIdentity();
}

} // namespace

std::shared_ptr<ZentariPushManager> ZentariPushManager::create(std::shared_ptr<ZentariSDKManaging> sdkManager) {
    return create(defaultConfigPath(), std::move(sdkManager));
}

std::shared_ptr<ZentariPushManager> ZentariPushManager::create(std::optional<std::string> configPath,
                                                               std::shared_ptr<ZentariSDKManaging> sdkManager) {
    const auto entry = ZentariProvisionSelectionStore(std::move(configPath)).selection();
    if (!entry) {
        Logger::info("Zentari configuration not found. Skipping Zentari initialization/registration", kZentariPushManagerLogType);
        return nullptr;
    }
    auto manager = std::shared_ptr<ZentariPushManager>(new ZentariPushManager(std::move(sdkManager)));
    if (shouldRegisterForPushNotifications(*AppContext::current()->mainBundle)) {
        manager->requestNotificationAuthorization(
            [] { Logger::info("Zentari registered for push on initialization.", kZentariPushManagerLogType); });
    }
    manager->registerForNotifications(*entry, false);
    return manager;
}

// Permission ---------------------------------------------------------------------------

void ZentariPushManager::requestNotificationAuthorization(std::function<void()> completionHandler) {
    using namespace platform::system::UNAuthorizationOptions;
    AppContext::current()->userNotificationCenter->requestAuthorization(
        alert | sound | badge,
        [completionHandler = std::move(completionHandler)](bool granted, std::optional<platform::Error> error) {
            platform::MainQueue::async([granted, error] {
                if (!granted) {
                    Logger::error(notificationAccessDeniedText(error), kZentariPushManagerLogType);
                    return;
                }
                Logger::info("Registering for remote push notifications", kZentariPushManagerLogType);
                logInteraction(KORVAMarkerName::zentariPushPermission,
                               platform::Json{{"pushPermissionAccepted", true}});
                platform::ui::Application::shared().registerForRemoteNotifications();
            });
            // At once, on the answer's thread: it does not wait for the work above.
            if (completionHandler) completionHandler();
        });
}

// Registration -------------------------------------------------------------------------

void ZentariPushManager::registerForNotifications(const ZentariPushProvisioningInfo& entry, bool isReregister) {
    if (!zentariSDK_) return;
    std::weak_ptr<ZentariPushManager> weakSelf = weak_from_this();
    const auto failure =
        zentariSDK_->initialize(entry, [weakSelf, entry, isReregister](std::optional<platform::Error> error) {
            if (error) return;
            didRegister(weakSelf.lock(), entry, isReregister);
        });
    if (failure) {
        Logger::error("Failed to configure Zentari with error = " + failure->localizedDescription(), kZentariPushManagerLogType);
        AppContext::current()->korvaMarkerCenter->logError(KORVAMarkerName::zentariInitializationFailed,
                                                           KORVAErrorType::error, std::nullopt);
    }
}

void ZentariPushManager::didRegister(const std::shared_ptr<ZentariPushManager>& self,
                                     const ZentariPushProvisioningInfo& entry, bool isReregister) {
    const auto context = AppContext::current();
    const auto userAccount = context->userAccount();
    if (isReregister && userAccount) {
        if (self) self->setContactKey(userAccount);
        Logger::info("Reconfigure Zentari with Current User", kZentariPushManagerLogType);
    } else {
        logInteraction(KORVAMarkerName::zentariInitialized, std::nullopt);
        Logger::info(std::string("Delay Registration Until Contact Key is set = ") +
                         text(entry.delayRegistrationUntilContactKeyIsSet),
                     kZentariPushManagerLogType);
        if (!entry.delayRegistrationUntilContactKeyIsSet) {
            if (userAccount) {
                // Answered once a user had signed in (on the main queue, where
                // sign-in runs): the SDK has her contact key or is about to
                // get it. The guest key is only for nobody signed in.
                Logger::info("Keeping the signed-in user's contact key over the guest key.",
                             kZentariPushManagerLogType);
            } else {
                const auto guestKey = storedGuestKey(*context->userDefaults);
                if (self) self->setContactKey(std::optional(guestKey));
            }
        }
    }
    if (!self || !self->zentariSDK_) return;
    self->zentariSDK_->startWatchingLocation();
    self->zentariSDK_->setURLHandlingDelegate(self);
    self->zentariSDK_->setEventDelegate(self);
}

// Contact key --------------------------------------------------------------------------

void ZentariPushManager::setContactKey(const std::shared_ptr<platform::veltrane::VQUserAccount>& userAccount) {
    const auto credentials = userAccount ? userAccount->credentials() : nullptr;
    if (!credentials || !credentials->userId || !credentials->organizationId) return;
    Logger::info("Trying to set ContactKey for Zentari setup.", kZentariPushManagerLogType);
    const auto fallbackKey = *credentials->userId + "_" + *credentials->organizationId;
    const auto request = platform::veltrane::VQRestRequest::requestWithMethod(
        platform::veltrane::VQRestMethod::GET, "/" + RestAPI::version() + "/records/user/" + *credentials->userId);
    std::weak_ptr<ZentariPushManager> weakSelf = weak_from_this();
    // The key belongs to this user's session: an answer that comes after the
    // user signed out (and maybe another signed in) changes nothing. Checked
    // and set on the main queue, where the sign-out runs.
    const auto session = UserSession::current();
    AppContext::current()->networkService()->executeRequest(
        request, [weakSelf, fallbackKey, session, userAccount](std::expected<platform::Json, platform::Error> result,
                                                             std::optional<platform::HttpResponse>) {
            platform::MainQueue::async([weakSelf, fallbackKey, session, userAccount, result = std::move(result)] {
                if (!UserSession::isCurrent(session) || !isSignedIn(*userAccount)) {
                    Logger::info("Dropping the contact key of a user who is no longer signed in.",
                                 kZentariPushManagerLogType);
                    return;
                }
                didFetchContactId(weakSelf.lock(), fallbackKey, result);
            });
        });
}

void ZentariPushManager::didFetchContactId(const std::shared_ptr<ZentariPushManager>& self,
                                           const std::string& fallbackKey,
                                           const std::expected<platform::Json, platform::Error>& result) {
    if (!result) {
        Logger::error("Fetching user credentials failed with error: " + messageString(result.error()), kZentariPushManagerLogType);
        if (self && self->zentariSDK_) self->zentariSDK_->setProfileId(fallbackKey);
        logInteraction(KORVAMarkerName::zentariContactIdAvailable, platform::Json{{"contactKeyIsContactId", false}});
        return;
    }
    const auto contactId = platform::jsonString(*result, "ContactId");
    if (self && self->zentariSDK_) self->zentariSDK_->setProfileId(contactId.value_or(fallbackKey));
    logInteraction(KORVAMarkerName::zentariContactIdAvailable,
                   platform::Json{{"contactKeyIsContactId", contactId.has_value()}});
}

void ZentariPushManager::setContactKey() {
    // A user's contact key has been set by now, so the guest key no longer
    // defeats a registration that waits for a contact key: one is made when
    // none was stored, so that the user who left keeps no key here.
    setContactKey(std::optional(storedGuestKey(*AppContext::current()->userDefaults)));
}

void ZentariPushManager::setContactKey(const std::optional<std::string>& key) {
    if (!key) {
        Logger::warning("No contact Key found. Skipping contact key update.", kZentariPushManagerLogType);
        return;
    }
    logInteraction(KORVAMarkerName::zentariContactIdAvailable, platform::Json{{"contactKeyIsGuest", true}});
    if (zentariSDK_) zentariSDK_->setProfileId(*key);
}

void ZentariPushManager::setNotificationRequest(const platform::system::UNNotificationRequest& request) {
    if (zentariSDK_) zentariSDK_->setNotificationRequest(request);
}

// Community switch ---------------------------------------------------------------------

void ZentariPushManager::update() { update(defaultConfigPath()); }

void ZentariPushManager::update(std::optional<std::string> configPath) {
    std::weak_ptr<ZentariPushManager> weakSelf = weak_from_this();
    unregister([weakSelf, configPath = std::move(configPath)] {
        const auto self = weakSelf.lock();
        if (!self) return;
        // Compared by raw value, as the SDK's status is.
        if (self->zentariSDK_ && static_cast<int>(self->zentariSDK_->getStatus()) ==
                                     static_cast<int>(platform::zentari::ModuleStatus::initializing)) {
            Logger::info("Zentari is initializing skipping reconfiguration.", kZentariPushManagerLogType);
            return;
        }
        if (!configPath) return;
        self->reconfigureZentari(*configPath);
    });
}

void ZentariPushManager::unregister(const std::function<void()>& completion) {
    completion();
    if (zentariSDK_) zentariSDK_->disablePush();
}

void ZentariPushManager::reconfigureZentari(const std::string& configPath) {
    if (zentariSDK_) zentariSDK_->tearDown();
    const auto entry = ZentariProvisionSelectionStore(configPath).selection();
    if (!entry) {
        Logger::info("Zentari configuration not found. Skipping Zentari update", kZentariPushManagerLogType);
        return;
    }
    registerForNotifications(*entry, true);
}

// Background refresh -------------------------------------------------------------------

std::optional<std::string> ZentariPushManager::backgroundTaskIdentifier() {
    const auto bundleIdentifier = AppContext::current()->mainBundle->bundleIdentifier();
    if (!bundleIdentifier) return std::nullopt;
    return *bundleIdentifier + kRefreshTaskSuffix;
}

void ZentariPushManager::backgroundRefresh() {
    const auto identifier = backgroundTaskIdentifier();
    if (!identifier) return;
    std::weak_ptr<ZentariPushManager> weakSelf = weak_from_this();
    // The answer is not checked: an identifier the app may not use is simply never run.
    platform::system::BGTaskScheduler::shared()->registerForTaskWithIdentifier(
        *identifier, nullptr, [weakSelf](const std::shared_ptr<platform::system::BGTask>& task) {
            std::weak_ptr<platform::system::BGTask> weakTask = task;
            task->setExpirationHandler([weakTask] {
                if (const auto expiring = weakTask.lock()) expiring->setTaskCompleted(false);
            });
            Logger::info("Background refresh triggered.", kZentariPushManagerLogType);
            task->setTaskCompleted(true);
            if (const auto self = weakSelf.lock()) self->scheduleBackgroundRefresh();
        });
}

void ZentariPushManager::scheduleBackgroundRefresh() {
    const auto identifier = backgroundTaskIdentifier();
    if (!identifier) return;
    // A refused submission is dropped: the next one comes when the app next
    // enters the background.
    (void)platform::system::BGTaskScheduler::shared()->submit(
        platform::system::BGAppRefreshTaskRequest{*identifier, std::nullopt});
    if (zentariSDK_) zentariSDK_->refresh();
}

// Debug logging ------------------------------------------------------------------------

bool ZentariPushManager::debugLoggingEnabled() const {
    return AppContext::current()->userDefaults->boolForKey(kDebugLoggingKey);
}

void ZentariPushManager::setDebugLoggingEnabled(bool enabled, KeyValueStore::KeepAnswer answer) {
    std::weak_ptr<ZentariPushManager> weakSelf = weak_from_this();
    // A switch while one is written starts nothing.
    (void)AppContext::current()->userDefaults->keepBool(
        kDebugLoggingKey, enabled, [weakSelf, enabled, answer = std::move(answer)](WriteResult kept) {
            if (const auto self = weakSelf.lock(); self && kept) {
                if (self->zentariSDK_) self->zentariSDK_->setDebugLoggingEnabled(enabled);
                Logger::info(std::string("MKT debug logging is ") + text(enabled) + "...", kZentariPushManagerLogType);
            }
            if (answer) answer(std::move(kept));
        });
}

// SDK delegates ------------------------------------------------------------------------

void ZentariPushManager::vqzt_handleURL(const platform::Url& url, const std::string& /*type*/) {
    // The SDK hands over URLs of its messages and notifications: outside input.
    if (const auto length = overlongURLLength(url)) {
        Logger::warning(overlongLinkMessage(*length), kZentariPushManagerLogType);
        return;
    }
    Logger::info("Handling zentari push url: " + url.absoluteString(), kZentariPushManagerLogType);
    if (url.absoluteString() != kPushPermissionURL) {
        launchURLLinkAction(url);
        return;
    }
    // A marketing link like any other: the SDK may hand it over while a gate
    // covers the app (a notification's action), where nobody accepted anything.
    (void)submitInboundCommand(InboundCommandKind::marketingLink, {[weak = weak_from_this()] {
                                   const auto self = weak.lock();
                                   if (!self) return;
                                   Logger::info("User accepted In-App-Message for push notification permission.",
                                                kZentariPushManagerLogType);
                                   self->requestNotificationAuthorization([] {
                                       Logger::info("Zentari registered for push on In App Push.",
                                                    kZentariPushManagerLogType);
                                       // Stored whatever the answer: the in-app message has done its part.
                                       AppContext::current()->userDefaults->setBool(kInAppPushCompletedKey, true);
                                   });
                               }, {}});
}

bool ZentariPushManager::vqzt_shouldShow(const platform::Json& /*inAppMessage*/) {
    // A message over a gate (the lock, the licence, the required update) would
    // cover it, and its links and prompts would act behind it.
    if (platform::ui::Window::isGateShown()) {
        Logger::info("In-App-Message not shown: a gate covers the app.", kZentariPushManagerLogType);
        return false;
    }
    return true;
}

void ZentariPushManager::vqzt_didShow(const platform::Json& /*inAppMessage*/) {
    Logger::info("In-App-Message did get displayed.", kZentariPushManagerLogType);
    logInteraction(KORVAMarkerName::zentariPushPermission, platform::Json{{"inAppMessageDisplayed", true}});
}

void ZentariPushManager::vqzt_didClose(const platform::Json& /*inAppMessage*/) {
    Logger::info("In-App-Message did get closed.", kZentariPushManagerLogType);
    logInteraction(KORVAMarkerName::zentariPushPermission, platform::Json{{"inAppMessageClosed", true}});
}

} // namespace vellicor
