/*
 * Tests the Zentari SDK push module against a local community server, covering registration at
 * set-up, set-up failure, tear-down during a registration, delegate callbacks and an in-app
 * message covering the UI. SetUp maps the marketing host's port 443 to the server's loopback port
 * and swaps in its CA file; TearDown waits for background work, stops the server and restores
 * both. Set-up results are delivered on the main queue after the starting call returns, so tests
 * pump that queue while they wait. The SDK, application and windows are process-wide, which is why
 * the last test resets them.
 */
#include "Platform/SDKs/Zentari/VQZTSdk.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/SDKs/Zentari/ZentariEventCommands.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"
#include "tools/community-server/CommunityServer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace platform::zentari;

namespace {

constexpr const char* kHost = "marketing.example.test";

class VQZTSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is started first because its port and CA file are only known once it runs.
        server.start();
        platform::HttpSession::setHostMapping(std::string(kHost) + ":443", "127.0.0.1:" + std::to_string(server.port()));
        previousCAFile = platform::HttpSession::caFile();
        platform::HttpSession::setCAFile(server.caFile());
    }
    void TearDown() override {
        // Background requests are allowed to drain, with a limit of 5, before the server stops, so
        // a request under way does not reach a stopped server.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        server.stop();
        platform::HttpSession::removeHostMapping(std::string(kHost) + ":443");
        platform::HttpSession::setCAFile(previousCAFile);
    }

    static PushConfig config(std::string serverUrl = std::string("https://") + kHost + "/") {
        // The server URL is dereferenced without a check, so a caller must pass a URL that parses.
        return PushConfigBuilder("app-1")
            .setAccessToken("marketing-token")
            .setZentariServerUrl(*platform::Url::parse(serverUrl))
            .setMid("100")
            .setAnalyticsEnabled(true)
            .build();
    }

    /// Starts a set-up and records its results as they come.
    std::shared_ptr<std::vector<OperationResult>> setUp(PushConfig push) {
        auto results = std::make_shared<std::vector<OperationResult>>();
        // Each result is recorded and checked to arrive on the main thread.
        VQZTSdk::initializeSdk(ConfigBuilder().setPush(std::move(push), [results](OperationResult result) {
            EXPECT_TRUE(platform::MainQueue::isMainThread());
            results->push_back(result);
        }).build());
        return results;
    }

    communityserver::CommunityServer server;
    std::optional<std::filesystem::path> previousCAFile;
};

TEST_F(VQZTSdkTest, ASetUpRegistersTheInstallationAndIsInitialisingUntilTheServerAnswers) {
    const auto push = VQZTSdk::mp();
    const auto results = setUp(config());
    EXPECT_TRUE(results->empty()) << "never inside the starting call";
    EXPECT_EQ(push->getStatus(), ModuleStatus::initializing);
    // Pins the raw value of initializing at 4, so reordering the enum fails this test.
    EXPECT_EQ(static_cast<int>(ModuleStatus::initializing), 4);

    // Results reach the main queue, so it is pumped on each poll until the first one lands.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return !results->empty();
    }));
    EXPECT_EQ(*results, std::vector<OperationResult>{OperationResult::success});
    EXPECT_EQ(push->getStatus(), ModuleStatus::operational);
    // The server sees exactly one registration, carrying the application id and the module's
    // device id; the registration id it hands back ("registration-1") is kept on the module.
    ASSERT_EQ(server.marketingRegistrations().size(), 1u);
    const auto body = server.marketingRegistrations()[0];
    EXPECT_EQ(body["applicationId"], "app-1");
    EXPECT_EQ(body["deviceId"], push->deviceIdentifier().value());
    EXPECT_EQ(push->registrationId(), "registration-1");

    // The identity carries what the registration made, and the contact key once set.
    VQZTSdk::identity()->setProfileId("contact-1");
    const auto identity = platform::parseJson(VQZTSdk::identity()->toJson()).value();
    EXPECT_EQ(identity["registrationId"], "registration-1");
    EXPECT_EQ(identity["moduleIdentities"]["push"]["profileId"], "contact-1");
    EXPECT_EQ(identity["moduleIdentities"]["push"]["applicationId"], "app-1");
    EXPECT_EQ(identity["moduleIdentities"]["push"]["customProperties"]["deviceId"], push->deviceIdentifier().value());
}

TEST_F(VQZTSdkTest, ARefusedRegistrationFailsTheSetUp) {
    // Fails only the next request to the /device path, with status 500, so the set-up's
    // registration is refused.
    server.failNextRequests(1, 500, "SERVER_ERROR", "down", "/device");
    const auto results = setUp(config());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return !results->empty();
    }));
    EXPECT_EQ(*results, std::vector<OperationResult>{OperationResult::error});
    EXPECT_EQ(VQZTSdk::mp()->getStatus(), ModuleStatus::failed);
}

TEST_F(VQZTSdkTest, ATearDownDropsTheAnswerOfTheRegistrationUnderWay) {
    const auto results = setUp(config());
    // Torn down right after starting, before the registration can have answered.
    VQZTSdk::mp()->tearDown();
    EXPECT_EQ(VQZTSdk::mp()->getStatus(), ModuleStatus::notInitialized);
    // Waits until the server has the registration and no background request is left, so its answer
    // has come back; the extra pump then runs anything it queued, and no result may appear.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return platform::BackgroundActivity::inFlight() == 0 && server.marketingRegistrations().size() == 1;
    }));
    testsupport::pump();
    EXPECT_TRUE(results->empty());
    EXPECT_EQ(VQZTSdk::mp()->getStatus(), ModuleStatus::notInitialized);
}

TEST_F(VQZTSdkTest, DriverEventsReachTheDelegatesOnTheMainQueue) {
    struct Delegate : VQZTSdkURLHandlingDelegate, VQZTSdkInAppMessageEventDelegate {
        void vqzt_handleURL(const platform::Url& url, const std::string& type) override {
            events.push_back(type + " " + url.absoluteString());
        }
        bool vqzt_shouldShow(const platform::Json&) override { return show; }
        void vqzt_didShow(const platform::Json&) override { events.push_back("shown"); }
        void vqzt_didClose(const platform::Json&) override { events.push_back("closed"); }
        bool show = true;
        std::vector<std::string> events;
    };
    const auto push = VQZTSdk::mp();
    // With no URL delegate set, the URL is not handled.
    EXPECT_FALSE(push->handleURL(*platform::Url::parse("https://example.test/a")));
    auto delegate = std::make_shared<Delegate>();
    push->setURLHandlingDelegate(delegate);
    push->setEventDelegate(delegate);
    EXPECT_TRUE(push->handleURL(*platform::Url::parse("https://example.test/a")));
    EXPECT_FALSE(push->closeInAppMessage()) << "none shown";
    EXPECT_TRUE(push->showInAppMessage());
    // The delegate calls are queued to the main queue, so nothing is recorded until it is pumped.
    EXPECT_TRUE(delegate->events.empty());
    testsupport::pump();
    EXPECT_TRUE(push->closeInAppMessage());
    testsupport::pump();
    // A URL event is recorded as its type then the URL, here type "URL".
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"URL https://example.test/a", "shown", "closed"}));
    delegate->show = false;
    // A delegate that declines the message makes showing it fail.
    EXPECT_FALSE(push->showInAppMessage());
}

TEST_F(VQZTSdkTest, AnInAppMessageCoversTheAppUntilItIsClosedWithTheAppInFront) {
    struct Delegate : VQZTSdkInAppMessageEventDelegate {
        bool vqzt_shouldShow(const platform::Json&) override { return true; }
        void vqzt_didShow(const platform::Json&) override {}
        void vqzt_didClose(const platform::Json&) override {}
    };
    const auto delegate = std::make_shared<Delegate>();
    VQZTSdk::mp()->setEventDelegate(delegate);
    auto root = platform::ui::ViewController::create();
    int taps = 0;
    auto button = platform::ui::Button::create();
    button->accessibilityIdentifier = "go";
    button->addAction(platform::ui::ControlEvent::touchUpInside, [&taps] { ++taps; });
    root->view()->addSubview(button);
    const auto window = platform::ui::Window::create();
    window->setRootViewController(root);
    platform::ui::Application::shared().launch();
    window->makeKeyAndVisible();
    platform::ui::EventDriver driver;
    registerZentariEventCommands(driver);

    // The driver command shows the message and the screen dump then contains its title.
    ASSERT_TRUE(driver.execute("mkt in-app show").has_value());
    EXPECT_NE(platform::ui::ScreenDump::render().find("In-app message"), std::string::npos);
    // A tap on a covered control fails, and the error names the command that closes the message.
    const auto covered = driver.execute("tap go");
    ASSERT_FALSE(covered.has_value());
    EXPECT_NE(covered.error().find("covered by the marketing in-app message. Next: mkt in-app close"), std::string::npos)
        << covered.error();
    // The user cannot close it from the home screen.
    platform::ui::Application::shared().enterBackground();
    EXPECT_FALSE(driver.execute("mkt in-app close").has_value());
    platform::ui::Application::shared().enterForeground();
    ASSERT_TRUE(driver.execute("mkt in-app close").has_value());
    EXPECT_TRUE(driver.execute("tap go").has_value());
    // The tap blocked earlier is not counted, so exactly one tap reaches the button.
    EXPECT_EQ(taps, 1);
    // Application and windows are global, so they are reset for later tests.
    platform::ui::Application::shared().reset();
    platform::ui::Window::resetAll();
}

} // namespace
