/*
 * Tests the app coordinator, which runs the launch chain of steps (licence, pre-bootstrap action,
 * custom domain, community switch, bootstrap, permissions, app UI, launch action), takes over the
 * community screen the app-UI step shows, and decides whether a launch action runs now, restarts
 * the chain or waits. FakeSteps stands in for the coordinator's step factory and records every
 * step it makes. Each fake step either ends at once with a preset error or waits until the test
 * ends it, so a test can halt the chain at any step. The pre-bootstrap, launch-action and, on
 * request, permissions steps are the real ones, working on fake screens and actions. The fixture
 * builds a context, a window with a navigation controller over a loading screen, and a coordinator
 * over the fakes. Tests drive it through notifications, gate windows, screen states and the clock,
 * and check step order, queued actions and the coordinator's log lines.
 */
#include "VellicorApp/Shell/AppCoordinator.hpp"

#include "VellicorApp/Core/BaseFlowCoordinator.hpp"
#include "VellicorApp/Core/BiometricsManaging.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Shell/AppUICoordinator.hpp"
#include "VellicorApp/Shell/AppUpdateManager.hpp"
#include "VellicorApp/Shell/Biometrics/BiometricsValidationViewController.hpp"
#include "VellicorApp/Shell/DeeplinkAction.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Switching/SwitchCommunityCoordinator.hpp"
#include "VellicorApp/Switching/SwitchingResources.hpp"
#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"
#include "tests/Shell/FlowTestSupport.hpp"

#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/System/LocalAuthentication.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using flowtest::FakeAction;
using flowtest::FakeCommunityScreen;
using Error = std::optional<FlowCoordinatorError>;

namespace {

// Declared ahead because FakeStep keeps a reference to its factory, and FakeStep::execute is
// defined only after FakeSteps is complete.
class FakeSteps;

/// A step that does nothing by itself: its factory ends it at once when told
/// to, else the test ends it.
class FakeStep : public BaseFlowCoordinator {
public:
    // The kind is the label the factory records and looks up in endAtOnce; the owner is the
    // factory that made the step.
    FakeStep(FakeSteps& owner, std::string kind) : kind(std::move(kind)), owner_(owner) {}
    // Ends the step through the base class's completion, with no error by default, which is how
    // the coordinator learns the step has finished.
    void end(Error error = std::nullopt) { complete(std::move(error)); }

    const std::string kind;

protected:
    // Runs when the coordinator starts the step; it only hands the step to its factory, which
    // decides whether it ends now.
    void execute() override;

private:
    // A plain reference: each factory here is held by the fixture as a shared pointer for as long
    // as its steps run.
    FakeSteps& owner_;
};

/// Makes fakes of the licence, custom-domain, community-switch, bootstrap,
/// permissions and app-UI steps, and the real pre-bootstrap and launch-action steps (which
/// work on the fake screen and fake actions). Records every step it makes.
class FakeSteps : public AppCoordinator::StepFactory {
public:
    using StepPtr = AppCoordinator::StepPtr;
    using ScreenPtr = AppCoordinator::ScreenPtr;
    using NavigationControllerPtr = AppCoordinator::NavigationControllerPtr;

    // Each fake is made through make, which records its kind and remembers the step for current.
    StepPtr eula() override { return make("eula"); }
    // Records the action handed to the pre-bootstrap step (null when none is queued), then returns
    // the real step so real launch actions run.
    StepPtr preBootstrapLaunchAction(std::shared_ptr<LaunchActionable> action) override {
        made.push_back("preBootstrap");
        preBootstrapActions.push_back(action);
        return StepFactory::preBootstrapLaunchAction(std::move(action));
    }
    StepPtr customDomain(AppMode) override { return make("customDomain"); }
    StepPtr switchCommunity(AppMode) override { return make("switchCommunity"); }
    // The refresh flag is kept so tests can check what the coordinator decided about a session
    // refresh on each bootstrap.
    StepPtr bootstrap(AppMode, bool shouldPerformSessionRefresh) override {
        refreshFlags.push_back(shouldPerformSessionRefresh);
        return make("bootstrap");
    }
    // A fake step unless realPermissions is set; then the kind is recorded by hand and the app's
    // own permissions step is returned.
    StepPtr userAccessPermissions(const NavigationControllerPtr& navigationController) override {
        if (!realPermissions) return make("permissions");
        made.push_back("permissions");
        return StepFactory::userAccessPermissions(navigationController);
    }
    // Every app-UI step must be made without a screen; a non-null one fails the test at the point
    // where the coordinator makes it.
    StepPtr appUI(const NavigationControllerPtr&, const ScreenPtr& communityViewController, AppMode) override {
        EXPECT_EQ(communityViewController, nullptr) << "the app-UI step always starts without a screen";
        return make("appUI");
    }
    // Records the kind, then returns the real launch-action step, which runs the queued action on
    // the coordinator's screen.
    StepPtr launchAction(std::shared_ptr<LaunchActionable> action, const ScreenPtr& screen) override {
        made.push_back("launchAction");
        return StepFactory::launchAction(std::move(action), screen);
    }

    /// The app-UI step shows the next community screen and ends without error.
    void showScreen(const std::shared_ptr<FakeStep>& step) {
        // Needs the navigation controller to be alive; the new screen is pushed before the step
        // ends, so the coordinator finds a community screen on top when the step completes.
        navigation.lock()->push(nextScreen, false);
        shown.push_back(nextScreen);
        // A fresh loaded screen for the next app-UI step, so every chain shows a distinct screen
        // and shown keeps them in order.
        nextScreen = FakeCommunityScreen::make(State::pageLoaded);
        step->end();
    }

    // Called as each fake step starts. A kind missing from endAtOnce waits for the test. An app-UI
    // step with no preset error shows the next screen; any other kind, or an app-UI step with an
    // error, ends at once with the preset value.
    void started(FakeStep& step) {
        const auto found = endAtOnce.find(step.kind);
        if (found == endAtOnce.end()) return;
        // shared_from_this works because make creates every fake step with make_shared.
        const auto self = std::static_pointer_cast<FakeStep>(step.shared_from_this());
        if (step.kind == "appUI" && !found->second) {
            showScreen(self);
        } else {
            step.end(found->second);
        }
    }

    /// The last step of that kind, while it lives.
    std::shared_ptr<FakeStep> current(const std::string& kind) { return latest[kind].lock(); }
    // Counts made entries of one kind, including the pre-bootstrap, permissions and launch-action
    // entries recorded in the overrides.
    int count(const std::string& kind) const { return static_cast<int>(std::ranges::count(made, kind)); }

    // Weak, so the factory does not keep the navigation controller alive; the fixture sets it
    // before any chain runs.
    std::weak_ptr<platform::ui::NavigationController> navigation;
    /// Whether the permissions step is the app's own.
    bool realPermissions = false;
    /// Kinds of step that end as soon as they start, with that error.
    std::map<std::string, Error> endAtOnce = {
        {"eula", std::nullopt},        {"customDomain", std::nullopt}, {"switchCommunity", std::nullopt},
        {"bootstrap", std::nullopt},   {"permissions", std::nullopt},  {"appUI", std::nullopt},
    };
    // The screen the next app-UI step shows; a test may replace it first, for example with one
    // that is only bootstrapped.
    std::shared_ptr<FakeCommunityScreen> nextScreen = FakeCommunityScreen::make(State::pageLoaded);
    // Screens in the order app-UI steps showed them; the last is the one the coordinator should
    // hold.
    std::vector<std::shared_ptr<FakeCommunityScreen>> shown;
    // Every step kind in the order the coordinator asked for it; tests clear it to look at one
    // part of a run.
    std::vector<std::string> made;
    // Actions handed to pre-bootstrap steps, one entry per chain, null when nothing was queued.
    std::vector<std::shared_ptr<LaunchActionable>> preBootstrapActions;
    // One entry per bootstrap step made, holding its session-refresh flag.
    std::vector<bool> refreshFlags;

private:
    // Keeps only a weak pointer in latest, so current returns null once the coordinator and the
    // test have let the step go.
    std::shared_ptr<FakeStep> make(const std::string& kind) {
        made.push_back(kind);
        auto step = std::make_shared<FakeStep>(*this, kind);
        latest[kind] = step;
        return step;
    }
    std::map<std::string, std::weak_ptr<FakeStep>> latest;
};

// Defined here because it calls into FakeSteps, which is complete only now.
void FakeStep::execute() { owner_.started(*this); }

/// The store lookup of the update check: records the check in a shared list
/// of calls and finds no app, so no alert shows.
class RecordingLookup : public AppUpdateNetworking {
public:
    // Holds a reference to the caller's list, which must outlive the lookup; the update test
    // passes the screen's own call list so every call lands in one ordered record.
    explicit RecordingLookup(std::vector<std::string>& calls) : calls_(calls) {}
    void getAppUpdateDetails(const std::optional<platform::Url>&, AppUpdateLookupCompletion completion) override {
        calls_.push_back("updateCheck");
        // Answers at once with no app found, so the update check completes without an alert and
        // leaves only its marker in the list.
        completion(std::unexpected(AppUpdate::NetworkError::noAppResults));
    }

private:
    std::vector<std::string>& calls_;
};

// Log lines the coordinator writes; tests count them before and after an action, since earlier
// steps may already have logged them.
constexpr const char* kFlowCompleted = "AppCoordinator: App Flow Completed.";
constexpr const char* kDeferred = "AppCoordinator: Deferring launch action to be executed later.";
constexpr const char* kProactiveRefresh =
    "AppCoordinator: Performing proactive session refresh on app foreground after timeout.";

// Each test gets a fresh context, window, navigation controller over a loading screen, and a
// coordinator over the fake step factory.
class AppCoordinatorTest : public apptest::AppTest {
protected:
    // The context uses the fake account manager and a fresh notification center and becomes the
    // only context on the stack, so notifications posted by a test reach only this coordinator.
    void SetUp() override {
        Context::Dependencies dependencies;
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = apptest::FakeBundle::sample();
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        context = Context::create(std::move(dependencies));
        AppContext::setStackForTesting({context});
        Logger::configureLogLevel();

        root = platform::ui::makeController<interfacetest::Screen>();
        navigation = platform::ui::NavigationController::create(root);
        window = platform::ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the window become key and visible before the coordinator starts using the
        // navigation controller.
        testsupport::pump();

        // The factory needs the navigation controller before any chain runs, since showScreen
        // pushes onto it.
        steps->navigation = navigation;
        coordinator = AppCoordinator::create(navigation, steps);
        context->setAppCoordinator(coordinator);
    }
    // The coordinator is detached from the context before it is released, and the SDK window
    // manager is reset, so nothing carries over to the next test or the next loop case that calls
    // TearDown and SetUp again.
    void TearDown() override {
        // A sign-out logs a marker, stored on a worker queue that reads the context.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        context->setAppCoordinator(nullptr);
        coordinator.reset();
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        apptest::AppTest::TearDown();
    }

    /// The coordinator's log lines.
    static std::vector<std::string> logs() {
        // Only INFO lines starting with the coordinator's prefix are kept, in log order.
        std::vector<std::string> found;
        for (const auto& text : apptest::appLogTexts("INFO")) {
            if (text.starts_with("AppCoordinator: ")) found.push_back(text);
        }
        return found;
    }
    // Counts exact matches, so lines with extra text do not count.
    static long countOf(const std::vector<std::string>& lines, const std::string& line) {
        return std::ranges::count(lines, line);
    }

    /// Makes the running context the preview edition's, with the site form's
    /// interface files registered.
    void installPreviewEdition() {
        // A sample bundle marked with the "preSale" app type makes the new context the preview
        // edition's; the existing coordinator is reattached to it.
        auto preview = apptest::FakeBundle::sample();
        preview->info["YarrowinAppType"] = "preSale";
        Context::Dependencies dependencies;
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = preview;
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        context = Context::create(std::move(dependencies));
        AppContext::setStackForTesting({context});
        context->setAppCoordinator(coordinator);
        // The interface and switching resources are registered so the site form can be built and
        // shown.
        registerInterfaceResources();
        registerSwitchingResources();
    }

    /// Runs the cold start to a loaded community page (every step ends at once).
    std::shared_ptr<FakeCommunityScreen> startUp() {
        // Every fake step ends at once by default, so after the pump the chain has shown its
        // screen; the last shown screen is returned, or null with a failed expectation.
        coordinator->executeColdStartFlow();
        testsupport::pump();
        EXPECT_FALSE(steps->shown.empty());
        return steps->shown.empty() ? nullptr : steps->shown.back();
    }

    // Only sets the fake manager's user; no notification is posted, so tests post the sign-in or
    // sign-out themselves when the coordinator should react.
    void signIn(const std::string& userId = "005user") {
        auto credentials = apptest::sampleCredentials();
        credentials->userId = userId;
        accounts->user = platform::veltrane::VQUserAccount::create(credentials);
    }

    // Replaced by loop tests before they call SetUp again, so the new coordinator is wired to the
    // new factory.
    std::shared_ptr<hybridtest::FakeUserAccountManager> accounts =
        std::make_shared<hybridtest::FakeUserAccountManager>();
    std::shared_ptr<FakeSteps> steps = std::make_shared<FakeSteps>();
    std::shared_ptr<Context> context;
    std::shared_ptr<interfacetest::Screen> root;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<AppCoordinator> coordinator;
};

// The chain --------------------------------------------------------------------

TEST_F(AppCoordinatorTest, TheColdStartRunsEveryStepInOrderAndAdoptsTheScreen) {
    // Nothing runs until a flow starts; afterwards every step was made in the order below, the
    // coordinator holds the shown screen and is idle, and the web app counts as loaded.
    EXPECT_EQ(coordinator->activeFlowCoordinator(), nullptr);
    EXPECT_EQ(coordinator->communityViewController(), nullptr);

    const auto screen = startUp();

    EXPECT_EQ(steps->made, (std::vector<std::string>{"eula", "preBootstrap", "customDomain", "switchCommunity",
                                                     "bootstrap", "permissions", "appUI", "launchAction"}));
    // No action was queued, so the pre-bootstrap step received a single null.
    EXPECT_EQ(steps->preBootstrapActions, std::vector<std::shared_ptr<LaunchActionable>>{nullptr});
    // The coordinator holds the screen as a view controller, so it is compared through self().
    EXPECT_EQ(coordinator->communityViewController(), screen->self());
    EXPECT_EQ(coordinator->activeFlowCoordinator(), nullptr) << "every step has ended";
    EXPECT_TRUE(coordinator->isWebAppLoaded());
    // The two calls the coordinator makes on the screen after the chain, in this order.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"refreshNotifications", "sendKORVALogs"}));
    EXPECT_EQ(logs().back(), kFlowCompleted);
}

TEST_F(AppCoordinatorTest, TheLoadingScreenStartsAndReloadsTheFlowsThroughItsDelegate) {
    // The coordinator is used only through the loading screen's delegate interface: the cold start
    // begins with the licence step, and the reload runs only the tail from permissions on.
    const std::shared_ptr<LoadingViewControllerDelegate> delegate = coordinator;
    delegate->executeColdStartFlow();
    EXPECT_EQ(steps->made.front(), "eula");
    EXPECT_EQ(steps->count("launchAction"), 1);

    steps->made.clear();
    delegate->executePostAuthFlow(); // the loading screen's reload
    EXPECT_EQ(steps->made, (std::vector<std::string>{"permissions", "appUI", "launchAction"}));
}

// One step fails at once in each case. Errors before the app UI are ignored and the chain still
// reaches the screen; an app-UI step failing because the user must sign in ends the chain with no
// screen, no launch step and no completion line. The app-UI step is made once in every case.
TEST_F(AppCoordinatorTest, StepErrorsAreIgnoredExceptBeforeTheAppUI) {
    struct Case {
        const char* name;
        const char* failing;
        FlowCoordinatorError error;
        bool reachesTheScreen;
    };
    const Case cases[] = {
        {"licence", "eula", FlowCoordinatorError::transport(), true},
        {"custom domain", "customDomain", FlowCoordinatorError::legacy(), true},
        {"no community switch pending", "switchCommunity", FlowCoordinatorError::switchCommunityNotRequired(), true},
        {"bootstrap", "bootstrap", FlowCoordinatorError::missingCredentialsForSessionRefresh(), true},
        {"permissions", "permissions", FlowCoordinatorError::requiresAuthentication(), true},
        {"app UI: the user must sign in", "appUI", FlowCoordinatorError::requiresAuthentication(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case: TearDown, a new factory, then SetUp, which wires the new
        // factory into a new coordinator.
        TearDown();
        steps = std::make_shared<FakeSteps>();
        SetUp();
        // Overwrites the entry so that kind ends at once with the case's error; for the app-UI
        // step a set error also means no screen is shown.
        steps->endAtOnce[c.failing] = c.error;
        const auto completedBefore = countOf(logs(), kFlowCompleted);

        coordinator->executeColdStartFlow();
        testsupport::pump();

        EXPECT_EQ(steps->count("appUI"), 1);
        EXPECT_EQ(steps->count("launchAction"), c.reachesTheScreen ? 1 : 0);
        EXPECT_EQ(coordinator->communityViewController() != nullptr, c.reachesTheScreen);
        EXPECT_EQ(coordinator->activeFlowCoordinator(), nullptr);
        // Only lines logged during this case count, since earlier cases' completions stay in the
        // log.
        EXPECT_EQ(countOf(logs(), kFlowCompleted) - completedBefore, c.reachesTheScreen ? 1 : 0);
    }
}

// The app-UI step ends with no error while a plain screen, not a community screen, is on top; the
// coordinator then stops the process with the message checked by EXPECT_DEATH.
TEST_F(AppCoordinatorTest, ANonCommunityScreenOnTopAfterTheAppUIStopsTheApp) {
    // The app-UI step waits, so the test can push the plain screen before ending it.
    steps->endAtOnce.erase("appUI");
    coordinator->executeColdStartFlow();
    const auto appUI = steps->current("appUI");
    ASSERT_TRUE(appUI);
    navigation->push(platform::ui::makeController<interfacetest::Screen>(), false);
    EXPECT_DEATH(appUI->end(), "Failed to create/load hybrid container view controller.");
}

// Whether the switch step ends with success, switchCommunityNotRequired or a transport error, the
// chain goes on to the bootstrap, the screens are reset to the loading screen and the
// coordinator's own sign-in callback is back.
TEST_F(AppCoordinatorTest, TheSwitchStepsEndWhateverItsErrorRestoresTheCallbacksAndTheLoadingScreen) {
    const Error endings[] = {std::nullopt, FlowCoordinatorError::switchCommunityNotRequired(),
                             FlowCoordinatorError::transport()};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending ? localizedDescription(*ending) : "no error");
        TearDown();
        steps = std::make_shared<FakeSteps>();
        SetUp();
        // The switch step waits for the test, and the bootstrap waits afterwards, so the active
        // step can be checked once the switch has ended.
        steps->endAtOnce.erase("switchCommunity");
        steps->endAtOnce.erase("bootstrap");
        coordinator->executeColdStartFlow();
        const auto switchStep = steps->current("switchCommunity");
        ASSERT_TRUE(switchStep);
        EXPECT_EQ(coordinator->activeFlowCoordinator(), switchStep) << "it runs as the active step";
        EXPECT_EQ(steps->made, (std::vector<std::string>{"eula", "preBootstrap", "customDomain", "switchCommunity"}));

        // While it runs, the step has cleared the observer's callbacks (as the
        // switch does before signing out) and the old community's screens are up.
        context->authenticationObserver->configure(nullptr, nullptr);
        navigation->push(platform::ui::makeController<interfacetest::Screen>(), false);
        navigation->present(platform::ui::makeController<interfacetest::Screen>(), false);
        testsupport::pump();
        // Confirms the sheet is up, so its absence later is the coordinator's doing.
        ASSERT_TRUE(navigation->presentedViewController());

        // Ending the switch step is what must restore the callbacks and reset the navigation
        // stack.
        switchStep->end(ending);
        testsupport::pump();
        EXPECT_EQ(steps->made.back(), "bootstrap") << "the chain goes on after the switch";
        EXPECT_EQ(coordinator->activeFlowCoordinator(), steps->current("bootstrap")) << "the switch step is dropped";
        EXPECT_EQ(navigation->presentedViewController(), nullptr);
        EXPECT_EQ(navigation->viewControllers(), std::vector<std::shared_ptr<platform::ui::ViewController>>{root});

        // The coordinator's own callbacks are back: a sign-in runs the tail.
        signIn();
        // A permissions step made by this sign-in shows that the coordinator's callback is
        // installed again; the bootstrap is still the active step at this point.
        context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
        EXPECT_EQ(steps->count("permissions"), 1);
    }
}

// The base factory, not the fake, makes the app's real step types with the arguments given. The
// app-UI step starts with no screen and the passed mode; the switch step takes the current
// context's authentication observer; the other kinds are only checked to be flow coordinators.
TEST_F(AppCoordinatorTest, TheRealFactoryMakesTheAppsOwnSteps) {
    AppCoordinator::StepFactory real;
    const auto appUI = std::dynamic_pointer_cast<AppUICoordinator>(real.appUI(navigation, nullptr, AppMode::yarrowin));
    ASSERT_TRUE(appUI);
    EXPECT_EQ(appUI->communityViewController(), nullptr);
    EXPECT_EQ(appUI->appMode(), AppMode::yarrowin);
    // The steps that exist are the real ones.
    const auto switchStep =
        std::dynamic_pointer_cast<SwitchCommunityCoordinator>(real.switchCommunity(AppMode::yarrowin));
    ASSERT_TRUE(switchStep);
    EXPECT_EQ(switchStep->appMode(), AppMode::yarrowin);
    EXPECT_EQ(switchStep->authenticationObserver(), context->authenticationObserver);
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseFlowCoordinator>(real.preBootstrapLaunchAction(nullptr)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseFlowCoordinator>(real.bootstrap(AppMode::normal, false)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseFlowCoordinator>(real.launchAction(nullptr, nullptr)));
}

// Sign-in and sign-out ----------------------------------------------------------

TEST_F(AppCoordinatorTest, SignInAndSignOutResetTheScreensAndRunTheTail) {
    // For both a sign-in and a sign-out: from a loaded screen with a sheet up, the notification
    // drops the coordinator's screen, dismisses the sheet, pops to the loading screen and starts
    // the permissions step. Once that step ends, the app UI and launch action follow and the new
    // screen is adopted.
    for (const char* notification :
         {platform::veltrane::kVQNotificationUserDidLogIn, platform::veltrane::kVQNotificationUserDidLogout}) {
        SCOPED_TRACE(notification);
        const auto screen = startUp();
        const auto presented = platform::ui::makeController<interfacetest::Screen>();
        screen->present(presented, false);
        testsupport::pump();
        ASSERT_TRUE(navigation->presentedViewController());
        steps->made.clear();
        // The permissions step waits, so the in-between state can be checked before the tail goes
        // on.
        steps->endAtOnce.erase("permissions");

        context->notificationCenter->post(notification);

        EXPECT_EQ(steps->made, std::vector<std::string>{"permissions"});
        EXPECT_EQ(coordinator->communityViewController(), nullptr);
        testsupport::pump();
        EXPECT_EQ(navigation->presentedViewController(), nullptr);
        EXPECT_EQ(navigation->viewControllers(), std::vector<std::shared_ptr<platform::ui::ViewController>>{root});

        steps->current("permissions")->end();
        testsupport::pump();
        // Only the tail ran after the notification, never the steps before permissions.
        EXPECT_EQ(steps->made, (std::vector<std::string>{"permissions", "appUI", "launchAction"}));
        EXPECT_EQ(coordinator->communityViewController(), steps->shown.back()->self());
        // Restored so the next round's startUp runs through without waiting.
        steps->endAtOnce["permissions"] = std::nullopt;
        // Back to the loading screen for the next round.
        navigation->popToRoot(false);
    }
}

// While one user's permissions step waits, more post-auth requests for that user make no new step
// and each repeat is logged. A sign-out, a request for another user, or a request after the step
// has ended each starts a new permissions step.
TEST_F(AppCoordinatorTest, RepeatedPostAuthRequestsRunOnePermissionsStepPerUser) {
    signIn();
    startUp();
    steps->made.clear();
    steps->endAtOnce.erase("permissions"); // the lock screen holds the step

    // Each loaded tab reports the same failed refresh.
    coordinator->executePostAuthFlow();
    coordinator->executePostAuthFlow();
    coordinator->executePostAuthFlow();
    EXPECT_EQ(steps->made, std::vector<std::string>{"permissions"});
    // Three requests, one step: the second and third are the two ignored repeats.
    EXPECT_EQ(countOf(logs(), "AppCoordinator: Post-authentication flow is already running for this user; ignoring "
                              "the request."),
              2);

    // A sign-out on the lock screen still restarts the tail.
    const auto locked = steps->current("permissions");
    // The user is cleared first, as after a real sign-out; the logout notification then replaces
    // the waiting step with a new one.
    accounts->user = nullptr;
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogout);
    EXPECT_EQ(steps->count("permissions"), 2);
    EXPECT_NE(steps->current("permissions"), locked);

    // Another user's request is no repeat.
    signIn("005other");
    // A request for a different user id is not a repeat, so a third step starts even though the
    // second one still waits.
    coordinator->executePostAuthFlow();
    EXPECT_EQ(steps->count("permissions"), 3);

    // Once the permissions step has ended, a request runs the tail again.
    steps->current("permissions")->end();
    // The ended step no longer counts as running, so the next request for the same user makes a
    // fourth step.
    testsupport::pump();
    coordinator->executePostAuthFlow();
    EXPECT_EQ(steps->count("permissions"), 4);
}

// The bootstrap fault's action handler reaches the current context's coordinator and runs the tail
// from permissions; once the context has no coordinator, the same handler makes no step.
TEST_F(AppCoordinatorTest, TheBootstrapFaultsRefreshRerunsTheTail) {
    startUp();
    steps->made.clear();
    const auto action = AppBootstrapFault().action();
    ASSERT_TRUE(action && action->handler);
    action->handler();
    EXPECT_EQ(steps->made, (std::vector<std::string>{"permissions", "appUI", "launchAction"}));

    // Without a coordinator the button does nothing.
    context->setAppCoordinator(nullptr);
    action->handler();
    // Still only the one permissions step made by the first call.
    EXPECT_EQ(steps->count("permissions"), 1);
}

// Launch actions ------------------------------------------------------------------

TEST_F(AppCoordinatorTest, LaunchActionsRunNowRestartTheChainOrWait) {
    // Table of where the app is when an action arrives and whether the action needs the web app.
    // When loaded, both kinds run at once through the launch step. While a step runs, a link waits
    // and a shortcut restarts the chain from the licence and runs in the pre-bootstrap step. While
    // idle after a failed app UI, both wait.
    enum class App { idle, stepRunning, loaded };
    struct Case {
        const char* name;
        App app;
        bool needsWebApp;
        const char* expectedStep; // the first step made for the action, if any
        bool deferred;
    };
    const Case cases[] = {
        {"link, web app loaded", App::loaded, true, "launchAction", false},
        {"shortcut, web app loaded", App::loaded, false, "launchAction", false},
        {"link while a step runs", App::stepRunning, true, nullptr, true},
        {"shortcut while a step runs", App::stepRunning, false, "eula", false},
        {"link while idle (login screen shown)", App::idle, true, nullptr, true},
        {"shortcut while idle", App::idle, false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        steps = std::make_shared<FakeSteps>();
        SetUp();
        if (c.app == App::loaded) startUp();
        if (c.app == App::stepRunning) {
            // The app-UI step waits, so the chain is stuck on it when the action arrives.
            steps->endAtOnce.erase("appUI"); // the first page still loads
            coordinator->executeColdStartFlow();
        }
        if (c.app == App::idle) {
            // The app UI fails because the user must sign in, leaving the coordinator with no
            // screen and no running step.
            steps->endAtOnce["appUI"] = FlowCoordinatorError::requiresAuthentication();
            coordinator->executeColdStartFlow();
        }
        steps->made.clear();
        const auto deferredBefore = countOf(logs(), kDeferred);
        const auto action = std::make_shared<FakeAction>(c.needsWebApp, true);

        coordinator->launchActionFlow(action);

        // In every case the action is held as the coordinator's current launch action right after
        // it arrives.
        EXPECT_EQ(coordinator->launchAction(), action);
        EXPECT_EQ(steps->made.empty() ? std::string() : steps->made.front(), c.expectedStep ? c.expectedStep : "");
        EXPECT_EQ(countOf(logs(), kDeferred) - deferredBefore, c.deferred ? 1 : 0);
        // The restarted chain's pre-bootstrap step runs the shortcut.
        const bool runs = c.app == App::loaded || (c.app == App::stepRunning && !c.needsWebApp);
        // Runs once when loaded, or for a shortcut that restarted the chain (its pre-bootstrap
        // step runs it); deferred actions do not run yet.
        EXPECT_EQ(action->runs, runs ? 1 : 0);
    }
}

// The screen is refreshed only after the action finishes: the two screen calls, then the update
// check, then the completion line, and the action is cleared.
TEST_F(AppCoordinatorTest, AfterTheActionTheScreenIsRefreshedThenUpdatesCheckedThenTheFlowCompletes) {
    const auto screen = startUp();
    screen->calls.clear();
    // The lookup writes into the screen's own call list, so the update check's place relative to
    // the screen calls can be checked.
    std::vector<std::string>* calls = &screen->calls;
    context->setAppUpdateManager(AppUpdateManager::create(AppUpdateConfigModel{true, 7}, "17.0",
                                                          std::make_shared<RecordingLookup>(*calls),
                                                          [](AppUpdateMarker, const platform::Json&) {}));
    // The action waits until held is called, so nothing after the action may happen before then.
    const auto action = std::make_shared<FakeAction>(true, true);
    coordinator->launchActionFlow(action);
    EXPECT_TRUE(screen->calls.empty()) << "nothing before the action has run";
    const auto completedBefore = countOf(logs(), kFlowCompleted);

    // Finishes the action with a shown outcome, which lets the coordinator go on with its
    // post-action work.
    action->held(Outcome::shown());
    testsupport::pump();

    EXPECT_EQ(screen->calls, (std::vector<std::string>{"refreshNotifications", "sendKORVALogs", "updateCheck"}));
    EXPECT_EQ(countOf(logs(), kFlowCompleted), completedBefore + 1);
    EXPECT_EQ(coordinator->launchAction(), nullptr) << "the action that ran is cleared";
}

// A link that arrives after the app UI failed for want of a sign-in waits; the next chain, started
// by the sign-in notification, runs it once at its end and clears it.
TEST_F(AppCoordinatorTest, ALinkDeferredWhileSignedOutRunsAtTheEndOfTheNextChain) {
    steps->endAtOnce["appUI"] = FlowCoordinatorError::requiresAuthentication();
    coordinator->executeColdStartFlow();
    const auto link = std::make_shared<FakeAction>(true);
    coordinator->launchActionFlow(link);
    EXPECT_EQ(link->runs, 0);

    steps->endAtOnce["appUI"] = std::nullopt;
    signIn();
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
    testsupport::pump();
    EXPECT_EQ(link->runs, 1);
    EXPECT_EQ(coordinator->launchAction(), nullptr);
}

// With a gate window up over a loaded screen, a link waits and the flow is not complete; closing
// the gate runs it once, clears it and logs the completion.
TEST_F(AppCoordinatorTest, ALinkArrivingWhileAGateIsUpRunsOnceTheGatesClose) {
    const auto screen = startUp();
    // The lock (or a required update) is up in a window of its own.
    const auto gate = GateWindow::create("TestGate");
    // The gate is shown in its own window, so GateWindow::isAnyUp reports it.
    gate->present(platform::ui::ViewController::create(), false);
    testsupport::pump();
    ASSERT_TRUE(GateWindow::isAnyUp());
    const auto completedBefore = countOf(logs(), kFlowCompleted);

    const auto link = std::make_shared<FakeAction>(true);
    coordinator->launchActionFlow(link);
    EXPECT_EQ(link->runs, 0) << "nothing runs behind a gate";
    EXPECT_EQ(countOf(logs(), kFlowCompleted), completedBefore) << "the flow is not done";
    EXPECT_EQ(coordinator->launchAction(), link);

    gate->close(false);
    testsupport::pump();
    EXPECT_FALSE(GateWindow::isAnyUp());
    EXPECT_EQ(link->runs, 1) << "it runs once the gate has closed";
    EXPECT_EQ(coordinator->launchAction(), nullptr);
    EXPECT_EQ(countOf(logs(), kFlowCompleted), completedBefore + 1);
}

// With the lock up over a waiting permissions step, a shortcut neither runs nor restarts the
// chain; after the lock closes it still waits for the sign-in's permissions step, and runs once
// that step ends.
TEST_F(AppCoordinatorTest, AShortcutArrivingWhileTheLockIsUpAtSignInWaitsForTheLockAndTheSignInSteps) {
    // The lock is up over the permissions step of a sign-in.
    steps->endAtOnce.erase("permissions");
    coordinator->executeColdStartFlow();
    const auto gate = GateWindow::create("TestGate");
    gate->present(platform::ui::ViewController::create(), false);
    testsupport::pump();
    steps->made.clear();

    // A switching shortcut: it needs no web app.
    const auto shortcut = std::make_shared<FakeAction>(false);
    coordinator->launchActionFlow(shortcut);
    EXPECT_EQ(shortcut->runs, 0) << "nothing runs behind the lock";
    EXPECT_TRUE(steps->made.empty()) << "the chain is not started again under the lock";
    EXPECT_EQ(coordinator->launchAction(), shortcut);

    gate->close(false);
    testsupport::pump();
    EXPECT_EQ(shortcut->runs, 0) << "the sign-in's steps are not over yet";
    steps->current("permissions")->end();
    testsupport::pump();
    EXPECT_EQ(shortcut->runs, 1);
    EXPECT_EQ(coordinator->launchAction(), nullptr);
}

// A deep link from a tapped notification opens its record on the community screen whether the
// screen itself, a pushed browser or a presented sheet is on top; under a gate it opens only after
// the gate closes. The action is cleared in every case.
TEST_F(AppCoordinatorTest, APushTapLandsWhateverIsOnTop) {
    enum class Top { screen, pushedBrowser, sheet, gate };
    const struct {
        const char* name;
        Top top;
    } cases[] = {
        {"the community screen", Top::screen},
        {"a browser pushed over the community screen", Top::pushedBrowser},
        {"a sheet presented over the community screen", Top::sheet},
        {"a gate (the lock): it lands once the gate closes", Top::gate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        steps = std::make_shared<FakeSteps>();
        SetUp();
        const auto screen = startUp();
        screen->calls.clear();
        // Made in every case but presented only in the gate case.
        const auto gate = GateWindow::create("TestGate");
        if (c.top == Top::pushedBrowser) navigation->push(platform::ui::makeController<interfacetest::Screen>(), false);
        if (c.top == Top::sheet) navigation->present(platform::ui::makeController<interfacetest::Screen>(), false);
        if (c.top == Top::gate) gate->present(platform::ui::ViewController::create(), false);
        testsupport::pump();

        // The payload of a tapped notification: a record and its link.
        coordinator->launchActionFlow(DeeplinkAction::create(
            platform::Url::parse("https://community.example.test/s/detail/rec1"), "rec1", std::nullopt, navigation));
        // Under the gate nothing may be opened before the gate closes.
        if (c.top == Top::gate) {
            EXPECT_TRUE(std::ranges::find(screen->calls, "openRecord rec1") == screen->calls.end());
            gate->close(false);
        }
        testsupport::pump();

        // The fake screen records the opened record as "openRecord" followed by its id.
        EXPECT_NE(std::ranges::find(screen->calls, "openRecord rec1"), screen->calls.end());
        EXPECT_EQ(coordinator->launchAction(), nullptr);
    }
}

// A screen that has gone back to its first state holds a link until its next page load; reaching
// the bootstrapped state alone does not run it.
TEST_F(AppCoordinatorTest, ALinkWhileTheScreenReloadsRunsAtItsNextPageLoad) {
    const auto screen = startUp();
    // A session refresh reloads the screen: it is back to its first state.
    screen->currentState = State::initialized;
    const auto link = std::make_shared<FakeAction>(true);
    coordinator->launchActionFlow(link);
    EXPECT_EQ(link->runs, 0);

    screen->bootstrap();
    EXPECT_EQ(link->runs, 0) << "a bootstrap is not a loaded page";
    screen->loadPage();
    EXPECT_EQ(link->runs, 1);
    EXPECT_EQ(coordinator->launchAction(), nullptr);
}

// An action that reports it cannot run yet is still counted as run, stays queued, keeps the flow
// from completing and logs why; a later run that succeeds clears it.
TEST_F(AppCoordinatorTest, AnActionThatCouldNotRunStaysQueuedAndTheFlowIsNotDone) {
    const auto screen = startUp();
    const auto completedBefore = countOf(logs(), kFlowCompleted);
    const auto link = std::make_shared<FakeAction>(true);
    link->refusedForNow = true; // say, no community screen to open it in

    coordinator->launchActionFlow(link);

    // The action was tried once, even though it refused.
    EXPECT_EQ(link->runs, 1);
    EXPECT_EQ(coordinator->launchAction(), link) << "kept for the next run";
    EXPECT_EQ(countOf(logs(), kFlowCompleted), completedBefore);
    EXPECT_EQ(countOf(logs(), "AppCoordinator: Keeping the launch action queued: it could not run yet."), 1);

    // The next run (a refresh, say) runs it again.
    link->refusedForNow = false;
    // Hands the queued action back in, as a refresh would, and this time it runs and is cleared.
    coordinator->launchActionFlow(coordinator->launchAction());
    EXPECT_EQ(link->runs, 2);
    EXPECT_EQ(coordinator->launchAction(), nullptr);
}

// The preserved URL becomes a URL link action on the fixture's navigation controller only when
// nothing is queued, so the second URL is ignored; the first chain opens the kept URL before its
// other screen calls.
TEST_F(AppCoordinatorTest, PreserveLastSessionURLQueuesALinkOnlyWhenNothingIsQueued) {
    const auto url = platform::Url::parse("https://community.example.test/s/after-login").value();
    coordinator->preserveLastSessionURL(url);
    const auto link = std::dynamic_pointer_cast<URLLinkAction>(coordinator->launchAction());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url(), url);
    EXPECT_EQ(link->navigationController(), navigation);

    coordinator->preserveLastSessionURL(platform::Url::parse("https://community.example.test/s/other").value());
    EXPECT_EQ(coordinator->launchAction(), link);

    // Queued as the first chain runs; opened on the first loaded page.
    const auto screen = startUp();
    EXPECT_EQ(screen->calls.front(), "openURL https://community.example.test/s/after-login");
}

// Session refresh -----------------------------------------------------------------

TEST_F(AppCoordinatorTest, TheBootstrapRefreshesASessionNeverRefreshedOrADayOld) {
    // A session refresh is due when there is no stored refresh time or the last one is at least
    // 86,400 seconds old, so 23 hours is not due and exactly a day is; the bootstrap step receives
    // that same decision.
    struct Case {
        const char* name;
        std::optional<double> refreshedAgo; // seconds; none: never
        bool expected;
    };
    const Case cases[] = {
        {"never refreshed", std::nullopt, true},
        {"an hour ago", 3600.0, false},
        {"23 hours ago", 23 * 3600.0, false},
        {"exactly a day ago", 86'400.0, true},
        {"two days ago", 2 * 86'400.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the stored time makes the never-refreshed case real, and no case inherits the
        // time set by the one before.
        context->userDefaults->removeObject(AuthenticationObserver::kTimeSinceLastSessionRefreshKey);
        if (c.refreshedAgo) AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now() - *c.refreshedAgo);
        EXPECT_EQ(coordinator->shouldTriggerSessionRefresh(), c.expected);
        steps->refreshFlags.clear();
        coordinator->executeColdStartFlow();
        // Cleared before the run, so exactly one bootstrap flag is expected per case.
        EXPECT_EQ(steps->refreshFlags, std::vector<bool>{c.expected});
    }

    // A sign-in restarts the day.
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
    // The sign-in stores the current time, so a refresh is not due; after 86,400 more seconds it
    // is due again, matching the exactly-a-day case above.
    EXPECT_FALSE(coordinator->shouldTriggerSessionRefresh());
    testsupport::advance(86'400);
    EXPECT_TRUE(coordinator->shouldTriggerSessionRefresh());
}

// On return to the foreground the screen refreshes its credentials and the coordinator logs a
// proactive refresh when the last refresh is a day old or the app was away longer than a day;
// exactly a day away is not enough.
TEST_F(AppCoordinatorTest, AReturnToTheForegroundRefreshesTheSessionWhenDue) {
    struct Case {
        const char* name;
        double away;         // seconds in the background
        double refreshedAgo; // seconds before leaving
        bool refreshes;
    };
    const Case cases[] = {
        {"a short time away, refreshed recently", 60.0, 3600.0, false},
        {"a short time away, the refresh a day old", 60.0, 86'400.0, true},
        {"away longer than a day", 86'401.0, 0.0, true},
        {"away exactly a day", 86'400.0, 0.0, false},
    };
    const auto screen = startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->calls.clear();
        screen->credentialRefreshes.clear();
        // The last refresh time is set just before the app goes to the background, so refreshedAgo
        // is measured from that moment.
        AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now() - c.refreshedAgo);
        const auto before = countOf(logs(), kProactiveRefresh);
        context->notificationCenter->post(platform::ui::kApplicationDidEnterBackgroundNotification);
        testsupport::advance(c.away);
        // The time away must not make the refresh due on its own here.
        if (c.away >= 86'400.0) AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now());
        // A refresh shows as the log line plus a single "refreshUserCredentials" call on the
        // screen; no refresh leaves the call list empty.
        context->notificationCenter->post(platform::ui::kApplicationWillEnterForegroundNotification);

        EXPECT_EQ(countOf(logs(), kProactiveRefresh) - before, c.refreshes ? 1 : 0);
        EXPECT_EQ(screen->calls,
                  c.refreshes ? std::vector<std::string>{"refreshUserCredentials"} : std::vector<std::string>{});
    }
}

// A link queued while the screen was reloading waits through a foreground validation whose
// credential refresh fails, and runs once a later refresh succeeds; with no screen after a
// sign-out, validation only logs.
TEST_F(AppCoordinatorTest, ASuccessfulForegroundRefreshRunsTheQueuedActionAFailedOneKeepsIt) {
    const auto screen = startUp();
    // Queued while not loaded: the screen went back to loading.
    screen->currentState = State::initialized;
    const auto link = std::make_shared<FakeAction>(true);
    // Queued while the screen is in its first state, so it cannot run yet; the screen is then
    // marked loaded by hand.
    coordinator->launchActionFlow(link);
    screen->currentState = State::pageLoaded;

    coordinator->sessionTrackerShouldValidate(true);
    ASSERT_EQ(screen->credentialRefreshes.size(), 1u);
    // The first refresh's completion reports a network error, so the action is kept.
    screen->credentialRefreshes[0](std::nullopt, platform::Error("NSURLErrorDomain", -1009));
    EXPECT_EQ(link->runs, 0);
    EXPECT_EQ(coordinator->launchAction(), link);

    coordinator->sessionTrackerShouldValidate(true);
    ASSERT_EQ(screen->credentialRefreshes.size(), 2u);
    // Completion with neither a value nor an error counts as success and runs the queued link.
    screen->credentialRefreshes[1](std::nullopt, std::nullopt);
    EXPECT_EQ(link->runs, 1);
    EXPECT_EQ(coordinator->launchAction(), nullptr);

    // Without a community screen only the line is logged.
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogout);
    const auto before = countOf(logs(), kProactiveRefresh);
    // After the sign-out there is no screen to refresh, so only the log line is added.
    coordinator->sessionTrackerShouldValidate(true);
    EXPECT_EQ(countOf(logs(), kProactiveRefresh), before + 1);
}

// Replaced steps and late completions -------------------------------------------

TEST_F(AppCoordinatorTest, AReplacedStepsLateCompletionDoesNotContinueTheChain) {
    // The app-UI step is left waiting, so a sign-in can replace the chain while the old step is
    // still alive.
    steps->endAtOnce.erase("appUI");
    coordinator->executeColdStartFlow();
    // The old app-UI step is still held by a pending callback of its own.
    const auto stale = steps->current("appUI");
    ASSERT_TRUE(stale);

    // A sign-in replaces the chain.
    signIn();
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
    const auto fresh = steps->current("appUI");
    ASSERT_NE(fresh, stale);
    const auto made = steps->made;

    // The stale step shows a screen and completes, but it is no longer the active step, so the
    // coordinator logs and ignores it: no steps are made and the fresh step stays active.
    steps->showScreen(stale);
    testsupport::pump();
    EXPECT_EQ(steps->made, made) << "no second chain";
    EXPECT_EQ(coordinator->activeFlowCoordinator(), fresh) << "the new chain's step is kept";
    EXPECT_EQ(countOf(logs(), "AppCoordinator: Ignoring the completion of FakeStep: it is no longer the active step."),
              1);

    // The active step's completion continues as usual; a second one is ignored.
    steps->showScreen(fresh);
    EXPECT_EQ(steps->count("launchAction"), 1);
    // A second completion of the same step makes no second launch step.
    fresh->end();
    EXPECT_EQ(steps->count("launchAction"), 1);
}

// In the preview edition, while the licence waits, a submitted link is dropped because no site is
// chosen; after the licence, the pre-bootstrap step receives the community switch action that
// opens the site form, and the link never runs.
TEST_F(AppCoordinatorTest, ThePreviewEditionsSiteFormComesFirstWhateverArrivesDuringTheLicence) {
    installPreviewEdition();
    // The licence waits for Agree.
    steps->endAtOnce.erase("eula");
    coordinator->executeColdStartFlow();
    ASSERT_TRUE(steps->current("eula"));

    // While the licence is up, a universal link arrives, and a notification in
    // the foreground (which clears what waits).
    const auto link = std::make_shared<FakeAction>(true);
    coordinator->submit(InboundCommandKind::link, link);
    // A null action stands in for the foreground notification; this request is the one that logs
    // the dropped link.
    coordinator->launchActionFlow(nullptr);
    EXPECT_EQ(countOf(logs(), "AppCoordinator: Dropping the launch action: no community site is chosen yet."), 1);

    steps->current("eula")->end();
    // Moving the clock one second lets the step's scheduled presentation of the form run.
    testsupport::advance(1);
    ASSERT_EQ(steps->preBootstrapActions.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<YarrowinCommunitySwitchAction>(steps->preBootstrapActions[0]), nullptr)
        << "the site form, not a site nobody chose";
    EXPECT_NE(std::dynamic_pointer_cast<YarrowinPreSaleViewController>(platform::ui::topMostController(root)), nullptr);
    EXPECT_EQ(link->runs, 0);
}

// The first site is chosen while the chain waits in the custom-domain step: committing the form
// restarts the chain once, and with a site now stored the new chain queues no switch action and
// runs on to a single app UI.
TEST_F(AppCoordinatorTest, ThePreviewEditionsFirstSiteIsChosenInTheChainAndRestartsItOnce) {
    installPreviewEdition();
    // The first chain waits in the custom-domain step when the form commits.
    steps->endAtOnce.erase("customDomain");

    coordinator->executeColdStartFlow();
    testsupport::advance(1);
    ASSERT_EQ(steps->preBootstrapActions.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<YarrowinCommunitySwitchAction>(steps->preBootstrapActions[0]), nullptr);
    const auto form = std::dynamic_pointer_cast<YarrowinPreSaleViewController>(platform::ui::topMostController(root));
    ASSERT_NE(form, nullptr);

    // The form stores the site and starts the new chain; it reports success.
    EXPECT_TRUE(form->loadCommunity(CommunityConfigModel::create(
        std::nullopt, *platform::Url::parse("https://new.example.test/s/"), std::nullopt, true, false)));
    testsupport::advance(1);
    // The new chain began (a second licence step) and queued nothing: a site is stored now.
    EXPECT_EQ(steps->count("eula"), 2);
    EXPECT_EQ(steps->count("customDomain"), 2);
    EXPECT_EQ(steps->preBootstrapActions.size(), 2u);
    // The restarted chain's pre-bootstrap step receives null: with a site stored there is nothing
    // to switch to.
    EXPECT_EQ(steps->preBootstrapActions[1], nullptr);
    EXPECT_EQ(coordinator->activeFlowCoordinator(), steps->current("customDomain"));

    steps->current("customDomain")->end();
    testsupport::pump();
    EXPECT_EQ(steps->count("appUI"), 1) << "one chain runs on";
    // The form is no longer on top once the chain has run on.
    EXPECT_NE(platform::ui::topMostController(root), form);
}

// In the preview edition with a site already stored, the bootstrap fault's action reruns the tail
// through a launch step, and that launch opens the site form on top.
TEST_F(AppCoordinatorTest, ThePreviewBootstrapFaultsGoBackOpensTheSiteForm) {
    installPreviewEdition();
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(CommunityConfigModel::create(
        std::nullopt, *platform::Url::parse("https://current.example.test/s/"), std::nullopt, true, false)));
    startUp();
    const auto before = steps->count("launchAction");

    AppBootstrapFault().action()->handler();
    testsupport::advance(1);
    EXPECT_EQ(steps->count("launchAction"), before + 1);
    EXPECT_NE(std::dynamic_pointer_cast<YarrowinPreSaleViewController>(platform::ui::topMostController(root)),
              nullptr);
}

// A link that arrives while a shortcut's screen is up is still queued after the shortcut finishes,
// and runs when the chain's app UI shows its screen.
TEST_F(AppCoordinatorTest, ALinkQueuedWhileAShortcutRunsIsKept) {
    steps->endAtOnce.erase("eula");
    steps->endAtOnce.erase("appUI");
    coordinator->executeColdStartFlow();
    const auto shortcut = std::make_shared<FakeAction>(false, true);
    // The chain is on the waiting licence step and the shortcut needs no web app, so the chain
    // restarts; ending the new licence step lets its pre-bootstrap step run the shortcut.
    coordinator->launchActionFlow(shortcut); // restarts the chain
    steps->current("eula")->end();
    ASSERT_EQ(shortcut->runs, 1);

    // While the shortcut's screen is up, a link arrives.
    const auto link = std::make_shared<FakeAction>(true);
    coordinator->launchActionFlow(link);
    // The shortcut finishes while the link is queued; the coordinator must keep the link rather
    // than clear it with the finished shortcut.
    shortcut->held(Outcome::shown());
    EXPECT_EQ(coordinator->launchAction(), link) << "the link is not lost";
    EXPECT_EQ(link->runs, 0);

    // Ends the waiting app-UI step with a loaded screen, and the launch step runs the link.
    steps->showScreen(steps->current("appUI"));
    EXPECT_EQ(link->runs, 1) << "it runs at the end of the chain";
    EXPECT_EQ(coordinator->launchAction(), nullptr);
}

// The first screen is only bootstrapped, so the launch step waits for a page load; a URL preserved
// meanwhile stays queued after that step ends with the load.
TEST_F(AppCoordinatorTest, AURLPreservedWhileTheLaunchStepWaitsIsKept) {
    steps->nextScreen = FakeCommunityScreen::make(State::bootstrapped);
    const auto screen = startUp();
    ASSERT_TRUE(coordinator->activeFlowCoordinator()) << "the launch step waits for the first page";

    // An OAuth sign-in finishing in the page keeps the page it was on.
    coordinator->preserveLastSessionURL(platform::Url::parse("https://community.example.test/s/kept").value());
    screen->loadPage();

    EXPECT_EQ(coordinator->activeFlowCoordinator(), nullptr);
    ASSERT_TRUE(coordinator->launchAction()) << "the link queued while the step ran is not lost";
    EXPECT_EQ(std::dynamic_pointer_cast<URLLinkAction>(coordinator->launchAction())->url()->absoluteString(),
              "https://community.example.test/s/kept");
}

// The context's view ----------------------------------------------------------------

TEST_F(AppCoordinatorTest, TheGuestExperienceNeedsALoadedPageAndNobodySignedIn) {
    // The guest experience needs a coordinator with a screen past its first state and nobody
    // signed in; a context with no coordinator at all also counts as guest.
    EXPECT_FALSE(hasGuestExperience(*context)) << "a coordinator without a screen: still loading";
    const auto screen = startUp();
    struct Case {
        State state;
        bool signedIn;
        bool expected;
    };
    const Case cases[] = {
        {State::initialized, false, false}, {State::premLoad, false, true},   {State::bootstrapped, false, true},
        {State::pageLoaded, false, true},   {State::pageLoaded, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        screen->currentState = c.state;
        // Reset each case, so only the case's signedIn flag decides whether a user exists.
        accounts->user = nullptr;
        if (c.signedIn) signIn();
        EXPECT_EQ(hasGuestExperience(*context), c.expected);
    }
    context->setAppCoordinator(nullptr);
    EXPECT_TRUE(hasGuestExperience(*context)) << "before the coordinator exists";
}

// Once the coordinator is released, a waiting step that completes makes no further steps.
TEST_F(AppCoordinatorTest, AReleasedCoordinatorStopsTheChainSilently) {
    steps->endAtOnce.erase("eula");
    coordinator->executeColdStartFlow();
    const auto eula = steps->current("eula");
    ASSERT_TRUE(eula);
    // The test's own pointer keeps the step alive after the coordinator is gone, so its late
    // completion can still be sent.
    std::shared_ptr<FakeStep> held = eula;
    context->setAppCoordinator(nullptr);
    coordinator.reset();
    held->end();
    EXPECT_EQ(steps->made, std::vector<std::string>{"eula"});
}

// With the app's own permissions step ---------------------------------------------

/// The coordinator over the app's permissions step, a signed-in user whose
/// organisation requires the biometric lock, and no network (the access
/// check fails at once).
class AppCoordinatorPermissionsTest : public interfacetest::InterfaceTest {
protected:
    // The base fixture supplies the context and navigation controller. Shell resources provide the
    // lock screen, local authentication starts from a reset state, and being offline makes the
    // access check fail at once. The factory makes the app's own permissions step, and the app-UI
    // step waits. The signed-in account's custom attribute turns on the biometric unlock.
    void SetUp() override {
        InterfaceTest::SetUp();
        Logger::configureLogLevel();
        registerShellResources();
        platform::system::LocalAuthentication::shared().reset();
        platform::Reachability::setOffline(true);
        steps->realPermissions = true;
        steps->endAtOnce.erase("appUI"); // the community loads behind the lock
        // The tracking prompt of the permissions step shows only while the app is active.
        platform::ui::Application::shared().launch();
        steps->navigation = navigation;
        coordinator = AppCoordinator::create(navigation, steps);
        context->setAppCoordinator(coordinator);

        auto account = apptest::signIn(*context);
        auto idData = std::make_shared<platform::veltrane::VQIdData>();
        idData->customAttributes = platform::veltrane::VQCustomAttributes{
            {platform::Json("ENABLE_BIOMETRICS_UNLOCK"), platform::Json("true")}};
        account->setIdData(idData);
    }
    // Background work is awaited before and after clearing the user, since the sign-out itself
    // starts work that reads the context.
    void TearDown() override {
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        context->setAppCoordinator(nullptr);
        coordinator.reset();
        platform::Reachability::setOffline(false);
        platform::system::LocalAuthentication::shared().reset();
        context->userAccountManager->setCurrentUserAccount(nullptr);
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        InterfaceTest::TearDown();
    }

    /// Access checks run so far: each logs its outcome once.
    static long accessChecks() {
        return std::ranges::count_if(apptest::appLogLines(), [](const apptest::LogLine& line) {
            return line.text.starts_with("FaultManager: API enabled check");
        });
    }

    std::shared_ptr<FakeSteps> steps = std::make_shared<FakeSteps>();
    std::shared_ptr<AppCoordinator> coordinator;
};

// Three post-auth requests give one permissions step, one access check, one biometrics manager,
// one pending authentication prompt and one presented lock screen. Log Out on the lock screen
// signs out, starts a second permissions step that runs through to the app UI, and removes the
// lock screen.
TEST_F(AppCoordinatorPermissionsTest, EveryTabReportingOneFailureGivesOneLockScreen) {
    // Three loaded tabs each hand the same failed refresh on.
    coordinator->executePostAuthFlow();
    // Captured after the first request, so the later requests can be shown not to replace the
    // manager.
    const auto manager = context->biometricsManager();
    coordinator->executePostAuthFlow();
    coordinator->executePostAuthFlow();
    // The access check answers on a worker thread (the bound only catches a hang).
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 30));
    // Runs the main loop for a second so the permissions step can present its lock screen and
    // prompt.
    run(1.0);

    EXPECT_EQ(steps->count("permissions"), 1);
    EXPECT_EQ(accessChecks(), 1);
    EXPECT_EQ(context->biometricsManager(), manager) << "one lock manager";
    EXPECT_EQ(platform::system::LocalAuthentication::shared().pendingCount(), 1u) << "one lock screen asks";
    const auto lockScreen =
        std::dynamic_pointer_cast<BiometricsValidationViewController>(navigation->presentedViewController());
    ASSERT_TRUE(lockScreen);

    // Log Out on the lock screen: the sign-out restarts the tail.
    lockScreen->logout();
    // The sign-out's tail runs through permissions to the waiting app-UI step.
    ASSERT_TRUE(testsupport::waitUntil([this] { return steps->count("appUI") == 1; }, 30));
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 30));
    run(1.0);
    EXPECT_EQ(steps->count("permissions"), 2);
    EXPECT_EQ(navigation->presentedViewController(), nullptr) << "the lock screen is gone";
    EXPECT_EQ(steps->count("appUI"), 1) << "signed out, the permissions run through to the app UI";
}

} // namespace
