/*
 * Tests the bridge that carries script messages from a web view's page to native plug-ins for
 * barcode scanning, location, contacts, calendar and app review. Each plug-in answers the page's
 * promise with a value or an error and records its task as an event in the shared event store. The
 * fixture gives the plug-ins presenters that note the screen they are asked to show and report
 * screensShow back, and a sender policy that admits every message. post() sends one message, pumps
 * the main queue and returns the reply if the promise settled. TearDown resets the static device
 * data, the hidden-resources switch and the stored events that tests share.
 */
#include "Platform/SDKs/Tarnix/AppReviewService.hpp"
#include "Platform/SDKs/Tarnix/BarcodeScannerPlugin.hpp"
#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"
#include "Platform/SDKs/Tarnix/CalendarService.hpp"
#include "Platform/SDKs/Tarnix/ContactsService.hpp"
#include "Platform/SDKs/Tarnix/LocationService.hpp"
#include "Platform/SDKs/Tarnix/TarnixJavascript.hpp"

#include "TarnixKORVAInstrumentation/TarnixKORVALogger.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"
#include "Platform/System/CLLocationManager.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/FolderWatch.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/inotify.h>

#include <filesystem>
#include <fstream>

using namespace platform::tarnixbridge;
using platform::Json;
using platform::system::CLLocation;
using platform::system::CLLocationManager;
using platform::veltrane::VQSDKEventStoreManager;
using platform::veltrane::VQSDKInstrumentationEvent;
using platform::veltrane::VQSDKVeltraneAnalyticsManager;
using platform::web::PageMessageOptions;
using platform::web::WebView;

namespace {

using Events = std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>;

struct Reply {
    // A settled call fills value on success or error on rejection; the checks below expect exactly
    // one of them.
    std::optional<Json> value;
    std::optional<std::string> error;
};

struct Presented {
    std::string screen;
    bool animated = false;
};

class TarnixBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        webView = WebView::create();
        // Controllers refuse every message by default; the bridge's own checks are under test.
        webView->configuration()->userContentController->setSenderPolicy(
            [](const platform::web::ScriptMessage&) { return true; });
        // The logger writes to the shared analytics manager at INFO level, and every plug-in gets
        // it, which is how tasks end up in the event store.
        logger = tarnix::TarnixKORVALogger::create(VQSDKVeltraneAnalyticsManager::sharedInstanceWithUser({"user-1", "org-1"}),
                                                   tarnix::TarnixLogLevel::INFO);
        barcode = BarcodeScannerPlugin::create(
            [this](const std::shared_ptr<platform::ui::ViewController>& screen, bool animated,
                   std::function<void(bool)> shown) {
                presented.push_back({screen->typeName(), animated});
                // The presenter reports screensShow to the plug-in synchronously, so a test must
                // set screensShow before it posts.
                shown(screensShow);
            },
            logger);
        location = LocationService::create(logger, LocationServiceCore(CLLocationManager::create()));
        contacts = ContactsService::create(
            [this](const std::shared_ptr<platform::ui::ViewController>& screen, std::function<void(bool)> shown) {
                presented.push_back({screen->typeName(), true});
                shown(screensShow);
            },
            logger);
        calendar = CalendarService::create(logger);
        review = AppReviewService::create(logger);
    }

    void TearDown() override {
        BarcodeScannerPlugin::setCodeInView(std::nullopt);
        ContactsService::setDeviceContacts(Json());
        CalendarService::setDeviceEvents(Json());
        CLLocationManager::resetForTesting();
        AppReviewService::resetForTesting();
        setTarnixResourcesHiddenForTesting(false);
        // Called for its wait: background event writes finish before the delete, so a late write
        // cannot reach the next test.
        storedEvents();
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
    }

    std::shared_ptr<WebBridge> build(bool injectRuntime = true) {
        // All five plug-ins go to every bridge. injectRuntime decides whether the runtime user
        // script is added to the controller.
        return BridgeBuilder::createBridge(webView, {barcode, location, contacts, calendar, review}, injectRuntime);
    }

    /// What the page's promise settles with for a message, or none when it never settles.
    std::optional<Reply> post(Json body, bool isMainFrame = true) {
        // reply is captured by reference, so only a completion that runs during pump() is seen; a
        // promise that never settles leaves it empty.
        std::optional<Reply> reply;
        PageMessageOptions options;
        options.isMainFrame = isMainFrame;
        webView->postScriptMessage(WebBridge::kHandlerName, std::move(body), options,
                                   [&reply](std::optional<Json> value, std::optional<std::string> error) {
                                       reply = Reply{std::move(value), std::move(error)};
                                   });
        testsupport::pump();
        return reply;
    }

    static Events storedEvents() {
        EXPECT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
        return VQSDKEventStoreManager::sharedInstance()->fetchAllEvents().value_or(Events{});
    }

    std::shared_ptr<WebView> webView;
    std::shared_ptr<tarnix::TarnixKORVALogger> logger;
    std::shared_ptr<BarcodeScannerPlugin> barcode;
    std::shared_ptr<LocationService> location;
    std::shared_ptr<ContactsService> contacts;
    std::shared_ptr<CalendarService> calendar;
    std::shared_ptr<AppReviewService> review;
    std::vector<Presented> presented;
    /// What the presenters tell the plug-ins of their screens.
    bool screensShow = true;
};

TEST_F(TarnixBridgeTest, TheLibraryIsLoadedWithItsResources) {
    Dl_info info{};
    // dladdr names the shared object that holds createBridge. rfind with position 0 is a prefix
    // test, so a versioned file name still matches.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&BridgeBuilder::createBridge), &info), 0);
    EXPECT_EQ(std::filesystem::path(info.dli_fname).filename().string().rfind("libTarnixBridge.so", 0), 0u)
        << info.dli_fname;
    const auto bundle = tarnixResourceBundle();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->pathForResource("tarnix", "js"));
    // Each plug-in reports the version of its own bundle.
    EXPECT_EQ(barcode->pluginVersion(), "1.3.0");
    EXPECT_EQ(review->pluginVersion(), "1.0.1");
}

TEST_F(TarnixBridgeTest, TheWebViewKeepsTheBridgeAndItsRuntimeOnce) {
    // A weak_ptr keeps the test from holding the bridge, so the pointer staying alive proves the
    // web view holds it.
    std::weak_ptr<WebBridge> first = build();
    const auto& controller = webView->configuration()->userContentController;
    EXPECT_FALSE(first.expired()) << "the web view keeps the bridge";
    EXPECT_TRUE(controller->hasScriptMessageHandler(WebBridge::kHandlerName));
    ASSERT_EQ(controller->userScripts().size(), 1u);
    const auto& runtime = controller->userScripts().front();
    EXPECT_NE(runtime.source.find("window.tarnix"), std::string::npos);
    // The runtime defines window.tarnix and runs at document start in the main frame only.
    EXPECT_EQ(runtime.injectionTime, platform::web::UserScriptInjectionTime::atDocumentStart);
    EXPECT_TRUE(runtime.forMainFrameOnly);

    // Built again (the screen configures its handlers again): the new bridge
    // replaces the old one and the runtime is not added twice.
    std::weak_ptr<WebBridge> second = build();
    // The first bridge expired, so the second build replaced it in the web view rather than adding
    // to it.
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());
    EXPECT_EQ(controller->userScripts().size(), 1u);
    // Injecting the same runtime again by name still leaves one user script.
    ASSERT_TRUE(injectTarnixJavascript(*webView, "tarnix"));
    EXPECT_EQ(controller->userScripts().size(), 1u);
}

TEST_F(TarnixBridgeTest, WithoutTheRuntimeNoScriptIsAdded) {
    build(false);
    // build(false) registers the handler but adds no user script.
    EXPECT_TRUE(webView->configuration()->userContentController->userScripts().empty());
}

TEST_F(TarnixBridgeTest, EachPluginAnswersThePageAndRecordsItsTask) {
    BarcodeScannerPlugin::setCodeInView(BarcodeScan{"4006381333931", "ean13"});
    // Device data is set before build, and TearDown resets it, so each case has a known answer.
    CLLocationManager::setDeviceLocation(CLLocation{{48.1374, 11.5755}, 5});
    ContactsService::setDeviceContacts(Json::array({{{"name", "Ada"}}, {{"name", "Grace"}}}));
    CalendarService::setDeviceEvents(Json::array({{{"title", "Review"}}}));
    build();

    struct Case {
        const char* service;
        const char* action;
        Json value;
        Json resultAttributes;
    };
    const Case cases[] = {
        {"BarcodeScanner", "scan", {{"text", "4006381333931"}, {"format", "ean13"}}, {{"barcode_type", "ean13"}}},
        {"LocationService", "getCurrentPosition", {{"latitude", 48.1374}, {"longitude", 11.5755}, {"accuracy", 5.0}},
         Json::object()},
        {"ContactsService", "pickContacts", {{"contacts", Json::array({{{"name", "Ada"}}, {{"name", "Grace"}}})}},
         {{"item_count", 2}}},
        {"CalendarService", "getEvents", {{"events", Json::array({{{"title", "Review"}}})}}, {{"item_count", 1}}},
        {"AppReviewService", "requestReview", Json(), Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        // Events are cleared each case, so the single stored event belongs to this call.
        VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
        const auto reply = post({{"service", c.service}, {"action", c.action}, {"args", Json::object()}});
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->error) << *reply->error;
        // A missing value becomes the string "none", which matches no expected value, including
        // the null that requestReview must answer.
        EXPECT_EQ(reply->value.value_or(Json("none")), c.value);

        const auto events = storedEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.front()->name, c.service);
        ASSERT_TRUE(events.front()->attributes);
        const auto& attributes = *events.front()->attributes;
        EXPECT_EQ(attributes.value("task_name", ""), c.action);
        // The default "?" makes an absent message fail; a successful task records an empty
        // message.
        EXPECT_EQ(attributes.value("message", "?"), "");
        for (const auto& [key, value] : c.resultAttributes.items()) EXPECT_EQ(attributes.value(key, Json()), value) << key;
    }
    // Only the one review case asked, so the count is exactly 1.
    EXPECT_EQ(AppReviewService::reviewRequestCount(), 1);
}

TEST_F(TarnixBridgeTest, PresentersGetThePluginScreens) {
    BarcodeScannerPlugin::setCodeInView(BarcodeScan{"x", "qr"});
    build();
    // The first scan passes animated false; the second has no args and must present animated.
    post({{"service", "BarcodeScanner"}, {"action", "scan"}, {"args", {{"animated", false}}}});
    post({{"service", "BarcodeScanner"}, {"action", "scan"}});
    post({{"service", "ContactsService"}, {"action", "pickContacts"}});
    ASSERT_EQ(presented.size(), 3u);
    EXPECT_EQ(presented[0].screen, "TarnixBarcodeScannerViewController");
    EXPECT_FALSE(presented[0].animated);
    EXPECT_TRUE(presented[1].animated) << "animated unless the page says otherwise";
    // The contacts presenter in SetUp always records animated true, so only its screen type is
    // checked here.
    EXPECT_EQ(presented[2].screen, "TarnixContactPickerViewController");
}

// A screen that did not show has shown the user nothing: the plug-in fails
// the page's call instead of answering a code or contacts nobody chose.
TEST_F(TarnixBridgeTest, APluginWhoseScreenDidNotShowFailsTheCall) {
    BarcodeScannerPlugin::setCodeInView(BarcodeScan{"x", "qr"});
    ContactsService::setDeviceContacts(Json::array({{{"name", "Ada"}}}));
    // The presenters now call shown(false), and the plug-ins must reject the call.
    screensShow = false;
    build();
    for (const char* service : {"BarcodeScanner", "ContactsService"}) {
        SCOPED_TRACE(service);
        const auto reply = post({{"service", service},
                                 {"action", std::string(service) == "BarcodeScanner" ? "scan" : "pickContacts"},
                                 {"args", Json::object()}});
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->value) << reply->value->dump();
        ASSERT_TRUE(reply->error);
        EXPECT_NE(reply->error->find("NOT_SHOWN"), std::string::npos) << *reply->error;
    }
    // Both screens were still handed to the presenters; only showing them failed.
    EXPECT_EQ(presented.size(), 2u);
}

TEST_F(TarnixBridgeTest, MessagesTheBridgeRefuses) {
    build();
    struct Case {
        const char* name;
        Json body;
        bool isMainFrame;
    };
    const Case cases[] = {
        {"from a sub-frame", {{"service", "AppReviewService"}, {"action", "requestReview"}}, false},
        {"not an object", Json("AppReviewService"), true},
        {"no service", {{"action", "requestReview"}}, true},
        {"a service that is not text", {{"service", 7}, {"action", "requestReview"}}, true},
        {"no action", {{"service", "AppReviewService"}}, true},
        {"an unknown service", {{"service", "NFCService"}, {"action", "read"}}, true},
        {"an unknown action", {{"service", "AppReviewService"}, {"action", "rate"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post(c.body, c.isMainFrame);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->error);
        EXPECT_FALSE(reply->value);
    }
    // No refused message reached the review plug-in or recorded an event.
    EXPECT_EQ(AppReviewService::reviewRequestCount(), 0);
    EXPECT_TRUE(storedEvents().empty());
}

TEST_F(TarnixBridgeTest, APageTheSenderPolicyRefusesReachesNoPlugin) {
    build();
    std::vector<bool> asked;
    // The admit-all policy from SetUp is replaced after build; the new one notes the frame it was
    // asked about and refuses.
    webView->configuration()->userContentController->setSenderPolicy(
        [&asked](const platform::web::ScriptMessage& message) {
            asked.push_back(message.frameInfo.isMainFrame);
            return false;
        });
    auto reply = post({{"service", "AppReviewService"}, {"action", "requestReview"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, platform::web::UserContentController::kRefusedSenderMessage);
    EXPECT_FALSE(reply->value);
    // The policy was asked once, for the main frame, and its refusal gave the controller's own
    // refusal text.
    EXPECT_EQ(asked, std::vector<bool>{true});
    // Without a policy the controller takes no page at all.
    webView->configuration()->userContentController->setSenderPolicy(nullptr);
    reply = post({{"service", "AppReviewService"}, {"action", "requestReview"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, platform::web::UserContentController::kRefusedSenderMessage);
    EXPECT_EQ(AppReviewService::reviewRequestCount(), 0);
    EXPECT_TRUE(storedEvents().empty());
}

TEST_F(TarnixBridgeTest, AFailedTaskRejectsTheCallAndRecordsTheFailure) {
    build();
    // No device location was set, and TearDown clears it, so the task fails with the code in
    // brackets.
    const auto reply = post({{"service", "LocationService"}, {"action", "getCurrentPosition"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, "The device's location is not known. [LOCATION_UNAVAILABLE]");
    const auto events = storedEvents();
    ASSERT_EQ(events.size(), 1u);
    // The failure's text is recorded as the event's message.
    EXPECT_EQ(events.front()->attributes->value("message", ""),
              "The device's location is not known. [LOCATION_UNAVAILABLE]");
}

TEST_F(TarnixBridgeTest, ADisabledServiceRefusesWithoutATask) {
    review->setEnablementCheck([](const std::optional<Json>& context, tarnix::TarnixNativeService::EnablementCompletion done) {
        // The check gets the action as PluginTaskName in its context, then fails with the text the
        // page receives.
        EXPECT_EQ(context.value_or(Json()).value("PluginTaskName", ""), "requestReview");
        done(tarnix::EnablementCheckResult::failure("Reviews are off"));
    });
    build();
    const auto reply = post({{"service", "AppReviewService"}, {"action", "requestReview"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error, "Reviews are off");
    EXPECT_EQ(AppReviewService::reviewRequestCount(), 0);
    // Only the warning line is recorded, no activity.
    const auto events = storedEvents();
    ASSERT_EQ(events.size(), 1u);
    // The single event is a warning line that carries the failure text, and no task event follows
    // it.
    EXPECT_EQ(events.front()->attributes->value("message", ""), "WARNING-Service not enabled: Reviews are off");
}

TEST_F(TarnixBridgeTest, InjectingAScriptFailsWhereThereIsNone) {
    // A name with no script in the framework bundle fails with scriptNotFound.
    EXPECT_EQ(injectTarnixJavascript(*webView, "missing").error(), TarnixScriptError::scriptNotFound);

    setTarnixResourcesHiddenForTesting(true);
    EXPECT_EQ(injectTarnixJavascript(*webView, "tarnix").error(), TarnixScriptError::scriptNotFound);
    // The bridge still works without its runtime; the page just has no tarnix object.
    build();
    EXPECT_TRUE(webView->configuration()->userContentController->userScripts().empty());
    setTarnixResourcesHiddenForTesting(false);

    // A bundle of the caller's own is read instead of the framework's.
    const auto folder = testsupport::sandboxRoot() / "Plugins.bundle";
    std::filesystem::create_directories(folder);
    // The temporary stream writes and closes at the end of this statement, before the bundle is
    // opened.
    std::ofstream(folder / "extra.js") << "window.extra = 1;";
    const auto bundle = platform::Bundle::atPath(folder);
    ASSERT_TRUE(injectTarnixJavascript(*webView, "extra", bundle));
    EXPECT_EQ(webView->configuration()->userContentController->userScripts().back().source, "window.extra = 1;");
    // The caller's bundle has no tarnix.js and the framework's is not tried, so this fails.
    EXPECT_EQ(injectTarnixJavascript(*webView, "tarnix", bundle).error(), TarnixScriptError::scriptNotFound);
}

TEST_F(TarnixBridgeTest, AScriptIsReadAgainOnlyWhenItsFileChanged) {
    const auto folder = testsupport::sandboxRoot() / "Scripts.bundle";
    std::filesystem::create_directories(folder);
    const auto script = folder / "runtime.js";
    ASSERT_TRUE(platform::writeFileAtomically(script, platform::dataFromString("window.first = 1;")));
    const auto bundle = platform::Bundle::atPath(folder);
    ASSERT_TRUE(injectTarnixJavascript(*webView, "runtime", bundle));

    // Another web view asks for the same script: its file is not opened again.
    testsupport::FolderWatch watch({folder}, IN_OPEN);
    ASSERT_TRUE(watch.watching());
    const auto other = WebView::create();
    // A second web view gets the same source from the cached script, with no new open.
    ASSERT_TRUE(injectTarnixJavascript(*other, "runtime", bundle));
    EXPECT_TRUE(watch.events().empty()) << "the script's file was opened again";
    ASSERT_EQ(other->configuration()->userContentController->userScripts().size(), 1u);
    EXPECT_EQ(other->configuration()->userContentController->userScripts().front().source, "window.first = 1;");

    // A changed file is read again; one that cannot be read fails as before.
    ASSERT_TRUE(platform::writeFileAtomically(script, platform::dataFromString("window.second = 2;")));
    const auto third = WebView::create();
    ASSERT_TRUE(injectTarnixJavascript(*third, "runtime", bundle));
    EXPECT_EQ(third->configuration()->userContentController->userScripts().front().source, "window.second = 2;");
    // Every read of the script now fails with a file-read error.
    platform::FileManager::defaultManager().setFailureInjector(
        [script](platform::FileManager::Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
            if (op == platform::FileManager::Operation::read && path == script) {
                return platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileReadUnknown);
            }
            return std::nullopt;
        });
    const auto fourth = WebView::create();
    const auto failed = injectTarnixJavascript(*fourth, "runtime", bundle);
    // Cleared before the asserts, so an early return from ASSERT_FALSE cannot leave the injector
    // on for later tests.
    platform::FileManager::defaultManager().setFailureInjector(nullptr);
    ASSERT_FALSE(failed);
    // The failed read is reported as unreadableScript, not scriptNotFound.
    EXPECT_EQ(failed.error(), TarnixScriptError::unreadableScript);
}

} // namespace
