// The tab bar with real community screens over the loopback community: the
// web app bootstraps with three menu items, the tab-bar step pushes the bar
// around the loaded screen and, for a signed-in user, tabs 2 and 3 load their
// pages over HTTPS through the community's front door.

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Hybrid/CommunityHybridViewController.hpp"
#include "VellicorApp/Hybrid/CommunityScreenMaking.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Interface/CommunityTabBarController.hpp"
#include "VellicorApp/Interface/TabBarExperienceCoordinator.hpp"
#include "tests/Interface/TabBarTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/ScreenDump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vellicor;

namespace {

using tabbartest::settled;
using tabbartest::threeMenuItems;

/// The app's UI step as far as the tab bar goes: on the bootstrap it runs the
/// tab-bar step with the page's data, and keeps the step while it runs.
class BootstrapFlow : public CommunityViewControllerDelegate {
public:
    explicit BootstrapFlow(std::shared_ptr<platform::ui::NavigationController> navigation)
        : navigation_(std::move(navigation)) {}

    // A bootstrap without metadata is ignored. Otherwise the tab-bar step is built from the
    // navigation controller, the loaded screen and the metadata, then started.
    void webAppDidBootstrap(const std::shared_ptr<CommunityViewControllable>& screen,
                            const std::optional<platform::Json>& metadataResponse) override {
        if (!metadataResponse) return;
        step = TabBarExperienceCoordinator::create(navigation_, screen, *metadataResponse);
        // The completion records the outcome (nullopt on success) and releases the step. Until
        // then, step keeps the coordinator alive.
        step->start([this](const std::optional<FlowCoordinatorError>& error) {
            completions.push_back(error);
            step.reset();
        });
    }
    void webAppDidLoadPage(const std::shared_ptr<CommunityViewControllable>&) override {}

    std::shared_ptr<TabBarExperienceCoordinator> step;
    std::vector<std::optional<FlowCoordinatorError>> completions;

private:
    std::shared_ptr<platform::ui::NavigationController> navigation_;
};

class TabBarLoopbackTest : public tabbartest::TabBarLoopbackFixture {
protected:
    // The flow, with any step still running, and the screen are released before the base fixture's
    // teardown runs.
    void TearDown() override {
        flow.reset();
        screen.reset();
        TabBarLoopbackFixture::TearDown();
    }

    // Counts requests whose path matches exactly, so "/s/tab2" and "/s/tab20" are counted apart.
    std::size_t requestsFor(const std::string& path) const {
        const auto requests = server.requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return request.path == path; }));
    }

    /// The app's first screen loads and its web app bootstraps with three
    /// menu items: the tab bar the step pushed (null when there is none).
    std::shared_ptr<CommunityTabBarController> bootstrapThreeTabs() {
        flow = std::make_shared<BootstrapFlow>(navigation);
        screen = makeCommunityScreen(appConfig(context->appMode()));
        screen->setHybridAppDelegate(flow);
        screen->loadViewIfNeeded();
        // Returns null when the first page does not settle, so callers stop on their ASSERT_NE.
        if (!settled({screen->webView()})) return nullptr;
        // Posts the same bootstrap message as the web app, then pumps queued work so the step can
        // push the tab bar.
        screen->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", threeMenuItems()}});
        testsupport::pump();
        return std::dynamic_pointer_cast<CommunityTabBarController>(navigation->topViewController());
    }

    std::shared_ptr<BootstrapFlow> flow;
    std::shared_ptr<CommunityHybridViewController> screen;
};

// Splits on newlines; a trailing newline adds no empty final entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

TEST_F(TabBarLoopbackTest, ABootstrapWithThreeMenuItemsPushesTheBarAndLoadsTheOtherTabsSignedIn) {
    // Setting a user makes this a signed-in run, which is what preloads the other tabs.
    accounts->user = communitytest::makeUser();
    flow = std::make_shared<BootstrapFlow>(navigation);
    screen = makeCommunityScreen(appConfig(context->appMode()));
    screen->setHybridAppDelegate(flow);
    // The app's UI step loads the screen without pushing it.
    screen->loadViewIfNeeded();
    ASSERT_TRUE(settled({screen->webView()}));
    ASSERT_EQ(screen->webView()->title(), "/s/");

    screen->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", threeMenuItems()}});
    testsupport::pump();
    // Exactly one completion, and it carries no error.
    ASSERT_EQ(flow->completions.size(), 1u);
    EXPECT_EQ(flow->completions.front(), std::nullopt);
    auto tabBar = std::dynamic_pointer_cast<CommunityTabBarController>(navigation->topViewController());
    ASSERT_NE(tabBar, nullptr);
    const auto& tabs = tabBar->viewControllers();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0], screen) << "the loaded screen is the first tab, not loaded again";

    std::vector<std::shared_ptr<platform::web::WebView>> webViews;
    for (const auto& tab : tabs) {
        auto community = std::dynamic_pointer_cast<CommunityHybridViewController>(tab);
        ASSERT_NE(community, nullptr);
        ASSERT_TRUE(community->isViewLoaded()) << "preloaded";
        webViews.push_back(community->webView());
    }
    ASSERT_TRUE(settled(webViews));
    EXPECT_EQ(webViews[0]->title(), "/s/");
    EXPECT_EQ(webViews[1]->title(), "/s/tab2");
    EXPECT_EQ(webViews[2]->title(), "/s/tab3");
    // One request for the first page, none for a first-tab page, and one each for tabs 2 and 3.
    // Each of the three screens also makes one front-door request.
    EXPECT_EQ(requestsFor("/s/"), 1u);
    EXPECT_EQ(requestsFor("/s/tab1"), 0u) << "the first tab keeps its page";
    EXPECT_EQ(requestsFor("/s/tab2"), 1u);
    EXPECT_EQ(requestsFor("/s/tab3"), 1u);
    EXPECT_EQ(requestsFor("/gate/entry.vx"), 3u) << "each screen enters through the front door";

    // The first six lines must match the expected tree exactly. The tab buttons and the web view
    // are found by line ending, wherever they appear further down.
    const auto dump = lines(platform::ui::ScreenDump::render());
    const std::vector<std::string> tree = {
        "Window level=0 key",
        "  NavigationController",
        "    CommunityTabBarController [top]",
        "      CommunityHybridViewController tab=\"Tab 1\" [selected]",
        "      CommunityHybridViewController \"Tab 2\" tab=\"Tab 2\"",
        "      CommunityHybridViewController \"Tab 3\" tab=\"Tab 3\"",
    };
    // Guarantees the dump is long enough for the prefix slice taken on the next line.
    ASSERT_GE(dump.size(), tree.size());
    EXPECT_EQ(std::vector<std::string>(dump.begin(), dump.begin() + static_cast<std::ptrdiff_t>(tree.size())), tree);
    for (const auto* button : {"TabBarButton \"Tab 1\" selected image=system:square.fill",
                               "TabBarButton \"Tab 2\" image=system:square.fill",
                               "TabBarButton \"Tab 3\" image=system:square.fill",
                               "WebView url=https://community.example.test/s/ title=\"/s/\""}) {
        EXPECT_TRUE(std::ranges::any_of(dump, [&](const auto& line) { return line.ends_with(button); })) << button;
    }

    // The user moves to the second tab: its page is there already.
    ASSERT_TRUE(tabBar->simulateTapOnTab(1));
    ASSERT_TRUE(settled(webViews));
    // Still one request for tab 2, so selecting the tab did not load its page again.
    EXPECT_EQ(requestsFor("/s/tab2"), 1u);
    const auto after = lines(platform::ui::ScreenDump::render());
    EXPECT_TRUE(std::ranges::any_of(after, [](const auto& line) {
        return line.ends_with("WebView url=https://community.example.test/s/tab2 title=\"/s/tab2\"");
    }));
    EXPECT_TRUE(std::ranges::any_of(
        after, [](const auto& line) { return line.ends_with("CommunityHybridViewController \"Tab 2\" tab=\"Tab 2\" [selected]"); }));
}

// Signed out, tabs 2 and 3 are not loaded after the bootstrap. Tapping tab 3 loads only its own
// page. No front-door request is made at all, not even for the first screen.
TEST_F(TabBarLoopbackTest, SignedOutTheOtherTabsWaitUntilTheyAreShown) {
    const auto tabBar = bootstrapThreeTabs();
    ASSERT_NE(tabBar, nullptr);
    EXPECT_FALSE(tabBar->viewControllers()[1]->isViewLoaded());
    EXPECT_FALSE(tabBar->viewControllers()[2]->isViewLoaded());

    ASSERT_TRUE(tabBar->simulateTapOnTab(2));
    auto third = std::dynamic_pointer_cast<CommunityHybridViewController>(tabBar->viewControllers()[2]);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(settled({screen->webView(), third->webView()}));
    EXPECT_EQ(third->webView()->title(), "/s/tab3");
    EXPECT_EQ(requestsFor("/s/tab2"), 0u);
    EXPECT_EQ(requestsFor("/gate/entry.vx"), 0u);
}

// The user selects a tab whose web app has not loaded yet, and a link the
// tab loads in its web view arrives: it waits for that tab's web app and then
// loads there, instead of being logged and lost.
TEST_F(TabBarLoopbackTest, ALinkForATabWhoseWebAppHasNotLoadedLoadsThereOnceItHas) {
    // Managed URLs list only the forum host, and the loopback server also answers for that host,
    // so pages on it can load.
    context->setManagedURLs(std::make_shared<BundleManagedURLs>(
        std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{},
        std::vector<std::string>{"https://forum.example.test/"}, "InAppBrowser"));
    server.routeHost("forum.example.test");
    const auto tabBar = bootstrapThreeTabs();
    ASSERT_NE(tabBar, nullptr);

    ASSERT_TRUE(tabBar->simulateTapOnTab(2));
    auto third = std::dynamic_pointer_cast<CommunityHybridViewController>(tabBar->viewControllers()[2]);
    ASSERT_NE(third, nullptr);
    // Tab 3 is selected but still only initialized, so a link for it has to wait.
    ASSERT_EQ(third->state(), State::initialized);
    tabBar->openURL(*platform::Url::parse("https://forum.example.test/s/thread"), ignoreOutcome);
    ASSERT_TRUE(settled({screen->webView(), third->webView()}));
    EXPECT_EQ(third->webView()->title(), "/s/tab3") << "the tab's own page loads first";
    // Opening the link keeps tab 3 selected.
    EXPECT_EQ(tabBar->selectedIndex(), 2u);

    // An empty bootstrap from tab 3's web app is what lets the waiting link load in that tab.
    third->webView()->postScriptMessage("webAppEventBootstrapDone", {{"data", platform::Json::object()}});
    testsupport::pump();
    ASSERT_TRUE(settled({screen->webView(), third->webView()}));
    ASSERT_TRUE(third->webView()->url());
    EXPECT_EQ(third->webView()->url()->absoluteString(), "https://forum.example.test/s/thread");
    EXPECT_EQ(third->webView()->title(), "/s/thread");
    EXPECT_EQ(screen->webView()->title(), "/s/") << "the first tab keeps its page";
    // No INFO line may contain "Cannot load URL", which shows the link was not dropped.
    for (const auto& line : apptest::appLogTexts("INFO")) EXPECT_EQ(line.find("Cannot load URL"), std::string::npos);
}

} // namespace
