/*
 * Tests for SwitchCommunityCoordinator, the step that runs a pending community switch only when
 * the "shouldSwitchCommunity" flag is raised. When it runs, it stops sign-in, resets the SDK's
 * login hosts, deletes the old site's stored files, reads the URL rules again, signs the user out
 * and lowers the flag. When the flag is not raised, it ends at once with
 * switchCommunityNotRequired. The first fixture builds a Context whose account manager and
 * login-host storage write into one shared Calls list, so a test can compare the exact order of
 * effects; run() starts a fresh step and returns the completions received before start() returned.
 * The second fixture uses the SDK's own account manager and an AppCoordinator with a recording
 * StepFactory to check the real logout notifications and the cold-start chain.
 */
#include "VellicorApp/Switching/SwitchCommunityCoordinator.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Community/VQSDKLoginHostStorageAdapter.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/KeyValueStore.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLoginHostStorage.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using platform::veltrane::VQSDKLoginHost;
using platform::veltrane::VQSDKLoginHostStorage;
using platform::veltrane::VQSDKWindowManager;
using Calls = std::vector<std::string>;

namespace {

// User-defaults key the step reads; true means a switch is pending, and each test that runs the
// switch checks it is false afterwards.
constexpr const char* kSwitchKey = "shouldSwitchCommunity";
// Logged by the base coordinator when the step ends with switchCommunityNotRequired; the app log
// persists across loop iterations, so tests compare counts before and after a run.
constexpr const char* kNotRequiredLine =
    "BaseFlowCoordinator: [SwitchCommunityCoordinator] Completed. Error: No community switch is needed.";

/// An account manager that writes the step's calls into a shared list.
class RecordingAccounts : public hybridtest::FakeUserAccountManager {
public:
    // The log is shared with RecordingLoginHosts, so calls to both objects interleave in one list
    // in the order they happened.
    explicit RecordingAccounts(std::shared_ptr<Calls> log) : log_(std::move(log)) {}
    void stopCurrentAuthentication(std::function<void(bool)> completion) override {
        log_->push_back("stopCurrentAuthentication");
        FakeUserAccountManager::stopCurrentAuthentication(std::move(completion));
    }
    void setLoginHost(std::string value) override {
        log_->push_back("setLoginHost " + value);
        FakeUserAccountManager::setLoginHost(std::move(value));
    }
    void logout() override {
        log_->push_back("logout");
        FakeUserAccountManager::logout();
    }

private:
    std::shared_ptr<Calls> log_;
};

/// The SDK's stored login hosts, with every call written into the shared list.
class RecordingLoginHosts : public LoginHostProvider {
public:
    // Forwards to the adapter over the SDK's shared storage, so storedHosts() sees the real effect
    // of each recorded call.
    explicit RecordingLoginHosts(std::shared_ptr<Calls> log)
        : log_(std::move(log)), real_(VQSDKLoginHostStorageAdapter::create(VQSDKLoginHostStorage::sharedInstance())) {}
    void removeAllLoginHosts() override {
        log_->push_back("removeAllLoginHosts");
        real_->removeAllLoginHosts();
    }
    void resetDefaultLoginHosts() override {
        log_->push_back("resetDefaultLoginHosts");
        real_->resetDefaultLoginHosts();
    }
    void add(const VQSDKLoginHost& host) override {
        log_->push_back("add " + host.host);
        real_->add(host);
    }
    void addSandboxLoginHost() override {
        log_->push_back("addSandboxLoginHost");
        real_->addSandboxLoginHost();
    }

private:
    std::shared_ptr<Calls> log_;
    std::shared_ptr<VQSDKLoginHostStorageAdapter> real_;
};

/// The stored hosts' names, in order.
std::vector<std::string> storedHosts() {
    std::vector<std::string> hosts;
    for (const auto& host : VQSDKLoginHostStorage::sharedInstance()->loginHosts()) hosts.push_back(host.host);
    return hosts;
}

/// The messages of the app's info lines, without their "<type>: ".
std::vector<std::string> infoLines() { return apptest::appLogTexts("INFO"); }

class SwitchCommunityCoordinatorTest : public apptest::AppTest {
protected:
    void SetUp() override { install(apptest::FakeBundle::sample()); }
    // The window manager and windows are process-wide, so they are reset here; loops that call
    // TearDown then SetUp rely on this to start each case clean.
    void TearDown() override {
        VQSDKWindowManager::resetForTesting();
        platform::ui::Window::resetAll();
        AppTest::TearDown();
    }

    // Builds a fresh context on top of the AppContext stack and clears the shared log, so only
    // calls made after this installation are compared; it also replaces accounts, so signIn() must
    // come after any reinstall.
    void install(std::shared_ptr<apptest::FakeBundle> bundle) {
        this->bundle = bundle;
        calls->clear();
        accounts = std::make_shared<RecordingAccounts>(calls);
        Context::Dependencies dependencies;
        dependencies.userAccountManager = accounts;
        dependencies.userDefaults = UserDefaultsStore::standard();
        dependencies.mainBundle = std::move(bundle);
        dependencies.sessionID = "session";
        dependencies.notificationCenter = platform::NotificationCenter::create();
        dependencies.loginHostStorage = std::make_shared<RecordingLoginHosts>(calls);
        context = Context::create(std::move(dependencies));
        AppContext::setStackForTesting({context});
        Logger::configureLogLevel();
    }
    /// The preview edition over the sample package.
    void installPreviewEdition() {
        auto preview = apptest::FakeBundle::sample();
        // Marks the package as the preview edition through the info key the app reads.
        preview->info["YarrowinAppType"] = "preSale";
        install(preview);
    }
    void withoutSandboxHost() {
        auto edited = apptest::FakeBundle::sample();
        // Without this key the step still calls addSandboxLoginHost, but no sandbox host ends up
        // stored, as the "no sandbox" cases expect.
        edited->info.erase("SandboxLoginHost");
        install(edited);
    }

    // Giving the fake a user is what makes context->isUserLoggedIn() true.
    void signIn() { accounts->user = hybridtest::makeAccount(); }
    void raiseFlag() { context->userDefaults->setBool(kSwitchKey, true); }
    /// Three hosts the user had in the list before the switch.
    static void storeThreeHosts() {
        // Empties the shared storage by removing index 0 until nothing is left, then stores
        // exactly these three hosts in order.
        const auto storage = VQSDKLoginHostStorage::sharedInstance();
        while (storage->numberOfLoginHosts() > 0) storage->removeLoginHostAtIndex(0);
        for (const char* host : {"old.example.test", "other.example.test", "custom.example.test"}) {
            storage->addLoginHost(VQSDKLoginHost(host, host, true));
        }
    }
    /// A file in a folder of Application Support.
    static std::filesystem::path writeSupportFile(const std::string& folder, const std::string& name,
                                                  const std::string& text = "{}") {
        // The first Application Support URL is taken as the root, so a folder of "." places the
        // file at that root.
        const auto directory =
            platform::FileManager::defaultManager().urls(platform::SearchPathDirectory::applicationSupport).front();
        const auto path = directory.filePath() / folder / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the path is returned.
        std::ofstream(path) << text;
        return path;
    }

    /// Starts a new step and returns what its completion received, once
    /// execute() has returned (nothing is pumped).
    std::vector<std::optional<FlowCoordinatorError>> run(AppMode mode = AppMode::normal) {
        // The step is kept in the fixture so it stays alive after start(); a result of size 1
        // means the step ended before start() returned.
        step = SwitchCommunityCoordinator::create(mode);
        std::vector<std::optional<FlowCoordinatorError>> received;
        step->start([&received](const std::optional<FlowCoordinatorError>& error) { received.push_back(error); });
        return received;
    }

    // Created once per fixture object and cleared by install(), so reinstalling in a loop resets
    // it.
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<RecordingAccounts> accounts;
    std::shared_ptr<apptest::FakeBundle> bundle;
    std::shared_ptr<Context> context;
    std::shared_ptr<SwitchCommunityCoordinator> step;
};

// Nothing pending ------------------------------------------------------------------

TEST_F(SwitchCommunityCoordinatorTest, WithoutAPendingSwitchItEndsAtOnceAndTouchesNothing) {
    // An absent flag and a flag stored as false must both count as no pending switch.
    for (const bool flagStored : {false, true}) {
        SCOPED_TRACE(flagStored ? "flag stored as false" : "flag absent");
        // The framework has already called SetUp, so each iteration tears down first to start from
        // a clean context.
        TearDown();
        SetUp();
        if (flagStored) context->userDefaults->setBool(kSwitchKey, false);
        signIn();
        storeThreeHosts();
        const auto hostsBefore = storedHosts();
        const auto tabBar = writeSupportFile("NativeNavigation", "TabBarConfigModel.json");
        const auto rules = writeSupportFile("URLManagement", "ManagedURLsConfigModel.json");
        // An empty rule set is installed so that any reread by the step would show up as an
        // inequality with rulesBefore.
        const auto rulesBefore = RuntimeManagedURLs::empty();
        context->setManagedURLs(rulesBefore);
        bool loginCallback = false;
        // Only the login callback is set; posting the login notification later proves the step
        // left the observer's callbacks in place.
        context->authenticationObserver->configure([&loginCallback] { loginCallback = true; }, nullptr);
        // Counted first because earlier iterations leave the same line in the log.
        const auto notRequiredBefore = std::ranges::count(infoLines(), kNotRequiredLine);

        const auto received = run();

        ASSERT_EQ(received.size(), 1u) << "it ends once, before execute() returns";
        ASSERT_TRUE(received[0]);
        EXPECT_EQ(received[0]->kind(), FlowCoordinatorError::Case::switchCommunityNotRequired);
        EXPECT_EQ(*calls, Calls{}) << "no sign-in stopped, no host changed, nobody signed out";
        EXPECT_EQ(storedHosts(), hostsBefore);
        EXPECT_TRUE(std::filesystem::exists(tabBar));
        EXPECT_TRUE(std::filesystem::exists(rules));
        EXPECT_EQ(context->managedURLs(), rulesBefore);
        EXPECT_TRUE(context->isUserLoggedIn());
        // A flag stored as false stays false, and an absent one also reads as false.
        EXPECT_FALSE(context->userDefaults->boolForKey(kSwitchKey));
        context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
        EXPECT_TRUE(loginCallback) << "the observer's callbacks stay";
        EXPECT_EQ(std::ranges::count(infoLines(), "SwitchCommunityCoordinator: Switching community"), 0);
        EXPECT_EQ(std::ranges::count(infoLines(), kNotRequiredLine), notRequiredBefore + 1);
    }
}

// A pending switch -----------------------------------------------------------------

TEST_F(SwitchCommunityCoordinatorTest, APendingSwitchRunsItsEffectsInOrderAndLowersTheFlag) {
    struct Case {
        const char* name;
        bool signedIn;
        bool sandboxConfigured;
        bool modeHasHost; // the normal edition's configured host, or the preview edition without a site
        Calls expectedCalls;
        std::vector<std::string> expectedHosts; // empty: the stored hosts stay as they were
    };
    // The host reset when the mode has a login host: clear the list, add the community host, ask
    // for the sandbox host (which adds nothing when none is configured), then point the account
    // manager at the community host.
    const Calls reset = {"removeAllLoginHosts", "add community.example.test", "addSandboxLoginHost",
                         "setLoginHost community.example.test"};
    // Takes calls by value and appends more to that copy, so the shared pieces above are never
    // changed.
    const auto with = [](Calls calls, const Calls& more) {
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    const Calls start = {"stopCurrentAuthentication"};
    const Calls signOut = {"logout"};
    const std::vector<std::string> both = {"community.example.test", "sandbox.example.test"};
    const std::vector<std::string> modeOnly = {"community.example.test"};
    // With no mode host there is no reset at all, and a signed-in user always gets a trailing
    // logout after the reset.
    const Case cases[] = {
        {"signed out, sandbox, host", false, true, true, with(start, reset), both},
        {"signed out, no sandbox, host", false, false, true, with(start, reset), modeOnly},
        {"signed out, no host", false, true, false, start, {}},
        {"signed in, sandbox, host", true, true, true, with(with(start, reset), signOut), both},
        {"signed in, no sandbox, host", true, false, true, with(with(start, reset), signOut), modeOnly},
        {"signed in, no host", true, true, false, with(start, signOut), {}},
        {"signed in, no sandbox, no host", true, false, false, with(start, signOut), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Reinstalling replaces the context and accounts, so this must run before signIn() and the
        // host setup below.
        if (!c.sandboxConfigured) withoutSandboxHost();
        if (c.signedIn) signIn();
        storeThreeHosts();
        const auto hostsBefore = storedHosts();
        // Preset so the final check shows whether setLoginHost ran: it stays old.example.test when
        // the mode has no host.
        accounts->host = "old.example.test";
        int callbacks = 0;
        // Both callbacks share one counter; after the two posts it reads 2 if the callbacks
        // survived and 0 if the step cleared them.
        context->authenticationObserver->configure([&callbacks] { ++callbacks; }, [&callbacks] { ++callbacks; });
        raiseFlag();

        // The preview edition without a selected site has no login host.
        const auto received = run(c.modeHasHost ? AppMode::normal : AppMode::yarrowin);

        ASSERT_EQ(received.size(), 1u) << "it ends once, before execute() returns";
        EXPECT_FALSE(received[0]) << "no error";
        EXPECT_EQ(*calls, c.expectedCalls);
        // An empty expectation stands for the three hosts stored before the run.
        EXPECT_EQ(storedHosts(), c.expectedHosts.empty() ? hostsBefore : c.expectedHosts);
        EXPECT_EQ(accounts->host, c.modeHasHost ? "community.example.test" : "old.example.test");
        EXPECT_FALSE(context->userDefaults->boolForKey(kSwitchKey)) << "the flag is lowered";
        // Holds in every case, because the signed-out cases start without a user.
        EXPECT_FALSE(context->isUserLoggedIn());
        // A signed-in user is signed out with both callbacks cleared; nobody
        // signed in leaves them in place.
        context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
        context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogout);
        EXPECT_EQ(callbacks, c.signedIn ? 0 : 2);
    }
}

TEST_F(SwitchCommunityCoordinatorTest, ItsLogLinesComeInOrderAndItRunsOncePerRaisingOfTheFlag) {
    // The flag is raised once and the step is run twice: the first run lowers it, so the second
    // finds nothing pending.
    raiseFlag();
    ASSERT_EQ(run().size(), 1u);
    ASSERT_EQ(run().size(), 1u);

    const auto lines = infoLines();
    const std::vector<std::string> expected = {
        "BaseFlowCoordinator: [SwitchCommunityCoordinator] Started.",
        "SwitchCommunityCoordinator: Switching community",
        "BaseFlowCoordinator: [SwitchCommunityCoordinator] Completed. Error: N/A",
        "BaseFlowCoordinator: [SwitchCommunityCoordinator] Started.",
        kNotRequiredLine,
    };
    std::vector<std::string> ours;
    // Keeps the base coordinator's lines as well as the step's own, because they name the step in
    // brackets.
    std::ranges::copy_if(lines, std::back_inserter(ours),
                         [](const std::string& line) { return line.find("SwitchCommunityCoordinator") != std::string::npos; });
    EXPECT_EQ(ours, expected);
    // A second stopCurrentAuthentication would mean the lowered flag was ignored.
    EXPECT_EQ(std::ranges::count(*calls, "stopCurrentAuthentication"), 1) << "the second run did nothing";
}

TEST_F(SwitchCommunityCoordinatorTest, TheOldSitesTabBarAndEditedRulesAreDeletedAndOtherFilesKept) {
    const auto tabBar = writeSupportFile("NativeNavigation", "TabBarConfigModel.json");
    const auto rules = writeSupportFile("URLManagement", "ManagedURLsConfigModel.json");
    const auto extraRule = writeSupportFile("URLManagement", "other.json");
    // A site model for a different host, encoded below as the selected site's stored file.
    const auto site = CommunityConfigModel::create(platform::Url::parse("https://other.example.test"),
                                                   platform::Url::parse("https://other.example.test/s/").value(),
                                                   std::nullopt, true, false);
    // Written at the Application Support root, beside the per-feature folders that the step
    // empties.
    const auto selectedSite = writeSupportFile(".", "normalConfigModel.json", site->encode().dump());
    raiseFlag();

    ASSERT_EQ(run().size(), 1u);

    EXPECT_FALSE(std::filesystem::exists(tabBar));
    EXPECT_FALSE(std::filesystem::exists(rules));
    // Every file under URLManagement goes, not only the known rules file.
    EXPECT_FALSE(std::filesystem::exists(extraRule));
    EXPECT_TRUE(std::filesystem::is_directory(tabBar.parent_path())) << "the folders stay";
    EXPECT_TRUE(std::filesystem::exists(selectedSite)) << "the new site is kept";
}

TEST_F(SwitchCommunityCoordinatorTest, TheURLRulesAreReadAgainAfterTheStoredCopyIsGone) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview edition" : "normal edition");
        TearDown();
        SetUp();
        // Reinstalls as the preview edition, which the run below pairs with AppMode::yarrowin.
        if (preview) installPreviewEdition();
        // The user's edited rules of the old site, stored and in use.
        const RuntimeManagedURLs edited({"https://external.example.test"}, {"/browser"}, {}, {"/topic", "/guides"},
                                        "ExternalBrowser");
        // The edited rules are both persisted and set on the context, so the test can show that
        // both the stored copy and the in-use copy are replaced.
        EXPECT_TRUE(ManagedURLsPersistentStore().updateManagedURLs(edited));
        ASSERT_TRUE(ManagedURLsPersistentStore().managedURLs());
        context->setManagedURLs(std::make_shared<RuntimeManagedURLs>(edited));
        raiseFlag();

        ASSERT_EQ(run(preview ? AppMode::yarrowin : AppMode::normal).size(), 1u);

        // After the switch, the context holds rules read again, not the edited ones.
        const auto rules = context->managedURLs();
        ASSERT_TRUE(rules);
        EXPECT_FALSE(ManagedURLsPersistentStore().managedURLs()) << "the stored copy is gone";
        if (preview) {
            // The preview edition gets an empty editable rule set with the in-app browser as the
            // default.
            EXPECT_TRUE(std::dynamic_pointer_cast<RuntimeManagedURLs>(rules)) << "editable";
            EXPECT_EQ(rules->totalCount(), 0u);
            EXPECT_EQ(rules->defaultBehavior(), "InAppBrowser");
        } else {
            // The app configuration's rules.
            EXPECT_EQ(rules->withinApp(), std::vector<std::string>{"/topic"});
            EXPECT_EQ(rules->totalCount(), 1u);
            EXPECT_EQ(rules->defaultBehavior(), "InAppBrowser");
        }
    }
}

TEST_F(SwitchCommunityCoordinatorTest, TheMainWindowIsBroughtForwardOnlyWhenAnotherWindowIsActive) {
    enum class Setup { noWindows, mainHidden, authPresented, namedPresented, authWithoutMain };
    struct Case {
        const char* name;
        Setup setup;
        bool mainPresented;
    };
    const Case cases[] = {
        {"no windows at all", Setup::noWindows, false},
        {"the main window is the active one (hidden, and stays so)", Setup::mainHidden, false},
        {"the sign-in window is active", Setup::authPresented, true},
        {"a named window is active", Setup::namedPresented, true},
        {"an active window but no main window", Setup::authWithoutMain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const auto manager = VQSDKWindowManager::sharedManager();
        std::shared_ptr<platform::ui::Window> mainWindow;
        std::shared_ptr<platform::veltrane::VQSDKWindowContainer> other;
        // Every case except noWindows gives the manager a main window.
        if (c.setup != Setup::noWindows) {
            mainWindow = platform::ui::Window::create();
            manager->setMainUIWindow(mainWindow);
        }
        if (c.setup == Setup::authPresented || c.setup == Setup::authWithoutMain) other = manager->authWindow();
        if (c.setup == Setup::namedPresented) other = manager->createNewNamedWindow("picker");
        if (other) other->presentWindow();
        // The main window is dropped only after the sign-in window is presented, leaving an active
        // window with no main window to bring forward.
        if (c.setup == Setup::authWithoutMain) manager->setMainUIWindow(nullptr);
        // Lets queued window work settle before the active window is recorded.
        testsupport::pump();
        const auto activeBefore = manager->activeWindow();
        raiseFlag();

        ASSERT_EQ(run().size(), 1u);
        // Bringing the main window forward may be queued, so the queue is pumped before checking.
        testsupport::pump();

        if (c.mainPresented) {
            EXPECT_EQ(manager->activeWindow(), manager->mainWindow());
            EXPECT_TRUE(mainWindow->isShown());
            EXPECT_TRUE(mainWindow->isKeyWindow());
        } else {
            // When nothing is brought forward, the active window is unchanged and a main window
            // that exists stays hidden.
            EXPECT_EQ(manager->activeWindow(), activeBefore);
            if (mainWindow) {
                EXPECT_FALSE(mainWindow->isShown());
            }
        }
        if (c.setup == Setup::authWithoutMain) {
            EXPECT_TRUE(other->window()->isKeyWindow()) << "the sign-in window stays";
        }
    }
}

// With the SDK's own account manager ------------------------------------------------

/// A step that ends at once, or, held, never.
class PlainStep : public BaseFlowCoordinator {
public:
    // A held step never calls complete(), so a chain that reaches it stops there.
    explicit PlainStep(bool held) : held_(held) {}

protected:
    void execute() override {
        if (!held_) complete(std::nullopt);
    }

private:
    const bool held_;
};

/// The app's own switch step between steps that end at once; the chain stops
/// in the bootstrap. Records the kinds of step it made.
class SwitchChainSteps : public AppCoordinator::StepFactory {
public:
    using StepPtr = AppCoordinator::StepPtr;
    using ScreenPtr = AppCoordinator::ScreenPtr;
    using NavigationControllerPtr = AppCoordinator::NavigationControllerPtr;

    StepPtr eula() override { return make("eula", false); }
    StepPtr preBootstrapLaunchAction(std::shared_ptr<LaunchActionable>) override { return make("preBootstrap", false); }
    StepPtr customDomain(AppMode) override { return make("customDomain", false); }
    // Returns the app's real switch step from the base factory and records that it was made.
    StepPtr switchCommunity(AppMode appMode) override {
        made.push_back("switchCommunity");
        return StepFactory::switchCommunity(appMode);
    }
    // Held, so a cold start stops at the bootstrap and any later step must have been started by
    // some other path.
    StepPtr bootstrap(AppMode, bool) override { return make("bootstrap", true); }
    // Held as well; its appearance in made after the switch shows that the coordinator's sign-in
    // callback started it.
    StepPtr userAccessPermissions(const NavigationControllerPtr&) override { return make("permissions", true); }
    StepPtr appUI(const NavigationControllerPtr&, const ScreenPtr&, AppMode) override { return make("appUI", true); }
    StepPtr launchAction(std::shared_ptr<LaunchActionable>, const ScreenPtr&) override {
        return make("launchAction", true);
    }

    std::vector<std::string> made;

private:
    // Records the kind before building the step, so made lists steps in creation order.
    StepPtr make(const std::string& kind, bool held) {
        made.push_back(kind);
        return std::make_shared<PlainStep>(held);
    }
};

/// A context over the SDK's account manager, which posts its logout
/// notifications (will-logout, then did-logout) before logout() returns.
class SwitchCommunityCoordinatorSignOutTest : public apptest::AppTest {
protected:
    // The installed context uses the SDK's account manager, whose logout posts its notifications
    // before returning.
    void SetUp() override {
        context = apptest::installContext();
        Logger::configureLogLevel();
    }
    void TearDown() override {
        // The sign-out logs a marker, stored on a worker queue that reads the context.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        // Clears the signed-in user and the app coordinator so that neither reaches the next test.
        context->userAccountManager->setCurrentUserAccount(nullptr);
        context->setAppCoordinator(nullptr);
        VQSDKWindowManager::resetForTesting();
        AppTest::TearDown();
    }
    std::shared_ptr<Context> context;
};

TEST_F(SwitchCommunityCoordinatorSignOutTest, TheSDKsLogoutNotificationsReachNoCallback) {
    apptest::signIn(*context);
    Calls heard;
    context->authenticationObserver->configure([&heard] { heard.push_back("didLogin"); },
                                               [&heard] { heard.push_back("didLogout"); });
    context->userDefaults->setBool(kSwitchKey, true);
    const auto step = SwitchCommunityCoordinator::create(AppMode::normal);
    int completions = 0;

    step->start([&completions](const std::optional<FlowCoordinatorError>& error) {
        EXPECT_FALSE(error);
        ++completions;
    });

    // The completion runs once, synchronously, with no error, even though the SDK posted
    // notifications during logout.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(context->isUserLoggedIn()) << "the SDK signed the user out";
    const auto lines = infoLines();
    // The observer still handled the logout notification exactly once, yet neither callback fired,
    // so the step cleared them before signing out.
    EXPECT_EQ(std::ranges::count(lines, "AuthenticationObserver: Performing notification action after user logout."), 1)
        << "the observer heard the logout once";
    EXPECT_EQ(heard, Calls{}) << "with its callbacks cleared";
}

TEST_F(SwitchCommunityCoordinatorSignOutTest, NoPostAuthFlowFollowsTheSwitchsSignOutAndTheCallbacksComeBack) {
    apptest::signIn(*context);
    context->userDefaults->setBool(kSwitchKey, true);
    const auto steps = std::make_shared<SwitchChainSteps>();
    const auto coordinator =
        AppCoordinator::create(platform::ui::NavigationController::create(platform::ui::ViewController::create()), steps);
    context->setAppCoordinator(coordinator);

    // The chain runs eula, preBootstrap and customDomain, then the real switch step, and stops at
    // the held bootstrap.
    coordinator->executeColdStartFlow();
    // Runs queued main-thread work so that any extra flow scheduled by the sign-out would have
    // started before the checks.
    testsupport::pump();

    EXPECT_FALSE(context->isUserLoggedIn());
    EXPECT_EQ(std::ranges::count(infoLines(), "AuthenticationObserver: Performing notification action after user logout."),
              1);
    // A post-sign-out flow would have added steps beyond the bootstrap.
    EXPECT_EQ(steps->made,
              (std::vector<std::string>{"eula", "preBootstrap", "customDomain", "switchCommunity", "bootstrap"}))
        << "one chain, and no post-sign-out tail beside it";
    EXPECT_EQ(std::ranges::count(infoLines(), "SwitchCommunityCoordinator: Switching community"), 1);

    // Once the switch has ended the coordinator's callbacks are back.
    apptest::signIn(*context);
    context->notificationCenter->post(platform::veltrane::kVQNotificationUserDidLogIn);
    EXPECT_EQ(steps->made.back(), "permissions");
}

} // namespace
