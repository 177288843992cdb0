/*
 * Drives SharedCookieBrowserViewController through its on-screen controls against a loopback HTTPS
 * server that sets a session cookie and reports pages back as titles. The fixture's installContext
 * rewrites the Info.plist navigation-bar colour and registers the hybrid resources again. show
 * then builds a fresh root, navigation controller and window and pushes the browser onto them, and
 * loaded polls until the web view has finished a page. TearDown clears the storyboard and nib
 * registries and the open-URL responder that openFromMenu sets, so no test sees another's setup.
 * The tests cover the lock icon, title and subtitle, back and forward, colours, the cookie, the
 * menu, closing, and the browser pushed from community screens under each kind of root.
 */
#include "VellicorApp/Hybrid/SharedCookieBrowserViewController.hpp"

#include "VellicorApp/Hybrid/CommunityScreenMaking.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Interface/CommunityTabBarController.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"
#include "tests/support/TestSupport.hpp"

#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/WebViewConfiguration.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Url;
using platform::ui::AlertController;
using platform::ui::Application;
using platform::ui::Color;
using platform::ui::NavigationController;
using platform::ui::StatusBarStyle;
using platform::web::WebView;

namespace {

// Calls value() on the parse result, so each test address must parse, including the scheme-less
// case in the lock test.
Url browserUrl(std::string_view text) { return Url::parse(text).value(); }

/// A loopback community: "/s/" sets the session cookie, "/echo" shows the
/// cookies it received as its title, "/untitled" has no title.
class Community {
public:
    Community() {
        // The cookie has Path=/, so every later request to this host carries it, which the cookie
        // test reads back through /echo.
        server.server().Get("/s/", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "sid=session-value; Path=/; Secure; HttpOnly");
            response.set_content("<html><head><title>Community</title></head></html>", "text/html");
        });
        // The Cookie header the request carried becomes the page title, so a test reads the
        // cookies sent through the web view's title or the title label.
        server.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<html><head><title>cookies:" + request.get_header_value("Cookie") + "</title></head></html>",
                                 "text/html");
        });
        // No title element, so the browser's header has to fall back to the address.
        server.server().Get("/untitled", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>plain</body></html>", "text/html");
        });
        server.server().Get("/second", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>Second</title></head></html>", "text/html");
        });
        // Matches any path under /s/ with at least one more character, such as /s/one or /s/tab3,
        // and titles the page with its path; the bare /s/ path is served by the cookie route
        // above.
        server.server().Get(R"(/s/.+)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<html><head><title>" + request.path + "</title></head></html>", "text/html");
        });
        server.routeHost();
    }
    // Gives an address on the loopback server for a path.
    Url at(std::string_view path) const { return server.url(path); }

    // Members are built before the constructor body runs, so the routes above are added to a
    // server that already exists.
    testsupport::LoopbackHttpsServer server;
};

class SharedCookieBrowserTest : public apptest::AppTest {
protected:
    // The registries and the open-URL responder are reset before the base TearDown, which runs
    // last.
    void TearDown() override {
        platform::ui::Storyboard::resetRegistry();
        platform::ui::Nib::resetRegistry();
        Application::shared().setOpenURLResponder(nullptr);
        apptest::AppTest::TearDown();
    }

    /// A context whose Info.plist has the navigation-bar colour (none: no colour keys).
    void installContext(std::optional<std::string> barColor) {
        // Both colour keys are erased first, so only NavBarTrueColor can set the colour, and a
        // std::nullopt leaves the plist with no colour key at all, which is the "no colour" case.
        apptest::installContext([barColor](platform::Json& info) {
            info.erase("LoginViewNavBarColor");
            info.erase("NavBarTrueColor");
            if (barColor) info["NavBarTrueColor"] = *barColor;
        });
        platform::ui::Storyboard::resetRegistry();
        registerHybridResources();
    }

    /// The browser for an address, pushed on a navigation stack in a window.
    std::shared_ptr<SharedCookieBrowserViewController> show(std::optional<Url> address) {
        // The address is assigned before the browser is pushed and the run loop pumped, which is
        // when its view comes on screen.
        auto browser = SharedCookieBrowserViewController::instantiate();
        browser->url = std::move(address);
        // Each call replaces the fixture's root, navigation and window, so the loops that call
        // show once per case drop the previous browser's stack.
        root = platform::ui::makeController<platform::ui::ViewController>();
        navigation = NavigationController::create(root);
        window = platform::ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->push(browser, false);
        testsupport::pump();
        return browser;
    }

    // The null check on the web view comes first; the result is false if waitUntil gives up before
    // a URL is set and loading has stopped.
    static bool loaded(const SharedCookieBrowserViewController& browser) {
        return testsupport::waitUntil([&] {
            const auto web = browser.webView();
            return web && web->url() && !web->isLoading();
        });
    }

    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};

// The lock is checked straight after show without waiting for a page, so its state comes from the
// address alone: an https scheme in either case shows it, while http or no scheme hides it.
// Nothing is served on port 1.
TEST_F(SharedCookieBrowserTest, TheLockShowsForSecureAddressesOnly) {
    installContext("#0B2F5A");
    const struct {
        const char* address;
        bool secure;
    } cases[] = {
        {"https://127.0.0.1:1/s/", true},
        {"HTTPS://127.0.0.1:1/s/", true},
        {"http://127.0.0.1:1/s/", false},
        {"127.0.0.1/s/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto browser = show(browserUrl(c.address));
        ASSERT_TRUE(browser->secureIcon());
        EXPECT_EQ(browser->secureIcon()->isHidden, !c.secure);
    }
    // Without an address nothing loads and the lock keeps its storyboard state.
    const auto browser = show(std::nullopt);
    EXPECT_FALSE(browser->secureIcon()->isHidden);
    EXPECT_FALSE(browser->webView()->isLoading());
    EXPECT_FALSE(browser->webView()->url());
}

TEST_F(SharedCookieBrowserTest, TheHeaderShowsTheTitleOrElseTheAddress) {
    installContext("#0B2F5A");
    Community community;
    // /untitled has no title, so both labels show the full address.
    const auto browser = show(community.at("/untitled"));
    ASSERT_TRUE(loaded(*browser));
    EXPECT_EQ(browser->titleLabel()->text, community.at("/untitled").absoluteString());
    EXPECT_EQ(browser->subtitleLabel()->text, community.at("/untitled").absoluteString());

    // The labels update only once the followed page has loaded, hence the wait on the title label.
    browser->webView()->followLink(community.at("/second"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->titleLabel()->text == "Second"; }));
    EXPECT_EQ(browser->subtitleLabel()->text, community.at("/second").absoluteString());
}

TEST_F(SharedCookieBrowserTest, BackAndForwardFollowTheHistory) {
    installContext("#0B2F5A");
    Community community;
    const auto browser = show(community.at("/untitled"));
    ASSERT_TRUE(loaded(*browser));
    // On the first page there is no history in either direction.
    EXPECT_FALSE(browser->backButton()->isEnabled);
    EXPECT_FALSE(browser->forwardButton()->isEnabled);

    browser->webView()->followLink(community.at("/second"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->webView()->title() == "Second"; }));
    EXPECT_TRUE(browser->backButton()->isEnabled);
    EXPECT_FALSE(browser->forwardButton()->isEnabled);

    // The buttons change only after the navigation finishes, so the test waits for forward to turn
    // on before checking back and the URL.
    browser->backButton()->sendActions(platform::ui::ControlEvent::touchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->forwardButton()->isEnabled; }));
    EXPECT_FALSE(browser->backButton()->isEnabled);
    EXPECT_EQ(browser->webView()->url(), community.at("/untitled"));

    browser->forwardButton()->sendActions(platform::ui::ControlEvent::touchUpInside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->backButton()->isEnabled; }));
    EXPECT_EQ(browser->webView()->url(), community.at("/second"));
}

// A dark bar colour gives white controls and light status-bar content, a bright one gives black
// controls and dark content, and no colour gives no tint and the default style. Each case installs
// its own context before show, so the browser reads that case's plist.
TEST_F(SharedCookieBrowserTest, ControlsTakeTheBarColourAndItsContrast) {
    const struct {
        const char* name;
        std::optional<std::string> barColor;
        std::optional<Color> contrast;
        StatusBarStyle statusBar;
    } cases[] = {
        {"dark colour", "#0B2F5A", Color::white(), StatusBarStyle::lightContent},
        {"bright colour", "#F5F5F5", Color::black(), StatusBarStyle::darkContent},
        {"no colour", std::nullopt, std::nullopt, StatusBarStyle::defaultStyle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installContext(c.barColor);
        const auto browser = show(std::nullopt);
        EXPECT_EQ(browser->preferredStatusBarStyle(), c.statusBar);
        // The bar has a tint exactly when a colour key was written.
        EXPECT_EQ(browser->webViewControlsBar()->barTintColor.has_value(), c.barColor.has_value());
        // Every label, icon and button, and the two bar buttons below, share the one contrast
        // colour, or have none when there is no bar colour.
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::ui::View>>{
                 browser->titleLabel(), browser->subtitleLabel(), browser->secureIcon(), browser->backButton(),
                 browser->forwardButton()}) {
            EXPECT_EQ(view->tintColor, c.contrast) << view->typeName();
        }
        EXPECT_EQ(browser->closeBarButton()->tintColor, c.contrast);
        EXPECT_EQ(browser->menuBarButton()->tintColor, c.contrast);
    }
}

TEST_F(SharedCookieBrowserTest, TheCommunitySessionCookieGoesWithTheBrowsersRequests) {
    installContext("#0B2F5A");
    Community community;
    // A community web view (the default data store) receives the session cookie.
    auto communityView = WebView::create({}, platform::web::WebViewConfiguration::create());
    communityView->load(platform::HttpRequest(community.at("/s/")));
    // Waiting until the title has arrived and loading has stopped means the Set-Cookie response
    // has been received before the browser is shown.
    ASSERT_TRUE(testsupport::waitUntil([&] { return communityView->title() == "Community" && !communityView->isLoading(); }));

    const auto browser = show(community.at("/echo"));
    ASSERT_TRUE(loaded(*browser));
    // /echo writes the Cookie header into its title, so this shows the browser's own request
    // carried the session cookie the other view received.
    EXPECT_EQ(browser->webView()->title(), "cookies:sid=session-value");
    EXPECT_EQ(browser->titleLabel()->text, "cookies:sid=session-value");
}

/// Taps the menu and its first action, with the system opening outside
/// addresses or refusing them; the addresses handed to the system meanwhile.
std::vector<std::string> openFromMenu(SharedCookieBrowserViewController& browser, bool systemOpens) {
    // The responder decides whether the system accepts each address; openedURLs records every
    // address handed over either way, as the refused case in the menu test relies on.
    Application::shared().setOpenURLResponder([systemOpens](const Url&) { return systemOpens; });
    // Only addresses handed over after this point are returned, so earlier calls in the same test
    // do not count.
    const auto openedBefore = Application::shared().openedURLs().size();
    EXPECT_TRUE(browser.menuBarButton()->simulateTap());
    testsupport::pump();
    const auto sheet = std::dynamic_pointer_cast<AlertController>(browser.presentedViewController());
    // Without a sheet the call records a failure and returns an empty list, so the caller's
    // comparison also fails instead of dereferencing null.
    if (!sheet) {
        ADD_FAILURE() << "no action sheet";
        return {};
    }
    EXPECT_EQ(sheet->preferredStyle(), AlertController::Style::actionSheet);
    EXPECT_FALSE(sheet->title);
    EXPECT_FALSE(sheet->message);
    // The sheet has exactly two actions, the cancel action last; the first is the one that sends
    // the page outside.
    EXPECT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions().back()->style(), platform::ui::AlertAction::Style::cancel);
    EXPECT_TRUE(sheet->simulateTapAction(sheet->actions().front()->title()));
    // Time is advanced and the run loop pumped so that the action's handler and the open request
    // have both run before openedURLs is read.
    testsupport::advance(1);
    testsupport::pump();
    std::vector<std::string> opened;
    const auto& all = Application::shared().openedURLs();
    for (auto i = openedBefore; i < all.size(); ++i) opened.push_back(all[i].url.absoluteString());
    return opened;
}

TEST_F(SharedCookieBrowserTest, TheMenuOpensThePageShownOutside) {
    installContext("#0B2F5A");
    Community community;
    const auto browser = show(community.at("/untitled"));
    ASSERT_TRUE(loaded(*browser));
    // The error log count is taken as a baseline, because log texts from earlier in the run are
    // still present.
    const auto errorsBefore = instrtest::logTexts("ERROR", "SharedCookieBrowserViewController").size();
    // Builds the one-address list the menu is expected to have handed over for a path.
    const auto only = [&](std::string_view path) { return std::vector{community.at(path).absoluteString()}; };

    EXPECT_EQ(openFromMenu(*browser, true), only("/untitled")) << "the first page";

    // After following a link inside, the menu speaks of the page on screen,
    // not of the one the browser was opened with.
    browser->webView()->followLink(community.at("/second"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->webView()->title() == "Second"; }));
    // The refused open still returns its address, and the browser logs exactly one error with the
    // text below.
    EXPECT_EQ(openFromMenu(*browser, false), only("/second")) << "a followed link";
    EXPECT_EQ(instrtest::logTexts("ERROR", "SharedCookieBrowserViewController").size(), errorsBefore + 1);
    EXPECT_EQ(instrtest::logTexts("ERROR", "SharedCookieBrowserViewController").back(),
              "Failed to load URL in an external browser.");

    // Going back is driven through the handler itself rather than the button.
    browser->backButtonTapped();
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser->webView()->url() == community.at("/untitled"); }));
    // A successful open logs no error, so the count stays one above the baseline.
    EXPECT_EQ(openFromMenu(*browser, true), only("/untitled")) << "back again";
    EXPECT_EQ(instrtest::logTexts("ERROR", "SharedCookieBrowserViewController").size(), errorsBefore + 1);
}

TEST_F(SharedCookieBrowserTest, TheMenuOpensNothingWithoutAnAddress) {
    installContext("#0B2F5A");
    const auto browser = show(std::nullopt);
    // With no address, the first action hands nothing to the system.
    EXPECT_TRUE(openFromMenu(*browser, true).empty());
}

TEST_F(SharedCookieBrowserTest, CloseLeavesTheNavigationStack) {
    installContext("#0B2F5A");
    const auto browser = show(std::nullopt);
    // The stack holds the root and the browser.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    ASSERT_TRUE(browser->closeBarButton()->simulateTap());
    testsupport::advance(1);
    testsupport::pump();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

/// A community screen on the page `address`, as the tab bar and the app's
/// single screen hold one.
std::shared_ptr<CommunityHybridViewController> communityScreen(const Url& address) {
    auto config = platform::veltrane::VQHybridViewConfig::create(platform::Json::object());
    config->setUnauthenticatedStartPage(address.absoluteString());
    config->setStartPage(address.absoluteString());
    return makeCommunityScreen(std::move(config));
}

// For each root the browser is opened from a community screen's cookie link, must show its close
// and menu in a visible bar, follow the history back, present one sheet however often the menu is
// tapped, and on close return the app's stack to the root with its bar hidden or shown as before.
// The first three roots are tab bars that hide the app's bar; the single screen does not.
TEST_F(SharedCookieBrowserTest, OverEveryRootTheBrowserShowsItsBarGoesBackAndCloses) {
    installContext("#0B2F5A");
    registerInterfaceResources();
    Community community;
    struct Root {
        std::shared_ptr<platform::ui::ViewController> root;
        /// The community screen whose cookie link opens the browser.
        std::shared_ptr<CommunityHybridViewController> screen;
    };
    const struct {
        const char* name;
        std::function<Root()> make;
        /// Whether the root hides the app's navigation bar while it is on top.
        bool rootHidesBar;
    } cases[] = {
        {"the tab bar",
         [&] {
             auto tabs = CommunityTabBarController::create();
             auto first = communityScreen(community.at("/s/one"));
             tabs->setViewControllers({first, communityScreen(community.at("/s/two"))});
             // The first tab is selected by default, so its screen is the one on screen.
             return Root{tabs, first};
         },
         true},
        {"the tab bar, its second tab selected",
         [&] {
             auto tabs = CommunityTabBarController::create();
             auto second = communityScreen(community.at("/s/two"));
             tabs->setViewControllers({communityScreen(community.at("/s/one")), second});
             tabs->setSelectedIndex(1);
             return Root{tabs, second};
         },
         true},
        {"the tab bar, a tab under More selected",
         [&] {
             auto tabs = CommunityTabBarController::create();
             std::vector<std::shared_ptr<platform::ui::ViewController>> list;
             // Six tabs are set and the last, at index 5, is selected, which is the case of a tab
             // under More, so the screen's stack is the More list's rather than the app's.
             for (int index = 1; index <= 6; ++index) {
                 list.push_back(communityScreen(community.at("/s/tab" + std::to_string(index))));
             }
             tabs->setViewControllers(list);
             tabs->setSelectedIndex(5);
             return Root{tabs, std::dynamic_pointer_cast<CommunityHybridViewController>(list.back())};
         },
         true},
        {"the single community screen",
         [&] {
             auto screen = communityScreen(community.at("/s/one"));
             return Root{screen, screen};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = c.make();
        // Each case builds its own navigation and window around its root, and Window::resetAll at
        // the end of the loop clears them before the next case.
        navigation = NavigationController::create(made.root);
        window = platform::ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        testsupport::pump();
        ASSERT_EQ(navigation->isNavigationBarHidden(), c.rootHidesBar);

        // The stack the screen is in: the app's, or the tab bar's More list.
        const auto stack = made.screen->navigationController();
        ASSERT_TRUE(stack);
        // ignoreOutcome discards the outcome; the browser is pushed only once time advances, so
        // the top of the stack is read after the advance.
        made.screen->loadURLCookieSupport(community.at("/untitled"), true, ignoreOutcome);
        testsupport::advance(1);
        const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(stack->topViewController());
        ASSERT_TRUE(browser) << "pushed on the screen's stack";
        ASSERT_TRUE(loaded(*browser));
        // The bar is checked on the stack holding the browser, which for the More case is not the
        // app's.
        EXPECT_FALSE(stack->isNavigationBarHidden()) << "the browser's close and menu are in the bar";
        // ScreenDump finds views by their identifiers, showing that close and menu are actually on
        // screen.
        EXPECT_TRUE(platform::ui::ScreenDump::findView("SharedCookieBrowser.close"));
        EXPECT_TRUE(platform::ui::ScreenDump::findView("SharedCookieBrowser.menu"));

        // Back follows the page history.
        browser->webView()->followLink(community.at("/second"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return browser->backButton()->isEnabled; }));
        EXPECT_TRUE(platform::ui::ScreenDump::tap("SharedCookieBrowser.back"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return browser->webView()->url() == community.at("/untitled"); }));

        // The menu opens over the browser, once however often it is tapped.
        EXPECT_TRUE(platform::ui::ScreenDump::tap("SharedCookieBrowser.menu"));
        // A second tap goes straight to the handler while the first sheet is up; the checks below
        // require that it did not stack a second presentation on the sheet.
        browser->menuButtonTapped();
        testsupport::advance(1);
        const auto sheet = std::dynamic_pointer_cast<AlertController>(browser->presentedViewController());
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(sheet->presentedViewController());
        // The sheet is dismissed before close is tapped.
        browser->dismiss(false);
        testsupport::advance(1);

        // Close takes the user back to the root, which hides the bar again where it did.
        EXPECT_TRUE(platform::ui::ScreenDump::tap("SharedCookieBrowser.close"));
        testsupport::advance(1);
        EXPECT_NE(stack->topViewController(), browser);
        // Whichever stack held the browser, the app's own stack ends with only the root.
        EXPECT_EQ(navigation->viewControllers(), std::vector{made.root});
        EXPECT_EQ(navigation->isNavigationBarHidden(), c.rootHidesBar);
        platform::ui::Window::resetAll();
    }
}

} // namespace
