/*
 * Tests how URLRequestWebLoadable routes a link: into the screen's web view, into a shared-cookie
 * browser, out to the system, or into an in-app Safari fall-back. A fake community screen combines
 * the loadable with a web view whose navigations are recorded and cancelled. The fixture installs
 * managed-URL rules and puts the screen at the root of a navigation stack in a key window. It also
 * offers a reader for the screen's log lines written since a mark. Each test collects outcomes
 * through outcometest::Answers as "shown" or "refused". It pumps and advances the test clock so
 * that presentations and their animations finish before it checks anything.
 */
#include "VellicorApp/Hybrid/URLRequestWebLoadable.hpp"

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Hybrid/SharedCookieBrowserViewController.hpp"
#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/Hybrid/NativeEventTestSupport.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/SafariViewController.hpp"
#include "Platform/Web/WebView.hpp"
#include "Platform/Web/WebViewConfiguration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vellicor;
using platform::Url;
using platform::ui::Application;
using platform::ui::ModalPresentationStyle;
using platform::ui::NavigationController;
using platform::web::SafariViewController;

namespace {

// Parses a text the test knows to be a valid URL and takes the value without a check, so every
// case below starts from a parsed Url.
Url loadableUrl(std::string_view text) { return Url::parse(text).value(); }

/// Records every navigation its web view starts and lets none go out.
class RecordingNavigation : public platform::web::NavigationDelegate {
public:
    // Each decision stores the request and then cancels it, so the test web view never goes to the
    // network. A test can still see exactly what loadURL asked for, including its timeout.
    void decidePolicyForNavigationAction(platform::web::WebView&, const platform::web::NavigationAction& action,
                                         std::function<void(platform::web::NavigationActionPolicy)> decide) override {
        requests.push_back(action.request);
        decide(platform::web::NavigationActionPolicy::cancel);
    }
    // Holds the requests in the order they were decided; tests clear it between cases so that each
    // case counts only its own.
    std::vector<platform::HttpRequest> requests;
};

/// A community screen with a state the test sets and a web view.
class FakeScreen : public nativeeventtest::FakeScreen, public URLRequestWebLoadable {
public:
    // URLRequestWebLoadable is handed this same object as its CommunityViewControllable. It
    // therefore reads the screen's state, web view and type name from the overrides below.
    FakeScreen() : URLRequestWebLoadable(static_cast<CommunityViewControllable&>(*this)) {
        // Default member initializers run before this body, so `navigation` already exists when
        // the web view is given it as its delegate on the next line.
        webView = platform::web::WebView::create({}, platform::web::WebViewConfiguration::create());
        webView->setNavigationDelegate(navigation);
    }

    // The state the loadable checks before it loads; tests change it by writing currentState
    // directly.
    State state() const override { return currentState; }
    std::shared_ptr<platform::web::WebView> hybridAppWebView() const override { return webView; }
    // The log lines the fixture reads begin with this name followed by ": ", and logged() strips
    // that prefix.
    std::string typeName() const override { return "CommunityHybridViewController"; }

    // Starts before bootstrap, so loadURL refuses until a test moves the state on.
    State currentState = State::initialized;
    std::shared_ptr<platform::web::WebView> webView;
    std::shared_ptr<RecordingNavigation> navigation = std::make_shared<RecordingNavigation>();
};

class URLRequestWebLoadableTest : public hybridtest::HybridTest {
protected:
    // Resets the storyboard registry before the hybrid resources are registered, so each test sees
    // only these registrations; TearDown resets it again for the next test.
    void SetUp() override {
        hybridtest::HybridTest::SetUp();
        platform::ui::Storyboard::resetRegistry();
        registerHybridResources();
        // Shop links go to the external browser, partner links to the
        // shared-cookie browser; everything else has no rule.
        context->setManagedURLs(std::make_shared<BundleManagedURLs>(
            std::vector<std::string>{"https://shop.example.net/"}, std::vector<std::string>{},
            std::vector<std::string>{"https://partner.example.com"}, std::vector<std::string>{}, "WithinApp"));
        // The screen is the root of its own navigation stack in a key, visible window; a screen
        // outside any window cannot show the shared-cookie browser (see the test on a screen in no
        // window).
        screen = platform::ui::makeController<FakeScreen>();
        navigation = NavigationController::create(screen);
        window = platform::ui::Window::create();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
    void TearDown() override {
        platform::ui::Storyboard::resetRegistry();
        hybridtest::HybridTest::TearDown();
    }

    /// The screen's log messages at a level ("INFO", "WARNING", "ERROR") since
    /// the mark, each without the "CommunityHybridViewController: " that
    /// begins it (other lines are left out).
    std::vector<std::string> logged(const std::string& level) const {
        // The prefix that the screen's lines start with; lines without it are dropped.
        const std::string prefix = "CommunityHybridViewController: ";
        const auto texts = apptest::appLogTexts(level);
        // The skip is clamped to the log's length, so a level that was never marked reads from the
        // start. Example: a mark of 3 with 5 ERROR lines reads only the last 2.
        const auto skip = std::min(texts.size(), marks_.contains(level) ? marks_.at(level) : 0);
        std::vector<std::string> messages;
        for (auto it = texts.begin() + static_cast<std::ptrdiff_t>(skip); it != texts.end(); ++it) {
            // Only the screen's own lines are kept, with the prefix cut off, so tests compare bare
            // messages.
            if (it->starts_with(prefix)) messages.push_back(it->substr(prefix.size()));
        }
        return messages;
    }
    /// Forgets the log lines written so far.
    void markLog() {
        // Stores the current line count of each of the three levels; logged() skips that many
        // lines for the level.
        for (const auto* level : {"INFO", "WARNING", "ERROR"}) marks_[level] = apptest::appLogTexts(level).size();
    }

    // Null when nothing is presented or when the presented controller is not a Safari view
    // controller.
    std::shared_ptr<SafariViewController> presentedSafari() const {
        return std::dynamic_pointer_cast<SafariViewController>(screen->presentedViewController());
    }

    std::shared_ptr<FakeScreen> screen;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;

private:
    // Line count per level at the last markLog; a level with no entry counts as 0.
    std::map<std::string, std::size_t> marks_;
};

// The exact INFO message a refused loadURL writes.
constexpr const char* kNotLoaded = "Cannot load URL because web app is not yet loaded!";
// The exact ERROR message written when a failed open cannot fall back to the in-app browser.
constexpr const char* kUnsupported = "Can't initiate external URL fall back option due to unsupported URL scheme.";

// Only bootstrapped and pageLoaded load the link into the web view; the two earlier states refuse
// it and log kNotLoaded once.
TEST_F(URLRequestWebLoadableTest, LoadsInTheWebViewOnlyOnceTheWebAppHasBootstrapped) {
    const struct {
        State state;
        bool loads;
    } cases[] = {
        {State::initialized, false},
        {State::premLoad, false},
        {State::bootstrapped, true},
        {State::pageLoaded, true},
    };
    const auto link = loadableUrl("https://community.example.test/s/topic/0TO1");
    for (const auto& c : cases) {
        // Names the failing case by the numeric value of its state.
        SCOPED_TRACE(static_cast<int>(c.state));
        // Clears the recorded requests and marks the log, so each case counts only what its own
        // call did.
        screen->navigation->requests.clear();
        markLog();
        screen->currentState = c.state;
        outcometest::Answers answers;
        screen->loadURL(link, answers.handler());
        testsupport::pump();
        EXPECT_EQ(answers.heard, std::vector<std::string>{c.loads ? "shown" : "refused"});
        const auto refusals = std::ranges::count(logged("INFO"), std::string(kNotLoaded));
        if (c.loads) {
            ASSERT_EQ(screen->navigation->requests.size(), 1u);
            EXPECT_EQ(screen->navigation->requests[0].url, link);
            // The request that reaches the web view carries a 60-second timeout.
            EXPECT_EQ(screen->navigation->requests[0].timeoutInterval, 60.0);
            EXPECT_EQ(refusals, 0);
        } else {
            EXPECT_TRUE(screen->navigation->requests.empty());
            EXPECT_EQ(refusals, 1);
        }
    }
    // A refused link is not kept for later.
    screen->currentState = State::premLoad;
    // A link refused in premLoad is not queued: after the state turns to bootstrapped and pending
    // work is pumped, the web view still gets no navigation.
    screen->loadURL(link, ignoreOutcome);
    screen->currentState = State::bootstrapped;
    screen->navigation->requests.clear();
    testsupport::pump();
    EXPECT_TRUE(screen->navigation->requests.empty());
}

// Two partner links in a row leave the stack as [screen, one browser]. That browser holds the
// second URL, and both calls answer "shown".
TEST_F(URLRequestWebLoadableTest, TwoCookieLinksLeaveOneBrowserShowingTheSecond) {
    outcometest::Answers answers;
    screen->loadURLCookieSupport(loadableUrl("https://partner.example.com/a"), false, answers.handler());
    testsupport::pump();
    screen->loadURLCookieSupport(loadableUrl("https://partner.example.com/b"), false, answers.handler());
    testsupport::pump();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"shown", "shown"}));

    const auto stack = navigation->viewControllers();
    // Exactly two entries: the screen and a single browser, not one browser per link.
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], screen);
    const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(stack[1]);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url, loadableUrl("https://partner.example.com/b"));
}

// The screen was never put in a window or stack, so the browser has nowhere to go. The caller
// hears "refused", nothing is pushed or presented, and one ERROR line names the link.
TEST_F(URLRequestWebLoadableTest, ACookieLinkOfAScreenInNoWindowShowsNothingAndSaysSo) {
    const auto alone = platform::ui::makeController<FakeScreen>();
    markLog();
    outcometest::Answers answers;
    alone->loadURLCookieSupport(loadableUrl("https://partner.example.com/a"), true, answers.handler());
    testsupport::pump();
    EXPECT_EQ(answers.heard, std::vector<std::string>{"refused"});
    EXPECT_FALSE(alone->navigationController());
    EXPECT_FALSE(alone->presentedViewController());
    EXPECT_EQ(logged("ERROR"), std::vector<std::string>{"Failed to open https://partner.example.com/a in the "
                                                        "shared-cookie browser: the screen on top is not in a window"});
}

// The sheet has no stack to push onto, so the browser is wrapped in a navigation controller of its
// own and presented over the sheet.
TEST_F(URLRequestWebLoadableTest, ACookieLinkInAPageShownAsASheetOpensTheBrowserOverIt) {
    // A page opened as a sheet has no navigation stack of its own.
    const auto sheet = platform::ui::makeController<FakeScreen>();
    // Presented without animation, so one pump is enough for the sheet to be up.
    navigation->present(sheet, false);
    testsupport::pump();

    outcometest::Answers answers;
    sheet->loadURLCookieSupport(loadableUrl("https://partner.example.com/a"), false, answers.handler());
    testsupport::pump();
    EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"}) << "once the browser is presented";

    const auto stack = std::dynamic_pointer_cast<NavigationController>(sheet->presentedViewController());
    ASSERT_TRUE(stack) << "the browser comes in a stack of its own over the sheet";
    const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(stack->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url, loadableUrl("https://partner.example.com/a"));

    // Its close button takes the whole stack away, back to the sheet.
    ASSERT_FALSE(browser->navigationItem().leftBarButtonItems.empty());
    // Taps the browser's close button; pumping and advancing one step let the dismissal animation
    // finish before the checks.
    browser->navigationItem().leftBarButtonItems.front()->simulateTap();
    testsupport::pump();
    testsupport::advance(1);
    EXPECT_FALSE(sheet->presentedViewController());
    // Only the browser's stack is gone; the sheet is still presented by the screen's navigation
    // controller.
    EXPECT_EQ(navigation->presentedViewController(), sheet);
}

// The screen's stack is left as it was, holding only the screen. The browser goes to the
// controller on top, the sheet, with no ERROR line.
TEST_F(URLRequestWebLoadableTest, ACookieLinkOfAScreenUnderASheetOpensTheBrowserOverTheSheet) {
    // Pushed on the screen's own stack, the browser would stay hidden under the sheet.
    const auto sheet = platform::ui::ViewController::create();
    navigation->present(sheet, false);
    testsupport::pump();
    markLog();

    screen->loadURLCookieSupport(loadableUrl("https://partner.example.com/a"), false, ignoreOutcome);
    testsupport::pump();

    EXPECT_EQ(navigation->viewControllers(), std::vector<std::shared_ptr<platform::ui::ViewController>>{screen});
    const auto stack = std::dynamic_pointer_cast<NavigationController>(sheet->presentedViewController());
    ASSERT_TRUE(stack) << "the browser comes in a stack of its own over the sheet";
    const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(stack->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url, loadableUrl("https://partner.example.com/a"));
    EXPECT_TRUE(logged("ERROR").empty());
}

// Runs once with the tab on top and once with a sheet over it. In both runs the browser must end
// up as the top-most controller.
TEST_F(URLRequestWebLoadableTest, ACookieLinkOfATabUnderMoreGoesOnItsStackOrOverTheSheetThatCoversIt) {
    // A tab under More is shown in the More list's stack; a sheet the app
    // presents over it (on top, as every screen is presented) is presented by
    // the root, not by that stack.
    for (const bool sheetShown : {false, true}) {
        SCOPED_TRACE(sheetShown ? "a sheet covers the tab" : "the tab is on top");
        auto tabs = platform::ui::TabBarController::create();
        std::vector<std::shared_ptr<platform::ui::ViewController>> controllers;
        // Five plain tabs before the fake make six in all, so the sixth tab, at index 5, is
        // reached through the More list.
        for (int i = 0; i < 5; ++i) controllers.push_back(platform::ui::ViewController::create());
        const auto underMore = platform::ui::makeController<FakeScreen>();
        controllers.push_back(underMore);
        tabs->setViewControllers(controllers);
        // The tab bar sits inside a navigation controller that becomes the window's root,
        // replacing the fixture's stack.
        window->setRootViewController(NavigationController::create(tabs));
        testsupport::pump();
        // Selecting index 5 shows the fake in the More stack; advancing one step lets that push
        // finish before the top is checked.
        tabs->setSelectedIndex(5);
        testsupport::advance(1);
        ASSERT_EQ(platform::ui::topMostController(tabs), underMore);
        const auto sheet = platform::ui::ViewController::create();
        if (sheetShown) {
            bool shown = false;
            // presentOnTop reports through its callback; `shown` is true only for a result that
            // holds a value.
            platform::ui::presentOnTop(underMore, sheet, false,
                                       [&](platform::ui::PresentationResult result) { shown = result.has_value(); });
            testsupport::advance(1);
            ASSERT_TRUE(shown);
            ASSERT_EQ(platform::ui::topMostController(tabs), sheet);
        }
        markLog();

        // The request comes from the covered tab itself, not from the sheet.
        underMore->loadURLCookieSupport(loadableUrl("https://partner.example.com/a"), false, ignoreOutcome);
        testsupport::advance(1);

        const auto top = platform::ui::topMostController(tabs);
        const auto browser = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(top);
        ASSERT_TRUE(browser) << "on top: " << (top ? top->description() : "nothing");
        EXPECT_EQ(browser->url, loadableUrl("https://partner.example.com/a"));
        // Whatever the More list's stack has on top, if it is a browser; null otherwise.
        const auto pushed = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(
            tabs->moreNavigationController()->topViewController());
        if (sheetShown) {
            EXPECT_FALSE(pushed) << "pushed on the More list's stack, under the sheet";
            // With a sheet over the tab, the browser's stack is presented by the sheet, and the
            // More stack is left without a browser.
            EXPECT_EQ(browser->navigationController()->presentingViewController(), sheet);
        } else {
            // Without a sheet, the browser is pushed on the More list's stack.
            EXPECT_EQ(pushed, browser);
        }
        EXPECT_TRUE(logged("ERROR").empty());
    }
}

// The system cannot open https links here, so the link falls back to Safari. Because the screen is
// under a sheet, the Safari controller is presented by the sheet rather than refused.
TEST_F(URLRequestWebLoadableTest, AFallBackWhileASheetIsOpenComesOverTheSheet) {
    Application::shared().setOpenAnswer("https", false);
    const auto sheet = platform::ui::makeController<FakeScreen>();
    navigation->present(sheet, false);
    testsupport::pump();
    markLog();

    outcometest::Answers answers;
    screen->loadExternalURL(loadableUrl("https://elsewhere.example.org/page"), answers.handler());
    testsupport::pump();
    testsupport::advance(1);
    EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"}) << "once the browser is presented";

    const auto safari = std::dynamic_pointer_cast<SafariViewController>(sheet->presentedViewController());
    ASSERT_TRUE(safari) << "not refused by the screen under the sheet";
    EXPECT_EQ(safari->url(), loadableUrl("https://elsewhere.example.org/page"));
    EXPECT_TRUE(logged("ERROR").empty());
}

// Only the community host's /gate/logout.vx path logs out, with or without a query. That path in a
// query or fragment, on another host or on another port is opened like any other link.
TEST_F(URLRequestWebLoadableTest, OnlyTheCommunitysLogoutPageLogsOutAndOpensNothing) {
    const struct {
        const char* link;
        bool logsOut;
    } links[] = {
        {"https://community.example.test/gate/logout.vx", true},
        {"https://community.example.test/gate/logout.vx?retUrl=%2Fs%2F", true},
        {"https://community.example.test/s/page?next=/gate/logout.vx", false},
        {"https://elsewhere.example.org/a#/gate/logout.vx", false},
        {"https://elsewhere.example.org/gate/logout.vx", false},
        {"https://community.example.test:8443/gate/logout.vx", false},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.link);
        accounts->calls.clear();
        // A logout opens nothing, so the count of system-opened URLs grows by 0 for a logout and
        // by 1 for every other link.
        const auto openedBefore = Application::shared().openedURLs().size();
        screen->loadExternalURL(loadableUrl(c.link), ignoreOutcome);
        testsupport::pump();
        // The accounts fake records a single "logout" call only for the logout links.
        EXPECT_EQ(accounts->calls, c.logsOut ? std::vector<std::string>{"logout"} : std::vector<std::string>{});
        EXPECT_EQ(Application::shared().openedURLs().size(), openedBefore + (c.logsOut ? 0 : 1));
        const auto info = logged("INFO");
        EXPECT_EQ(std::ranges::find(info, std::string("Performing logout on create Web View. URL ") + c.link) != info.end(),
                  c.logsOut);
    }
}

// Each link is handed to the system and answered "shown". Only the host registered for universal
// links is opened with the universal-links-only option.
TEST_F(URLRequestWebLoadableTest, OpensOutsideTheAppWithTheRulesOptions) {
    // An installed app claims the link without a rule, which may open only as a universal link.
    Application::shared().addUniversalLinkHost("elsewhere.example.org");
    const struct {
        const char* link;
        bool universalLinksOnly;
    } cases[] = {
        {"mailto:someone@example.com", false},
        {"https://shop.example.net/cart", false},
        {"https://elsewhere.example.org/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        outcometest::Answers answers;
        screen->loadExternalURL(loadableUrl(c.link), answers.handler());
        testsupport::pump();
        EXPECT_EQ(answers.heard, std::vector<std::string>{"shown"}) << "the system opened it";
        // The last URL the system was asked to open is checked for its link and options.
        ASSERT_FALSE(Application::shared().openedURLs().empty());
        const auto& opened = Application::shared().openedURLs().back();
        EXPECT_EQ(opened.url, loadableUrl(c.link));
        EXPECT_EQ(opened.options.contains(platform::ui::kOpenURLOptionUniversalLinksOnly), c.universalLinksOnly);
        const auto info = logged("INFO");
        EXPECT_NE(std::ranges::find(info, std::string("Open external URL ") + c.link), info.end());
    }
    // Every link was opened by the system: no fall-back.
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(logged("WARNING").empty());
}

// Every scheme fails to open, so each case writes one fall-back warning. Only https links that the
// rules do not send to the external browser reach Safari; the others are refused and log
// kUnsupported.
TEST_F(URLRequestWebLoadableTest, AFailedOpenFallsBackToTheInAppBrowserOnlyForWebLinksTheRulesKeepInside) {
    auto& application = Application::shared();
    application.setOpenAnswer("mailto", false);
    application.setOpenAnswer("tnx", false);
    application.setOpenAnswer("https", false);
    const struct {
        const char* name;
        const char* link;
        bool inAppBrowser;
    } cases[] = {
        {"mail link", "mailto:someone@example.com", false},
        {"app scheme link: no browser can show it", "tnx://record/001", false},
        {"link the rules send to the external browser", "https://shop.example.net/cart", false},
        {"link without a rule", "https://elsewhere.example.org/page", true},
        {"shared-cookie link", "https://partner.example.com/a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        markLog();
        outcometest::Answers answers;
        screen->loadExternalURL(loadableUrl(c.link), answers.handler());
        testsupport::pump();
        testsupport::advance(1);
        EXPECT_EQ(answers.heard, std::vector<std::string>{c.inAppBrowser ? "shown" : "refused"});
        EXPECT_EQ(logged("WARNING"),
                  std::vector<std::string>{std::string("Failed to open external URL: ") + c.link +
                                           ". Falling back to load it in SafariViewController."});
        const auto safari = presentedSafari();
        if (c.inAppBrowser) {
            EXPECT_TRUE(logged("ERROR").empty());
            ASSERT_TRUE(safari);
            EXPECT_EQ(safari->url(), loadableUrl(c.link));
            // The fall-back Safari opens in reader mode when available and is presented over the
            // current context.
            EXPECT_TRUE(safari->configuration().entersReaderIfAvailable);
            EXPECT_EQ(safari->modalPresentationStyle, ModalPresentationStyle::overCurrentContext);
            const auto info = logged("INFO");
            EXPECT_NE(std::ranges::find(info, std::string("Not able to handle url: ") + c.link +
                                                  " as universal link. Handling it within app."),
                      info.end());
            // Dismisses the Safari controller so the next case starts with nothing presented.
            screen->dismiss(false);
            testsupport::pump();
        } else {
            EXPECT_EQ(logged("ERROR"), std::vector<std::string>{kUnsupported});
            EXPECT_FALSE(safari);
        }
    }
}

// A second fall-back takes the first Safari away at once, within one pump. The new Safari only
// appears after the clock advances.
TEST_F(URLRequestWebLoadableTest, ASecondFallBackReplacesTheFirstBrowser) {
    Application::shared().setOpenAnswer("https", false);
    screen->loadExternalURL(loadableUrl("https://elsewhere.example.org/first"), ignoreOutcome);
    testsupport::pump();
    testsupport::advance(1);
    const auto first = presentedSafari();
    ASSERT_TRUE(first);

    screen->loadExternalURL(loadableUrl("https://elsewhere.example.org/second"), ignoreOutcome);
    testsupport::pump();
    // The first goes at once; the second comes in with an animation.
    EXPECT_FALSE(first->presentingViewController());
    testsupport::advance(1);
    const auto second = presentedSafari();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->url(), loadableUrl("https://elsewhere.example.org/second"));
}

// The screen is released before the system's answer arrives. The system was still asked once, yet
// the caller hears "refused" and no fall-back warning is written.
TEST_F(URLRequestWebLoadableTest, AnAnswerAfterTheScreenIsGoneDoesNothing) {
    Application::shared().setOpenAnswer("https", false);
    auto alone = platform::ui::makeController<FakeScreen>();
    outcometest::Answers answers;
    alone->loadExternalURL(loadableUrl("https://elsewhere.example.org/"), answers.handler());
    alone.reset();
    testsupport::pump();
    EXPECT_EQ(answers.heard, std::vector<std::string>{"refused"}) << "its caller still hears";
    EXPECT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_TRUE(logged("WARNING").empty());
}

} // namespace
