/*
 * Tests SafariViewController, an in-app browser, against a loopback HTTPS server that answers
 * /help with a page whose title echoes the request's Cookie header. The fixture installs a root
 * view controller in a key window and pumps events once. Each test then presents a browser, waits
 * for the delegate's first callback, and checks the page title, a process-wide record of presented
 * addresses and the rendered screen dump. A death test checks that schemes other than http and
 * https stop the process with a fixed message.
 */
#include "Platform/Web/SafariViewController.hpp"

#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/Platform/Web/WebTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include <gtest/gtest.h>

using namespace platform::web;
using webtest::url;

namespace {

// Records delegate callbacks as strings in the order they arrive, so a test can compare the whole
// sequence at once.
class RecordingBrowserDelegate : public SafariViewControllerDelegate {
public:
    std::vector<std::string> events;
    void safariViewControllerDidFinish(SafariViewController&) override { events.push_back("finish"); }
    void didCompleteInitialLoad(SafariViewController&, bool success) override {
        events.push_back(success ? "loaded" : "failed");
    }
};

class SafariViewControllerTest : public ::testing::Test {
protected:
    testsupport::LoopbackHttpsServer server;
    std::shared_ptr<platform::ui::Window> window = platform::ui::Window::create();
    std::shared_ptr<platform::ui::ViewController> root = platform::ui::ViewController::create();

    SafariViewControllerTest() {
        // The title is Help followed by the Cookie header, so a title of just Help shows that no
        // cookie arrived with the request.
        server.server().Get("/help", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<title>Help " + request.get_header_value("Cookie") + "</title>", "text/html");
        });
        server.routeHost();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
};

TEST_F(SafariViewControllerTest, ShowsTheAddressWithAJarOfItsOwnAndIsRecorded) {
    // The app's web views have a session with the site...
    platform::HttpCookieProperties properties;
    properties.name = "sid";
    properties.value = "app-session";
    properties.domain = "community.example.test";
    properties.path = "/";
    // Set in the default website data store used by the app's web views. The browser must not send
    // it, because it keeps a cookie jar of its own.
    WebsiteDataStore::defaultDataStore()->httpCookieStore()->setCookie(*platform::HttpCookie::create(properties));

    auto browser = SafariViewController::create(url("https://community.example.test/help"));
    auto delegate = std::make_shared<RecordingBrowserDelegate>();
    browser->setDelegate(delegate);
    root->present(browser, true);
    // Waits for the first delegate event; advancing the clock afterwards lets any callbacks queued
    // behind it run before the checks.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->events.empty(); }));
    testsupport::advance(1);

    EXPECT_EQ(delegate->events, (std::vector<std::string>{"loaded"}));
    // ...which the browser does not send.
    EXPECT_EQ(browser->pageTitle(), "Help");
    // presentedURLs is a static record shared by every browser, not a property of this one.
    EXPECT_EQ(SafariViewController::presentedURLs(),
              (std::vector<platform::Url>{url("https://community.example.test/help")}));
    auto screen = platform::ui::ScreenDump::render();
    EXPECT_NE(screen.find("SafariView url=https://community.example.test/help title=\"Help\""), std::string::npos)
        << screen;

    // tap finds the Done control in the rendered screen and taps it. That dismisses the browser
    // and sends finish after loaded.
    ASSERT_TRUE(platform::ui::ScreenDump::tap("Done"));
    testsupport::advance(1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"loaded", "finish"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Browsers shown one after another: the record of the addresses shown keeps
// the recent ones.
TEST_F(SafariViewControllerTest, TheRecordOfAddressesShownKeepsTheRecentOnes) {
    // The record holds the last 100 addresses. After 120 browsers, the first 20 are gone, leaving
    // help?20 through help?119 in order.
    constexpr std::size_t kCount = 100;
    for (int i = 0; i < 120; ++i) {
        auto browser = SafariViewController::create(url("https://community.example.test/help?" + std::to_string(i)));
        (void)browser->view();
    }
    // settle lets the work started by each view() call finish before the record is read.
    platform::ui::EventDriver::settle();
    const auto presented = SafariViewController::presentedURLs();
    ASSERT_EQ(presented.size(), kCount);
    EXPECT_EQ(presented.front(), url("https://community.example.test/help?20"));
    EXPECT_EQ(presented.back(), url("https://community.example.test/help?119"));
}

TEST(SafariViewControllerDeathTest, OnlyHttpAndHttpsAddressesAreAccepted) {
    // Each of these schemes must end the process; SCOPED_TRACE names the address that did not.
    for (const char* text : {"mailto:someone@example.test", "tel:+15551234", "tnx://plugin", "file:///tmp/a.html",
                             "myapp://open"}) {
        SCOPED_TRACE(text);
        EXPECT_DEATH(SafariViewController::create(url(text)),
                     "The specified URL has an unsupported scheme\\. Only HTTP and HTTPS URLs are supported\\.");
    }
}

} // namespace
