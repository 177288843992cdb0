/*
 * Sets up the app's process-wide services, builds the coordinator at launch, times cold and warm
 * starts with performance markers, and forwards links, identity-provider URLs and home-screen
 * shortcuts to the coordinator. create() runs initialize(), which starts App Center, configures
 * the SDKs and opens the cold-start and native-load markers. didFinishLaunching() then finds the
 * loading screen, creates the coordinator and makes it the screen's delegate before showing the
 * window. currentMarkerID_ names one open marker at a time: native-load after creation, warm-start
 * after each return to the foreground. didBecomeActive() ends and logs it once, then clears it.
 */
#include "VellicorApp/Shell/AppDelegate.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/MultiSSOInfoStore.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"
#include "VellicorApp/Feedback/FeedbackEmailAction.hpp"
#include "VellicorApp/Instrumentation/AppCenterManager.hpp"
#include "VellicorApp/Instrumentation/AppSessionTracker.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/FloatingActionButtonProvider.hpp"
#include "VellicorApp/Interface/LoadingViewController.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Push/ZentariSDKManaging.hpp"
#include "VellicorApp/Shell/MobileSDKConfigurator.hpp"
#include "VellicorApp/Shell/StaleTemporaryFiles.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"
#include "VellicorApp/Switching/SandboxCommunitySwitchAction.hpp"
#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/SDKs/Veltrane/VQSDKReachability.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Zentari/VQZTSdk.hpp"
#include "Platform/UI/NavigationController.hpp"

#include <map>

namespace vellicor {

namespace {

// The category passed with every log line of this file.
constexpr const char* kAppDelegateLogType = "AppDelegate";

// Appends the suffix to the reverse-DNS prefix; performActionForShortcutItem compares each item's
// type against the strings this builds from ".sendEventLog", ".communitySwitching" and
// ".sandboxSwitching".
std::string shortcutType(const char* lastComponent) {
    return std::string(AppConstants::kReverseDNSPrefix) + lastComponent;
}

/// The organisation of the signed-in user's identity data, or the text the
/// instrumentation uses for nobody.
std::string signedInOrganization(const Context& context) {
    const auto user = context.userAccount();
    const auto idData = user ? user->idData() : nullptr;
    // Both the identity data and its orgId must be present; identity data without an orgId also
    // reports the fallback text.
    if (idData && idData->orgId) return *idData->orgId;
    return "orgId:not_logged_in";
}

} // namespace

// The object is owned by a shared pointer before initialize() runs. The factory is only kept here
// and handed to AppCoordinator::create in didFinishLaunching; a null factory reaches it unchanged.
std::shared_ptr<AppDelegate> AppDelegate::create(std::shared_ptr<AppCoordinator::StepFactory> steps) {
    auto delegate = std::shared_ptr<AppDelegate>(new AppDelegate(std::move(steps)));
    delegate->initialize();
    return delegate;
}

void AppDelegate::initialize() {
    // The order matters: the App Center hooks come first; the SDK set-up
    // builds the running context, which every marker below is created in.
    appCenterManager_ = AppCenterManager::create();
    MobileSDKConfigurator::configure();
    Logger::configureLogLevel();
    // The cold-start marker opens before the native-load one, so cold-start timing includes the
    // native load.
    startColdStartKORVAMarker();

    const auto markers = AppContext::current()->korvaMarkerCenter;
    const auto nativeLoad = markers->createMarker(KORVAMarkerName::nativeLoad, KORVAMarkerType::pageView);
    markers->start(nativeLoad);
    // Kept open until didBecomeActive, which ends it, reads its duration and logs it.
    currentMarkerID_ = nativeLoad;

    // Its lastLaunchState is what continueUserActivity reports as isColdStart.
    appSessionTracker_ = AppSessionTracker::create(kSessionBackgroundWaitTime);
    appSessionTracker_->start();
}

void AppDelegate::startColdStartKORVAMarker() {
    const auto markers = AppContext::current()->korvaMarkerCenter;
    const auto coldStart = markers->createMarker(KORVAMarkerName::coldStart, KORVAMarkerType::performance);
    coldStartID_ = coldStart;
    markers->start(coldStart);
}

// Launch ------------------------------------------------------------------------

bool AppDelegate::didFinishLaunching(platform::ui::Application& /*application*/, const nlohmann::json& /*options*/) {
    appCenterManager_->start();
    // The window's root must be a navigation controller whose first screen is the loading screen;
    // any other layout, or no window, ends the app through fatalError.
    const auto navigation = window_ ? std::dynamic_pointer_cast<platform::ui::NavigationController>(
                                          window_->rootViewController())
                                    : nullptr;
    const auto loading = navigation && !navigation->viewControllers().empty()
                             ? std::dynamic_pointer_cast<LoadingViewController>(navigation->viewControllers().front())
                             : nullptr;
    if (!loading) platform::fatalError("Storyboard is not configured properly!");

    const auto context = AppContext::current();
    // The context holds the coordinator for the whole process. The loading screen holds it weakly
    // as its delegate, so the delegate must be set before the window is shown, or the screen's
    // view would load with nobody to start the chain.
    const auto coordinator = AppCoordinator::create(navigation, steps_);
    context->setAppCoordinator(coordinator);
    loading->delegate = coordinator;

    // Showing the window loads the loading screen, which starts the cold-start chain.
    platform::veltrane::VQSDKWindowManager::sharedManager()->setMainUIWindow(window_);
    window_->makeKeyAndVisible();

    // None when the app package has no provisioning entry.
    context->setMktPushManager(
        ZentariPushManager::create(ZentariSDKAdapter::create(platform::zentari::VQZTSdk::mp())));
    context->setFloatingActionButtonProvider(FloatingActionButtonProvider::create(*context));
    context->setManagedURLs(BundleManagedURLs::managedURLs());

    const auto markers = context->korvaMarkerCenter;
    // The offline marker is logged only when reachability is known and reports no connection; a
    // null reachability object logs nothing.
    const auto reachability = platform::veltrane::VQSDKReachability::reachabilityForInternetConnection();
    if (reachability &&
        reachability->currentReachabilityStatus() == platform::veltrane::VQSDKNetworkStatus::notReachable) {
        const auto offline = markers->createMarker(KORVAMarkerName::offlineLaunch, KORVAMarkerType::performance);
        markers->log(offline);
    }
    // Records whether a community is already selected on disk, with the signed-in organisation or
    // its fallback text.
    markers->logInteraction(KORVAMarkerName::communitySelected,
                            platform::Json{
                                {"isCommunitySelected", CommunityConfigFilePersistentStore().getSelectedCommunity() != nullptr},
                                {"orgID", signedInOrganization(*context)},
                            });
    // Skipped when no push manager was made.
    if (const auto marketing = context->mktPushManager()) marketing->backgroundRefresh();
    // Off the main thread: the first screens do not wait for the disk.
    removeStaleTemporaryFilesInBackground();
    return true;
}

// Life cycle ----------------------------------------------------------------------

void AppDelegate::willEnterForeground(platform::ui::Application& /*application*/) {
    // A warm start replaces currentMarkerID_, so the marker that didBecomeActive ends is now this
    // one.
    const auto markers = AppContext::current()->korvaMarkerCenter;
    const auto warmStart = markers->createMarker(KORVAMarkerName::warmStart, KORVAMarkerType::performance);
    markers->start(warmStart);
    currentMarkerID_ = warmStart;
}

void AppDelegate::didBecomeActive(platform::ui::Application& /*application*/) {
    // With no open marker, for example on a second activation without a pass through
    // willEnterForeground, nothing is logged.
    if (!currentMarkerID_) return;
    const auto markers = AppContext::current()->korvaMarkerCenter;
    // The login and network status goes on the marker before it is ended.
    if (const auto marker = markers->getMarker(*currentMarkerID_)) marker->setAttributes(markers->loginAndNetworkStatus());
    markers->end(*currentMarkerID_);
    // Must run before the reset below, since it reads the marker through currentMarkerID_.
    fetchNativeLoadDuration();
    markers->log(*currentMarkerID_);
    currentMarkerID_.reset();
}

void AppDelegate::fetchNativeLoadDuration() {
    const auto marker = currentMarkerID_ ? AppContext::current()->korvaMarkerCenter->getMarker(*currentMarkerID_)
                                         : nullptr;
    // Only a duration-tracking marker named nativeLoad yields a duration; anything else logs an
    // error and leaves nativeLoadDuration_ as it was.
    const auto* timed = dynamic_cast<const DurationTracking*>(marker.get());
    if (!timed || marker->name() != KORVAMarkerName::nativeLoad) {
        // Also at every warm start, whose open marker is the warm-start one.
        Logger::error("Invalid native load marker!", kAppDelegateLogType);
        return;
    }
    nativeLoadDuration_ = timed->duration();
}

void AppDelegate::willResignActive(platform::ui::Application& application) {
    // The shortcut list becomes the single item for the current app mode; when quickAction gives
    // none, the existing list is left untouched.
    if (auto item = quickAction(AppContext::current()->appMode())) application.shortcutItems = {std::move(*item)};
}

void AppDelegate::didEnterBackground(platform::ui::Application& /*application*/) {
    // Markers made from now on belong to a new session.
    AppContext::updateCurrentContextSessionID();
    // Skipped when no push manager was made.
    if (const auto marketing = AppContext::current()->mktPushManager()) marketing->scheduleBackgroundRefresh();
}

// Cold start ------------------------------------------------------------------------

void AppDelegate::endColdStartKORVAMarker(bool redirectedFromLogin) {
    // Runs at most once per cold start: the reset at the end turns every later call into a no-op.
    if (!coldStartID_) return;
    const auto markers = AppContext::current()->korvaMarkerCenter;
    if (const auto marker = markers->getMarker(*coldStartID_)) {
        auto attributes = markers->loginAndNetworkStatus();
        // Added to the login and network status taken from the marker centre.
        attributes["redirectedFromLogin"] = redirectedFromLogin;
        marker->setAttributes(std::move(attributes));
    }
    markers->end(*coldStartID_);
    markers->log(*coldStartID_);
    coldStartID_.reset();
}

// Links, URLs and shortcuts ---------------------------------------------------------

bool AppDelegate::continueUserActivity(platform::ui::Application& /*application*/,
                                       const platform::ui::UserActivity& activity,
                                       std::function<void(std::vector<std::string>)> /*restorationHandler*/) {
    // Only web-browsing activities that carry a URL are handled; anything else answers false so
    // the system can handle it.
    if (activity.activityType != platform::ui::kUserActivityTypeBrowsingWeb || !activity.webpageURL) return false;
    const auto& url = *activity.webpageURL;
    // An overlong URL is refused with a warning before it is logged or queued.
    if (const auto length = overlongURLLength(url)) {
        Logger::warning(overlongLinkMessage(*length), kAppDelegateLogType);
        return false;
    }
    // Log text read by support tooling; keep verbatim.
    Logger::info("URL received: " + url.absoluteString(), kAppDelegateLogType);

    const auto context = AppContext::current();
    // Without an inbound-command path the link is neither queued nor run, yet the activity still
    // answers true and its interaction is logged. The navigation controller is handed to the link
    // action.
    if (const auto commands = context->inboundCommands()) {
        const auto navigation =
            window_ ? std::dynamic_pointer_cast<platform::ui::NavigationController>(window_->rootViewController())
                    : nullptr;
        commands->submit(InboundCommandKind::link, URLLinkAction::create(url, navigation));
    }
    const std::string launchState =
        appSessionTracker_ ? std::string(rawValue(appSessionTracker_->lastLaunchState())) : "N/A";
    context->korvaMarkerCenter->logInteraction(KORVAMarkerName::universalLinks,
                                               platform::Json{{"isColdStart", launchState}});
    return true;
}

bool AppDelegate::openURL(platform::ui::Application& /*application*/, const platform::Url& url,
                          const nlohmann::json& options) {
    if (const auto length = overlongURLLength(url)) {
        Logger::warning(overlongLinkMessage(*length), kAppDelegateLogType);
        return false;
    }
    // Runs on the command's outcome: a success logs the account, or "nil" when the result holds
    // none; a failure logs the error and an interaction carrying the app names and schemes from
    // MultiSSOInfoStore.
    auto completion = [](platform::veltrane::VQAuthResult result) {
        // Log texts read by support tooling; keep them verbatim. The
        // account's description names the user and org only.
        if (result) {
            const auto account = result->userAccount;
            Logger::info("IDP Command Completion: Successfully handled IDP command for user " +
                             (account ? account->description() : std::string("nil")) + ".",
                         kAppDelegateLogType);
            return;
        }
        Logger::error("IDP Command Completion: Failed to handle IDP command. Error: " +
                          platform::veltrane::localizedDescription(result.error()),
                      kAppDelegateLogType);
        platform::Json attributes = platform::Json::object();
        // Each stored pair becomes one attribute; an empty store leaves an empty object.
        for (const auto& [key, value] : MultiSSOInfoStore().fetchAppNameAndScheme()) attributes[key] = value;
        AppContext::current()->korvaMarkerCenter->logInteraction(KORVAMarkerName::multiSSOSPErrorRecieved,
                                                                 attributes);
    };
    const auto context = AppContext::current();
    // The coordinator, the one path of commands from outside, holds a command
    // back while a gate is up (the consent prompt would show over the lock) or
    // the start-up chain has not passed its gates yet, under the session it
    // came in.
    if (const auto coordinator = context->appCoordinator()) {
        // With a coordinator, its answer is returned even while the command waits; without one,
        // the account manager takes the command at once.
        return coordinator->identityProviderCommandFlow(url, options, std::move(completion));
    }
    return context->userAccountManager->handleIdentityProviderCommand(url, options, std::move(completion));
}

void AppDelegate::performActionForShortcutItem(platform::ui::Application& /*application*/,
                                               const platform::ui::ShortcutItem& item,
                                               std::function<void(bool)> completion) {
    // The switching shortcuts answer as handled whether or not anything was
    // queued: before the coordinator exists there is nowhere to queue them.
    if (item.type == shortcutType(".sendEventLog")) {
        // sendEventLog answers true in every case.
        completion(sendEventLog());
    } else if (item.type == shortcutType(".communitySwitching")) {
        if (const auto commands = AppContext::current()->inboundCommands()) {
            commands->submit(InboundCommandKind::shortcut, YarrowinCommunitySwitchAction::create());
        }
        completion(true);
    } else if (item.type == shortcutType(".sandboxSwitching")) {
        if (const auto commands = AppContext::current()->inboundCommands()) {
            commands->submit(InboundCommandKind::shortcut, SandboxCommunitySwitchAction::create());
        }
        completion(true);
    } else {
        // Unknown shortcut types report unhandled.
        completion(false);
    }
}

bool AppDelegate::sendEventLog() {
    const auto context = AppContext::current();
    // Logged with no attributes, before and whether or not the feedback action can be queued.
    context->korvaMarkerCenter->logInteraction(KORVAMarkerName::sendEventLogs, std::nullopt);
    // The feedback screens open once the web app has loaded; before the
    // coordinator exists there is nowhere to queue them. Answered as handled
    // either way.
    if (const auto commands = context->inboundCommands()) {
        commands->submit(InboundCommandKind::shortcut, FeedbackEmailAction::create());
    }
    return true;
}

// Remote notifications ----------------------------------------------------------------

void AppDelegate::didRegisterForRemoteNotifications(platform::ui::Application& /*application*/,
                                                    const platform::Data& /*deviceToken*/) {}

void AppDelegate::didFailToRegisterForRemoteNotifications(platform::ui::Application& /*application*/,
                                                          const platform::Error& error) {
    // Log text read by support tooling; keep verbatim.
    Logger::error("Failed to register: " + error.localizedDescription(), kAppDelegateLogType);
}

// The application's delegate -------------------------------------------------------------

std::shared_ptr<AppDelegate> applicationAppDelegate() {
    // Null when the application's delegate is not an AppDelegate.
    return std::dynamic_pointer_cast<AppDelegate>(platform::ui::Application::shared().delegate());
}

} // namespace vellicor
