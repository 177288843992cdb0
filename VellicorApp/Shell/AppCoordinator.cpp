#include "VellicorApp/Shell/AppCoordinator.hpp"

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/BaseFlowCoordinator.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Instrumentation/AppSessionTracker.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Shell/AppUICoordinator.hpp"
#include "VellicorApp/Shell/AppUpdateManager.hpp"
#include "VellicorApp/Shell/BootstrapCoordinator.hpp"
#include "VellicorApp/Shell/CustomDomainCoordinator.hpp"
#include "VellicorApp/Shell/EULA/EULACoordinator.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"
#include "VellicorApp/Shell/LaunchActionCoordinator.hpp"
#include "VellicorApp/Shell/PreBootstrapLaunchActionCoordinator.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"
#include "VellicorApp/Shell/UserAccessPermissionsCoordinator.hpp"
#include "VellicorApp/Switching/SwitchCommunityCoordinator.hpp"
#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

namespace {

constexpr const char* kLogType = "AppCoordinator";
/// The refresh tracker's timer: 24 hours, in milliseconds.
constexpr double kRefreshTrackerTimer = 86'400'000.0;

/// The step's class name for the log; "step" for one of no known kind.
std::string nameOf(const FlowCoordinator& step) {
    const auto* base = dynamic_cast<const BaseFlowCoordinator*>(&step);
    return base ? base->stepName() : "step";
}

/// The signed-in user of the running context; none while signed out.
std::optional<platform::veltrane::VQUserAccountIdentity> signedInAccount() {
    const auto user = AppContext::current()->userAccount();
    if (!user) return std::nullopt;
    return user->accountIdentity();
}

/// The queued action as the launch step runs it: a step may wait for its
/// page, and a gate (the lock, a required update) may come up meanwhile, so
/// the action checks the gates when it runs, not when the step starts. Under
/// a gate it does not run and is refused for now (it stays queued), and
/// `deferred` runs, to run it again once the gates are down.
class GatedLaunchAction final : public LaunchActionable {
public:
    GatedLaunchAction(std::shared_ptr<LaunchActionable> action, std::function<bool()> isGateUp,
                      std::function<void()> deferred)
        : action_(std::move(action)), isGateUp_(std::move(isGateUp)), deferred_(std::move(deferred)) {}

    bool requiresWebAppBootstrap() const override { return action_->requiresWebAppBootstrap(); }
    void execute(Completion completion) override {
        if (isGateUp_()) {
            deferred_();
            if (completion) completion(Outcome::refusedForNow("a gate is up."));
            return;
        }
        action_->execute(std::move(completion));
    }

private:
    std::shared_ptr<LaunchActionable> action_;
    std::function<bool()> isGateUp_;
    std::function<void()> deferred_;
};

} // namespace

// The real steps --------------------------------------------------------------

AppCoordinator::StepPtr AppCoordinator::StepFactory::eula() { return EULACoordinator::create(); }

AppCoordinator::StepPtr
AppCoordinator::StepFactory::preBootstrapLaunchAction(std::shared_ptr<LaunchActionable> launchAction) {
    return PreBootstrapLaunchActionCoordinator::create(std::move(launchAction));
}

AppCoordinator::StepPtr AppCoordinator::StepFactory::customDomain(AppMode appMode) {
    return CustomDomainCoordinator::create(appMode);
}

AppCoordinator::StepPtr AppCoordinator::StepFactory::switchCommunity(AppMode appMode) {
    return SwitchCommunityCoordinator::create(appMode);
}

AppCoordinator::StepPtr AppCoordinator::StepFactory::bootstrap(AppMode appMode, bool shouldPerformSessionRefresh) {
    return BootstrapCoordinator::create(appMode, shouldPerformSessionRefresh);
}

AppCoordinator::StepPtr
AppCoordinator::StepFactory::userAccessPermissions(const NavigationControllerPtr& navigationController) {
    return UserAccessPermissionsCoordinator::create(navigationController);
}

AppCoordinator::StepPtr AppCoordinator::StepFactory::appUI(const NavigationControllerPtr& navigationController,
                                                           const ScreenPtr& communityViewController, AppMode appMode) {
    return AppUICoordinator::create(navigationController, communityViewController, appMode);
}

AppCoordinator::StepPtr AppCoordinator::StepFactory::launchAction(std::shared_ptr<LaunchActionable> launchAction,
                                                                  const ScreenPtr& communityViewController) {
    return LaunchActionCoordinator::create(std::move(launchAction), communityViewController);
}

// Making ----------------------------------------------------------------------

AppCoordinator::AppCoordinator(const NavigationControllerPtr& navigationController, std::shared_ptr<StepFactory> steps)
    : navigationController_(navigationController), steps_(steps ? std::move(steps) : std::make_shared<StepFactory>()) {
    if (navigationController && !navigationController->viewControllers().empty()) {
        loadingScreen_ = navigationController->viewControllers().front();
    }
}

std::shared_ptr<AppCoordinator> AppCoordinator::create(const NavigationControllerPtr& navigationController,
                                                       std::shared_ptr<StepFactory> steps) {
    auto coordinator = std::shared_ptr<AppCoordinator>(new AppCoordinator(navigationController, std::move(steps)));
    coordinator->setUp();
    return coordinator;
}

void AppCoordinator::setUp() {
    refreshTracker_ = SessionTracker::create(kRefreshTrackerTimer);
    appMode_ = AppContext::current()->appMode();
    authenticationObserver_ = AppContext::current()->authenticationObserver;
    configureObserverCallbacks();
    refreshTracker_->setDelegate(shared_from_this());
    // An action or a command that waited for a gate (the lock, say) runs once
    // the gates are down.
    AppContext::current()->notificationCenter->addObserver<AppCoordinator>(
        shared_from_this(), kGatesDidCloseNotification, nullptr,
        [](AppCoordinator& self, const platform::Notification&) {
            self.serveHeldCommands();
            if (self.launchActionStepPending_) self.runQueuedLaunchAction();
            self.runWaitingIdentityProviderCommand();
        });
}

void AppCoordinator::configureObserverCallbacks() {
    if (!authenticationObserver_) return;
    // Sign-in and sign-out always re-run the tail, even while a permissions
    // step of an earlier run is still up (a Log Out on the lock screen).
    std::weak_ptr<AppCoordinator> weakSelf = weak_from_this();
    const auto rerun = [weakSelf] {
        if (const auto self = weakSelf.lock()) self->runPostAuthFlow();
    };
    // What waited for the user who left goes with them, before the tail runs again.
    const auto dropAndRerun = [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->dropCommandsOfEndedSessions();
        self->runPostAuthFlow();
    };
    authenticationObserver_->configure(rerun, dropAndRerun);
}

// Steps -----------------------------------------------------------------------

std::uint64_t AppCoordinator::startStep(StepPtr step, StepEnd then) {
    const auto run = ++lastRun_;
    activeRun_ = run;
    // A step still running is replaced: what it left waiting (a push 0.3 s
    // later) must not show over the new step's screens.
    if (activeFlowCoordinator_) activeFlowCoordinator_->cancel();
    activeFlowCoordinator_ = step; // drops the step that ran before, if any
    std::weak_ptr<AppCoordinator> weakSelf = weak_from_this();
    step->start([weakSelf, run, name = nameOf(*step),
                 then = std::move(then)](const std::optional<FlowCoordinatorError>& error) {
        const auto self = weakSelf.lock();
        if (!self) return;
        if (!self->activeFlowCoordinator_ || self->activeRun_ != run) {
            // A step another one replaced, or one that ends a second time:
            // continuing would run a second chain beside the active one.
            Logger::info("Ignoring the completion of " + name + ": it is no longer the active step.", kLogType);
            return;
        }
        // Clearing the field may release the step and this completion with
        // it; keep what is still needed.
        const auto next = then;
        const auto ended = error;
        self->activeFlowCoordinator_ = nullptr;
        next(*self, ended);
    });
    return run;
}

void AppCoordinator::executeColdStartFlow() {
    // The preview edition without a selected site shows its site form first,
    // in the chain's pre-bootstrap step; it replaces any queued action.
    if (AppContext::current()->yarrowinAppType() && !CommunityConfigFilePersistentStore().isCommunitySelected()) {
        queueLaunchAction(YarrowinCommunitySwitchAction::create());
    }
    runEULA();
}

void AppCoordinator::runEULA() {
    startStep(steps_->eula(), [](AppCoordinator& self, const auto&) { self.runPreBootstrapLaunchAction(); });
}

void AppCoordinator::runPreBootstrapLaunchAction() {
    dropCommandsOfEndedSessions();
    const auto action = launchAction_;
    startStep(steps_->preBootstrapLaunchAction(action), [action](AppCoordinator& self, const auto& error) {
        // The action has run. One queued while it ran stays queued.
        if (!error && self.launchAction_ == action) self.launchAction_ = nullptr;
        self.runCustomDomain();
    });
}

void AppCoordinator::runCustomDomain() {
    startStep(steps_->customDomain(AppContext::current()->appMode()),
              [](AppCoordinator& self, const auto&) { self.startCommunitySwitch(); });
}

void AppCoordinator::startCommunitySwitch() {
    // Whatever the step reports (switchCommunityNotRequired when no switch is
    // pending), the chain goes on.
    startStep(steps_->switchCommunity(AppContext::current()->appMode()),
              [](AppCoordinator& self, const auto&) { self.afterSwitchCommunity(); });
}

void AppCoordinator::afterSwitchCommunity() {
    // The switch signs the old site's user out with the observer's callbacks
    // cleared, and may leave screens of the old community behind: the
    // callbacks come back, the screens go.
    configureObserverCallbacks();
    resetWebScreen();
    runBootstrap();
}

void AppCoordinator::runBootstrap() {
    startStep(steps_->bootstrap(AppContext::current()->appMode(), shouldTriggerSessionRefresh()),
              [](AppCoordinator& self, const auto&) { self.runUserAccessPermissions(false); });
}

void AppCoordinator::runUserAccessPermissions(bool startedByPostAuthFlow) {
    const auto run = startStep(steps_->userAccessPermissions(navigationController()),
                               [](AppCoordinator& self, const auto&) { self.runAppUI(); });
    if (startedByPostAuthFlow) {
        postAuthPermissionsRun_ = run;
        postAuthAccount_ = signedInAccount();
    }
}

void AppCoordinator::runAppUI() {
    const auto run =
        startStep(steps_->appUI(navigationController(), communityViewController_, AppContext::current()->appMode()),
                  [](AppCoordinator& self, const std::optional<FlowCoordinatorError>& error) {
                      // On failure (the user must sign in first) the chain ends
                      // here; signing in runs the tail again.
                      if (error) return;
                      self.loadTopViewController();
                      // A gate that went with its owner said nothing: what it held goes now.
                      self.serveHeldCommands();
                      self.runQueuedLaunchAction();
                  });
    // A step that ended at once has made way for the next already.
    if (activeRun_ == run) appUIRun_ = run;
    // The licence, the sign-in and the lock are behind: a command that waited may go.
    runWaitingIdentityProviderCommand();
}

void AppCoordinator::loadTopViewController() {
    const auto navigation = navigationController();
    auto screen =
        navigation ? std::dynamic_pointer_cast<CommunityViewControllable>(navigation->topViewController()) : nullptr;
    if (!screen) platform::fatalError("Failed to create/load hybrid container view controller.");
    communityViewController_ = std::move(screen);
}

void AppCoordinator::resetWebScreen() {
    if (const auto navigation = navigationController()) {
        if (navigation->presentedViewController()) navigation->dismiss(false);
        // The app's screen replaced the loading screen as the stack's root;
        // the loading screen comes back as the only screen.
        if (loadingScreen_) {
            navigation->setViewControllers({loadingScreen_}, false);
        } else {
            navigation->popToRoot(false);
        }
    }
    communityViewController_ = nullptr;
}

// Sign-in and sign-out ------------------------------------------------------

void AppCoordinator::executePostAuthFlow() {
    // Pages ask for it by failing, even behind a gate (offline a moment):
    // the chain would fetch and ask for the user behind it. One waits.
    if (restartHeld_) {
        Logger::info("A restart of the app's screens waits for the gates already; ignoring the request.", kLogType);
        return;
    }
    std::weak_ptr<AppCoordinator> weakSelf = weak_from_this();
    const auto submitted = submit(InboundCommandKind::screenRestart,
                                  {[weakSelf] {
                                       const auto self = weakSelf.lock();
                                       if (!self) return;
                                       self->restartHeld_ = false;
                                       self->restartScreens();
                                   },
                                   [weakSelf] {
                                       if (const auto self = weakSelf.lock()) self->restartHeld_ = false;
                                   }});
    if (submitted == Submission::held) restartHeld_ = true;
}

void AppCoordinator::restartScreens() {
    const bool samePermissionsRunning = activeFlowCoordinator_ && activeRun_ == postAuthPermissionsRun_;
    if (samePermissionsRunning && postAuthAccount_ && postAuthAccount_ == signedInAccount()) {
        Logger::info("Post-authentication flow is already running for this user; ignoring the request.", kLogType);
        return;
    }
    runPostAuthFlow();
}

void AppCoordinator::runPostAuthFlow() {
    resetWebScreen();
    runUserAccessPermissions(true);
}

// Launch actions --------------------------------------------------------------

bool AppCoordinator::isWebAppLoaded() const {
    return communityViewController_ && communityViewController_->state() > State::initialized;
}

bool AppCoordinator::shouldHandleActionBeforeAppBootstrap() const {
    return launchAction_ && !launchAction_->requiresWebAppBootstrap() && activeFlowCoordinator_;
}

bool AppCoordinator::canRunLaunchActionStep() const {
    // A launch-action step that still waits for its page gives way to the
    // next one; any other step ends the chain with this step itself.
    const bool otherStepRuns = activeFlowCoordinator_ && activeRun_ != launchActionRun_;
    return communityViewController_ && !otherStepRuns && !isGateUp();
}

bool AppCoordinator::awaitsFirstSite() const {
    return std::dynamic_pointer_cast<YarrowinCommunitySwitchAction>(launchAction_) &&
           AppContext::current()->yarrowinAppType() && !CommunityConfigFilePersistentStore().isCommunitySelected();
}

bool AppCoordinator::queueLaunchAction(std::shared_ptr<LaunchActionable> action) {
    // A link that took the site form's place would load a site nobody chose.
    if (action != launchAction_ && !std::dynamic_pointer_cast<YarrowinCommunitySwitchAction>(action) &&
        awaitsFirstSite()) {
        if (action) Logger::info("Dropping the launch action: no community site is chosen yet.", kLogType);
        return false;
    }
    if (action && action != launchAction_) launchActionSession_ = UserSession::current();
    launchAction_ = std::move(action);
    return true;
}

void AppCoordinator::launchActionFlow(std::shared_ptr<LaunchActionable> action) {
    if (!queueLaunchAction(std::move(action))) return;
    // Under a gate nothing runs, not even a chain started again for the
    // action: it waits for the gates like any other.
    if (!isGateUp() && !canRunLaunchActionStep() && shouldHandleActionBeforeAppBootstrap()) {
        // The pre-bootstrap step of the new chain runs it.
        executeColdStartFlow();
        return;
    }
    runQueuedLaunchAction();
}

void AppCoordinator::launchCommunitySwitchFlow() { launchActionFlow(YarrowinCommunitySwitchAction::create()); }

void AppCoordinator::runQueuedLaunchAction() {
    dropCommandsOfEndedSessions();
    if (!canRunLaunchActionStep()) {
        launchActionStepPending_ = true;
        // Log text read by support tooling; keep verbatim. It runs at the end
        // of the next successful chain or session refresh, or once the gates
        // (the lock, a required update) are down.
        if (launchAction_) Logger::info("Deferring launch action to be executed later.", kLogType);
        return;
    }
    launchActionStepPending_ = false;
    // The step waits for the screen's next page load when the screen is not
    // loaded (a session refresh reloads it), so no action is lost to a reload.
    const auto ran = launchAction_;
    std::shared_ptr<LaunchActionable> gated;
    if (ran) {
        std::weak_ptr<AppCoordinator> weakSelf = weak_from_this();
        gated = std::make_shared<GatedLaunchAction>(
            ran, [weakSelf] { const auto self = weakSelf.lock(); return !self || self->isGateUp(); },
            [weakSelf] {
                const auto self = weakSelf.lock();
                if (!self) return;
                self->launchActionStepPending_ = true;
                // Log text read by support tooling; keep verbatim.
                Logger::info("Deferring launch action to be executed later.", kLogType);
            });
    }
    launchActionRun_ = startStep(
        steps_->launchAction(gated, communityViewController_),
        [ran](AppCoordinator& self, const std::optional<FlowCoordinatorError>& error) {
            if (const auto screen = self.communityViewController_) {
                screen->refreshNotifications();
                screen->sendKORVALogs();
                if (const auto updates = AppContext::current()->appUpdateManager()) {
                    updates->presentAppUpdateIfNeeded(screen->viewController().shared_from_this());
                }
            }
            if (error && ran) {
                // Refused for now (no community screen to open it in, a gate
                // up): kept for the next run, and the flow is not done. One
                // held is done with the queue: it acts on its own outcome.
                Logger::info("Keeping the launch action queued: it could not run yet.", kLogType);
                return;
            }
            // An action queued while this one ran stays queued.
            if (self.launchAction_ == ran) self.launchAction_ = nullptr;
            // Log text read by support tooling; keep verbatim.
            Logger::info("App Flow Completed.", kLogType);
        });
}

void AppCoordinator::preserveLastSessionURL(const platform::Url& url) {
    if (launchAction_) return;
    queueLaunchAction(URLLinkAction::create(url, navigationController()));
}

// Inbound commands -------------------------------------------------------------------

bool AppCoordinator::isGateUp() const { return GateWindow::isAnyUp(); }

InboundCommands::Submission AppCoordinator::submit(InboundCommandKind kind, Command command) {
    if (isGateUp()) return heldCommands_.hold(kind, std::move(command)) ? Submission::held : Submission::refused;
    if (command.serve) command.serve();
    return Submission::served;
}

void AppCoordinator::submit(InboundCommandKind kind, std::shared_ptr<LaunchActionable> action) {
    // A universal link tapped while signed out still opens after the sign-in:
    // it is the person's own. A notification is its recipient's only.
    if (kind == InboundCommandKind::notificationTap && !signedInAccount()) {
        Logger::info("Dropping the notification tap: nobody is signed in to receive it.", kLogType);
        return;
    }
    launchActionFlow(std::move(action));
}

void AppCoordinator::serveHeldCommands() {
    if (heldCommands_.count() == 0) return;
    // Commands served may replace this coordinator's state, but not the coordinator.
    const auto keepAlive = shared_from_this();
    heldCommands_.serve([this] { return isGateUp(); });
}

void AppCoordinator::dropCommandsOfEndedSessions() {
    heldCommands_.dropEnded();
    if (launchAction_ && !UserSession::isCurrent(launchActionSession_)) {
        launchAction_ = nullptr;
        Logger::info("Dropping the launch action that waited: its user has signed out.", kLogType);
    }
    if (waitingIdentityProviderCommand_ && !UserSession::isCurrent(waitingIdentityProviderCommand_->session)) {
        auto command = std::move(*waitingIdentityProviderCommand_);
        waitingIdentityProviderCommand_.reset();
        Logger::error("Refusing the identity-provider command: its user has signed out.", kLogType);
        refuseIdentityProviderCommand(command);
    }
}

// Identity-provider commands ------------------------------------------------------

bool AppCoordinator::isPastGates() const {
    if (isGateUp()) return false;
    return !activeFlowCoordinator_ || activeRun_ == appUIRun_ || activeRun_ == launchActionRun_;
}

bool AppCoordinator::identityProviderCommandFlow(const platform::Url& url, const platform::Json& options,
                                                 platform::veltrane::VQAuthCompletion completion) {
    const auto accounts = AppContext::current()->userAccountManager;
    // Any other URL is the account manager's to refuse; it asks nobody.
    if (isPastGates() || !accounts->isIdentityProviderCommand(url)) {
        return accounts->handleIdentityProviderCommand(url, options, std::move(completion));
    }
    if (auto older = std::exchange(waitingIdentityProviderCommand_, std::nullopt)) {
        Logger::info("Refusing the identity-provider command that waited: a newer one came.", kLogType);
        refuseIdentityProviderCommand(*older);
    }
    Logger::info("Deferring the identity-provider command until the gates are passed.", kLogType);
    waitingIdentityProviderCommand_ =
        IdentityProviderCommand{url, options, std::move(completion), UserSession::current()};
    return true;
}

void AppCoordinator::runWaitingIdentityProviderCommand() {
    dropCommandsOfEndedSessions();
    if (!waitingIdentityProviderCommand_ || !isPastGates()) return;
    auto command = std::move(*waitingIdentityProviderCommand_);
    waitingIdentityProviderCommand_.reset();
    const auto accounts = AppContext::current()->userAccountManager;
    // The user it waited for may have left: nobody is asked for someone else.
    if (!accounts->currentUser()) {
        Logger::error("Refusing the identity-provider command: nobody is signed in.", kLogType);
        refuseIdentityProviderCommand(command);
        return;
    }
    accounts->handleIdentityProviderCommand(command.url, command.options, std::move(command.completion));
}

void AppCoordinator::refuseIdentityProviderCommand(IdentityProviderCommand& command) {
    if (!command.completion) return;
    const auto refused = platform::veltrane::makeOAuthError(platform::veltrane::VQOAuthErrorCode::accessDenied,
                                                            "The identity-provider command was refused.");
    std::exchange(command.completion, nullptr)(std::unexpected(platform::veltrane::UserAccountManagerError::authenticationFailed(
        refused, platform::veltrane::VQOAuthInfo(platform::veltrane::VQOAuthType::identityProvider))));
}

// Session refresh -------------------------------------------------------------

bool AppCoordinator::shouldTriggerSessionRefresh() const {
    if (authenticationObserver_ && authenticationObserver_->shouldTriggerSessionRefresh()) return true;
    // A day away from the app also calls for a refresh; only the app's own
    // delegate keeps the session tracker that knows.
    const auto delegate = applicationAppDelegate();
    const auto& tracker = delegate ? delegate->appSessionTracker() : nullptr;
    return tracker && tracker->shouldTriggerSessionRefresh();
}

void AppCoordinator::sessionTrackerShouldValidate(bool shouldValidate) {
    if (!shouldValidate && !shouldTriggerSessionRefresh()) return;
    // Log text read by support tooling; keep verbatim.
    Logger::info("Performing proactive session refresh on app foreground after timeout.", kLogType);
    if (!communityViewController_) return;
    std::weak_ptr<AppCoordinator> weakSelf = weak_from_this();
    communityViewController_->refreshUserCredentials(
        std::nullopt, [weakSelf](std::optional<std::string>, std::optional<platform::Error> error) {
            const auto self = weakSelf.lock();
            if (!self || error) return; // a failed refresh leaves the queue as it is
            self->launchActionFlow(self->launchAction_);
        });
}

bool hasGuestExperience(const Context& context) {
    const auto coordinator = context.appCoordinator();
    if (!coordinator) return true;
    if (!coordinator->isWebAppLoaded()) return false;
    return !context.isUserLoggedIn();
}

} // namespace vellicor
