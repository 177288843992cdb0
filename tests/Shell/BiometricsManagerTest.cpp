/*
 * Tests for the biometric lock. BiometricsManager::validateUserIdentity puts a full-screen lock
 * screen in front of the app, asks the shared LocalAuthentication for an unlock, and reports the
 * outcome through a completion that Calls records. Tests answer the waiting prompt with
 * LocalAuthentication::respond and read pendingCount to check that only one prompt waits. The
 * reply arrives off the main queue, so tests wait and run the loop before looking at the screen.
 * Accounts whose ENABLE_BIOMETRICS_UNLOCK attribute is "TRUE" get the lock, and further cases
 * cover retries, background and foreground, sign-out, the manager's release and the lock's own
 * window.
 */
#include "VellicorApp/Shell/Biometrics/BiometricsManager.hpp"
#include "VellicorApp/Shell/GateWindow.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/System/LocalAuthentication.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/TabBarController.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Json;
using platform::system::LocalAuthentication;

namespace {

// Records each completion call: results and codes grow together, and a code is empty when no error
// came with the result.
struct Calls {
    std::vector<bool> results;
    std::vector<std::optional<long>> codes;
    BiometricsManaging::Completion completion() {
        return [this](bool success, std::optional<platform::Error> error) {
            results.push_back(success);
            codes.push_back(error ? std::optional<long>(error->code) : std::nullopt);
        };
    }
};

class BiometricsManagerTest : public interfacetest::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        registerShellResources();
        // Clears any prompt or setting left in the shared authentication fake by an earlier test.
        LocalAuthentication::shared().reset();
        // The fixture's account asks for the lock, so manager locks on every validation.
        user = accountWith("TRUE");
        manager = BiometricsManager::create(user);
    }
    void TearDown() override {
        LocalAuthentication::shared().reset();
        manager.reset();
        // Markers are stored on a worker queue that reads the context.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        InterfaceTest::TearDown();
    }

    // Builds an account whose only custom attribute is ENABLE_BIOMETRICS_UNLOCK, set to the given
    // text.
    static std::shared_ptr<platform::veltrane::VQUserAccount> accountWith(const std::string& unlock) {
        auto idData = std::make_shared<platform::veltrane::VQIdData>();
        idData->customAttributes = platform::veltrane::VQCustomAttributes{{Json("ENABLE_BIOMETRICS_UNLOCK"), Json(unlock)}};
        return platform::veltrane::VQUserAccount::create(nullptr, idData);
    }

    /// Lets the lock screen's presentation finish and the prompt come up.
    static void settle() { run(1.0); }

    /// The owner answers the waiting prompt; the reply reaches the main queue.
    void answer(LocalAuthentication::Outcome outcome, Calls& calls) {
        const auto before = calls.results.size();
        // respond fails when no prompt waits. The test then waits for one more completion call,
        // and the extra second lets the lock screen finish updating or dismissing.
        ASSERT_TRUE(LocalAuthentication::shared().respond(outcome));
        ASSERT_TRUE(testsupport::waitUntil([&] { return calls.results.size() > before; }));
        run(1.0);
    }

    // Null once no lock screen is up.
    std::shared_ptr<BiometricsValidationViewController> lockScreen() const { return manager->biometricsVC(); }

    std::shared_ptr<platform::veltrane::VQUserAccount> user;
    std::shared_ptr<BiometricsManager> manager;
};

} // namespace

TEST_F(BiometricsManagerTest, LockOffAnswersTrueAtOnce) {
    // Each of these values turns the lock off. The completion is checked without running the loop,
    // so it is called at once with true, and nothing is presented.
    for (const char* value : {"false", "yes", ""}) {
        SCOPED_TRACE(value);
        auto off = BiometricsManager::create(accountWith(value));
        Calls calls;
        off->validateUserIdentity(screen, calls.completion());
        EXPECT_EQ(calls.results, std::vector<bool>{true});
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(BiometricsManagerTest, FailThenRetrySucceeds) {
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    ASSERT_TRUE(lockScreen());
    // The lock is presented full screen from the screen's navigation controller, with one prompt
    // whose reason is the localized unlock subtitle.
    EXPECT_EQ(screen->navigationController()->presentedViewController(), lockScreen());
    EXPECT_EQ(lockScreen()->presentationStyle(), platform::ui::ModalPresentationStyle::fullScreen);
    EXPECT_EQ(LocalAuthentication::shared().pendingReasons(),
              std::vector<std::string>{localized("UNLOCK_SUBTITLE", "Authenticate to unlock")});

    answer(LocalAuthentication::Outcome::fail, calls);
    EXPECT_EQ(calls.results, std::vector<bool>{false});
    ASSERT_TRUE(lockScreen()) << "the lock screen stays up after a failure";
    EXPECT_EQ(lockScreen()->validationView()->messageLabel()->text, localized("UNABLE_VERIFY_FACE_ID", "Face ID"));

    // Retry starts a new prompt; settle lets it come up before the count is read.
    lockScreen()->retryButton()->simulateTap();
    settle();
    ASSERT_EQ(LocalAuthentication::shared().pendingCount(), 1u);
    answer(LocalAuthentication::Outcome::accept, calls);
    EXPECT_EQ(calls.results, (std::vector<bool>{false, true}));
    EXPECT_EQ(lockScreen(), nullptr) << "dismissed on success";
    EXPECT_EQ(screen->navigationController()->presentedViewController(), nullptr);
}

TEST_F(BiometricsManagerTest, RetryTappedAgainWhileThePromptIsUpAsksOnce) {
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    answer(LocalAuthentication::Outcome::fail, calls);
    ASSERT_TRUE(lockScreen());

    // Three taps, two before the new prompt is up and one after, still leave a single prompt.
    lockScreen()->retryButton()->simulateTap();
    lockScreen()->retryButton()->simulateTap();
    settle();
    lockScreen()->retryButton()->simulateTap();
    settle();
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "one prompt";
    answer(LocalAuthentication::Outcome::accept, calls);
    EXPECT_EQ(calls.results, (std::vector<bool>{false, true}));
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "no second prompt after the unlock";
    EXPECT_EQ(lockScreen(), nullptr);
}

TEST_F(BiometricsManagerTest, DeviceWithoutPasscodeShowsThePasscodeText) {
    // Without a device passcode the attempt fails with passcodeNotSet, and the lock stays up
    // showing the passcode text.
    LocalAuthentication::shared().setPasscodeSet(false);
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.results.empty(); }));
    EXPECT_EQ(calls.results, std::vector<bool>{false});
    EXPECT_EQ(calls.codes.front(), platform::system::LAError::passcodeNotSet);
    ASSERT_TRUE(lockScreen());
    EXPECT_EQ(lockScreen()->validationView()->messageLabel()->text,
              localized("PASSCODE_NOT_SET", "To use this app, enable a passcode in your device’s settings and try again."));
}

TEST_F(BiometricsManagerTest, BackgroundHidesThePanelAndForegroundValidatesAgain) {
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    // A cancel reports false but keeps the lock. Going to the background hides its panel and
    // leaves no prompt, and returning starts exactly one new prompt.
    answer(LocalAuthentication::Outcome::cancel, calls);
    ASSERT_TRUE(lockScreen());
    context->notificationCenter->post(platform::ui::kApplicationDidEnterBackgroundNotification);
    run(1.5);
    EXPECT_TRUE(lockScreen()->validationView()->isHidden);
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u);

    context->notificationCenter->post(platform::ui::kApplicationWillEnterForegroundNotification);
    settle();
    ASSERT_EQ(LocalAuthentication::shared().pendingCount(), 1u);
    answer(LocalAuthentication::Outcome::accept, calls);
    EXPECT_EQ(calls.results, (std::vector<bool>{false, true}));
    EXPECT_EQ(lockScreen(), nullptr);
}

TEST_F(BiometricsManagerTest, RelockWhileUpIsIgnoredAndRelockAfterwardsLocksAgain) {
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    auto first = lockScreen();
    // A relock request while the lock is up keeps the same screen and the same single prompt.
    manager->sessionTrackerShouldValidate(true);
    settle();
    EXPECT_EQ(lockScreen(), first);
    first.reset();
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "no second prompt";
    answer(LocalAuthentication::Outcome::accept, calls);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    ASSERT_EQ(lockScreen(), nullptr);

    // A false request does not lock; a true one after an unlock presents a new lock with one
    // prompt.
    manager->sessionTrackerShouldValidate(false);
    settle();
    EXPECT_EQ(lockScreen(), nullptr);
    manager->sessionTrackerShouldValidate(true);
    settle();
    EXPECT_TRUE(lockScreen()) << "the lock comes back over the top screen";
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u);
}

TEST_F(BiometricsManagerTest, LockIsPresentedOverAnOpenAlert) {
    auto alert = platform::ui::AlertController::create("Title", "Message", platform::ui::AlertController::Style::alert);
    // With an alert up, the lock is presented from the alert, the topmost controller, and
    // validation still starts.
    screen->present(alert, false);
    run(0.5);
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    ASSERT_TRUE(lockScreen());
    EXPECT_EQ(alert->presentedViewController(), lockScreen());
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "validation started";
}

TEST_F(BiometricsManagerTest, TheLockComesBackOverATabsBrowserInAWindowOfItsOwn) {
    // The app's main window is registered; the lock is expected in a second visible window above
    // it.
    platform::veltrane::VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
    // A tab of the tab bar shows the in-app browser.
    const auto tab = platform::ui::makeController<interfacetest::Screen>();
    const auto tabs = platform::ui::TabBarController::create();
    tabs->setViewControllers({tab});
    navigation->push(tabs, false);
    int browserTaps = 0;
    const auto browser = platform::ui::makeController<interfacetest::Screen>();
    const auto done = platform::ui::Button::create();
    done->accessibilityIdentifier = "browser.done";
    done->addAction(platform::ui::ControlEvent::touchUpInside, [&] { ++browserTaps; });
    browser->view()->addSubview(done);
    tab->present(browser, false);
    run(0.5);
    // This first tap reaches the browser, so browserTaps is 1 before the lock.
    ASSERT_TRUE(platform::ui::ScreenDump::tap("browser.done").has_value());
    int gatesClosed = 0;
    context->notificationCenter->addObserver(kGatesDidCloseNotification, nullptr,
                                             [&](const platform::Notification&) { ++gatesClosed; });

    // Back after longer than the user's timeout.
    manager->sessionTrackerShouldValidate(true);
    settle();

    ASSERT_TRUE(lockScreen()) << "the lock is not refused by what the app shows";
    // Two windows are visible, and the lock is presented from the root of the last one, not inside
    // the browser's stack.
    const auto windows = platform::ui::Window::visibleWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.back()->rootViewController()->presentedViewController(), lockScreen());
    EXPECT_EQ(navigation->presentedViewController(), browser) << "the browser stays, under the lock";
    EXPECT_TRUE(GateWindow::isAnyUp());
    EXPECT_FALSE(platform::ui::ScreenDump::tap("browser.done").has_value()) << "nothing under the lock takes taps";
    EXPECT_FALSE(platform::ui::ScreenDump::selectTab(0).has_value());
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u);

    ASSERT_TRUE(LocalAuthentication::shared().respond(LocalAuthentication::Outcome::accept));
    // The reply comes on a worker thread and hops to the main queue.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return !lockScreen() || lockScreen()->isBeingDismissed();
    }));
    run(1.0);
    EXPECT_EQ(lockScreen(), nullptr);
    EXPECT_EQ(platform::ui::Window::visibleWindows().size(), 1u) << "the lock's window is gone";
    EXPECT_FALSE(GateWindow::isAnyUp());
    // Closing the gate posts kGatesDidCloseNotification once, and the browser takes taps again,
    // for 2 in all.
    EXPECT_EQ(gatesClosed, 1);
    EXPECT_TRUE(platform::ui::ScreenDump::tap("browser.done").has_value());
    EXPECT_EQ(browserTaps, 2);
}

TEST_F(BiometricsManagerTest, TheManagersEndTakesThePromptDownAndItsReplyIsIgnored) {
    // A shared counter stays valid even if the completion were called late; 0 at the end shows it
    // never ran.
    auto called = std::make_shared<int>(0);
    manager->validateUserIdentity(screen, [called](bool, std::optional<platform::Error>) { ++*called; });
    settle();
    ASSERT_EQ(LocalAuthentication::shared().pendingCount(), 1u);
    // The user's sign-out, whatever started it, drops the manager.
    manager.reset();
    // Dropping the manager withdraws its prompt, so respond finds nothing to answer.
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "no prompt waits for the next user";
    EXPECT_FALSE(LocalAuthentication::shared().respond(LocalAuthentication::Outcome::accept));
    testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
    run(1.0);
    EXPECT_EQ(*called, 0);
}

TEST_F(BiometricsManagerTest, AccountGoneTurnsTheLockOff) {
    // With the test's reference to the account dropped, validation answers true at once, as when
    // the lock is off.
    user.reset();
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    EXPECT_EQ(calls.results, std::vector<bool>{true});
}

TEST_F(BiometricsManagerTest, OnceUnlockedTheLocksControlsDoNothingWhileItFadesOut) {
    using Screen = BiometricsValidationViewController;
    const struct {
        const char* name;
        std::function<void(Screen&)> act;
    } controls[] = {
        {"Retry", [](Screen& lock) { lock.retryButton()->simulateTap(); }},
        {"Log Out", [](Screen& lock) { lock.validationView()->logoutButton()->simulateTap(); }},
        {"a return to the foreground",
         [this](Screen&) { context->notificationCenter->post(platform::ui::kApplicationWillEnterForegroundNotification); }},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        // Each control gets a fresh authentication fake, a new manager and a signed-in user.
        LocalAuthentication::shared().reset();
        manager = BiometricsManager::create(user);
        const auto signedIn = apptest::signIn(*context);
        Calls calls;
        manager->validateUserIdentity(screen, calls.completion());
        settle();
        const auto lock = lockScreen();
        ASSERT_TRUE(lock);

        // The owner unlocks; the lock screen fades out.
        ASSERT_TRUE(LocalAuthentication::shared().respond(LocalAuthentication::Outcome::accept));
        // Once the success reply has reached the completion, the lock is still presented while it
        // fades; the control is used then and must not prompt again, report again or sign the user
        // out.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.results.empty(); }));
        ASSERT_TRUE(lock->presentingViewController()) << "still on screen, fading";
        control.act(*lock);
        settle();

        EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "no second unlock asked";
        EXPECT_EQ(calls.results, std::vector<bool>{true});
        EXPECT_EQ(context->userAccount(), signedIn) << "the unlocked user stays signed in";
        EXPECT_FALSE(lock->presentingViewController()) << "the lock has gone";
        EXPECT_FALSE(GateWindow::isAnyUp());
    }
}

TEST_F(BiometricsManagerTest, TheSignedInUsersLockStaysUpWhenTheirServicesAreSetUpAgain) {
    // Bob, whose account asks for the lock, is signed in and locked.
    const auto bob = platform::veltrane::VQUserAccount::create(apptest::sampleCredentials(), user->idData());
    // Makes the account current and lets AppContext set up the user's services, including the
    // biometrics manager the context holds.
    context->userAccountManager->setCurrentUserAccount(bob);
    AppContext::updateWithCurrentUser();
    // Held by the app alone, as in a running app.
    const std::weak_ptr<BiometricsManaging> lock = context->biometricsManager();
    ASSERT_TRUE(lock.lock());
    Calls calls;
    lock.lock()->validateUserIdentity(screen, calls.completion());
    settle();
    ASSERT_TRUE(GateWindow::isAnyUp());

    // The chain's permissions step runs again for him (the page failed, say)
    // and asks for the unlock: the lock that is up answers it.
    AppContext::updateWithCurrentUser();
    settle();
    EXPECT_EQ(context->biometricsManager(), lock.lock()) << "his lock, with its state";
    EXPECT_TRUE(GateWindow::isAnyUp()) << "the lock holds";
    auto biometrics = std::dynamic_pointer_cast<BiometricsManager>(lock.lock());
    ASSERT_TRUE(biometrics);
    const auto shown = biometrics->biometricsVC();
    ASSERT_TRUE(shown);
    Calls again;
    // Validating again while locked reuses the shown lock screen, presents nothing over it and
    // keeps one prompt.
    biometrics->validateUserIdentity(screen, again.completion());
    settle();
    EXPECT_EQ(biometrics->biometricsVC(), shown) << "one lock screen";
    EXPECT_FALSE(shown->presentedViewController());
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "one prompt";
    // Drops the test's strong reference so the sign-out can release the manager.
    biometrics.reset();

    // His sign-out takes the lock down with him.
    AppContext::cleanupWithUserLogout();
    settle();
    // After sign-out the context has no manager, no gate is up, no prompt waits, and neither
    // completion was ever called.
    EXPECT_FALSE(context->biometricsManager());
    EXPECT_FALSE(GateWindow::isAnyUp());
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u);
    EXPECT_TRUE(calls.results.empty());
    EXPECT_TRUE(again.results.empty());
}

TEST_F(BiometricsManagerTest, LogOutDismissesTheLockScreenAndSignsOut) {
    const auto signedIn = apptest::signIn(*context);
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    ASSERT_TRUE(lockScreen());
    // Log Out dismisses the lock and clears the signed-in account without any prompt being
    // answered.
    lockScreen()->validationView()->logoutButton()->simulateTap();
    run(1.0);
    EXPECT_EQ(lockScreen(), nullptr);
    EXPECT_EQ(context->userAccount(), nullptr);
}

TEST_F(BiometricsManagerTest, LogOutEndsThePromptAndItsLateReplyReachesNobody) {
    const auto alice = apptest::signIn(*context);
    Calls calls;
    manager->validateUserIdentity(screen, calls.completion());
    settle();
    const auto shown = lockScreen();
    ASSERT_TRUE(shown);
    ASSERT_EQ(LocalAuthentication::shared().pendingCount(), 1u);
    const auto logout = shown->validationView()->logoutButton();

    // Tapped twice before the lock screen has gone.
    ASSERT_TRUE(logout->simulateTap());
    logout->simulateTap();
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "Log Out ends the lock's prompt";
    // The rendered screen no longer shows the authentication prompt.
    EXPECT_EQ(platform::ui::ScreenDump::render().find("Authentication prompt"), std::string::npos);
    // The ended prompt's reply (a cancellation) comes from a worker thread.
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5));
    run(1.0);
    EXPECT_TRUE(calls.results.empty()) << "the ended prompt answers nobody";
    // The cancellation does not appear as a failure message on the lock screen.
    EXPECT_EQ(shown->validationView()->messageLabel()->text, "") << "and shows no failure";
    EXPECT_FALSE(GateWindow::isAnyUp()) << "the lock has gone";
    EXPECT_EQ(context->userAccount(), nullptr);

    // The next user's lock asks once, and the owner's answer is hers.
    const auto bob = apptest::signIn(*context);
    const auto bobsAttributes = accountWith("TRUE");
    const auto next = BiometricsManager::create(bobsAttributes);
    Calls bobCalls;
    next->validateUserIdentity(screen, bobCalls.completion());
    settle();
    ASSERT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "only the next user's prompt";
    answer(LocalAuthentication::Outcome::accept, bobCalls);
    EXPECT_EQ(bobCalls.results, std::vector<bool>{true});
    EXPECT_TRUE(calls.results.empty());
    EXPECT_EQ(next->biometricsVC(), nullptr) << "the next user's lock opened";
    EXPECT_EQ(context->userAccount(), bob);
}
