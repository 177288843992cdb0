/*
 * Tests the Sandbox community switch action and the SwitchCommunityPresenter it uses to show the
 * site picker. The fixture is SwitchActionTest over SitePickerTest, which supplies execute, tap,
 * the completion count, the cold-start count in steps, and a root controller in a window.
 * shownPicker finds a picker at the top of the root's presentations, and setPending writes the
 * pending-switch flag to user defaults. The tests cover when the chain cold-starts again, cases
 * where nothing is shown, replacing an open picker, releasing the action, a refused presentation
 * and bringing the main window forward. The presenter tests map a selection and a cancel to what
 * their completion receives and to the lines they log.
 */
#include "VellicorApp/Switching/SandboxCommunitySwitchAction.hpp"

#include "VellicorApp/Switching/SwitchCommunityPresenter.hpp"
#include "tests/Switching/SitePickerTestSupport.hpp"
#include "tests/Switching/SwitchActionTestSupport.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::veltrane::VQSDKWindowManager;
using switchingtest::site;

namespace {

// This is the site stored as selected before each case, so tapping only done confirms the site
// already in use.
constexpr const char* kSandboxCommunitySwitchActionTestProduction = "https://community.example.test/s/";

class SandboxCommunitySwitchActionTest
    : public switchingtest::SwitchActionTest<switchingtest::SitePickerTest, SandboxCommunitySwitchAction> {
protected:
    /// The picker on top of the root, if one is.
    std::shared_ptr<SwitchCommunityHostingViewController> shownPicker() const {
        return std::dynamic_pointer_cast<SwitchCommunityHostingViewController>(
            platform::ui::topMostControllerFromRoot(root));
    }
    // Writes the flag under kShouldSwitchCommunityKey; the cases set it before execute to see
    // whether confirming the site restarts the chain.
    void setPending(bool pending) {
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, pending);
    }
};

TEST_F(SandboxCommunitySwitchActionTest, AnOutcomeCompletesTheActionAndOnlyAConfirmedPendingSwitchRestartsTheChain) {
    struct Case {
        const char* name;
        bool pendingBefore;
        std::vector<const char*> taps;
        int coldStarts;
    };
    // A cold start happens when a new site is chosen, or when the site in use is confirmed while a
    // switch is pending. Confirming with nothing pending gives none, and so does any cancel, even
    // with a switch pending.
    const Case cases[] = {
        {"a new site", false, {"site.sandbox", "sitePicker.done"}, 1},
        {"the site in use", false, {"sitePicker.done"}, 0},
        {"the site in use, a switch left pending", true, {"sitePicker.done"}, 1},
        {"cancel", false, {"site.sandbox", "sitePicker.cancel"}, 0},
        {"cancel, a switch left pending", true, {"sitePicker.cancel"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        storeSelected(site(kSandboxCommunitySwitchActionTestProduction, true, false, "Production"));
        setPending(c.pendingBefore);
        // The fixture lives across the loop, so both counters are reset for each case.
        steps->coldStarts = 0;
        completions = 0;
        execute();
        const auto picker = shownPicker();
        ASSERT_NE(picker, nullptr);
        // The picker's delegate is the presenter that the action keeps, and that presenter turns
        // the taps into the one completion.
        EXPECT_EQ(picker->delegate(), action->switchCommunityPresenter());
        EXPECT_EQ(picker->modalPresentationStyle, platform::ui::ModalPresentationStyle::fullScreen);
        EXPECT_EQ(completions, 0);
        for (const auto* button : c.taps) tap(button);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(steps->coldStarts, c.coldStarts);
        EXPECT_EQ(shownPicker(), nullptr);
    }
}

TEST_F(SandboxCommunitySwitchActionTest, WhereThereIsNothingToDoItCompletesAtOnceAndShowsNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool logs;
    };
    // The preview edition, marked by YarrowinAppType "preSale" in the bundle info, completes
    // without logging. With no window, the action completes and logs one error. The log is counted
    // before and after, so lines left by earlier cases do not count.
    const Case cases[] = {
        {"the preview edition",
         [this] {
             auto preview = apptest::FakeBundle::sample();
             preview->info["YarrowinAppType"] = "preSale";
             install(preview);
         },
         false},
        {"no window at all", [] { platform::ui::Window::resetAll(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample bundle is installed again for each case, so the preview bundle from the first
        // case does not carry into the next.
        install(apptest::FakeBundle::sample());
        c.arrange();
        completions = 0;
        const auto before = apptest::appLogTexts("ERROR");
        execute("refused");
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(action->switchCommunityPresenter(), nullptr);
        const auto errors = apptest::appLogTexts("ERROR");
        EXPECT_EQ(std::ranges::count(errors, "SandboxCommunitySwitchAction: Can't find root view controller for active "
                                             "window. Failed to perform Sandbox community switch action.") -
                      std::ranges::count(before, "SandboxCommunitySwitchAction: Can't find root view controller for "
                                                 "active window. Failed to perform Sandbox community switch action."),
                  c.logs ? 1 : 0);
    }
}

TEST_F(SandboxCommunitySwitchActionTest, APickerOnTopMakesWayForAFreshOne) {
    // The new picker has to be presented straight on the root, so the old one is taken off rather
    // than presented over.
    const auto old = showPicker();
    execute();
    const auto fresh = shownPicker();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->presentingViewController(), root);
    EXPECT_TRUE(recorder->outcomes.empty()); // the old picker was closed, not cancelled
}

TEST_F(SandboxCommunitySwitchActionTest, AnActionReleasedWhileThePickerClosesShowsNothingAndNeverCompletes) {
    showPicker();
    // The action is released before the clock moves, while the old picker is still closing.
    // Nothing is then presented and the completion never runs.
    action->execute([this](Outcome) { ++completions; });
    action.reset();
    testsupport::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(completions, 0);
}

TEST_F(SandboxCommunitySwitchActionTest, ARefusedPresentationIsAnErrorNotASelection) {
    // A screen outside any window: nothing can be shown over it.
    const auto offscreen = platform::ui::ViewController::create();
    // The presenter is built over a controller that is in no window, so its attempt to present
    // fails. Its completion receives one error in kPresentationDomain, and one log line starts
    // with the fixed prefix.
    const auto presenter = SwitchCommunityPresenter::create(offscreen);
    std::vector<std::optional<platform::Error>> received;
    presenter->present(false, [&](const std::optional<platform::Error>& error) { received.push_back(error); });
    testsupport::advance(5);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].has_value());
    EXPECT_EQ(received[0]->domain, SwitchCommunityPresenter::kPresentationDomain);
    EXPECT_EQ(std::ranges::count_if(apptest::appLogTexts("ERROR"),
                                    [](const std::string& line) {
                                        return line.starts_with("SwitchCommunityPresenter: Failed to present the site "
                                                                "picker: ");
                                    }),
              1);
}

TEST_F(SandboxCommunitySwitchActionTest, APickerThatCannotBeShownLeavesTheActionNotDone) {
    // A switch is pending, yet because the picker cannot be shown the action completes once
    // without a cold start.
    setPending(true);
    // The screen on top is out of the window: nothing can be shown over it.
    root->view()->removeFromSuperview();
    execute("refused for now");
    testsupport::advance(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(shownPicker(), nullptr);
    EXPECT_EQ(steps->coldStarts, 0);
}

// The sign-in window is made active first, so the check after execute shows that the action brings
// the main window forward.
TEST_F(SandboxCommunitySwitchActionTest, TheMainWindowComesForwardOverTheSignInWindow) {
    const auto manager = VQSDKWindowManager::sharedManager();
    manager->setMainUIWindow(window);
    manager->presentWindow(manager->authWindow(), false, {});
    testsupport::pump();
    ASSERT_EQ(manager->activeWindow(), manager->authWindow());
    execute();
    EXPECT_EQ(manager->activeWindow(), manager->mainWindow());
}

class SwitchCommunityPresenterTest : public switchingtest::SitePickerTest {};

TEST_F(SwitchCommunityPresenterTest, EachOutcomeReachesTheCompletion) {
    struct Case {
        const char* name;
        std::function<void(SwitchCommunityPresenter&, platform::ui::ViewController&)> outcome;
        std::optional<std::string> domain;
        const char* log;
    };
    // A selection confirmed with true gives no error. A cancel gives an error in the domain
    // SELECTION_CANCELED with code 3072 and empty user info. Each logs its own INFO line once.
    const Case cases[] = {
        {"a selection", [](auto& presenter, auto& picker) { presenter.didFinishSelection(picker, true); }, std::nullopt,
         "SwitchCommunityPresenter: Sandbox switching didFinishSelection."},
        {"a cancel", [](auto& presenter, auto& picker) { presenter.didDismissWithCancel(picker); },
         "SELECTION_CANCELED", "SwitchCommunityPresenter: Sandbox switching didDismissWithCancel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<platform::Error>> received;
        const auto presenter = SwitchCommunityPresenter::create(root);
        presenter->present(false, [&](const std::optional<platform::Error>& error) { received.push_back(error); });
        testsupport::advance(1);
        // The presenter shows the picker directly on the root it was created with.
        const auto picker = std::dynamic_pointer_cast<SwitchCommunityHostingViewController>(root->presentedViewController());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->delegate(), presenter);
        c.outcome(*presenter, *picker);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].has_value(), c.domain.has_value());
        if (c.domain) {
            EXPECT_EQ(received[0]->domain, *c.domain);
            EXPECT_EQ(received[0]->code, 3072);
            EXPECT_TRUE(received[0]->userInfo.empty());
        }
        EXPECT_EQ(std::ranges::count(apptest::appLogTexts("INFO"), c.log), 1);
        // The picker is dismissed and the clock moved on so the next case's presenter can present
        // on an empty root.
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

} // namespace
