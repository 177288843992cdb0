/*
 * Tests the app delegate by building it over an edited copy of the sample package and driving the
 * shared application through launch, activation, background and foreground, links, shortcuts and
 * identity-provider commands. The fixture's context maker injects a fake account manager and a
 * marker center that appends every marker it logs to `logged`, so tests can check markers and log
 * lines. The launch chain's steps come from `HeldSteps`, which makes `HeldStep`s that either
 * complete at once or wait for the test to call `end()`; the `passing` set must be chosen before
 * `launch()` makes the steps. `makeDelegate()` must run before `launch()`, and SetUp and TearDown
 * reset the process-wide application, registries and SDK state between tests.
 */
#include "VellicorApp/Shell/AppDelegate.hpp"

#include "VellicorApp/Community/ManagedURLs.hpp"
#include "VellicorApp/Core/BaseFlowCoordinator.hpp"
#include "VellicorApp/Core/FloatingActionButtonProviding.hpp"
#include "VellicorApp/Feedback/FeedbackEmailAction.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Instrumentation/AppSessionTracker.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Interface/LoadingViewController.hpp"
#include "VellicorApp/Core/ColdStartMarking.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"
#include "VellicorApp/Switching/SandboxCommunitySwitchAction.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

using namespace vellicor;
using platform::ui::Application;

namespace {

/// A step that starts and never ends by itself: the chain stays where it is
/// until the test ends the step, or its factory lets it pass at once.
class HeldStep : public BaseFlowCoordinator {
public:
    // `passes` is fixed here; `execute()` reads it to decide whether the step completes as soon as
    // the coordinator runs it.
    explicit HeldStep(bool passes) : passes_(passes) {}
    // Completes with no value, the same way a passing step does, so the coordinator moves on to
    // its next step. The tests call this to release a held gate such as the licence or permissions
    // step.
    void end() { complete(std::nullopt); }

protected:
    // When the step does not pass, this returns without completing, and the coordinator's chain
    // stops here until `end()` is called.
    void execute() override {
        if (passes_) complete(std::nullopt);
    }

private:
    // Constant for the step's life: a held step cannot later become a passing one, so tests change
    // `passing` before the step is made.
    const bool passes_;
};

/// Makes held steps in place of the real ones and records their kinds.
class HeldSteps : public AppCoordinator::StepFactory {
public:
    using StepPtr = AppCoordinator::StepPtr;
    using ScreenPtr = AppCoordinator::ScreenPtr;
    using NavigationControllerPtr = AppCoordinator::NavigationControllerPtr;

    // Each override ignores its arguments and returns `make` with a fixed kind name. Those names
    // are what `made`, `passing` and `current` use.
    StepPtr eula() override { return make("eula"); }
    StepPtr preBootstrapLaunchAction(std::shared_ptr<LaunchActionable>) override { return make("preBootstrap"); }
    StepPtr customDomain(AppMode) override { return make("customDomain"); }
    StepPtr switchCommunity(AppMode) override { return make("switchCommunity"); }
    // The mode and the flag are ignored: every bootstrap step is named "bootstrap", whatever it
    // was asked for.
    StepPtr bootstrap(AppMode, bool) override { return make("bootstrap"); }
    StepPtr userAccessPermissions(const NavigationControllerPtr&) override { return make("permissions"); }
    StepPtr appUI(const NavigationControllerPtr&, const ScreenPtr&, AppMode) override { return make("appUI"); }
    StepPtr launchAction(std::shared_ptr<LaunchActionable>, const ScreenPtr&) override { return make("launchAction"); }

    /// Every step up to the app's screens passes at once; the app-UI step holds.
    void passUpToTheAppUI() {
        // Assigns the whole set, so any earlier erasures are undone. Tests that hold one of these
        // kinds erase it after this call, for example "eula" in the licence case.
        passing = {"eula", "preBootstrap", "customDomain", "switchCommunity", "bootstrap", "permissions"};
    }
    /// The last step of that kind, while it lives.
    std::shared_ptr<HeldStep> current(const std::string& kind) { return latest[kind].lock(); }

    // One entry per factory call, in call order and with repeats, so a re-run of the chain's tail
    // shows up twice here.
    std::vector<std::string> made;
    /// Kinds of step that end as soon as they start.
    std::set<std::string> passing;

private:
    // `passing` is read at the moment the step is made, so a change after that affects only later
    // steps. The weak pointer replaces any earlier one of the same kind, so `current` gives the
    // newest.
    StepPtr make(const std::string& kind) {
        made.push_back(kind);
        auto step = std::make_shared<HeldStep>(passing.contains(kind));
        latest[kind] = step;
        return step;
    }
    // Weak pointers keep the test from holding steps alive; `current` returns null once the
    // coordinator has let go of the step, or for a kind never made, since `operator[]` inserts an
    // empty entry.
    std::map<std::string, std::weak_ptr<HeldStep>> latest;
};

/// An account manager whose identity-provider handling the test answers.
class IdentityProviderAccounts : public hybridtest::FakeUserAccountManager {
public:
    // Records every command before answering, so a refused command is still counted in `commands`.
    // Its completion is kept in `pending` for the test to call. The return value is whatever
    // `takesCommand` holds at that moment.
    bool handleIdentityProviderCommand(const platform::Url& url, const platform::Json&,
                                       platform::veltrane::VQAuthCompletion completion) override {
        // The absolute string is what the tests compare against `command.absoluteString()`.
        commands.push_back(url.absoluteString());
        // Whom the SDK would ask for consent: the user signed in as it takes the command.
        askedOf.push_back(user ? user->credentials()->userId.value_or("?") : "nobody");
        // Each call replaces the earlier completion, so only the newest command can be answered
        // through `pending`.
        pending = std::move(completion);
        return takesCommand;
    }
    // Tests set this to false to make the account manager refuse, for example for a URL of the
    // app's scheme that is not a command.
    bool takesCommand = true;
    std::vector<std::string> commands;
    // Holds the user ID, "?" when the signed-in user's credentials have none, or "nobody" when no
    // one is signed in as the command arrives.
    std::vector<std::string> askedOf;
    platform::veltrane::VQAuthCompletion pending;
};

/// The messages of the app's log lines at a level, without their "<type>: ".
std::vector<std::string> messages(const std::string& level) {
    // Keeps the log's order. Only lines whose level string matches exactly are taken.
    std::vector<std::string> found;
    for (const auto& line : apptest::appLogLines()) {
        if (line.level != level) continue;
        // The prefix is built from the line's own class name. For class "AppDelegate" and text
        // "AppDelegate: URL received: x", the result is "URL received: x". Text without that
        // prefix is kept whole.
        const auto prefix = line.className + ": ";
        found.push_back(line.text.starts_with(prefix) ? line.text.substr(prefix.size()) : line.text);
    }
    return found;
}

/// The info messages that start with `prefix`, prefix removed.
std::vector<std::string> infoLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& text : messages("INFO")) {
        if (text.starts_with(prefix)) found.push_back(text.substr(prefix.size()));
    }
    return found;
}

/// Where the storyboard test's dying children keep their files.
constexpr const char* kDeathSandboxVariable = "VELLICOR_APP_DELEGATE_DEATH_SANDBOX";

// Every test gets a fresh fake account manager, marker center and step factory from the field
// initialisers below. The gate test rebuilds these by hand between its cases.
class AppDelegateTest : public apptest::AppTest {
protected:
    void SetUp() override {
        // Registers the interface resources into a cleared registry so that
        // `Storyboard::named("Main")` in `launch()` can find the main storyboard.
        platform::ui::Storyboard::resetRegistry();
        registerInterfaceResources();
        // Resets the SDK manager so that the delegate's SDK set-up in `makeDelegate()` runs from
        // scratch; the first test checks `isInitialized()` afterwards.
        platform::veltrane::VeltraneSDKManager::resetForTesting();
    }
    // Unsets the sandbox variable that the death test sets, so a later death test sets it afresh
    // from its own sandbox.
    void TearDown() override {
        ::unsetenv(kDeathSandboxVariable);
        // The shared application, the default context maker, the storyboard registry and the SDK
        // window manager are process-wide. They are cleared here so no delegate, window or maker
        // carries into the next test.
        Application::shared().reset();
        AppContext::setDefaultContextMaker(nullptr);
        platform::ui::Storyboard::resetRegistry();
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        // The base TearDown runs last, after the app-level state built on top of it is gone.
        apptest::AppTest::TearDown();
    }

    /// Makes the delegate over a copy of the sample package, edited; the
    /// running context is built while the delegate sets up the SDK.
    void makeDelegate(const std::function<void(platform::Json&)>& editInfo = {}) {
        // `editInfo` may change or erase the package's info keys, such as "YarrowinAppType" or
        // "SandboxLoginHost", before the delegate reads them.
        const auto package = apptest::copyPackage(editInfo);
        platform::Bundle::setMainBundlePath(package);
        // Clears any context of an earlier case so that creating the delegate builds a new one
        // through the maker below.
        AppContext::resetForTesting();
        // The maker reads `accounts` and `markers` through `this` when it runs, not when it is
        // set, so a test that replaces `accounts` before this call gets the new fake in the
        // context.
        AppContext::setDefaultContextMaker([this, package] {
            ++contextsBuilt;
            return Context::create(apptest::launchDependencies(package, accounts, markers));
        });
        // The delegate is handed the held-step factory. Creating it builds the context once, which
        // the first test checks through `contextsBuilt`.
        delegate = AppDelegate::create(steps);
        Application::shared().setDelegate(delegate);
    }

    /// What the platform does at launch: the main storyboard's root in a
    /// window for the delegate, then the launch calls.
    void launch(std::shared_ptr<platform::ui::ViewController> root = nullptr) {
        // Without a given root, the main storyboard's initial controller is used: a navigation
        // controller whose first screen is the loading screen, as the wiring test checks.
        if (!root) root = platform::ui::Storyboard::named("Main")->instantiateInitialViewController();
        auto window = platform::ui::Window::create();
        window->setRootViewController(root);
        delegate->setWindow(window);
        // The window must be set on the delegate before the launch calls; the death test's "no
        // window" case calls `launch()` on the application without doing so.
        Application::shared().launch();
        // Runs queued work so that the loading screen loads and the coordinator asks for the first
        // step before the test looks.
        testsupport::pump();
    }

    std::vector<std::string> loggedNames() const {
        std::vector<std::string> names;
        // `rawValue` turns each marker's name into the string form the tests compare, such as
        // "OfflineLaunch".
        for (const auto& marker : logged) names.emplace_back(rawValue(marker->name()));
        return names;
    }
    /// The logged markers of that name.
    std::vector<std::shared_ptr<const KORVAMarker>> loggedNamed(KORVAMarkerName name) const {
        // Keeps the log's order, so `front()` is the first marker of that name.
        std::vector<std::shared_ptr<const KORVAMarker>> found;
        for (const auto& marker : logged) {
            if (marker->name() == name) found.push_back(marker);
        }
        return found;
    }
    /// Whether the app logged the line at the level (its text after "<type>: ").
    static bool loggedLine(const std::string& level, const std::string& text) {
        // Compares the whole message after the type prefix, not a part of it.
        const auto texts = messages(level);
        return std::ranges::find(texts, text) != texts.end();
    }

    std::shared_ptr<IdentityProviderAccounts> accounts = std::make_shared<IdentityProviderAccounts>();
    std::vector<std::shared_ptr<const KORVAMarker>> logged;
    // Every marker the center logs is appended to `logged`, in logging order. The lambda captures
    // `this`, so the center must not log after the fixture is gone.
    std::shared_ptr<KORVAMarkerCenter> markers =
        KORVAMarkerCenter::create([this](std::shared_ptr<const KORVAMarker> marker) { logged.push_back(marker); });
    std::shared_ptr<HeldSteps> steps = std::make_shared<HeldSteps>();
    std::shared_ptr<AppDelegate> delegate;
    // Counts calls to the context maker, one per context built.
    int contextsBuilt = 0;
};


// Creating the delegate alone, with no launch, is enough for the context, the SDK and the three
// launch markers.
TEST_F(AppDelegateTest, CreatingItBuildsTheContextInsideTheSDKSetUpAndOpensTheLaunchMarkersInOrder) {
    makeDelegate();
    EXPECT_EQ(contextsBuilt, 1);
    EXPECT_TRUE(platform::veltrane::VeltraneSDKManager::isInitialized());

    std::vector<std::string> created;
    // Each info line reads "Marker created: name: <name>, ..."; cutting at the first comma keeps
    // only the name. For "AppColdStart, type: ..." this gives "AppColdStart".
    for (const auto& line : infoLinesStartingWith("Marker created: name: ")) created.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(created, (std::vector<std::string>{"AppColdStart", "NativeLoad", "AppSession"}));
    std::vector<std::string> started;
    for (const auto& line : infoLinesStartingWith("Marker started: name: ")) started.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(started, (std::vector<std::string>{"AppColdStart", "NativeLoad", "AppSession"}));

    ASSERT_TRUE(delegate->coldStartID());
    ASSERT_TRUE(delegate->currentMarkerID());
    EXPECT_EQ(markers->getMarker(*delegate->coldStartID())->type(), KORVAMarkerType::performance);
    // The delegate's current marker is the native-load one, a page view, while the cold start is a
    // performance marker.
    EXPECT_EQ(markers->getMarker(*delegate->currentMarkerID())->type(), KORVAMarkerType::pageView);
    ASSERT_TRUE(delegate->appSessionTracker());
    EXPECT_EQ(delegate->appSessionTracker()->backgroundWaitTime(), 15'000.0);
    // There is no native load duration until the first activation closes that marker.
    EXPECT_FALSE(delegate->nativeLoadDuration());
}

TEST_F(AppDelegateTest, AnOfflineLaunchWithoutAUserLogsOfflineLaunchThenTheCommunitySelection) {
    // Offline must be set before the delegate and context are built.
    platform::Reachability::setOffline(true);
    makeDelegate();
    launch();

    const auto names = loggedNames();
    const auto offline = std::ranges::find(names, "OfflineLaunch");
    const auto selected = std::ranges::find(names, "CommunitySelected");
    ASSERT_NE(offline, names.end());
    ASSERT_NE(selected, names.end());
    // Both iterators point into the same vector, so this checks that OfflineLaunch was logged
    // before CommunitySelected.
    EXPECT_LT(offline, selected);
    const auto selection = loggedNamed(KORVAMarkerName::communitySelected).front();
    EXPECT_EQ(selection->type(), KORVAMarkerType::interaction);
    EXPECT_EQ(selection->attributes(),
              (platform::Json{{"isCommunitySelected", false}, {"orgID", "orgId:not_logged_in"}}));
}

TEST_F(AppDelegateTest, AnOnlineLaunchLogsNoOfflineMarkerAndReportsTheSignedInOrganization) {
    makeDelegate();
    auto account = platform::veltrane::VQUserAccount::create(apptest::sampleCredentials());
    auto idData = std::make_shared<platform::veltrane::VQIdData>();
    // The org ID given to the signed-in account is what the CommunitySelected marker must carry.
    idData->orgId = "00Dorg";
    account->setIdData(idData);
    // The user is set after the delegate is made but before the launch, which is when the markers
    // are logged.
    accounts->user = account;
    launch();

    EXPECT_TRUE(loggedNamed(KORVAMarkerName::offlineLaunch).empty());
    const auto selected = loggedNamed(KORVAMarkerName::communitySelected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->attributes()->at("orgID"), "00Dorg");
}

TEST_F(AppDelegateTest, LaunchingWiresTheCoordinatorToTheLoadingScreenAndStartsTheChain) {
    makeDelegate();
    launch();

    const auto context = AppContext::current();
    const auto coordinator = context->appCoordinator();
    ASSERT_TRUE(coordinator);
    // The window's root is the navigation controller from the main storyboard, and the coordinator
    // is given that same controller.
    const auto navigation =
        std::dynamic_pointer_cast<platform::ui::NavigationController>(delegate->window()->rootViewController());
    EXPECT_EQ(coordinator->navigationController(), navigation);
    const auto loading = std::dynamic_pointer_cast<LoadingViewController>(navigation->viewControllers().front());
    EXPECT_EQ(loading->delegate.lock(), coordinator);
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    // The loading screen loaded and asked for the cold start.
    EXPECT_EQ(steps->made, std::vector<std::string>{"eula"});
    EXPECT_TRUE(context->managedURLs());
    EXPECT_FALSE(context->floatingActionButtonProvider()) << "the normal edition has no floating button";
}

TEST_F(AppDelegateTest, ThePreviewEditionGetsItsFloatingButton) {
    // The "preSale" app type selects the preview edition.
    makeDelegate([](platform::Json& info) { info["YarrowinAppType"] = "preSale"; });
    launch();
    EXPECT_TRUE(AppContext::current()->floatingActionButtonProvider());
    EXPECT_TRUE(AppContext::current()->managedURLs()) << "empty rules when none are stored";
}

// Each case stops the process with the same message, whatever part of the expected shape is
// missing.
TEST_F(AppDelegateTest, AStoryboardOfAnotherShapeStopsTheApp) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::ui::ViewController>()> root;
    };
    const Case cases[] = {
        {"no window", nullptr},
        {"root not a navigation controller", [] { return platform::ui::makeController<platform::ui::ViewController>(); }},
        {"first screen not the loading screen",
         [] {
             return platform::ui::NavigationController::create(
                 platform::ui::makeController<platform::ui::ViewController>());
         }},
    };
    // Each dying child is a process of its own that starts without a sandbox;
    // it works in a folder of this test's sandbox (handed down through the
    // environment, which the child inherits), so nothing outlives the test.
    ::setenv(kDeathSandboxVariable, testsupport::sandboxRoot().c_str(), 0);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, "dying-1" to "dying-3", so no two children share files.
        const auto folder = "dying-" + std::to_string(++index);
        EXPECT_DEATH(
            {
                platform::Sandbox::setRoot(std::filesystem::path(std::getenv(kDeathSandboxVariable)) / folder);
                makeDelegate();
                if (c.root) {
                    launch(c.root());
                } else {
                    // The "no window" case launches without `launch()`, so no window is ever given
                    // to the delegate.
                    Application::shared().launch();
                }
            },
            "Storyboard is not configured properly!");
    }
}

TEST_F(AppDelegateTest, TheFirstActivationClosesNativeLoadAndEachReturnClosesAWarmStart) {
    makeDelegate();
    // 2.5 seconds pass between creating the delegate and the first activation, and that is the
    // native load duration read back below.
    testsupport::advance(2.5);
    launch();

    const auto nativeLoads = loggedNamed(KORVAMarkerName::nativeLoad);
    ASSERT_EQ(nativeLoads.size(), 1u);
    // The native load marker carries the same login and network attributes that the marker center
    // reports.
    EXPECT_EQ(nativeLoads.front()->attributes(), markers->loginAndNetworkStatus());
    EXPECT_EQ(delegate->nativeLoadDuration(), 2.5);
    // Closing the native load clears the current marker.
    EXPECT_FALSE(delegate->currentMarkerID());
    EXPECT_FALSE(loggedLine("ERROR", "Invalid native load marker!"));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Each return from the background opens a warm-start marker, and the activation that
        // follows closes it.
        Application::shared().enterBackground();
        Application::shared().enterForeground();
        testsupport::pump();
        EXPECT_EQ(loggedNamed(KORVAMarkerName::warmStart).size(), static_cast<std::size_t>(round));
        EXPECT_FALSE(delegate->currentMarkerID());
        // The open marker was a warm start: the duration stays the native load's.
        EXPECT_EQ(std::ranges::count(messages("ERROR"), std::string("Invalid native load marker!")), round);
        EXPECT_EQ(delegate->nativeLoadDuration(), 2.5);
    }
    EXPECT_EQ(loggedNamed(KORVAMarkerName::nativeLoad).size(), 1u);
    // An activation without a return to the foreground has no marker to close.
    Application::shared().resignActive();
    Application::shared().becomeActive();
    EXPECT_EQ(loggedNamed(KORVAMarkerName::warmStart).size(), 2u);
}

TEST_F(AppDelegateTest, TheColdStartMarkerEndsOnceWithTheLoginAndNetworkStatus) {
    makeDelegate();
    launch();
    // Four seconds after launch, which becomes the cold start's duration of 4.0.
    testsupport::advance(4);

    // Three endings in all; only the first logs a marker. Its `true` is why `redirectedFromLogin`
    // is true in the expected attributes.
    endApplicationColdStartMarker(true);
    endApplicationColdStartMarker(false);
    delegate->endColdStartKORVAMarker(false);

    const auto coldStarts = loggedNamed(KORVAMarkerName::coldStart);
    ASSERT_EQ(coldStarts.size(), 1u);
    auto expected = markers->loginAndNetworkStatus();
    expected["redirectedFromLogin"] = true;
    EXPECT_EQ(coldStarts.front()->attributes(), expected);
    // The cold start marker is the kind that tracks a duration, so the cast must succeed.
    const auto* timed = dynamic_cast<const DurationTracking*>(coldStarts.front().get());
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->duration(), 4.0);
    // Ending the cold start clears its ID, which is why the later calls log nothing.
    EXPECT_FALSE(delegate->coldStartID());
}

TEST_F(AppDelegateTest, EachEntryIntoTheBackgroundGivesANewSessionID) {
    makeDelegate();
    launch();
    // One ID from the launch and one after each of the three background entries: four in all.
    std::vector<std::string> sessions{AppContext::current()->sessionID()};
    for (int round = 0; round < 3; ++round) {
        Application::shared().enterBackground();
        sessions.push_back(AppContext::current()->sessionID());
        Application::shared().enterForeground();
    }
    std::ranges::sort(sessions);
    // After sorting, `unique` returns the range of moved-out duplicates. It starts at the end
    // exactly when all four IDs differ.
    EXPECT_EQ(std::ranges::unique(sessions).begin(), sessions.end()) << "every session ID differs";
}

TEST_F(AppDelegateTest, ResigningActivePublishesTheEditionsShortcut) {
    platform::ui::ShortcutItem earlier;
    earlier.type = "earlier";
    struct Case {
        const char* name;
        std::function<void(platform::Json&)> editInfo;
        std::optional<std::string> expectedType; // none: the items stay as they were
    };
    const Case cases[] = {
        {"normal edition with a sandbox host", {}, "com.vellicor.app.sandboxSwitching"},
        {"normal edition without one", [](platform::Json& info) { info.erase("SandboxLoginHost"); }, std::nullopt},
        {"preview edition", [](platform::Json& info) { info["YarrowinAppType"] = "preSale"; },
         "com.vellicor.app.communitySwitching"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeDelegate(c.editInfo);
        // Reset before every case, so a case that publishes nothing can be told apart: its items
        // remain the single "earlier" one.
        Application::shared().shortcutItems = {earlier};
        delegate->willResignActive(Application::shared());
        const auto& items = Application::shared().shortcutItems;
        ASSERT_EQ(items.size(), 1u);
        // With no expected type, the item must still be "earlier"; otherwise the one item is the
        // edition's shortcut.
        EXPECT_EQ(items.front().type, c.expectedType.value_or("earlier"));
    }
}

TEST_F(AppDelegateTest, UniversalLinksAreQueuedWithTheCoordinatorAndMarked) {
    const auto link = platform::Url::parse("https://community.example.test/s/topic/1").value();
    makeDelegate();

    // Before the launch there is no coordinator: handled, marked, nothing queued.
    EXPECT_TRUE(Application::shared().continueUserActivity({platform::ui::kUserActivityTypeBrowsingWeb, link}));
    launch();
    const auto coordinator = AppContext::current()->appCoordinator();
    // The link taken before launch left nothing queued on the new coordinator.
    EXPECT_FALSE(coordinator->launchAction());

    struct Case {
        const char* name;
        platform::ui::UserActivity activity;
        bool handled;
    };
    const Case cases[] = {
        {"a web link", {platform::ui::kUserActivityTypeBrowsingWeb, link}, true},
        {"a hand-off", {"com.vellicor.app.handoff", link}, false},
        {"a web activity without a URL", {platform::ui::kUserActivityTypeBrowsingWeb, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a web-browsing activity with a URL is handled; a hand-off type or a missing URL
        // gives false.
        EXPECT_EQ(Application::shared().continueUserActivity(c.activity), c.handled);
    }
    // Only the web link reached the coordinator, deferred until a page has loaded.
    const auto queued = std::dynamic_pointer_cast<URLLinkAction>(coordinator->launchAction());
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->url(), link);
    EXPECT_EQ(queued->navigationController(), coordinator->navigationController());
    // Two logged links: the one before launch and the web-link case. The refused cases are not
    // logged.
    EXPECT_EQ(infoLinesStartingWith("URL received: "),
              (std::vector<std::string>{link.absoluteString(), link.absoluteString()}));

    Application::shared().enterBackground();
    Application::shared().enterForeground();
    EXPECT_TRUE(Application::shared().continueUserActivity({platform::ui::kUserActivityTypeBrowsingWeb, link}));
    std::vector<platform::Json> launchStates;
    for (const auto& marker : loggedNamed(KORVAMarkerName::universalLinks)) launchStates.push_back(*marker->attributes());
    // Three universal-links markers, in order: the pre-launch link and the web link are cold-start
    // ones; the link after the background trip is a warm start.
    EXPECT_EQ(launchStates, (std::vector<platform::Json>{{{"isColdStart", "coldStart"}},
                                                         {{"isColdStart", "coldStart"}},
                                                         {{"isColdStart", "warmStart"}}}));
}

TEST_F(AppDelegateTest, AnOverlongLinkIsRefusedBeforeItIsLoggedQueuedOrHandedOn) {
    // Past the licence and the sign-in: a command is handed on at once.
    steps->passUpToTheAppUI();
    makeDelegate();
    launch();
    const auto coordinator = AppContext::current()->appCoordinator();
    // The bound is 32 × 1024 = 32768 characters, the number the warning text names.
    constexpr std::size_t kBound = 32 * 1024;
    const auto link = [](const std::string& start, std::size_t length) {
        // Pads the start with 'a' up to exactly `length` characters, so a length of `kBound` gives
        // a URL of 32768 characters. `length` must not be less than the start's size.
        return platform::Url::parse(start + std::string(length - start.size(), 'a')).value();
    };
    accounts->takesCommand = true;
    struct Case {
        const char* name;
        std::function<bool()> open;
        bool taken;
    };
    const auto universal = [](platform::Url url) {
        return [url] { return Application::shared().continueUserActivity({platform::ui::kUserActivityTypeBrowsingWeb, url}); };
    };
    const auto scheme = [](platform::Url url) { return [url] { return Application::shared().openURL(url); }; };
    const Case cases[] = {
        {"a universal link at the bound", universal(link("https://community.example.test/s/", kBound)), true},
        {"a universal link past the bound", universal(link("https://community.example.test/s/", kBound + 1)), false},
        {"an 8 MiB universal link", universal(link("https://community.example.test/s/", 8 * 1024 * 1024)), false},
        {"a command at the bound", scheme(link("vellicor://idp?vqidp=sp_login&client_id=", kBound)), true},
        {"a command past the bound", scheme(link("vellicor://idp?vqidp=sp_login&client_id=", kBound + 1)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any action queued by the case before, so `launchAction()` shows only this case's
        // link.
        coordinator->launchActionFlow(nullptr);
        const auto commands = accounts->commands.size();
        const auto received = infoLinesStartingWith("URL received: ").size();
        const auto warnings = apptest::appLogTexts("WARNING").size();
        const auto marked = loggedNamed(KORVAMarkerName::universalLinks).size();
        EXPECT_EQ(c.open(), c.taken);
        // A universal link that is taken queues a launch action, and a command that is taken
        // reaches the account manager; either one counts.
        const bool queuedOrHandedOn = coordinator->launchAction() != nullptr || accounts->commands.size() > commands;
        EXPECT_EQ(queuedOrHandedOn, c.taken);
        // Taken links end the case here; the checks below are only for refused links.
        if (c.taken) continue;
        EXPECT_EQ(infoLinesStartingWith("URL received: ").size(), received) << "the link is not logged";
        EXPECT_EQ(loggedNamed(KORVAMarkerName::universalLinks).size(), marked);
        const auto lines = apptest::appLogTexts("WARNING");
        // A refused link adds exactly one warning and no info line or marker.
        ASSERT_EQ(lines.size(), warnings + 1);
        EXPECT_TRUE(lines.back().starts_with("AppDelegate: Refused a link of ")) << lines.back();
        EXPECT_TRUE(lines.back().ends_with(" characters: longer than the 32768 the app takes.")) << lines.back();
    }
}

TEST_F(AppDelegateTest, ShortcutsAnswerByTheirType) {
    makeDelegate();
    struct Case {
        const char* type;
        bool handled;
        bool marksEventLog;
    };
    const Case cases[] = {
        {"com.vellicor.app.sendEventLog", true, true},
        {"com.vellicor.app.communitySwitching", true, false},
        {"com.vellicor.app.sandboxSwitching", true, false},
        {"com.other.app.sendEventLog", false, false},
        {"com.vellicor.app.unknown", false, false},
        {"", false, false},
    };
    // Without a coordinator first, then with one: the answers are the same.
    for (const bool launched : {false, true}) {
        // The first pass runs before launch with no coordinator; the second launches once and
        // repeats every case.
        if (launched) launch();
        for (const auto& c : cases) {
            // The trace names the type and the pass so that a failure points to the case.
            SCOPED_TRACE(std::string(c.type) + (launched ? " after launch" : " before launch"));
            const auto before = loggedNamed(KORVAMarkerName::sendEventLogs).size();
            platform::ui::ShortcutItem item;
            item.type = c.type;
            EXPECT_EQ(Application::shared().performShortcut(item), c.handled);
            // Only the app's own event-log type adds one marker per call; a foreign prefix, an
            // unknown suffix or an empty type adds none.
            EXPECT_EQ(loggedNamed(KORVAMarkerName::sendEventLogs).size() - before, c.marksEventLog ? 1u : 0u);
        }
    }
}

TEST_F(AppDelegateTest, TheEventLogShortcutQueuesTheFeedbackActionOnceThereIsACoordinator) {
    makeDelegate();
    platform::ui::ShortcutItem item;
    item.type = "com.vellicor.app.sendEventLog";
    // Before the launch: answered and marked, nowhere to queue.
    EXPECT_TRUE(Application::shared().performShortcut(item));
    launch();
    const auto coordinator = AppContext::current()->appCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_FALSE(coordinator->launchAction());
    EXPECT_TRUE(Application::shared().performShortcut(item));
    // It waits for the web app, which has not loaded here.
    const auto queued = std::dynamic_pointer_cast<FeedbackEmailAction>(coordinator->launchAction());
    ASSERT_TRUE(queued);
    // The feedback action waits for the web app to load, so it stays queued here.
    EXPECT_TRUE(queued->requiresWebAppBootstrap());
    // Both calls, before and after launch, marked one event-log marker each: two in all.
    EXPECT_EQ(loggedNamed(KORVAMarkerName::sendEventLogs).size(), 2u);
}

TEST_F(AppDelegateTest, TheSandboxShortcutQueuesTheSandboxSwitchActionOnceThereIsACoordinator) {
    makeDelegate();
    platform::ui::ShortcutItem item;
    item.type = "com.vellicor.app.sandboxSwitching";
    // Before the launch: answered, nowhere to queue.
    EXPECT_TRUE(Application::shared().performShortcut(item));
    launch();
    const auto coordinator = AppContext::current()->appCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_FALSE(coordinator->launchAction());
    EXPECT_TRUE(Application::shared().performShortcut(item));
    const auto queued = std::dynamic_pointer_cast<SandboxCommunitySwitchAction>(coordinator->launchAction());
    ASSERT_TRUE(queued);
    // Unlike the feedback action, the sandbox switch does not wait for the web app.
    EXPECT_FALSE(queued->requiresWebAppBootstrap());
}

TEST_F(AppDelegateTest, IdentityProviderCommandsReportTheirCompletion) {
    steps->passUpToTheAppUI();
    makeDelegate();
    launch();
    const auto command = platform::Url::parse("vellicor://idp?vqidp=sp_login&client_id=sp").value();

    accounts->takesCommand = false;
    // The fake records the command before it refuses, so both calls count: two entries.
    EXPECT_FALSE(Application::shared().openURL(command));
    accounts->takesCommand = true;
    EXPECT_TRUE(Application::shared().openURL(command));
    EXPECT_EQ(accounts->commands.size(), 2u);

    auto account = platform::veltrane::VQUserAccount::create(apptest::sampleCredentials());
    // Answers the newest kept completion with success; only the user's description reaches the log
    // line.
    accounts->pending(platform::veltrane::VQAuthSuccess{account, platform::veltrane::VQOAuthInfo(
                                                                     platform::veltrane::VQOAuthType::webServer)});
    EXPECT_TRUE(loggedLine("INFO", "IDP Command Completion: Successfully handled IDP command for user " +
                                        account->description() + "."));
    EXPECT_TRUE(loggedNamed(KORVAMarkerName::multiSSOSPErrorRecieved).empty());

    EXPECT_TRUE(Application::shared().openURL(command));
    const platform::veltrane::UserAccountManagerError error = platform::veltrane::UserAccountManagerError::invalidIdentityProviderCommand();
    // Answers the completion of the third command with an error, which logs the error text and one
    // SP-error marker.
    accounts->pending(std::unexpected(error));
    EXPECT_TRUE(loggedLine("ERROR", "IDP Command Completion: Failed to handle IDP command. Error: " +
                                         platform::veltrane::localizedDescription(error)));
    const auto spErrors = loggedNamed(KORVAMarkerName::multiSSOSPErrorRecieved);
    ASSERT_EQ(spErrors.size(), 1u);
    // The marker carries the app's name and URL scheme.
    EXPECT_EQ(spErrors.front()->attributes(), (platform::Json{{"appName", "Vellicor"}, {"scheme", "vellicor"}}));

    // No token reaches the log.
    for (const auto& line : apptest::appLogLines()) {
        // Checks each line of the whole run for the token markers, including the success and error
        // lines above.
        EXPECT_EQ(line.text.find("access-token"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("refresh-token"), std::string::npos) << line.text;
    }
}

TEST_F(AppDelegateTest, AnIdentityProviderCommandUnderAGateWaitsForItThenAsksTheUserPresent) {
    const auto command =
        platform::Url::parse("vellicor://idp?vqidp=sp_login&client_id=sp&redirect_uri=sp%3A%2F%2Fdone&code_challenge=c")
            .value();
    // Builds an account whose credentials carry the given user ID, which the fake records in
    // `askedOf`.
    const auto userNamed = [](const std::string& userId) {
        auto credentials = apptest::sampleCredentials();
        credentials->userId = userId;
        return platform::veltrane::VQUserAccount::create(std::move(credentials));
    };
    enum class Gate { licence, lockAtSignIn, lock, requiredUpdate, lockLoggedOutFrom };
    struct Case {
        const char* name;
        Gate gate;
        /// What happens while the command waits, before the gate closes.
        std::function<void(IdentityProviderAccounts&)> meanwhile;
        /// Whom the SDK asks once the gate is down; "" when the command is refused.
        std::string askedOf;
    };
    const Case cases[] = {
        {"the licence agreement", Gate::licence, {}, "005alice"},
        {"the lock at sign-in, in the permissions step", Gate::lockAtSignIn, {}, "005alice"},
        {"the lock after a time away", Gate::lock, {}, "005alice"},
        {"a required update", Gate::requiredUpdate, {}, "005alice"},
        {"the lock, and another user signed in when it closes", Gate::lock,
         [&](IdentityProviderAccounts& accounts) { accounts.user = userNamed("005bob"); }, "005bob"},
        {"the lock, and its user signed out under it", Gate::lock,
         [](IdentityProviderAccounts& accounts) { accounts.user = nullptr; }, ""},
        {"the lock, and its user taps Log Out on it", Gate::lockLoggedOutFrom,
         [](IdentityProviderAccounts& accounts) { accounts.user = nullptr; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh application, registries and SDK, so the fixture's own TearDown
        // and SetUp run around it.
        TearDown();
        SetUp();
        // A new fake per case, set before `makeDelegate()`, so the context maker puts this one in
        // the case's context.
        accounts = std::make_shared<IdentityProviderAccounts>();
        accounts->user = userNamed("005alice");
        steps = std::make_shared<HeldSteps>();
        steps->passUpToTheAppUI();
        // The licence case holds the "eula" step and the lock-at-sign-in case holds "permissions";
        // the other cases pass up to the app UI.
        if (c.gate == Gate::licence) steps->passing.erase("eula");
        if (c.gate == Gate::lockAtSignIn) steps->passing.erase("permissions");
        makeDelegate();
        launch();

        // The gate is up in a window of its own over the app.
        auto gate = GateWindow::create("TestGate");
        // In the licence case no gate window is shown; the held "eula" step is what the command
        // waits behind.
        if (c.gate != Gate::licence) gate->present(platform::ui::ViewController::create(), false);
        testsupport::pump();

        const auto refusalsBefore = loggedNamed(KORVAMarkerName::multiSSOSPErrorRecieved).size();
        // The command is answered true while it waits; it is not yet handed to the account
        // manager.
        EXPECT_TRUE(Application::shared().openURL(command));
        testsupport::pump();
        EXPECT_TRUE(accounts->commands.empty()) << "nothing is asked over a gate";

        // Runs the case's change, such as a new user or none, before the gate goes, so `askedOf`
        // shows who is signed in when the command is finally handed on.
        if (c.meanwhile) c.meanwhile(*accounts);
        switch (c.gate) {
        case Gate::licence:
            steps->current("eula")->end();
            break;
        case Gate::lockAtSignIn:
            // Closing the lock window alone is not enough here: the command waits until the held
            // permissions step ends too.
            gate->close(false);
            testsupport::pump();
            EXPECT_TRUE(accounts->commands.empty()) << "the sign-in's steps are not over yet";
            steps->current("permissions")->end();
            break;
        case Gate::lock:
        case Gate::requiredUpdate:
            gate->close(false);
            break;
        case Gate::lockLoggedOutFrom:
            // The lock goes with its user's services (which take it down as
            // they end); the sign-out re-runs the chain's tail.
            gate->closeNow();
            // The logout notification is posted after the lock is taken down, with no user signed
            // in by then.
            platform::NotificationCenter::defaultCenter()->post(platform::veltrane::kVQNotificationUserDidLogout);
            break;
        }
        testsupport::pump();

        // An empty `askedOf` means the command was refused, which adds one SP-error marker to the
        // count taken before it was opened.
        if (c.askedOf.empty()) {
            EXPECT_TRUE(accounts->commands.empty());
            EXPECT_TRUE(loggedLine("ERROR", "Refusing the identity-provider command: nobody is signed in."));
            EXPECT_EQ(loggedNamed(KORVAMarkerName::multiSSOSPErrorRecieved).size(), refusalsBefore + 1);
        } else {
            ASSERT_EQ(accounts->commands.size(), 1u);
            EXPECT_EQ(accounts->commands.front(), command.absoluteString());
            // Exactly one command, asked of the user signed in when the gate went down.
            EXPECT_EQ(accounts->askedOf, std::vector<std::string>{c.askedOf});
        }
    }
}

TEST_F(AppDelegateTest, OneIdentityProviderCommandWaitsAtATime) {
    steps->passUpToTheAppUI();
    // The licence step holds, so both commands wait behind it.
    steps->passing.erase("eula");
    makeDelegate();
    launch();
    auto credentials = apptest::sampleCredentials();
    accounts->user = platform::veltrane::VQUserAccount::create(std::move(credentials));
    const auto first = platform::Url::parse("vellicor://idp?vqidp=sp_login&client_id=first").value();
    const auto second = platform::Url::parse("vellicor://idp?vqidp=sp_login&client_id=second").value();

    EXPECT_TRUE(Application::shared().openURL(first));
    EXPECT_TRUE(Application::shared().openURL(second));
    // The first is answered, refused, at once; the second waits.
    EXPECT_EQ(loggedNamed(KORVAMarkerName::multiSSOSPErrorRecieved).size(), 1u);
    EXPECT_TRUE(loggedLine("INFO", "Refusing the identity-provider command that waited: a newer one came."));
    // Another URL of the app's scheme is no command: the account manager refuses it at once.
    accounts->takesCommand = false;
    // A URL of the app's scheme that is not a command goes to the account manager at once, even
    // with the licence still held, and is refused there.
    EXPECT_FALSE(Application::shared().openURL(platform::Url::parse("vellicor://open?page=home").value()));
    ASSERT_EQ(accounts->commands.size(), 1u);
    // Cleared so that only what is handed on after the licence ends is checked below.
    accounts->commands.clear();
    accounts->takesCommand = true;

    // Ending the licence hands on only the second command, the one that was still waiting.
    steps->current("eula")->end();
    testsupport::pump();
    EXPECT_EQ(accounts->commands, std::vector<std::string>{second.absoluteString()});
}

TEST_F(AppDelegateTest, AFailedRemoteRegistrationIsLogged) {
    makeDelegate();
    launch();
    // The failure is set before registration is asked for, so the registration fails with this
    // error's description.
    Application::shared().setRemoteRegistrationFailure(
        platform::Error("NSCocoaErrorDomain", 3010, {{"NSLocalizedDescription", "no push in the simulator"}}));
    Application::shared().registerForRemoteNotifications();
    testsupport::pump();
    // The logged text is the error's localized description after "Failed to register: ".
    EXPECT_TRUE(loggedLine("ERROR", "Failed to register: no push in the simulator"));
}

TEST_F(AppDelegateTest, TheCoordinatorRefreshesTheSessionAfterADayAwayFromTheApp) {
    makeDelegate();
    launch();
    const auto coordinator = AppContext::current()->appCoordinator();
    struct Case {
        const char* name;
        double refreshedAgo;                // seconds
        std::optional<double> backgroundAgo; // none: never went to the background
        bool expected;
    };
    const Case cases[] = {
        {"refreshed 23 h ago, away 2 h ago", 23 * 3600.0, 2 * 3600.0, false},
        {"refreshed 23 h ago, never away", 23 * 3600.0, std::nullopt, true},
        {"refreshed 1 h ago, away a day ago", 3600.0, 86'400.0, true},
        {"refreshed a day ago, away just now", 86'400.0, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets how long ago the session was refreshed, counted back from now.
        AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now() - c.refreshedAgo);
        // Removes any stored background time so each case starts as "never away" unless it sets
        // one below.
        AppContext::current()->userDefaults->removeObject(AppSessionTracker::kEnterBackgroundTimeIntervalKey);
        if (c.backgroundAgo) delegate->appSessionTracker()->setApplicationEnterBackgroundTimeInterval(platform::now() - *c.backgroundAgo);
        // The rows give: refreshed 23 h ago and away 2 h ago, no refresh; refreshed 23 h ago and
        // never away, refresh; away a day ago or refreshed a day ago, refresh.
        EXPECT_EQ(coordinator->shouldTriggerSessionRefresh(), c.expected);
    }

    // Another application delegate keeps no session tracker: only the sign-in's age counts.
    AuthenticationObserver::setTimeSinceLastSessionRefresh(platform::now() - 23 * 3600.0);
    AppContext::current()->userDefaults->removeObject(AppSessionTracker::kEnterBackgroundTimeIntervalKey);
    // The same "23 h, never away" inputs that gave true above give false with a plain application
    // delegate.
    Application::shared().setDelegate(std::make_shared<platform::ui::ApplicationDelegate>());
    EXPECT_FALSE(coordinator->shouldTriggerSessionRefresh());
    // Puts the test's delegate back so TearDown clears the same application state as in every
    // other test.
    Application::shared().setDelegate(delegate);
}

} // namespace
