#include "Platform/System/UserNotificationCenter.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/UI/Application.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::system;
using platform::Json;
using platform::ui::Application;
using platform::ui::ApplicationState;

namespace {

/// Records what it hears, with the application's state at that moment.
class RecordingDelegate : public UNUserNotificationCenterDelegate {
public:
    void willPresent(UNUserNotificationCenter&, const UNNotification& notification,
                     std::function<void(unsigned)> completion) override {
        events.push_back("willPresent " + notification.request.content.userInfo.dump());
        completion(options);
    }
    void didReceive(UNUserNotificationCenter&, const UNNotificationResponse& response,
                    std::function<void()> completion) override {
        const bool inactive = Application::shared().applicationState() == ApplicationState::inactive;
        events.push_back("didReceive " + response.notification.request.content.userInfo.dump() +
                         (inactive ? " inactive" : " not inactive"));
        completion();
    }
    unsigned options = UNNotificationPresentationOptions::banner | UNNotificationPresentationOptions::list;
    std::vector<std::string> events;
};

/// Records the life-cycle calls the application makes.
class LifeCycle : public platform::ui::ApplicationDelegate {
public:
    void willEnterForeground(Application&) override { events->push_back("willEnterForeground"); }
    void didBecomeActive(Application&) override { events->push_back("didBecomeActive"); }
    std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
};

class UserNotificationCenterTest : public ::testing::Test {
protected:
    void TearDown() override {
        PermissionPresets::setAnswer(PermissionKind::notifications, std::nullopt);
    }
    std::shared_ptr<UNUserNotificationCenter> center = UNUserNotificationCenter::current();
};

TEST_F(UserNotificationCenterTest, ThePromptAnswersFromThePresetOnAWorkerThread) {
    const struct {
        const char* name;
        std::optional<PermissionAnswer> preset;
        bool granted;
    } cases[] = {
        {"no preset", std::nullopt, false},
        {"allow", PermissionAnswer::allow, true},
        {"deny", PermissionAnswer::deny, false},
        {"restricted", PermissionAnswer::restricted, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PermissionPresets::setAnswer(PermissionKind::notifications, c.preset);
        std::mutex mutex;
        std::optional<bool> granted;
        std::atomic<bool> onMain{true};
        center->requestAuthorization(UNAuthorizationOptions::alert, [&](bool answer, std::optional<platform::Error>) {
            onMain = platform::MainQueue::isMainThread();
            std::lock_guard lock(mutex);
            granted = answer;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(mutex);
            return granted.has_value();
        }));
        EXPECT_EQ(*granted, c.granted);
        EXPECT_FALSE(onMain);
    }
}

TEST_F(UserNotificationCenterTest, APresetIsKeptInTheDataFolder) {
    PermissionPresets::setAnswer(PermissionKind::notifications, PermissionAnswer::allow);
    const auto first = testsupport::sandboxRoot();
    testsupport::freshSandbox();
    EXPECT_EQ(PermissionPresets::answer(PermissionKind::notifications), std::nullopt);
    platform::Sandbox::setRoot(first);
    EXPECT_EQ(PermissionPresets::answer(PermissionKind::notifications), PermissionAnswer::allow);
}

TEST_F(UserNotificationCenterTest, ArrivalsShowThroughTheDelegateOnlyWhileActive) {
    auto delegate = std::make_shared<RecordingDelegate>();
    center->setDelegate(delegate);
    Application::shared().launch();
    ASSERT_EQ(Application::shared().applicationState(), ApplicationState::active);

    center->arrive(Json{{"n", 1}});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"willPresent {\"n\":1}"});
    EXPECT_EQ(center->lastPresentationOptions(), delegate->options);
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);

    // Shown as a banner only: it does not stay in the notification centre.
    delegate->options = UNNotificationPresentationOptions::banner;
    center->arrive(Json{{"n", 2}});
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);

    Application::shared().enterBackground();
    center->arrive(Json{{"n", 3}});
    EXPECT_EQ(delegate->events.size(), 2u);
    ASSERT_EQ(center->deliveredNotifications().size(), 2u);
    EXPECT_EQ(center->deliveredNotifications()[1].request.content.userInfo, Json({{"n", 3}}));
}

// Pushes that keep arriving while the app is away: the notification centre
// keeps the newest, oldest leaving first, and a payload larger than a remote
// notification may carry never arrives.
TEST_F(UserNotificationCenterTest, TheNotificationCentreKeepsABoundedNumberOfTheNewest) {
    constexpr std::size_t kKept = 256;
    constexpr std::size_t kPayloadBytes = 4096;
    Application::shared().launch();
    Application::shared().enterBackground();
    for (int n = 0; n < 300; ++n) center->arrive(Json{{"n", n}});
    auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), kKept);
    EXPECT_EQ(delivered.front().request.content.userInfo, Json({{"n", 300 - static_cast<int>(kKept)}}));
    EXPECT_EQ(delivered.back().request.content.userInfo, Json({{"n", 299}}));

    const auto sized = [](std::size_t bytes) {
        // {"text":"…"}: 11 bytes around the text.
        return Json{{"text", std::string(bytes - 11, 'p')}};
    };
    ASSERT_EQ(sized(kPayloadBytes).dump().size(), kPayloadBytes);
    center->arrive(sized(kPayloadBytes));
    EXPECT_EQ(center->deliveredNotifications().back().request.content.userInfo, sized(kPayloadBytes));
    center->arrive(sized(kPayloadBytes + 1));
    EXPECT_EQ(center->deliveredNotifications().back().request.content.userInfo, sized(kPayloadBytes))
        << "a payload over the limit is not delivered";
    EXPECT_EQ(center->deliveredNotifications().size(), kKept);
    center->removeAllDeliveredNotifications();
}

TEST_F(UserNotificationCenterTest, ATapBringsTheAppForwardAndIsHeardWhileInactive) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto lifeCycle = std::make_shared<LifeCycle>();
    center->setDelegate(delegate);
    Application::shared().setDelegate(lifeCycle);
    Application::shared().launch();
    Application::shared().enterBackground();
    center->arrive(Json{{"nid", "1"}});
    lifeCycle->events->clear();

    center->tap(Json{{"nid", "1"}});
    EXPECT_EQ(delegate->events, std::vector<std::string>{"didReceive {\"nid\":\"1\"} inactive"});
    EXPECT_EQ(*lifeCycle->events, (std::vector<std::string>{"willEnterForeground", "didBecomeActive"}));
    EXPECT_TRUE(center->deliveredNotifications().empty());
}

/// Names a recipient for what arrives, as the app's extension would.
class Recipient : public UNNotificationRecipientSource {
public:
    std::string currentRecipient() override { return name; }
    std::string name;
};

/// Records the notification of each tap it hears.
class TapRecorder : public RecordingDelegate {
public:
    void didReceive(UNUserNotificationCenter&, const UNNotificationResponse& response,
                    std::function<void()> completion) override {
        tapped.push_back(response.notification);
        completion();
    }
    std::vector<UNNotification> tapped;
};

/// The centre with a delegate and a recipient source, the app launched.
class UserNotificationCenterRecipientTest : public UserNotificationCenterTest {
protected:
    void SetUp() override {
        center->setDelegate(delegate);
        center->setRecipientSource(recipient);
        Application::shared().launch();
    }
    void TearDown() override {
        center->resetForTesting();
        UserNotificationCenterTest::TearDown();
    }
    std::shared_ptr<TapRecorder> delegate = std::make_shared<TapRecorder>();
    std::shared_ptr<Recipient> recipient = std::make_shared<Recipient>();
};

// Each notification is stamped with whom it arrived for, whether it shows in
// the foreground or goes to the notification centre.
TEST_F(UserNotificationCenterRecipientTest, EachNotificationCarriesTheRecipientItArrivedFor) {
    recipient->name = "org/alice";
    center->arrive(Json{{"n", 1}});
    Application::shared().enterBackground();
    center->arrive(Json{{"n", 2}});
    recipient->name.clear();
    center->arrive(Json{{"n", 3}});
    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].recipient, "org/alice") << "shown in the foreground";
    EXPECT_EQ(delivered[1].recipient, "org/alice") << "delivered in the background";
    EXPECT_EQ(delivered[2].recipient, "") << "nobody signed in";

    // Held weakly: once the source is gone, what arrives is for nobody.
    recipient->name = "org/bob";
    center->arrive(Json{{"n", 4}});
    EXPECT_EQ(center->deliveredNotifications().back().recipient, "org/bob");
    recipient.reset();
    center->arrive(Json{{"n", 5}});
    EXPECT_EQ(center->deliveredNotifications().back().recipient, "");
}

// The app removes some delivered notifications: they leave the notification
// centre and can no longer be tapped, until one with the same payload
// arrives again. A payload that never arrived is one arriving as it is
// tapped, for the recipient of that moment.
TEST_F(UserNotificationCenterRecipientTest, ARemovedNotificationCannotBeTappedUntilItArrivesAgain) {
    Application::shared().enterBackground();
    recipient->name = "org/alice";
    for (int n = 1; n <= 3; ++n) center->arrive(Json{{"n", n}});
    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 3u);

    center->removeDeliveredNotifications({delivered[0].request.identifier, delivered[2].request.identifier, "unknown"});
    ASSERT_EQ(center->deliveredNotifications().size(), 1u);
    EXPECT_EQ(center->deliveredNotifications()[0].request.content.userInfo, Json({{"n", 2}}));

    recipient->name = "org/bob";
    EXPECT_FALSE(center->tap(Json{{"n", 1}})) << "removed: nothing to tap";
    EXPECT_TRUE(delegate->tapped.empty());
    EXPECT_TRUE(center->tap(Json{{"n", 2}}));
    ASSERT_EQ(delegate->tapped.size(), 1u);
    EXPECT_EQ(delegate->tapped.back().recipient, "org/alice") << "the one delivered, as it was delivered";
    EXPECT_TRUE(center->tap(Json{{"n", 9}}));
    EXPECT_EQ(delegate->tapped.back().recipient, "org/bob") << "arriving as it is tapped";

    center->arrive(Json{{"n", 3}});
    EXPECT_TRUE(center->tap(Json{{"n", 3}})) << "arrived again";
    EXPECT_EQ(delegate->tapped.back().recipient, "org/bob");
    EXPECT_TRUE(center->deliveredNotifications().empty());
}

// The device keeps its notification centre while the app ends and starts
// again: what was delivered (with whom it was for) and what the app removed
// are there at the next launch on the same data folder, and what arrives
// then takes identifiers of its own, so that a removal by identifier never
// reaches an older one. Another data folder is another device.
TEST_F(UserNotificationCenterRecipientTest, TheNotificationCentreOutlivesTheApp) {
    Application::shared().enterBackground();
    recipient->name = "org/alice";
    for (int n = 1; n <= 2; ++n) center->arrive(Json{{"n", n}});
    const auto before = center->deliveredNotifications();
    ASSERT_EQ(before.size(), 2u);
    center->removeDeliveredNotifications({before[0].request.identifier});
    platform::UserDefaults::synchronizeAll();
    const auto device = testsupport::sandboxRoot();

    testsupport::freshSandbox();
    EXPECT_TRUE(center->deliveredNotifications().empty()) << "another device";
    EXPECT_TRUE(center->tap(Json{{"n", 1}})) << "never removed on this device";

    // The next launch on the first device.
    platform::Sandbox::setRoot(device);
    const auto kept = center->deliveredNotifications();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].request.identifier, before[1].request.identifier);
    EXPECT_EQ(kept[0].request.content.userInfo, Json({{"n", 2}}));
    EXPECT_EQ(kept[0].recipient, "org/alice");
    EXPECT_EQ(kept[0].date, before[1].date);

    recipient->name = "org/bob";
    EXPECT_FALSE(center->tap(Json{{"n", 1}})) << "removed in the run before: nothing to tap";
    center->arrive(Json{{"n", 3}});
    const auto after = center->deliveredNotifications();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[1].request.identifier, before[0].request.identifier);
    EXPECT_NE(after[1].request.identifier, before[1].request.identifier);
    delegate->tapped.clear();
    EXPECT_TRUE(center->tap(Json{{"n", 2}}));
    ASSERT_EQ(delegate->tapped.size(), 1u);
    EXPECT_EQ(delegate->tapped.back().recipient, "org/alice") << "as it was delivered, in the run before";
}

// What the data folder holds is read as outside input: entries that are not
// notifications are left out, and new identifiers start past every kept one,
// whatever the file says of the next.
TEST_F(UserNotificationCenterRecipientTest, AKeptCentreIsReadAsOutsideInput) {
    const auto file = platform::Sandbox::preferencesDirectory() / "SystemNotifications.plist";
    {
        const auto kept = platform::UserDefaults::create(file);
        const auto entry = [](const char* identifier, Json payload) {
            return Json{{"identifier", identifier}, {"date", 5.0}, {"recipient", "org/alice"}, {"payload", payload}};
        };
        kept->set("delivered", Json::array({entry("notification-7", R"({"n":1})"), entry("notification-8", "not json"),
                                            entry("notification-9", "[1]"), entry("notification-10", 3), "text",
                                            Json{{"identifier", "notification-11"}}}));
        kept->set("removed", Json::array({R"({"n":2})", 4, "{"}));
        kept->set("nextIdentifier", 2);
        ASSERT_TRUE(kept->synchronize());
    }
    platform::Sandbox::setRoot(testsupport::sandboxRoot());

    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].request.identifier, "notification-7");
    EXPECT_EQ(delivered[0].request.content.userInfo, Json({{"n", 1}}));
    Application::shared().enterBackground();
    EXPECT_FALSE(center->tap(Json{{"n", 2}})) << "removed";
    center->arrive(Json{{"n", 3}});
    EXPECT_EQ(center->deliveredNotifications().back().request.identifier, "notification-8");
}

TEST_F(UserNotificationCenterTest, TheDelegateIsHeldWeakly) {
    auto delegate = std::make_shared<RecordingDelegate>();
    center->setDelegate(delegate);
    delegate.reset();
    EXPECT_EQ(center->delegate(), nullptr);
    Application::shared().launch();
    center->arrive(Json::object());
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);
}

TEST_F(UserNotificationCenterTest, DeliveredNotificationsAreListedOnAWorkerThread) {
    center->arrive(Json{{"_sid", "VQZT"}});
    std::mutex mutex;
    std::optional<std::size_t> count;
    center->getDeliveredNotifications([&](std::vector<UNNotification> delivered) {
        std::lock_guard lock(mutex);
        count = delivered.size();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return count.has_value();
    }));
    EXPECT_EQ(*count, 1u);
}

} // namespace
