/*
 * Tests FloatingActionButtonProvider. Without a YarrowinAppType it makes no button. With one, it
 * puts a floating button on the screen it is given. A long press asks whether to remove the
 * button, and a tap opens the menu as a half sheet in compact width or a popover in regular width.
 * The fixture registers the test window with VQSDKWindowManager, creates the provider, shows the
 * button once and clears animation records. Each test then simulates presses and taps, runs the
 * loop, and checks what the navigation controller has presented and which controllers the provider
 * keeps.
 */
#include "VellicorApp/Interface/FloatingActionButtonProvider.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionsStoryboard.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/AlertController.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace vellicor;
using platform::veltrane::VQSDKWindowManager;

namespace {

/// Stands in for the URL-rule screen the menu's list opens.
class RulesScreen : public ViewController {
public:
    // The type name lets the URL-rules test recognise this controller on top of the menu's stack.
    std::string typeName() const override { return "ManagedURLsHostingController"; }
};

// Uses the fixture's info with no preSale app type.
class NormalEditionTest : public interfacetest::InterfaceTest {};

// No provider is created, and exactly one INFO line explains why.
TEST_F(NormalEditionTest, HasNoButton) {
    EXPECT_EQ(FloatingActionButtonProvider::create(*context), nullptr);
    EXPECT_EQ(apptest::appLogTexts("INFO"),
              std::vector<std::string>{
                  "FloatingActionButtonProvider: App is not a yarrowin app. Not adding floating action button (FAB)."});
}

class FloatingActionButtonTest : public interfacetest::InterfaceTest {
protected:
    // Marks the app preSale, so create returns a provider.
    std::function<void(platform::Json&)> editInfo() override {
        return [](platform::Json& info) { info["YarrowinAppType"] = "preSale"; };
    }
    // The menu's URL rules entry is expected to push the controller this factory makes.
    StoryboardDefinition::Factory managedURLsScreen() override {
        return [] { return makeController<RulesScreen>(); };
    }
    void SetUp() override {
        InterfaceTest::SetUp();
        // Registers the test window as the main UI window. NoActiveWindowNoMenu disables this
        // window to check that a tap then opens nothing.
        VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
        provider = FloatingActionButtonProvider::create(*context);
        ASSERT_TRUE(provider);
        provider->presentFloatingActionButton(screen);
        // Clears the first showing's animations, so tests see only the records they cause.
        View::clearAnimationRecords();
    }
    void useSizeClass(UserInterfaceSizeClass sizeClass) {
        // Only the horizontal size class changes; the vertical one stays regular. That horizontal
        // class is what picks sheet or popover.
        navigation->setTraitCollection(TraitCollection{sizeClass, UserInterfaceSizeClass::regular});
    }
    std::shared_ptr<platform::materialcomponents::MDCFloatingButton> button() const {
        return provider->floatingActionButton();
    }
    std::shared_ptr<ViewController> presented() const { return navigation->presentedViewController(); }

    std::shared_ptr<FloatingActionButtonProvider> provider;
};

TEST_F(FloatingActionButtonTest, RepeatedShowingsOnlyMoveTheButton) {
    // The sign-in screen shows it on every layout pass.
    for (int pass = 0; pass < 10; ++pass) provider->presentFloatingActionButton(screen);
    auto view = screen->view();
    EXPECT_EQ(button()->superview(), view);
    EXPECT_EQ(interfacetest::constraintsTo(*view, *button()), 2u);
    EXPECT_EQ(button()->constraints().size(), 2u);
    // The expected origin is (310, 715): a 65-point button inset 15 from the right and 64 from the
    // bottom of a 390 by 844 view.
    EXPECT_EQ(button()->frame, (Rect{{390 - 15 - 65, 844 - 64 - 65}, {65, 65}}));

    // One press, one alert; one tap, one menu.
    ASSERT_TRUE(button()->simulateLongPress());
    auto alert = std::dynamic_pointer_cast<AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Remove Button?");
    EXPECT_EQ(alert->actions().size(), 2u);
    ASSERT_TRUE(alert->simulateTapAction("Cancel"));
    run(1);
    EXPECT_EQ(presented(), nullptr);
    EXPECT_FALSE(provider->isFloatingActionButtonHidden());
    ASSERT_TRUE(button()->simulateTap());
    run(1);
    EXPECT_EQ(presented(), provider->menuActionsHalfSheetViewController());
}

// A null screen keeps the button on the view it was on and logs one ERROR line.
TEST_F(FloatingActionButtonTest, AShowingWithoutViewLogs) {
    provider->presentFloatingActionButton(nullptr);
    EXPECT_EQ(button()->superview(), screen->view());
    EXPECT_EQ(apptest::appLogTexts("ERROR"),
              std::vector<std::string>{
                  "FloatingActionButtonProvider: Failed to display Floating Button since presenting view is nil."});
}

// Presses while the alert is up, before and after the loop runs, must not present a second alert
// over it.
TEST_F(FloatingActionButtonTest, APressWhileTheRemovalAlertIsUpShowsNoSecondOne) {
    ASSERT_TRUE(button()->simulateLongPress());
    button()->simulateLongPress();
    run(1);
    button()->simulateLongPress();
    run(1);
    auto alert = std::dynamic_pointer_cast<AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->presentedViewController());
    ASSERT_TRUE(alert->simulateTapAction("Cancel"));
    run(1);
    EXPECT_EQ(presented(), nullptr);
    // Once the alert is gone, a press is expected to ask again.
    ASSERT_TRUE(button()->simulateLongPress()) << "once it has gone, a press asks again";
    run(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AlertController>(presented()));
}

// Continue hides and collapses the button. The hidden state lasts: showing it on another screen
// moves it there, but it stays hidden.
TEST_F(FloatingActionButtonTest, ContinueCollapsesAndHidesForGood) {
    ASSERT_TRUE(button()->simulateLongPress());
    auto alert = std::dynamic_pointer_cast<AlertController>(presented());
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->simulateTapAction("Continue"));
    run(1);
    EXPECT_TRUE(provider->isFloatingActionButtonHidden());
    EXPECT_TRUE(button()->isCollapsed());
    EXPECT_TRUE(button()->isHidden);
    auto other = makeController<interfacetest::Screen>();
    navigation->push(other, false);
    run(1);
    provider->presentFloatingActionButton(other);
    EXPECT_EQ(button()->superview(), other->view());
    EXPECT_TRUE(button()->isHidden);
}

// Compact width expects a custom-style half sheet whose transitioning delegate, held weakly (hence
// lock), is the provider's listener. Regular width expects a 320 by 522 popover pointing down at
// the button's bounds.
TEST_F(FloatingActionButtonTest, ATapOpensTheFormOfTheWidth) {
    useSizeClass(UserInterfaceSizeClass::compact);
    ASSERT_TRUE(button()->simulateTap());
    run(1);
    auto sheet = provider->menuActionsHalfSheetViewController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(presented(), sheet);
    EXPECT_EQ(sheet->modalPresentationStyle, ModalPresentationStyle::custom);
    EXPECT_EQ(sheet->transitioningDelegate.lock(), provider->halfSheetTransitioningListener());
    navigation->dismiss(false);
    run(1);

    useSizeClass(UserInterfaceSizeClass::regular);
    ASSERT_TRUE(button()->simulateTap());
    run(1);
    auto menu = provider->menuActionsNavigationController();
    ASSERT_TRUE(menu);
    EXPECT_EQ(presented(), menu);
    EXPECT_EQ(menu->preferredContentSize, (Size{320, 522}));
    EXPECT_EQ(menu->presentationStyle(), ModalPresentationStyle::popover);
    const auto& popover = menu->popoverPresentation();
    EXPECT_EQ(popover.permittedArrowDirections, PopoverArrowDirection::down);
    EXPECT_EQ(popover.sourceView.lock(), button());
    EXPECT_EQ(popover.sourceRect, button()->bounds());
    // The arrow points down at the button: the panel sits above it.
    EXPECT_LE(menu->view()->frame.maxY(), button()->frame.minY());
    // The later form replaced the earlier one.
    EXPECT_EQ(provider->menuActionsHalfSheetViewController(), nullptr);
}

// Taps come both while the menu is still being presented and after it has appeared. Either way the
// provider's kept menu must be the one on top, with nothing presented over it. A presented screen
// in some cases checks that the menu goes on the topmost controller.
TEST_F(FloatingActionButtonTest, OneTapOneMenuOverWhateverIsOnTop) {
    const struct {
        const char* name;
        UserInterfaceSizeClass sizeClass;
        /// A screen of its own (no navigation stack) over the app's screen.
        bool overASheet;
    } cases[] = {
        {"sheet", UserInterfaceSizeClass::compact, false},
        {"popover", UserInterfaceSizeClass::regular, false},
        {"sheet over a presented screen", UserInterfaceSizeClass::compact, true},
        {"popover over a presented screen", UserInterfaceSizeClass::regular, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left presented.
        navigation->dismiss(false);
        run(1);
        useSizeClass(c.sizeClass);
        std::shared_ptr<ViewController> below = navigation;
        if (c.overASheet) {
            below = makeController<interfacetest::Screen>();
            navigation->present(below, false);
            run(1);
        }
        // Taps while the menu comes up, and once it is shown.
        ASSERT_TRUE(button()->simulateTap());
        button()->simulateTap();
        run(1);
        button()->simulateTap();
        run(1);
        const std::shared_ptr<ViewController> menu =
            c.sizeClass == UserInterfaceSizeClass::compact
                ? std::static_pointer_cast<ViewController>(provider->menuActionsHalfSheetViewController())
                : std::static_pointer_cast<ViewController>(provider->menuActionsNavigationController());
        ASSERT_TRUE(menu);
        EXPECT_EQ(below->presentedViewController(), menu) << "the menu the provider keeps is the one shown";
        EXPECT_EQ(menu->presentedViewController(), nullptr) << "no second menu";

        // Once it has gone, a tap opens it again.
        navigation->dismiss(false);
        run(1);
        if (c.overASheet) {
            navigation->present(below, false);
            run(1);
        }
        ASSERT_TRUE(button()->simulateTap());
        run(1);
        EXPECT_TRUE(below->presentedViewController());
    }
}

// With the main window disabled, the tap handler is expected to present nothing.
TEST_F(FloatingActionButtonTest, NoActiveWindowNoMenu) {
    VQSDKWindowManager::sharedManager()->mainWindow()->setEnabled(false);
    provider->floatingActionButtonTapped();
    run(1);
    EXPECT_EQ(presented(), nullptr);
}

// One or two taps pick the menu form last used. presentManagedURLsContentView must then push
// RulesScreen onto that menu, leaving two controllers on its stack.
TEST_F(FloatingActionButtonTest, TheUrlRulesOpenInTheMenuOnScreen) {
    struct Case {
        const char* name;
        std::vector<UserInterfaceSizeClass> taps;
    };
    const Case cases[] = {
        {"popover", {UserInterfaceSizeClass::regular}},
        {"sheet", {UserInterfaceSizeClass::compact}},
        {"sheet after an earlier popover", {UserInterfaceSizeClass::regular, UserInterfaceSizeClass::compact}},
        {"popover after an earlier sheet", {UserInterfaceSizeClass::compact, UserInterfaceSizeClass::regular}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto sizeClass : c.taps) {
            navigation->dismiss(false);
            run(1);
            useSizeClass(sizeClass);
            ASSERT_TRUE(button()->simulateTap());
            run(1);
        }
        View::clearAnimationRecords();
        provider->presentManagedURLsContentView();
        run(1);
        const bool sheet = c.taps.back() == UserInterfaceSizeClass::compact;
        std::shared_ptr<NavigationController> menu;
        if (sheet) {
            auto shown = provider->menuActionsHalfSheetViewController();
            ASSERT_TRUE(shown);
            // In sheet form the sheet is expected at the top of the screen. It must animate with
            // exactly this duration and these option bits, and its first child is the menu's
            // navigation controller.
            EXPECT_EQ(shown->view()->frame.minY(), 0);
            ASSERT_FALSE(View::animationRecords().empty());
            EXPECT_EQ(View::animationRecords().front().duration, 0.6);
            EXPECT_EQ(View::animationRecords().front().options, 0x30002u);
            menu = std::dynamic_pointer_cast<NavigationController>(shown->children().front());
        } else {
            menu = provider->menuActionsNavigationController();
        }
        ASSERT_TRUE(menu);
        EXPECT_EQ(presented(), sheet ? std::static_pointer_cast<ViewController>(provider->menuActionsHalfSheetViewController())
                                     : std::static_pointer_cast<ViewController>(menu));
        ASSERT_EQ(menu->viewControllers().size(), 2u);
        EXPECT_EQ(menu->topViewController()->typeName(), "ManagedURLsHostingController");
    }
}

// When another window becomes key, the button is expected to move onto that window root's view
// after a pump.
TEST_F(FloatingActionButtonTest, TheButtonFollowsTheKeyWindow) {
    auto root = makeController<interfacetest::Screen>();
    auto other = Window::create();
    other->setRootViewController(root);
    other->makeKeyAndVisible();
    testsupport::pump();
    EXPECT_EQ(button()->superview(), root->view());
}

} // namespace
