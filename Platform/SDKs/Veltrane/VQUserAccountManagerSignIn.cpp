/*
 * Runs the interactive sign-in. login builds an AuthFlow with PKCE and a random state, registers
 * it as flow_ and shows the login screen in the SDK's auth window. handleAuthorizationRedirect
 * accepts only the redirect carrying that state. exchangeCode then trades the code for tokens,
 * checks them against the identity data, and finishLogin makes the account current. Success and
 * failure both end through endFlow, which clears flow_, removes the gate observers and takes the
 * screen away. While a gate window covers the app, observeGates hides the sign-in window and
 * finishLogin holds its end; resumeAfterGates restores both once no gate is shown.
 */
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/SDKs/Veltrane/UrlAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQLoginViewController.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManagerInternal.hpp"

#include <utility>

// The sign-in flow: the login screen, its redirect, the code exchange.

namespace platform::veltrane {

using namespace accountmanager;

namespace {

/// The error of a redirect that came back with "error" instead of a code.
Error redirectError(const std::string& error, const std::optional<std::string>& description) {
    // Unknown error strings keep the generic code. "access_denied" gives accessDenied, with the
    // description if one came, else the text "access_denied".
    long code = VQOAuthErrorCode::unknown;
    if (error == "access_denied") code = VQOAuthErrorCode::accessDenied;
    else if (error == "invalid_request" || error == "unsupported_response_type") code = VQOAuthErrorCode::invalidRequest;
    else if (error == "invalid_client" || error == "unauthorized_client") code = VQOAuthErrorCode::invalidClientId;
    Error result = makeOAuthError(code, description.value_or(error));
    // The server's raw error string stays available to callers.
    result.userInfo["error"] = error;
    return result;
}

} // namespace

// One sign-in, from login to endFlow; flow_ points at it while it is running.
struct VQUserAccountManager::AuthFlow {
    // The challenge goes into the authorization URL and the verifier into the code exchange.
    VQOAuthClient::Pkce pkce;
    // Must come back unchanged in the redirect; any redirect without it is ignored.
    std::string state;
    std::string loginHost;
    std::string clientId;
    std::string redirectUri;
    std::optional<Url> redirect;
    std::optional<Url> authorizationUrl;
    // Every caller of login during this flow; all of them get the same outcome.
    std::vector<VQAuthCompletion> completions;
    std::shared_ptr<VQLoginViewController> loginViewController;
    std::shared_ptr<ui::NavigationController> navigationController;
    // Null when the window manager had no auth window; the flow then runs without showing one.
    std::shared_ptr<VQSDKWindowContainer> window;
    // Set once a code is accepted, so later redirects are ignored.
    bool exchanging = false;
    // Set by endFlow; callbacks that arrive afterwards do nothing.
    bool ended = false;
    /// The sign-in window was hidden because a gate's window came up.
    bool hiddenByGate = false;
    /// The end of a sign-in that completed while a gate's window was shown.
    std::function<void()> heldFinish;
};

void VQUserAccountManager::observeGates(const std::shared_ptr<AuthFlow>& flow) {
    const auto center = NotificationCenter::defaultCenter();
    const std::weak_ptr<VQUserAccountManager> weakSelf = shared_from_this();
    const std::weak_ptr<AuthFlow> weakFlow = flow;
    // Held by the flow: its end removes them, and a flow gone hears nothing.
    const auto owner = std::static_pointer_cast<const void>(flow);
    center->addObserver(owner, ui::kWindowDidBecomeVisibleNotification, nullptr,
                        [weakFlow](const Notification& notification) {
                            const auto flow = weakFlow.lock();
                            if (!flow || flow->ended) return;
                            const auto* shown = static_cast<const ui::Window*>(notification.object);
                            const auto auth = flow->window ? flow->window->window() : nullptr;
                            // Reacts only to a gate window appearing while the sign-in window is
                            // shown.
                            if (!shown || !shown->isGate || !auth || !auth->isShown()) return;
                            logger()->i(kClassName, "The sign-in window goes while a gate covers the app.");
                            flow->hiddenByGate = true;
                            flow->window->dismissWindowAnimated(false);
                        });
    center->addObserver(owner, ui::kWindowDidBecomeHiddenNotification, nullptr,
                        [weakSelf, weakFlow](const Notification&) {
                            const auto flow = weakFlow.lock();
                            // Any window hiding triggers a check. Resuming waits until no gate is
                            // left and the flow has a hidden window or a held finish.
                            if (!flow || ui::Window::isGateShown() || (!flow->hiddenByGate && !flow->heldFinish)) return;
                            // After the gate's window has gone, not within its hiding.
                            MainQueue::async([weakSelf, flow] {
                                if (const auto self = weakSelf.lock()) self->resumeAfterGates(flow);
                            });
                        });
}

void VQUserAccountManager::resumeAfterGates(const std::shared_ptr<AuthFlow>& flow) {
    if (flow->ended || ui::Window::isGateShown()) return;
    // exchange clears the mark, so a second resume does not present the window again.
    if (std::exchange(flow->hiddenByGate, false) && flow->window) {
        logger()->i(kClassName, "The sign-in window comes back: no gate covers the app.");
        flow->window->presentWindowAnimated(false);
    }
    // The held finish is cleared before it runs, since finishLogin may hold a new one if a gate
    // has come back.
    if (auto finish = std::exchange(flow->heldFinish, nullptr)) finish();
}

// Returns false only when the sign-in is refused up front, with that completion posted to the main
// queue. A call during a running flow joins it and returns true.
bool VQUserAccountManager::login(VQAuthCompletion completion) {
    if (!completion) completion = [](VQAuthResult) {};
    {
        std::lock_guard lock(mutex_);
        if (flow_) {
            flow_->completions.push_back(std::move(completion));
            return true;
        }
    }
    // The flow is built and checked before flow_ is set, so a refused sign-in never becomes the
    // current one.
    auto flow = std::make_shared<AuthFlow>();
    flow->loginHost = loginHost();
    flow->clientId = oauthClientId();
    flow->redirectUri = oauthCompletionUrl();
    flow->redirect = Url::parse(flow->redirectUri);
    flow->pkce = VQOAuthClient::Pkce::make();
    flow->state = randomState();
    flow->authorizationUrl = VQOAuthClient::authorizationUrl(flow->loginHost, flow->clientId, flow->redirectUri,
                                                             flow->pkce.challenge, flow->state, scopes());
    std::optional<Error> refused;
    if (ui::Window::isGateShown()) {
        refused = makeOAuthError(VQOAuthErrorCode::unavailable, "A gate covers the app: nobody signs in behind it.");
    } else if (flow->loginHost.empty()) {
        refused = makeOAuthError(VQOAuthErrorCode::unavailable, "There is no login host to sign in at.");
    } else if (flow->clientId.empty()) {
        refused = makeOAuthError(VQOAuthErrorCode::invalidClientId, "No OAuth client id is set.");
    } else if (!flow->redirect || !flow->redirect->scheme() || !flow->authorizationUrl) {
        refused = makeOAuthError(VQOAuthErrorCode::invalidRequest, "No usable OAuth redirect URI is set.");
    }
    if (refused) {
        logger()->e(kClassName, "Cannot sign in: " + refused->localizedDescription());
        MainQueue::async([completion = std::move(completion), error = *refused] {
            completion(std::unexpected(UserAccountManagerError::loginFailed(error)));
        });
        return false;
    }
    flow->completions.push_back(std::move(completion));
    {
        std::lock_guard lock(mutex_);
        flow_ = flow;
    }

    post(kVQNotificationUserWillShowAuthView, nullptr);
    auto config = loginViewControllerConfig();
    if (!config) config = VQSDKLoginViewControllerConfig::create();
    std::shared_ptr<VQLoginViewController> screen;
    // The app's creation block supplies the screen if it returns one; otherwise the SDK's own is
    // used.
    if (config->loginViewControllerCreationBlock) screen = config->loginViewControllerCreationBlock();
    if (!screen) screen = VQLoginViewController::create();
    screen->prepare(shared_from_this(), config, *flow->authorizationUrl);
    flow->loginViewController = screen;
    flow->navigationController = ui::NavigationController::create(screen);
    flow->navigationController->setNavigationBarHidden(!config->showsNavigationBar, false);
    if (auto window = VQSDKWindowManager::sharedManager()->authWindow()) {
        window->setViewController(flow->navigationController);
        window->presentWindowAnimated(false);
        flow->window = window;
    }
    // Observed only after the window is set, since the visibility handler looks at flow->window.
    observeGates(flow);
    // The sign-in page loads now, whether or not a window shows it.
    screen->loadViewIfNeeded();
    logger()->i(kClassName, "Presenting the login screen for " + flow->loginHost + ".");
    return true;
}

bool VQUserAccountManager::isAuthenticating() const {
    std::lock_guard lock(mutex_);
    return flow_ != nullptr;
}

std::shared_ptr<VQLoginViewController> VQUserAccountManager::loginViewController() const {
    std::lock_guard lock(mutex_);
    return flow_ ? flow_->loginViewController : nullptr;
}

std::optional<Url> VQUserAccountManager::authorizationURL() const {
    std::lock_guard lock(mutex_);
    return flow_ ? flow_->authorizationUrl : std::nullopt;
}

bool VQUserAccountManager::isAuthorizationRedirect(const Url& url) const {
    std::lock_guard lock(mutex_);
    return flow_ && flow_->redirect && isRedirect(url, *flow_->redirect);
}

// Returns true when the URL was taken as this sign-in's answer, even if it ends the sign-in with
// an error.
bool VQUserAccountManager::handleAuthorizationRedirect(const Url& url) {
    std::shared_ptr<AuthFlow> flow;
    {
        std::lock_guard lock(mutex_);
        flow = flow_;
    }
    // exchanging makes the first accepted code the only one.
    if (!flow || flow->exchanging || !flow->redirect || !isRedirect(url, *flow->redirect)) return false;
    // Only an answer carrying this sign-in's state speaks for it. Anything else
    // (a forged or stale redirect, a page's error without state) must not end
    // the sign-in the user is still going through.
    if (valueForParameterName(url, "state") != flow->state) {
        logger()->w(kClassName, "Ignored a sign-in answer that does not carry the sign-in's state.");
        return false;
    }
    // An error answer carrying the right state ends the sign-in, with the error mapped by
    // redirectError.
    if (auto error = valueForParameterName(url, "error")) {
        failFlow(flow, UserAccountManagerError::loginFailed(
                           redirectError(*error, valueForParameterName(url, "error_description"))));
        return true;
    }
    auto code = valueForParameterName(url, "code");
    if (!code || code->empty()) {
        failFlow(flow, UserAccountManagerError::loginFailed(
                           makeOAuthError(VQOAuthErrorCode::invalidRequest, "The sign-in answer carries no code.")));
        return true;
    }
    flow->exchanging = true;
    exchangeCode(flow, *code);
    return true;
}

// A failure at any step is posted to the main queue, where failFlow ends the sign-in at most once.
void VQUserAccountManager::exchangeCode(const std::shared_ptr<AuthFlow>& flow, const std::string& code) {
    auto self = shared_from_this();
    auto fail = [self, flow](Error error) {
        MainQueue::async([self, flow, error = std::move(error)] {
            self->failFlow(flow, UserAccountManagerError::loginFailed(error));
        });
    };
    // These seed the credentials the token answer is applied to.
    VQOAuthCredentials base;
    base.clientId = flow->clientId;
    base.redirectUri = flow->redirectUri;
    base.domain = flow->loginHost;
    base.protocol = "https";
    oauth_->exchangeCode(
        flow->loginHost, flow->clientId, flow->redirectUri, code, flow->pkce.verifier, additionalTokenRefreshParams(),
        [self, flow, fail, base](std::expected<Json, Error> answer) {
            if (!answer) return fail(answer.error());
            auto credentials = VQOAuthClient::applyTokenAnswer(*answer, base, self->additionalOAuthParameterKeys());
            if (!credentials) return fail(credentials.error());
            auto shared = std::make_shared<VQOAuthCredentials>(std::move(*credentials));
            self->oauth_->fetchIdentity(
                *shared->identityUrl, *shared->accessToken,
                [self, flow, fail, shared](std::expected<VQIdData, Error> idData) {
                    if (!idData) return fail(idData.error());
                    // Identity data naming a different user or organization than the tokens do is
                    // refused.
                    if (idData->userId != shared->userId || idData->orgId != shared->organizationId) {
                        return fail(makeOAuthError(VQOAuthErrorCode::malformedResponse,
                                                   "The identity data names another user."));
                    }
                    auto identity = std::make_shared<VQIdData>(std::move(*idData));
                    // finishLogin runs on the main queue, where the gate checks and notifications
                    // happen.
                    MainQueue::async([self, flow, shared, identity] { self->finishLogin(flow, shared, identity); });
                });
        });
}

void VQUserAccountManager::finishLogin(const std::shared_ptr<AuthFlow>& flow,
                                       std::shared_ptr<VQOAuthCredentials> credentials,
                                       std::shared_ptr<VQIdData> idData) {
    if (flow->ended) return; // stopped while the code was being exchanged
    if (ui::Window::isGateShown()) {
        // Nobody signs in behind a gate: the sign-in completes once it has gone.
        logger()->i(kClassName, "The sign-in waits for the gates over the app.");
        std::weak_ptr<VQUserAccountManager> weakSelf = shared_from_this();
        std::weak_ptr<AuthFlow> weakFlow = flow;
        // Holds only weak references, so a held finish keeps neither the manager nor the flow
        // alive. Once resumeAfterGates runs it, finishLogin checks for a gate again.
        flow->heldFinish = [weakSelf, weakFlow, credentials, idData] {
            const auto self = weakSelf.lock();
            if (const auto waiting = weakFlow.lock(); self && waiting) self->finishLogin(waiting, credentials, idData);
        };
        return;
    }
    const VQUserAccountIdentity identity{credentials->userId.value_or(""), credentials->organizationId.value_or("")};
    // An account already known by this identity is updated in place rather than duplicated.
    auto account = userAccountForIdentity(identity);
    if (account) {
        account->setCredentials(credentials);
        account->setIdData(idData);
    } else {
        account = VQUserAccount::create(credentials, idData);
    }
    account->setLoginState(VQUserAccountLoginState::loggedIn);
    post(kVQNotificationUserWillLogIn, account);
    // Signed in for this run whatever the disk says; the user is told once,
    // with the sign-in, when the device cannot keep it.
    std::optional<std::string> notKept;
    // makeCurrent returns an error when the account could not be stored; the sign-in still stands
    // for this run.
    if (const auto unsaved = makeCurrent(account)) {
        notKept = "This sign-in cannot be kept on this device (" + unsaved->localizedDescription() +
                  "); the next launch asks to sign in again.";
    }
    // endFlow comes before the did-login post and the completions. By then isAuthenticating is
    // false, and a new login starts a new flow.
    endFlow(flow);
    logger()->i(kClassName, "Signed in " + account->description() + ".");
    post(kVQNotificationUserDidLogIn, account, std::move(notKept));
    for (auto& completion : flow->completions) completion(VQAuthSuccess{account, VQOAuthInfo(VQOAuthType::webServer)});
    flow->completions.clear();
}

// ended makes a second failure, or a failure after success, do nothing.
void VQUserAccountManager::failFlow(const std::shared_ptr<AuthFlow>& flow, const UserAccountManagerError& error) {
    if (flow->ended) return;
    endFlow(flow);
    logger()->e(kClassName, "Sign-in ended: " + localizedDescription(error));
    // The completions are moved out and the vector cleared before any runs, so a completion that
    // reaches failFlow again finds nothing to call.
    auto completions = std::move(flow->completions);
    flow->completions.clear();
    for (auto& completion : completions) completion(std::unexpected(error));
}

void VQUserAccountManager::endFlow(const std::shared_ptr<AuthFlow>& flow) {
    // Set first, so callbacks arriving while the flow is being torn down already see it ended.
    flow->ended = true;
    flow->heldFinish = nullptr;
    NotificationCenter::defaultCenter()->removeObservers(flow.get());
    {
        std::lock_guard lock(mutex_);
        // flow_ is cleared only if it still points at this flow.
        if (flow_ == flow) flow_.reset();
    }
    if (auto screen = flow->loginViewController; screen && screen->oauthView()) screen->oauthView()->stopLoading();
    if (auto window = flow->window) {
        window->dismissWindowAnimated(false, [window, flow] {
            // A later sign-in may already show its own screen there.
            if (window->viewController() == flow->navigationController) window->setViewController(nullptr);
        });
    }
}

// completion hears whether a sign-in was running; that sign-in's own callers get a cancelled
// error.
void VQUserAccountManager::stopCurrentAuthentication(std::function<void(bool)> completion) {
    std::shared_ptr<AuthFlow> flow;
    {
        std::lock_guard lock(mutex_);
        flow = flow_;
    }
    if (flow) failFlow(flow, UserAccountManagerError::cancelled());
    if (completion) completion(flow != nullptr);
}

void VQUserAccountManager::userDidCancelAuthentication() {
    // An app handler replaces the default: the flow is then not stopped here.
    if (auto handler = authCancelledByUserHandlerBlock()) {
        handler();
        return;
    }
    stopCurrentAuthentication();
}

} // namespace platform::veltrane
