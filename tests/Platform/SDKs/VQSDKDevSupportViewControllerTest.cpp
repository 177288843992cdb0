/*
 * Tests a developer-support dialog that lists the SDK manager's information pairs and actions and
 * is opened by a "dev-support" script event. Each test installs a scripted manager as the SDK's
 * shared manager, registers the dev-support commands on an EventDriver, and gives it a launcher
 * that puts a navigation controller over the plain screen `root` into a window. Tests run script
 * commands ("launch", "dev-support", "tap ...") and call settle() before checking what `root`
 * presents, because the event's work and the animations finish only then. The manager records the
 * presenter of every action request, so tests can check how often and for whom the dialog asked.
 * SetUp and TearDown both reset the shared manager, so no test sees another's manager.
 */
#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"

#include "Platform/SDKs/Veltrane/DevSupportEventCommands.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace platform::ui;
using namespace platform::veltrane;

namespace {

/// A manager that answers with what a test sets and records whom the actions were built for.
class ScriptedSDKManager : public VeltraneSDKManager {
public:
    // Built with `new` because the constructor is private, which std::make_shared could not reach.
    static std::shared_ptr<ScriptedSDKManager> create() {
        return std::shared_ptr<ScriptedSDKManager>(new ScriptedSDKManager);
    }
    // Returns the flat list as set; the dialog reads it as name, value, name, value, so an odd
    // last entry such as "Dangling" gets an empty value.
    std::vector<std::string> getDevSupportInfos() override { return infos; }
    std::string devInfoTitleString() override { return "Community Dev Info"; }
    std::vector<std::shared_ptr<VQSDKDevAction>> getDevActions(
        const std::shared_ptr<ViewController>& presentedViewController) override {
        // Each request is recorded, so builtFor.size() counts how many times a dialog asked for
        // actions, and each entry shows for which presenter.
        builtFor.push_back(presentedViewController);
        return actions;
    }

    // What the next requests return; a test may change these at any time, and only requests made
    // after the change see it.
    std::vector<std::string> infos;
    std::vector<std::shared_ptr<VQSDKDevAction>> actions;
    std::vector<std::shared_ptr<ViewController>> builtFor;

private:
    ScriptedSDKManager() = default;
};

class VQSDKDevSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before initializing, so the factory below is the one the SDK uses in this test.
        VeltraneSDKManager::resetForTesting();
        manager = ScriptedSDKManager::create();
        // The factory captures `this` and returns the fixture's `manager`, so setting `infos` and
        // `actions` after this call still reaches the SDK through the same shared pointer.
        VeltraneSDKManager::initializeSDK([this] { return manager; });
        manager->infos = {"SDK Version", "11.2.0", "BuildNumber", "CommunityHybridContainer/1.0.7", "Dangling"};
        // Both actions are test actions from action(); only the test that swaps in the SDK's own
        // actions gets a real "Show dev info".
        manager->actions = {action("Show dev info"), action("Logout")};
        registerDevSupportEventCommands(driver);
        // Nothing is built until a script runs "launch", so before that there is no window for
        // "dev-support" to open over.
        driver.launcher = [this] {
            auto window = Window::create();
            window->setRootViewController(NavigationController::create(root));
            delegate->setWindow(window);
            Application::shared().setDelegate(delegate);
            Application::shared().launch();
        };
    }
    void TearDown() override { VeltraneSDKManager::resetForTesting(); }

    // An action that records whether the dialog was still up when it ran.
    std::shared_ptr<VQSDKDevAction> action(const std::string& name) {
        // `name` is captured by value and the text records whether `root` still presents something
        // when the action runs; the tests expect " (dialog gone)", which shows that actions run
        // only after the dialog has closed.
        return VQSDKDevAction::create(name, [this, name] {
            ran.push_back(name + (root->presentedViewController() ? " (dialog up)" : " (dialog gone)"));
        });
    }

    // Lets the event's work and the presentation or dismissal animations finish.
    static void settle() {
        EventDriver::settle();
        testsupport::advance(1);
    }

    std::shared_ptr<VQSDKDevSupportViewController> shownDialog() const {
        // The dialog is presented inside a navigation controller, so the dialog is that
        // controller's top view controller. If either cast fails, the result is null, which is
        // what EXPECT_FALSE(shownDialog()) checks.
        auto navigation = std::dynamic_pointer_cast<NavigationController>(root->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<VQSDKDevSupportViewController>(navigation->topViewController())
                          : nullptr;
    }

    // Only keeps the window that the launcher hands it, so Application can find the window it
    // launches.
    class Delegate : public ApplicationDelegate {
    public:
        std::shared_ptr<Window> window() const override { return window_; }
        void setWindow(std::shared_ptr<Window> window) override { window_ = std::move(window); }

    private:
        std::shared_ptr<Window> window_;
    };

    std::shared_ptr<ScriptedSDKManager> manager;
    // gtest builds a fresh fixture for each test, so each test gets its own `root`.
    std::shared_ptr<ViewController> root = ViewController::create();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    EventDriver driver;
    // Filled by the actions from action() in the order they run; tests clear it before each case.
    std::vector<std::string> ran;
};

TEST_F(VQSDKDevSupportTest, TheDialogListsTheSharedManagersPairsAndActionsForItsPresenter) {
    // Created directly without a launch; creating it already asks the manager for actions with
    // `root` as the presenter.
    auto dialog = VQSDKDevSupportViewController::create(root);
    EXPECT_EQ(dialog->infoTitle(), "Community Dev Info");
    // Five info strings become three pairs: ("SDK Version", "11.2.0"), ("BuildNumber", ...), and
    // ("Dangling", "").
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"SDK Version", "11.2.0"}, {"BuildNumber", "CommunityHybridContainer/1.0.7"}, {"Dangling", ""}};
    EXPECT_EQ(dialog->infos(), pairs);
    ASSERT_EQ(dialog->actions().size(), 2u);
    EXPECT_EQ(dialog->actions()[1]->name(), "Logout");
    ASSERT_EQ(manager->builtFor.size(), 1u);
    EXPECT_EQ(manager->builtFor[0], root);

    // The lists are read once: a later change of the manager's answers does not reach an open dialog.
    manager->actions.clear();
    // The manager now has no actions, yet the table still shows two action rows: section 0 holds
    // the three pairs and section 1 holds the two actions read at creation.
    dialog->loadViewIfNeeded();
    dialog->tableView()->reloadData();
    EXPECT_EQ(dialog->tableView()->numberOfRows(0), 3);
    EXPECT_EQ(dialog->tableView()->numberOfRows(1), 2);
    // Row {0, 1} is the second pair, and its detail label shows the pair's value.
    EXPECT_EQ(dialog->tableView()->cellForRow({0, 1})->detailTextLabel()->text, "CommunityHybridContainer/1.0.7");
}

TEST_F(VQSDKDevSupportTest, AShakeReachesTheAppOnlyWhileItIsInFront) {
    ASSERT_TRUE(driver.execute("launch"));
    // In the background the event fails, with an error that names the cause and the next command
    // to run, and no actions are requested.
    Application::shared().enterBackground();
    const auto away = driver.execute("dev-support");
    ASSERT_FALSE(away);
    EXPECT_NE(away.error().find("the app does not feel the shake"), std::string::npos) << away.error();
    EXPECT_NE(away.error().find("Next: foreground"), std::string::npos) << away.error();
    settle();
    EXPECT_FALSE(shownDialog());
    EXPECT_TRUE(manager->builtFor.empty());

    Application::shared().enterForeground();
    ASSERT_TRUE(driver.execute("dev-support"));
    settle();
    EXPECT_TRUE(shownDialog());
}

TEST_F(VQSDKDevSupportTest, TheEventOpensTheDialogOverTheTopScreenOnce) {
    // Fails before "launch" because no window exists yet.
    EXPECT_FALSE(driver.execute("dev-support")) << "before the launch there is nothing to open it over";
    ASSERT_TRUE(driver.execute("launch"));
    ASSERT_TRUE(driver.execute("dev-support"));
    settle();
    auto dialog = shownDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(manager->builtFor.back(), root);

    ASSERT_TRUE(driver.execute("dev-support"));
    settle();
    // The second request does not rebuild the dialog: the same instance stays up and builtFor
    // still holds one entry.
    EXPECT_EQ(shownDialog(), dialog) << "a second request keeps the open dialog";
    EXPECT_EQ(manager->builtFor.size(), 1u);

    const auto screen = ScreenDump::render();
    // Each expected text is quoted as it appears in the screen dump: the title, the two section
    // headers, a pair, both actions and the Close button.
    for (const char* shown : {"\"Community Dev Info\"", "\"Info\"", "\"SDK Version\"", "\"11.2.0\"", "\"Actions\"",
                              "\"Show dev info\"", "\"Logout\"", "\"Close\""}) {
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    }
}

TEST_F(VQSDKDevSupportTest, ATappedActionRunsAfterTheDialogHasGoneAndOnlyOnce) {
    struct Case {
        const char* name;
        std::vector<const char*> taps;
        std::vector<std::string> ran;
        bool tapsOk;
    };
    // Each case lists the taps and the outcome: the entries `ran` must hold afterwards, and
    // whether every tap command succeeds.
    const Case cases[] = {
        {"an action", {"Logout"}, {"Logout (dialog gone)"}, true},
        {"close", {"Close"}, {}, true},
        {"an information row takes no taps", {"SDK Version"}, {}, false},
    };
    ASSERT_TRUE(driver.execute("launch"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        ASSERT_TRUE(driver.execute("dev-support"));
        settle();
        for (const char* tap : c.taps) {
            // A tap on an information row fails as a command, so `tapsOk` is false for that case.
            EXPECT_EQ(driver.execute(std::string("tap \"") + tap + "\"").has_value(), c.tapsOk);
        }
        settle();
        EXPECT_EQ(ran, c.ran);
        if (c.tapsOk) {
            EXPECT_FALSE(root->presentedViewController());
        } else {
            // After the refused tap the dialog is still up, so the test dismisses it itself to
            // leave `root` clear for the next case.
            root->dismiss(false);
            settle();
        }
    }

    // A second tap while the dialog closes does not run another action.
    ran.clear();
    ASSERT_TRUE(driver.execute("dev-support"));
    settle();
    auto table = shownDialog()->tableView();
    // Section 1 row 1 is "Logout". The select on row 0 right after it is refused because the
    // dialog is already closing, so only one action runs.
    ASSERT_TRUE(table->simulateSelectRow({1, 1}));
    EXPECT_FALSE(table->simulateSelectRow({1, 0}));
    settle();
    EXPECT_EQ(ran, std::vector<std::string>{"Logout (dialog gone)"});
}

TEST_F(VQSDKDevSupportTest, ShowDevInfoShowsTheInformationOverTheTopScreen) {
    // The SDK's own "Show dev info", reading this manager's title and pairs.
    manager->actions = manager->VeltraneSDKManager::getDevActions(root);
    ASSERT_FALSE(manager->actions.empty());
    ASSERT_EQ(manager->actions.front()->name(), "Show dev info");
    // The message joins each pair as "name: value" with newlines, and the dangling name keeps its
    // ": " with nothing after it.
    const std::string expected = "SDK Version: 11.2.0\nBuildNumber: CommunityHybridContainer/1.0.7\nDangling: ";
    ASSERT_TRUE(driver.execute("launch"));

    struct Case {
        const char* name;
        bool sheetOnTop;
    };
    for (const Case c : {Case{"over the app's screen", false}, Case{"over a sheet the screen presents", true}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ViewController> top = root;
        // In the sheet case the alert has to go over the sheet that `root` presents, not over
        // `root` itself; `top` names the screen expected to present it.
        if (c.sheetOnTop) {
            top = ViewController::create();
            root->present(top, false);
            settle();
        }
        ASSERT_TRUE(driver.execute("dev-support"));
        settle();
        ASSERT_TRUE(driver.execute("tap \"Show dev info\""));
        settle();
        const auto alert = std::dynamic_pointer_cast<AlertController>(top->presentedViewController());
        ASSERT_TRUE(alert) << ScreenDump::render();
        EXPECT_EQ(alert->title, "Community Dev Info");
        EXPECT_EQ(alert->message, expected);
        const auto screen = ScreenDump::render();
        EXPECT_NE(screen.find("BuildNumber: CommunityHybridContainer/1.0.7"), std::string::npos) << screen;

        ASSERT_TRUE(driver.execute("tap OK"));
        settle();
        EXPECT_FALSE(top->presentedViewController());
        // The sheet is dismissed so that the next case starts with nothing over `root`.
        if (c.sheetOnTop) {
            root->dismiss(false);
            settle();
        }
    }
}

TEST_F(VQSDKDevSupportTest, ShowDevInfoWithoutAScreenShowsNothing) {
    // No launch has happened, so there is no screen to show over and showDevInfo returns false.
    EXPECT_FALSE(VQSDKDevSupportViewController::showDevInfo("Community Dev Info", manager->infos));
    // The action itself says so in the SDK's log instead of failing.
    manager->VeltraneSDKManager::getDevActions(nullptr).front()->perform();
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(VQSDKDevSupportTest, NothingIsOfferedOverAGate) {
    ASSERT_TRUE(driver.execute("launch"));
    settle();
    // A gate's window (the lock, say) in front of the app's, key.
    auto gate = Window::create();
    // Level 1 puts the gate in front of the app's window, and makeKeyAndVisible makes it key; pump
    // lets that take effect before the event.
    gate->windowLevel = 1;
    gate->isGate = true;
    const auto gateRoot = ViewController::create();
    gate->setRootViewController(gateRoot);
    gate->makeKeyAndVisible();
    testsupport::pump();

    testing::internal::CaptureStdout();
    // Stdout is captured around the command alone, so `printed` holds only what the dev-support
    // command wrote.
    const auto offered = driver.execute("dev-support");
    const auto printed = testing::internal::GetCapturedStdout();
    // The command succeeds but presents nothing over either screen and prints why; the manager is
    // never asked for actions.
    ASSERT_TRUE(offered) << "not a failure of the script";
    settle();
    EXPECT_EQ(printed, "dev-support: not offered over a gate\n");
    EXPECT_FALSE(gateRoot->presentedViewController()) << "nothing over the gate's screen";
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(manager->builtFor.empty()) << "no actions were asked for";
    EXPECT_FALSE(VQSDKDevSupportViewController::showDevInfo("Community Dev Info", manager->infos));
    settle();
    EXPECT_FALSE(gateRoot->presentedViewController());

    // Once the gate has gone, the dialog opens over the app again.
    gate->setHidden(true);
    ASSERT_TRUE(driver.execute("dev-support"));
    settle();
    EXPECT_TRUE(shownDialog());
}

} // namespace
