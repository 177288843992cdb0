// The one way to present: over the controller a user sees on top, with a
// refusal reported to the caller; and a window that covers the screen keeps
// taps from the windows behind it.

#include "Platform/UI/Button.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

class Named : public ViewController {
public:
    explicit Named(std::string name) { title = std::move(name); }
    std::string typeName() const override { return "Named"; }
};

class Browser : public Named {
public:
    Browser() : Named("browser") {}
};

std::shared_ptr<Named> named(const std::string& name) { return makeController<Named>(name); }

class PresentingTest : public ::testing::Test {
public:
    // Builds a navigation controller with a "root" controller, pushes the tab bar holding first
    // and second onto it, and puts it in a key, visible window; the final pump puts the tree on
    // screen before any case arranges more, so "first" starts as the selected tab on top.
    void SetUp() override {
        first = named("first");
        second = named("second");
        tabs = TabBarController::create();
        tabs->setViewControllers({first, second});
        navigation = NavigationController::create(named("root"));
        navigation->push(tabs, false);
        window = Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
    // Window::resetAll drops every window; the table tests call TearDown then SetUp between cases
    // so each case starts from a fresh tree and no window from an earlier case stays in front.
    void TearDown() override { Window::resetAll(); }

    /// Six tabs (the last two under More), the one at `index` selected.
    void selectAmongSixTabs(std::size_t index) {
        // Starts from first and second, then the loop adds "tab 3" to "tab 6", four more, making
        // six; index 4 selects "tab 5" and index 5 selects "tab 6".
        std::vector<std::shared_ptr<ViewController>> list{first, second};
        for (int tab = 3; tab <= 6; ++tab) list.push_back(named("tab " + std::to_string(tab)));
        tabs->setViewControllers(list);
        tabs->setSelectedIndex(index);
    }

    // The first pump starts queued transitions, 1.5 seconds of test time lets animated ones run
    // out, and the last pump delivers their completions.
    static void settle() {
        testsupport::pump();
        testsupport::advance(1.5);
        testsupport::pump();
    }

    /// Presents and lets the presentation finish; the result, once.
    static std::vector<PresentationResult> presentAndSettle(const std::shared_ptr<ViewController>& anchor,
                                                            const std::shared_ptr<ViewController>& controller,
                                                            std::function<bool(const ViewController&)> replaces = {}) {
        // Collecting into a vector rather than a flag lets callers check that the completion ran
        // exactly once during the settle, not zero or twice.
        std::vector<PresentationResult> results;
        presentOnTop(anchor, controller, true, [&](PresentationResult result) { results.push_back(result); },
                     std::move(replaces));
        settle();
        return results;
    }

    std::shared_ptr<Named> first, second;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
};

// Each case rebuilds the fixture, arranges one screen state, and asks topMostController from both
// the navigation root and the unselected second tab; both must return the controller titled as
// expected. The "sheet on its way out" case expects "first", so a controller being dismissed does
// not count as on top.
TEST_F(PresentingTest, TheTopMostControllerIsWhatAUserSees) {
    struct Case {
        const char* name;
        std::function<void(PresentingTest&)> arrange;
        const char* expected;
    };
    const Case cases[] = {
        {"the selected tab", [](PresentingTest&) {}, "first"},
        {"another tab selected", [](PresentingTest& t) { t.tabs->setSelectedIndex(1); }, "second"},
        {"a browser pushed over the tab bar",
         [](PresentingTest& t) { t.navigation->push(named("pushed browser"), false); },
         "pushed browser"},
        {"a sheet the navigation presents",
         [](PresentingTest& t) { t.navigation->present(named("sheet"), false); },
         "sheet"},
        {"a browser presented over that sheet",
         [](PresentingTest& t) {
             // The pump lets the sheet finish arriving before it presents the browser over itself.
             const auto sheet = named("sheet");
             t.navigation->present(sheet, false);
             testsupport::pump();
             sheet->present(named("browser over sheet"), false);
         },
         "browser over sheet"},
        {"a browser pushed in the More list over a tab under More",
         [](PresentingTest& t) {
             // Index 5 is "tab 6", one of the tabs under More; pushing onto the More navigation
             // controller puts the browser above it.
             t.selectAmongSixTabs(5);
             testsupport::pump();
             t.tabs->moreNavigationController()->push(named("browser in More"), false);
         },
         "browser in More"},
        {"a tab under More", [](PresentingTest& t) { t.selectAmongSixTabs(4); }, "tab 5"},
        {"a sheet on its way out",
         [](PresentingTest& t) {
             // The dismissal is animated and only pumped, with no time advanced, so the sheet is
             // still leaving when the top is asked.
             t.navigation->present(named("leaving"), false);
             testsupport::pump();
             t.navigation->dismiss(true);
         },
         "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        testsupport::pump();
        // From any controller of the tree, the same answer.
        for (const auto& from : std::vector<std::shared_ptr<ViewController>>{navigation, second}) {
            // ASSERT stops the case before dereferencing a null result.
            const auto top = topMostController(from);
            ASSERT_TRUE(top);
            EXPECT_EQ(top->title, std::optional<std::string>(c.expected));
        }
    }
    // A null starting controller yields null rather than a refusal.
    EXPECT_EQ(topMostController(nullptr), nullptr);
}

// The anchor is the tab "first", but a sheet already covers the navigation; presentOnTop presents
// over the sheet instead, reports one result, and the browser becomes visible.
TEST_F(PresentingTest, PresentsOverASheetThatWouldRefuseTheTab) {
    const auto sheet = named("sheet");
    navigation->present(sheet, false);
    settle();

    const auto browser = named("browser");
    EXPECT_EQ(presentAndSettle(first, browser).size(), 1u);
    EXPECT_EQ(sheet->presentedViewController(), browser);
    EXPECT_TRUE(browser->isVisible());
}

TEST_F(PresentingTest, ReplacesAControllerOfTheSameKindOnTop) {
    // The predicate matches any Browser on top; passing it asks presentOnTop to replace such a
    // controller instead of stacking over it.
    const auto isBrowser = [](const ViewController& top) { return dynamic_cast<const Browser*>(&top) != nullptr; };
    const auto old = makeController<Browser>();
    ASSERT_EQ(presentAndSettle(first, old, isBrowser).size(), 1u);
    const auto replacement = makeController<Browser>();

    const auto results = presentAndSettle(first, replacement, isBrowser);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.front().has_value());
    EXPECT_EQ(navigation->presentedViewController(), replacement) << "in place of the old one, not over it";
    // A null presentingViewController shows the old browser was dismissed, not merely covered.
    EXPECT_EQ(old->presentingViewController(), nullptr);
}

// The dismissal is started animated and not settled, so it is still running when presentOnTop is
// called; the new controller ends up presented by the navigation with a single success result.
TEST_F(PresentingTest, WaitsForADismissalStillRunningOnTop) {
    const auto sheet = named("sheet");
    navigation->present(sheet, false);
    settle();
    navigation->dismiss(true);

    const auto next = named("next");
    const auto results = presentAndSettle(first, next);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.front().has_value());
    EXPECT_EQ(navigation->presentedViewController(), next);
}

// Each case presents through an anchor that cannot show anything: a null anchor gives noPresenter,
// a controller in no window gives notInWindow. Each refusal must come back once as an error, have
// a non-empty localized text, and leave the controller unpresented.
TEST_F(PresentingTest, ARefusalIsReportedOnceAndNothingIsShown) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>(PresentingTest&)> anchor;
        PresentationRefusal refusal;
    };
    const Case cases[] = {
        {"no anchor", [](PresentingTest&) { return std::shared_ptr<ViewController>(); },
         PresentationRefusal::noPresenter},
        {"a tree in no window", [](PresentingTest&) { return std::static_pointer_cast<ViewController>(named("alone")); },
         PresentationRefusal::notInWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = named("refused");
        const auto results = presentAndSettle(c.anchor(*this), controller);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_FALSE(results.front().has_value());
        EXPECT_EQ(results.front().error(), c.refusal);
        EXPECT_FALSE(localizedDescription(c.refusal).empty());
        EXPECT_EQ(controller->presentingViewController(), nullptr);
    }
}

TEST_F(PresentingTest, AWindowThatCoversTheScreenKeepsTapsFromTheWindowsBehind) {
    int taps = 0;
    const auto button = Button::create();
    button->accessibilityIdentifier = "below";
    button->addAction(ControlEvent::touchUpInside, [&] { ++taps; });
    first->view()->addSubview(button);
    // Before any window covers it, the tap reaches the button and its action runs once.
    ASSERT_TRUE(ScreenDump::tap("below").has_value());
    ASSERT_EQ(taps, 1);

    auto gate = Window::create();
    // Level 1 puts the gate above the app's window; with its default frame it covers the whole
    // screen, so both the tap and the tab selection are refused and the count stays at 1.
    gate->windowLevel = 1;
    gate->setRootViewController(named("gate"));
    gate->makeKeyAndVisible();
    testsupport::pump();
    EXPECT_FALSE(ScreenDump::tap("below").has_value()) << "the covering window takes the touch";
    EXPECT_FALSE(ScreenDump::selectTab(1).has_value());
    EXPECT_EQ(taps, 1);

    // A window that does not cover the screen lets touches through around it.
    gate->frame = Rect{{0, 0}, {100, 100}};
    // With the gate shrunk to a 100 by 100 frame at the origin, the tap reaches the button again
    // and the count goes to 2.
    EXPECT_TRUE(ScreenDump::tap("below").has_value());
    EXPECT_EQ(taps, 2);

    gate->setHidden(true);
    // A hidden gate covers nothing, so the tab bar can be reached again.
    EXPECT_TRUE(ScreenDump::selectTab(1).has_value());
}

// Three windows are shown in order: "behind" at level 1, the gate window at level 1 marked isGate,
// and "front" at level 3. presentOnTop is refused with the gate refusal when anchored in the
// gate's window or a window over it, but is allowed under the gate in the app's window;
// presentGateScreen anchored at the gate root is allowed. Controllers that were shown are
// dismissed and settled so the next case starts with nothing presented.
TEST_F(PresentingTest, NothingButTheGateItselfPresentsInOrOverAGatesWindow) {
    // A window at the gate's level shown before it, the gate's window above
    // the app's, and a window shown in front of it.
    const auto behind = Window::create();
    behind->windowLevel = 1;
    behind->setRootViewController(named("behind root"));
    behind->setHidden(false);
    const auto gateWindow = Window::create();
    gateWindow->windowLevel = 1;
    gateWindow->isGate = true;
    const auto gateRoot = named("gate root");
    gateWindow->setRootViewController(gateRoot);
    gateWindow->makeKeyAndVisible();
    const auto front = Window::create();
    front->windowLevel = 3;
    const auto frontRoot = named("front root");
    front->setRootViewController(frontRoot);
    front->makeKeyAndVisible();
    testsupport::pump();
    ASSERT_TRUE(Window::isGateShown());

    struct Case {
        const char* name;
        std::shared_ptr<ViewController> anchor;
        bool byGate;
        bool shown;
    };
    const Case cases[] = {
        {"in the gate's window", gateRoot, false, false},
        {"in a window in front of the gate's", frontRoot, false, false},
        {"in the app's window, under the gate", first, false, true},
        {"by the gate, in its window", gateRoot, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = named("arriving");
        std::vector<PresentationResult> results;
        const auto record = [&](PresentationResult result) { results.push_back(result); };
        if (c.byGate) {
            presentGateScreen(c.anchor, controller, true, record);
        } else {
            presentOnTop(c.anchor, controller, true, record);
        }
        settle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().has_value(), c.shown);
        if (!c.shown) {
            EXPECT_EQ(results.front().error(), PresentationRefusal::gate);
        }
        EXPECT_EQ(controller->presentingViewController() != nullptr, c.shown);
        if (c.shown) {
            controller->dismiss(false);
            settle();
        }
    }
    // One shown before the gate's, at its level, lies behind it.
    EXPECT_FALSE(behind->isInOrOverGate());
    EXPECT_TRUE(front->isInOrOverGate());
    gateWindow->setHidden(true);
    EXPECT_FALSE(Window::isGateShown());
    EXPECT_FALSE(front->isInOrOverGate()) << "a hidden gate covers nothing";
    EXPECT_TRUE(gateWindow->isInOrOverGate()) << "its window stays the gate's";
}

} // namespace
