/*
 * Tests the loading screen from the Main storyboard. On first appearance it is expected to start
 * the delegate's cold-start flow and a timed series of loading-view stages. It logs a splash-load
 * marker when it disappears, and reacts to going offline, to retry taps and to other windows
 * becoming key. Its status bar style follows the bar colour in the app info. The fixture installs
 * a marker center that records each logged marker, and launches the storyboard into a window of
 * its own. Time is driven with runTo, which takes absolute seconds and runs only the difference
 * since the last call.
 */
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/LoadingViewController.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"
#include "tests/Shell/RecordingMarkerCenter.hpp"

#include "Platform/Foundation/Reachability.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using vellicor::LoadingView;
using vellicor::LoadingViewController;
using Stage = LoadingView::ErrorMessage;

namespace {

// Counts each flow's calls, so tests can check that a flow ran once or never.
class FakeFlows : public vellicor::LoadingViewControllerDelegate {
public:
    void executeColdStartFlow() override { ++coldStarts; }
    void executePostAuthFlow() override { ++postAuthRuns; }
    int coldStarts = 0;
    int postAuthRuns = 0;
};

class LoadingViewControllerTest : public interfacetest::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        // Every logged marker is appended to logged. The returned context replaces the fixture's,
        // so the controller reaches this center.
        markers = vellicor::KORVAMarkerCenter::create(
            [this](std::shared_ptr<const vellicor::KORVAMarker> marker) { logged.push_back(std::move(marker)); });
        context = apptest::installContext(context, markers);
    }

    std::function<void(platform::Json&)> editInfo() override {
        // Always removes the bar colour from the info, then adds it back only when barColor holds
        // a value.
        return [this](platform::Json& info) {
            info.erase("LoginViewNavBarColor");
            if (barColor) info["LoginViewNavBarColor"] = *barColor;
        };
    }

    /// The main storyboard's screens, as the app delegate finds them.
    void instantiateMain() {
        // The storyboard's initial controller must be a navigation controller whose only root is
        // the LoadingViewController.
        auto initial = Storyboard::named("Main")->instantiateInitialViewController();
        appNavigation = std::dynamic_pointer_cast<NavigationController>(initial);
        ASSERT_TRUE(appNavigation);
        ASSERT_EQ(appNavigation->viewControllers().size(), 1u);
        loading = std::dynamic_pointer_cast<LoadingViewController>(appNavigation->viewControllers().front());
        ASSERT_TRUE(loading);
    }

    /// The launch as the platform and the app delegate run it: the window gets
    /// the storyboard's root, the delegate is set, the window is made key.
    void launch(bool withDelegate = true) {
        instantiateMain();
        if (withDelegate) loading->delegate = flows;
        appWindow = Window::create();
        appWindow->setRootViewController(appNavigation);
        // Cleared just before the window becomes key, so fadeIns counts only what the launch does.
        View::clearAnimationRecords();
        appWindow->makeKeyAndVisible();
        testsupport::pump();
        startedAt = elapsed;
    }

    // For example, with elapsed at 10, runTo(10.7) runs 0.7 seconds. elapsed is not reset by
    // launch, so repeated launches must use elapsed-relative times.
    void runTo(double seconds) {
        run(seconds - elapsed);
        elapsed = seconds;
    }

    std::shared_ptr<LoadingView> view() const { return loading->loadingView(); }
    std::string text() const { return view()->statusLabel()->text; }
    std::size_t fadeIns() const {
        std::size_t count = 0;
        // Each record with kShowDuration is one fade-in of the loading view.
        for (const auto& record : View::animationRecords()) count += record.duration == LoadingView::kShowDuration;
        return count;
    }

    std::optional<std::string> barColor;
    std::shared_ptr<vellicor::KORVAMarkerCenter> markers;
    std::vector<std::shared_ptr<const vellicor::KORVAMarker>> logged;
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    std::shared_ptr<NavigationController> appNavigation;
    std::shared_ptr<LoadingViewController> loading;
    std::shared_ptr<Window> appWindow;
    double elapsed = 0;
    double startedAt = 0;
};

TEST_F(LoadingViewControllerTest, LaunchStartsTheFlowAndTheStagesOnce) {
    launch();
    EXPECT_EQ(flows->coldStarts, 1);
    EXPECT_EQ(flows->postAuthRuns, 0);
    ASSERT_TRUE(view());
    EXPECT_TRUE(view()->isDescendant(*loading->view()));
    runTo(4.9);
    EXPECT_EQ(view()->alpha, 0);
    runTo(5.05);
    EXPECT_EQ(view()->alpha, 1);
    EXPECT_EQ(fadeIns(), 1u) << "stages scheduled twice would fade in twice";
    runTo(15.35);
    EXPECT_EQ(text(), LoadingView::text(Stage::showPatienceLabel1));
    EXPECT_EQ(flows->coldStarts, 1);
}

// At 76 s the retry button is visible. After a tap the text is back to loading within 0.7 s, and
// 15 s later the first patience text returns. No flow runs, because there is no delegate.
TEST_F(LoadingViewControllerTest, WithoutDelegateNothingStartsAndRetryOnlyRestartsTheMessages) {
    launch(/*withDelegate=*/false);
    runTo(76);
    ASSERT_EQ(view()->retryButton()->alpha, 1);
    EXPECT_TRUE(view()->retryButton()->simulateTap());
    runTo(76.7);
    EXPECT_EQ(text(), LoadingView::text(Stage::showLoading));
    EXPECT_EQ(view()->retryButton()->alpha, 0);
    runTo(91.5);
    EXPECT_EQ(text(), LoadingView::text(Stage::showPatienceLabel1));
    EXPECT_EQ(flows->coldStarts + flows->postAuthRuns, 0);
}

// A marker opens at launch. Pushing another screen at 3 s is expected to log it once, with a
// duration of 3 s and the center's login and network attributes. Its id is then cleared and the
// view reset. Popping back and leaving again must log nothing more.
TEST_F(LoadingViewControllerTest, SplashLoadIsLoggedOnceOverTwoAppearances) {
    launch();
    const auto id = loading->currentMarkerID();
    ASSERT_TRUE(id.has_value());
    const auto open = markers->getMarker(*id);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->name(), vellicor::KORVAMarkerName::splashLoad);
    EXPECT_EQ(open->type(), vellicor::KORVAMarkerType::performance);

    runTo(3);
    appNavigation->push(makeController<interfacetest::Screen>(), false);
    testsupport::pump();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->name(), vellicor::KORVAMarkerName::splashLoad);
    EXPECT_EQ(logged[0]->attributes(), markers->loginAndNetworkStatus());
    const auto* timed = dynamic_cast<const vellicor::DurationTracking*>(logged[0].get());
    ASSERT_NE(timed, nullptr);
    EXPECT_NEAR(timed->duration(), 3, 1e-6);
    EXPECT_FALSE(loading->currentMarkerID().has_value());
    EXPECT_EQ(markers->getMarker(*id), nullptr);
    EXPECT_EQ(view()->alpha, 0);
    EXPECT_EQ(text(), LoadingView::text(Stage::showLoading));

    appNavigation->popToRoot(false);
    testsupport::pump();
    ASSERT_TRUE(loading->isVisible());
    appNavigation->push(makeController<interfacetest::Screen>(), false);
    testsupport::pump();
    EXPECT_EQ(logged.size(), 1u);
}

// Once the screen has been pushed away, key-window changes and 80 s offline must cause no
// animation and no stage text.
TEST_F(LoadingViewControllerTest, HiddenScreenIgnoresKeyWindowsAndItsStagesStop) {
    launch();
    appNavigation->push(makeController<interfacetest::Screen>(), false);
    testsupport::pump();
    View::clearAnimationRecords();
    window->makeKey();
    appWindow->makeKey();
    platform::Reachability::setOffline(true);
    runTo(80);
    EXPECT_TRUE(View::animationRecords().empty()) << "a screen that has disappeared observes nothing";
    EXPECT_EQ(view()->alpha, 0);
    EXPECT_EQ(text(), LoadingView::text(Stage::showLoading));
}

// Offline at launch, the offline state shows at once with one ease-out fade-in. The spinner is
// stopped, retry is visible, and the stages never start. The cold-start flow still runs.
TEST_F(LoadingViewControllerTest, OfflineFirstAppearanceShowsTheOfflineStateAtOnce) {
    platform::Reachability::setOffline(true);
    launch();
    EXPECT_EQ(flows->coldStarts, 1);
    EXPECT_EQ(view()->alpha, 1);
    ASSERT_FALSE(View::animationRecords().empty());
    EXPECT_EQ(View::animationRecords().front().duration, LoadingView::kShowDuration);
    EXPECT_EQ(View::animationRecords().front().options, AnimationOptions::bits(AnimationCurve::easeOut));
    EXPECT_EQ(text(), vellicor::localized("OFFLINE_TEXT"));
    EXPECT_EQ(view()->retryButton()->alpha, 1);
    EXPECT_FALSE(view()->activityIndicator()->isAnimating());
    runTo(80);
    EXPECT_EQ(text(), vellicor::localized("OFFLINE_TEXT")) << "the stages never start";
}

// Dropping offline at 10 s shows the offline state by 10.7 s. Coming back online must not bring
// the stages back or run a flow.
TEST_F(LoadingViewControllerTest, ADroppedConnectionShowsOfflineAndItsReturnChangesNothing) {
    launch();
    runTo(10);
    platform::Reachability::setOffline(true);
    runTo(10.7);
    EXPECT_EQ(text(), vellicor::localized("OFFLINE_TEXT"));
    EXPECT_EQ(view()->retryButton()->alpha, 1);
    EXPECT_FALSE(view()->activityIndicator()->isAnimating());
    platform::Reachability::setOffline(false);
    runTo(80);
    EXPECT_EQ(text(), vellicor::localized("OFFLINE_TEXT"));
    EXPECT_EQ(view()->retryButton()->alpha, 1);
    EXPECT_EQ(flows->postAuthRuns, 0);
}

// At 76 s after each launch, retry is tapped either offline or online. Online, the post-sign-in
// flow is expected to run once and the stages to restart. Offline, the offline state is expected
// to stay. Both cases must log the reload line.
TEST_F(LoadingViewControllerTest, RetryRunsThePostSignInFlowOnlyOnline) {
    struct Case {
        const char* name;
        bool offline;
        int postAuthRuns;
        std::string text;
        double retryAlpha;
    };
    const Case cases[] = {
        {"offline", true, 0, vellicor::localized("OFFLINE_TEXT"), 1},
        {"online", false, 1, LoadingView::text(Stage::showLoading), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New counters per case, so that postAuthRuns counts only this launch.
        flows = std::make_shared<FakeFlows>();
        launch();
        runTo(elapsed + 76);
        ASSERT_EQ(view()->retryButton()->alpha, 1);
        platform::Reachability::setOffline(c.offline);
        runTo(elapsed + 1);
        EXPECT_TRUE(view()->retryButton()->simulateTap());
        runTo(elapsed + 0.7);
        EXPECT_EQ(flows->postAuthRuns, c.postAuthRuns);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(view()->retryButton()->alpha, c.retryAlpha);
        runTo(elapsed + 15);
        if (!c.offline) {
            EXPECT_EQ(text(), LoadingView::text(Stage::showPatienceLabel1)) << "the stages restarted";
        }
        const auto reloads = apptest::appLogTexts("INFO");
        EXPECT_NE(std::find(reloads.begin(), reloads.end(),
                            "LoadingViewController: User attempts to reload CommunityViewControllable"),
                  reloads.end());
        // Restores connectivity and hides this launch's window, so the next case's launch starts
        // online with its own window.
        platform::Reachability::setOffline(false);
        appWindow->setHidden(true);
        testsupport::pump();
    }
}

// Another key window at 6 s hides the view and cancels the stages. When the app window is key
// again at 40 s, the stages restart from zero. The view is back at 45.05 s and the patience text
// appears at 55.35 s, the same offsets as at launch.
TEST_F(LoadingViewControllerTest, AnotherKeyWindowHidesTheViewAndTheAppWindowRestartsTheStages) {
    launch();
    runTo(6);
    ASSERT_EQ(view()->alpha, 1);
    auto licence = Window::create();
    licence->makeKeyAndVisible();
    testsupport::pump();
    EXPECT_EQ(view()->alpha, 0);
    runTo(40);
    EXPECT_EQ(view()->alpha, 0);
    EXPECT_EQ(text(), LoadingView::text(Stage::showLoading)) << "the stages were cancelled";

    licence->setHidden(true); // the app's window becomes key again
    testsupport::pump();
    ASSERT_TRUE(appWindow->isKeyWindow());
    runTo(44.9);
    EXPECT_EQ(view()->alpha, 0);
    runTo(45.05);
    EXPECT_EQ(view()->alpha, 1);
    runTo(55.35);
    EXPECT_EQ(text(), LoadingView::text(Stage::showPatienceLabel1));
}

struct StatusBarCase {
    const char* name;
    std::optional<std::string> hex;
    StatusBarStyle style;
};

// The case's name, where a test's name shows its parameter (ctest's list).
void PrintTo(const StatusBarCase& c, std::ostream* out) { *out << c.name; }

class LoadingViewControllerStatusBarTest : public LoadingViewControllerTest,
                                           public ::testing::WithParamInterface<StatusBarCase> {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so the value is already in place when editInfo's lambda
        // reads it during setup.
        barColor = GetParam().hex;
        LoadingViewControllerTest::SetUp();
    }
};

// Only the storyboard is instantiated, with no window, since only the status bar style is read.
// White expects dark content, dark blue expects light content, and no colour expects the default
// style.
TEST_P(LoadingViewControllerStatusBarTest, StyleMatchesTheBarColour) {
    instantiateMain();
    EXPECT_EQ(loading->preferredStatusBarStyle(), GetParam().style);
}

// The name generator gives each instance its case's name: bright, dark or none.
INSTANTIATE_TEST_SUITE_P(Colours, LoadingViewControllerStatusBarTest,
                         ::testing::Values(StatusBarCase{"bright", "#FFFFFF", StatusBarStyle::darkContent},
                                           StatusBarCase{"dark", "#1B5297", StatusBarStyle::lightContent},
                                           StatusBarCase{"none", std::nullopt, StatusBarStyle::defaultStyle}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
