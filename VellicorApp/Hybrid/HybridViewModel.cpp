/*
 * Backs a hybrid community screen: it works out the start page and user agent, builds the web view
 * configuration and the page's authentication message handlers, and decides the web view's
 * navigations. Creating it sets up the SDK's stores and syncs and starts fetching the org's auth
 * configuration, which replaces the OAuth coordinator when it arrives. Login redirects are
 * cancelled and turned into a sign-in or credential refresh. handleOAuthResults then records the
 * account, logs out on a refused grant and returns the request that resumes the page.
 * isReAuthenticating_, the session-refresh marker id and refreshedNavigation_ tie the refresh
 * callbacks to the navigation delegate.
 */
#include "VellicorApp/Hybrid/HybridViewModel.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserAgent.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWebUtils.hpp"
#include "Platform/SDKs/Veltrane/VeltraneHybridSDKManager.hpp"
#include "Platform/Web/WebView.hpp"

namespace vellicor {

namespace {

constexpr const char* kHybridViewModelLogType = "HybridViewModel";

using platform::veltrane::VQAuthCompletion;
using platform::veltrane::VQAuthResult;

/// Ends and logs a session-refresh marker, with the refresh's error or "N/A".
void endSessionRefreshMarker(KORVAMarkerManaging& center, const std::string& markerID,
                             const std::optional<platform::Error>& error) {
    // Attributes are set only if the center still has the marker; ending and logging run either
    // way.
    if (const auto marker = center.getMarker(markerID)) {
        marker->setAttributes(platform::Json{{"error", error ? error->localizedDescription() : std::string("N/A")}});
    }
    center.end(markerID, platform::now());
    center.log(markerID);
}

/// Offline: not connected to the internet, or the connection was lost.
bool isNetworkOffline(const platform::Error& error) {
    return error.domain == platform::kURLErrorDomain &&
           (error.code == platform::URLError::notConnectedToInternet ||
            error.code == platform::URLError::networkConnectionLost);
}

} // namespace

std::shared_ptr<HybridViewModel> HybridViewModel::create(
    std::shared_ptr<platform::veltrane::VQHybridViewConfig> hybridViewConfig,
    std::optional<HybridViewOAuthCoordinator> oAuthCoordinator) {
    std::shared_ptr<HybridViewModel> model(new HybridViewModel(std::move(hybridViewConfig), std::move(oAuthCoordinator)));
    // Called only after the shared pointer exists, because fetchAuthConfig captures
    // weak_from_this, which would be empty inside the constructor.
    model->fetchAuthConfig();
    return model;
}

HybridViewModel::HybridViewModel(std::shared_ptr<platform::veltrane::VQHybridViewConfig> hybridViewConfig,
                                 std::optional<HybridViewOAuthCoordinator> oAuthCoordinator)
    : hybridViewConfig_(std::move(hybridViewConfig)), oAuthCoordinator_(std::move(oAuthCoordinator)) {
    // Runs for every model; the user store and syncs are set up only when an account is signed in
    // at that moment.
    configureStoreSync();
}

void HybridViewModel::configureStoreSync() {
    const auto manager = platform::veltrane::VeltraneHybridSDKManager::sharedManager();
    if (!manager) return;
    manager->setupGlobalStoreFromDefaultConfig();
    manager->setupGlobalSyncsFromDefaultConfig();
    if (AppContext::current()->userAccountManager->currentUserAccount()) {
        manager->setupUserStoreFromDefaultConfig();
        manager->setupUserSyncsFromDefaultConfig();
    }
}

void HybridViewModel::fetchAuthConfig() {
    std::weak_ptr<HybridViewModel> weakSelf = weak_from_this();
    auto authConfigClosure = [weakSelf](std::shared_ptr<platform::veltrane::VQOAuthOrgAuthConfiguration> configuration,
                                        std::optional<platform::Error> error) {
        // A failed fetch keeps the coordinator the model was made with.
        if (error) return;
        // The result is applied on the main thread, and not at all if the model has gone by then.
        platform::MainQueue::async([weakSelf, configuration = std::move(configuration)] {
            const auto self = weakSelf.lock();
            if (!self) return;
            self->authConfig_ = configuration;
            // The coordinator is rebuilt from the fetched configuration and the start page, which
            // is computed here if it has not been yet.
            self->oAuthCoordinator_ = HybridViewOAuthCoordinator(configuration, self->startPage());
        });
    };
    platform::veltrane::VQSDKAuthConfigUtil::getCustomDomainAuthConfig(
        std::move(authConfigClosure), AppContext::current()->userAccountManager->loginHost());
}

const std::optional<std::string>& HybridViewModel::startPage() {
    // The result is cached on the first call, an empty one included, so a later sign-in or
    // sign-out does not change it.
    if (startPage_) return *startPage_;
    std::optional<std::string> page;
    if (AppContext::current()->userAccountManager->currentUserAccount()) {
        if (const auto configured = hybridViewConfig_->startPage()) {
            // Signed in: the configured page is wrapped in a front-door URL; if either is missing,
            // the cached page is empty.
            if (const auto frontDoor = HybridViewOAuthCoordinator::generateFrontDoorURL(*configured, true, false)) {
                page = frontDoor->absoluteString();
            }
        }
    } else {
        // Signed out: the unauthenticated page is used as given.
        page = hybridViewConfig_->unauthenticatedStartPage();
    }
    startPage_ = std::move(page);
    return *startPage_;
}

const std::shared_ptr<platform::web::WebViewConfiguration>& HybridViewModel::webViewConfig() {
    if (!webViewConfig_) {
        // Built once with the compact-class agent, whatever size class the screen later has.
        WebViewConfigurationFactory factory(userAgent(platform::ui::UserInterfaceSizeClass::compact));
        webViewConfig_ = factory.defaultConfig();
    }
    return webViewConfig_;
}

HybridViewModel::ScriptMessageHandlers HybridViewModel::scriptMessageHandlersWithReply() {
    // Each call makes a new handler, shared by every message type. The model becomes its delegate,
    // which needs the model already held by a shared pointer.
    auto handler = AuthenticationMessageHandler::create(userAgent(platform::ui::UserInterfaceSizeClass::compact));
    handler->setDelegate(shared_from_this());
    ScriptMessageHandlers handlers;
    for (const auto type : AuthenticationMessageHandler::kAllMessageTypes) {
        handlers.emplace(std::string(AuthenticationMessageHandler::rawValue(type)), handler);
    }
    return handlers;
}

std::string HybridViewModel::userAgent(platform::ui::UserInterfaceSizeClass horizontalSizeClass) {
    using platform::veltrane::UIDevice;
    const auto context = AppContext::current();
    auto devicePlatform = UIDevice::platformString();
    // A platform string starting with "Unknown" is replaced by the raw platform value, or by "N/A"
    // when there is none.
    if (devicePlatform.starts_with("Unknown")) devicePlatform = UIDevice::platform().value_or("N/A");

    // The agent is the SDK's base agent for "Local" or "Remote", then the device platform,
    // community identifier and WebKit version, each joined by a space, with " veskff/lg" appended
    // only for a regular size class.
    std::string agent = context->veltraneSDKManager->userAgentGenerator()(hybridViewConfig_->isLocal() ? "Local" : "Remote");
    agent.append(" ").append(devicePlatform);
    agent.append(" ").append(context->communityIdentifier());
    agent.append(" ").append(UserAgent::safariWebKitVersion());
    if (horizontalSizeClass == platform::ui::UserInterfaceSizeClass::regular) agent.append(" veskff/lg");
    // The SDK's own web requests carry the same agent.
    platform::veltrane::VQSDKWebUtils::configureUserAgent(agent);
    return agent;
}

void HybridViewModel::endUserSessionRefreshKORVAMarker(const std::optional<platform::Error>& error) {
    if (!sessionRefreshMarkerID_) return;
    // std::exchange clears the id as the marker ends, so a second call finds none and returns.
    endSessionRefreshMarker(*AppContext::current()->korvaMarkerCenter, *std::exchange(sessionRefreshMarkerID_, std::nullopt),
                            error);
}

HybridViewModel::OAuthResultHandling HybridViewModel::handleOAuthResults(const std::optional<std::string>& url,
                                                                         const VQAuthResult& result) {
    const auto context = AppContext::current();
    if (result) {
        endUserSessionRefreshKORVAMarker(std::nullopt);
        // Also after a first sign-in: log text read by support tooling; keep verbatim.
        Logger::info("Successfully performed proactive auth session refresh", kHybridViewModelLogType);
        // The refreshed account becomes current before the coordinator builds the request that
        // resumes the page.
        context->userAccountManager->setCurrentUserAccount(result->userAccount);
        // With no coordinator, because none was given and no auth configuration has arrived, a
        // success yields neither a request nor an error.
        if (!oAuthCoordinator_) return {std::nullopt, std::nullopt};
        return {oAuthCoordinator_->authCompletion(url, result->authInfo), std::nullopt};
    }

    const auto& failure = result.error();
    const auto sdkError = platform::veltrane::asError(failure);
    endUserSessionRefreshKORVAMarker(sdkError);
    Logger::error("OAuth failed with error " + platform::veltrane::localizedDescription(failure) +
                      ". Error code: " + std::to_string(sdkError.code),
                  kHybridViewModelLogType);
    // invalidGrant is checked on the underlying error when the SDK wraps one, while the outer SDK
    // error is the one that ends the marker and is returned.
    auto examined = sdkError;
    if (const auto underlying = platform::veltrane::underlyingError(failure)) {
        Logger::error("OAuth failed with underlying error code " + std::to_string(underlying->code), kHybridViewModelLogType);
        examined = *underlying;
    }
    // A refused grant cannot be refreshed again: the user must sign in anew.
    if (examined.domain == platform::veltrane::kVQOAuthErrorDomain &&
        examined.code == platform::veltrane::VQOAuthErrorCode::invalidGrant) {
        context->userAccountManager->logout();
    } else {
        // Any other failure, not only an offline one, records a bootstrap error marker.
        handleNetworkFailureResponse(sdkError);
    }
    return {std::nullopt, sdkError};
}

void HybridViewModel::handleNetworkFailureResponse(const platform::Error& error) {
    // Logs the error and creates one error marker, which is logged straight away.
    Logger::error("Handling failure by triggering PostAuthFlow with error description: " +
                      error.localizedDescription() + " ",
                  kHybridViewModelLogType);
    const auto center = AppContext::current()->korvaMarkerCenter;
    const auto markerID =
        center->createMarker(KORVAMarkerName::webViewBootstrapError, KORVAMarkerType::error, KORVAErrorType::info);
    center->log(markerID);
}

void HybridViewModel::refreshCredentials(std::shared_ptr<platform::veltrane::VQOAuthCredentials> credentials,
                                         VQAuthCompletion completion) {
    const auto context = AppContext::current();
    // Set before the refresh starts, so decidePolicyForNavigationAction cancels navigations
    // meanwhile; it is cleared in the answer only if the model still exists.
    isReAuthenticating_ = true;
    const auto center = context->korvaMarkerCenter;
    // A refresh already in flight is the one the SDK joins this one to: its
    // marker times both.
    if (!sessionRefreshMarkerID_) {
        sessionRefreshMarkerID_ =
            center->createMarker(KORVAMarkerName::userSessionRefresh, KORVAMarkerType::performance, KORVAErrorType::info);
        center->start(*sessionRefreshMarkerID_, platform::now());
    }

    std::weak_ptr<HybridViewModel> weakSelf = weak_from_this();
    // The refreshed session is the user's who is signed in now: one that
    // comes after a sign-out makes nobody current and opens nothing.
    const auto session = UserSession::current();
    context->userAccountManager->refresh(
        std::move(credentials), [weakSelf, session, center, markerID = *sessionRefreshMarkerID_,
                                 completion = std::move(completion)](VQAuthResult answer) mutable {
            // The SDK may answer on a worker thread; the flag belongs to the main thread.
            platform::MainQueue::async([weakSelf, session, center, markerID, completion = std::move(completion),
                                        answer = std::move(answer)] {
                auto result = refreshResultWithinSession(session, answer);
                // The marker ends with the refresh, whoever takes up its answer:
                // the first answer of joined refreshes ends it, once.
                std::optional<platform::Error> error;
                if (!result) error = platform::veltrane::asError(result.error());
                if (const auto self = weakSelf.lock()) {
                    self->isReAuthenticating_ = false;
                    // Two joined refreshes share an id, say M. The first answer finds M, ends the
                    // marker and clears the id; the second finds no id and leaves the marker
                    // alone.
                    if (self->sessionRefreshMarkerID_ == markerID) self->endUserSessionRefreshKORVAMarker(error);
                } else if (center->getMarker(markerID)) {
                    endSessionRefreshMarker(*center, markerID, error);
                }
                // The caller's completion runs after the flag and marker are settled, with the
                // result as the session check left it.
                if (completion) completion(std::move(result));
            });
        });
}

void HybridViewModel::authenticate(VQAuthCompletion completion) {
    const auto accounts = AppContext::current()->userAccountManager;
    if (const auto user = accounts->currentUserAccount()) {
        if (const auto credentials = user->credentials()) {
            refreshCredentials(credentials, std::move(completion));
        } else {
            // Nothing to refresh with: the logout brings the user to the login
            // screen; the page's own request is answered by its reply object.
            accounts->logout();
        }
        return;
    }
    // With no signed-in account, the completion goes to a full login instead of a refresh.
    accounts->login(std::move(completion));
}

void HybridViewModel::authenticationMessageHandlerShouldAuthenticate(VQAuthCompletion completion) {
    authenticate(std::move(completion));
}

HybridViewModel::OAuthResultHandling HybridViewModel::authenticationMessageHandlerShouldHandleOAuthResults(
    const std::optional<std::string>& address, const VQAuthResult& result) {
    return handleOAuthResults(address, result);
}

void HybridViewModel::decidePolicyForNavigationAction(
    platform::web::WebView& webView, const platform::web::NavigationAction& action,
    std::function<void(platform::web::NavigationActionPolicy)> decisionHandler) {
    using platform::web::NavigationActionPolicy;
    // While a refresh runs, every navigation is cancelled and its request is kept in
    // reAuthRedirectURLRequest_.
    if (isReAuthenticating_) {
        // Log text read by support tooling; keep verbatim.
        Logger::info("Canceling and preserving URL request coz re-authentication in process.", kHybridViewModelLogType);
        reAuthRedirectURLRequest_.setValue(action.request);
        decisionHandler(NavigationActionPolicy::cancel);
        return;
    }
    // A login redirect can be recognised only with both a URL and a coordinator; otherwise the
    // navigation is allowed.
    if (action.request.url && oAuthCoordinator_) {
        if (auto target = oAuthCoordinator_->isLoginRedirectURL(*action.request.url)) {
            // refreshedNavigation_ stays live from the load after a refresh until that navigation
            // commits or fails, so a login redirect within that window is let through.
            if (!refreshedNavigation_.expired()) {
                // The page a refresh led to sends to a login page again: another
                // refresh would end here once more, without end. The navigation
                // goes on to the login page.
                Logger::info("Showing the login page: the session was refreshed for this navigation already.",
                             kHybridViewModelLogType);
                decisionHandler(NavigationActionPolicy::allow);
                return;
            }
            // Sets the SDK's agent as a side effect, for the sign-in's own requests.
            userAgent(platform::ui::UserInterfaceSizeClass::compact);
            std::weak_ptr<HybridViewModel> weakSelf = weak_from_this();
            // The view is held weakly so that the pending sign-in does not keep a closed screen's
            // view alive for the reload.
            std::weak_ptr<platform::web::WebView> weakView =
                std::static_pointer_cast<platform::web::WebView>(webView.weak_from_this().lock());
            authenticate([weakSelf, weakView, target = std::move(target)](VQAuthResult result) {
                // The result is dropped if the model has gone, both here and again on the main
                // thread.
                if (weakSelf.expired()) return;
                platform::MainQueue::async([weakSelf, weakView, target, result = std::move(result)] {
                    const auto self = weakSelf.lock();
                    if (!self) return;
                    const auto [request, error] = self->handleOAuthResults(target, result);
                    (void)error; // reported by handleOAuthResults
                    if (!request) return;
                    // The navigation this load returns is remembered, so a further login redirect
                    // during it is allowed rather than starting another refresh.
                    if (const auto view = weakView.lock()) self->refreshedNavigation_ = view->load(*request);
                });
            });
            // The original navigation is cancelled at once; the page loads again only if the
            // sign-in yields a request.
            decisionHandler(NavigationActionPolicy::cancel);
            return;
        }
    }
    decisionHandler(NavigationActionPolicy::allow);
}

void HybridViewModel::navigationDidEnd(const std::shared_ptr<platform::web::Navigation>& navigation) {
    // The guard is cleared only when the refreshed navigation itself ends; other navigations
    // ending leave it as it is.
    if (navigation && navigation == refreshedNavigation_.lock()) refreshedNavigation_.reset();
}

void HybridViewModel::didCommit(platform::web::WebView& /*webView*/,
                                const std::shared_ptr<platform::web::Navigation>& navigation) {
    navigationDidEnd(navigation);
}

void HybridViewModel::didFail(platform::web::WebView& /*webView*/,
                              const std::shared_ptr<platform::web::Navigation>& navigation,
                              const platform::Error& error) {
    navigationDidEnd(navigation);
    const auto description = error.localizedDescription();
    Logger::error("WebView did failed navigation with error: " + description, kHybridViewModelLogType);
    // Cancelled loads too: the user sees every load that did not finish.
    AppContext::current()->faultManager->addFault(std::make_shared<WebViewFault>(description), faultScreen());
    // Cancelled loads still get a fault, but no bootstrap error marker.
    if (error.domain == platform::kURLErrorDomain && error.code == platform::URLError::cancelled) return;
    handleNetworkFailureResponse(error);
}

void HybridViewModel::didFailProvisionalNavigation(platform::web::WebView& /*webView*/,
                                                   const std::shared_ptr<platform::web::Navigation>& navigation,
                                                   const platform::Error& error) {
    navigationDidEnd(navigation);
    Logger::error("WebView did failed provisional navigation with error: " + error.localizedDescription(), kHybridViewModelLogType);
    // A provisional failure records a marker only when the device is offline, and never adds a
    // fault.
    if (isNetworkOffline(error)) handleNetworkFailureResponse(error);
}

} // namespace vellicor
