/*
 * Tests the first feedback step. FeedbackOptionModel maps seven options to raw keys and back. A
 * checkbox table's ticks decide whether Next shows and which options reach the comment step's
 * payload. The screens are presented as a form sheet or full screen depending on the width class,
 * and the navigation bar's height fits its title. Repeated taps on Next or the privacy row push
 * only one screen. The fixture's openFeedback, selection and textbox helpers present the screens
 * and find each step.
 */
#include "VellicorApp/Feedback/FeedbackOptionModel.hpp"
#include "VellicorApp/Feedback/FeedbackSelectionViewController.hpp"

#include "tests/Feedback/FeedbackTestSupport.hpp"

#include "Platform/UI/ViewDump.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::ui::ModalPresentationStyle;
using platform::ui::UserInterfaceSizeClass;

namespace {

class FeedbackSelectionTest : public feedbacktest::FeedbackFixture {};

} // namespace

TEST(FeedbackOptionModelTest, RawValuesAreTheKeysAndReadBack) {
    const std::vector<std::string> expected{"APP_CRASHED",           "APPLICATION_NOT_RESPONDING", "COMMUNITY_LOADING_FAILED",
                                            "LOGIN_FAILED",          "SPLASH_SCREEN_NOT_DISMISS",  "WHITESCREEN",
                                            "OTHER"};
    std::vector<std::string> raw;
    // The order of kAllFeedbackOptions sets the expected key order, and each key must parse back
    // to the option it came from.
    for (auto option : kAllFeedbackOptions) {
        raw.push_back(rawValue(option));
        EXPECT_EQ(feedbackOptionModel(raw.back()), option);
    }
    EXPECT_EQ(raw, expected);
    // Parsing accepts only an exact key: an empty string, lower case, a trailing space and unknown
    // words all give no option.
    for (const char* other : {"", "other", "APP_CRASHED ", "CRASH"}) {
        EXPECT_EQ(feedbackOptionModel(other), std::nullopt) << other;
    }
}

TEST_F(FeedbackSelectionTest, TheTickedOptionsGoToTheCommentStepInTheOrderTheTableGives) {
    const struct {
        const char* name;
        std::vector<int> taps;
        bool nextShown;
        std::vector<std::string> options;
    } cases[] = {
        {"other, then app crashed", {6, 0}, true, {"OTHER", "APP_CRASHED"}},
        {"one option", {3}, true, {"LOGIN_FAILED"}},
        {"ticked and unticked again", {6, 0, 6, 0}, false, {}},
        {"one of two unticked", {2, 5, 2}, true, {"WHITESCREEN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openFeedback();
        auto step = selection();
        ASSERT_TRUE(step);
        auto table = step->tableView();
        // There are seven rows, one for each option, in the order of kAllFeedbackOptions.
        ASSERT_EQ(table->numberOfRows(0), 7);
        // Next stays hidden until a row is ticked, and unticking every row hides it again.
        EXPECT_TRUE(step->nextButtonView()->isHidden);
        for (int row : c.taps) ASSERT_TRUE(table->simulateSelectRow({0, row}));
        EXPECT_EQ(!step->nextButtonView()->isHidden, c.nextShown);
        // Each cell's checkbox image must follow the table's own selection state, showing
        // "checkmark.square" when ticked and "square" otherwise.
        for (int row = 0; row < 7; ++row) {
            auto cell = std::dynamic_pointer_cast<FeedbackCheckboxCell>(table->cellForRow({0, row}));
            ASSERT_TRUE(cell);
            const bool ticked = table->cellForRow({0, row})->isSelected();
            EXPECT_EQ(cell->checkboxImage()->image->description(),
                      platform::ui::Image::systemNamed(ticked ? "checkmark.square" : "square")->description());
        }
        // onNext is called even when Next is hidden; with nothing ticked, the comment step still
        // opens, with an empty option list.
        step->onNext();
        testsupport::advance(1);
        auto next = textbox();
        ASSERT_TRUE(next);
        ASSERT_TRUE(next->feedbackPayload);
        EXPECT_EQ(next->feedbackPayload->feedbackOptions, c.options);
        EXPECT_EQ(next->feedbackPayload->userInput, "");
        // The screens are dismissed so that the next case opens a fresh selection step.
        root->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(FeedbackSelectionTest, BackAndForwardBuildsTheListAnewFromTheSelection) {
    openFeedback();
    auto step = selection();
    step->tableView()->simulateSelectRow({0, 1});
    step->onNext();
    testsupport::advance(1);
    // Going back keeps row 1 ticked, so after row 4 is ticked too the payload holds both in tick
    // order. The list is rebuilt rather than appended to.
    step->navigationController()->pop(false);
    testsupport::advance(1);
    step->tableView()->simulateSelectRow({0, 4});
    step->onNext();
    testsupport::advance(1);
    ASSERT_TRUE(textbox());
    EXPECT_EQ(textbox()->feedbackPayload->feedbackOptions,
              (std::vector<std::string>{"APPLICATION_NOT_RESPONDING", "SPLASH_SCREEN_NOT_DISMISS"}));
}

TEST_F(FeedbackSelectionTest, RowsShowLocalisedTitlesAndTheStepItsTexts) {
    openFeedback();
    auto step = selection();
    EXPECT_EQ(step->navigationItem().title, "Give Feedback");
    EXPECT_EQ(step->headerViewTitle()->text, "What went wrong? Tick everything that applies.");
    auto first = std::dynamic_pointer_cast<FeedbackCheckboxCell>(step->tableView()->cellForRow({0, 0}));
    auto last = std::dynamic_pointer_cast<FeedbackCheckboxCell>(step->tableView()->cellForRow({0, 6}));
    EXPECT_EQ(first->checkboxTitle()->text, "The app crashed");
    EXPECT_EQ(last->checkboxTitle()->text, "Something else");
    EXPECT_EQ(step->tableView()->contentInset.bottom, 80);
    EXPECT_TRUE(step->tableView()->allowsMultipleSelection);
}

TEST_F(FeedbackSelectionTest, TheScreensComeAsAFixedFormSheetOnARegularWidthAndFullScreenOtherwise) {
    const struct {
        const char* name;
        UserInterfaceSizeClass width;
        ModalPresentationStyle style;
        bool modalInPresentation;
    } cases[] = {
        {"compact", UserInterfaceSizeClass::compact, ModalPresentationStyle::fullScreen, false},
        {"regular", UserInterfaceSizeClass::regular, ModalPresentationStyle::formSheet, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the horizontal class changes between cases. It is set before the navigation
        // controller is created, because it decides the style then.
        root->setTraitCollection(platform::ui::TraitCollection{c.width, UserInterfaceSizeClass::regular});
        auto navigation = instantiateFeedbackNavController();
        EXPECT_EQ(navigation->modalPresentationStyle, c.style);
        EXPECT_EQ(navigation->isModalInPresentation, c.modalInPresentation);
        if (c.style == ModalPresentationStyle::formSheet) {
            // A form sheet asks for two thirds of the screen's width and height. It is also modal
            // in presentation, which full screen is not.
            EXPECT_EQ(navigation->preferredContentSize.width, platform::ui::kScreenSize.width / 3 * 2);
            EXPECT_EQ(navigation->preferredContentSize.height, platform::ui::kScreenSize.height / 3 * 2);
        }
    }
    // No active window: full screen.
    platform::veltrane::VQSDKWindowManager::resetForTesting();
    EXPECT_EQ(instantiateFeedbackNavController()->modalPresentationStyle, ModalPresentationStyle::fullScreen);
}

TEST_F(FeedbackSelectionTest, TheNavigationBarFitsItsTitleAsTheStepAppears) {
    const struct {
        const char* name;
        UserInterfaceSizeClass width;
        double height;
    } cases[] = {
        {"compact: the large title", UserInterfaceSizeClass::compact, platform::ui::NavigationBar::kLargeTitleHeight},
        {"regular: a plain title", UserInterfaceSizeClass::regular, platform::ui::NavigationBar::kStandardHeight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->setTraitCollection(platform::ui::TraitCollection{c.width, UserInterfaceSizeClass::regular});
        const auto navigation = openFeedback();
        const auto bar = navigation->navigationBar();
        // The bar's frame must match the height expected for its width class, and the dump of the
        // bar must report the same height.
        EXPECT_EQ(bar->frame.height(), c.height);
        EXPECT_NE(platform::ui::dumpLine(*bar).find("height=" + platform::ui::dumpNumber(c.height)), std::string::npos)
            << platform::ui::dumpLine(*bar);
        root->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(FeedbackSelectionTest, NextAndThePrivacyRowTappedTwiceGoOnOnce) {
    const auto navigation = openFeedback();
    auto step = selection();
    step->tableView()->simulateSelectRow({0, 1});
    step->onNext();
    // Two taps in one turn, and a third after the comment step is on top, still leave just the
    // comment step pushed.
    step->onNext();
    testsupport::advance(1);
    step->onNext();
    testsupport::advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "one comment step";

    auto comment = textbox();
    ASSERT_TRUE(comment);
    ASSERT_TRUE(comment->tableView()->simulateSelectRow({0, 2}));
    // The privacy row is tapped twice in the same turn, and only one privacy page is pushed over
    // the comment step.
    comment->tableView()->simulateSelectRow({0, 2});
    testsupport::advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << "one privacy page";
}

TEST_F(FeedbackSelectionTest, CloseDismissesTheScreens) {
    openFeedback();
    // The close action dismisses the whole presented navigation controller from the root.
    selection()->onDismiss();
    testsupport::advance(1);
    EXPECT_FALSE(root->presentedViewController());
}
