/*
 * Checks whether a simulated tap, text entry, tab selection or view lookup reaches a view a person
 * could touch right now, and that each refusal names what covers the view and the next step to
 * take. The fixture puts one button "target" at {20, 300}, 100 by 44, in a root controller inside
 * a key window, and counts the button's actions in taps. Cases cover alerts, sheets, popovers,
 * custom presentations, windows in front, transitions in progress, a background app and a
 * system-wide cover. Two PresentationController subclasses provide a panel that lets touches
 * through and a panel with a tappable dimmed backdrop.
 */
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/PresentationController.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace platform::ui;

namespace {

// A presentation that leaves the screen it covers usable: touches outside the
// presented view go through.
class PassThroughPresentation : public PresentationController {
public:
    // The custom style makes this subclass decide the panel's frame and whether touches pass
    // around it.
    PassThroughPresentation(const std::shared_ptr<ViewController>& presented,
                            const std::shared_ptr<ViewController>& presenting)
        : PresentationController(presented, presenting, ModalPresentationStyle::custom) {}
    bool letsTouchesThrough() const override { return true; }
    // The panel spans y 700 to 844, well below the button's 300 to 344, so the button lies outside
    // the panel and, with touches let through, stays reachable.
    Rect frameOfPresentedViewInContainerView() const override { return Rect{{0, 700}, {390, 144}}; }
};

// A presentation with a dimmed area all around its panel, whose tap closes it.
class DimmedPresentation : public PresentationController {
public:
    DimmedPresentation(const std::shared_ptr<ViewController>& presented,
                       const std::shared_ptr<ViewController>& presenting)
        : PresentationController(presented, presenting, ModalPresentationStyle::custom) {}
    // The panel spans y 500 to 844; everything above it is only covered by the dimmed view added
    // when the transition begins.
    Rect frameOfPresentedViewInContainerView() const override { return Rect{{0, 500}, {390, 344}}; }
    void presentationTransitionWillBegin() override {
        // The dimmed view takes the container's full bounds, so it lies over the button at y 300
        // as well as around the panel.
        auto dimmed = View::create(containerView()->bounds());
        dimmed->accessibilityIdentifier = "dimmed";
        // A weak reference keeps the gesture closure, held by a view inside the container, from
        // keeping the presentation controller alive.
        std::weak_ptr<PresentationController> weak = weak_from_this();
        dimmed->addGestureRecognizer(TapGestureRecognizer::create([weak](GestureRecognizer&) {
            // If the controller is gone or nothing is presented any more, the tap does nothing.
            if (auto self = weak.lock(); self && self->presentedViewController()) {
                self->presentedViewController()->dismiss(false);
            }
        }));
        // Inserting at index 0 puts the dimmed view behind the presented panel, so taps on the
        // panel still reach the panel.
        containerView()->insertSubview(dimmed, 0);
    }
};

class ReachTest : public ::testing::Test {
public:
    void SetUp() override {
        // Resetting here matters because the table tests rerun SetUp on the same fixture object
        // between cases.
        taps = 0;
        root = ViewController::create();
        button = Button::create();
        button->setTitle("Go");
        button->accessibilityIdentifier = "target";
        button->frame = Rect{{20, 300}, {100, 44}};
        button->addAction(ControlEvent::touchUpInside, [this] { ++taps; });
        root->view()->addSubview(button);
        window = Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
    void TearDown() override {
        // The front window is released and the shared application reset before the windows, so a
        // background state or a window in front from one case does not leak into the next.
        front.reset();
        Application::shared().reset();
        Window::resetAll();
    }

    // Presents `controller` over the root and lets the transition end.
    void present(const std::shared_ptr<ViewController>& controller) {
        // Presenting without animation and then pumping leaves the controller fully on screen,
        // with no transition still running when a case taps.
        root->present(controller, false);
        testsupport::pump();
    }
    static std::shared_ptr<ViewController> withStyle(ModalPresentationStyle style) {
        auto controller = ViewController::create();
        controller->modalPresentationStyle = style;
        return controller;
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Button> button;
    std::shared_ptr<Window> window;
    /// A window in front of `window`, when a case shows one.
    std::shared_ptr<Window> front;
    int taps = 0;
};

// Each case arranges one state and taps "target": taken cases must run the action once, refused
// ones must run it never and carry the given text in the error. Typing must be refused whenever
// the tap is. findView must find the button in every taken case, and among refused cases only for
// "disabled" and "in a view that takes no touches", where nothing covers the button.
TEST_F(ReachTest, AnEventReachesOnlyWhatAPersonCouldTouchNowAndARefusalSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(ReachTest&)> arrange;
        bool taken;
        // Part of the refusal, which says what covers the view and what to do.
        std::string refusal;
    };
    const Case cases[] = {
        {"nothing in front", [](ReachTest&) {}, true, ""},
        {"covered by an alert",
         [](ReachTest& t) {
             // The cancel action "Not Now" and the plain "OK" both appear in the refusal as taps
             // to try next.
             auto alert = AlertController::create("Stop", "Something went wrong.", AlertController::Style::alert);
             alert->addAction(AlertAction::create("Not Now", AlertAction::Style::cancel));
             alert->addAction(AlertAction::create("OK"));
             t.present(alert);
         },
         false, "\"target\" is covered by the alert \"Stop\" (AlertController). Next: tap \"Not Now\" or tap OK"},
        {"covered by a page sheet", [](ReachTest& t) { t.present(withStyle(ModalPresentationStyle::pageSheet)); },
         false, "covered by ViewController, presented as a page sheet. Next: swipe-down"},
        {"covered by a sheet that refuses a swipe",
         [](ReachTest& t) {
             auto sheet = withStyle(ModalPresentationStyle::formSheet);
             // Modal in presentation means a swipe-down will not close the sheet, so the refusal
             // points to the close button by its identifier instead.
             sheet->isModalInPresentation = true;
             auto close = Button::create();
             close->accessibilityIdentifier = "sheet.close";
             close->addAction(ControlEvent::touchUpInside, [] {});
             sheet->view()->addSubview(close);
             t.present(sheet);
         },
         false, "covered by ViewController, presented as a form sheet. Next: tap sheet.close"},
        {"under a full-screen screen", [](ReachTest& t) { t.present(withStyle(ModalPresentationStyle::fullScreen)); },
         false, "no visible view is \"target\""},
        {"under a dimming view",
         [](ReachTest& t) {
             // The dimming view spans the root's bounds and is added after the button, so it lies
             // over it and takes the touch.
             auto dimming = View::create(t.root->view()->bounds());
             dimming->accessibilityIdentifier = "dimming";
             t.root->view()->addSubview(dimming);
         },
         false, "\"target\" is covered by View id=dimming over ViewController"},
        {"under a dimming view that takes no touches",
         [](ReachTest& t) {
             auto dimming = View::create(t.root->view()->bounds());
             // With interaction disabled the same full-size view lets the tap through to the
             // button.
             dimming->isUserInteractionEnabled = false;
             t.root->view()->addSubview(dimming);
         },
         true, ""},
        {"under a view beside it", [](ReachTest& t) { t.root->view()->addSubview(View::create(Rect{{0, 0}, {390, 100}})); },
         true, ""},
        {"hidden", [](ReachTest& t) { t.button->isHidden = true; }, false, "no visible view is \"target\""},
        {"in a hidden view",
         [](ReachTest& t) {
             // The box spans y 0 to 400 and contains the button's frame; hiding the box hides the
             // button with it.
             auto box = View::create(Rect{{0, 0}, {390, 400}});
             box->isHidden = true;
             t.root->view()->addSubview(box);
             box->addSubview(t.button);
         },
         false, "no visible view is \"target\""},
        {"transparent", [](ReachTest& t) { t.button->alpha = 0; }, false, "no visible view is \"target\""},
        {"disabled", [](ReachTest& t) { t.button->isEnabled = false; }, false, "\"target\" is disabled"},
        {"in a view that takes no touches", [](ReachTest& t) { t.root->view()->isUserInteractionEnabled = false; },
         false, "\"target\" takes no touches now"},
        {"beside a presentation that lets touches through",
         [](ReachTest& t) {
             auto panel = withStyle(ModalPresentationStyle::custom);
             // The factory makes the presentation use PassThroughPresentation, whose panel sits
             // below the button and lets touches outside it through.
             panel->customPresentationControllerFactory = [](const std::shared_ptr<ViewController>& presented,
                                                             const std::shared_ptr<ViewController>& presenting) {
                 return makePresentationController<PassThroughPresentation>(presented, presenting);
             };
             t.present(panel);
         },
         true, ""},
        {"under a window in front",
         [](ReachTest& t) {
             t.front = Window::create();
             // Level 1 puts this window in front of the fixture's window, and its plain root
             // controller covers the button.
             t.front->windowLevel = 1;
             t.front->setRootViewController(ViewController::create());
             t.front->makeKeyAndVisible();
             testsupport::pump();
         },
         false, "\"target\" is covered by ViewController"},
        {"under a window in front that takes no touches",
         [](ReachTest& t) {
             t.front = Window::create();
             t.front->windowLevel = 1;
             // With interaction disabled on the window, its content does not stop the tap.
             t.front->isUserInteractionEnabled = false;
             t.front->setRootViewController(ViewController::create());
             t.front->makeKeyAndVisible();
             testsupport::pump();
         },
         true, ""},
        {"under a transparent window in front, fading out",
         [](ReachTest& t) {
             t.front = Window::create();
             t.front->windowLevel = 1;
             t.front->setRootViewController(ViewController::create());
             t.front->makeKeyAndVisible();
             // Alpha is set to 0 after the window is shown, leaving a fully transparent window in
             // front that does not take the tap.
             t.front->alpha = 0;
             testsupport::pump();
         },
         true, ""},
        {"the app in the background",
         [](ReachTest&) {
             // Launch comes before entering the background; the refusal names the home screen and
             // suggests bringing the app to the foreground.
             Application::shared().launch();
             Application::shared().enterBackground();
         },
         false, "covered by the home screen or another app: this app is in the background. Next: foreground"},
        {"the app back in front",
         [](ReachTest&) {
             Application::shared().launch();
             Application::shared().enterBackground();
             Application::shared().enterForeground();
         },
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        // Every case starts from a fresh fixture, so taps counts only this case's tap.
        const auto tapped = ScreenDump::tap("target");
        EXPECT_EQ(tapped.has_value(), c.taken) << (tapped ? std::string() : tapped.error());
        EXPECT_EQ(taps, c.taken ? 1 : 0) << "the button's action ran as often as the tap was taken";
        // error() is read only on a refused result; a case expected to be taken but refused is
        // already reported by the check above.
        if (!c.taken && !tapped) {
            EXPECT_NE(tapped.error().find(c.refusal), std::string::npos) << tapped.error();
        }
        // Every other event that touches a view asks the same question.
        const auto typed = ScreenDump::type("target", "x");
        if (!c.taken) {
            EXPECT_FALSE(typed.has_value());
        }
        EXPECT_EQ(ScreenDump::findView("target") != nullptr, c.taken || std::string(c.name) == "disabled" ||
                                                                 std::string(c.name) == "in a view that takes no touches");
    }
}

// The dimmed backdrop covers the button, so tapping "target" is refused; tapping "dimmed" runs its
// gesture, which dismisses the panel, and the pump applies that dismissal. Only then does the
// button take a tap, leaving the count at 1.
TEST_F(ReachTest, ADimmedAreaOfAPresentationIsReachedAndWhatItCoversIsNot) {
    auto panel = withStyle(ModalPresentationStyle::custom);
    panel->customPresentationControllerFactory = [](const std::shared_ptr<ViewController>& presented,
                                                    const std::shared_ptr<ViewController>& presenting) {
        return makePresentationController<DimmedPresentation>(presented, presenting);
    };
    present(panel);
    const auto refused = ScreenDump::tap("target");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("covered by ViewController"), std::string::npos) << refused.error();
    ASSERT_TRUE(ScreenDump::tap("dimmed").has_value());
    testsupport::pump();
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the dimmed area's tap closed the panel";
    EXPECT_TRUE(ScreenDump::tap("target").has_value());
    EXPECT_EQ(taps, 1);
}

// An animated alert takes no touches while it arrives; one second of test time lets it arrive, and
// the tap on OK starts its animated dismissal. While it leaves, both its own button and the one it
// covers are refused with a hint to advance time; after one more second the button is reachable
// and the count is 1, since tapping OK never ran the button's action.
TEST_F(ReachTest, APresentationOnTheMoveTakesNoTouchesAndSaysToLetTimePass) {
    auto alert = AlertController::create("Stop", std::nullopt, AlertController::Style::alert);
    alert->addAction(AlertAction::create("OK"));
    root->present(alert, true);
    const auto coming = ScreenDump::tap("OK");
    ASSERT_FALSE(coming.has_value()) << "the alert is still coming in";
    EXPECT_NE(coming.error().find("still coming in. Next: advance 1"), std::string::npos) << coming.error();
    testsupport::advance(1);
    ASSERT_TRUE(ScreenDump::tap("OK").has_value());
    for (const auto* name : {"OK", "target"}) {
        const auto going = ScreenDump::tap(name);
        ASSERT_FALSE(going.has_value()) << name << ": the alert is on its way out";
        EXPECT_NE(going.error().find("the alert \"Stop\" (AlertController), on its way out. Next: advance 1"),
                  std::string::npos)
            << going.error();
    }
    testsupport::advance(1);
    EXPECT_TRUE(ScreenDump::tap("target").has_value());
    EXPECT_EQ(taps, 1);
}

// Runs once not modal and once modal in presentation, rebuilding the fixture each time. The root
// gets a regular horizontal size class, the popover is anchored to the button, and the refusal
// names the popover style and suggests tapping outside it. Tapping "Popover.outside" then closes
// the popover only when it is not modal, and only then is the button reachable.
TEST_F(ReachTest, ATapBesideAPopoverClosesItUnlessItIsModal) {
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal in presentation" : "not modal");
        TearDown();
        SetUp();
        auto traits = root->traitCollection();
        traits.horizontalSizeClass = UserInterfaceSizeClass::regular;
        root->setTraitCollection(traits);
        auto popover = withStyle(ModalPresentationStyle::popover);
        popover->popoverPresentation().sourceView = button;
        popover->isModalInPresentation = modal;
        present(popover);
        const auto refused = ScreenDump::tap("target");
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().find("presented as a popover. Next: tap Popover.outside"), std::string::npos)
            << refused.error();
        ASSERT_TRUE(ScreenDump::tap("Popover.outside").has_value());
        testsupport::advance(1);
        EXPECT_EQ(root->presentedViewController() == nullptr, !modal);
        EXPECT_EQ(ScreenDump::tap("target").has_value(), !modal);
    }
}

// Suggestions are drawn only from names in front of the screen: "Okey" is one letter from the
// alert's "Okay" and gets it suggested.
TEST_F(ReachTest, DidYouMeanOffersOnlyNamesAPersonCanTouch) {
    auto alert = AlertController::create("Stop", std::nullopt, AlertController::Style::alert);
    alert->addAction(AlertAction::create("Okay"));
    present(alert);
    // "targe" is a letter from the covered button's name and from nothing in
    // front: the covered name is not offered.
    const auto far = ScreenDump::tap("targe");
    ASSERT_FALSE(far.has_value());
    EXPECT_EQ(far.error().find("\"target\""), std::string::npos) << far.error();
    const auto near = ScreenDump::tap("Okey");
    ASSERT_FALSE(near.has_value());
    EXPECT_NE(near.error().find("did you mean \"Okay\"?"), std::string::npos) << near.error();
}

// The tab bar becomes the window's root and a page sheet is presented over it, so selectTab is
// refused, names the sheet, and leaves the selection at 0. After dismissing, the same selectTab
// succeeds and the index becomes 1.
TEST_F(ReachTest, ATabBarUnderASheetIsCoveredAndOneInViewIsSelected) {
    auto first = ViewController::create();
    first->title = "One";
    auto second = ViewController::create();
    second->title = "Two";
    auto tabs = TabBarController::create();
    tabs->setViewControllers({first, second});
    window->setRootViewController(tabs);
    testsupport::pump();
    tabs->present(withStyle(ModalPresentationStyle::pageSheet), false);
    testsupport::pump();
    const auto covered = ScreenDump::selectTab(1);
    ASSERT_FALSE(covered.has_value());
    EXPECT_NE(covered.error().find("the tab bar is covered by ViewController, presented as a page sheet"),
              std::string::npos)
        << covered.error();
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    tabs->dismiss(false);
    testsupport::pump();
    ASSERT_TRUE(ScreenDump::selectTab(1).has_value());
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST_F(ReachTest, ASystemPromptOverEveryWindowCoversTheApp) {
    // Covers stay added for the process: this one is down once the test ends.
    auto promptUp = std::make_shared<bool>(true);
    // While the flag is set, the cover returns a name and a next step, and the refusal quotes
    // both.
    Reach::addSystemCover([promptUp]() -> std::optional<Cover> {
        if (!*promptUp) return std::nullopt;
        return Cover{"the system's prompt", "answer it"};
    });
    const auto refused = ScreenDump::tap("target");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("\"target\" is covered by the system's prompt. Next: answer it"), std::string::npos)
        << refused.error();
    *promptUp = false;
    // With the flag cleared the closure returns nullopt, so nothing covers the button and the tap
    // is taken.
    EXPECT_TRUE(ScreenDump::tap("target").has_value());
}

} // namespace
