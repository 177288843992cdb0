/*
 * Lets this app sign other apps in as its current user. A service provider sends a login command
 * URL, and the manager answers it with an authorization code for the signed-in user. That code is
 * delivered by opening the service provider's redirect URL. handleIdentityProviderCommand parses
 * and checks the command, then serveCommand runs it on the main queue. A command whose state,
 * client and redirect match a flow started by kickOffIDPInitiatedLoginFlow is served at once; any
 * other needs the user's consent first, and a sign-in if nobody is signed in. Pending flows sit in
 * spFlows_, keyed by state under mutex_, and logout takes out and fails the flows of its user.
 */
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/SDKs/Veltrane/UrlAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManagerInternal.hpp"

#include <atomic>

// Identity-provider commands: this app signs service-provider apps in as its
// current user. Commands are served on the main thread.

namespace platform::veltrane {

using namespace accountmanager;

/// A service provider's sp_login command, as its URL gave it.
struct VQUserAccountManager::SPCommand {
    // Required: a command with an empty client id fails as an invalid request.
    std::string clientId;
    std::string redirectUri;
    std::optional<Url> redirect; // redirectUri, parsed
    // Required, and passed to requestCode as given.
    std::string codeChallenge;
    // May be empty. It is the key looked up in spFlows_, so it decides whether the command answers
    // a pending flow.
    std::string state;
    // Granted only for a command the user allowed; a command answering a flow is granted the
    // flow's scopes instead.
    std::vector<std::string> scopes;
};

/// An identity-provider-initiated sign-in waiting for the service provider's answer.
struct VQUserAccountManager::SPFlow {
    /// The user it was started for; it ends with that user's session.
    VQUserAccountIdentity identity;
    // Only a command with this client id can answer the flow. Kick-off drops any earlier pending
    // flow with the same client id.
    std::string clientId;
    // Always set at kick-off. An answering command's redirect must match it by scheme, host, port
    // and path.
    std::optional<Url> callback;
    std::vector<std::string> scopes;
    // Both callbacks may have been wrapped by delivered(), and so may run on the reporting queue
    // rather than where the flow calls them.
    std::function<void(VQSPLoginStatus)> status;
    std::function<void(VQSPLoginError)> failure;
};

namespace {

/// The user's answer to a consent alert, given once (main thread).
struct ConsentAnswer {
    // Emptied once it has run, so whichever comes first decides: a button, the disappearance or
    // the destructor. The others then do nothing.
    std::function<void(bool)> handler;
    void give(bool allowed) {
        if (!handler) return;
        // The handler is moved out and cleared before it runs, so a give() reached from inside the
        // handler finds nothing to run.
        auto run = std::move(handler);
        handler = nullptr;
        run(allowed);
    }
};

/// An alert that counts as a refusal when it goes away unanswered: dismissed
/// by someone else, or never shown at all.
class ConsentAlert : public ui::AlertController {
public:
    // Shared with both button actions. The alert holds it so that its own end can answer with a
    // refusal.
    std::shared_ptr<ConsentAnswer> answer;

    // An alert that was never presented never disappears, so its destruction gives the refusal, on
    // a later main-queue turn rather than inside the destructor.
    ~ConsentAlert() override {
        if (answer && answer->handler) MainQueue::async([answer = answer] { answer->give(false); });
    }

protected:
    using AlertController::AlertController;

    void viewDidDisappear(bool animated) override {
        AlertController::viewDidDisappear(animated);
        // A tapped button's handler runs right after the dismissal; this turn
        // comes later and finds the answer given.
        if (answer) MainQueue::async([answer = answer] { answer->give(false); });
    }
};

/// Asks the user, on the screen in front, whether the client may sign in as
/// them. Main thread.
void askConsent(const std::string& clientId, const Url& redirect, std::function<void(bool)> handler) {
    auto answer = std::make_shared<ConsentAnswer>();
    answer->handler = std::move(handler);
    const auto destination = redirect.scheme().value_or("") + "://" + redirect.host().value_or("");
    auto alert = ui::makeController<ConsentAlert>(
        std::optional<std::string>("Sign in to another app?"),
        std::optional<std::string>("The app \"" + clientId + "\" asks to sign in with your account. " +
                                   "Its sign-in goes to " + destination + "."),
        ui::AlertController::Style::alert);
    alert->answer = answer;
    // Deny and Allow both answer through the shared ConsentAnswer, so the first tap decides and a
    // later one is ignored.
    alert->addAction(ui::AlertAction::create(VQUserAccountManager::kConsentDenyTitle, ui::AlertAction::Style::cancel,
                                             [answer] { answer->give(false); }));
    auto allow = ui::AlertAction::create(VQUserAccountManager::kConsentAllowTitle, ui::AlertAction::Style::defaultStyle,
                                         [answer] { answer->give(true); });
    alert->addAction(allow);
    // The presenter is the top controller of the SDK's active window; with no active window there
    // is nobody to ask.
    auto window = VQSDKWindowManager::sharedManager()->activeWindow();
    auto presenter = window ? window->topViewController() : nullptr;
    if (!presenter) {
        logger()->e(kClassName, "There is no screen to ask the user on; the identity-provider command is refused.");
        return; // the alert goes unshown, which refuses
    }
    // A refused alert (a gate covers the app) goes unshown too, and so refuses.
    ui::presentOnTop(presenter, alert, true, [](ui::PresentationResult shown) {
        // Once shown, the buttons or the disappearance give the answer; this handler only logs a
        // presentation that failed.
        if (shown) return;
        logger()->e(kClassName, "The consent could not be asked (" + ui::localizedDescription(shown.error()) +
                                    "); the identity-provider command is refused.");
    });
}

// Read only when kickOffIDPInitiatedLoginFlow wraps a flow's callbacks, so a change affects only
// flows started afterwards.
std::atomic<bool>& reportsOnWorkerThread() {
    static std::atomic<bool> onWorkerThread{false};
    return onWorkerThread;
}

/// The one queue flows report on while reportsOnWorkerThread() is set.
const std::shared_ptr<DispatchQueue>& reportingQueue() {
    // Serial, so a flow's status and failure reports keep the order in which they were made.
    static const auto queue = DispatchQueue::makeSerial("com.veltrane.sdk.sp-login-reports");
    return queue;
}

/// The callback as the flow calls it: as it is, or moved to the reporting queue.
template <class Value>
std::function<void(Value)> delivered(std::function<void(Value)> callback) {
    // A null callback stays null, so the flow's own null checks still hold. With the setting off,
    // the callback runs wherever the flow calls it.
    if (!callback || !reportsOnWorkerThread()) return callback;
    // Each call posts the callback with a copy of the value and returns without waiting for it.
    return [callback = std::move(callback)](Value value) {
        reportingQueue()->async([callback, value] { callback(value); });
    };
}

Error refusedByUser(const std::string& clientId) {
    return makeOAuthError(VQOAuthErrorCode::accessDenied, "The user did not let " + clientId + " sign in.");
}

/// The signed-in identity of `account`; none for nobody.
std::optional<VQUserAccountIdentity> identityOf(const std::shared_ptr<VQUserAccount>& account) {
    if (!account) return std::nullopt;
    return account->accountIdentity();
}

} // namespace

// False when the command parameter is absent, because an empty optional never equals the login
// command.
bool VQUserAccountManager::isIdentityProviderCommand(const Url& url) {
    return valueForParameterName(url, kIdentityProviderCommandKey) == kServiceProviderLoginCommand;
}

// Returns false only for a URL that is not a login command. A malformed command still returns
// true, since it was taken and is answered with an error. The completion is never called inside
// this call: every path posts it to the main queue.
bool VQUserAccountManager::handleIdentityProviderCommand(const Url& url, const Json& /*options*/,
                                                         VQAuthCompletion completion) {
    // A missing completion becomes a no-op, so every later path can call it without checking.
    if (!completion) completion = [](VQAuthResult) {};
    if (!isIdentityProviderCommand(url)) {
        MainQueue::async([completion = std::move(completion)] {
            completion(std::unexpected(UserAccountManagerError::invalidIdentityProviderCommand()));
        });
        return false;
    }
    SPCommand command;
    // Absent parameters become empty strings. Below, an empty client id or code challenge counts
    // as missing, while an empty state or scope passes.
    command.clientId = valueForParameterName(url, "client_id").value_or("");
    command.redirectUri = valueForParameterName(url, "redirect_uri").value_or("");
    command.codeChallenge = valueForParameterName(url, "code_challenge").value_or("");
    command.state = valueForParameterName(url, "state").value_or("");
    command.scopes = scopesFromText(valueForParameterName(url, "scope").value_or(""));
    // The redirect must parse and have a scheme; serveCommand and takeFlowAnsweredBy dereference
    // it without checking it again.
    command.redirect = Url::parse(command.redirectUri);
    if (command.clientId.empty() || command.codeChallenge.empty() || !command.redirect ||
        !command.redirect->scheme()) {
        auto error = makeOAuthError(VQOAuthErrorCode::invalidRequest,
                                    "The identity-provider command lacks a client, a redirect URI or a code challenge.");
        MainQueue::async([completion = std::move(completion), error] {
            completion(std::unexpected(
                UserAccountManagerError::authenticationFailed(error, VQOAuthInfo(VQOAuthType::identityProvider))));
        });
        return true;
    }
    // The captured shared pointer keeps the manager alive until the command has been served.
    MainQueue::async([self = shared_from_this(), command, completion = std::move(completion)] {
        self->serveCommand(command, completion);
    });
    return true;
}

void VQUserAccountManager::serveCommand(const SPCommand& command, VQAuthCompletion completion) {
    // A command answering a pending flow of the current user skips consent and reports through the
    // flow's status and failure callbacks.
    if (auto flow = takeFlowAnsweredBy(command)) {
        issueCodeForServiceProvider(command, std::move(flow), std::move(completion));
        return;
    }
    auto self = shared_from_this();
    // The answer is the user's who was asked: one who signed out (or another
    // who signed in) meanwhile cannot allow it.
    const auto asked = identityOf(currentUser());
    // If user A is asked and user B signs in before Allow is tapped, the identities differ and the
    // command is refused. When nobody was signed in at asking, asked is empty and that check is
    // skipped.
    askConsent(command.clientId, *command.redirect, [self, command, completion, asked](bool allowed) {
        const auto refuse = [&] {
            completion(std::unexpected(UserAccountManagerError::authenticationFailed(
                refusedByUser(command.clientId), VQOAuthInfo(VQOAuthType::identityProvider))));
        };
        if (!allowed) {
            logger()->w(kClassName, "The user refused the sign-in of " + command.clientId + ".");
            return refuse();
        }
        if (asked && identityOf(self->currentUser()) != asked) {
            logger()->w(kClassName, "The user who was asked about " + command.clientId +
                                        " is no longer signed in; the identity-provider command is refused.");
            return refuse();
        }
        // A consented command passes no flow, so only the completion hears the outcome.
        if (self->currentUser()) return self->issueCodeForServiceProvider(command, nullptr, completion);
        // Nobody is signed in: sign in first, then carry the command out.
        self->login([self, command, completion](VQAuthResult result) {
            if (!result) return completion(std::unexpected(result.error()));
            self->issueCodeForServiceProvider(command, nullptr, completion);
        });
    });
}

// Returns the flow only when state, client id and redirect all match and the flow's user is still
// current. On a client or redirect mismatch, the flow stays pending for its own client.
std::shared_ptr<VQUserAccountManager::SPFlow> VQUserAccountManager::takeFlowAnsweredBy(const SPCommand& command) {
    std::shared_ptr<SPFlow> taken;
    {
        std::lock_guard lock(mutex_);
        auto it = spFlows_.find(command.state);
        if (it == spFlows_.end()) return nullptr;
        const auto& flow = it->second;
        // Only the client the flow started, answering at its own callback, is
        // served without asking; anyone else who learnt the state is not.
        if (flow->clientId != command.clientId || !isRedirect(*command.redirect, *flow->callback)) return nullptr;
        // Removed before the user check, so a matched flow is answered at most once.
        taken = std::move(it->second);
        spFlows_.erase(it);
        if (identityOf(currentUser_) == taken->identity) return taken;
    }
    // Started for a user who is no longer the one signed in: that flow is
    // over, and its answer is a command like any other.
    endServiceProviderFlows({std::move(taken)});
    return nullptr;
}

// Caller holds mutex_. Removes and returns every flow started for identity and leaves the rest in
// place.
std::vector<std::shared_ptr<VQUserAccountManager::SPFlow>>
VQUserAccountManager::takeServiceProviderFlowsLocked(const VQUserAccountIdentity& identity) {
    std::vector<std::shared_ptr<SPFlow>> taken;
    for (auto it = spFlows_.begin(); it != spFlows_.end();) {
        if (it->second->identity != identity) {
            ++it;
            continue;
        }
        taken.push_back(std::move(it->second));
        it = spFlows_.erase(it);
    }
    return taken;
}

// Each failure hears noUserSignedIn on a later main-queue turn, or on the reporting queue if
// delivered() wrapped it.
void VQUserAccountManager::endServiceProviderFlows(std::vector<std::shared_ptr<SPFlow>> flows) {
    if (flows.empty()) return;
    MainQueue::async([flows = std::move(flows)] {
        for (const auto& flow : flows) {
            if (flow->failure) flow->failure(VQSPLoginError::noUserSignedIn);
        }
    });
}

// flow is null for a command the user allowed. For a flow-answering command, both the flow's
// callbacks and the completion hear the outcome.
void VQUserAccountManager::issueCodeForServiceProvider(const SPCommand& command, std::shared_ptr<SPFlow> flow,
                                                       VQAuthCompletion completion) {
    const VQOAuthInfo info(VQOAuthType::identityProvider);
    // Each failure path calls the flow's failure, when there is one, and then the completion.
    auto fail = [flow, completion, info](Error error, VQSPLoginError reason) {
        if (flow && flow->failure) flow->failure(reason);
        completion(std::unexpected(UserAccountManagerError::authenticationFailed(std::move(error), info)));
    };
    auto report = [flow](VQSPLoginStatus status) {
        if (flow && flow->status) flow->status(status);
    };
    auto account = currentUser();
    auto credentials = account ? account->credentials() : nullptr;
    // An account without an access token counts as nobody signed in. The failure is posted, so it
    // never runs inside this call.
    if (!credentials || !credentials->accessToken) {
        MainQueue::async([fail] {
            fail(makeOAuthError(VQOAuthErrorCode::unavailable, "Nobody is signed in."), VQSPLoginError::noUserSignedIn);
        });
        return;
    }
    // A flow grants what it was started with; a command the user allowed, what it asks for.
    const auto& scopes = flow ? flow->scopes : command.scopes;
    // Reports run in order: authCodeRequested, authCodeReceived, serviceProviderOpened. A failure
    // after any step ends the sequence.
    report(VQSPLoginStatus::authCodeRequested);
    std::weak_ptr<VQUserAccountManager> weak = weak_from_this();
    oauth_->requestCode(
        credentials->domain.value_or(loginHost()), *credentials->accessToken, command.clientId, command.redirectUri,
        command.codeChallenge, command.state, scopes,
        [weak, account, completion, info, fail, report](std::expected<Url, Error> redirect) {
            MainQueue::async([weak, account, completion, info, fail, report, redirect] {
                const auto self = weak.lock();
                // Comparing identities catches both a sign-out and a switch to another user, so a
                // code is only handed over for the account it was requested for.
                if (!self || identityOf(self->currentUser()) != account->accountIdentity()) {
                    // Its user signed out while the code came: it goes nowhere.
                    logger()->w(kClassName, "The user signed out before the service provider's code came; it is dropped.");
                    return fail(makeOAuthError(VQOAuthErrorCode::unavailable, "Nobody is signed in."),
                                VQSPLoginError::noUserSignedIn);
                }
                if (!redirect) {
                    logger()->e(kClassName, "No code for the service provider: " + redirect.error().localizedDescription());
                    return fail(redirect.error(), VQSPLoginError::authCodeRequestFailed);
                }
                report(VQSPLoginStatus::authCodeReceived);
                // The code reaches the service provider only inside this redirect URL, which is
                // opened as an app URL.
                ui::Application::shared().open(*redirect, Json::object(), [account, completion, info, fail,
                                                                           report](bool opened) {
                    if (!opened) {
                        return fail(makeOAuthError(VQOAuthErrorCode::unavailable,
                                                   "The service provider's callback URL could not be opened."),
                                    VQSPLoginError::serviceProviderUnavailable);
                    }
                    report(VQSPLoginStatus::serviceProviderOpened);
                    // The success names the account that signed the service provider in.
                    completion(VQAuthSuccess{account, info});
                });
            });
        });
}

// Affects only flows kicked off afterwards; flows already pending keep reporting where they did.
void VQUserAccountManager::setReportsServiceProviderFlowOnWorkerThread(bool onWorkerThread) {
    reportsOnWorkerThread() = onWorkerThread;
}

void VQUserAccountManager::kickOffIDPInitiatedLoginFlow(const SPConfig& config,
                                                        std::function<void(VQSPLoginStatus)> statusUpdate,
                                                        std::function<void(VQSPLoginError)> failure) {
    // Wrapped once here, so every later call on the flow follows the setting as it is now,
    // including those from endServiceProviderFlows and the open failure.
    statusUpdate = delivered(std::move(statusUpdate));
    failure = delivered(std::move(failure));
    // Failures before the flow is stored are posted to the main queue, so failure never runs
    // inside this call.
    auto fail = [failure](VQSPLoginError error) {
        MainQueue::async([failure, error] {
            if (failure) failure(error);
        });
    };
    auto account = currentUser();
    auto credentials = account ? account->credentials() : nullptr;
    if (!credentials || !credentials->accessToken) return fail(VQSPLoginError::noUserSignedIn);
    auto callback = Url::parse(config.oauthCallbackURL);
    // The callback must split into components so the command's query items can be added; otherwise
    // it fails as an invalid config.
    auto components = callback ? UrlComponents::fromUrl(*callback) : std::nullopt;
    if (config.oauthClientId.empty() || !callback || !callback->scheme() || !components) {
        return fail(VQSPLoginError::invalidServiceProviderConfig);
    }
    auto flow = std::make_shared<SPFlow>();
    flow->identity = account->accountIdentity();
    flow->clientId = config.oauthClientId;
    flow->callback = callback;
    flow->scopes.assign(config.oauthScopes.begin(), config.oauthScopes.end());
    flow->status = std::move(statusUpdate);
    flow->failure = std::move(failure);
    // The state keys the flow in spFlows_ and has to come back in the service provider's answering
    // command.
    const auto state = randomState();
    auto items = components->queryItems().value_or(std::vector<UrlQueryItem>{});
    items.push_back({kIdentityProviderCommandKey, kIdentityProviderInitiatedCommand});
    items.push_back({"client_id", config.oauthClientId});
    items.push_back({"state", state});
    components->setQueryItems(items);
    auto start = components->url();
    if (!start) return fail(VQSPLoginError::invalidServiceProviderConfig);
    {
        std::lock_guard lock(mutex_);
        // A user whose logout runs starts nothing that would outlive it.
        if (loggingOut_.contains(flow->identity) || identityOf(currentUser_) != flow->identity) {
            return fail(VQSPLoginError::noUserSignedIn);
        }
        // At most one pending flow per client: an earlier one for the same client id leaves the
        // table and can no longer be answered.
        std::erase_if(spFlows_, [&](const auto& entry) { return entry.second->clientId == flow->clientId; });
        spFlows_[state] = flow;
    }
    logger()->i(kClassName, "Starting the sign-in of service provider " + config.oauthClientId + ".");
    std::weak_ptr<VQUserAccountManager> weak = weak_from_this();
    MainQueue::async([weak, start = *start, state, flow] {
        ui::Application::shared().open(start, Json::object(), [weak, state, flow](bool opened) {
            if (opened) return;
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex_);
                // The entry is erased only if it still holds this flow; an answer or a logout may
                // already have taken it.
                if (auto it = self->spFlows_.find(state); it != self->spFlows_.end() && it->second == flow) {
                    self->spFlows_.erase(it);
                }
            }
            // The failure is reported even when the manager is gone.
            if (flow->failure) flow->failure(VQSPLoginError::serviceProviderUnavailable);
        });
    });
}

} // namespace platform::veltrane
