/*
 * Tests the navigation controller's stack operations against the exact order of lifecycle
 * callbacks they trigger, with NavigationRecorder appending "name.call" strings to a shared log.
 * The fixture gives a window a navigation controller rooted at controller a as its root. It pumps
 * once so that a finishes appearing, then clears the log, so each test sees only the calls it
 * causes. Animated transitions are stepped with testsupport::advance and unanimated ones complete
 * on testsupport::pump. The tests cover appearance order, queued and cancelled pushes, fatal
 * misuse, delegate hooks, the navigation bar's items and back button, appearance defaults and
 * sized bar heights.
 */
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

using Log = std::vector<std::string>;
using Controllers = std::vector<std::shared_ptr<ViewController>>;

class NavigationRecorder : public ViewController {
public:
    // The title is set to the name so that the bar's text and the delegate hooks below can show
    // which controller is on top.
    NavigationRecorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {
        title = name_;
    }
    void viewDidLoad() override { add("didLoad"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    // A null parent means the controller is leaving its container, logged as nil to tell the two
    // directions apart.
    void willMove(const std::shared_ptr<ViewController>& parent) override {
        add(parent ? "willMove(parent)" : "willMove(nil)");
    }
    void didMove(const std::shared_ptr<ViewController>& parent) override {
        add(parent ? "didMove(parent)" : "didMove(nil)");
    }
    std::string typeName() const override { return "NavigationRecorder"; }

private:
    void add(const std::string& call) { log_->push_back(name_ + "." + call); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

class NavigationControllerTest : public ::testing::Test {
protected:
    // Creating the navigation controller already logs a's willMove and didMove, and pumping
    // completes a's appearance; the clear afterwards drops all of it.
    void SetUp() override {
        a = make("a");
        navigation = NavigationController::create(a);
        window = Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        testsupport::pump();
        log->clear();
    }
    // Window::resetAll runs after every test, including those that create windows of their own.
    void TearDown() override { Window::resetAll(); }

    // Every controller made here writes to the fixture's log, so one log shows the interleaving of
    // all of them.
    std::shared_ptr<NavigationRecorder> make(const std::string& name) { return makeController<NavigationRecorder>(name, log); }
    // The returned completion logs a marker and captures the log pointer by value, so it stays
    // usable even if it runs late.
    std::function<void()> note(const std::string& what) {
        return [log = log, what] { log->push_back(what); };
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<NavigationRecorder> a;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
};

TEST_F(NavigationControllerTest, RootAppearsWithTheNavigationController) {
    auto log2 = std::make_shared<Log>();
    auto root = makeController<NavigationRecorder>("root", log2);
    auto nav = NavigationController::create(root);
    EXPECT_EQ(root->parent(), nav);
    EXPECT_EQ(root->navigationController(), nav);
    // Being wrapped in a navigation controller gives only the parent calls; loading and appearance
    // wait until a window shows the stack.
    EXPECT_EQ(*log2, (Log{"root.willMove(parent)", "root.didMove(parent)"}));

    auto w = Window::create();
    w->setRootViewController(nav);
    w->makeKeyAndVisible();
    testsupport::pump();
    EXPECT_EQ(*log2, (Log{"root.willMove(parent)", "root.didMove(parent)", "root.didLoad", "root.willAppear",
                          "root.didAppear"}));
    EXPECT_EQ(root->view()->window(), w);
    EXPECT_EQ(nav->navigationBar()->superview(), nav->view());
}

TEST_F(NavigationControllerTest, PushAndPopAppearanceOrder) {
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        log->clear();
        auto b = make("b");
        navigation->push(b, animated, note("pushed"));
        EXPECT_EQ(navigation->viewControllers(), (Controllers{a, b}));
        EXPECT_EQ(navigation->topViewController(), b);
        // These calls happen synchronously inside push, before any time passes, whether or not the
        // push is animated.
        const Log pushStart{"b.willMove(parent)", "a.willDisappear", "b.didLoad", "b.willAppear"};
        EXPECT_EQ(*log, pushStart);
        if (animated) {
            // At 0.3 seconds the animation is still running; the extra 0.1 completes it, so the
            // transition lasts more than 0.3 and at most 0.4 seconds.
            testsupport::advance(0.3);
            EXPECT_EQ(*log, pushStart) << "still animating";
            testsupport::advance(0.1);
        } else {
            testsupport::pump();
        }
        Log expected = pushStart;
        // The completion runs last, after the pushed controller's didMove.
        for (const char* call : {"a.didDisappear", "b.didAppear", "b.didMove(parent)", "pushed"}) expected.push_back(call);
        EXPECT_EQ(*log, expected);
        EXPECT_EQ(a->view()->window(), nullptr) << "the covered view leaves the screen";

        log->clear();
        auto popped = navigation->pop(animated, note("popped"));
        EXPECT_EQ(popped, b);
        EXPECT_EQ(navigation->viewControllers(), (Controllers{a}));
        // On pop, willMove(nil) comes first and didMove(nil) comes only after the appearance
        // finishes, just before the completion.
        const Log popStart{"b.willMove(nil)", "b.willDisappear", "a.willAppear"};
        EXPECT_EQ(*log, popStart);
        testsupport::advance(0.4);
        expected = popStart;
        for (const char* call : {"b.didDisappear", "a.didAppear", "b.didMove(nil)", "popped"}) expected.push_back(call);
        EXPECT_EQ(*log, expected);
        EXPECT_EQ(b->parent(), nullptr);
        EXPECT_EQ(b->view()->window(), nullptr);
        EXPECT_EQ(a->view()->window(), window);
    }
}

TEST_F(NavigationControllerTest, StackMisuseIsFatal) {
    auto b = make("b");
    navigation->push(b, false);
    // a is already the root, so pushing it again dies just as pushing b twice does.
    EXPECT_DEATH(navigation->push(b, false), "Pushing the same view controller instance more than once is not supported");
    EXPECT_DEATH(navigation->push(a, true), "Pushing the same view controller instance more than once is not supported");
    EXPECT_DEATH(navigation->push(NavigationController::create(), false),
                 "Pushing a navigation controller is not supported");
    EXPECT_DEATH(navigation->popTo(make("stranger"), false), "Tried to pop to a view controller that doesn't exist.");
}

TEST_F(NavigationControllerTest, PushWhileAnimatingIsQueuedBehindTheRunningTransition) {
    auto b = make("b");
    auto c = make("c");
    navigation->push(b, true, note("b pushed"));
    navigation->push(c, true, note("c pushed"));
    EXPECT_EQ(navigation->viewControllers(), (Controllers{a, b, c}));
    EXPECT_TRUE(navigation->isTransitioning());

    testsupport::advance(0.4);
    // c's willMove is logged at the moment it is pushed, but its loading and appearance start only
    // after b's transition has finished and b's completion has run.
    EXPECT_EQ(*log, (Log{"b.willMove(parent)", "a.willDisappear", "b.didLoad", "b.willAppear", "c.willMove(parent)",
                         "a.didDisappear", "b.didAppear", "b.didMove(parent)", "b pushed", "b.willDisappear",
                         "c.didLoad", "c.willAppear"}));
    log->clear();
    testsupport::advance(0.4);
    EXPECT_EQ(*log, (Log{"b.didDisappear", "c.didAppear", "c.didMove(parent)", "c pushed"}));
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_TRUE(c->isVisible());
}

TEST_F(NavigationControllerTest, ControllerPushedAndPoppedDuringATransitionIsNeverShown) {
    auto b = make("b");
    auto c = make("c");
    navigation->push(b, true);
    navigation->push(c, true);
    // c is popped before its queued transition starts, so it is never loaded and is no longer
    // parented once time passes.
    EXPECT_EQ(navigation->pop(true), c);
    testsupport::advance(2);
    EXPECT_EQ(navigation->viewControllers(), (Controllers{a, b}));
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_TRUE(b->isVisible());
}

TEST_F(NavigationControllerTest, PopToRootAndPopToReturnThePoppedControllers) {
    auto b = make("b");
    auto c = make("c");
    auto d = make("d");
    navigation->setViewControllers({a, b, c, d}, false);
    testsupport::pump();
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(b->isViewLoaded()) << "controllers below the top load when shown";

    // popTo returns the controllers above the target in stack order, and popToRoot returns just b
    // here.
    EXPECT_EQ(navigation->popTo(b, false), (Controllers{c, d}));
    testsupport::pump();
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(navigation->popToRoot(true), (Controllers{b}));
    testsupport::advance(0.4);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(navigation->children(), (Controllers{a}));
    // At the root there is nothing to pop: popToRoot returns an empty list and pop returns
    // nullptr.
    EXPECT_TRUE(navigation->popToRoot(false).empty());
    EXPECT_EQ(navigation->pop(false), nullptr) << "the root stays";
}

TEST_F(NavigationControllerTest, OffScreenChangesHaveNoAppearanceAndCompleteOnTheNextTurn) {
    auto offLog = std::make_shared<Log>();
    auto root = makeController<NavigationRecorder>("root", offLog);
    auto nav = NavigationController::create(root);
    auto next = makeController<NavigationRecorder>("next", offLog);
    bool done = false;
    nav->push(next, true, [&] { done = true; });
    // Without a window no appearance calls occur, but the completion still waits for the next turn
    // of the run loop rather than running inside push.
    EXPECT_EQ(*offLog, (Log{"root.willMove(parent)", "root.didMove(parent)", "next.willMove(parent)",
                            "next.didMove(parent)"}));
    EXPECT_FALSE(done);
    testsupport::pump();
    EXPECT_TRUE(done);
}

TEST_F(NavigationControllerTest, DelegateHooksSurroundTheTransition) {
    navigation->willShow = [&](NavigationController& nav, const std::shared_ptr<ViewController>& vc, bool animated) {
        EXPECT_EQ(&nav, navigation.get());
        log->push_back("willShow " + *vc->title + (animated ? " animated" : ""));
    };
    navigation->didShow = [&](NavigationController&, const std::shared_ptr<ViewController>& vc, bool) {
        log->push_back("didShow " + *vc->title);
    };
    navigation->push(make("b"), true);
    testsupport::advance(0.4);
    // willShow falls between the pushed controller's willMove and the old top's willDisappear, and
    // didShow comes before the new top's didMove.
    EXPECT_EQ(*log, (Log{"b.willMove(parent)", "willShow b animated", "a.willDisappear", "b.didLoad", "b.willAppear",
                         "a.didDisappear", "b.didAppear", "didShow b", "b.didMove(parent)"}));
}

TEST_F(NavigationControllerTest, NavigationBarShowsTheTopItemAndABackButton) {
    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->displayedText(), "a");
    EXPECT_EQ(bar->backItem(), nullptr);
    // At the root the bar has no back item and no button subviews.
    EXPECT_TRUE(bar->subviews().empty());

    auto b = make("b");
    b->navigationItem().title = "Details";
    int edits = 0;
    b->navigationItem().rightBarButtonItems = {
        BarButtonItem::withTitle("Edit", BarButtonItem::Style::plain, [&] { ++edits; })};
    navigation->push(b, false);
    testsupport::pump();
    EXPECT_EQ(bar->displayedText(), "Details");
    EXPECT_EQ(bar->topItem(), &b->navigationItem());
    EXPECT_EQ(bar->backButtonTitle(), "a");
    // The back button comes first and the right items follow it; the back button shows the
    // previous controller's title and carries the label "Back".
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_EQ(bar->subviews()[0]->accessibilityLabel, "Back");
    EXPECT_EQ(bar->subviews()[0]->displayedText(), "a");
    EXPECT_EQ(bar->subviews()[1]->displayedText(), "Edit");
    EXPECT_TRUE(bar->subviews()[1]->simulateTap());
    EXPECT_EQ(edits, 1);

    // The back button pops, as the user's back tap does.
    EXPECT_TRUE(bar->subviews()[0]->simulateTap());
    testsupport::advance(0.4);
    EXPECT_EQ(navigation->topViewController(), a);
    // After popping back to the root there is nothing left to go back to.
    EXPECT_FALSE(navigation->simulateBackTap());

    bar->barTintColor = Color::black();
    bar->titleTextAttributes = TitleTextAttributes{Font::boldSystemFont(17), Color::white()};
    navigation->setNavigationBarHidden(true, true);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // Hiding takes effect at once, even when animated, without advancing time.
    EXPECT_TRUE(bar->isHidden);
}

TEST_F(NavigationControllerTest, HiddenBackButtonCannotBeTapped) {
    auto b = make("b");
    b->navigationItem().hidesBackButton = true;
    navigation->push(b, false);
    testsupport::pump();
    EXPECT_FALSE(navigation->simulateBackTap());
    EXPECT_EQ(navigation->topViewController(), b);
}

/// Sets its own close button as its view loads, as a storyboard screen does.
class ClosingScreen : public ViewController {
public:
    // The close item is set during viewDidLoad, so it has to be picked up after the view loads
    // during the transition; its action pops through the navigation controller.
    void viewDidLoad() override {
        navigationItem().leftBarButtonItems = {BarButtonItem::withTitle("Close", BarButtonItem::Style::plain, [this] {
            navigationController()->pop(false);
        })};
    }
};

TEST_F(NavigationControllerTest, BarItemsSetAsTheViewLoadsReplaceTheBackButton) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto b = makeController<ClosingScreen>();
        navigation->push(b, animated);
        testsupport::advance(0.4);
        auto bar = navigation->navigationBar();
        // A left item set by the screen takes the place of the back button, which is why
        // simulateBackTap reports false.
        ASSERT_EQ(bar->subviews().size(), 1u) << "no back button beside the screen's own";
        EXPECT_EQ(bar->subviews()[0]->displayedText(), "Close");
        EXPECT_FALSE(navigation->simulateBackTap());
        EXPECT_TRUE(bar->subviews()[0]->simulateTap());
        testsupport::pump();
        EXPECT_EQ(navigation->topViewController(), a);
    }
}

TEST_F(NavigationControllerTest, BarItemsSetAsTheRootLoadsShowWhenTheStackFirstAppears) {
    // The root's view loads only as the presented stack appears.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto root = makeController<ClosingScreen>();
        auto presented = NavigationController::create(root);
        navigation->present(presented, animated);
        // 0.6 seconds is enough for the presentation used here to finish, after which the root's
        // items are on the presented bar.
        testsupport::advance(0.6);
        auto bar = presented->navigationBar();
        ASSERT_EQ(bar->subviews().size(), 1u);
        EXPECT_EQ(bar->subviews()[0]->displayedText(), "Close");
        navigation->dismiss(false);
        testsupport::pump();
    }
}

TEST_F(NavigationControllerTest, VisibleViewControllerIsThePresentedOne) {
    EXPECT_EQ(navigation->visibleViewController(), a);
    auto modal = make("modal");
    navigation->present(modal, false);
    testsupport::pump();
    // Once a controller is presented, the visible controller is the presented one rather than the
    // stack's top.
    EXPECT_EQ(navigation->visibleViewController(), modal);
}

} // namespace

TEST(NavigationBarAppearanceTest, BarsMadeAfterAnAppearanceChangeStartWithIt) {
    const auto before = NavigationController::create(ViewController::create());
    TitleTextAttributes large;
    large.font = Font::boldSystemFont(24);
    NavigationBar::appearance().largeTitleTextAttributes = large;
    const auto after = NavigationController::create(ViewController::create());
    // A bar copies the shared appearance when it is created: the later bar gets the large title
    // attributes, the earlier one keeps the defaults, and other attributes stay unchanged.
    EXPECT_EQ(after->navigationBar()->largeTitleTextAttributes, large);
    EXPECT_EQ(before->navigationBar()->largeTitleTextAttributes, TitleTextAttributes{});
    EXPECT_EQ(after->navigationBar()->titleTextAttributes, TitleTextAttributes{});
}

TEST_F(NavigationControllerTest, ABarSizedToFitTakesTheHeightOfItsTitlesAndTheDumpShowsIt) {
    auto bar = navigation->navigationBar();
    EXPECT_EQ(dumpLine(*bar).find("height="), std::string::npos) << "not sized yet";
    const struct {
        const char* name;
        bool prefersLargeTitles;
        NavigationItem::LargeTitleDisplayMode mode;
        double height;
    } cases[] = {
        {"standard", false, NavigationItem::LargeTitleDisplayMode::automatic, 44},
        {"large titles", true, NavigationItem::LargeTitleDisplayMode::automatic, 96},
        {"large titles always", true, NavigationItem::LargeTitleDisplayMode::always, 96},
        {"large titles the top screen refuses", true, NavigationItem::LargeTitleDisplayMode::never, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->prefersLargeTitles = c.prefersLargeTitles;
        navigation->topViewController()->navigationItem().largeTitleDisplayMode = c.mode;
        const auto origin = bar->frame.origin;
        bar->sizeToFit();
        // sizeToFit sets the width to the screen's width and the height from the case, and leaves
        // the origin where it was.
        EXPECT_EQ(bar->frame.size, (Size{kScreenSize.width, c.height}));
        EXPECT_EQ(bar->frame.origin, origin);
        // The dump line shows a height only after sizing, formatted by dumpNumber.
        EXPECT_NE(dumpLine(*bar).find("height=" + dumpNumber(c.height)), std::string::npos) << dumpLine(*bar);
    }
}
