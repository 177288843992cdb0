/*
 * Tests the gate that holds start-up until the licence is agreed to. The fixture sets
 * YarrowinAppType to preSale in the app's info and makes the test window the SDK's main window.
 * start() then runs the coordinator for a second, counting completions and failing on any error.
 * Each test finds the named window the coordinator raises and drives its agree button, or calls
 * didAcceptEULA itself. It waits for the acceptance to be written on a background thread, then
 * checks that the gate completes once and hands key status back. NormalEditionEULATest leaves the
 * info unedited, and there the gate passes at once.
 */
#include "VellicorApp/Shell/EULA/EULACoordinator.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::veltrane::VQSDKWindowManager;

namespace {

class EULACoordinatorTest : public interfacetest::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        // Registered before any screen is built, so the EULA title, button text and button images
        // can be looked up.
        registerShellResources();
        // A scene on the main window lets the test check that the gate's window joins the same
        // scene.
        window->windowScene = platform::ui::WindowScene::create();
        // With no main window the manager makes no named window, as the test that resets it shows.
        VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
    }

    std::function<void(platform::Json&)> editInfo() override {
        return [](platform::Json& info) { info["YarrowinAppType"] = "preSale"; };
    }

    void start() {
        step = EULACoordinator::create();
        // Each call adds one, so a gate that completes twice shows as 2 rather than passing
        // unseen.
        step->start([this](const std::optional<FlowCoordinatorError>& error) {
            EXPECT_FALSE(error);
            ++completions;
        });
        // One second of run loop lets the presentation animations finish before anything is
        // inspected.
        run(1.0);
    }

    /// The device's answer to the agreement written off the main thread comes.
    static void answered() {
        // The acceptance is stored off the main thread. Waiting until nothing is in flight, then
        // pumping, brings its answer back to the main thread before the key is read.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        testsupport::pump();
    }

    // Returns null at the first missing link: no named window, no root controller, no navigation
    // controller presented over it, or a top controller that is not the EULA screen.
    std::shared_ptr<EULAViewController> shownScreen() const {
        const auto container = VQSDKWindowManager::sharedManager()->windowWithName(EULACoordinator::kWindowName);
        if (!container || !container->viewController()) return nullptr;
        const auto navigation =
            std::dynamic_pointer_cast<platform::ui::NavigationController>(container->viewController()->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<EULAViewController>(navigation->topViewController()) : nullptr;
    }

    int completions = 0;
    std::shared_ptr<EULACoordinator> step;
};

class NormalEditionEULATest : public EULACoordinatorTest {
protected:
    // An empty function leaves the app's info as it is, so the gate has nothing to ask.
    std::function<void(platform::Json&)> editInfo() override { return {}; }
};

} // namespace

TEST_F(NormalEditionEULATest, CompletesAtOnceAndLeavesTheKeyUnset) {
    start();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(context->userDefaults->boolForKey(EULACoordinator::kAcceptedKey));
    EXPECT_FALSE(VQSDKWindowManager::sharedManager()->windowWithName(EULACoordinator::kWindowName));
}

TEST_F(EULACoordinatorTest, PreviewWaitsForAgreeThenHidesAndCompletesOnce) {
    start();
    EXPECT_EQ(completions, 0) << "waits for the agreement";
    const auto container = VQSDKWindowManager::sharedManager()->windowWithName(EULACoordinator::kWindowName);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->window()->isKeyWindow());
    EXPECT_EQ(container->window()->windowScene, window->windowScene) << "in the main window's scene";
    const auto screen = shownScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationController()->presentationStyle(), platform::ui::ModalPresentationStyle::fullScreen);
    EXPECT_EQ(screen->navigationItem().title, localized("EULA_TITLE"));
    const auto agree = screen->agreeButton();
    ASSERT_TRUE(agree);
    EXPECT_EQ(agree->title, localized("AGREE_BUTTON"));
    ASSERT_TRUE(agree->titleTextAttributes(platform::ui::ControlState::highlighted));
    EXPECT_EQ(agree->titleTextAttributes(platform::ui::ControlState::highlighted)->foregroundColor,
              platform::ui::Color::white());
    EXPECT_TRUE(agree->backgroundImage(platform::ui::ControlState::normal));
    EXPECT_TRUE(agree->backgroundImage(platform::ui::ControlState::highlighted));

    // Records every window that becomes key. The last entry must be the main window, which shows
    // key status was handed back to it.
    std::vector<const void*> becameKey;
    const auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::ui::kWindowDidBecomeKeyNotification, nullptr,
        [&](const platform::Notification& n) { becameKey.push_back(n.object); });
    EXPECT_TRUE(agree->simulateTap());
    answered();
    EXPECT_TRUE(context->userDefaults->boolForKey(EULACoordinator::kAcceptedKey));
    run(1.0);
    // Removed before the checks, so the observer cannot outlive becameKey, which it captures by
    // reference.
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(container->viewController()->presentedViewController(), nullptr) << "screen dismissed";
    EXPECT_FALSE(container->window()->isShown()) << "window dismissed";
    EXPECT_TRUE(window->isKeyWindow()) << "key handed back";
    ASSERT_FALSE(becameKey.empty());
    EXPECT_EQ(becameKey.back(), static_cast<const void*>(window.get()));

    // A later launch passes at once.
    completions = 0;
    // The accepted key is now set, so this run completes without showing anything.
    start();
    EXPECT_EQ(completions, 1);
}

TEST_F(EULACoordinatorTest, WithoutSDKWindowsTheGateStillWaitsForTheAgreement) {
    VQSDKWindowManager::resetForTesting(); // no main window, so no named window either
    start();
    EXPECT_EQ(completions, 0) << "the gate is not passed without an agreement";
    // With no screen to tap, the acceptance goes straight to the coordinator.
    step->didAcceptEULA();
    answered();
    run(1.0);
    EXPECT_EQ(completions, 1);
}

TEST_F(EULACoordinatorTest, WithoutItsOwnWindowTheAgreementComesOverWhatIsOnTopOfTheMainWindow) {
    // A sheet still coming in over the main window's screen.
    const auto sheet = platform::ui::makeController<interfacetest::Screen>();
    navigation->present(sheet, true);
    // A presenter with no window of its own shows the agreement over whatever is topmost on the
    // main window, here the sheet once its animation ends.
    const auto presenter = EULAPresenter::create(nullptr);
    auto delegate = EULACoordinator::create();
    presenter->show(delegate);
    run(1.0);
    const auto shown = std::dynamic_pointer_cast<platform::ui::NavigationController>(sheet->presentedViewController());
    ASSERT_TRUE(shown) << "over the sheet, once it is in";
    EXPECT_TRUE(std::dynamic_pointer_cast<EULAViewController>(shown->topViewController()));

    int hidden = 0;
    // The completion runs once the agreement is dismissed. Only its navigation controller goes;
    // the sheet stays presented.
    presenter->hide([&] { ++hidden; });
    run(1.0);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(sheet->presentedViewController()) << "the agreement has gone";
    EXPECT_EQ(navigation->presentedViewController(), sheet) << "the sheet below stays";
}

TEST_F(EULACoordinatorTest, AgreeTappedAgainWhileTheAgreementGoesPassesTheGateOnce) {
    start();
    const auto screen = shownScreen();
    ASSERT_TRUE(screen);
    const auto agree = screen->agreeButton();
    ASSERT_TRUE(agree);
    EXPECT_TRUE(agree->simulateTap());
    // A second tap while the first is still being handled; its result is not checked.
    agree->simulateTap();
    answered();
    run(1.0);
    // A tap after the screen has gone must not complete the gate a second time.
    agree->simulateTap();
    answered();
    run(1.0);
    EXPECT_EQ(completions, 1);
}
