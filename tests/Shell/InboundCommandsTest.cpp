// Commands from outside while a gate (the licence, the lock, the required
// update) covers the app, and after the user they came for has signed out:
// nothing is fetched, presented or marked; what waited is served once the
// gates are down, for the session it came in, and dropped with that session.

#include "VellicorApp/Core/BaseFlowCoordinator.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Feedback/FeedbackResources.hpp"
#include "VellicorApp/Hybrid/AuthenticationMessageHandler.hpp"
#include "VellicorApp/Hybrid/CommunityHybridViewModel.hpp"
#include "VellicorApp/Hybrid/HybridViewOAuthCoordinator.hpp"
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"
#include "VellicorApp/Hybrid/JSEventsCoordinator.hpp"
#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Hybrid/TarnixBridge.hpp"
#include "VellicorApp/Push/PushAppHooks.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"
#include "VellicorApp/Push/PushNotificationObserver.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Shell/EULA/EULACoordinator.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"
#include "VellicorApp/Shell/HeldCommands.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Hybrid/NativeEventTestSupport.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/Shell/FlowTestSupport.hpp"
#include "tests/Shell/RecordingMarkerCenter.hpp"

#include "Platform/SDKs/Tarnix/AppReviewService.hpp"
#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/UserContentController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vellicor;
using flowtest::FakeCommunityScreen;
using platform::Json;
using platform::ui::Application;

namespace {

/// An account manager that records what the app asks of it, identity-provider
/// commands included.
class RecordingAccounts : public hybridtest::FakeUserAccountManager {
public:
    bool handleIdentityProviderCommand(const platform::Url& url, const platform::Json&,
                                       platform::veltrane::VQAuthCompletion completion) override {
        calls.push_back("identityProviderCommand " + url.absoluteString());
        pendingCommand = std::move(completion);
        return true;
    }
    platform::veltrane::VQAuthCompletion pendingCommand;
};

/// A step that ends at once.
class PassingStep : public BaseFlowCoordinator {
protected:
    void execute() override { complete(std::nullopt); }
};

/// The app-UI step: with somebody signed in it shows a new community screen
/// with a loaded page; with nobody it waits for a sign-in, as the app's own
/// does when the SDK shows its login screen.
class ScreenStep : public BaseFlowCoordinator {
public:
    ScreenStep(std::shared_ptr<RecordingAccounts> accounts,
               std::vector<std::shared_ptr<FakeCommunityScreen>>& shown)
        : accounts_(std::move(accounts)), shown_(shown) {}

protected:
    void execute() override {
        if (!accounts_->user) {
            complete(FlowCoordinatorError::requiresAuthentication());
            return;
        }
        const auto navigation = AppContext::current()->appCoordinator()->navigationController();
        auto screen = FakeCommunityScreen::make(State::pageLoaded);
        navigation->push(screen, false);
        shown_.push_back(screen);
        complete(std::nullopt);
    }

private:
    std::shared_ptr<RecordingAccounts> accounts_;
    std::vector<std::shared_ptr<FakeCommunityScreen>>& shown_;
};

/// The chain with every step but the pre-bootstrap and launch-action ones
/// passing at once, and an app-UI step that shows a fake community screen.
class Steps : public AppCoordinator::StepFactory {
public:
    using StepPtr = AppCoordinator::StepPtr;
    using ScreenPtr = AppCoordinator::ScreenPtr;
    using NavigationControllerPtr = AppCoordinator::NavigationControllerPtr;

    explicit Steps(std::shared_ptr<RecordingAccounts> accounts) : accounts_(std::move(accounts)) {}

    StepPtr eula() override { return std::make_shared<PassingStep>(); }
    StepPtr customDomain(AppMode) override { return std::make_shared<PassingStep>(); }
    StepPtr switchCommunity(AppMode) override { return std::make_shared<PassingStep>(); }
    StepPtr bootstrap(AppMode, bool) override { return std::make_shared<PassingStep>(); }
    StepPtr userAccessPermissions(const NavigationControllerPtr&) override {
        ++chainRuns;
        return std::make_shared<PassingStep>();
    }
    StepPtr appUI(const NavigationControllerPtr&, const ScreenPtr&, AppMode) override {
        return std::make_shared<ScreenStep>(accounts_, shown);
    }

    std::vector<std::shared_ptr<FakeCommunityScreen>> shown;
    /// How many times the chain has run from its permissions step.
    int chainRuns = 0;

private:
    std::shared_ptr<RecordingAccounts> accounts_;
};

/// The device's notification centre: records each request for the push
/// permission and never answers.
class RecordingPermissions : public UserNotificationCenter {
public:
    void requestAuthorization(unsigned, AuthorizationCompletion) override { ++requests; }
    int requests = 0;
};

/// Records the messages it takes, and answers each.
class RecordingHandler : public platform::web::ScriptMessageHandlerWithReply {
public:
    void didReceiveScriptMessage(platform::web::UserContentController&, const platform::web::ScriptMessage& message,
                                 platform::web::ScriptReplyHandler reply) override {
        names.push_back(message.name);
        reply(Json::object(), std::nullopt);
    }
    std::vector<std::string> names;
};

/// A page message no handler of the app takes today.
constexpr const char* kOtherMessage = "futureFeature";

/// Signs in from the page as the web view model does: a refresh for the user
/// signed in, else the SDK's login.
class PageSignIn : public AuthenticationMessageHandlerDelegate {
public:
    void authenticationMessageHandlerShouldAuthenticate(platform::veltrane::VQAuthCompletion completion) override {
        const auto accounts = AppContext::current()->userAccountManager;
        if (const auto user = accounts->currentUser()) {
            accounts->refresh(user->credentials(), std::move(completion));
        } else {
            accounts->login(std::move(completion));
        }
    }
    std::pair<std::optional<platform::HttpRequest>, std::optional<platform::Error>>
    authenticationMessageHandlerShouldHandleOAuthResults(const std::optional<std::string>&,
                                                         const platform::veltrane::VQAuthResult&) override {
        return {};
    }
};

std::shared_ptr<platform::veltrane::VQUserAccount> user(const std::string& userId) {
    auto credentials = apptest::sampleCredentials();
    credentials->userId = userId;
    return platform::veltrane::VQUserAccount::create(std::move(credentials));
}

/// The names of the controllers shown in a window, from its root up through
/// everything presented, front-most last.
std::vector<std::string> presentedIn(const platform::ui::Window& window) {
    std::vector<std::string> names;
    for (auto controller = window.rootViewController(); controller;
         controller = controller->presentedViewController()) {
        names.push_back(controller->typeName());
    }
    return names;
}

/// The app launched through its delegate on the chain above: a community
/// screen with a loaded page in the main window, the page's messages taken by
/// a web view configured as the app's, the REST service a recorder.
class GatedAppTest : public apptest::AppTest {
public:
    void SetUp() override {
        platform::ui::Storyboard::resetRegistry();
        registerInterfaceResources();
        registerShellResources();
        registerFeedbackResources();
        platform::veltrane::VeltraneSDKManager::resetForTesting();
    }
    void TearDown() override {
        gates.clear();
        Application::shared().reset();
        AppContext::setDefaultContextMaker(nullptr);
        platform::ui::Storyboard::resetRegistry();
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        platform::ui::Window::resetAll();
        apptest::AppTest::TearDown();
    }

    /// Makes the delegate, launches the app with `signedIn` signed in and runs
    /// the chain to the community screen (none with nobody signed in).
    void launch(const std::shared_ptr<platform::veltrane::VQUserAccount>& signedIn) {
        const auto package = apptest::copyPackage();
        platform::Bundle::setMainBundlePath(package);
        AppContext::resetForTesting();
        AppContext::setDefaultContextMaker([this, package] {
            auto dependencies = apptest::launchDependencies(package, accounts, markers);
            dependencies.userNotificationCenter = permissions;
            return Context::create(std::move(dependencies));
        });
        accounts->user = signedIn;
        delegate = AppDelegate::create(steps);
        Application::shared().setDelegate(delegate);
        window = platform::ui::Window::create();
        window->setRootViewController(platform::ui::Storyboard::named("Main")->instantiateInitialViewController());
        delegate->setWindow(window);
        Application::shared().launch();
        testsupport::pump();
        if (signedIn) startUserServices();
        page = makePage();
        // The sign-in or sign-out of the test's own, which run the chain again.
        authenticationChanges = 0;
    }

    /// What the sign-in of the user signed in sets up that the commands use:
    /// the push manager that marks notifications read, and the REST service
    /// (the test's recorder).
    void startUserServices() {
        const auto context = AppContext::current();
        context->setPushNotificationManager(PushNotificationManager::create(context->userAccount()));
        context->setNetworkService(rest);
    }

    /// The community screen shown last; none before one is shown.
    std::shared_ptr<FakeCommunityScreen> screen() const { return steps->shown.empty() ? nullptr : steps->shown.back(); }

    /// A web view configured as the app's, whose native events act on the
    /// community screen shown now and whose sign-in goes to the account manager.
    struct Page {
        std::shared_ptr<platform::web::WebView> webView;
        std::shared_ptr<platform::web::UserContentController> controller;
        std::shared_ptr<JSEventsCoordinator> events;
        std::shared_ptr<PageSignIn> signIn = std::make_shared<PageSignIn>();
        /// The handler of a message the app does not know yet.
        std::shared_ptr<RecordingHandler> other = std::make_shared<RecordingHandler>();
        std::shared_ptr<CommunityHybridViewModel> model;
    };
    Page makePage() {
        Page made;
        made.webView = platform::web::WebView::create({}, WebViewConfigurationFactory("agent").defaultConfig());
        made.controller = made.webView->configuration()->userContentController;
        // The plug-ins, as the community screen attaches them.
        TarnixBridge().create(made.webView, [](const std::shared_ptr<platform::ui::ViewController>&, bool,
                                               std::function<void(bool)> shown) { shown(true); });
        made.controller->addScriptMessageHandler(made.other, platform::web::ContentWorld::page(), kOtherMessage);
        const auto invoke = InvokeNativeEventMessageHandler::create();
        made.events = JSEventsCoordinator::create(std::shared_ptr<CommunityViewControllable>(screen()));
        invoke->setDelegate(made.events);
        made.controller->addScriptMessageHandler(invoke, platform::web::ContentWorld::page(),
                                                 InvokeNativeEventMessageHandler::kMessageName);
        const auto authentication = AuthenticationMessageHandler::create("agent");
        authentication->setDelegate(made.signIn);
        for (const auto type : AuthenticationMessageHandler::kAllMessageTypes) {
            made.controller->addScriptMessageHandler(authentication, platform::web::ContentWorld::page(),
                                                     std::string(AuthenticationMessageHandler::rawValue(type)));
        }
        // The community screen's model, which decides about the page's
        // navigations; the links it sends out open where the screen would.
        auto config = platform::veltrane::VQHybridViewConfig::create(Json::object());
        config->setStartPage("/s/");
        made.model = CommunityHybridViewModel::create(
            config, HybridViewOAuthCoordinator(nullptr, "https://community.example.test/s/"));
        made.model->externalURL().bind([this](const std::optional<platform::Url>& url) {
            if (const auto shown = screen(); url && shown) shown->openURL(*url, ignoreOutcome);
        });
        return made;
    }

    /// The page's web view navigates to `url` by itself (a script, a link
    /// nobody tapped); the model decides.
    void navigate(const std::string& url) {
        platform::web::NavigationAction action;
        action.request = platform::HttpRequest(platform::Url::parse(url).value());
        page.model->decidePolicyForNavigationAction(*page.webView, action, [](platform::web::NavigationActionPolicy) {});
        testsupport::pump();
    }
    /// A navigation of the page fails for want of a network.
    void failOffline() {
        page.model->didFailProvisionalNavigation(
            *page.webView, nullptr, platform::makeURLError(platform::URLError::notConnectedToInternet));
        testsupport::pump();
    }

    /// The page posts a message; the replies it receives.
    hybridtest::Replies post(const std::string& name, const Json& body) {
        hybridtest::Replies replies;
        page.controller->deliver(hybridtest::message(name, body), replies.handler());
        testsupport::pump();
        return replies;
    }

    /// Raises a gate of the app's kind in a window of its own, as the lock and
    /// the required update do.
    std::shared_ptr<GateWindow> raiseGate(const std::string& name) {
        auto gate = GateWindow::create(name);
        gate->present(platform::ui::makeController<platform::ui::ViewController>(), false);
        testsupport::pump();
        gates.push_back(gate);
        return gate;
    }
    static void closeGate(const std::shared_ptr<GateWindow>& gate) {
        gate->close(false);
        testsupport::pump();
        testsupport::advance(1);
        testsupport::pump();
    }

    /// The user signs out as the SDK tells it: the app cleans up before, and
    /// runs the chain again after.
    void signOut() {
        const auto center = platform::NotificationCenter::defaultCenter();
        center->post(platform::veltrane::kVQNotificationUserWillLogout);
        accounts->user = nullptr;
        center->post(platform::veltrane::kVQNotificationUserDidLogout);
        ++authenticationChanges;
        testsupport::pump();
    }
    /// The user taps Log Out on the gate: it closes and the user leaves; then
    /// `next` signs in.
    void logOutOnGateThenSignIn(const std::shared_ptr<GateWindow>& gate,
                                const std::shared_ptr<platform::veltrane::VQUserAccount>& next) {
        gate->close(true);
        signOut();
        testsupport::advance(1);
        testsupport::pump();
        signInAs(next);
        testsupport::advance(1);
        testsupport::pump();
    }
    /// Another user signs in: the per-user services come, the chain runs again.
    void signInAs(const std::shared_ptr<platform::veltrane::VQUserAccount>& account) {
        accounts->user = account;
        startUserServices();
        platform::NotificationCenter::defaultCenter()->post(platform::veltrane::kVQNotificationUserDidLogIn);
        ++authenticationChanges;
        testsupport::pump();
    }

    /// Every community screen's calls that open something, from the first shown.
    std::vector<std::string> opened() const {
        std::vector<std::string> found;
        for (const auto& shown : steps->shown) {
            for (const auto& call : shown->calls) {
                if (call.starts_with("openURL") || call.starts_with("openRecord")) found.push_back(call);
            }
        }
        return found;
    }

    /// What commands have done so far: records opened on the community
    /// screens, requests sent (fetches, notifications marked read), the
    /// account manager's calls, screens presented in any window but a gate's,
    /// plug-in tasks, messages of no known kind taken, requests for the push
    /// permission, and runs of the chain that no sign-in or sign-out made.
    std::vector<std::string> effects() const {
        auto found = opened();
        for (const auto& path : rest->pendingPaths()) {
            // The badge's recount, which a sign-out makes of its own (from a
            // worker thread, so it may reach the recorder or not), is no command's.
            if (path.find("/notifications/status") == std::string::npos) found.push_back("request " + path);
        }
        found.insert(found.end(), accounts->calls.begin(), accounts->calls.end());
        for (const auto& shown : platform::ui::Window::visibleWindows()) {
            if (shown->isGate) continue;
            for (const auto& name : presentedIn(*shown)) found.push_back("shown " + name);
        }
        found.push_back("plug-in tasks " + std::to_string(platform::tarnixbridge::AppReviewService::reviewRequestCount()));
        found.insert(found.end(), page.other->names.begin(), page.other->names.end());
        found.push_back("push permission requests " + std::to_string(permissions->requests));
        found.push_back("chain runs " + std::to_string(steps->chainRuns - authenticationChanges));
        return found;
    }

    std::shared_ptr<RecordingAccounts> accounts = std::make_shared<RecordingAccounts>();
    std::shared_ptr<apptest::RecordingMarkerCenter> markers = std::make_shared<apptest::RecordingMarkerCenter>();
    std::shared_ptr<Steps> steps = std::make_shared<Steps>(accounts);
    std::shared_ptr<nativeeventtest::PendingRestService> rest = std::make_shared<nativeeventtest::PendingRestService>();
    std::shared_ptr<RecordingPermissions> permissions = std::make_shared<RecordingPermissions>();
    /// The sign-ins and sign-outs the test made since the launch.
    int authenticationChanges = 0;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<platform::ui::Window> window;
    Page page;
    std::vector<std::shared_ptr<GateWindow>> gates;
};

constexpr const char* kRecord = "091000000000001AAA";
constexpr const char* kOutsideLink = "https://elsewhere.example.test/news";

} // namespace

TEST_F(GatedAppTest, APagesDownloadAndOutsideLinkBehindTheLockWaitForTheUnlock) {
    launch(user("005bob"));
    ASSERT_TRUE(screen());
    const auto lock = raiseGate("BiometricsLock");

    const auto download = post("invokeNativeEvent", {{"action", "downloadFile"}, {"data", {{"recordId", kRecord}}}});
    const auto link = post("invokeNativeEvent", {{"action", "navigateToExternalURL"}, {"data", {{"url", kOutsideLink}}}});
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(rest->pendingCount(), 0u) << "nothing is fetched behind the lock";
    EXPECT_TRUE(opened().empty()) << "nothing is opened behind the lock";
    EXPECT_TRUE(std::ranges::none_of(screen()->view()->subviews(), [](const auto& view) {
        return std::dynamic_pointer_cast<ProgressView>(view) != nullptr;
    })) << "no download overlay";
    EXPECT_EQ(link.count(), 0u) << "the page waits for its answer";
    EXPECT_EQ(download.count(), 0u);

    // Bob unlocks: both are served for him, in the order they came.
    closeGate(lock);
    EXPECT_TRUE(rest->take(kRecord)) << "the record is fetched once the lock has gone";
    EXPECT_EQ(opened(), std::vector<std::string>{std::string("openURL ") + kOutsideLink});
    ASSERT_EQ(link.count(), 1u);
    EXPECT_EQ(link.only().value, Json::object());
}

TEST_F(GatedAppTest, TheDeveloperSupportDialogAndItsActionsShowNothingOverTheLock) {
    launch(user("005bob"));
    const auto lock = raiseGate("BiometricsLock");
    const auto lockWindow = platform::veltrane::VQSDKWindowManager::sharedManager()->windowWithName("BiometricsLock");
    ASSERT_TRUE(lockWindow);
    const auto before = presentedIn(*lockWindow->window());

    // The shake gesture: the dialog is not offered over the lock.
    platform::veltrane::VQSDKDevSupportViewController::showDevSupportDialog();
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(presentedIn(*lockWindow->window()), before) << "nothing but the lock's screen in its window";

    // Its actions, asked for over the lock's screen, show nothing there either.
    const auto actions =
        platform::veltrane::VeltraneSDKManager::sharedManager()->getDevActions(lock->topViewController());
    for (const auto* name : {"Zentari Info", "Send Feedback"}) {
        SCOPED_TRACE(name);
        const auto action = std::ranges::find_if(actions, [&](const auto& a) { return a->name() == name; });
        ASSERT_NE(action, actions.end());
        (*action)->perform();
        testsupport::advance(1);
        testsupport::pump();
        EXPECT_EQ(presentedIn(*lockWindow->window()), before);
        EXPECT_EQ(presentedIn(*window).size(), 1u) << "nor in the app's window under the lock";
    }
}

TEST_F(GatedAppTest, APagesSignInWaitsBehindTheRequiredUpdateWithNobodySignedIn) {
    launch(nullptr);
    raiseGate("RequiredUpdate");
    const auto replies = post("authenticate", Json::object());
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_TRUE(accounts->calls.empty()) << "no sign-in starts behind the required update";
    EXPECT_EQ(replies.count(), 0u) << "the page still waits";
}

TEST_F(GatedAppTest, ANotificationTapBehindTheLockLeavesWithItsUserAtLogOut) {
    launch(user("005alice"));
    ASSERT_TRUE(screen());
    const auto lock = raiseGate("BiometricsLock");

    // Alice taps one of her notifications; it waits behind the lock.
    PushNotificationManager::handleDeeplink(Json{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}});
    testsupport::pump();
    EXPECT_TRUE(opened().empty());

    // She taps Log Out on the lock: it closes and she leaves; Bob signs in.
    logOutOnGateThenSignIn(lock, user("005bob"));

    ASSERT_GE(steps->shown.size(), 2u) << "Bob has a community screen";
    EXPECT_TRUE(opened().empty()) << "Alice's record is opened for nobody";
    EXPECT_FALSE(rest->take("0ML000000000001AAA")) << "her notification is not marked with Bob's session";
}

// A tapped record that waits to show (a community screen coming on top, its
// web app not there yet) may show once a gate has come up over the app (the
// required update's alert comes at the end of the tap's launch step): behind
// the gate nobody sees it, so its notification is marked read only once the
// gate has gone, and not at all once its user has left.
TEST_F(GatedAppTest, ARecordThatShowsBehindAGateIsMarkedReadOnlyOnceTheGateHasGone) {
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "she signs out behind the gate" : "the gate goes");
        launch(user("005alice"));
        ASSERT_TRUE(screen());
        screen()->holdAnswers = true;
        PushNotificationManager::handleDeeplink(
            Json{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}});
        testsupport::pump();
        ASSERT_EQ(screen()->heldAnswers.size(), 1u);
        const Hold record("The record");
        screen()->heldAnswers.front()(record.outcome());
        testsupport::pump();

        const auto gate = raiseGate("RequiredUpdate");
        record.settle(Outcome::shown());
        testsupport::advance(1);
        testsupport::pump();
        EXPECT_FALSE(rest->take("0ML000000000001AAA")) << "nothing is marked behind the gate";

        if (leaves) {
            logOutOnGateThenSignIn(gate, user("005bob"));
            EXPECT_FALSE(rest->take("0ML000000000001AAA")) << "nor with Bob's session";
        } else {
            closeGate(gate);
            EXPECT_TRUE(rest->take("0ML000000000001AAA")) << "marked read once the gate has gone";
        }
        gates.clear();
        Application::shared().reset();
        platform::ui::Window::resetAll();
        steps->shown.clear();
    }
}

TEST_F(GatedAppTest, ANotificationArrivingWhileATapWaitsBehindTheLockLeavesTheTapWaiting) {
    launch(user("005bob"));
    ASSERT_TRUE(screen());
    const auto lock = raiseGate("BiometricsLock");
    PushNotificationManager::handleDeeplink(Json{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}});
    testsupport::pump();
    ASSERT_TRUE(opened().empty());

    // Another notification comes in while the app is in the foreground.
    const auto observer = AppContext::current()->pushNotificationObserver;
    ASSERT_TRUE(observer);
    std::optional<unsigned> options;
    observer->willPresent(*platform::system::UNUserNotificationCenter::current(),
                          platform::system::UNNotification{{"n-2", {Json{{"nid", "0ML000000000002AAA"}}}}, 0},
                          [&](unsigned given) { options = given; });
    EXPECT_EQ(options, 27u);

    // Bob unlocks: the record he tapped opens, once.
    closeGate(lock);
    EXPECT_EQ(opened(), std::vector<std::string>{"openRecord 0DF000000000001AAA"});
}

TEST_F(GatedAppTest, ANotificationTappedWhileNobodyIsSignedInIsServedToNobody) {
    launch(nullptr);
    // A universal link tapped while signed out opens once somebody has signed in.
    Application::shared().continueUserActivity(
        {platform::ui::kUserActivityTypeBrowsingWeb, platform::Url::parse("https://community.example.test/s/topic/welcome")});
    // Then one of Alice's notifications, left in the notification centre after
    // she signed out, is tapped: its payload does not say whom it is for.
    PushNotificationManager::handleDeeplink(Json{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}});
    testsupport::pump();

    signInAs(user("005bob"));
    testsupport::advance(1);
    testsupport::pump();

    ASSERT_TRUE(screen()) << "Bob has a community screen";
    EXPECT_EQ(opened(), std::vector<std::string>{"openURL https://community.example.test/s/topic/welcome"})
        << "the link opens for Bob; Alice's record does not, nor does her tap take the link's place";
    EXPECT_FALSE(rest->take("0ML000000000001AAA")) << "her notification is not marked with Bob's session";
}

// Alice's notifications left in the notification centre when she signs out,
// and tapped once Bob has signed in: nothing of hers opens for him, and
// nothing is marked read with his session. His own still opens.
TEST_F(GatedAppTest, ANotificationDeliveredBeforeThePresentSessionIsNotServedToIt) {
    const auto center = platform::system::UNUserNotificationCenter::current();
    center->removeAllDeliveredNotifications();
    const auto payload = [](const std::string& n) {
        return Json{{"targetPageRef", "0DF00000000000" + n + "AAA"}, {"nid", "0ML00000000000" + n + "AAA"}};
    };
    launch(user("005alice"));
    ASSERT_TRUE(screen());

    // One arrives for Alice in the background; she comes back and signs out.
    Application::shared().enterBackground();
    center->arrive(payload("1"));
    Application::shared().comeForward();
    Application::shared().becomeActive();
    testsupport::pump();
    signOut();
    testsupport::advance(1);
    testsupport::pump();
    // Another of hers arrives after she has left, before anybody signs in.
    Application::shared().enterBackground();
    center->arrive(payload("2"));
    Application::shared().comeForward();
    Application::shared().becomeActive();
    signInAs(user("005bob"));
    testsupport::advance(1);
    testsupport::pump();
    ASSERT_GE(steps->shown.size(), 2u) << "Bob has a community screen";

    for (const auto* n : {"1", "2"}) {
        SCOPED_TRACE(n);
        center->tap(payload(n));
        testsupport::advance(1);
        testsupport::pump();
        EXPECT_TRUE(opened().empty()) << "Alice's record is opened for nobody";
        EXPECT_FALSE(rest->take(std::string("0ML00000000000") + n + "AAA"))
            << "her notification is not marked with Bob's session";
    }
    EXPECT_TRUE(std::ranges::any_of(apptest::appLogTexts("INFO"), [](const std::string& text) {
        return text == "PushNotificationObserver: Dropping the notification tap: it was delivered before the "
                       "present session began.";
    })) << "the log says why";

    // Bob's own notification opens for him.
    Application::shared().enterBackground();
    center->arrive(payload("3"));
    center->tap(payload("3"));
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(opened(), std::vector<std::string>{"openRecord 0DF000000000003AAA"});
    center->removeAllDeliveredNotifications();
}

TEST_F(GatedAppTest, AScreenRestartAskedForBehindAGateWaitsForItOnce) {
    launch(user("005bob"));
    const auto shown = screen();
    ASSERT_TRUE(shown);
    const auto runs = steps->chainRuns;
    const auto lock = raiseGate("BiometricsLock");

    // Behind the lock the page's navigations fail offline, one after another.
    for (int i = 0; i < 3; ++i) failOffline();
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(steps->chainRuns, runs) << "nothing runs behind the lock";
    EXPECT_EQ(screen(), shown);
    EXPECT_EQ(AppContext::current()->appCoordinator()->navigationController()->topViewController(), shown)
        << "the screen stays as it was";

    closeGate(lock);
    EXPECT_EQ(steps->chainRuns, runs + 1) << "one restart once the lock has gone";
    EXPECT_NE(screen(), shown);
}

TEST_F(GatedAppTest, APagesMessagesHeldBehindAGateAreBoundedInBytesAndThoseRefusedAreSaidToBe) {
    launch(user("005alice"));
    ASSERT_TRUE(screen());
    const auto update = raiseGate("RequiredUpdate");

    // A page that posts links as long as it may, without end, behind a gate
    // that may never go.
    const std::string longLink = "https://elsewhere.example.test/" + std::string(30'000, 'a');
    std::vector<platform::web::UserContentController::Delivery> deliveries;
    std::vector<hybridtest::Replies> replies(HeldCommands::kMaxHeld + 1);
    for (auto& reply : replies) {
        deliveries.push_back(page.controller->deliver(
            hybridtest::message("invokeNativeEvent", {{"action", "navigateToExternalURL"}, {"data", {{"url", longLink}}}}),
            reply.handler()));
    }
    testsupport::pump();
    const auto held = std::ranges::count(deliveries, platform::web::UserContentController::Delivery::held);
    const auto refused = std::ranges::count(deliveries, platform::web::UserContentController::Delivery::refused);
    EXPECT_GE(held, 2) << "a link as long as a page may send is held";
    EXPECT_LE(static_cast<std::size_t>(held) * longLink.size(), HeldCommands::kMaxHeldBytes)
        << "what is held stays within its bound in bytes";
    EXPECT_EQ(held + refused, static_cast<long>(replies.size()));
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        if (deliveries[i] == platform::web::UserContentController::Delivery::refused) {
            ASSERT_EQ(replies[i].count(), 1u) << "a message refused at once is answered at once";
            EXPECT_TRUE(replies[i].only().error);
        } else {
            EXPECT_EQ(replies[i].count(), 0u);
        }
    }

    // Once the gate has gone the held ones are served, and only they.
    closeGate(update);
    EXPECT_EQ(static_cast<long>(opened().size()), held);
}

namespace {

/// Agrees to nothing: the licence stays until the test hides it.
class WaitingForAgreement : public EULAViewControllerDelegate {
public:
    void didAcceptEULA() override {}
};

/// How each kind of command reaches the app, through its own entry.
const std::map<InboundCommandKind, std::function<void(GatedAppTest&)>>& entries() {
    static const std::map<InboundCommandKind, std::function<void(GatedAppTest&)>> table = {
        {InboundCommandKind::link,
         [](GatedAppTest&) {
             Application::shared().continueUserActivity(
                 {platform::ui::kUserActivityTypeBrowsingWeb,
                  platform::Url::parse("https://community.example.test/s/topic/welcome")});
         }},
        {InboundCommandKind::shortcut,
         [](GatedAppTest&) {
             platform::ui::ShortcutItem eventLog;
             eventLog.type = "com.vellicor.app.sendEventLog";
             Application::shared().performShortcut(eventLog);
         }},
        {InboundCommandKind::notificationTap,
         [](GatedAppTest&) {
             PushNotificationManager::handleDeeplink(
                 Json{{"targetPageRef", "0DF000000000001AAA"}, {"nid", "0ML000000000001AAA"}});
         }},
        {InboundCommandKind::marketingLink,
         [](GatedAppTest&) {
             // The marketing SDK hands its links to the app's delegate of its
             // URLs: a link to open, and its push-permission prompt.
             const auto marketing = AppContext::current()->mktPushManager();
             ASSERT_TRUE(marketing);
             marketing->vqzt_handleURL(platform::Url::parse("https://elsewhere.example.test/offer").value(), "URL");
             marketing->vqzt_handleURL(platform::Url::parse(ZentariPushManager::kPushPermissionURL).value(), "URL");
         }},
        {InboundCommandKind::identityProviderCommand,
         [](GatedAppTest&) {
             Application::shared().openURL(
                 platform::Url::parse("vellicor://idp?vqidp=sp_login&client_id=sp&redirect_uri=sp%3A%2F%2Fdone").value());
         }},
        {InboundCommandKind::pageNativeEvent,
         [](GatedAppTest& test) {
             test.post("invokeNativeEvent", {{"action", "downloadFile"}, {"data", {{"recordId", kRecord}}}});
         }},
        {InboundCommandKind::pageSignIn, [](GatedAppTest& test) { test.post("authenticate", Json::object()); }},
        {InboundCommandKind::pageSignOut, [](GatedAppTest& test) { test.post("logoutCurrentUser", Json::object()); }},
        {InboundCommandKind::pluginCall,
         [](GatedAppTest& test) {
             test.post("tarnix", {{"service", "AppReviewService"}, {"action", "requestReview"}, {"args", Json::object()}});
         }},
        {InboundCommandKind::pageMessage, [](GatedAppTest& test) { test.post(kOtherMessage, Json::object()); }},
        {InboundCommandKind::developerAction,
         [](GatedAppTest& test) {
             const auto actions = platform::veltrane::VeltraneSDKManager::sharedManager()->getDevActions(test.screen());
             const auto feedback =
                 std::ranges::find_if(actions, [](const auto& action) { return action->name() == "Send Feedback"; });
             ASSERT_NE(feedback, actions.end());
             (*feedback)->perform();
         }},
        {InboundCommandKind::pageNavigation,
         [](GatedAppTest& test) {
             test.navigate("mailto:someone@example.test");
             test.navigate("https://community.example.test/gate/logout.vx");
         }},
        {InboundCommandKind::screenRestart, [](GatedAppTest& test) { test.failOffline(); }},
    };
    return table;
}

} // namespace

TEST_F(GatedAppTest, EveryKindOfCommandWaitsForEachGateAndLeavesWithItsUser) {
    enum class Gate { licence, lock, requiredUpdate, lockLoggedOutFrom };
    const struct {
        const char* name;
        Gate gate;
    } gatesTried[] = {
        {"the licence", Gate::licence},
        {"the lock", Gate::lock},
        {"the required update", Gate::requiredUpdate},
        {"the lock, and Log Out on it", Gate::lockLoggedOutFrom},
    };
    const auto settle = [] {
        testsupport::pump();
        testsupport::advance(1);
        testsupport::pump();
    };
    for (const auto kind : kAllInboundCommandKinds) {
        const auto entry = entries().find(kind);
        if (entry == entries().end()) {
            ADD_FAILURE() << "no entry to try for the " << rawValue(kind);
            continue;
        }
        for (const auto& tried : gatesTried) {
            SCOPED_TRACE(std::string(rawValue(kind)) + " under " + tried.name);
            TearDown();
            SetUp();
            accounts = std::make_shared<RecordingAccounts>();
            steps = std::make_shared<Steps>(accounts);
            rest = std::make_shared<nativeeventtest::PendingRestService>();
            permissions = std::make_shared<RecordingPermissions>();
            platform::tarnixbridge::AppReviewService::resetForTesting();
            launch(user("005alice"));
            ASSERT_TRUE(screen());
            const auto before = effects();

            std::shared_ptr<EULAPresenter> licence;
            const auto agreement = std::make_shared<WaitingForAgreement>();
            std::shared_ptr<GateWindow> gate;
            if (tried.gate == Gate::licence) {
                licence = EULAPresenter::create(
                    platform::veltrane::VQSDKWindowManager::sharedManager()->createNewNamedWindow(
                        EULACoordinator::kWindowName));
                licence->show(agreement);
                settle();
            } else {
                gate = raiseGate(tried.gate == Gate::requiredUpdate ? "RequiredUpdate" : "BiometricsLock");
            }

            entry->second(*this);
            settle();
            EXPECT_EQ(effects(), before) << "nothing is fetched, presented or marked behind the gate";

            if (tried.gate == Gate::lockLoggedOutFrom) {
                // Alice taps Log Out: the lock goes with her, and Bob signs in.
                gate->close(true);
                signOut();
                gates.clear();
                gate.reset();
                settle();
                signInAs(user("005bob"));
                settle();
                EXPECT_EQ(effects(), before) << "nothing is done for the user who left, nor for the next";
                continue;
            }
            if (licence) {
                licence->hide({});
            } else {
                closeGate(gate);
            }
            settle();
            EXPECT_NE(effects(), before) << "served once the gate is down";
        }
    }
}

TEST(HeldCommandsTest, ABoundedNumberWaitsAndEachIsServedOrRefusedOnceInOrder) {
    HeldCommands held;
    std::vector<std::string> events;
    const auto command = [&](const std::string& name) {
        return InboundCommands::Command{[&events, name] { events.push_back("served " + name); },
                                        [&events, name] { events.push_back("refused " + name); }};
    };
    const auto noGate = [] { return false; };

    // One beyond the bound is refused at once; the others wait, in order.
    for (std::size_t i = 0; i < HeldCommands::kMaxHeld; ++i) held.hold(InboundCommandKind::pageNativeEvent, command(std::to_string(i)));
    held.hold(InboundCommandKind::pageNativeEvent, command("beyond"));
    EXPECT_EQ(events, std::vector<std::string>{"refused beyond"});
    EXPECT_EQ(held.count(), HeldCommands::kMaxHeld);
    events.clear();
    held.serve(noGate);
    ASSERT_EQ(events.size(), HeldCommands::kMaxHeld);
    EXPECT_EQ(events.front(), "served 0");
    EXPECT_EQ(events.back(), "served " + std::to_string(HeldCommands::kMaxHeld - 1));
    events.clear();
    held.serve(noGate);
    EXPECT_TRUE(events.empty()) << "each is served once";

    // A gate that comes up again stops the serving; the rest wait for it.
    bool gateUp = false;
    held.hold(InboundCommandKind::pluginCall, {[&] { events.push_back("served raises a gate"); gateUp = true; }, {}});
    held.hold(InboundCommandKind::pluginCall, command("after the gate"));
    held.serve([&] { return gateUp; });
    EXPECT_EQ(events, std::vector<std::string>{"served raises a gate"});
    gateUp = false;
    held.serve(noGate);
    EXPECT_EQ(events.back(), "served after the gate");

    // A sign-out refuses what waited for the user who left, and only that.
    events.clear();
    held.hold(InboundCommandKind::pageSignIn, command("Alice's"));
    UserSession::end();
    held.hold(InboundCommandKind::pageSignIn, command("the next user's"));
    held.dropEnded();
    EXPECT_EQ(events, std::vector<std::string>{"refused Alice's"});
    held.serve(noGate);
    EXPECT_EQ(events.back(), "served the next user's");

    // Served once the gates are down, one whose session ended meanwhile is refused.
    events.clear();
    held.hold(InboundCommandKind::pageMessage, command("ended"));
    UserSession::end();
    held.serve(noGate);
    EXPECT_EQ(events, std::vector<std::string>{"refused ended"});
}

TEST(HeldCommandsTest, WhatIsHeldIsBoundedInBytesToo) {
    HeldCommands held;
    std::vector<std::string> events;
    const auto command = [&](const std::string& name, std::size_t bytes) {
        return InboundCommands::Command{[&events, name] { events.push_back("served " + name); },
                                        [&events, name] { events.push_back("refused " + name); }, bytes};
    };
    // What a page posts behind a gate in real life: a file to fetch, a link
    // to open, a plug-in's call with an event's notes; each a few hundred bytes.
    EXPECT_TRUE(held.hold(InboundCommandKind::pageNativeEvent, command("download", 72)));
    EXPECT_TRUE(held.hold(InboundCommandKind::pageNativeEvent, command("link", 2'100)));
    EXPECT_TRUE(held.hold(InboundCommandKind::pluginCall, command("calendar", 4'000)));
    // The longest text a page may send, in a message of its own, is held too.
    EXPECT_TRUE(held.hold(InboundCommandKind::pageNativeEvent, command("longest link", 32 * 1024 + 80)));
    // A message of the largest size a page may post is not.
    EXPECT_FALSE(held.hold(InboundCommandKind::pageMessage, command("1 MiB", 1024 * 1024)));
    EXPECT_EQ(events, std::vector<std::string>{"refused 1 MiB"});
    // Nor is one that would take what is held past the bound.
    events.clear();
    while (held.bytes() + 32 * 1024 <= HeldCommands::kMaxHeldBytes) {
        ASSERT_TRUE(held.hold(InboundCommandKind::pageNativeEvent, command("long link", 32 * 1024)));
    }
    EXPECT_FALSE(held.hold(InboundCommandKind::pageNativeEvent, command("one too many", 32 * 1024)));
    EXPECT_EQ(events, std::vector<std::string>{"refused one too many"});
    EXPECT_LE(held.bytes(), HeldCommands::kMaxHeldBytes);

    // Served, they make room again.
    held.serve([] { return false; });
    EXPECT_EQ(held.bytes(), 0u);
    EXPECT_TRUE(held.hold(InboundCommandKind::pageNativeEvent, command("after", 32 * 1024)));
}
