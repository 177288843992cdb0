/*
 * Checks the Tarnix plug-in bridge that TarnixBridge installs in a web view: a page posts a
 * service, an action and arguments to the WebBridge handler, and gets back a reply or an error
 * text. The fixture builds each web view with a presenter that records every screen a plug-in
 * shows and reports it shown at once. SetUp gives the barcode scanner a code to find and the
 * contacts service one device contact; TearDown clears both and waits for background work before
 * deleting the stored analytics events. The tests check which analytics manager records each
 * plug-in event, that every plug-in is reachable, that pages from other origins are refused, and
 * the animation flags.
 */
#include "VellicorApp/Hybrid/TarnixBridge.hpp"

#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"

#include "tests/Hybrid/HybridTestSupport.hpp"

#include "Platform/SDKs/Tarnix/BarcodeScannerPlugin.hpp"
#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"
#include "Platform/SDKs/Tarnix/ContactsService.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/System/CLLocationManager.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/Web/WebView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using platform::Json;
using platform::tarnixbridge::BarcodeScan;
using platform::tarnixbridge::BarcodeScannerPlugin;
using platform::tarnixbridge::ContactsService;
using platform::veltrane::VQSDKEventStoreManager;
using platform::veltrane::VQSDKInstrumentationEvent;
using platform::veltrane::VQSDKVeltraneAnalyticsManager;
using platform::web::WebView;
using vellicor::TarnixBridge;

namespace {

using Events = std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>;

class TarnixBridgeTest : public hybridtest::HybridTest {
protected:
    void SetUp() override {
        HybridTest::SetUp();
        BarcodeScannerPlugin::setCodeInView(BarcodeScan{"https://example.test/item/4", "qr"});
        ContactsService::setDeviceContacts(Json::array({{{"name", "Ada"}}}));
    }
    void TearDown() override {
        BarcodeScannerPlugin::setCodeInView(std::nullopt);
        ContactsService::setDeviceContacts(Json());
        // Called for its wait, so that background event writes finish before the store is emptied
        // and none land in the next test.
        storedEvents();
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        HybridTest::TearDown();
    }

    /// A web view whose bridge `bridge` built, recording what it presents.
    std::shared_ptr<WebView> webViewWithBridge(const TarnixBridge& bridge) {
        auto webView = WebView::create({}, vellicor::WebViewConfigurationFactory("Vellicor/1.0").defaultConfig());
        // The presenter records the screen's type name and the animated flag, then calls
        // shown(true) at once so the plug-in goes on as if the screen had appeared.
        bridge.create(webView, [this](const std::shared_ptr<platform::ui::ViewController>& screen, bool animated,
                                      std::function<void(bool)> shown) {
            presented.emplace_back(screen->typeName(), animated);
            shown(true);
        });
        return webView;
    }

    /// A page at `pageURL` (the community's by default) calls a plug-in;
    /// gives the error text of the reply, if any.
    static std::optional<std::string> call(WebView& webView, const std::string& service, const std::string& action,
                                           Json args = Json::object(),
                                           const std::string& pageURL = "https://community.example.test/s/") {
        // Starts as "no reply", so a call that never answers reads as an error rather than as
        // success; the reply callback overwrites it, with std::nullopt on success.
        std::optional<std::string> error = "no reply";
        platform::web::PageMessageOptions options;
        // frameURL is the address the message claims to come from, which decides whether the page
        // may reach the plug-ins.
        options.frameURL = platform::Url::parse(pageURL);
        webView.postScriptMessage(platform::tarnixbridge::WebBridge::kHandlerName,
                                  {{"service", service}, {"action", action}, {"args", std::move(args)}}, options,
                                  [&error](std::optional<Json>, std::optional<std::string> text) { error = text; });
        // The pump runs the message and its reply before the error is read.
        testsupport::pump();
        return error;
    }

    static Events storedEvents() {
        // Waits until no background activity is in flight so every recorded event is stored, and
        // gives an empty list if the fetch yields nothing.
        EXPECT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
        return VQSDKEventStoreManager::sharedInstance()->fetchAllEvents().value_or(Events{});
    }

    // Screen type names with their animated flags, in the order presented.
    std::vector<std::pair<std::string, bool>> presented;
};

// A screen made while nobody was signed in keeps its bridge when a user
// signs in on it, and a screen made for one user may outlive their session:
// each plug-in event goes to whoever is signed in as it is recorded.
TEST_F(TarnixBridgeTest, TheLoggerWritesForWhoeverIsSignedInWhenTheEventIsRecorded) {
    // With nobody signed in, the bridge's manager is the shared unauthenticated one.
    EXPECT_EQ(TarnixBridge::analyticsManager(), VQSDKVeltraneAnalyticsManager::sharedUnauthenticatedInstance());
    auto webView = webViewWithBridge(TarnixBridge());
    EXPECT_EQ(call(*webView, "CalendarService", "getEvents"), std::nullopt);

    const auto alice = hybridtest::makeAccount();
    // Signing a user in through the fixture's accounts switches the manager without rebuilding the
    // bridge or the web view.
    accounts->user = alice;
    EXPECT_EQ(TarnixBridge::analyticsManager(),
              VQSDKVeltraneAnalyticsManager::sharedInstanceWithUser(alice->accountIdentity()));
    EXPECT_EQ(call(*webView, "AppReviewService", "requestReview"), std::nullopt);

    // Copying the first account's credentials with another user id makes a second signed-in user.
    auto credentials = std::make_shared<platform::veltrane::VQOAuthCredentials>(*alice->credentials());
    credentials->userId = "005bob";
    const auto bob = platform::veltrane::VQUserAccount::create(std::move(credentials));
    accounts->user = bob;
    EXPECT_EQ(call(*webView, "ContactsService", "pickContacts"), std::nullopt);
    // Signing out before the events are read shows that each event keeps the user who was signed
    // in when it was recorded.
    accounts->user = nullptr;

    const auto events = storedEvents();
    ASSERT_EQ(events.size(), 3u);
    std::map<std::string, std::optional<std::string>> userOf;
    // Each service is called once, so event names are unique and the map holds one user per
    // service.
    for (const auto& event : events) userOf[event->name] = event->userId;
    EXPECT_EQ(userOf.at("CalendarService"), std::nullopt);
    EXPECT_EQ(userOf.at("AppReviewService"), alice->accountIdentity().userId);
    EXPECT_EQ(userOf.at("ContactsService"), "005bob");
}

TEST_F(TarnixBridgeTest, EveryPluginIsReachableFromThePageAndRecordsItsTask) {
    // A device location is set so the location plug-in has a position to return, and it is reset
    // after the calls.
    platform::system::CLLocationManager::setDeviceLocation(platform::system::CLLocation{{52.52, 13.405}, 10});
    auto webView = webViewWithBridge(TarnixBridge());
    const std::pair<const char*, const char*> calls[] = {
        {"BarcodeScanner", "scan"},       {"LocationService", "getCurrentPosition"},
        {"ContactsService", "pickContacts"}, {"CalendarService", "getEvents"},
        {"AppReviewService", "requestReview"},
    };
    for (const auto& [service, action] : calls) EXPECT_EQ(call(*webView, service, action), std::nullopt) << service;
    platform::system::CLLocationManager::resetForTesting();

    std::set<std::string> names;
    for (const auto& event : storedEvents()) names.insert(event->name);
    EXPECT_EQ(names, (std::set<std::string>{"AppReviewService", "BarcodeScanner", "CalendarService", "ContactsService",
                                            "LocationService"}));
    // The runtime is in the page, once.
    const auto& scripts = webView->configuration()->userContentController->userScripts();
    EXPECT_EQ(std::ranges::count_if(scripts, [](const auto& script) {
                  return script.source.starts_with("// The Tarnix page runtime");
              }),
              1);
}

TEST_F(TarnixBridgeTest, OnlyTheCommunitysOwnPagesReachThePlugins) {
    platform::system::CLLocationManager::setDeviceLocation(platform::system::CLLocation{{52.52, 13.405}, 10});
    auto webView = webViewWithBridge(TarnixBridge());
    const char* const foreignPages[] = {
        "https://elsewhere.example.test/s/",          // another site a link brought in
        "http://community.example.test/s/",           // the community's host without TLS
        "https://community.example.test:8443/s/",     // another port of the community's host
        "https://community.example.test.evil.test/",  // a look-alike host
    };
    // A refused page gets this sender-refusal text as its error, and neither presents a screen nor
    // records an event.
    const std::string refused = platform::web::UserContentController::kRefusedSenderMessage;
    for (const char* page : foreignPages) {
        EXPECT_EQ(call(*webView, "LocationService", "getCurrentPosition", Json::object(), page), refused) << page;
        EXPECT_EQ(call(*webView, "ContactsService", "pickContacts", Json::object(), page), refused) << page;
    }
    platform::system::CLLocationManager::resetForTesting();
    EXPECT_TRUE(presented.empty());
    EXPECT_TRUE(storedEvents().empty());
}

TEST_F(TarnixBridgeTest, TheScannerKeepsItsAnimationFlagAndThePickerIsAlwaysAnimated) {
    auto webView = webViewWithBridge(TarnixBridge());
    // The scanner is presented with whatever animated flag the arguments give, while the contact
    // picker is presented animated even when the arguments ask otherwise.
    call(*webView, "BarcodeScanner", "scan", {{"animated", false}});
    call(*webView, "BarcodeScanner", "scan", {{"animated", true}});
    call(*webView, "ContactsService", "pickContacts", {{"animated", false}});
    ASSERT_EQ(presented.size(), 3u);
    EXPECT_EQ(presented[0], std::make_pair(std::string("TarnixBarcodeScannerViewController"), false));
    EXPECT_EQ(presented[1], std::make_pair(std::string("TarnixBarcodeScannerViewController"), true));
    EXPECT_EQ(presented[2], std::make_pair(std::string("TarnixContactPickerViewController"), true));
}

} // namespace
