#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "VellicorApp/Switching/YarrowinPresenter.hpp"
#include "tests/Switching/SiteFormTestSupport.hpp"
#include "tests/Switching/SwitchActionTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Presenting.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::veltrane::VQSDKWindowManager;
using switchingtest::site;

namespace {

class YarrowinCommunitySwitchActionTest
    : public switchingtest::SwitchActionTest<switchingtest::SiteFormTest, YarrowinCommunitySwitchAction> {
protected:
    /// The form the action shows, if one is on top.
    std::shared_ptr<YarrowinPreSaleViewController> shownForm() const {
        const auto top = platform::ui::topMostControllerFromRoot(root);
        return std::dynamic_pointer_cast<YarrowinPreSaleViewController>(top);
    }
};

TEST_F(YarrowinCommunitySwitchActionTest, AChoiceCompletesTheActionAndOnlyANewSiteRestartsTheChain) {
    struct Case {
        const char* name;
        std::function<void(YarrowinPreSaleViewController&)> choose;
        int coldStarts;
    };
    const Case cases[] = {
        {"a new site", [](auto& form) { EXPECT_TRUE(form.loadCommunity(site("https://new.example.test/s/"))); }, 1},
        {"the site in use", [](auto& form) { EXPECT_TRUE(form.loadCommunity(site("https://current.example.test/s/"))); }, 0},
        {"cancel", [](auto& form) { form.onDismiss(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        storeSelected(site("https://current.example.test/s/"));
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        steps->coldStarts = 0;
        completions = 0;
        execute();
        const auto form = shownForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->delegate(), action->yarrowinPresenter());
        const auto navigation = form->navigationController();
        EXPECT_TRUE(navigation->navigationBar()->prefersLargeTitles);
        EXPECT_EQ(navigation->modalPresentationStyle, platform::ui::ModalPresentationStyle::fullScreen);
        EXPECT_EQ(completions, 0);
        c.choose(*form);
        testsupport::advance(1);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(steps->coldStarts, c.coldStarts);
        EXPECT_EQ(shownForm(), nullptr);
    }
}

TEST_F(YarrowinCommunitySwitchActionTest, TheNormalEditionCompletesAtOnceAndShowsNothing) {
    install(apptest::FakeBundle::sample());
    execute("refused");
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(action->yarrowinPresenter(), nullptr);
}

TEST_F(YarrowinCommunitySwitchActionTest, WithoutAWindowItLogsOnceCompletesAndShowsNothing) {
    platform::ui::Window::resetAll();
    execute("refused");
    EXPECT_EQ(completions, 1);
    const auto errors = apptest::appLogTexts("ERROR");
    EXPECT_EQ(std::ranges::count(errors, "YarrowinCommunitySwitchAction: Can't find root view controller for active "
                                         "window. Failed to perform Yarrowin community switch action."),
              1);
    EXPECT_EQ(action->yarrowinPresenter(), nullptr);
}

TEST_F(YarrowinCommunitySwitchActionTest, APickerOnTopMakesWayForAFreshForm) {
    const auto old = showForm();
    execute();
    const auto fresh = shownForm();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->navigationController()->presentingViewController(), root);
    EXPECT_TRUE(picker->outcomes.empty()); // the old form was closed, not cancelled
}

TEST_F(YarrowinCommunitySwitchActionTest, AnActionReleasedWhileThePickerClosesShowsNothingAndNeverCompletes) {
    showForm();
    action->execute([this](Outcome) { ++completions; });
    action.reset();
    testsupport::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, 0);
}

TEST_F(YarrowinCommunitySwitchActionTest, TheMainWindowComesForwardOverTheSignInWindow) {
    const auto manager = VQSDKWindowManager::sharedManager();
    manager->setMainUIWindow(window);
    manager->presentWindow(manager->authWindow(), false, {});
    testsupport::pump();
    ASSERT_EQ(manager->activeWindow(), manager->authWindow());
    execute();
    EXPECT_EQ(manager->activeWindow(), manager->mainWindow());
}

TEST_F(YarrowinCommunitySwitchActionTest, NavigationBarsMadeAfterTheFormUseABold24PointLargeTitle) {
    execute();
    const auto later = platform::ui::NavigationController::create(platform::ui::ViewController::create());
    EXPECT_EQ(later->navigationBar()->largeTitleTextAttributes.font, platform::ui::Font::boldSystemFont(24));
}

class YarrowinPresenterTest : public switchingtest::SiteFormTest {};

TEST_F(YarrowinPresenterTest, EachOutcomeReachesTheCompletion) {
    std::vector<std::optional<platform::Error>> received;
    const auto presenter = YarrowinPresenter::create(root, YarrowinAppType::preSale);
    presenter->present(false, [&](const std::optional<platform::Error>& error) { received.push_back(error); });
    testsupport::pump();
    presenter->didFinishSelection(*root, true);
    presenter->didDismissWithCancel(*root);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::nullopt);
    ASSERT_TRUE(received[1].has_value());
    EXPECT_EQ(received[1]->domain, "SELECTION_CANCELED");
    EXPECT_EQ(received[1]->code, 3072);
    EXPECT_TRUE(received[1]->userInfo.empty());
    const auto infos = apptest::appLogTexts("INFO");
    EXPECT_EQ(std::ranges::count(infos, "YarrowinPresenter: Yarrowin app didFinishSelection."), 1);
    EXPECT_EQ(std::ranges::count(infos, "YarrowinPresenter: Yarrowin app didDismissWithCancel."), 1);
}

TEST_F(YarrowinCommunitySwitchActionTest, AFormThatCannotBeShownLeavesTheActionNotDone) {
    context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, true);
    // The screen on top is out of the window: nothing can be shown over it.
    root->view()->removeFromSuperview();
    execute("refused for now");
    testsupport::advance(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(shownForm(), nullptr);
    EXPECT_EQ(steps->coldStarts, 0);
}

TEST_F(YarrowinPresenterTest, ARefusedPresentationIsAnErrorNotASelection) {
    std::vector<std::optional<platform::Error>> received;
    const auto offscreen = platform::ui::ViewController::create();
    const auto presenter = YarrowinPresenter::create(offscreen, YarrowinAppType::preSale);
    presenter->present(false, [&](const std::optional<platform::Error>& error) { received.push_back(error); });
    testsupport::advance(5);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].has_value());
    EXPECT_EQ(received[0]->domain, YarrowinPresenter::kPresentationDomain);
}

} // namespace
