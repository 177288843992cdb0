#pragma once

#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/FlowCoordinator.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/LaunchActionable.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Instrumentation/SessionTracker.hpp"
#include "VellicorApp/Interface/LoadingViewControllerDelegate.hpp"
#include "VellicorApp/Shell/HeldCommands.hpp"

#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Url.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountIdentity.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class NavigationController;
class ViewController;
} // namespace platform::ui

namespace vellicor {

class AuthenticationObserver;
class CommunityViewControllable;
class Context;

/// Drives the app from the loading screen to a usable community screen and
/// back: runs the cold-start chain of flow steps (licence, pre-bootstrap
/// action, custom domain, community switch, bootstrap and sign-in,
/// permissions, app UI), re-runs its tail after every sign-in and sign-out,
/// queues user actions (links, notification taps, shortcuts) and
/// identity-provider commands until the app can run them (never while a gate
/// is up), and refreshes the session on a return to the foreground after a
/// long absence.
///
/// It is the one path of commands from outside (InboundCommands): each
/// command, whatever its entry, takes the session it came in; it waits while
/// a gate (the licence, the lock, the required update) is up, and a sign-out
/// drops it. Launch actions and identity-provider commands wait in their own
/// queues below (one each), which also wait for the start-up chain; every
/// other kind waits in heldCommands_ and is served once the last gate closes.
///
/// One step runs at a time, held in activeFlowCoordinator(); starting a step
/// replaces (cancels and drops) the one before. A step's completion continues the
/// chain only while that step is still the active one: a replaced step that
/// its own callback kept alive must not start a second chain beside the new
/// one. Such a late completion is logged and ignored.
///
/// Lives for the whole process (the context holds it). Callbacks it hands
/// out (step completions, the sign-in observer, the session tracker) hold it
/// weakly. Main thread only.
class AppCoordinator : public AppCoordinating,
                       public InboundCommands,
                       public LoadingViewControllerDelegate,
                       public SessionTrackerDelegate,
                       public std::enable_shared_from_this<AppCoordinator> {
public:
    using NavigationControllerPtr = std::shared_ptr<platform::ui::NavigationController>;
    using ScreenPtr = std::shared_ptr<CommunityViewControllable>;
    using StepPtr = std::shared_ptr<FlowCoordinator>;

    /// Makes the steps of the chain. The default makes the app's real steps;
    /// tests hand in one that makes fakes.
    class StepFactory {
    public:
        virtual ~StepFactory() = default;

        virtual StepPtr eula();
        virtual StepPtr preBootstrapLaunchAction(std::shared_ptr<LaunchActionable> launchAction);
        virtual StepPtr customDomain(AppMode appMode);
        /// The step that carries out a pending change of community site.
        virtual StepPtr switchCommunity(AppMode appMode);
        virtual StepPtr bootstrap(AppMode appMode, bool shouldPerformSessionRefresh);
        virtual StepPtr userAccessPermissions(const NavigationControllerPtr& navigationController);
        /// The step that builds the community screen, lets it load and ends
        /// once the web app has bootstrapped (with the screen, or a tab bar
        /// holding it, on top of the navigation stack), or with
        /// requiresAuthentication when the user must sign in first.
        virtual StepPtr appUI(const NavigationControllerPtr& navigationController,
                              const ScreenPtr& communityViewController, AppMode appMode);
        virtual StepPtr launchAction(std::shared_ptr<LaunchActionable> launchAction,
                                     const ScreenPtr& communityViewController);
    };

    /// Takes the running context's authentication observer and sets its
    /// callbacks; the navigation controller is held weakly (it outlives the
    /// coordinator in the running app). Without a factory, the real steps.
    static std::shared_ptr<AppCoordinator> create(const NavigationControllerPtr& navigationController,
                                                  std::shared_ptr<StepFactory> steps = nullptr);
    ~AppCoordinator() override = default;
    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    /// Runs the whole chain. Called when the loading screen's view loads
    /// (the screen holds the coordinator weakly as its delegate), after a
    /// community switch, and for an action that must run before the web app.
    void executeColdStartFlow() override;
    /// Resets the web screen (dismisses what is presented and makes the
    /// loading screen the only screen again) and runs the chain from the
    /// permissions step.
    /// A call while the permissions step of an earlier call still runs for
    /// the same signed-in user is ignored (several community screens report
    /// one failure each); sign-in and sign-out always run it.
    /// It is a command of the one path (a page's failure asks for it): while
    /// a gate is up it waits, one at most, until the last gate has closed,
    /// and a sign-out drops it.
    void executePostAuthFlow() override;
    /// Queues the action (none clears the queue), then restarts the chain for
    /// an action that needs no web app while a step runs, or hands it to the
    /// one place that runs queued actions (runQueuedLaunchAction). A new
    /// action takes the session it came in: once that session has ended it is
    /// dropped, never run. While the preview edition's site form waits for a
    /// first site, nothing takes its place: another action is dropped (with a
    /// log line), and none clears nothing.
    void launchActionFlow(std::shared_ptr<LaunchActionable> action) override;
    /// launchActionFlow() with a new YarrowinCommunitySwitchAction.
    void launchCommunitySwitchFlow() override;

    // InboundCommands ---------------------------------------------------------------
    Submission submit(InboundCommandKind kind, Command command) override;
    /// The action goes to launchActionFlow().
    /// A notification tap while nobody is signed in is dropped: its payload
    /// does not name the user it was sent to, so it is nobody's to open or
    /// mark read, whoever signs in next.
    void submit(InboundCommandKind kind, std::shared_ptr<LaunchActionable> action) override;
    /// A gate of the app is up (GateWindow::isAnyUp()).
    bool isGateUp() const override;

    /// Queues a link to the URL when nothing else is queued.
    void preserveLastSessionURL(const platform::Url& url) override;
    /// An identity-provider command that opened the app (another app asking
    /// to sign in as the user). Handed to the account manager at once, which
    /// asks the user's consent, when the app is past its gates; else it waits
    /// until the last gate has closed and the chain has reached the app's
    /// screens, and consent is then asked of the user signed in at that
    /// moment; with nobody signed in by then, or once the session it came in
    /// has ended (a sign-out), it is refused with a log line.
    /// One command waits at a time: a newer one refuses the older. The
    /// completion runs once, on the main thread. Returns the account
    /// manager's answer, or, while the command waits, whether the URL is an
    /// identity-provider command.
    bool identityProviderCommandFlow(const platform::Url& url, const platform::Json& options,
                                     platform::veltrane::VQAuthCompletion completion);
    /// No gate (licence, lock, required update) is up and the chain is not in
    /// the steps before the app's screens, where the licence, the sign-in and
    /// the lock are passed.
    bool isPastGates() const;
    /// Adopts the navigation stack's top screen as the community screen; stops
    /// the app when it is no community screen.
    void loadTopViewController();

    /// Told by the refresh tracker on every return to the foreground.
    void sessionTrackerShouldValidate(bool shouldValidate) override;

    /// The community screen once a chain has shown one.
    const ScreenPtr& communityViewController() const override { return communityViewController_; }
    /// Whether a community screen exists and has got past `initialized`.
    bool isWebAppLoaded() const;
    const StepPtr& activeFlowCoordinator() const { return activeFlowCoordinator_; }
    const std::shared_ptr<LaunchActionable>& launchAction() const override { return launchAction_; }
    NavigationControllerPtr navigationController() const { return navigationController_.lock(); }
    AppMode appMode() const { return appMode_; }
    /// Whether the bootstrap step should refresh the signed-in session: when
    /// none was ever refreshed, or the last refresh is older than the
    /// observer's time-out; with the app's own delegate also when the app
    /// never went to the background or went there a day ago or more.
    bool shouldTriggerSessionRefresh() const;
    const std::shared_ptr<SessionTracker>& refreshTracker() const { return refreshTracker_; }

private:
    AppCoordinator(const NavigationControllerPtr& navigationController, std::shared_ptr<StepFactory> steps);
    void setUp();

    using StepEnd = std::function<void(AppCoordinator&, const std::optional<FlowCoordinatorError>&)>;
    /// Makes `step` the active one and starts it; its completion, while the
    /// step is still the active one, clears the active step and runs `then`.
    /// Returns the step's run number.
    std::uint64_t startStep(StepPtr step, StepEnd then);

    void runEULA();
    void runPreBootstrapLaunchAction();
    void runCustomDomain();
    void startCommunitySwitch();
    /// The end of the community switch, whatever its error.
    void afterSwitchCommunity();
    void runBootstrap();
    void runUserAccessPermissions(bool startedByPostAuthFlow);
    void runAppUI();
    void runPostAuthFlow();
    /// executePostAuthFlow() once no gate is up.
    void restartScreens();
    void resetWebScreen();
    /// Sets the observer's sign-in and sign-out callbacks to re-run the tail;
    /// a sign-out first drops what waited for the user who left.
    void configureObserverCallbacks();
    /// Drops the launch action, the identity-provider command and the held
    /// commands whose session has ended.
    void dropCommandsOfEndedSessions();
    /// Serves the held commands once no gate is up.
    void serveHeldCommands();
    /// Queues the action with the session running now; false, having queued
    /// nothing, while the site form waits for a first site (awaitsFirstSite).
    bool queueLaunchAction(std::shared_ptr<LaunchActionable> action);
    /// The preview edition has no site yet and its site form is queued for the
    /// chain's pre-bootstrap step: nothing else can run before a site is chosen.
    bool awaitsFirstSite() const;
    /// An action that needs no web app, while a step runs.
    bool shouldHandleActionBeforeAppBootstrap() const;
    /// The community screen has been shown, no step but a waiting
    /// launch-action step runs, and no gate (lock, required update) is up.
    bool canRunLaunchActionStep() const;
    struct IdentityProviderCommand;
    /// Hands the waiting identity-provider command over, once the app is past its gates.
    void runWaitingIdentityProviderCommand();
    /// Answers the command's completion with a refusal (accessDenied).
    static void refuseIdentityProviderCommand(IdentityProviderCommand& command);
    /// The one place queued actions run: at the end of a chain, after a
    /// session refresh, when an action arrives and when the gates close. When
    /// the app can, starts the launch-action step with the queued action (or
    /// none, to end the flow at the next page load); else defers. The action
    /// leaves the queue once it is shown, held (it acts on its own outcome)
    /// or refused for good; refused for now, it stays queued.
    void runQueuedLaunchAction();

    std::weak_ptr<platform::ui::NavigationController> navigationController_;
    /// The navigation stack's root at creation (the loading screen). The
    /// app's screen replaces it as the root, so no Back leads to it; a reset
    /// of the web screen shows it again. Kept here while it is off the stack.
    std::shared_ptr<platform::ui::ViewController> loadingScreen_;
    const std::shared_ptr<StepFactory> steps_;
    std::shared_ptr<AuthenticationObserver> authenticationObserver_;
    StepPtr activeFlowCoordinator_;
    ScreenPtr communityViewController_;
    std::shared_ptr<LaunchActionable> launchAction_;
    /// The session the queued action came in.
    UserSession::Token launchActionSession_;
    /// The commands but launch actions and identity-provider commands that
    /// wait for the gates.
    HeldCommands heldCommands_;
    AppMode appMode_ = AppMode::normal;
    std::shared_ptr<SessionTracker> refreshTracker_;

    /// The run number of the active step; each start takes the next one.
    std::uint64_t activeRun_ = 0;
    std::uint64_t lastRun_ = 0;
    /// The run of the permissions step the last executePostAuthFlow() started,
    /// and the signed-in user it runs for.
    std::uint64_t postAuthPermissionsRun_ = 0;
    /// The run of the last launch-action step.
    std::uint64_t launchActionRun_ = 0;
    /// The run of the last app-UI step: from there on the chain is past its gates.
    std::uint64_t appUIRun_ = 0;
    /// An identity-provider command that waits for the gates.
    struct IdentityProviderCommand {
        platform::Url url;
        platform::Json options;
        platform::veltrane::VQAuthCompletion completion;
        UserSession::Token session;
    };
    std::optional<IdentityProviderCommand> waitingIdentityProviderCommand_;
    /// A launch-action step was due but had to wait (for a gate, a step or
    /// the community screen).
    bool launchActionStepPending_ = false;
    /// A restart of the screens (executePostAuthFlow) waits for the gates.
    bool restartHeld_ = false;
    std::optional<platform::veltrane::VQUserAccountIdentity> postAuthAccount_;
};

/// Whether the login screen offers its back button to a guest experience:
/// true while `context` has no coordinator; with one, true only once the web
/// app has loaded and nobody is signed in.
bool hasGuestExperience(const Context& context);

} // namespace vellicor
