/*
 * Runs the community screen's model apart from navigation: creation, the splash time-out, the web
 * app's bootstrap and page-load events, session refreshes and their fallbacks. The state starts at
 * `initialized` and returns there on each refreshCredentials. The time-out moves it to `premLoad`,
 * the web app's report to `bootstrapped`, and any page load after either of these to `pageLoaded`.
 * Both paths that report the bootstrap first refresh the tracking cookies, then tell the screen's
 * hybridAppDelegate through callWebAppDidBootstrap. Queued work captures weakSelf(), so work for a
 * model released meanwhile does nothing.
 */
#include "VellicorApp/Hybrid/CommunityHybridViewModel.hpp"

#include "VellicorApp/Community/CommunityOrigin.hpp"
#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Hybrid/InstrumentationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"
#include "VellicorApp/Hybrid/UserTrackingTransparencyManager.hpp"
#include "VellicorApp/Hybrid/WebViewOAuthRefreshable.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/CommunityViewControllerDelegate.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKReachability.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"

namespace vellicor {

namespace {

constexpr const char* kCommunityHybridViewModelLogType = "CommunityHybridViewModel";
/// The OAuth error of a refresh that cannot run (no session to refresh yet).
constexpr long kRefreshNotPossibleCode = 684;
// The timeout given to the fallback request that handleOAuthResults builds for a screen that has
// already loaded a page.
constexpr double kFallbackRequestTimeout = 60.0;

} // namespace

// Construction goes through here so that a shared_ptr owns the model before fetchAuthConfig() runs
// and before shared_from_this() or weakSelf() is used.
std::shared_ptr<CommunityHybridViewModel> CommunityHybridViewModel::create(
    std::shared_ptr<platform::veltrane::VQHybridViewConfig> hybridViewConfig,
    std::optional<HybridViewOAuthCoordinator> oAuthCoordinator) {
    std::shared_ptr<CommunityHybridViewModel> model(
        new CommunityHybridViewModel(std::move(hybridViewConfig), std::move(oAuthCoordinator)));
    model->fetchAuthConfig();
    return model;
}

std::weak_ptr<CommunityHybridViewModel> CommunityHybridViewModel::weakSelf() {
    // The static cast only retypes the pointer to the object this model already is.
    return std::static_pointer_cast<CommunityHybridViewModel>(shared_from_this());
}

// The screen the app's flow shows is this model's screen, or the tab bar
// whose first tab stands for all of them; until the flow holds one (the first
// load, or a tab of its own), the model's own state stands in.
State CommunityHybridViewModel::globalState() const {
    if (const auto coordinator = AppContext::current()->appCoordinating()) {
        if (const auto& screen = coordinator->communityViewController()) return screen->state();
    }
    // Either lookup may come back empty; both cases fall through to this model's own state.
    return state_.value();
}

// Without the app's flow (a screen shown on its own) there is nothing to
// restart and nowhere to keep a page.
void CommunityHybridViewModel::executePostAuthFlow() {
    if (const auto coordinator = AppContext::current()->appCoordinating()) coordinator->executePostAuthFlow();
}

void CommunityHybridViewModel::preserveLastSessionURL(const platform::Url& url) {
    if (const auto coordinator = AppContext::current()->appCoordinating()) coordinator->preserveLastSessionURL(url);
}

const CommunityHybridViewModel::ScriptMessageHandlers& CommunityHybridViewModel::scriptMessageHandlers() {
    // Built lazily because setting the delegate needs shared_from_this(), which needs the shared
    // owner that create() sets up.
    if (!scriptMessageHandlers_) {
        auto handler = WebAppEventMessageHandler::create();
        handler->setDelegate(std::static_pointer_cast<CommunityHybridViewModel>(shared_from_this()));
        // Both message names map to the same handler object, so this one delegate hears both the
        // bootstrap and the page-load events.
        scriptMessageHandlers_ = ScriptMessageHandlers{{WebAppEventMessageHandler::kBootstrapDone, handler},
                                                       {WebAppEventMessageHandler::kPageLoadDone, handler}};
    }
    return *scriptMessageHandlers_;
}

HybridViewModel::ScriptMessageHandlers CommunityHybridViewModel::scriptMessageHandlersWithReply() {
    // Each call builds a fresh table with new handler objects, and nothing is cached. emplace
    // keeps any entry the base table already has under the same name.
    auto handlers = HybridViewModel::scriptMessageHandlersWithReply();
    handlers.emplace("instrumentation", InstrumentationMessageHandler::create());
    // The screen gives this one its delegate, the coordinator of its native events.
    handlers.emplace(InvokeNativeEventMessageHandler::kMessageName, InvokeNativeEventMessageHandler::create());
    return handlers;
}

std::shared_ptr<const platform::ui::ViewController> CommunityHybridViewModel::faultScreen() const {
    const auto owner = delegate();
    const auto screen = owner ? owner->communityScreen() : nullptr;
    // Null when the delegate is gone or has no community screen.
    return screen ? screen->viewController().shared_from_this() : nullptr;
}

void CommunityHybridViewModel::startSplashDismissalTimeout() {
    auto item = platform::WorkItem::create([weak = weakSelf()] {
        if (const auto self = weak.lock()) self->splashDismissalTimeoutDidFire();
    });
    // An earlier item is replaced, not cancelled: it still runs, and finds
    // the state it acts on gone by then or acts the same way.
    splashDismissalTimeoutWorkItem_ = item;
    // The delay is read from the main bundle's configuration each time the time-out is started.
    platform::MainQueue::asyncAfter(AppContext::current()->mainBundle->webAppBootstrapTimeout(), std::move(item));
}

void CommunityHybridViewModel::cancelSplashDismissalTimeout() {
    // A second call, or a call after the item was cleared, finds nothing and does nothing.
    if (!splashDismissalTimeoutWorkItem_) return;
    splashDismissalTimeoutWorkItem_->cancel();
    splashDismissalTimeoutWorkItem_.reset();
}

void CommunityHybridViewModel::splashDismissalTimeoutDidFire() {
    // A bootstrap, a page load or a refresh that already moved the state on makes a late or
    // replaced item do nothing.
    if (state_.value() != State::initialized) return;
    // Offline, or behind another window (the sign-in screen): the user is not
    // waiting for the community yet. The time-out is not armed again.
    if (const auto reachability = platform::veltrane::VQSDKReachability::reachabilityForInternetConnection();
        reachability && reachability->currentReachabilityStatus() == platform::veltrane::VQSDKNetworkStatus::notReachable) {
        return;
    }
    if (const auto windows = platform::veltrane::VQSDKWindowManager::sharedManager()) {
        const auto active = windows->activeWindow();
        const auto main = windows->mainWindow();
        // The windows are compared as the manager returns them. Without a window manager this
        // check is skipped and the time-out goes ahead.
        if (active != main) return;
    }

    // Log text read by support tooling; keep verbatim.
    Logger::warning("Prematurely dismissing splash after native timeout...!", kCommunityHybridViewModelLogType);
    const auto context = AppContext::current();
    // The fault is this screen's: a sheet or a preloaded tab nobody looks at
    // shows it when it comes on screen, or never.
    context->faultManager->addFault(std::make_shared<AppBootstrapFault>(), faultScreen());
    // The interaction is logged once. The performance marker starts now and stays current until
    // logCurrentMarker ends it at the bootstrap, so it measures how long the web app took after
    // the time-out.
    const auto center = context->korvaMarkerCenter;
    center->logInteraction(KORVAMarkerName::communityPrematureLoadAfterTimeout, std::nullopt);
    const auto markerID = center->createMarker(KORVAMarkerName::communityLoadedAfterTimeout,
                                               KORVAMarkerType::performance, KORVAErrorType::info);
    center->start(markerID, platform::now());
    setCurrentMarkerID(markerID);
    // premLoad is set before the cookie callback, so a bootstrap that arrives later can see it and
    // show the success toast.
    state_.setValue(State::premLoad);
    cancelSplashDismissalTimeout();
    // The bootstrap is reported with no response, and only after the cookies are updated.
    UserTrackingTransparencyManager::shared()->updateCookies([weak = weakSelf()] {
        if (const auto self = weak.lock()) self->callWebAppDidBootstrap(std::nullopt);
    });
}

void CommunityHybridViewModel::communityAppBootstrapDidComplete(WebAppEventMessageHandler& /*handler*/,
                                                                const std::optional<platform::Json>& response) {
    // Read through globalState, so it is the state of the screen the app's flow shows that decides
    // whether the toast appears.
    if (globalState() == State::premLoad) {
        Logger::info("Splash was dismissed prematurely earlier. Notifying user for successful load with JS callback.",
                     kCommunityHybridViewModelLogType);
        toast_.setValue(localized("COMMUNITY_LOADED_SUCCESSFULLY", "Community loaded successfully"));
    }
    // Ends and logs the time-out marker if one is current. After a normal load with no marker,
    // nothing is logged.
    logCurrentMarker();
    state_.setValue(State::bootstrapped);
    cancelSplashDismissalTimeout();
    // The site reads the tracking cookie with the requests the flow makes next.
    UserTrackingTransparencyManager::shared()->updateCookies([weak = weakSelf(), response] {
        // The response is captured by value, so it outlives this call until the cookies are
        // updated.
        if (const auto self = weak.lock()) self->callWebAppDidBootstrap(response);
    });
}

void CommunityHybridViewModel::callWebAppDidBootstrap(const std::optional<platform::Json>& response) {
    // If any link is missing (delegate gone, no screen, no hybridAppDelegate), the report is
    // dropped without notice.
    const auto delegate = delegate_.lock();
    const auto screen = delegate ? delegate->communityScreen() : nullptr;
    const auto flow = screen ? screen->hybridAppDelegate() : nullptr;
    if (flow) flow->webAppDidBootstrap(screen, response);
}

void CommunityHybridViewModel::communityAppPageLoadDidComplete(WebAppEventMessageHandler& /*handler*/) {
    // A page load before the bootstrap or the time-out is ignored. After that, every page load,
    // repeats included, sets pageLoaded and notifies the flow.
    if (state_.value() == State::initialized) return;
    state_.setValue(State::pageLoaded);
    const auto delegate = delegate_.lock();
    const auto screen = delegate ? delegate->communityScreen() : nullptr;
    const auto flow = screen ? screen->hybridAppDelegate() : nullptr;
    if (flow) flow->webAppDidLoadPage(screen);
}

void CommunityHybridViewModel::logCurrentMarker() {
    const auto markerID = currentMarkerID();
    // Without a current marker, or when the center no longer knows it, nothing is logged.
    if (!markerID) return;
    const auto context = AppContext::current();
    const auto center = context->korvaMarkerCenter;
    const auto marker = center->getMarker(*markerID);
    if (!marker) return;
    auto attributes = center->loginAndNetworkStatus();
    attributes["redirectedFromLogin"] = context->authenticationObserver->loginWasDismissed();
    // The recorded HTTP error status is consumed here: std::exchange clears it, so the next marker
    // does not carry it.
    if (webViewNavErrorCode_) attributes["errorCode"] = *std::exchange(webViewNavErrorCode_, std::nullopt);
    marker->setAttributes(std::move(attributes));
    center->end(*markerID, platform::now());
    center->log(*markerID);
    setCurrentMarkerID(std::nullopt);
}

void CommunityHybridViewModel::fallBackToPremLoad() {
    const auto current = state_.value();
    // Example: initialized or premLoad both become premLoad, while bootstrapped stays
    // bootstrapped. setValue runs in every case.
    state_.setValue(current >= State::bootstrapped ? current : State::premLoad);
}

void CommunityHybridViewModel::refreshCredentials(std::shared_ptr<platform::veltrane::VQOAuthCredentials> credentials,
                                                  platform::veltrane::VQAuthCompletion completion) {
    // The state is reset and a new time-out armed before the base refresh starts, so the reload
    // that follows the refresh is covered by the time-out.
    state_.setValue(State::initialized);
    startSplashDismissalTimeout();
    HybridViewModel::refreshCredentials(std::move(credentials), std::move(completion));
}

void CommunityHybridViewModel::refreshUserCredentials(std::function<std::optional<platform::Url>()> url,
                                                      RefreshCompletion completion) {
    const auto user = AppContext::current()->userAccountManager->currentUserAccount();
    const auto credentials = user ? user->credentials() : nullptr;
    // Example: a front-door 401 arriving before the bootstrap lands here. It has no completion, so
    // it is dropped without a refresh.
    if (globalState() == State::initialized || !credentials) {
        if (!completion) return;
        const auto notPossible = platform::veltrane::UserAccountManagerError::authenticationFailed(
            platform::Error(std::string(platform::veltrane::kVQOAuthErrorDomain), kRefreshNotPossibleCode),
            platform::veltrane::VQOAuthInfo(platform::veltrane::VQOAuthType::refresh));
        // The failure is wrapped as an authentication error in the OAuth domain with code 684, so
        // callers can tell it apart from a refresh that ran and failed.
        completion(std::nullopt, platform::veltrane::asError(notPossible));
        return;
    }
    // The base refresh answers on the main queue.
    refreshCredentials(credentials, [weak = weakSelf(), url = std::move(url),
                                     completion = std::move(completion)](platform::veltrane::VQAuthResult result) {
        const auto self = weak.lock();
        // A released model still answers the caller, with neither a request nor an error.
        if (!self) {
            if (completion) completion(std::nullopt, std::nullopt);
            return;
        }
        // The page is asked for only now, after the refresh, so it names the page current at that
        // moment.
        const auto page = url ? url() : std::nullopt;
        const auto [request, error] =
            self->handleOAuthResults(page ? std::optional(page->absoluteString()) : std::nullopt, result);
        // With no request to load, the screen falls back to premLoad unless it has already
        // bootstrapped.
        if (!request) self->fallBackToPremLoad();
        if (completion) completion(request, error);
    });
}

HybridViewModel::OAuthResultHandling CommunityHybridViewModel::handleOAuthResults(
    const std::optional<std::string>& url, const platform::veltrane::VQAuthResult& result) {
    if (!result) {
        // A failed refresh falls back first, then lets the base turn the failure into its answer
        // using the undecoded page.
        fallBackToPremLoad();
        return HybridViewModel::handleOAuthResults(url, result);
    }
    // The page is decoded once more here: what is reloaded is judged as decoded.
    auto decoded = url ? platform::removingPercentEncoding(*url) : std::nullopt;
    // A page that cannot be decoded is handled by the base as if there were no page.
    if (!decoded) return HybridViewModel::handleOAuthResults(std::nullopt, result);
    decoded = reloadablePage(std::move(*decoded));

    std::optional<platform::HttpRequest> fallback;
    // Only a screen that already showed a page gets a fallback. The redirect must be a community
    // origin, and it is also handed to the coordinator as the last session URL.
    if (globalState() == State::pageLoaded) {
        // Judged as made, as the page it will load.
        if (const auto redirect = oAuthRedirectURL(*decoded); redirect && isCommunityOrigin(*redirect)) {
            preserveLastSessionURL(*redirect);
            fallback = platform::HttpRequest(*redirect, kFallbackRequestTimeout);
        }
    }
    auto handled = HybridViewModel::handleOAuthResults(decoded, result);
    // The base's request wins when there is one. Otherwise the fallback, possibly empty, is
    // returned with no error.
    if (handled.first) return handled;
    return {fallback, std::nullopt};
}

void CommunityHybridViewModel::handleNetworkFailureResponse(const platform::Error& error) {
    HybridViewModel::handleNetworkFailureResponse(error);
    // The interface is restarted only once the screen has left initialized. During the first load
    // the failure is left to the base handling alone.
    if (globalState() != State::initialized) executePostAuthFlow();
}

} // namespace vellicor
