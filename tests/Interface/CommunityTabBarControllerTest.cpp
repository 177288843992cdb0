/*
 * Tests for CommunityTabBarController: how a tab bar of community screens passes hybrid-app state
 * and calls to its first tab, preloads later tabs, handles taps on tabs, reacts to the sign-in
 * back-button notification, routes records and links, and refreshes the session. Each test builds
 * a bar of FakeTab screens through `build`, which pushes it on the fixture's navigation stack and
 * pumps the main queue. The test then drives the bar and checks each fake's recorded calls, the
 * topmost controller and the controller's own log lines. Table-driven tests rebuild the bar for
 * every case and reset the stack to `root` at the end, so one case's screens never leak into the
 * next. Asynchronous steps are flushed with `testsupport::pump` and `advance`, so assertions
 * follow those calls.
 */
#include "VellicorApp/Interface/CommunityTabBarController.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Interface/RequiredLoginOverlayViewController.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Interface/TabBarTestSupport.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/Presenting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using tabbartest::FakeTab;

namespace {

// Start page of the first tab in most tests; a link equal to it selects tab 0, and the other tabs'
// start pages sit under the same path.
constexpr const char* kStart = "https://community.example.test/s/";

// Keeps only ERROR texts that start with the controller's prefix, so other components' errors
// cannot fail the `errorLogs().empty()` checks at the ends of tests.
std::vector<std::string> errorLogs() {
    std::vector<std::string> texts;
    for (const auto& text : apptest::appLogTexts("ERROR")) {
        if (text.starts_with("CommunityTabBarController:")) texts.push_back(text);
    }
    return texts;
}

// Same filter for INFO texts; tests count these to check that preloading and reselection log
// exactly once.
std::vector<std::string> infoLogs() {
    std::vector<std::string> texts;
    for (const auto& text : apptest::appLogTexts("INFO")) {
        if (text.starts_with("CommunityTabBarController:")) texts.push_back(text);
    }
    return texts;
}

// Unwraps the parse result without a check, so every literal passed here must be a valid URL.
platform::Url url(const std::string& text) { return platform::Url::parse(text).value(); }

// Adds the tab bar under test and its tabs to the shared tab-bar fixture, which supplies
// `navigation`, `root`, `context`, `accounts` and `signIn`.
class CommunityTabBarControllerTest : public tabbartest::TabBarTest {
protected:
    /// A tab bar over community tabs at the given start pages (the first is
    /// loaded, as the start-up screen is), plus a last tab that is no
    /// community screen when `withPlainTab`; pushed and shown.
    void build(const std::vector<std::optional<std::string>>& startPages, bool withPlainTab = false) {
        // A new controller each call, but `tabs` is only appended to: looping tests clear it first
        // so that `tabs[i]` is the i-th tab of this build.
        tabBar = CommunityTabBarController::create();
        std::vector<std::shared_ptr<platform::ui::ViewController>> list;
        for (std::size_t i = 0; i < startPages.size(); ++i) {
            // Names are one-based: the first fake is "tab1".
            tabs.push_back(FakeTab::make(startPages[i], "tab" + std::to_string(i + 1)));
            list.push_back(tabs.back());
        }
        // Only the first tab's view is loaded, so preloading tests can see which later tabs the
        // bar loads.
        if (!tabs.empty()) tabs.front()->loadViewIfNeeded();
        if (withPlainTab) {
            // Not a community screen; it sits at index `startPages.size()`, e.g. index 2 after two
            // start pages.
            plainTab = platform::ui::ViewController::create();
            list.push_back(plainTab);
        }
        tabBar->setViewControllers(list);
        // Pushed without animation and then pumped, so the bar is on screen before the test acts
        // on it.
        navigation->push(tabBar, false);
        testsupport::pump();
    }

    /// Pages shown one after another in a tab's own web view.
    static std::shared_ptr<platform::web::WebView> browsed(int pages) {
        auto webView = platform::web::WebView::create(platform::ui::Rect{});
        for (int i = 0; i < pages; ++i) {
            webView->loadHTMLString("<title>p" + std::to_string(i) + "</title>",
                                    url("https://community.example.test/s/p" + std::to_string(i)));
            testsupport::pump();
        }
        return webView;
    }

    // Reassigned by `build` and by tests that set up a bar by hand.
    std::shared_ptr<CommunityTabBarController> tabBar;
    std::vector<std::shared_ptr<FakeTab>> tabs;
    // Null unless `build` was called with `withPlainTab`.
    std::shared_ptr<platform::ui::ViewController> plainTab;
};

// Forwarding -----------------------------------------------------------------------

TEST_F(CommunityTabBarControllerTest, TheFirstTabStandsForTheWholeBar) {
    build({kStart, "https://community.example.test/s/b"});
    // States are set on the fakes directly; the second tab's differs so the test shows which tab
    // the bar reads.
    tabs[0]->currentState = State::pageLoaded;
    tabs[1]->currentState = State::premLoad;
    tabs[0]->page = browsed(1);
    // Selecting the second tab checks that forwarding follows position, not selection.
    tabBar->setSelectedIndex(1);

    EXPECT_EQ(tabBar->state(), State::pageLoaded) << "even while another tab is selected";
    EXPECT_EQ(tabBar->hybridAppWebView(), tabs[0]->page);
    EXPECT_EQ(tabBar->hybridWebViewConfig(), tabs[0]->config);

    auto flow = std::make_shared<communitytest::FakeFlow>();
    // The delegate goes to the first tab only; the second keeps none, and the bar reports the
    // first tab's.
    tabBar->setHybridAppDelegate(flow);
    EXPECT_EQ(tabs[0]->hybridAppDelegate(), flow);
    EXPECT_EQ(tabs[1]->hybridAppDelegate(), nullptr);
    EXPECT_EQ(tabBar->hybridAppDelegate(), flow);

    // Sent to the first tab alone, as its recorded calls show.
    tabBar->sendKORVALogs();
    EXPECT_EQ(tabs[0]->calls, std::vector<std::string>{"sendKORVALogs"});
    EXPECT_TRUE(tabs[1]->calls.empty());
}

TEST_F(CommunityTabBarControllerTest, WithoutACommunityFirstTabTheBarHasNothingToGive) {
    // The community tab sits second, behind a plain controller, so every forwarded query falls
    // back to a default and every forwarded call goes nowhere.
    tabBar = CommunityTabBarController::create();
    auto tab = FakeTab::make(kStart);
    tabBar->setViewControllers({platform::ui::ViewController::create(), tab});
    tabBar->setHybridAppDelegate(std::make_shared<communitytest::FakeFlow>());
    tabBar->sendKORVALogs();

    EXPECT_EQ(tabBar->state(), State::initialized);
    EXPECT_EQ(tabBar->hybridAppWebView(), nullptr);
    EXPECT_EQ(tabBar->hybridWebViewConfig(), nullptr);
    EXPECT_EQ(tabBar->hybridAppDelegate(), nullptr);
    EXPECT_EQ(tab->hybridAppDelegate(), nullptr);
    EXPECT_TRUE(tab->calls.empty());
}

TEST_F(CommunityTabBarControllerTest, RecordsOpenWhereTheUserSeesThem) {
    // Each case selects a tab, optionally covers the bar, opens one record and checks which tab
    // got it and which tab is selected afterwards.
    struct Case {
        const char* name;
        std::size_t selected;
        State state;
        /// What covers the bar: nothing, a sheet, or a browser pushed over it.
        enum class Cover { none, sheet, pushed } cover;
        /// The tab that gets the record (none: a new screen on top does).
        std::optional<std::size_t> openedIn;
        // Selection after the call; a record aimed at the service-provider tab moves it to index
        // 0.
        std::size_t selectedAfter;
    } cases[] = {
        {"loaded selected tab", 1, State::bootstrapped, Case::Cover::none, 1, 1},
        {"selected tab not loaded yet: it waits for its page", 1, State::initialized, Case::Cover::none, 1, 1},
        {"service-provider tab selected: the first community tab", 2, State::bootstrapped, Case::Cover::none, 0, 0},
        {"a sheet over the bar", 1, State::bootstrapped, Case::Cover::sheet, std::nullopt, 1},
        {"a screen pushed over the bar, the service-provider tab selected", 2, State::bootstrapped,
         Case::Cover::pushed, std::nullopt, 0},
    };
    // The bar is rebuilt per case; the stack is reset at the end of the loop body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabs.clear();
        // Two community tabs plus the plain tab at index 2.
        build({kStart, "https://community.example.test/s/b"}, true);
        // Only the second tab's state varies; "initialized" still gets the record, which waits for
        // the page.
        tabs[1]->currentState = c.state;
        tabBar->setSelectedIndex(c.selected);
        std::shared_ptr<platform::ui::ViewController> cover;
        if (c.cover == Case::Cover::sheet) {
            cover = platform::ui::ViewController::create();
            tabBar->present(cover, false);
        } else if (c.cover == Case::Cover::pushed) {
            cover = platform::ui::ViewController::create();
            navigation->push(cover, false);
        }
        // Lets the sheet or push finish before the record is opened.
        testsupport::advance(1);

        outcometest::Answers answers;
        // The handler records what the bar answers: "shown", "held" or "refused".
        tabBar->openRecord("001xx", answers.handler());
        testsupport::advance(1);
        testsupport::pump();
        // Only the two FakeTabs record calls; the plain tab has no log to check.
        for (std::size_t index = 0; index < 2; ++index) {
            // A `nullopt` `openedIn` equals no index, so in cover cases both tabs must have no
            // calls.
            EXPECT_EQ(tabs[index]->calls, c.openedIn == index ? std::vector<std::string>{"openRecord 001xx"}
                                                              : std::vector<std::string>{})
                << "tab " << index;
        }
        EXPECT_EQ(tabBar->selectedIndex(), c.selectedAfter);
        if (c.openedIn) {
            // A tab that takes the record answers at once.
            EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"});
        } else {
            // A community screen at the community's start page comes over the
            // cover, with its close button; it opens the record once its web
            // app is there.
            auto onTop = std::dynamic_pointer_cast<HybridViewController>(platform::ui::topMostController(tabBar));
            // The new screen must be a HybridViewController for its config and close button to be
            // read.
            ASSERT_TRUE(onTop);
            // Over the sheet, or over the stack that shows the pushed screen.
            EXPECT_EQ(onTop->presentingViewController(),
                      c.cover == Case::Cover::sheet ? cover : std::shared_ptr<platform::ui::ViewController>(navigation));
            EXPECT_EQ(onTop->hybridViewModel()->hybridViewConfig()->startPage(),
                      appConfig(context->appMode())->startPage());
            EXPECT_FALSE(onTop->dismissButton()->isHidden);
            EXPECT_EQ(answers.heard, std::vector<std::string>{"held"}) << "not shown before the page is there";
            // Removes the new screen so the reset below starts from a bare stack.
            navigation->dismiss(false);
            testsupport::advance(1);
        }
        // Drops the bar and any pushed cover, back to the root alone.
        navigation->setViewControllers({root}, false);
        testsupport::pump();
    }
    // None of the routes above may log an error.
    EXPECT_TRUE(errorLogs().empty());
}

// Six tabs, so the sixth (index 5) is reached through the More navigation controller.
TEST_F(CommunityTabBarControllerTest, ARecordForATabUnderMoreComesOverABrowserPushedThere) {
    std::vector<std::optional<std::string>> pages{kStart};
    for (int index = 2; index <= 6; ++index) pages.push_back("https://community.example.test/s/t" + std::to_string(index));
    build(pages);
    tabBar->setSelectedIndex(5);
    testsupport::pump();
    const auto more = tabBar->moreNavigationController();
    // A screen pushed inside More hides the selected tab without covering the bar's own stack.
    more->push(platform::ui::ViewController::create(), false);
    testsupport::advance(1);

    outcometest::Answers answers;
    tabBar->openRecord("001xx", answers.handler());
    testsupport::advance(1);
    // The tab is not asked while hidden; a new community screen takes the record and holds it.
    EXPECT_TRUE(tabs[5]->calls.empty()) << "hidden under the browser";
    EXPECT_EQ(answers.heard, std::vector<std::string>{"held"});
    EXPECT_TRUE(std::dynamic_pointer_cast<HybridViewController>(platform::ui::topMostController(tabBar)));
    // Closes that screen before the next attempt.
    navigation->dismiss(false);
    testsupport::advance(1);

    // Popping the browser brings the tab back on top.
    more->pop(false);
    testsupport::advance(1);
    // No advance or pump before the checks: with the tab visible, the call reaches it directly.
    tabBar->openRecord("001xx", answers.handler());
    EXPECT_EQ(tabs[5]->calls, std::vector<std::string>{"openRecord 001xx"}) << "shown in the tab once it is on top";
    // `back()` because `heard` still holds "held" from the first attempt.
    EXPECT_EQ(answers.heard.back(), "shown");
}

TEST_F(CommunityTabBarControllerTest, ASecondRecordTakesThePlaceOfOneThatWaitsOnTop) {
    build({kStart});
    // A plain sheet over the bar forces the first record into a new screen on top.
    tabBar->present(platform::ui::ViewController::create(), false);
    testsupport::advance(1);
    outcometest::Answers answers;
    // Prefixes tell the two requests apart in `heard`.
    tabBar->openRecord("001xx", answers.handler("first: "));
    testsupport::advance(1);
    const auto onTop = std::dynamic_pointer_cast<HybridViewController>(platform::ui::topMostController(tabBar));
    ASSERT_TRUE(onTop);

    // The first record's screen waits for its web app; the second opens in
    // it, where the user looks, rather than in yet another screen over it
    // (whose way back would lead to a screen that brings the first record
    // on top again once its web app is there).
    tabBar->openRecord("002xx", answers.handler("second: "));
    // Both waits are flushed before the screen stack is checked.
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(platform::ui::topMostController(tabBar).get(), onTop.get());
    EXPECT_FALSE(onTop->presentedViewController()) << "no second screen on top";
    // The second record replaces the first: the first request ends as "then refused" rather than
    // staying pending.
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"first: held", "second: held", "first: then refused"}));
}

TEST_F(CommunityTabBarControllerTest, WithoutACommunityTabARecordIsNotShown) {
    tabBar = CommunityTabBarController::create();
    // No community tab at all: the record has nowhere to go.
    tabBar->setViewControllers({platform::ui::ViewController::create()});
    navigation->push(tabBar, false);
    testsupport::pump();
    outcometest::Answers answers;
    tabBar->openRecord("001xx", answers.handler());
    testsupport::pump();
    // Refused, not held: nothing on top is made to take it.
    EXPECT_EQ(answers.heard, std::vector<std::string>{"refused"});
}

TEST_F(CommunityTabBarControllerTest, NotificationsRefreshOnEveryLoadedTabAndSkipTheRest) {
    build({kStart, "https://community.example.test/s/b", "https://community.example.test/s/c"}, true);
    // "initialized" counts as not loaded and is skipped; "premLoad" counts as loaded and gets the
    // refresh.
    tabs[1]->currentState = State::initialized;
    tabs[2]->currentState = State::premLoad;
    tabBar->refreshNotifications();
    EXPECT_EQ(tabs[0]->calls, std::vector<std::string>{"refreshNotifications"});
    EXPECT_TRUE(tabs[1]->calls.empty());
    EXPECT_EQ(tabs[2]->calls, std::vector<std::string>{"refreshNotifications"});
}

// Preloading -------------------------------------------------------------------------

TEST_F(CommunityTabBarControllerTest, SignedInTheTabsInPositionsTwoToFivePreload) {
    // Bars of one to seven tabs, all at the same start page.
    for (std::size_t count = 1; count <= 7; ++count) {
        SCOPED_TRACE("tabs: " + std::to_string(count));
        // Signed in each round; preloading does nothing for a guest.
        signIn();
        tabs.clear();
        build(std::vector<std::optional<std::string>>(count, std::optional<std::string>(kStart)));
        tabBar->preloadTabs();
        // Starts at index 1, since `build` already loaded the first tab; index i loads only when i
        // < 5. With seven tabs, tabs 2–5 load and 6–7 stay unloaded.
        for (std::size_t i = 1; i < count; ++i) {
            EXPECT_EQ(tabs[i]->isViewLoaded(), i < 5) << "tab " << i + 1;
        }
        // Removes this round's bar before the next one is built.
        navigation->popToRoot(false);
        testsupport::pump();
    }
    // One log per round, including the one-tab round that has no secondary tab to load.
    EXPECT_EQ(infoLogs().size(), 7u);
    EXPECT_EQ(infoLogs().front(), "CommunityTabBarController: Preloading secondary tabs.");
}

TEST_F(CommunityTabBarControllerTest, NothingPreloadsSignedOutAndTheServiceProviderTabIsLeftAlone) {
    // The fixture starts signed out, so the first call must not load the second tab or log.
    build({kStart, "https://community.example.test/s/b"}, true);
    tabBar->preloadTabs();
    EXPECT_FALSE(tabs[1]->isViewLoaded());
    EXPECT_TRUE(infoLogs().empty());

    signIn();
    // Signed in, the community tab loads but the plain tab at index 2 is left unloaded.
    tabBar->preloadTabs();
    EXPECT_TRUE(tabs[1]->isViewLoaded());
    EXPECT_FALSE(plainTab->isViewLoaded());

    // A bar with no view controllers, never shown; the count stays at the one log from the
    // signed-in call above.
    auto empty = CommunityTabBarController::create();
    empty->preloadTabs();
    EXPECT_EQ(infoLogs().size(), 1u) << "a bar without tabs logs nothing";
}

// Taps ---------------------------------------------------------------------------------

TEST_F(CommunityTabBarControllerTest, TappingTheSelectedTabAgainGoesBackToItsOldestPage) {
    build({kStart, "https://community.example.test/s/b"});
    // The first tab ends on p2 and the second on p1, each with older history.
    tabs[0]->page = browsed(3);
    tabs[1]->page = browsed(2);

    // A tap on another tab switches only.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    // The tab that was selected before the tap.
    EXPECT_EQ(tabBar->previousSelectedIndex(), 0u);
    EXPECT_EQ(tabs[1]->page->url()->absoluteString(), "https://community.example.test/s/p1");
    EXPECT_TRUE(infoLogs().empty());

    // The same tab again: back to the first page of its history.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    testsupport::pump();
    EXPECT_EQ(tabBar->previousSelectedIndex(), 1u);
    // Back to p0, the oldest entry, not one step back to the previous page.
    EXPECT_EQ(tabs[1]->page->url()->absoluteString(), "https://community.example.test/s/p0");
    EXPECT_EQ(infoLogs(), std::vector<std::string>{
                              "CommunityTabBarController: User reselect the tab bar item, navigating back to first page."});
    // The other tab's history is untouched.
    EXPECT_EQ(tabs[0]->page->url()->absoluteString(), "https://community.example.test/s/p2");

    // At the first page already: nothing more.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    testsupport::pump();
    EXPECT_EQ(infoLogs().size(), 1u);
}

TEST_F(CommunityTabBarControllerTest, SelectionsFromCodeLeaveThePreviousTabAloneAndCountAsSelectedForTheNextTap) {
    build({kStart, "https://community.example.test/s/b", "https://community.example.test/s/c"});
    // The third tab ends on p2.
    tabs[2]->page = browsed(3);
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    // Selection from code does not update the previous index, which stays at the 0 it had before
    // the first tap.
    tabBar->setSelectedIndex(2);
    EXPECT_EQ(tabBar->previousSelectedIndex(), 0u);
    // The user taps tab 3, which code selected: not a reselection of the user's.
    ASSERT_TRUE(tabBar->simulateTapOnTab(2));
    testsupport::pump();
    // After the tap the previous index is 2, the tab already selected, so the tap works as a
    // reselection and takes tab 3 from p2 back to p0.
    EXPECT_EQ(tabBar->previousSelectedIndex(), 2u);
    EXPECT_EQ(tabs[2]->page->url()->absoluteString(), "https://community.example.test/s/p0")
        << "previous index equals the selected one, so the tap counts as a reselection";
}

// The sign-in screen's back button --------------------------------------------------------

TEST_F(CommunityTabBarControllerTest, AGuestBackingOutOfSignInGetsTheOverlayOnTheTabAndGoesBack) {
    // Signed out, with the second tab not yet loaded.
    build({kStart, "https://community.example.test/s/b"});
    tabs[1]->currentState = State::initialized;
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));

    // The back-button notification sends the guest to the first tab and covers the second with a
    // sign-in overlay.
    context->notificationCenter->post(CommunityTabBarController::kLoginViewBackButtonNotification);
    EXPECT_EQ(tabBar->selectedIndex(), 0u);
    std::vector<std::shared_ptr<RequiredLoginOverlayViewController>> overlays;
    // Counts overlays among the tab's child controllers.
    for (const auto& child : tabs[1]->children()) {
        if (auto overlay = std::dynamic_pointer_cast<RequiredLoginOverlayViewController>(child)) overlays.push_back(overlay);
    }
    ASSERT_EQ(overlays.size(), 1u);

    // The next visit reuses the same overlay.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    context->notificationCenter->post(CommunityTabBarController::kLoginViewBackButtonNotification);
    EXPECT_EQ(tabBar->selectedIndex(), 0u);
    std::size_t count = 0;
    for (const auto& child : tabs[1]->children()) {
        if (auto overlay = std::dynamic_pointer_cast<RequiredLoginOverlayViewController>(child)) {
            ++count;
            // The same instance as the first visit's.
            EXPECT_EQ(overlay, overlays.front());
        }
    }
    EXPECT_EQ(count, 1u);
}

TEST_F(CommunityTabBarControllerTest, TheBackButtonChangesNothingForAUserOrALoadedTab) {
    // Each case removes one condition the reaction needs: a guest user, an unloaded tab, a
    // community tab selected.
    struct Case {
        const char* name;
        bool signedIn;
        State state;
        bool plainTabSelected;
    } cases[] = {
        {"signed-in user", true, State::initialized, false},
        {"tab has loaded", false, State::premLoad, false},
        {"service-provider tab", false, State::initialized, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the user directly rather than through `signIn`, so the signed-out case can clear
        // it.
        accounts->user = c.signedIn ? hybridtest::makeAccount() : nullptr;
        tabs.clear();
        build({kStart, "https://community.example.test/s/b"}, true);
        tabs[1]->currentState = c.state;
        // Index 2 is the plain tab.
        ASSERT_TRUE(tabBar->simulateTapOnTab(c.plainTabSelected ? 2 : 1));
        const auto selected = tabBar->selectedIndex();
        context->notificationCenter->post(CommunityTabBarController::kLoginViewBackButtonNotification);
        EXPECT_EQ(tabBar->selectedIndex(), selected);
        // No overlay is added to either tab.
        EXPECT_TRUE(tabs[1]->children().empty());
        EXPECT_TRUE(plainTab->children().empty());
        // Removes this case's bar before the next build.
        navigation->popToRoot(false);
        testsupport::pump();
    }
}

// Opening links -------------------------------------------------------------------------------

TEST_F(CommunityTabBarControllerTest, LinksGoToTheSelectedTabAMatchingTabOrANewScreen) {
    // One community URL listed in the first list; the cases expect it handed to the selected tab
    // as an outside link rather than shown as a community screen.
    context->setManagedURLs(std::make_shared<BundleManagedURLs>(
        std::vector<std::string>{"https://community.example.test/s/external"}, std::vector<std::string>{},
        std::vector<std::string>{}, std::vector<std::string>{}, "WithinApp"));
    // Each case opens one link from the second tab and checks selection, that tab's calls and
    // whether a new screen is presented.
    struct Case {
        const char* name;
        const char* link;
        std::size_t selectedAfter;
        std::vector<std::string> selectedTabCalls;
        bool presents;
    } cases[] = {
        {"another site", "https://elsewhere.example.org/page", 1, {"openURL https://elsewhere.example.org/page"}, false},
        {"a tab's start page, query aside", "https://community.example.test/s/c?tab=1", 2, {}, false},
        {"the first tab's start page", "https://community.example.test/s/", 0, {}, false},
        {"a fragment the start page lacks", "https://community.example.test/s/c#top", 1, {}, true},
        {"a community page no tab shows", "https://community.example.test/s/topic/1", 1, {}, true},
        {"a community page the rules send out",
         "https://community.example.test/s/external",
         1,
         {"openURL https://community.example.test/s/external"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabs.clear();
        // Three community tabs, no plain tab.
        build({kStart, "https://community.example.test/s/b", "https://community.example.test/s/c"});
        tabBar->setSelectedIndex(1);
        outcometest::Answers answers;
        // Only the selected tab may receive calls; the others must stay untouched.
        tabBar->openURL(url(c.link), answers.handler());
        testsupport::advance(1);
        testsupport::pump();
        // Every route answers "shown", whether the tab, its link or a new screen shows the page.
        EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"}) << "the tab, its link or a screen on top shows";
        EXPECT_EQ(tabBar->selectedIndex(), c.selectedAfter);
        EXPECT_EQ(tabs[1]->calls, c.selectedTabCalls);
        EXPECT_TRUE(tabs[0]->calls.empty());
        EXPECT_TRUE(tabs[2]->calls.empty());
        // A presented HybridViewController marks the "new screen" route.
        auto presented = std::dynamic_pointer_cast<HybridViewController>(navigation->presentedViewController());
        EXPECT_EQ(presented != nullptr, c.presents);
        if (presented) {
            const auto config = presented->hybridViewModel()->hybridViewConfig();
            // The new screen starts at the link itself for guests and users alike.
            EXPECT_EQ(config->unauthenticatedStartPage(), std::optional<std::string>(c.link));
            EXPECT_EQ(config->startPage(), std::optional<std::string>(c.link));
            EXPECT_FALSE(presented->dismissButton()->isHidden) << "the user can close it";
            // Closes it before the case's stack reset.
            navigation->dismiss(false);
            testsupport::pump();
        }
        navigation->popToRoot(false);
        testsupport::pump();
    }
    EXPECT_TRUE(errorLogs().empty());
}

TEST_F(CommunityTabBarControllerTest, ASecondCommunityLinkOpensOverTheFirstOnesSheet) {
    build({kStart, "https://community.example.test/s/b"});
    // A community page no tab shows, so a screen is presented over the stack.
    tabBar->openURL(url("https://community.example.test/s/topic/1"), ignoreOutcome);
    testsupport::advance(1);
    testsupport::pump();
    const auto first = std::dynamic_pointer_cast<HybridViewController>(navigation->presentedViewController());
    ASSERT_TRUE(first);

    // A second such link while the first screen is still up.
    tabBar->openURL(url("https://community.example.test/s/topic/2"), ignoreOutcome);
    testsupport::advance(1);
    testsupport::pump();

    // The second screen comes over the first one rather than being refused because the bar already
    // presents.
    const auto second = std::dynamic_pointer_cast<HybridViewController>(first->presentedViewController());
    ASSERT_TRUE(second) << "not refused by the tab bar that already presents";
    EXPECT_EQ(second->hybridViewModel()->hybridViewConfig()->startPage(),
              std::optional<std::string>("https://community.example.test/s/topic/2"));
    EXPECT_FALSE(second->dismissButton()->isHidden);
    EXPECT_TRUE(errorLogs().empty());
}

TEST_F(CommunityTabBarControllerTest, LinksOpenWhereTheUserSeesThem) {
    // A community URL in the first list and an outside URL in the fourth, under the "InAppBrowser"
    // setting.
    context->setManagedURLs(std::make_shared<BundleManagedURLs>(
        std::vector<std::string>{"https://community.example.test/s/external"}, std::vector<std::string>{},
        std::vector<std::string>{}, std::vector<std::string>{"https://elsewhere.example.org/within"}, "InAppBrowser"));
    enum class Cover { none, sheet, pushed };
    struct Case {
        const char* name;
        std::size_t selected;
        Cover cover;
        const char* link;
        std::size_t selectedAfter;
        /// The tab asked to open the link; none: a community screen on the
        /// link comes on top of the cover instead.
        std::optional<std::size_t> openedIn;
    };
    // Matches no rule.
    const char* outside = "https://elsewhere.example.org/page";
    // Listed in the fourth list; the cases call it a link the rules keep in the app.
    const char* within = "https://elsewhere.example.org/within";
    // Listed in the first list; the cases call it a community link the rules send out.
    const char* sentOut = "https://community.example.test/s/external";
    // The second tab's start page; with nothing over the bar, a link to it selects that tab.
    const char* otherTab = "https://community.example.test/s/b";
    // Plain tab at index 2 throughout; index 0 is the first community tab, which takes links in
    // its place.
    const Case cases[] = {
        // The service-provider tab shows no links: the first community tab does.
        {"service-provider tab, an outside link", 2, Cover::none, outside, 0, 0},
        {"service-provider tab, a community link the rules send out", 2, Cover::none, sentOut, 0, 0},
        {"service-provider tab, a link the rules keep in the app", 2, Cover::none, within, 0, 0},
        {"service-provider tab under a pushed screen, an outside link", 2, Cover::pushed, outside, 0, 0},
        // A browser comes on top of whatever covers the tab by itself.
        {"a sheet over the bar, an outside link", 1, Cover::sheet, outside, 1, 1},
        // Loaded in the covered tab's web view, the page would stay hidden.
        {"a sheet over the bar, a link the rules keep in the app", 1, Cover::sheet, within, 1, std::nullopt},
        {"a pushed screen, a link the rules keep in the app", 1, Cover::pushed, within, 1, std::nullopt},
        {"service-provider tab under a sheet, a link the rules keep in the app", 2, Cover::sheet, within, 0,
         std::nullopt},
        // A tab's own start page is not selected under what covers the bar.
        {"a tab's start page, nothing over the bar", 0, Cover::none, otherTab, 1, std::nullopt},
        {"a tab's start page under a sheet", 0, Cover::sheet, otherTab, 0, std::nullopt},
        {"a tab's start page under a pushed screen", 0, Cover::pushed, otherTab, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabs.clear();
        build({kStart, otherTab}, true);
        tabBar->setSelectedIndex(c.selected);
        std::shared_ptr<platform::ui::ViewController> cover;
        if (c.cover == Cover::sheet) {
            cover = platform::ui::ViewController::create();
            tabBar->present(cover, false);
        } else if (c.cover == Cover::pushed) {
            cover = platform::ui::ViewController::create();
            navigation->push(cover, false);
        }
        // Lets the cover settle before the link is opened.
        testsupport::advance(1);

        outcometest::Answers answers;
        tabBar->openURL(url(c.link), answers.handler());
        testsupport::advance(1);
        testsupport::pump();
        EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"});
        EXPECT_EQ(tabBar->selectedIndex(), c.selectedAfter);
        // Exactly one tab or none receives "openURL <link>".
        for (std::size_t index = 0; index < 2; ++index) {
            EXPECT_EQ(tabs[index]->calls, c.openedIn == index ? std::vector<std::string>{std::string("openURL ") + c.link}
                                                              : std::vector<std::string>{})
                << "tab " << index;
        }
        const auto onTop = std::dynamic_pointer_cast<HybridViewController>(platform::ui::topMostController(tabBar));
        // Only an uncovered bar may switch to the tab whose start page is the link.
        const bool matchedTabShown = c.cover == Cover::none && std::string(c.link) == otherTab;
        if (matchedTabShown) {
            EXPECT_EQ(onTop, std::shared_ptr<HybridViewController>(tabs[1]));
        } else if (c.openedIn) {
            // No community screen of its own: the tab's, or what covers it.
            EXPECT_TRUE(!onTop || onTop == tabs[0] || onTop == tabs[1]);
        } else {
            // Over the sheet, or over the stack that shows the pushed screen,
            // with its close button.
            const bool presented = onTop && onTop != tabs[0] && onTop != tabs[1];
            EXPECT_TRUE(presented) << "a community screen of its own on top";
            if (presented) {
                EXPECT_EQ(onTop->presentingViewController(),
                          c.cover == Cover::sheet ? cover : std::shared_ptr<platform::ui::ViewController>(navigation));
                EXPECT_EQ(onTop->hybridViewModel()->hybridViewConfig()->startPage(), std::optional<std::string>(c.link));
                EXPECT_FALSE(onTop->dismissButton()->isHidden);
            }
        }
        // Dismisses only when a sheet or screen is up, then lets it finish before the reset.
        if (navigation->presentedViewController()) navigation->dismiss(false);
        testsupport::advance(1);
        navigation->setViewControllers({root}, false);
        testsupport::pump();
    }
    EXPECT_TRUE(errorLogs().empty());
}

// A single plain controller: nothing can show the link.
TEST_F(CommunityTabBarControllerTest, WithoutACommunityTabALinkIsLoggedAndNotOpened) {
    tabBar = CommunityTabBarController::create();
    tabBar->setViewControllers({platform::ui::ViewController::create()});
    navigation->push(tabBar, false);
    testsupport::pump();
    outcometest::Answers answers;
    tabBar->openURL(url("https://elsewhere.example.org/page"), answers.handler());
    testsupport::advance(1);
    // Refused, with no screen presented and one error logged.
    EXPECT_EQ(answers.heard, std::vector<std::string>{"refused"});
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(errorLogs(),
              std::vector<std::string>{"CommunityTabBarController: Failed to handle deeplink in Tab bar experience."});
}

TEST_F(CommunityTabBarControllerTest, ATabWithoutAStartPageMatchesNoLink) {
    // The second tab has no start page, so a link to "/s/b" matches it by nothing.
    build({kStart, std::nullopt});
    tabBar->openURL(url("https://community.example.test/s/b"), ignoreOutcome);
    testsupport::advance(1);
    testsupport::pump();
    // Selection stays on the first tab and a new screen shows the link instead.
    EXPECT_EQ(tabBar->selectedIndex(), 0u);
    EXPECT_NE(navigation->presentedViewController(), nullptr);
}

TEST_F(CommunityTabBarControllerTest, ALinkToATabsStartPageLoadsInItWhileItShowsAnotherSite) {
    const char* otherTab = "https://community.example.test/s/b";
    // Each case puts the matching tab's web view on a different page before its start page is
    // opened.
    struct Case {
        const char* name;
        /// The page the matching tab's web view shows; none: it has no web view yet.
        std::optional<std::string> page;
        /// Whether the tab is asked to load the link.
        bool loadedInTab;
    } cases[] = {
        // A link no rule claims took the tab's web view to another site:
        // selected as it stands, the tab would show that site, not the link.
        {"another site's page", "https://elsewhere.example.org/news", true},
        {"a community page", "https://community.example.test/s/b/topic", false},
        {"no web view yet: it loads its start page when shown", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tabs.clear();
        build({kStart, otherTab});
        if (c.page) {
            // A web view of the test's own replaces the fake's page, on the case's page.
            tabs[1]->page = platform::web::WebView::create(platform::ui::Rect{});
            tabs[1]->page->loadHTMLString("<title>p</title>", url(*c.page));
            testsupport::pump();
        }
        outcometest::Answers answers;
        // Opens the second tab's start page; every case selects that tab.
        tabBar->openURL(url(otherTab), answers.handler());
        testsupport::advance(1);
        testsupport::pump();
        EXPECT_EQ(tabBar->selectedIndex(), 1u);
        // The tab is asked to load only when its web view is on another site; a community page or
        // no web view leaves it alone.
        EXPECT_EQ(tabs[1]->calls, c.loadedInTab ? std::vector<std::string>{std::string("openURL ") + otherTab}
                                                : std::vector<std::string>{});
        EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"});
        // No new screen in any case.
        EXPECT_EQ(navigation->presentedViewController(), nullptr);
        navigation->setViewControllers({root}, false);
        testsupport::pump();
    }
}

// Refreshing the session ---------------------------------------------------------------------------

class RefreshTest : public CommunityTabBarControllerTest {
protected:
    // Shared through a shared_ptr so a completion that runs after the bar is released still writes
    // where the test reads.
    struct Reported {
        int calls = 0;
        std::optional<std::string> url;
        std::optional<platform::Error> error;
    };
    // Copies the shared pointer into the lambda; each call bumps the count and overwrites the last
    // url and error.
    std::function<void(std::optional<std::string>, std::optional<platform::Error>)> recorder() {
        return [reported = reported](std::optional<std::string> url, std::optional<platform::Error> error) {
            ++reported->calls;
            reported->url = std::move(url);
            reported->error = std::move(error);
        };
    }
    std::shared_ptr<Reported> reported = std::make_shared<Reported>();
};

TEST_F(RefreshTest, NothingHappensWithoutAUserARefreshableFirstTabOrCredentials) {
    struct Case {
        const char* name;
        bool signedIn;
        bool credentials;
        bool plainFirstTab;
    } cases[] = {
        {"nobody signed in", false, true, false},
        {"no credentials", true, false, false},
        {"first tab is no community screen", true, true, true},
    };
    // No case pushes the bar; each checks that the refresh never reaches the tab's model and the
    // completion never runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts->user = c.signedIn ? hybridtest::makeAccount() : nullptr;
        // Signed in but with the credentials cleared.
        if (accounts->user && !c.credentials) accounts->user->setCredentials(nullptr);
        tabBar = CommunityTabBarController::create();
        auto tab = FakeTab::make(kStart);
        tab->loadViewIfNeeded();
        // With a plain first tab, the community tab second is not used to refresh.
        if (c.plainFirstTab) tabBar->setViewControllers({platform::ui::ViewController::create(), tab});
        else tabBar->setViewControllers({tab});
        tabBar->refreshUserCredentials(url(kStart), recorder());
        testsupport::pump();
        EXPECT_TRUE(tab->model->refreshedWith.empty());
        EXPECT_EQ(reported->calls, 0);
    }
}

TEST_F(RefreshTest, ASuccessReloadsEveryLoadedTabAndReportsThePage) {
    signIn();
    // Three community tabs and a plain one; `build` loads the first.
    build({kStart, "https://community.example.test/s/b", "https://community.example.test/s/c"}, true);
    // The second tab is loaded too; the third stays unloaded.
    tabs[1]->loadViewIfNeeded();
    tabs[1]->page = browsed(1);
    tabs[0]->page = browsed(1);

    // The path holds "%2F"; the reported URL keeps it while the tabs get it decoded.
    tabBar->refreshUserCredentials(url("https://community.example.test/s/topic%2F1"), recorder());
    // Only the first tab's model is asked, with the signed-in user's credentials.
    ASSERT_EQ(tabs[0]->model->refreshedWith.size(), 1u);
    EXPECT_EQ(tabs[0]->model->refreshedWith.front(), accounts->user->credentials());
    EXPECT_TRUE(tabs[1]->model->refreshedWith.empty()) << "only the first tab refreshes the session";

    // Completes the first tab's pending refresh with a success.
    tabs[0]->model->pendingRefresh(platform::veltrane::VQAuthSuccess{accounts->user, {}});
    // The handling after a success is dispatched, so nothing is reported before the pump.
    EXPECT_EQ(reported->calls, 0) << "the rest runs on the main queue";
    testsupport::pump();

    for (std::size_t i : {0u, 1u}) {
        ASSERT_EQ(tabs[i]->model->handled.size(), 1u) << "tab " << i + 1;
        // Each loaded tab is handed the decoded URL, e.g. "topic%2F1" becomes "topic/1".
        EXPECT_EQ(tabs[i]->model->handled.front().url, "https://community.example.test/s/topic/1");
        EXPECT_TRUE(tabs[i]->model->handled.front().success);
        testsupport::pump();
        // A further pump loads the request the model returned into the tab's web view.
        EXPECT_EQ(tabs[i]->page->url()->absoluteString(), "about:blank") << "the request the model gave is loaded";
    }
    EXPECT_TRUE(tabs[2]->model->handled.empty()) << "a tab never shown loads its start page when first shown";
    EXPECT_EQ(reported->calls, 1);
    // The completion gets the URL exactly as passed, still encoded.
    EXPECT_EQ(reported->url, "https://community.example.test/s/topic%2F1");
    EXPECT_EQ(reported->error, std::nullopt);
}

TEST_F(RefreshTest, AFailureReachesEveryLoadedTabAndTheCompletion) {
    signIn();
    build({kStart, "https://community.example.test/s/b"});
    tabs[1]->loadViewIfNeeded();
    // No URL: the completion should report none back.
    tabBar->refreshUserCredentials(std::nullopt, recorder());
    // Completes the pending refresh with a refresh failure that wraps another error.
    tabs[0]->model->pendingRefresh(std::unexpected(platform::veltrane::UserAccountManagerError::refreshFailed(
        platform::Error("VQOAuthErrorDomain", 4))));
    testsupport::pump();

    for (std::size_t i : {0u, 1u}) {
        ASSERT_EQ(tabs[i]->model->handled.size(), 1u);
        // Each loaded tab learns of the failure.
        EXPECT_FALSE(tabs[i]->model->handled.front().success);
    }
    EXPECT_EQ(reported->calls, 1);
    EXPECT_EQ(reported->url, std::nullopt);
    ASSERT_TRUE(reported->error.has_value());
    // The completion gets the outer user-account-manager error, not the wrapped one.
    EXPECT_EQ(reported->error->domain, "VQUserAccountManagerErrorDomain");
}

TEST_F(RefreshTest, TheCompletionStillComesWhenTheTabBarIsGone) {
    signIn();
    // A bar that is never pushed; only its first tab's model is involved.
    tabBar = CommunityTabBarController::create();
    auto tab = FakeTab::make(kStart);
    tab->loadViewIfNeeded();
    tabBar->setViewControllers({tab});
    tabBar->refreshUserCredentials(url(kStart), recorder());
    // Releases the bar before the pending refresh completes.
    tabBar.reset();
    tab->model->pendingRefresh(platform::veltrane::VQAuthSuccess{accounts->user, {}});
    testsupport::pump();
    // No tab handles the result once the bar is gone, yet the completion runs once with the URL
    // passed in.
    EXPECT_TRUE(tab->model->handled.empty());
    EXPECT_EQ(reported->calls, 1);
    EXPECT_EQ(reported->url, kStart);
}

} // namespace
