// The app UI step with real community screens over the loopback community:
// the screen loads without being pushed, then the web app's bootstrap (or
// the SDK's login screen) decides what the step shows and how it ends.

#include "VellicorApp/Shell/AppUICoordinator.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/TabBarPersistentStore.hpp"
#include "VellicorApp/Core/FloatingActionButtonProviding.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/CommunityHybridViewController.hpp"
#include "VellicorApp/Hybrid/CommunityScreenMaking.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"
#include "VellicorApp/Interface/CommunityTabBarController.hpp"
#include "VellicorApp/Interface/Toast.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Shell/AppUpdateManager.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"
#include "tests/Interface/TabBarTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using tabbartest::settled;
using tabbartest::threeMenuItems;
/// How a step ended: none, or the case of its error.
using Ended = std::optional<FlowCoordinatorError::Case>;
// Holds exactly one end with no error. Comparing `ends` with it checks both that the step
// completed and that it completed only once, since a second completion would add a second entry
// and the vectors would no longer be equal.
const std::vector<Ended> kEndedWithoutError = {std::nullopt};

namespace {

/// Where the dying children of the death tests keep their files.
constexpr const char* kUICoordinatorDeathSandboxVariable = "VELLICOR_APP_UI_DEATH_SANDBOX";

// The exact INFO text that `infoLines` counts. Any change to the wording of the logged line makes
// those counts drop to zero.
constexpr const char* kAuthenticationRequired =
    "AppUICoordinator: Authentication is required. Moving forward with presenting authentication view.";

// The INFO text logged when a bootstrap arrives while the step is already waiting to push its
// screen. The repeated-bootstrap test expects one such line for each ignored report.
constexpr const char* kBootstrappedAgain =
    "AppUICoordinator: The web app bootstrapped again while its screen is being shown; ignoring it.";

/// Page data whose navigation does not parse.
platform::Json unreadableMenu() { return {{"menuItems", "none"}, {"branding", {{"iconTintColor", "#0070D2"}}}}; }

/// Page data with an empty menu.
platform::Json noMenuItems() { return {{"menuItems", platform::Json::array()}, {"branding", {{"iconTintColor", "#0070D2"}}}}; }

/// Records where the floating button was put.
class RecordingButton : public FloatingActionButtonProviding {
public:
    // Appends every controller the button is put on, so a test can check both how many times this
    // was called and on which controller.
    void presentFloatingActionButton(const std::shared_ptr<platform::ui::ViewController>& viewController) override {
        presentedOn.push_back(viewController);
    }
    // The other overrides do nothing, and `isFloatingActionButtonHidden` always reports false.
    void presentManagedURLsContentView() override {}
    void hideFloatingActionButton() override {}
    bool isFloatingActionButtonHidden() const override { return false; }

    // Kept in call order, so `front()` is the first controller the button was put on.
    std::vector<std::shared_ptr<platform::ui::ViewController>> presentedOn;
};

/// The store lookup, answering at once with a version newer than the app's
/// that the device can run.
class NewerVersionInTheStore : public AppUpdateNetworking {
public:
    // The URL argument is ignored, and `completion` runs before this returns. An update manager
    // using this lookup therefore gets its answer with no network and no waiting.
    void getAppUpdateDetails(const std::optional<platform::Url>&, AppUpdateLookupCompletion completion) override {
        // The values are fixed, so every lookup gives the same answer.
        completion(ITunesAPI::AppInfo{"https://apps.example.test/app/id42", 42, "15.0", 1'700'000'000.0, "2.0"});
    }
};

// The base fixture supplies `navigation`, `root`, `context`, `center`, `server` and `window` over
// the loopback community. This fixture adds the step under test and the list of ends it reported.
class AppUICoordinatorTest : public tabbartest::TabBarLoopbackFixture {
protected:
    void SetUp() override {
        // Runs the base setup first, so the context exists before the logger's level is
        // configured.
        TabBarLoopbackFixture::SetUp();
        Logger::configureLogLevel();
    }

    void TearDown() override {
        // Releases the step first, so it and its screen go away before the application and the
        // base fixture tear down what they hold.
        step.reset();
        // Clears the application state set during a test, such as the delegate installed by the
        // cold-start test.
        platform::ui::Application::shared().reset();
        TabBarLoopbackFixture::TearDown();
    }

    /// Starts a new step in the running context's mode; its ends are recorded.
    void start() {
        // Cleared so each start sees only its own ends; several tests start steps again inside one
        // loop.
        ends.clear();
        // Passing no screen is required. A step created with a screen already made stops the app,
        // as the first death test shows.
        step = AppUICoordinator::create(navigation, nullptr, context->appMode());
        // The callback is invoked once per completion. A success is recorded as `nullopt` and an
        // error as its case, so a step that completed twice would leave two entries.
        step->start([this](const std::optional<FlowCoordinatorError>& error) {
            ends.push_back(error ? Ended(error->kind()) : std::nullopt);
        });
    }
    /// Starts a new step and waits until its screen has loaded its start page.
    std::shared_ptr<CommunityHybridViewController> startAndLoad() {
        start();
        // The step makes its screen during `start`. A screen of any other type fails the
        // expectation, and the helper then returns null so the caller's `ASSERT_TRUE` stops the
        // test.
        auto screen = std::dynamic_pointer_cast<CommunityHybridViewController>(step->communityViewController());
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        // Waits until the web view has finished loading the start page from the loopback server.
        EXPECT_TRUE(settled({screen->webView()}));
        return screen;
    }

    /// Starts a new step whose page bootstraps with three tabs and these
    /// update settings (none: no entry).
    void startAndBootstrap(const std::optional<platform::Json>& appUpdateConfig) {
        const auto screen = startAndLoad();
        ASSERT_TRUE(screen);
        // The update settings are added only when given, so `nullopt` tests a bootstrap whose data
        // has no `appUpdateConfig` key at all.
        auto data = threeMenuItems();
        if (appUpdateConfig) data["appUpdateConfig"] = *appUpdateConfig;
        // Calls the step's delegate method directly instead of posting the page's message. `pump`
        // then runs the queued main-thread work that shows the screen.
        step->webAppDidBootstrap(screen, data);
        testsupport::pump();
    }

    /// What a reset of the web screen does: the loading screen (the fixture's
    /// root) is the only screen again.
    void showLoadingScreenAgain() { navigation->setViewControllers({root}, false); }

    std::shared_ptr<CommunityTabBarController> shownTabBar() const {
        // Null whenever the top screen is not a tab bar, for example after a fallback to the
        // single screen.
        return std::dynamic_pointer_cast<CommunityTabBarController>(navigation->topViewController());
    }
    static long errorLinesStartingWith(const std::string& prefix) {
        // The log keeps growing within a test, so callers subtract a count taken before the
        // action. For example, going from 2 lines to 3 means the action logged one.
        return std::ranges::count_if(apptest::appLogTexts("ERROR"),
                                     [&](const auto& text) { return text.starts_with(prefix); });
    }
    // Counts exact matches only, unlike the prefix match used for the ERROR lines.
    static long infoLines(const std::string& text) { return std::ranges::count(apptest::appLogTexts("INFO"), text); }

    std::shared_ptr<AppUICoordinator> step;
    std::vector<Ended> ends;
};

// Configuration faults ------------------------------------------------------------

TEST_F(AppUICoordinatorTest, ConfigurationFaultsStopTheApp) {
    // A screen already there when the step starts.
    EXPECT_DEATH(
        {
            step = AppUICoordinator::create(navigation, flowtest::FakeCommunityScreen::make(), AppMode::normal);
            step->start({});
        },
        "Hybrid view controller should not be initialized.");
    // No boot configuration for the mode: neither a stored one nor one in the
    // package. The dying child has no sandbox of its own; it works in a
    // folder of this test's, handed down through the environment (which the
    // child inherits, so it must not set the variable again).
    ::setenv(kUICoordinatorDeathSandboxVariable, testsupport::sandboxRoot().c_str(), 0);
    // The child takes the sandbox folder from the environment and makes a `dying` folder under it.
    // It copies the package and removes the default config file, so there is neither a stored nor
    // a packaged boot configuration, and `start` must abort with the message.
    EXPECT_DEATH(
        {
            platform::Sandbox::setRoot(std::filesystem::path(std::getenv(kUICoordinatorDeathSandboxVariable)) / "dying");
            const auto package = apptest::copyPackage();
            std::filesystem::remove(package / platform::veltrane::VQHybridViewConfig::kDefaultConfigFileName);
            platform::Bundle::setMainBundlePath(package);
            start();
        },
        "appMode.appConfig must not be nil.");
    ::unsetenv(kUICoordinatorDeathSandboxVariable);
    // A bootstrap with page data reaching a step that made no screen.
    EXPECT_DEATH(
        {
            step = AppUICoordinator::create(navigation, nullptr, AppMode::normal);
            step->webAppDidBootstrap(flowtest::FakeCommunityScreen::make(), threeMenuItems());
        },
        "Hybrid view controller should not be anything other than CommunityViewController.");
}

// Loading ---------------------------------------------------------------------------

TEST_F(AppUICoordinatorTest, TheScreenLoadsWithItsMarkerAndWaitsWithoutBeingPushed) {
    // Installed before the step starts, because the button is put on during `start`, before any
    // bootstrap.
    const auto button = std::make_shared<RecordingButton>();
    context->setFloatingActionButtonProvider(button);

    const auto screen = startAndLoad();
    ASSERT_TRUE(screen);
    // `/s/` is the start page served by the loopback community, so this shows the screen loaded
    // the configured page.
    EXPECT_EQ(screen->webView()->title(), "/s/");
    // The screen reports its bootstrap to the step, which is how `webAppDidBootstrap` comes to be
    // called from the page's message.
    EXPECT_EQ(screen->hybridAppDelegate(), step) << "the step hears of the bootstrap";
    EXPECT_EQ(navigation->topViewController(), root) << "nothing is pushed before the bootstrap";
    EXPECT_TRUE(ends.empty());
    // Exactly one call, made on the navigation controller rather than on the screen.
    ASSERT_EQ(button->presentedOn.size(), 1u);
    EXPECT_EQ(button->presentedOn.front(), navigation);

    // The screen's model opens a marker while the page loads. Its ID is looked up in the fixture's
    // marker centre to check the marker's name and type.
    const auto markerID = screen->communityHybridViewModel()->currentMarkerID();
    ASSERT_TRUE(markerID);
    const auto marker = center->getMarker(*markerID);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->name(), KORVAMarkerName::communityLoad);
    EXPECT_EQ(marker->type(), KORVAMarkerType::performance);
}

TEST_F(AppUICoordinatorTest, TheLoginScreenEndsTheStepWithRequiresAuthenticationAndPushesNothing) {
    const auto screen = startAndLoad();
    ASSERT_TRUE(screen);

    // Posting runs the observers at once. The end is therefore checked without a pump, which shows
    // the step completes synchronously on the login notification.
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserWillShowAuthView);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front(), FlowCoordinatorError::Case::requiresAuthentication);
    EXPECT_EQ(infoLines(kAuthenticationRequired), 1);
    // Lets a full second pass, so any delayed push would already have run by the checks below.
    testsupport::advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "no screen was pushed";
    EXPECT_EQ(navigation->topViewController(), root);
}

// The web app's bootstrap -------------------------------------------------------------

TEST_F(AppUICoordinatorTest, ABootstrapWithNavigationShowsTheTabBarAroundTheLoadedScreen) {
    const auto screen = startAndLoad();
    ASSERT_TRUE(screen);
    auto data = threeMenuItems();
    // Expected to reach the update manager as `AppUpdateConfigModel{true, 3}`.
    data["appUpdateConfig"] = {{"enableAppUpdate", true}, {"gracePeriod", 3}};

    // The page's own message, through the screen's model.
    screen->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", data}});
    testsupport::pump();

    ASSERT_EQ(ends, kEndedWithoutError);
    // Building the tab bar leaves no sub-step running once the step has ended.
    EXPECT_EQ(step->activeSubFlowCoordinator(), nullptr);
    const auto tabBar = shownTabBar();
    ASSERT_TRUE(tabBar);
    ASSERT_EQ(tabBar->viewControllers().size(), 3u);
    // The already loaded screen is reused as tab one; no second screen is made for it.
    EXPECT_EQ(tabBar->viewControllers().front(), screen) << "the loaded screen is the first tab";
    const auto updates = context->appUpdateManager();
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->appUpdateConfig(), (AppUpdateConfigModel{true, 3}));
}

TEST_F(AppUICoordinatorTest, ThePagesUpdateSettingsSetUpTheUpdateCheckOrLeaveItAsItWas) {
    // One round per shape of `appUpdateConfig`. `keepsTheEarlierManager` says whether the manager
    // installed before the bootstrap survives it. `expected` is the settings of the new manager,
    // or `nullopt` when the context ends up with none.
    struct Case {
        const char* name;
        std::optional<platform::Json> appUpdateConfig;
        bool keepsTheEarlierManager;
        std::optional<AppUpdateConfigModel> expected;
    };
    const std::vector<Case> cases = {
        {"enabled", platform::Json{{"enableAppUpdate", true}, {"gracePeriod", -1}}, false, AppUpdateConfigModel{true, -1}},
        {"switched off", platform::Json{{"enableAppUpdate", false}, {"gracePeriod", 0}}, false, std::nullopt},
        {"absent", std::nullopt, true, std::nullopt},
        {"not an object", platform::Json("yes"), true, std::nullopt},
        {"no grace period", platform::Json{{"enableAppUpdate", true}}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager each round, so identity comparison tells whether this round's bootstrap
        // replaced it.
        const auto earlier = AppUpdateManager::create({true, 7}, "17.0", nullptr, {});
        context->setAppUpdateManager(earlier);
        // Baseline taken before the round, because earlier rounds' failure lines are still in the
        // log.
        const auto failuresBefore = errorLinesStartingWith("AppUICoordinator: Force app update experience failed with error ");
        startAndBootstrap(c.appUpdateConfig);

        EXPECT_EQ(ends, kEndedWithoutError) << "the update settings never fail the step";
        EXPECT_TRUE(shownTabBar());
        const auto failures =
            errorLinesStartingWith("AppUICoordinator: Force app update experience failed with error ") - failuresBefore;
        if (c.keepsTheEarlierManager) {
            EXPECT_EQ(context->appUpdateManager(), earlier);
            EXPECT_EQ(failures, 1);
        } else {
            EXPECT_EQ(failures, 0);
            const auto manager = context->appUpdateManager();
            EXPECT_NE(manager, earlier);
            // A null manager maps to `nullopt`. The switched-off case therefore passes only when
            // the context holds no manager at all.
            EXPECT_EQ(manager ? std::optional(manager->appUpdateConfig()) : std::nullopt, c.expected);
        }
        // Puts the loading screen back, so the next round's step starts from it alone.
        showLoadingScreenAgain();
        testsupport::pump();
    }
}

TEST_F(AppUICoordinatorTest, ARequiredUpdateOnceShownStaysUpWhateverALaterBootstrapSays) {
    // The required update is up in its gate window over the app.
    const auto windows = platform::veltrane::VQSDKWindowManager::sharedManager();
    // Gives the SDK's window manager the fixture's window as the main window, so the gate window
    // can be shown over the app.
    windows->setMainUIWindow(window);
    // Held by the app alone, as it is in a running app.
    context->setAppUpdateManager(
        AppUpdateManager::create({true, 0}, "17.0", std::make_shared<NewerVersionInTheStore>(), {}));
    // Only a weak reference is kept here, so the context alone holds the manager. Comparing the
    // context's manager with its `lock()` later shows it is still that same object.
    const std::weak_ptr<AppUpdateManager> required = context->appUpdateManager();
    // The lookup answers at once with a newer version. With grace period 0 the required-update
    // alert is shown, after the pumps and the one-second advance let the queued steps run.
    context->appUpdateManager()->presentAppUpdateIfNeeded(root);
    testsupport::pump();
    testsupport::advance(1);
    testsupport::pump();
    const auto gate = windows->windowWithName("AppUpdateRequired");
    ASSERT_TRUE(gate && gate->window()->isShown());
    // Reads the gate's top controller afresh on every call, so each check sees whatever is on top
    // at that moment.
    const auto shownAlert = [&gate] {
        return std::dynamic_pointer_cast<platform::ui::AlertController>(gate->topViewController());
    };
    ASSERT_TRUE(shownAlert());

    // The chain runs again (a sign-out behind the gate, say) and the new
    // page bootstraps with settings of its own.
    struct Case {
        const char* name;
        std::optional<platform::Json> appUpdateConfig;
    };
    const Case cases[] = {
        {"the same settings", platform::Json{{"enableAppUpdate", true}, {"gracePeriod", 0}}},
        {"the update check switched off", platform::Json{{"enableAppUpdate", false}, {"gracePeriod", 0}}},
        {"an optional update", platform::Json{{"enableAppUpdate", true}, {"gracePeriod", -1}}},
        {"no settings", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAndBootstrap(c.appUpdateConfig);
        // Gives any delayed work from the bootstrap time to run before the checks.
        testsupport::advance(1);
        testsupport::pump();

        EXPECT_EQ(context->appUpdateManager(), required.lock()) << "only updating the app takes it down";
        EXPECT_TRUE(GateWindow::isAnyUp());
        EXPECT_TRUE(gate->window()->isShown());
        ASSERT_TRUE(shownAlert());
        // The alert still on top is the required kind, not one replaced by an optional-update
        // alert.
        EXPECT_EQ(shownAlert()->title, std::optional(title(AppUpdateAlertType::required)));
        showLoadingScreenAgain();
        testsupport::pump();
    }
}

TEST_F(AppUICoordinatorTest, ABootstrapWithoutNavigationOrAStoredOnePushesTheSingleScreen) {
    const auto screen = startAndLoad();
    ASSERT_TRUE(screen);

    // The page sends no data: its handler empties the store, so nothing is stored either.
    screen->webView()->postScriptMessage("webAppEventBootstrapDone", platform::Json::object());
    testsupport::pump();

    ASSERT_EQ(ends, kEndedWithoutError);
    EXPECT_EQ(navigation->topViewController(), screen);
    // Without page data no update settings are read, so no manager is made.
    EXPECT_EQ(context->appUpdateManager(), nullptr) << "no update settings without page data";
    // No line from the step at all, unlike the stored-navigation case, where the missing update
    // settings are logged.
    EXPECT_EQ(errorLinesStartingWith("AppUICoordinator: "), 0);
}

TEST_F(AppUICoordinatorTest, ABootstrapWithoutPageDataBuildsTheTabBarTheLastSessionStored) {
    // Written directly: a bootstrap message without data empties the store.
    TabBarPersistentStore().updateTabBarConfig(threeMenuItems());
    ASSERT_EQ(TabBarPersistentStore().tabBarConfig(), threeMenuItems());
    const auto screen = startAndLoad();
    ASSERT_TRUE(screen);

    // Passes no page data, so the step falls back to the stored navigation and builds a three-tab
    // bar from it.
    step->webAppDidBootstrap(screen, std::nullopt);
    testsupport::pump();

    ASSERT_EQ(ends, kEndedWithoutError);
    const auto tabBar = shownTabBar();
    ASSERT_TRUE(tabBar);
    ASSERT_EQ(tabBar->viewControllers().size(), 3u);
    EXPECT_EQ(tabBar->viewControllers().front(), screen);
    // The stored navigation has no update settings.
    EXPECT_EQ(errorLinesStartingWith("AppUICoordinator: Force app update experience failed with error "), 1);
}

TEST_F(AppUICoordinatorTest, ATabBarThatCannotBeBuiltFallsBackToTheSingleScreen) {
    struct Case {
        const char* name;
        platform::Json data;
    };
    const std::vector<Case> cases = {
        {"menu not a list", unreadableMenu()},
        {"empty menu", noMenuItems()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Baseline for this round, because the first round's error line stays in the log.
        const auto before = errorLinesStartingWith("AppUICoordinator: Native (Tab bar) experience failed with error ");
        const auto screen = startAndLoad();
        ASSERT_TRUE(screen);

        step->webAppDidBootstrap(screen, c.data);
        testsupport::pump();

        EXPECT_EQ(ends, kEndedWithoutError) << "a failed tab bar is no step error";
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_EQ(step->activeSubFlowCoordinator(), nullptr);
        const auto errors = apptest::appLogTexts("ERROR");
        // Finds the first matching line, whose ending names the single-screen fallback.
        const auto line = std::ranges::find_if(errors, [](const auto& text) {
            return text.starts_with("AppUICoordinator: Native (Tab bar) experience failed with error ");
        });
        EXPECT_EQ(errorLinesStartingWith("AppUICoordinator: Native (Tab bar) experience failed with error ") - before, 1);
        if (line != errors.end()) {
            EXPECT_TRUE(line->ends_with(". Moving forward with singular hybrid web app.")) << *line;
        }
        showLoadingScreenAgain();
        testsupport::pump();
    }
}

TEST_F(AppUICoordinatorTest, WhileSomethingIsPresentedThePushWaitsAThirdOfASecondAndTheStepEndsAfterIt) {
    struct Case {
        const char* name;
        std::optional<platform::Json> data;
        bool tabBar;
    };
    // The delay applies in each case: a plain push, a tab bar, and a tab bar that fell back to the
    // single screen.
    const std::vector<Case> cases = {
        {"single screen", std::nullopt, false},
        {"tab bar", threeMenuItems(), true},
        {"tab bar failed", unreadableMenu(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = startAndLoad();
        ASSERT_TRUE(screen);
        // A controller presented over the navigation controller is what makes the push wait.
        const auto sheet = platform::ui::ViewController::create();
        navigation->present(sheet, false);
        testsupport::pump();

        step->webAppDidBootstrap(screen, c.data);
        // At 0.29 s the push has not happened, the step has not ended, and the loading screen is
        // still on top.
        testsupport::advance(0.29);
        EXPECT_TRUE(ends.empty());
        EXPECT_EQ(navigation->topViewController(), root);

        // 0.29 + 0.01 = 0.30 s reaches the delay. The push happens, and only then does the step
        // report its end.
        testsupport::advance(0.01);
        EXPECT_EQ(ends, kEndedWithoutError);
        if (c.tabBar) {
            const auto tabBar = shownTabBar();
            ASSERT_TRUE(tabBar);
            EXPECT_EQ(tabBar->viewControllers().front(), screen);
        } else {
            EXPECT_EQ(navigation->topViewController(), screen);
        }

        // Dismisses the sheet first, so the next round presents over a navigation controller with
        // nothing presented.
        navigation->dismiss(false);
        showLoadingScreenAgain();
        testsupport::pump();
    }
}

TEST_F(AppUICoordinatorTest, ABootstrapReportedAgainWhileThePushWaitsIsIgnored) {
    // One round without page data (the single screen) and one with three tabs.
    for (const auto& data : {std::optional<platform::Json>(), std::optional<platform::Json>(threeMenuItems())}) {
        SCOPED_TRACE(data ? "tab bar" : "single screen");
        const auto ignoredBefore = infoLines(kBootstrappedAgain);
        const auto screen = startAndLoad();
        ASSERT_TRUE(screen);
        navigation->present(platform::ui::ViewController::create(), false);
        testsupport::pump();

        // The second report arrives while the first one's push is still waiting. It is logged and
        // ignored, so only one push happens.
        step->webAppDidBootstrap(screen, data);
        step->webAppDidBootstrap(screen, data);
        testsupport::advance(1);

        EXPECT_EQ(ends, kEndedWithoutError);
        // One controller in all: the pushed screen or tab bar replaced the loading screen rather
        // than going on top of it.
        ASSERT_EQ(navigation->viewControllers().size(), 1u) << "one screen pushed, once";
        if (data) {
            const auto tabBar = shownTabBar();
            ASSERT_TRUE(tabBar);
            EXPECT_EQ(tabBar->viewControllers().front(), screen);
        } else {
            EXPECT_EQ(navigation->topViewController(), screen);
        }
        EXPECT_EQ(infoLines(kBootstrappedAgain) - ignoredBefore, 1);

        navigation->dismiss(false);
        showLoadingScreenAgain();
        testsupport::pump();
    }
}

// The cold-start marker ------------------------------------------------------------------

TEST_F(AppUICoordinatorTest, TheColdStartMarkerEndsOnceNotRedirectedFromLoginWhicheverRoadIsTaken) {
    struct Case {
        const char* name;
        std::optional<platform::Json> data;
    };
    const std::vector<Case> cases = {
        {"single screen", std::nullopt},
        {"tab bar", threeMenuItems()},
        {"tab bar failed", unreadableMenu()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new launch: the app's delegate opens the cold-start marker.
        const auto delegate = AppDelegate::create();
        platform::ui::Application::shared().setDelegate(delegate);
        const auto before = count(KORVAMarkerName::coldStart);
        const auto screen = startAndLoad();
        ASSERT_TRUE(screen);

        step->webAppDidBootstrap(screen, c.data);
        testsupport::pump();
        // The marker is ended by the bootstrap whichever road the step takes: single screen, tab
        // bar, or failed tab bar.
        ASSERT_EQ(count(KORVAMarkerName::coldStart) - before, 1u);
        const auto marker = lastLogged(KORVAMarkerName::coldStart);
        ASSERT_TRUE(marker && marker->attributes());
        EXPECT_EQ(marker->attributes()->at("redirectedFromLogin"), false);
        // The delegate no longer holds the marker's ID once it has ended.
        EXPECT_FALSE(delegate->coldStartID());

        // The chain runs the step again (after a sign-in): the marker stays ended.
        showLoadingScreenAgain();
        testsupport::pump();
        // A second step in the same launch must not end the marker again, so the count stays one
        // above `before`.
        const auto again = startAndLoad();
        ASSERT_TRUE(again);
        step->webAppDidBootstrap(again, c.data);
        testsupport::pump();
        EXPECT_EQ(count(KORVAMarkerName::coldStart) - before, 1u);

        showLoadingScreenAgain();
        testsupport::pump();
        // Resets the application and the SDK manager, so the next round's delegate starts a new
        // launch.
        platform::ui::Application::shared().reset();
        platform::veltrane::VeltraneSDKManager::resetForTesting();
    }
}

// With the app's coordinator -------------------------------------------------------------

/// A step that ends as soon as it starts.
class EndingStep : public BaseFlowCoordinator {
protected:
    // Completes inside `execute`, so the chain reaches the next step without waiting.
    void execute() override { complete(std::nullopt); }
};

/// The licence, custom-domain, bootstrap and permissions steps end at once;
/// the others are the app's own. Keeps the app UI steps it made, weakly.
class QuickSteps : public AppCoordinator::StepFactory {
public:
    using StepPtr = AppCoordinator::StepPtr;
    using ScreenPtr = AppCoordinator::ScreenPtr;
    using NavigationControllerPtr = AppCoordinator::NavigationControllerPtr;

    // Each of these steps ends at once, so the cold start reaches the app UI step with no network
    // or user action.
    StepPtr eula() override { return std::make_shared<EndingStep>(); }
    StepPtr customDomain(AppMode) override { return std::make_shared<EndingStep>(); }
    StepPtr bootstrap(AppMode, bool) override { return std::make_shared<EndingStep>(); }
    StepPtr userAccessPermissions(const NavigationControllerPtr&) override { return std::make_shared<EndingStep>(); }
    StepPtr appUI(const NavigationControllerPtr& navigationController, const ScreenPtr& communityViewController,
                  AppMode appMode) override {
        // Uses the base factory's real app UI step and records it weakly. A test can then reach it
        // without keeping it alive, and `expired()` shows when the coordinator dropped it.
        auto step = StepFactory::appUI(navigationController, communityViewController, appMode);
        made.push_back(std::dynamic_pointer_cast<AppUICoordinator>(step));
        return step;
    }

    std::vector<std::weak_ptr<AppUICoordinator>> made;
};

class AppUICoordinatorInTheAppTest : public AppUICoordinatorTest {
protected:
    void SetUp() override {
        AppUICoordinatorTest::SetUp();
        // Created with the fixture's navigation controller and the quick steps. It is registered
        // in the context, so the SDK's notifications reach it.
        coordinator = AppCoordinator::create(navigation, steps);
        context->setAppCoordinator(coordinator);
    }
    void TearDown() override {
        // Unregistered before the coordinator is released, so the context holds nothing of it
        // during the base teardown.
        context->setAppCoordinator(nullptr);
        coordinator.reset();
        AppUICoordinatorTest::TearDown();
    }

    /// Runs the cold start up to the app UI step, whose screen has loaded.
    std::shared_ptr<CommunityHybridViewController> startUp() {
        // With the earlier steps ending at once, the chain runs straight to the app UI step, which
        // then waits for its bootstrap.
        coordinator->executeColdStartFlow();
        testsupport::pump();
        EXPECT_EQ(steps->made.size(), 1u);
        // Null when no step was made, or when the coordinator has already dropped it.
        const auto appUI = steps->made.empty() ? nullptr : steps->made.back().lock();
        EXPECT_TRUE(appUI);
        // The app UI step is the chain's active step while it waits for the bootstrap.
        EXPECT_EQ(coordinator->activeFlowCoordinator(), appUI);
        auto screen = appUI ? std::dynamic_pointer_cast<CommunityHybridViewController>(appUI->communityViewController())
                            : nullptr;
        EXPECT_TRUE(screen);
        if (screen) {
            EXPECT_TRUE(settled({screen->webView()}));
        }
        return screen;
    }

    /// The app-UI step the chain made last, while it lives.
    std::shared_ptr<AppUICoordinator> latestStep() const {
        // Returns null once the coordinator has dropped the step; the weak pointer does not keep
        // it alive.
        return steps->made.empty() ? nullptr : steps->made.back().lock();
    }

    /// A sign-in or sign-out (the SDK's notification) runs the chain's tail
    /// again; returns the new app-UI step's screen once it has loaded.
    std::shared_ptr<CommunityHybridViewController> restartWith(const char* notification) {
        const auto before = steps->made.size();
        // The notification makes the coordinator run the tail of the chain again, which makes
        // exactly one new app UI step.
        context->notificationCenter->post(notification);
        testsupport::pump();
        EXPECT_EQ(steps->made.size(), before + 1);
        const auto appUI = latestStep();
        EXPECT_TRUE(appUI);
        auto screen = appUI ? std::dynamic_pointer_cast<CommunityHybridViewController>(appUI->communityViewController())
                            : nullptr;
        EXPECT_TRUE(screen);
        if (screen) {
            EXPECT_TRUE(settled({screen->webView()}));
        }
        return screen;
    }

    /// The chevron a community screen shows at the left of its bar.
    static void tapChevron(platform::ui::ViewController& screen) {
        // The chevron is the first left bar item. The assertions return only from this helper and
        // mark the test as failed.
        const auto& items = screen.navigationItem().leftBarButtonItems;
        ASSERT_FALSE(items.empty());
        ASSERT_TRUE(items.front()->action);
        items.front()->action();
    }

    std::shared_ptr<QuickSteps> steps = std::make_shared<QuickSteps>();
    std::shared_ptr<AppCoordinator> coordinator;
};

using Stack = std::vector<std::shared_ptr<platform::ui::ViewController>>;

/// The toasts shown on the controller's view.
long toastsOn(platform::ui::ViewController& controller) {
    const auto view = controller.view();
    // Counts only `Toast` subviews placed directly on the controller's view.
    return std::ranges::count_if(view->subviews(), [](const auto& sub) { return std::dynamic_pointer_cast<Toast>(sub) != nullptr; });
}

TEST_F(AppUICoordinatorInTheAppTest, AHiddenScreensSplashFaultWaitsForThatScreenOrGoesWithIt) {
    // The fixture's sign-in; the bar preloads its other two tabs only for a signed-in user.
    signIn(); // the bar preloads its other tabs only for a signed-in user
    const auto screen = startUp();
    ASSERT_TRUE(screen);
    screen->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", threeMenuItems()}});
    testsupport::pump();
    const auto tabBar = shownTabBar();
    ASSERT_TRUE(tabBar);
    ASSERT_EQ(tabBar->viewControllers().size(), 3u);
    std::vector<std::shared_ptr<platform::web::WebView>> views;
    for (const auto& tab : tabBar->viewControllers()) {
        const auto community = std::dynamic_pointer_cast<CommunityHybridViewController>(tab);
        ASSERT_TRUE(community && community->isViewLoaded());
        views.push_back(community->webView());
    }
    ASSERT_TRUE(settled(views));
    // Taken from the bundle, so the advances below move exactly past the bootstrap timeout.
    const auto timeout = context->mainBundle->webAppBootstrapTimeout();

    // The preloaded tabs' pages never report their bootstrap; nobody looks at them.
    testsupport::advance(timeout);
    // Two faults, one for each preloaded tab. The first tab reported its bootstrap, so it has
    // none.
    ASSERT_EQ(context->faultManager->faults().size(), 2u);
    // Faults of tabs nobody is looking at produce no toast.
    EXPECT_EQ(toastsOn(*tabBar), 0);

    // A community sheet comes on screen over the bar: those faults are not its own.
    auto config = appConfig(context->appMode());
    ASSERT_TRUE(config);
    // The sheet gets its own start page, so its page, too, never reports a bootstrap.
    config->setStartPage(server.url("/s/sheet").absoluteString());
    config->setUnauthenticatedStartPage(server.url("/s/sheet").absoluteString());
    auto sheet = makeCommunityScreen(std::move(config));
    tabBar->present(sheet, false);
    ASSERT_TRUE(settled({sheet->webView()}));
    EXPECT_EQ(toastsOn(*tabBar), 0) << "no fault under the sheet";
    EXPECT_EQ(toastsOn(*sheet), 0);

    // The sheet's own page times out while it is up; then it is closed.
    testsupport::advance(timeout);
    // 2 + 1 = 3: the sheet's own timeout adds its fault while it is on screen.
    EXPECT_EQ(context->faultManager->faults().size(), 3u);
    const std::weak_ptr<CommunityHybridViewController> closed = sheet;
    tabBar->dismiss(false);
    // Drops the test's reference, so the sheet can be released once dismissed.
    sheet.reset();
    testsupport::pump();
    ASSERT_TRUE(closed.expired());

    // Selecting the second tab shows its fault; the third tab's waits for its turn.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    testsupport::pump();
    // Tab two's fault is shown as a toast. Of the three faults only tab three's remains: tab two's
    // is handled and the closed sheet's is dropped.
    EXPECT_EQ(toastsOn(*tabBar), 1);
    EXPECT_EQ(context->faultManager->faults().size(), 1u) << "the closed sheet's fault is dropped";
    ASSERT_TRUE(tabBar->simulateTapOnTab(2));
    testsupport::pump();
    // Selecting tab three shows its fault, and the list is empty.
    EXPECT_TRUE(context->faultManager->faults().empty());
}

TEST_F(AppUICoordinatorInTheAppTest, TheAppsScreenReplacesTheLoadingScreenSoNoBackLeadsToIt) {
    struct Case {
        const char* name;
        platform::Json message;
        bool tabBar;
    };
    const Case cases[] = {
        {"single screen", platform::Json::object(), false},
        {"tab bar", {{"data", threeMenuItems()}}, true},
    };
    // One cold start; each round's restart returns the next round's screen.
    auto screen = startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(screen);
        screen->webView()->postScriptMessage("webAppEventBootstrapDone", c.message);
        testsupport::pump();

        const auto shown = navigation->topViewController();
        // The stack holds only the shown controller, so the loading screen has left it.
        EXPECT_EQ(navigation->viewControllers(), Stack{shown}) << "the loading screen has left the stack";
        // The screen itself is on top only without a tab bar; otherwise the bar wraps it.
        EXPECT_EQ(shown == screen, !c.tabBar);
        EXPECT_FALSE(navigation->simulateBackTap()) << "the bar has no Back";
        // The chevron's action runs, yet after a second the stack is unchanged, because there is
        // nothing under the shown controller.
        tapChevron(*screen);
        testsupport::advance(1);
        EXPECT_EQ(navigation->viewControllers(), Stack{shown}) << "the screen's own chevron leads nowhere";

        // A sign-in shows the loading screen, alone, while the tail runs again.
        screen = restartWith(platform::veltrane::kVQNotificationUserDidLogIn);
        EXPECT_EQ(navigation->viewControllers(), Stack{root});
    }
}

TEST_F(AppUICoordinatorInTheAppTest, ASignInOrSignOutWhileThePushWaitsLeavesNothingOfTheEndedStep) {
    struct Case {
        const char* name;
        const char* notification;
        std::optional<platform::Json> data;
    };
    const Case cases[] = {
        {"sign-out, tab bar", platform::veltrane::kVQNotificationUserDidLogout, threeMenuItems()},
        {"sign-in, tab bar", platform::veltrane::kVQNotificationUserDidLogIn, threeMenuItems()},
        {"sign-out, single screen", platform::veltrane::kVQNotificationUserDidLogout, std::nullopt},
        {"sign-in, single screen", platform::veltrane::kVQNotificationUserDidLogIn, std::nullopt},
    };
    auto screen = startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(screen);
        // The step that will be ended by the sign-in or sign-out. It is called directly below,
        // even after it has ended.
        const auto ended = latestStep();
        ASSERT_TRUE(ended);
        navigation->present(platform::ui::ViewController::create(), false);
        testsupport::pump();
        // Something is presented, so this push would wait 0.3 s. The restart comes at 0.1 s,
        // inside that wait.
        ended->webAppDidBootstrap(screen, c.data);
        testsupport::advance(0.1);

        // Within the 0.3 s the push waits, the user signs in or out.
        const auto next = restartWith(c.notification);
        ASSERT_TRUE(next);
        // 0.1 + 0.3 = 0.4 s is past the ended step's deadline, yet the stack still holds only the
        // loading screen.
        testsupport::advance(0.3);
        EXPECT_EQ(navigation->viewControllers(), Stack{root}) << "the ended step pushed nothing";

        // The new chain shows its own screen, with nothing under it.
        latestStep()->webAppDidBootstrap(next, std::nullopt);
        testsupport::advance(0.3);
        EXPECT_EQ(navigation->viewControllers(), Stack{next});
        EXPECT_FALSE(navigation->simulateBackTap());
        // A second more shows that no late push from the ended step turns up.
        testsupport::advance(1);
        EXPECT_EQ(navigation->viewControllers(), Stack{next});

        // The next round starts from a chain that waits for its bootstrap.
        screen = restartWith(platform::veltrane::kVQNotificationUserDidLogIn);
    }
    // Waits, for up to five seconds, until no background activity is in flight before the fixture
    // tears down.
    testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
}

TEST_F(AppUICoordinatorInTheAppTest, TheCoordinatorAdoptsTheTabBarWhichTheTabsShowTheirFaultsAndToastsOn) {
    const auto screen = startUp();
    ASSERT_TRUE(screen);
    // Before the bootstrap the screen shows its faults and toasts on itself.
    EXPECT_EQ(screen->webAppViewController(), screen) << "the coordinator holds no screen yet";

    screen->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", threeMenuItems()}});
    testsupport::pump();

    const auto tabBar = shownTabBar();
    ASSERT_TRUE(tabBar);
    ASSERT_TRUE(coordinator->communityViewController());
    // The coordinator now holds the tab bar as the app's community screen.
    EXPECT_EQ(&coordinator->communityViewController()->viewController(), tabBar.get());
    // The coordinator keeps no reference to the app UI step after it ends.
    EXPECT_TRUE(steps->made.front().expired()) << "the step is dropped at its end";
    // The launch-action step that follows ends with the first page load.
    screen->webView()->postScriptMessage("webAppEventPageLoadDone", platform::Json::object());
    testsupport::pump();
    EXPECT_EQ(infoLines("AppCoordinator: App Flow Completed."), 1);

    // Every tab shows its faults and toasts on the tab bar the user sees.
    for (const auto& tab : tabBar->viewControllers()) {
        const auto community = std::dynamic_pointer_cast<CommunityHybridViewController>(tab);
        ASSERT_TRUE(community);
        // Each tab, including the preloaded ones, shows faults and toasts on the tab bar the user
        // sees, not on itself.
        EXPECT_EQ(community->webAppViewController(), tabBar);
    }

    // A later login screen is no business of the ended step.
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserWillShowAuthView);
    EXPECT_EQ(infoLines(kAuthenticationRequired), 0);
    EXPECT_EQ(shownTabBar(), tabBar);
}

TEST_F(AppUICoordinatorInTheAppTest, TheLoginScreenEndsTheChainWithoutAScreenUntilTheSignIn) {
    const auto screen = startUp();
    ASSERT_TRUE(screen);
    const std::weak_ptr<CommunityHybridViewController> made = screen;

    // The login screen ends the app UI step with `requiresAuthentication`. Nothing follows it in
    // the chain until a sign-in runs the tail again.
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserWillShowAuthView);
    testsupport::pump();

    EXPECT_EQ(infoLines(kAuthenticationRequired), 1);
    // No step is active, and the coordinator holds no community screen.
    EXPECT_EQ(coordinator->activeFlowCoordinator(), nullptr);
    EXPECT_EQ(coordinator->communityViewController(), nullptr);
    EXPECT_TRUE(steps->made.front().expired());
    // The loading screen stays on top; the step's screen was never pushed.
    EXPECT_EQ(navigation->topViewController(), root);
    // The chain ended early, so its completion line is not logged.
    EXPECT_EQ(infoLines("AppCoordinator: App Flow Completed."), 0);
}

} // namespace
