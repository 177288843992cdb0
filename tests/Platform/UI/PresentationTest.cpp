/*
 * Tests modal presentation of view controllers. It checks the order of appearance callbacks for
 * each presentation style, where views sit in the window, refused and fatal presentations, chains
 * of presentations, presents and dismisses queued behind one another, popover adaptation, a custom
 * presentation controller, the controller dump, raw style values, form sheet sizes and swipe-down
 * dismissal. PresentationRecorder writes each lifecycle call into a log it shares with the
 * fixture. SetUp installs the root controller in a key window and clears the log, and finish()
 * moves simulated time past a transition, so each test reads only the calls its own steps caused.
 */
#include "Platform/Foundation/Console.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/ControllerDump.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/PresentationController.hpp"
#include "Platform/UI/SheetDismissal.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

using Log = std::vector<std::string>;

// Logs each lifecycle call as "name.call", adding (presenting) or (dismissing) when
// isBeingPresented or isBeingDismissed holds during the call. This lets the expected logs tell
// modal transitions apart from ordinary appearance changes.
class PresentationRecorder : public ViewController {
public:
    // The title is the name, so warnings and dumps print the controller as <PresentationRecorder
    // "name">.
    PresentationRecorder(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {
        title = name_;
    }
    void viewDidLoad() override { add("didLoad"); }
    void viewWillAppear(bool) override { add(isBeingPresented() ? "willAppear(presenting)" : "willAppear"); }
    void viewDidAppear(bool) override { add(isBeingPresented() ? "didAppear(presenting)" : "didAppear"); }
    void viewWillDisappear(bool) override { add(isBeingDismissed() ? "willDisappear(dismissing)" : "willDisappear"); }
    void viewDidDisappear(bool) override { add(isBeingDismissed() ? "didDisappear(dismissing)" : "didDisappear"); }
    std::string typeName() const override { return "PresentationRecorder"; }

private:
    void add(const std::string& call) { log_->push_back(name_ + "." + call); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

// A presentation controller that records its hooks and can give up a dismissal.
class RecordingPresentation : public PresentationController {
public:
    RecordingPresentation(const std::shared_ptr<ViewController>& presented,
                          const std::shared_ptr<ViewController>& presenting, std::shared_ptr<Log> log)
        : PresentationController(presented, presenting, ModalPresentationStyle::custom), log_(std::move(log)) {}

    void presentationTransitionWillBegin() override {
        // Records whether the container view is already in a window when the transition begins;
        // the custom test expects it to be.
        log_->push_back(containerView() && containerView()->window() ? "pc.willBegin(in window)" : "pc.willBegin");
    }
    void presentationTransitionDidEnd(bool completed) override {
        log_->push_back(completed ? "pc.didEnd" : "pc.didEnd(cancelled)");
    }
    void dismissalTransitionWillBegin() override { log_->push_back("pc.dismissalWillBegin"); }
    void dismissalTransitionDidEnd(bool completed) override {
        log_->push_back(completed ? "pc.dismissalDidEnd" : "pc.dismissalDidEnd(cancelled)");
    }
    // Puts the presented view 42% of the way down the container, at the container's full size. For
    // a container 1000 high, minY is 420.
    Rect frameOfPresentedViewInContainerView() const override {
        const auto bounds = containerView()->bounds();
        return Rect{{0, bounds.height() * 0.42}, bounds.size};
    }
    // Dismissal takes 0.25 s, against 0.35 s for presenting. The custom test advances only 0.26 s
    // to show that the shorter time is used.
    double transitionDuration(bool presenting) const override { return presenting ? 0.35 : 0.25; }
    void performTransition(bool presenting, bool animated, std::function<void(bool)> finished) override {
        // Simulates a user giving up an interactive dismissal: the base transition is skipped and
        // finished(false) is reported on the next main-queue turn.
        if (!presenting && cancelDismissal) {
            platform::MainQueue::async([finished] { finished(false); });
            return;
        }
        PresentationController::performTransition(presenting, animated, std::move(finished));
    }

    bool cancelDismissal = false;

private:
    std::shared_ptr<Log> log_;
};

class PresentationTest : public ::testing::Test {
public:
    // The pump lets the root's first appearance callbacks run, so clearing the log afterwards
    // leaves every test starting from an empty log.
    void SetUp() override {
        root = make("root");
        window = Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        testsupport::pump();
        log->clear();
    }
    void TearDown() override { Window::resetAll(); }

    std::shared_ptr<PresentationRecorder> make(const std::string& name) { return makeController<PresentationRecorder>(name, log); }
    // Returns a completion that appends a marker, so completions show up in the log between
    // lifecycle calls. It copies the shared_ptr, so the log stays alive for as long as the
    // completion does.
    std::function<void()> note(const std::string& what) {
        return [log = log, what] { log->push_back(what); };
    }
    // Lets a transition finish: past the animation time, or the next turn.
    void finish(bool animated) {
        // Checks that nothing was logged between mark() and 0.3 s, so the transition did not end
        // early, then advances to 0.4 s, by which the tests expect it to have ended.
        if (animated) {
            testsupport::advance(0.3);
            EXPECT_EQ(pendingCheck, log->size()) << "finished before the transition time";
            testsupport::advance(0.1);
        } else {
            testsupport::pump();
        }
    }
    void mark() { pendingCheck = log->size(); }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<PresentationRecorder> root;
    std::shared_ptr<Window> window;
    std::size_t pendingCheck = 0;
};

TEST_F(PresentationTest, AppearanceOrderOfPresentAndDismissByStyle) {
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        bool animated;
        Log presentAtOnce, presentLater, dismissAtOnce, dismissLater;
    };
    // Full-screen styles take the presenter off screen, so root receives disappear calls and, on
    // dismissal, appear calls.
    const Log fullAtOnce{"p.didLoad", "p.willAppear(presenting)", "root.willDisappear"};
    const Log fullLater{"p.didAppear(presenting)", "root.didDisappear", "presented"};
    const Log fullDismissAtOnce{"p.willDisappear(dismissing)", "root.willAppear"};
    const Log fullDismissLater{"p.didDisappear(dismissing)", "root.didAppear", "dismissed"};
    // The presenting controller stays on screen and hears nothing.
    const Log sheetAtOnce{"p.didLoad", "p.willAppear(presenting)"};
    const Log sheetLater{"p.didAppear(presenting)", "presented"};
    const Log sheetDismissAtOnce{"p.willDisappear(dismissing)"};
    const Log sheetDismissLater{"p.didDisappear(dismissing)", "dismissed"};
    const Case cases[] = {
        {"full screen, animated", ModalPresentationStyle::fullScreen, true, fullAtOnce, fullLater, fullDismissAtOnce,
         fullDismissLater},
        {"full screen, not animated", ModalPresentationStyle::fullScreen, false, fullAtOnce, fullLater,
         fullDismissAtOnce, fullDismissLater},
        {"current context covers the context as full screen does", ModalPresentationStyle::currentContext, true,
         fullAtOnce, fullLater, fullDismissAtOnce, fullDismissLater},
        {"automatic is a page sheet", ModalPresentationStyle::automatic, true, sheetAtOnce, sheetLater,
         sheetDismissAtOnce, sheetDismissLater},
        {"page sheet, not animated", ModalPresentationStyle::pageSheet, false, sheetAtOnce, sheetLater,
         sheetDismissAtOnce, sheetDismissLater},
        {"over full screen", ModalPresentationStyle::overFullScreen, true, sheetAtOnce, sheetLater, sheetDismissAtOnce,
         sheetDismissLater},
        {"form sheet", ModalPresentationStyle::formSheet, false, sheetAtOnce, sheetLater, sheetDismissAtOnce,
         sheetDismissLater},
    };
    // Each case presents a fresh controller. The log is cleared first so only this case's calls
    // are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        auto presented = make("p");
        presented->modalPresentationStyle = c.style;

        root->present(presented, c.animated, note("presented"));
        EXPECT_EQ(*log, c.presentAtOnce);
        // The presented and presenting links are set as soon as present() returns, before the
        // transition ends.
        EXPECT_EQ(root->presentedViewController(), presented);
        EXPECT_EQ(presented->presentingViewController(), root);
        EXPECT_TRUE(presented->isBeingPresented());
        mark();
        finish(c.animated);
        Log expected = c.presentAtOnce;
        expected.insert(expected.end(), c.presentLater.begin(), c.presentLater.end());
        EXPECT_EQ(*log, expected);
        EXPECT_FALSE(presented->isBeingPresented());
        EXPECT_TRUE(presented->isVisible());

        log->clear();
        root->dismiss(c.animated, note("dismissed"));
        EXPECT_EQ(*log, c.dismissAtOnce);
        EXPECT_TRUE(presented->isBeingDismissed());
        // The link stays in place until the dismissal transition finishes, and only then becomes
        // nullptr.
        EXPECT_EQ(root->presentedViewController(), presented) << "kept until the dismissal ends";
        mark();
        finish(c.animated);
        expected = c.dismissAtOnce;
        expected.insert(expected.end(), c.dismissLater.begin(), c.dismissLater.end());
        EXPECT_EQ(*log, expected);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(presented->presentingViewController(), nullptr);
        EXPECT_TRUE(root->isVisible());
    }
}

TEST_F(PresentationTest, PresentedViewIsInTheWindowAboveThePresenterAndFullScreenTakesThePresenterOut) {
    auto presented = make("p");
    presented->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    root->present(presented, false);
    EXPECT_EQ(presented->view()->window(), window);
    // The container view is added as the window's last subview, so it sits above the presenter.
    auto container = presented->presentationController()->containerView();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->superview(), window);
    EXPECT_EQ(window->subviews().back(), container);
    EXPECT_EQ(root->view()->window(), window) << "still shown during the transition";

    // After the full-screen transition ends, the presenter's view leaves the window.
    testsupport::pump();
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(presented->presentationStyle(), ModalPresentationStyle::fullScreen);

    root->dismiss(false);
    // Dismissal puts the presenter's view back as the window's first subview, beneath the
    // container, before the transition runs.
    EXPECT_EQ(root->view()->superview(), window) << "back when the dismissal begins";
    EXPECT_EQ(window->subviews().front(), root->view());
    testsupport::pump();
    EXPECT_EQ(container->superview(), nullptr);
    EXPECT_EQ(presented->view()->window(), nullptr);
}

TEST_F(PresentationTest, SheetKeepsThePresenterOnScreenInAFrameBelowTheTop) {
    auto presented = make("p");
    root->present(presented, false);
    testsupport::pump();
    // The default style resolves to pageSheet, and the frame starts below the top edge while root
    // stays visible.
    EXPECT_EQ(presented->presentationStyle(), ModalPresentationStyle::pageSheet);
    EXPECT_EQ(root->view()->window(), window);
    EXPECT_TRUE(root->isVisible());
    EXPECT_GT(presented->view()->frame.minY(), 0);
}

TEST_F(PresentationTest, RefusedPresentationsWarnAndNeverComplete) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>(PresentationTest&)> presenter;
        std::string warning;
    };
    const Case cases[] = {
        {"already presenting",
         [](PresentationTest& t) -> std::shared_ptr<ViewController> {
             // An animated presentation is started and not finished, so root is still presenting
             // when the second present() comes.
             t.root->present(t.make("first"), true);
             return t.root;
         },
         "Warning: Attempt to present <PresentationRecorder \"second\"> on <PresentationRecorder \"root\"> which is already presenting "
         "<PresentationRecorder \"first\">"},
        {"not in a window",
         [](PresentationTest& t) -> std::shared_ptr<ViewController> {
             // The view is loaded but never added to a window.
             auto loose = t.make("loose");
             loose->loadViewIfNeeded();
             return loose;
         },
         "Warning: Attempt to present <PresentationRecorder \"second\"> on <PresentationRecorder \"loose\"> whose view is not in the window "
         "hierarchy!"},
        {"presenter still being presented",
         [](PresentationTest& t) -> std::shared_ptr<ViewController> {
             // first is still being presented, because its animated transition has not ended, when
             // it is asked to present.
             auto first = t.make("first");
             t.root->present(first, true);
             return first;
         },
         "Warning: Attempt to present <PresentationRecorder \"second\"> on <PresentationRecorder \"first\"> while a presentation is in "
         "progress!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Console::clear();
        auto presenter = c.presenter(*this);
        auto second = make("second");
        bool completed = false;
        // A refused presentation writes a console warning, never links second, never runs the
        // completion even after 1 s, and never loads second's view.
        presenter->present(second, true, [&] { completed = true; });
        EXPECT_TRUE(platform::Console::contains(c.warning)) << ::testing::PrintToString(platform::Console::lines());
        EXPECT_EQ(second->presentingViewController(), nullptr);
        testsupport::advance(1);
        EXPECT_FALSE(completed);
        EXPECT_FALSE(second->isViewLoaded());
        // Dismisses whatever the case left presented on root, so the next case starts clean.
        root->dismiss(false);
        testsupport::pump();
    }
}

TEST_F(PresentationTest, PresentingFromAChildIsDoneByItsTopMostAncestor) {
    auto child = make("child");
    root->addChild(child);
    root->view()->addSubview(child->view());
    child->didMove(root);
    auto presented = make("p");

    // The presentation is carried out by root, the topmost ancestor, yet the child still reports
    // the presented controller as its own.
    child->present(presented, false);
    testsupport::pump();
    EXPECT_EQ(presented->presentingViewController(), root);
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_EQ(child->presentedViewController(), presented);

    // The context is now presenting: a second presentation from the child is refused.
    child->present(make("other"), false);
    EXPECT_TRUE(platform::Console::contains(
        "Warning: Attempt to present <PresentationRecorder \"other\"> on <PresentationRecorder \"root\"> (from <PresentationRecorder \"child\">) which is "
        "already presenting <PresentationRecorder \"p\">"));

    bool dismissed = false;
    // Dismissing from the child dismisses root's presentation and runs the completion.
    child->dismiss(false, [&] { dismissed = true; });
    testsupport::pump();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, ChildOfAPresentedControllerSeesThePresenter) {
    auto navigation = NavigationController::create(make("top"));
    root->present(navigation, false);
    testsupport::pump();
    auto top = navigation->topViewController();
    // A child of a presented controller reports its ancestor's presenter as its own.
    EXPECT_EQ(top->presentingViewController(), root);

    // A child that presents nothing dismisses its presented ancestor.
    top->dismiss(false);
    testsupport::pump();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, DismissWithNothingPresentedCompletesOnTheNextTurn) {
    int completions = 0;
    // With nothing presented, the completion still runs exactly once, but only on the next turn,
    // and no lifecycle calls are made.
    root->dismiss(true, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    testsupport::pump();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(log->empty());
}

TEST_F(PresentationTest, PresentedControllerDismissesItselfThroughItsPresenter) {
    auto presented = make("p");
    root->present(presented, false);
    testsupport::pump();
    bool dismissed = false;
    // The presented controller has nothing of its own to dismiss, so the request goes to its
    // presenter. 0.4 s is enough for the animated dismissal.
    presented->dismiss(true, [&] { dismissed = true; });
    testsupport::advance(0.4);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, DismissingTheBottomOfAChainDismissesEverythingAbove) {
    auto a = make("a");
    a->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    auto b = make("b");
    root->present(a, false);
    testsupport::pump();
    a->present(b, false);
    testsupport::pump();
    EXPECT_EQ(a->presentedViewController(), b);
    log->clear();

    int completions = 0;
    root->dismiss(true, [&] { ++completions; });
    // Dismissing from the bottom takes down the whole chain at once. Disappear calls run from the
    // top (b, then a), then root reappears because a was full screen. The single completion runs
    // once.
    EXPECT_EQ(*log, (Log{"b.willDisappear(dismissing)", "a.willDisappear(dismissing)", "root.willAppear"}));
    testsupport::advance(0.4);
    EXPECT_EQ(*log, (Log{"b.willDisappear(dismissing)", "a.willDisappear(dismissing)", "root.willAppear",
                         "b.didDisappear(dismissing)", "a.didDisappear(dismissing)", "root.didAppear"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentingViewController(), nullptr);
    EXPECT_EQ(b->view()->window(), nullptr);
}

TEST_F(PresentationTest, DismissingTheMiddleOfAChainKeepsItsPresenter) {
    auto a = make("a");
    auto b = make("b");
    root->present(a, false);
    testsupport::pump();
    a->present(b, false);
    testsupport::pump();

    // A controller in the middle dismisses only what it presented; it stays presented by root and
    // visible.
    a->dismiss(false);
    testsupport::pump();
    EXPECT_EQ(root->presentedViewController(), a);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_TRUE(a->isVisible());
}

TEST_F(PresentationTest, DismissDuringThePresentationRunsAfterIt) {
    auto presented = make("p");
    // A dismiss requested during an animated presentation is queued. After 0.4 s the presentation
    // has finished and the dismissal has started; after another 0.4 s it has finished.
    root->present(presented, true, note("presented"));
    root->dismiss(true, note("dismissed"));
    EXPECT_EQ(root->presentedViewController(), presented);

    testsupport::advance(0.4);
    EXPECT_EQ(*log, (Log{"p.didLoad", "p.willAppear(presenting)", "p.didAppear(presenting)", "presented",
                         "p.willDisappear(dismissing)"}));
    testsupport::advance(0.4);
    EXPECT_EQ(log->back(), "dismissed");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, PresentDuringADismissalWaitsForIt) {
    auto first = make("first");
    root->present(first, false);
    testsupport::pump();

    auto second = make("second");
    root->dismiss(false);
    // The present is queued until the non-animated dismissal ends on the next pump. The presented
    // link to second is then set at once, and its completion arrives after its animated
    // transition.
    root->present(second, true, note("second presented"));
    EXPECT_EQ(root->presentedViewController(), first);
    testsupport::pump();
    EXPECT_EQ(root->presentedViewController(), second);
    testsupport::advance(0.4);
    EXPECT_EQ(log->back(), "second presented");
}

TEST_F(PresentationTest, PresentingAControllerThatIsAlreadyPresentedIsFatal) {
    auto presented = make("p");
    root->present(presented, false);
    testsupport::pump();
    // Presenting a controller that is already presented, or is itself presenting, or has a parent
    // controller, ends the process with the message checked here.
    EXPECT_DEATH(presented->present(presented, false), "Application tried to present modally an active controller");
    EXPECT_DEATH(make("other")->present(presented, false),
                 "that is already being presented by <PresentationRecorder \"root\">");
    EXPECT_DEATH(make("other")->present(root, false), "Application tried to present modally an active controller");
    auto child = make("child");
    root->addChild(child);
    EXPECT_DEATH(presented->present(child, false), "that has a parent view controller");
}

TEST_F(PresentationTest, PopoverNeedsASourceOnRegularWidthAndAdaptsOnCompact) {
    TraitCollection regular;
    regular.horizontalSizeClass = UserInterfaceSizeClass::regular;

    auto compactPopover = make("compact");
    compactPopover->modalPresentationStyle = ModalPresentationStyle::popover;
    // A popover in a compact width adapts to a page sheet.
    root->present(compactPopover, false);
    testsupport::pump();
    EXPECT_EQ(compactPopover->presentationStyle(), ModalPresentationStyle::pageSheet);
    root->dismiss(false);
    testsupport::pump();

    root->setTraitCollection(regular);
    auto missing = make("missing");
    missing->modalPresentationStyle = ModalPresentationStyle::popover;
    // In a regular width, a popover without a source view is fatal.
    EXPECT_DEATH(root->present(missing, false),
                 "UIPopoverPresentationController should have a non-nil sourceView or barButtonItem set before the "
                 "presentation occurs.");

    // The anchor spans y from 100 to 140, so a popover placed below it has a minY of at least 140.
    auto anchor = View::create(Rect{{20, 100}, {40, 40}});
    root->view()->addSubview(anchor);
    auto sourced = make("sourced");
    sourced->modalPresentationStyle = ModalPresentationStyle::popover;
    sourced->popoverPresentation().sourceView = anchor;
    sourced->popoverPresentation().sourceRect = anchor->bounds();
    root->present(sourced, false);
    testsupport::pump();
    EXPECT_EQ(sourced->presentationStyle(), ModalPresentationStyle::popover);
    EXPECT_GE(sourced->view()->frame.minY(), 140) << "placed below its source";
}

TEST_F(PresentationTest, CustomPresentationControllerDrivesTheTransition) {
    auto presented = make("sheet");
    presented->modalPresentationStyle = ModalPresentationStyle::custom;
    std::shared_ptr<RecordingPresentation> presentation;
    // present() calls the factory while it runs, so presentation is set right after present()
    // returns and can be checked with ASSERT_NE.
    presented->customPresentationControllerFactory = [&](const std::shared_ptr<ViewController>& p,
                                                         const std::shared_ptr<ViewController>& presenting) {
        presentation = makePresentationController<RecordingPresentation>(p, presenting, log);
        return presentation;
    };

    root->present(presented, true, note("presented"));
    ASSERT_NE(presentation, nullptr);
    EXPECT_EQ(presented->presentationController(), presentation);
    EXPECT_EQ(presentation->presentingViewController(), root);
    EXPECT_EQ(presented->view()->frame.minY(), kScreenSize.height * 0.42);
    testsupport::advance(0.4);
    EXPECT_EQ(*log, (Log{"sheet.didLoad", "sheet.willAppear(presenting)", "pc.willBegin(in window)", "pc.didEnd",
                         "sheet.didAppear(presenting)", "presented"}));

    // An interactive dismissal the user gives up leaves the sheet where it was.
    log->clear();
    // On a cancelled dismissal, the sheet gets willAppear and didAppear to restore its state, and
    // the controller reports dismissalDidEnd(cancelled). The sheet stays presented.
    presentation->cancelDismissal = true;
    root->dismiss(true, note("dismissed"));
    testsupport::pump();
    EXPECT_EQ(*log, (Log{"sheet.willDisappear(dismissing)", "pc.dismissalWillBegin", "sheet.willAppear",
                         "sheet.didAppear", "pc.dismissalDidEnd(cancelled)"}));
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_TRUE(presented->isVisible());

    // Its own, shorter dismissal time.
    log->clear();
    presentation->cancelDismissal = false;
    root->dismiss(true, note("dismissed"));
    testsupport::advance(0.26);
    EXPECT_EQ(*log, (Log{"sheet.willDisappear(dismissing)", "pc.dismissalWillBegin", "pc.dismissalDidEnd",
                         "sheet.didDisappear(dismissing)", "dismissed"}));
    // Once the dismissal completes, the presented controller no longer holds a presentation
    // controller.
    EXPECT_EQ(presented->presentationController(), nullptr);
}

TEST_F(PresentationTest, ControllerDumpOfANavigationStackWithAPresentedAlert) {
    auto home = ViewController::create();
    home->title = "Home";
    auto navigation = NavigationController::create(home);
    window->setRootViewController(navigation);
    testsupport::pump();
    auto detail = ViewController::create();
    detail->title = "Detail";
    navigation->push(detail, false);
    testsupport::pump();
    auto alert = AlertController::create("Signed out", "Sign in again.", AlertController::Style::alert);
    alert->addAction(AlertAction::create("OK", AlertAction::Style::cancel));
    // The alert is presented from detail, but the dump shows it under the navigation controller,
    // which is the ancestor that carries out the presentation.
    detail->present(alert, true);
    testsupport::advance(0.4);

    std::vector<std::string> lines;
    // Starting at level 1 indents each line by two spaces; children are indented one level
    // further, and the top child is marked [top].
    dumpControllers(*navigation, 1, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  NavigationController",
                         "    ViewController \"Home\"",
                         "    ViewController \"Detail\" [top]",
                         "  presented: AlertController \"Signed out\" style=custom",
                     }));
}

} // namespace

TEST_F(PresentationTest, StylesKeepThePlatformsRawValues) {
    // The raw integer values of the style enums are fixed by these checks.
    EXPECT_EQ(static_cast<int>(ModalPresentationStyle::currentContext), 3);
    EXPECT_EQ(static_cast<int>(ModalPresentationStyle::formSheet), 2);
    EXPECT_EQ(static_cast<int>(ModalTransitionStyle::flipHorizontal), 1);
    EXPECT_EQ(presentationStyleName(ModalPresentationStyle::currentContext), "currentContext");
}

TEST_F(PresentationTest, RegularFormSheetTakesThePreferredContentSize) {
    // In a regular size class both ways, a form sheet takes its preferred content size, or 540 by
    // 620 when the preferred size is zero. Either size is then limited to the window bounds.
    root->setTraitCollection(TraitCollection{UserInterfaceSizeClass::regular, UserInterfaceSizeClass::regular});
    const struct {
        const char* name;
        Size preferred;
        Size shown;
    } cases[] = {
        {"a preferred size", Size{kScreenSize.width / 3 * 2, kScreenSize.height / 3 * 2},
         Size{kScreenSize.width / 3 * 2, kScreenSize.height / 3 * 2}},
        {"none: the platform's form size", Size{}, Size{540, 620}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presented = make("p");
        presented->modalPresentationStyle = ModalPresentationStyle::formSheet;
        presented->preferredContentSize = c.preferred;
        root->present(presented, false);
        testsupport::pump();
        const auto frame = presented->view()->frame;
        EXPECT_EQ(frame.size.width, std::min(c.shown.width, window->bounds().width()));
        EXPECT_EQ(frame.size.height, std::min(c.shown.height, window->bounds().height()));
        root->dismiss(false);
        testsupport::pump();
    }
}

TEST_F(PresentationTest, SwipeDownClosesSheetsUnlessTheyAreModalInPresentation) {
    const struct {
        const char* name;
        ModalPresentationStyle style;
        bool modal;
        bool modalChild;
        SwipeDownDismissal result;
    } cases[] = {
        {"page sheet", ModalPresentationStyle::pageSheet, false, false, SwipeDownDismissal::dismissed},
        {"automatic sheet", ModalPresentationStyle::automatic, false, false, SwipeDownDismissal::dismissed},
        {"form sheet", ModalPresentationStyle::formSheet, false, false, SwipeDownDismissal::dismissed},
        {"form sheet, modal in presentation", ModalPresentationStyle::formSheet, true, false,
         SwipeDownDismissal::refused},
        {"page sheet whose contained screen is modal", ModalPresentationStyle::pageSheet, false, true,
         SwipeDownDismissal::refused},
        {"full screen", ModalPresentationStyle::fullScreen, false, false, SwipeDownDismissal::notASheet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = make("content");
        // isModalInPresentation on the contained content, and not only on the presented navigation
        // controller, is expected to refuse the swipe.
        content->isModalInPresentation = c.modalChild;
        auto navigation = NavigationController::create(content);
        navigation->modalPresentationStyle = c.style;
        navigation->isModalInPresentation = c.modal;
        root->present(navigation, false);
        testsupport::pump();

        // The swipe lands on the screen the user sees: the content.
        EXPECT_EQ(simulateSwipeDownDismissal(content), c.result);
        // One second lets a swipe dismissal finish. A case whose swipe did not dismiss is
        // dismissed directly, so the next case can present.
        testsupport::advance(1);
        const bool gone = c.result == SwipeDownDismissal::dismissed;
        EXPECT_EQ(root->presentedViewController() == nullptr, gone);
        if (!gone) {
            root->dismiss(false);
            testsupport::pump();
        }
    }
    // With nothing presented, the root is not a sheet.
    EXPECT_EQ(simulateSwipeDownDismissal(root), SwipeDownDismissal::notASheet) << "nothing presented";
}
