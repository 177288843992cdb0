/*
 * Tests WebAppEventMessageHandler on two script messages, bootstrap-done and page-load-done. For a
 * bootstrap it cuts the web app's data down to the fields the app reads, within count, size and
 * pixel bounds. It writes the result to TabBarPersistentStore and passes it to the delegate with a
 * changedSinceLastSession flag that reflects the store's comparison. Most tests post messages
 * straight to the handler through post() and bootstrap(). One test goes through the app's default
 * web view configuration to check that senders outside the community are refused there. Results
 * are read from the recording delegate, from a fresh store read, and from the app log.
 */
#include "VellicorApp/Hybrid/WebAppEventMessageHandler.hpp"

#include "VellicorApp/Community/TabBarPersistentStore.hpp"
#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"

#include "Platform/Web/UserContentController.hpp"
#include "tests/Hybrid/HybridTestSupport.hpp"
#include "tests/support/PngImages.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Json;

namespace {

// Exact INFO lines the handler writes for each bootstrap and page-load message it accepts.
const std::string kBootstrapLog = "WebAppEventMessageHandler: Javascript callback received, web app fully bootstrapped.";
const std::string kPageLoadLog = "WebAppEventMessageHandler: Javascript callback PageLoadDone received";

// Records each call in order: the handler it came from, the bootstrap responses, and a count of
// page loads.
class RecordingDelegate : public WebAppEventMessageHandlerDelegate {
public:
    void communityAppBootstrapDidComplete(WebAppEventMessageHandler& handler,
                                          const std::optional<Json>& response) override {
        // Kept so a test can check that the delegate is called with the handler itself.
        handlers.push_back(&handler);
        bootstraps.push_back(response);
    }
    void communityAppPageLoadDidComplete(WebAppEventMessageHandler& handler) override {
        handlers.push_back(&handler);
        ++pageLoads;
    }
    std::vector<WebAppEventMessageHandler*> handlers;
    std::vector<std::optional<Json>> bootstraps;
    int pageLoads = 0;
};

class WebAppEventMessageHandlerTest : public hybridtest::HybridTest {
protected:
    void SetUp() override {
        HybridTest::SetUp();
        handler->setDelegate(delegate);
    }

    void post(const platform::web::ScriptMessage& message) { handler->didReceiveScriptMessage(*controller, message); }
    // Defaults to the community's main frame, the sender the handler is meant to hear from.
    void bootstrap(Json body, const std::string& frameURL = "https://community.example.test/s/", bool mainFrame = true) {
        post(hybridtest::message(WebAppEventMessageHandler::kBootstrapDone, std::move(body), frameURL, mainFrame));
    }
    // Reads through a new store each time, so the check covers what was written, and it is nullopt
    // when the store is empty.
    static std::optional<Json> stored() { return TabBarPersistentStore().tabBarConfig(); }

    std::shared_ptr<platform::web::UserContentController> controller = platform::web::UserContentController::create();
    std::shared_ptr<WebAppEventMessageHandler> handler = WebAppEventMessageHandler::create();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

const Json kTabs = Json{{"menuItems", Json::array({Json{{"name", "Home"}}})}, {"branding", Json{{"barTintColor", "#112233"}}}};

// The first bootstrap counts as a change because the store was empty. The second differs only in
// the unread "other", so it is no change. The third brings new tabs and is a change again.
TEST_F(WebAppEventMessageHandlerTest, ABootstrapStoresTheNavigationAndTellsWhetherItChanged) {
    bootstrap(Json{{"data", Json{{"menuItems", Json::array()}}}});
    bootstrap(Json{{"data", Json{{"menuItems", Json::array()}, {"other", 1}}}});
    bootstrap(Json{{"data", kTabs}});
    ASSERT_EQ(delegate->bootstraps.size(), 3u);
    EXPECT_EQ(delegate->bootstraps[0], (Json{{"menuItems", Json::array()}, {"changedSinceLastSession", true}}));
    // What the app does not read is neither shown nor stored, nor a change.
    EXPECT_EQ(delegate->bootstraps[1], (Json{{"menuItems", Json::array()}, {"changedSinceLastSession", false}}));
    EXPECT_EQ(delegate->bootstraps[2]->at("changedSinceLastSession"), true);
    EXPECT_EQ(delegate->handlers.front(), handler.get());
    // The stored file holds what the page sent, never the flag.
    EXPECT_EQ(stored(), kTabs);
    // One INFO line for each of the three bootstraps.
    EXPECT_EQ(apptest::appLogTexts("INFO"), std::vector<std::string>(3, kBootstrapLog));
}

// A flag sent by the page, even one that is not a boolean, is dropped. The delegate gets true
// because the store's contents changed.
TEST_F(WebAppEventMessageHandlerTest, TheFlagThePageSentIsReplacedByTheStoresAnswer) {
    bootstrap(Json{{"data", Json{{"menuItems", Json::array()}, {"changedSinceLastSession", "maybe"}}}});
    ASSERT_EQ(delegate->bootstraps.size(), 1u);
    EXPECT_EQ(delegate->bootstraps[0]->at("changedSinceLastSession"), true);
    // The answer goes only to the delegate; the page's flag, which the app
    // does not read, is not stored.
    EXPECT_EQ(stored(), (Json{{"menuItems", Json::array()}}));
}

// Each case first fills the store with kTabs. It then sends data that is missing, a list, a string
// or null, which empties the store and gives the delegate nullopt.
TEST_F(WebAppEventMessageHandlerTest, ABootstrapWithoutDataEmptiesTheStoreAndPassesNoResponse) {
    const struct {
        const char* name;
        Json body;
    } cases[] = {
        {"no data", Json::object()},
        {"data is a list", Json{{"data", Json::array({1})}}},
        {"data is text", Json{{"data", "{\"menuItems\":[]}"}}},
        {"data is null", Json{{"data", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bootstrap(Json{{"data", kTabs}});
        ASSERT_EQ(stored(), kTabs);
        delegate->bootstraps.clear();
        bootstrap(c.body);
        EXPECT_EQ(stored(), std::nullopt);
        ASSERT_EQ(delegate->bootstraps.size(), 1u);
        EXPECT_EQ(delegate->bootstraps[0], std::nullopt);
    }
}

// A body that is text, a list, null or a number is ignored entirely: no delegate call, the store
// keeps kTabs, and no log line of any level is written.
TEST_F(WebAppEventMessageHandlerTest, ABodyThatIsNoDictionaryDoesNothingAtAll) {
    bootstrap(Json{{"data", kTabs}});
    delegate->bootstraps.clear();
    const auto logsBefore = apptest::appLogLines().size();
    for (const auto& body : {Json("text"), Json::array({Json{{"data", kTabs}}}), Json(), Json(42)}) {
        SCOPED_TRACE(body.dump());
        bootstrap(body);
    }
    EXPECT_TRUE(delegate->bootstraps.empty());
    EXPECT_EQ(stored(), kTabs);
    EXPECT_EQ(apptest::appLogLines().size(), logsBefore);
}

// Five strangers each send two bootstraps and one page load, and all three are refused before the
// handler with one warning apiece, for 15 in all. warnings[5] is the second stranger's third
// message, index 1*3+2, which is the page load from port 8443.
TEST_F(WebAppEventMessageHandlerTest, EventsFromOutsideTheCommunityAreRefusedBeforeTheHandlerWithAWarning) {
    // The handler as the app's web views hold it: behind their sender policy.
    const auto appController = WebViewConfigurationFactory("Vellicor/1.0").defaultConfig()->userContentController;
    appController->add(handler, WebAppEventMessageHandler::kBootstrapDone);
    appController->add(handler, WebAppEventMessageHandler::kPageLoadDone);
    const auto deliver = [&](const platform::web::ScriptMessage& message) { return appController->deliver(message); };
    const struct {
        const char* name;
        std::string frameURL;
        bool mainFrame;
    } strangers[] = {
        {"a sub-frame of the community", "https://community.example.test/s/", false},
        {"another port of the community's host", "https://community.example.test:8443/s/", true},
        {"plain http", "http://community.example.test/s/", true},
        {"a look-alike host", "https://community.example.test.evil.test/", true},
        {"another site", "https://evil.test/tabs", true},
    };
    // Fills the store first, so a refused empty bootstrap can be seen not to have emptied it.
    bootstrap(Json{{"data", kTabs}});
    delegate->bootstraps.clear();
    // INFO count before the strangers; the handler would add a line for any message it heard.
    const auto before = apptest::appLogTexts("INFO").size();
    for (const auto& c : strangers) {
        SCOPED_TRACE(c.name);
        using platform::web::UserContentController;
        const auto planted = Json{{"data", Json{{"menuItems", Json::array({Json{{"name", "Planted"}}})}}}};
        for (const auto& body : {planted, Json::object()}) { // the empty one would empty the store
            EXPECT_EQ(deliver(hybridtest::message(WebAppEventMessageHandler::kBootstrapDone, body, c.frameURL,
                                                  c.mainFrame)),
                      UserContentController::Delivery::refused);
        }
        EXPECT_EQ(deliver(hybridtest::message(WebAppEventMessageHandler::kPageLoadDone, Json(), c.frameURL, c.mainFrame)),
                  UserContentController::Delivery::refused);
        EXPECT_EQ(stored(), kTabs);
    }
    EXPECT_TRUE(delegate->bootstraps.empty());
    EXPECT_EQ(delegate->pageLoads, 0);
    EXPECT_EQ(apptest::appLogTexts("INFO").size(), before) << "the handler heard nothing";
    const auto warnings = apptest::appLogTexts("WARNING");
    ASSERT_EQ(warnings.size(), 15u);
    EXPECT_EQ(warnings[0], "WebViewConfigurationFactory: Refused the message \"webAppEventBootstrapDone\" from a "
                           "sub-frame of https://community.example.test, outside the community.");
    EXPECT_EQ(warnings[5], "WebViewConfigurationFactory: Refused the message \"webAppEventPageLoadDone\" from the "
                           "main frame of https://community.example.test:8443, outside the community.");

    // The community's own page still reaches it.
    EXPECT_EQ(deliver(hybridtest::message(WebAppEventMessageHandler::kPageLoadDone)),
              platform::web::UserContentController::Delivery::delivered);
    EXPECT_EQ(delegate->pageLoads, 1);
}

const Json kBranding = Json{{"iconTintColor", "#112233"}};

// A menu item whose id and position are both `id`, with a name and a target URL on the community.
Json menuItem(int id) {
    return Json{{"id", id},
                {"position", id},
                {"name", "Tab " + std::to_string(id)},
                {"targetUrl", "https://community.example.test/s/t" + std::to_string(id)}};
}

// Items with ids 1 through count, so menu(32) equals the first 32 items of menu(2000).
Json menu(int count) {
    auto items = Json::array();
    for (int id = 1; id <= count; ++id) items.push_back(menuItem(id));
    return items;
}

// Icon details carrying the image as a Base64 payload.
Json iconDetails(const platform::Data& image) {
    return Json{{"url", "https://community.example.test/icons/tab.png"},
                {"payload", platform::base64Encode(image)},
                {"mimeType", "image/png"}};
}

// 2000 items are cut to the first 32 in both the delegate's data and the store, with branding
// kept. The warning gives the 1968 left out, which is 2000 - 32.
TEST_F(WebAppEventMessageHandlerTest, AMenuOverTheBoundIsCutBeforeItIsKeptOrShownAndTheCutIsLogged) {
    bootstrap(Json{{"data", {{"menuItems", menu(2000)}, {"branding", kBranding}}}});
    ASSERT_EQ(delegate->bootstraps.size(), 1u);
    ASSERT_TRUE(delegate->bootstraps[0]);
    EXPECT_EQ(delegate->bootstraps[0]->at("menuItems"), menu(32));
    EXPECT_EQ(stored(), (Json{{"menuItems", menu(32)}, {"branding", kBranding}}));
    EXPECT_EQ(apptest::appLogTexts("WARNING"),
              std::vector<std::string>{"WebAppEventMessageHandler: The web app sent 2000 menu items: took the first 32, "
                                       "the most the app shows, and left out 1968."});

    // A menu at the bound is taken whole, without a word.
    bootstrap(Json{{"data", {{"menuItems", menu(32)}, {"branding", kBranding}}}});
    // A menu of exactly 32 items is kept whole, and the warning count stays at 1.
    EXPECT_EQ(delegate->bootstraps[1]->at("menuItems"), menu(32));
    EXPECT_EQ(apptest::appLogTexts("WARNING").size(), 1u);
}

// Item 1 keeps its real icon. Item 2 loses its icon for 1024x1024 pixels, item 3 for more than
// 131072 bytes, and item 4 for a 40991-character URL (31 characters of prefix plus 40960). Items
// are numbered from 1 in the messages, and every tab stays.
TEST_F(WebAppEventMessageHandlerTest, ARealSizeIconIsKeptAndOneOverTheImageBoundIsLeftOutWithALogLine) {
    const auto real = testsupport::pngImage(80, 80);           // about 25 KB: 34,000 characters of Base64
    const auto wide = testsupport::pngImage(1024, 1024, false); // a few KB, but 1024x1024 pixels
    const auto heavy = testsupport::pngImage(200, 200);         // about 160 KB
    // The real icon's Base64 is longer than the 32768-character text bound, so the payload must
    // not be judged by that bound.
    ASSERT_GT(platform::base64Encode(real).size(), 32u * 1024) << "longer than the bound on URLs";
    auto items = menu(4);
    items[0]["iconDetails"] = iconDetails(real);
    items[1]["iconDetails"] = iconDetails(wide);
    items[2]["iconDetails"] = iconDetails(heavy);
    items[3]["iconDetails"] = iconDetails(real);
    items[3]["iconDetails"]["url"] = "https://community.example.test/" + std::string(40 * 1024, 'i');
    bootstrap(Json{{"data", {{"menuItems", items}, {"branding", kBranding}}}});

    auto expected = items;
    expected[1].erase("iconDetails");
    expected[2].erase("iconDetails");
    expected[3].erase("iconDetails");
    ASSERT_EQ(delegate->bootstraps.size(), 1u);
    EXPECT_EQ(delegate->bootstraps[0]->at("menuItems"), expected) << "every tab stays";
    EXPECT_EQ(stored()->at("menuItems"), expected);
    EXPECT_EQ(apptest::appLogTexts("WARNING"),
              (std::vector<std::string>{
                  "WebAppEventMessageHandler: Left out the icon of menu item 2: an image of 1024x1024 pixels, more "
                  "than the 512x512 the app takes; its tab shows the default icon.",
                  "WebAppEventMessageHandler: Left out the icon of menu item 3: an image of " +
                      std::to_string(heavy.size()) +
                      " bytes, more than the 131072 the app takes; its tab shows the default icon.",
                  "WebAppEventMessageHandler: Left out the icon of menu item 4: its \"url\" is a text of 40991 "
                  "characters, more than the 32768 the app takes; its tab shows the default icon."}));
}

// Text fields over 32768 characters lose only that field. For "targetUrl" this is 33 prefix
// characters plus 40960, giving 40993. Unread fields ("note", the two long keys and the item's
// "extra") are dropped and counted together as 4, while appUpdateConfig is kept.
TEST_F(WebAppEventMessageHandlerTest, AFieldOverItsBoundLosesThatFieldNotTheTabBar) {
    const std::string longText(40 * 1024, 'x');
    const std::string longKey(100, 'k');
    auto items = menu(3);
    items[1]["targetUrl"] = "https://community.example.test/s/" + longText;
    items[2]["name"] = longText;
    items[2]["extra"] = Json{{"deep", Json::array({longText})}};
    auto branding = kBranding;
    branding["textColor"] = longText;
    const Json data = {{"menuItems", items}, {"branding", branding}, {"note", longText}, {longKey, 1},
                       {std::string(33 * 1024, 'K'), 2}, {"appUpdateConfig", {{"enableAppUpdate", true}}}};
    bootstrap(Json{{"data", data}});

    auto keptItems = menu(3);
    keptItems[1].erase("targetUrl");
    keptItems[2].erase("name");
    const Json kept = {{"menuItems", keptItems}, {"branding", kBranding}, {"appUpdateConfig", {{"enableAppUpdate", true}}}};
    ASSERT_EQ(delegate->bootstraps.size(), 1u);
    auto passed = *delegate->bootstraps[0];
    passed.erase("changedSinceLastSession");
    EXPECT_EQ(passed, kept);
    EXPECT_EQ(stored(), kept);
    // In the order of the keys; the fields the app does not read (the long
    // names, "note" and "extra") are counted, long or short.
    const std::string more = ", more than the 32768 the app takes.";
    // "branding" sorts before "menuItems", so its warning comes first.
    EXPECT_EQ(apptest::appLogTexts("WARNING"),
              (std::vector<std::string>{
                  "WebAppEventMessageHandler: Left out \"textColor\" of \"branding\": a text of 40960 characters" + more,
                  "WebAppEventMessageHandler: Left out \"targetUrl\" of menu item 2: a text of 40993 characters" + more,
                  "WebAppEventMessageHandler: Left out \"name\" of menu item 3: a text of 40960 characters" + more,
                  "WebAppEventMessageHandler: Left out 4 fields of the web app's data that the app does not read."}));
}

// A bootstrap whose data holds what the app never reads (here 95,000 more
// members beside the navigation): only the fields the app reads are kept,
// shown and stored, and one line counts what was left out.
TEST_F(WebAppEventMessageHandlerTest, OnlyWhatTheAppReadsOfTheBootstrapIsKeptShownOrStored) {
    // Item 1 keeps its icon. Item 2 loses "name" because a list is sent where text is read.
    auto items = menu(2);
    items[0]["iconDetails"] = iconDetails(testsupport::pngImage(16, 16));
    auto keptItems = items;
    keptItems[1].erase("name");
    items[0]["note"] = "not read";
    items[0]["iconDetails"]["alt"] = "not read";
    items[1]["name"] = Json::array({"Tab 2"}); // a list where a text is read
    items.push_back("no menu item");
    auto branding = kBranding;
    branding["theme"] = {{"dark", true}};
    Json data = {{"menuItems", items},
                 {"branding", branding},
                 {"appUpdateConfig", {{"enableAppUpdate", true}, {"gracePeriod", 3}, {"x", 1}}},
                 {"changedSinceLastSession", true}};
    // Adds 95000 unread top-level keys. Those, plus "note", "alt", the list name, the string
    // entry, "theme", "x" and the page's flag, make the 95007 counted in the warning.
    for (int i = 0; i < 95000; ++i) data["k" + std::to_string(100000 + i)] = 0;
    bootstrap(Json{{"data", data}});

    const Json kept = {{"menuItems", keptItems},
                       {"branding", kBranding},
                       {"appUpdateConfig", {{"enableAppUpdate", true}, {"gracePeriod", 3}}}};
    ASSERT_EQ(delegate->bootstraps.size(), 1u);
    auto passed = *delegate->bootstraps[0];
    // The flag is the store's answer; the page's own value is not what is returned.
    EXPECT_EQ(passed["changedSinceLastSession"], true) << "the store's answer, not the page's";
    passed.erase("changedSinceLastSession");
    EXPECT_EQ(passed, kept);
    EXPECT_EQ(stored(), kept);
    const auto file = platform::Sandbox::applicationSupportDirectory() / TabBarPersistentStore::kFolderName /
                      "TabBarConfigModel.json";
    // The stored file stays under 4096 bytes, since only the kept fields are written.
    EXPECT_LT(std::filesystem::file_size(file), 4096u);
    EXPECT_EQ(apptest::appLogTexts("WARNING"),
              std::vector<std::string>{"WebAppEventMessageHandler: Left out 95007 fields of the web app's data that "
                                       "the app does not read."});
}

// A page load reaches the delegate whatever its body, a string or null, and never counts as a
// bootstrap.
TEST_F(WebAppEventMessageHandlerTest, APageLoadIsPassedOnWithoutReadingTheBody) {
    post(hybridtest::message(WebAppEventMessageHandler::kPageLoadDone, Json("anything")));
    post(hybridtest::message(WebAppEventMessageHandler::kPageLoadDone, Json()));
    EXPECT_EQ(delegate->pageLoads, 2);
    EXPECT_TRUE(delegate->bootstraps.empty());
    EXPECT_EQ(apptest::appLogTexts("INFO"), std::vector<std::string>(2, kPageLoadLog));
}

// With no delegate, a bootstrap still writes the store and both messages still log. A message
// under any other name changes nothing and writes no line.
TEST_F(WebAppEventMessageHandlerTest, WithoutADelegateTheStoreIsStillWrittenAndOtherNamesDoNothing) {
    delegate.reset();
    bootstrap(Json{{"data", kTabs}});
    post(hybridtest::message(WebAppEventMessageHandler::kPageLoadDone));
    EXPECT_EQ(stored(), kTabs);
    EXPECT_EQ(apptest::appLogTexts("INFO"), (std::vector<std::string>{kBootstrapLog, kPageLoadLog}));
    post(hybridtest::message("webAppEventSomethingElse", Json{{"data", Json::object()}}));
    EXPECT_EQ(stored(), kTabs);
    EXPECT_EQ(apptest::appLogTexts("INFO").size(), 2u);
}

} // namespace
