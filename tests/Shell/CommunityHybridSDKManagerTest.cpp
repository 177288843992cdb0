/*
 * Tests the dev-support menu that the app's SDK manager builds. It covers which actions are listed
 * for each edition, build type, floating-button state, sign-in state and presenter, and how the
 * app's own and the SDK's actions are styled. It also checks that handlers look up the current
 * context when tapped, and covers the login-bar switch, the managed-URL entry, the feedback
 * screens, the dev information and the crash action. SetUp resets the SDK and initializes the
 * app's manager, so the shared manager is a CommunityHybridSDKManager. `install` builds a context
 * for each scenario. `actions`, `names` and `named` ask the manager for a new list on every call,
 * so each list reflects the context at that moment.
 */
#include "VellicorApp/Shell/CommunityHybridSDKManager.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/FloatingActionButtonProviding.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Feedback/FeedbackSelectionViewController.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"
#include "VellicorApp/Shell/LoginViewController.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace vellicor;
using platform::veltrane::VeltraneHybridSDKManager;
using platform::veltrane::VeltraneSDKManager;
using platform::veltrane::VQSDKAccountActions;
using platform::veltrane::VQSDKDevAction;

namespace {

/// The preview edition's floating button, recording what the menu asks of it.
class RecordingButtonProvider : public FloatingActionButtonProviding {
public:
    // Presenting is a no-op. The other overrides count calls or report `hidden`, so tests can see
    // which provider a handler reached.
    void presentFloatingActionButton(const std::shared_ptr<platform::ui::ViewController>&) override {}
    void presentManagedURLsContentView() override { ++managedURLsPresented; }
    void hideFloatingActionButton() override { ++hideCalls; }
    bool isFloatingActionButtonHidden() const override { return hidden; }

    // Sets what isFloatingActionButtonHidden returns, which decides whether "Hide Button" is
    // listed.
    bool hidden = false;
    int hideCalls = 0;
    int managedURLsPresented = 0;
};

/// The sample configuration as a TestFlight build.
class TestFlightBundle : public apptest::FakeBundle {
public:
    using FakeBundle::FakeBundle;
    // The only change from FakeBundle: it reports a TestFlight build.
    bool isTestFlightBuild() const override { return true; }
};

// Used both as an expected list entry and to find the action by name.
constexpr const char* kSwitchCommunity = "Yarrowin Mode: Switch Community";

class CommunityHybridSDKManagerTest : public apptest::AppTest {
protected:
    void SetUp() override {
        // Resets the SDK before initializing so that the shared manager is created anew. The cast
        // proves the shared manager is the app's subclass.
        VeltraneSDKManager::resetForTesting();
        ASSERT_TRUE(CommunityHybridSDKManager::initializeSDK());
        manager = std::dynamic_pointer_cast<CommunityHybridSDKManager>(VeltraneSDKManager::sharedManager());
        ASSERT_TRUE(manager);
    }

    /// A running context over the sample configuration, in the preview edition when asked.
    std::shared_ptr<Context> install(bool preview, bool testFlight = false) {
        // Starts from the sample info. For the normal edition the key is erased, so the sample's
        // own value cannot make it a preview edition.
        auto info = apptest::FakeBundle::sample()->info;
        if (preview) info["YarrowinAppType"] = "preSale";
        else info.erase("YarrowinAppType");
        // Both bundle types wrap the same info and differ only in the TestFlight flag.
        std::shared_ptr<BundleType> bundle = testFlight ? std::make_shared<TestFlightBundle>(info)
                                                        : std::make_shared<apptest::FakeBundle>(info);
        return apptest::installContext(apptest::sampleResources(), bundle);
    }

    /// The SDK's account layer with a signed-in user whose actions are recorded
    /// (in place of the account manager's own, which it registers when first used).
    void withSignedInUser() {
        // Every action reports that a user exists. Logout and switch-user append to `sdkCalls`, so
        // a test can see that a restyled action still calls the SDK's handler.
        VQSDKAccountActions actions;
        actions.hasCurrentUser = [] { return true; };
        actions.currentUserDescription = [] { return std::optional<std::string>("user@example.test"); };
        actions.logout = [this] { sdkCalls.push_back("logout"); };
        actions.switchUser = [this](const std::shared_ptr<platform::ui::ViewController>&) {
            sdkCalls.push_back("switch user");
        };
        VeltraneSDKManager::setAccountActions(actions);
    }

    std::vector<std::shared_ptr<CommunitiesDevAction>> actions() {
        std::vector<std::shared_ptr<CommunitiesDevAction>> result;
        for (const auto& action : manager->getDevActions(presenter)) {
            auto appAction = std::dynamic_pointer_cast<CommunitiesDevAction>(action);
            EXPECT_TRUE(appAction) << action->name() << " is not an app action";
            result.push_back(appAction);
        }
        return result;
    }

    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& action : actions()) result.push_back(action ? action->name() : "<none>");
        return result;
    }

    // Returns the first action with that name, or nullptr, so callers ASSERT before using it.
    std::shared_ptr<CommunitiesDevAction> named(const std::string& name) {
        for (const auto& action : actions()) {
            if (action && action->name() == name) return action;
        }
        return nullptr;
    }

    std::shared_ptr<CommunityHybridSDKManager> manager;
    // A plain screen by default. Tests may replace it with a form or a window's root.
    std::shared_ptr<platform::ui::ViewController> presenter = platform::ui::ViewController::create();
    std::vector<std::string> sdkCalls;
};

// Each expected list fixes both which entries appear and their order. "Zentari Info" appears only
// with a push manager, "Logout" and "Switch user" only when signed in, and "Show Login Bar" only
// in the preview edition.
TEST_F(CommunityHybridSDKManagerTest, TheListByEditionBuildAndFloatingButton) {
    enum class Button { none, shown, hidden };
    struct Case {
        const char* name;
        bool preview;
        bool testFlight;
        Button button;
        bool signedIn;
        std::vector<std::string> expected;
        bool marketing = false;
        /// The site form presents the menu.
        bool formPresenter = false;
    };
    const Case cases[] = {
        {"normal edition with marketing push",
         false,
         false,
         Button::none,
         false,
         {"Zentari Info", "Send Feedback", "Enable Zentari Debug Logging", "Crash App", "Show dev info"},
         true},
        {"preview edition with marketing push in a TestFlight build",
         true,
         true,
         Button::shown,
         false,
         {"Zentari Info", "Hide Button", kSwitchCommunity, "Send Feedback", "Show Login Bar", "Crash App",
          "Show dev info"},
         true},
        {"normal edition", false, false, Button::none, false, {"Send Feedback", "Crash App", "Show dev info"}},
        {"normal edition, signed in",
         false,
         false,
         Button::none,
         true,
         {"Send Feedback", "Crash App", "Show dev info", "Logout", "Switch user"}},
        {"preview edition with the button shown",
         true,
         false,
         Button::shown,
         false,
         {"Hide Button", kSwitchCommunity, "Send Feedback", "Show Login Bar", "Crash App", "Show dev info"}},
        {"preview edition in a TestFlight build",
         true,
         true,
         Button::shown,
         true,
         {"Hide Button", kSwitchCommunity, "Send Feedback", "Show Login Bar", "Crash App", "Show dev info", "Logout",
          "Switch user"}},
        {"preview edition with the button hidden",
         true,
         false,
         Button::hidden,
         false,
         {kSwitchCommunity, "Send Feedback", "Show Login Bar", "Crash App", "Show dev info"}},
        {"the form as presenter: no preview group",
         true,
         false,
         Button::shown,
         false,
         {"Send Feedback", "Show Login Bar", "Crash App", "Show dev info"},
         false,
         true},
        {"preview edition before the button exists",
         true,
         false,
         Button::none,
         false,
         {kSwitchCommunity, "Send Feedback", "Show Login Bar", "Crash App", "Show dev info"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = install(c.preview, c.testFlight);
        // Clears the account layer, so a signed-in user from the previous case does not carry
        // over.
        VeltraneSDKManager::setAccountActions({});
        if (c.signedIn) withSignedInUser();
        // Button::none sets no provider at all, which differs from a provider that reports the
        // button as hidden.
        if (c.button != Button::none) {
            auto provider = std::make_shared<RecordingButtonProvider>();
            provider->hidden = c.button == Button::hidden;
            context->setFloatingActionButtonProvider(provider);
        }
        // Over the sample package's provisioning file, without the SDK.
        if (c.marketing) context->setMktPushManager(ZentariPushManager::create(nullptr));
        // With the site form as presenter, the preview group drops out, even in a preview edition
        // with the button shown.
        presenter = c.formPresenter ? std::shared_ptr<platform::ui::ViewController>(
                                          YarrowinPreSaleViewController::makeStoryboardContent())
                                    : platform::ui::ViewController::create();
        EXPECT_EQ(names(), c.expected);
        // Clears the push manager after the list is checked.
        context->setMktPushManager(nullptr);
    }
}

TEST_F(CommunityHybridSDKManagerTest, TheLoginBarSwitchFlipsTheStateReadWhenTheListWasBuilt) {
    struct Case {
        const char* name;
        // The title is chosen from the stored value when the list is built. Tapping stores the
        // opposite of that build-time value, not of the value present at the tap.
        bool storedAtBuild;
        bool storedAtTap;
        const char* title;
        bool storedAfter;
    };
    const Case cases[] = {
        {"bar shown", true, true, "Hide Login Bar", false},
        {"bar hidden", false, false, "Show Login Bar", true},
        {"changed after the list was built", false, true, "Show Login Bar", true},
    };
    auto context = install(true);
    // Counts change notifications, so each tap must post exactly once. The observer is removed
    // after the loop.
    int posted = 0;
    auto token = context->notificationCenter->addObserver(kLoginViewNavBarDidChangeNotification, nullptr,
                                                          [&](const platform::Notification&) { ++posted; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted = 0;
        context->userDefaults->setBool("enableNavBar", c.storedAtBuild);
        const auto toggle = named(c.title);
        ASSERT_TRUE(toggle);
        // The same icon is expected whichever title the switch shows.
        EXPECT_EQ(toggle->icon ? toggle->icon->description() : "", "system:eye.slash.fill");
        EXPECT_EQ(toggle->iconBackgroundColor, platform::veltrane::colorFromHexValue("#9050E9"));
        context->userDefaults->setBool("enableNavBar", c.storedAtTap);
        toggle->perform();
        // Kept off the main thread; the bar changes on the device's answer.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        testsupport::pump();
        // Checked only after background work ends and the main queue is pumped.
        EXPECT_EQ(context->userDefaults->boolForKey("enableNavBar"), c.storedAfter);
        EXPECT_EQ(posted, 1);
    }
    context->notificationCenter->removeObserver(token);
}

TEST_F(CommunityHybridSDKManagerTest, TheAppsActionsLookAsTheMenuShowsThem) {
    struct Case {
        const char* name;
        const char* color;
        std::string icon;
        bool bold;
    };
    // The bold title is used only for "Hide Button". Every entry dismisses the presenter and has
    // no counter (-1).
    const Case cases[] = {
        {"Crash App", "#e9696f", "named:CrashApp", false},
        {"Send Feedback", "#A86403", "named:SendLogs", false},
        {kSwitchCommunity, "#47b46c", "named:SwitchCommunity", false},
        {"Hide Button", "#d41515", "named:HideFAB", true},
    };
    auto context = install(true);
    // A provider is needed, otherwise "Hide Button" is not listed.
    context->setFloatingActionButtonProvider(std::make_shared<RecordingButtonProvider>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto action = named(c.name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->iconBackgroundColor, platform::veltrane::colorFromHexValue(c.color));
        EXPECT_EQ(action->icon ? action->icon->description() : "", c.icon);
        EXPECT_EQ(action->isTextBold, c.bold);
        EXPECT_TRUE(action->shouldDismissPresenter);
        EXPECT_EQ(action->counter, -1);
    }
}

TEST_F(CommunityHybridSDKManagerTest, TheSDKsActionsAreRestyledAndKeepTheirHandlers) {
    struct Case {
        const char* name;
        const char* color;
        std::string icon;
        std::vector<std::string> calls;
    };
    // "Show dev info" records no call, because it does not go through the recorded account
    // actions.
    const Case cases[] = {
        {"Show dev info", "#679bdf", "named:DevInfo", {}},
        {"Logout", "#34af5d", "named:Logout", {"logout"}},
        {"Switch user", "#ed6e93", "named:SwitchUser", {"switch user"}},
    };
    install(false);
    withSignedInUser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdkCalls.clear();
        const auto action = named(c.name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->iconBackgroundColor, platform::veltrane::colorFromHexValue(c.color));
        EXPECT_EQ(action->icon ? action->icon->description() : "", c.icon);
        EXPECT_FALSE(action->isTextBold);
        // A restyled SDK action still calls the handler the SDK registered.
        action->perform();
        EXPECT_EQ(sdkCalls, c.calls);
    }
}

TEST_F(CommunityHybridSDKManagerTest, HandlersReadTheContextWhenTapped) {
    // The actions are built while `shown` is the provider and then tapped after it is replaced, to
    // show that handlers read the context at the tap.
    auto context = install(true);
    auto shown = std::make_shared<RecordingButtonProvider>();
    context->setFloatingActionButtonProvider(shown);
    const auto hide = named("Hide Button");
    const auto switchCommunity = named(kSwitchCommunity);
    const auto feedback = named("Send Feedback");
    ASSERT_TRUE(hide && switchCommunity && feedback);

    auto later = std::make_shared<RecordingButtonProvider>();
    context->setFloatingActionButtonProvider(later);
    // The tap reaches `later`, the provider set after the list was built, and not `shown`.
    hide->perform();
    EXPECT_EQ(shown->hideCalls, 0);
    EXPECT_EQ(later->hideCalls, 1);

    // Without a provider or a coordinator the handlers do nothing; without
    // its screen in a window the feedback action only reports the refusal,
    // and once that screen is gone, nothing at all.
    FeedbackStoryboard::registerStoryboard();
    context->setFloatingActionButtonProvider(nullptr);
    hide->perform();
    switchCommunity->perform();
    feedback->perform();
    // Lets the first feedback attempt settle. After the presenter is released, the second attempt
    // logs nothing, so the error appears exactly once.
    testsupport::advance(2);
    presenter.reset();
    feedback->perform();
    // Tapping "Hide Button" with no provider does not reach `later`, so its count stays at 1.
    EXPECT_EQ(later->hideCalls, 1);
    EXPECT_TRUE(apptest::appLogTexts("WARNING").empty());
    const auto errors = apptest::appLogTexts("ERROR");
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "CommunityHybridSDKManager: Failed to present the feedback screens: " +
                             platform::ui::localizedDescription(platform::ui::PresentationRefusal::notInWindow)),
              1);
}

// The entry is listed only in the preview edition while rules exist, even when there are none yet.
// It sits directly under the switch, shows the pattern count, and does not dismiss the menu.
TEST_F(CommunityHybridSDKManagerTest, TheURLRuleEntryStandsUnderTheSwitchWhileThereAreRules) {
    struct Case {
        const char* name;
        bool preview;
        bool hasRules;
        std::size_t patterns;
        bool listed;
    };
    const Case cases[] = {
        {"preview edition, empty rules", true, true, 0, true},
        {"preview edition, three patterns", true, true, 3, true},
        {"preview edition without rules", true, false, 0, false},
        {"normal edition with rules", false, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = install(c.preview);
        // The title must resolve to text other than its key, so that the search below cannot match
        // by the key alone.
        const auto title = localized("CONFIGURE_HOW_URLS_OPEN");
        ASSERT_NE(title, "CONFIGURE_HOW_URLS_OPEN");
        auto provider = std::make_shared<RecordingButtonProvider>();
        context->setFloatingActionButtonProvider(provider);
        std::shared_ptr<RuntimeManagedURLs> rules;
        if (c.hasRules) {
            rules = RuntimeManagedURLs::empty();
            // Adds "/p0", "/p1", …; with three patterns the counter is expected to be 3.
            for (std::size_t i = 0; i < c.patterns; ++i) rules->add("/p" + std::to_string(i), ManagedURLType::internalWebApp);
        }
        // A null rule set means no rules, and the entry drops out.
        context->setManagedURLs(rules);
        const auto list = names();
        const auto at = std::find(list.begin(), list.end(), title);
        ASSERT_EQ(at != list.end(), c.listed);
        if (!c.listed) continue;
        // Checks that the entry is not first before looking at the one above it.
        ASSERT_NE(at, list.begin());
        EXPECT_EQ(*(at - 1), kSwitchCommunity) << "right under the switch";

        const auto action = named(title);
        EXPECT_EQ(action->icon ? action->icon->description() : "", "system:link");
        EXPECT_EQ(action->iconBackgroundColor, platform::veltrane::colorFromHexValue("#5866e8"));
        EXPECT_FALSE(action->shouldDismissPresenter);
        EXPECT_EQ(action->counter, static_cast<long>(c.patterns));

        // The handler asks the provider of the context at the tap.
        auto later = std::make_shared<RecordingButtonProvider>();
        context->setFloatingActionButtonProvider(later);
        action->perform();
        EXPECT_EQ(provider->managedURLsPresented, 0);
        EXPECT_EQ(later->managedURLsPresented, 1);
        // With no provider the handler does nothing, so the count stays at 1.
        context->setFloatingActionButtonProvider(nullptr);
        action->perform();
        EXPECT_EQ(later->managedURLsPresented, 1);
    }
}

TEST_F(CommunityHybridSDKManagerTest, SendFeedbackOpensTheFeedbackScreensOnceOverTheTopScreen) {
    install(false);
    FeedbackStoryboard::registerStoryboard();
    // The presenter must be in a visible window for the feedback screens to be presented.
    const auto window = platform::ui::Window::create();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    testsupport::advance(1);

    // The cases depend on order: the second uses the screens the first one opened.
    const struct {
        const char* name;
        bool overFeedback;
        std::size_t warnings;
    } cases[] = {
        {"over the app's screen: the screens open", false, 0},
        {"over a feedback screen: warning only", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The menu's action, made for the screen the menu was shown over.
        std::shared_ptr<platform::ui::ViewController> shownOver = presenter;
        // The menu is now over the feedback screens, so the action is built for that top screen.
        if (c.overFeedback) shownOver = platform::ui::topMostController(presenter);
        ASSERT_EQ(isFeedbackViewController(*shownOver), c.overFeedback);
        std::shared_ptr<CommunitiesDevAction> feedback;
        for (const auto& action : manager->getDevActions(shownOver)) {
            if (action->name() == "Send Feedback") feedback = std::dynamic_pointer_cast<CommunitiesDevAction>(action);
        }
        ASSERT_TRUE(feedback);
        // Kept so the second case can show that the existing screens are reused, not presented
        // again.
        const auto before = presenter->presentedViewController();
        feedback->perform();
        testsupport::advance(1);

        const auto navigation =
            std::dynamic_pointer_cast<platform::ui::NavigationController>(presenter->presentedViewController());
        ASSERT_TRUE(navigation);
        EXPECT_TRUE(std::dynamic_pointer_cast<FeedbackSelectionViewController>(navigation->topViewController()));
        if (c.overFeedback) {
            EXPECT_EQ(navigation, before) << "no second set of screens";
        }
        const auto warnings = apptest::appLogTexts("WARNING");
        // The warning text must match exactly, as logged.
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                             "CommunityHybridSDKManager: Feedback view ha presented on top. Ignoring feedback "
                             "email action."),
                  static_cast<long>(c.warnings));
    }
}

TEST_F(CommunityHybridSDKManagerTest, TheInformationStartsWithTheBuildNumber) {
    install(false);
    // The information is a flat list of name and value pairs. The app puts the pair "BuildNumber"
    // and the community identifier first, and the rest equals the base SDK manager's list.
    const auto infos = manager->getDevSupportInfos();
    ASSERT_GE(infos.size(), 2u);
    EXPECT_EQ(infos[0], "BuildNumber");
    EXPECT_EQ(infos[1], AppContext::current()->communityIdentifier());
    EXPECT_TRUE(infos[1].starts_with("CommunityHybridContainer/"));
    const auto sdkInfos = VeltraneHybridSDKManager::create()->getDevSupportInfos();
    EXPECT_EQ(std::vector<std::string>(infos.begin() + 2, infos.end()), sdkInfos);
    EXPECT_EQ(manager->devInfoTitleString(), manager->appDisplayName());
}

TEST_F(CommunityHybridSDKManagerTest, TheSDKsDialogShowsTheAppsLists) {
    install(true);
    auto dialog = platform::veltrane::VQSDKDevSupportViewController::create(presenter);
    // The SDK's own dialog reads its title and lists through the app's overrides.
    EXPECT_EQ(dialog->infoTitle(), manager->appDisplayName());
    ASSERT_FALSE(dialog->infos().empty());
    EXPECT_EQ(dialog->infos().front().first, "BuildNumber");
    ASSERT_FALSE(dialog->actions().empty());
    // With no floating-button provider there is no "Hide Button", so the switch comes first in the
    // preview edition.
    EXPECT_EQ(dialog->actions().front()->name(), kSwitchCommunity);
}

TEST_F(CommunityHybridSDKManagerTest, ShowDevInfoShowsTheBuildAndTheSDKsInformationOverTheTopScreen) {
    install(true);
    const auto window = platform::ui::Window::create();
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    testsupport::advance(1);
    // The menu's screen presents a sheet: the information goes on top of it.
    const auto sheet = platform::ui::ViewController::create();
    // The alert is expected on this sheet, the top screen, not on the presenter.
    presenter->present(sheet, false);
    testsupport::advance(1);

    const auto action = named("Show dev info");
    ASSERT_TRUE(action);
    action->perform();
    testsupport::advance(1);
    const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(sheet->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, manager->appDisplayName());
    std::string lines;
    const auto infos = manager->getDevSupportInfos();
    // Pairs the flat list into lines. For {"BuildNumber", id, "User Agent", ua} it gives
    // "BuildNumber: id\nUser Agent: ua". The i + 1 bound drops a trailing unpaired entry.
    for (std::size_t i = 0; i + 1 < infos.size(); i += 2) lines += (i ? "\n" : "") + infos[i] + ": " + infos[i + 1];
    EXPECT_EQ(alert->message, lines);
    EXPECT_TRUE(alert->message->starts_with("BuildNumber: " + AppContext::current()->communityIdentifier() + "\n"));
    EXPECT_NE(alert->message->find("User Agent: "), std::string::npos) << "the device, system and app versions";
    // Hides the window so it does not stay visible after the test.
    window->setHidden(true);
}

using CommunityHybridSDKManagerDeathTest = CommunityHybridSDKManagerTest;

TEST_F(CommunityHybridSDKManagerDeathTest, CrashAppEndsTheProcess) {
    install(false);
    const auto crash = named("Crash App");
    ASSERT_TRUE(crash);
    // EXPECT_EXIT runs the tap in a child process and expects it to end with SIGABRT and "test
    // crash" in its error output.
    EXPECT_EXIT(crash->perform(), ::testing::KilledBySignal(SIGABRT), "test crash");
}

} // namespace
