/*
 * Checks a loading view's timed stages against a simulated clock. After startDeferredAnimations
 * the view fades in, then the status label steps through its messages until the retry button shows
 * and the spinner stops. reset, restarting, showNoConnection and releasing the view each cut those
 * stages short. preparedView gives every stage test the same reset, hidden start, and runTo keeps
 * a running total so each checkpoint is an absolute time. A parameterised suite writes the bar
 * colour into the app info to check the outlets' colours.
 */
#include "VellicorApp/Interface/LoadingView.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using vellicor::LoadingView;
using Stage = LoadingView::ErrorMessage;

namespace {

// The fixture shared by the stage tests and the colour suite; barColor only reaches the app info
// through editInfo.
class LoadingViewTest : public interfacetest::InterfaceTest {
protected:
    // Erasing the key first means a null barColor leaves LoginViewNavBarColor absent, rather than
    // keeping whatever value was already there.
    std::function<void(platform::Json&)> editInfo() override {
        return [this](platform::Json& info) {
            info.erase("LoginViewNavBarColor");
            if (barColor) info["LoginViewNavBarColor"] = *barColor;
        };
    }

    /// A loading view as the loading screen leaves it before it starts the
    /// stages: reset and hidden.
    std::shared_ptr<LoadingView> preparedView() {
        // Built from the storyboard content so the label, retry button and spinner outlets exist;
        // create() gives a view whose statusLabel() is null.
        auto view = LoadingView::makeStoryboardContent({});
        view->reset(false);
        view->hide(false);
        return view;
    }

    /// Moves the clock to `seconds` after the start of the test.
    void runTo(double seconds) {
        // run takes a duration, so the step is the difference. For example, runTo(5.05) after
        // runTo(4.9) advances the clock by 0.15 seconds.
        run(seconds - elapsed);
        elapsed = seconds;
    }

    std::optional<std::string> barColor;
    // Seconds the clock has moved since the test began, updated only by runTo.
    double elapsed = 0;
};

// The expected state of the view at one moment: view alpha, label text and alpha, retry alpha, and
// whether the spinner turns.
struct Checkpoint {
    double time;
    double viewAlpha;
    std::string text;
    double labelAlpha;
    double retryAlpha;
    bool spinning;
};

TEST_F(LoadingViewTest, StagesFadeInChangeTheMessageAndOfferRetry) {
    auto view = preparedView();
    view->startDeferredAnimations();
    const auto label1 = LoadingView::text(Stage::showLoading);
    // The stages fall at about 5 s (fade-in), 15, 30 and 45 s (the three patience labels) and 75 s
    // (the retry text). Each checkpoint sits just before or just past a boundary. At 15.05 the
    // label is mid fade-out. By 15.35 the new text is in at alpha 1. By 75.65 the retry button has
    // faded in and the spinner has stopped.
    const Checkpoint timeline[] = {
        {4.9, 0, label1, 1, 0, true},
        {5.05, 1, label1, 1, 0, true},
        {15.05, 1, label1, 0, 0, true}, // fading out
        {15.35, 1, LoadingView::text(Stage::showPatienceLabel1), 1, 0, true},
        {30.35, 1, LoadingView::text(Stage::showPatienceLabel2), 1, 0, true},
        {45.35, 1, LoadingView::text(Stage::showPatienceLabel3), 1, 0, true},
        {75.35, 1, LoadingView::text(Stage::showRetryButton), 1, 0, true},
        {75.65, 1, LoadingView::text(Stage::showRetryButton), 1, 1, false},
    };
    for (const auto& c : timeline) {
        runTo(c.time);
        SCOPED_TRACE(c.time);
        EXPECT_EQ(view->alpha, c.viewAlpha);
        EXPECT_EQ(view->statusLabel()->text, c.text);
        EXPECT_EQ(view->statusLabel()->alpha, c.labelAlpha);
        EXPECT_EQ(view->retryButton()->alpha, c.retryAlpha);
        EXPECT_EQ(view->activityIndicator()->isAnimating(), c.spinning);
    }
    // The first patience label must differ from the loading text, or the checkpoint at 15.35 could
    // not show that stage 2 changed anything.
    EXPECT_NE(LoadingView::text(Stage::showPatienceLabel1), label1);
}

// Stage 2 has fired by 20 s. An animated reset brings back the loading text by 20.7, and none of
// the later stages may change the view afterwards.
TEST_F(LoadingViewTest, ResetAfterTwentySecondsCancelsTheLaterStages) {
    auto view = preparedView();
    view->startDeferredAnimations();
    runTo(20);
    ASSERT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showPatienceLabel1));
    view->reset(true);
    runTo(20.7);
    EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showLoading));
    // Each time lies just past a stage that would have fired (30, 45, 75), plus one well beyond
    // all of them.
    for (const double t : {30.5, 45.5, 76.0, 120.0}) {
        runTo(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showLoading));
        EXPECT_EQ(view->statusLabel()->alpha, 1);
        EXPECT_EQ(view->retryButton()->alpha, 0);
        EXPECT_TRUE(view->activityIndicator()->isAnimating());
    }
    EXPECT_EQ(view->alpha, 1); // stage 1 had fired before the reset
}

// Going offline at 2 s, before the 5 s fade-in, cancels every stage, including the fade-in. The
// view therefore stays at alpha 0, while the label and retry button still change.
TEST_F(LoadingViewTest, OfflineBeforeFiveSecondsCancelsEveryStage) {
    auto view = preparedView();
    view->startDeferredAnimations();
    runTo(2);
    view->showNoConnection(true);
    const auto offline = vellicor::localized("OFFLINE_TEXT");
    // The label has taken the offline text by 2.35 s. The retry button only fades in afterwards,
    // so the spinner is still turning at this point.
    runTo(2.35);
    EXPECT_EQ(view->statusLabel()->text, offline);
    EXPECT_TRUE(view->activityIndicator()->isAnimating()); // the retry button comes after the fade-in
    runTo(2.65);
    EXPECT_EQ(view->retryButton()->alpha, 1);
    EXPECT_FALSE(view->activityIndicator()->isAnimating());
    runTo(80);
    EXPECT_EQ(view->alpha, 0) << "the loading screen decides whether to show it";
    EXPECT_EQ(view->statusLabel()->text, offline);
    EXPECT_EQ(view->retryButton()->alpha, 1);
}

TEST_F(LoadingViewTest, OfflineAtOnceKeepsTheLabelAlpha) {
    auto view = preparedView();
    view->statusLabel()->alpha = 0.5;
    view->showNoConnection(false);
    EXPECT_EQ(view->statusLabel()->text, vellicor::localized("OFFLINE_TEXT"));
    EXPECT_EQ(view->statusLabel()->alpha, 0.5);
    EXPECT_EQ(view->retryButton()->alpha, 1);
    EXPECT_FALSE(view->activityIndicator()->isAnimating());
    // No animation records proves the non-animated path set the values directly.
    EXPECT_TRUE(View::animationRecords().empty());
}

// At 75.1 the final stage is partway through fading the label out. A reset then must stop the
// retry button from appearing and keep the spinner turning.
TEST_F(LoadingViewTest, AResetDuringTheLastStageKeepsTheRetryButtonHidden) {
    auto view = preparedView();
    view->startDeferredAnimations();
    runTo(75.1); // the label fades out for "LOADING_LABEL_5"
    view->reset(true);
    runTo(76.5);
    EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showLoading));
    EXPECT_EQ(view->statusLabel()->alpha, 1);
    EXPECT_EQ(view->retryButton()->alpha, 0);
    EXPECT_TRUE(view->activityIndicator()->isAnimating());
}

// The restart at 10 s schedules stage 2 for 10 + 15 = 25 s. At 15.5 the label must still read the
// loading text, and by 25.5 it must show the first patience label.
TEST_F(LoadingViewTest, ARestartReplacesTheStagesOfAReset) {
    auto view = preparedView();
    view->startDeferredAnimations();
    runTo(10);
    view->reset(false);
    view->startDeferredAnimations();
    runTo(15.5);
    EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showLoading)) << "the old stage 2 was cancelled";
    runTo(25.5);
    EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showPatienceLabel1));
}

// The weak pointer expiring at the end of the block shows that the pending stages hold no strong
// reference to the view. Running to 80 s then must record no animations.
TEST_F(LoadingViewTest, AReleasedViewIsNotKeptAliveByItsStages) {
    std::weak_ptr<LoadingView> weak;
    {
        auto view = preparedView();
        view->startDeferredAnimations();
        weak = view;
    }
    EXPECT_TRUE(weak.expired());
    // Cleared after the release, so only records made by stages firing later would count.
    View::clearAnimationRecords();
    runTo(80);
    EXPECT_TRUE(View::animationRecords().empty());
}

// Every call is accepted on a view without outlets; only the view's own alpha changes, ending at
// 1.
TEST_F(LoadingViewTest, AViewWithoutOutletsOnlyFades) {
    auto view = LoadingView::create();
    view->reset(true);
    view->showNoConnection(true);
    view->startDeferredAnimations();
    runTo(80);
    EXPECT_EQ(view->alpha, 1);
    EXPECT_EQ(view->statusLabel(), nullptr);
}

// The expected styling for one bar colour. A nullopt buttonBackground or border means none is set.
struct StyleCase {
    const char* name;
    std::optional<std::string> hex;
    Color spinner;
    Color text;
    std::optional<Color> buttonBackground;
    Color title;
    std::optional<Color> border;
};

// The case's name, where a test's name shows its parameter (ctest's list).
void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.name; }

// Sets barColor from the parameter before the base SetUp runs, so the info edit sees the case's
// colour.
class LoadingViewStyleTest : public LoadingViewTest, public ::testing::WithParamInterface<StyleCase> {
protected:
    void SetUp() override {
        barColor = GetParam().hex;
        LoadingViewTest::SetUp();
    }
};

// A bright bar gets black content and a dark bar gets white. The button's background takes the bar
// colour itself.
TEST_P(LoadingViewStyleTest, OutletsTakeTheBarColour) {
    const auto& c = GetParam();
    auto view = LoadingView::makeStoryboardContent({});
    EXPECT_EQ(view->activityIndicator()->color, c.spinner);
    EXPECT_EQ(view->statusLabel()->textColor, c.text);
    EXPECT_EQ(view->statusLabel()->text, LoadingView::text(Stage::showLoading));
    EXPECT_EQ(view->retryButton()->title(ControlState::normal), "Retry");
    EXPECT_EQ(view->retryButton()->backgroundColor, c.buttonBackground);
    EXPECT_EQ(view->retryButton()->titleColor(ControlState::normal), c.title);
    EXPECT_EQ(view->retryButton()->layer().borderColor, c.border);
}

// The lambda uses each case's name as the test-name suffix, giving
// Colours/LoadingViewStyleTest.OutletsTakeTheBarColour/bright and so on.
INSTANTIATE_TEST_SUITE_P(
    Colours, LoadingViewStyleTest,
    ::testing::Values(
        StyleCase{"bright", "#FFFFFF", Color::black(), Color::black(), Color::white(), Color::black(), Color::black()},
        StyleCase{"dark", "#000000", Color::white(), Color::white(), Color::black(), Color::white(), Color::white()},
        // Without a colour the interface file's colours stay; the button's background is cleared.
        StyleCase{"none", std::nullopt, Color::systemGray(), Color::secondaryLabel(), std::nullopt,
                  Color::systemBlue(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
