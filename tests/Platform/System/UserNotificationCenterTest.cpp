#include "Platform/System/UserNotificationCenter.hpp"

#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/UI/Application.hpp"
#include "tests/support/DamagedFiles.hpp"
#include "tests/support/HeldFileWrites.hpp"
#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A recipient the device cannot keep (longer than it keeps, or what a
// property list cannot hold) leaves the notification delivered for nobody,
// said on the console; the notification is kept all the same, and so is
// every other.
TEST_F(UserNotificationCenterRecipientTest, ARecipientTheDeviceCannotKeepLeavesTheNotificationForNobody) {
    constexpr auto kLongest = UNUserNotificationCenter::kMaximumRecipientBytes;
    const struct {
        const char* name;
        std::string recipient;
        bool kept;
    } cases[] = {
        {"the longest kept", std::string(kLongest, 'u'), true},
        {"one byte longer", std::string(kLongest + 1, 'u'), false},
        {"not UTF-8", "org/\xff\xfe", false},
        {"with a NUL", std::string("org/a\0b", 7), false},
    };
    Application::shared().enterBackground();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Console::clear();
        recipient->name = c.recipient;
        center->arrive(Json{{"case", c.name}});
        EXPECT_EQ(center->deliveredNotifications().back().recipient, c.kept ? c.recipient : "");
        EXPECT_EQ(platform::Console::contains("delivered for nobody"), !c.kept);
    }
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), std::size(cases)) << "every notification kept across a relaunch";
    EXPECT_EQ(delivered[0].recipient, cases[0].recipient);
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

// The kept file ------------------------------------------------------------

namespace fs = std::filesystem;
using platform::BurstWriter;
using platform::FileManager;
using platform::PropertyList;

fs::path keptFile() { return platform::Sandbox::preferencesDirectory() / "SystemNotifications.plist"; }

/// The next launch on the same data folder.
void relaunch() { platform::Sandbox::setRoot(testsupport::sandboxRoot()); }

/// What the kept file holds now; none when there is none.
std::optional<Json> keptNow() { return PropertyList::read(keptFile()); }

/// How many entries of that key the kept file holds now.
std::size_t keptCount(const char* key) {
    const auto kept = keptNow();
    if (!kept || !kept->contains(key)) return 0;
    return kept->at(key).size();
}

/// The payloads of the notifications delivered now, in order.
std::vector<Json> deliveredPayloads(UNUserNotificationCenter& center) {
    std::vector<Json> payloads;
    for (const auto& notification : center.deliveredNotifications()) payloads.push_back(notification.request.content.userInfo);
    return payloads;
}

// A burst of arrivals costs its caller no write: the file is written on a
// background queue, once for everything that arrived while a write was
// under way, and holds the last arrival once it is flushed.
TEST_F(UserNotificationCenterRecipientTest, ABurstOfArrivalsIsWrittenOnceOffTheMainThread) {
    Application::shared().enterBackground();
    testsupport::HeldFileWrites writes(keptFile());
    center->arrive(Json{{"n", 0}});
    ASSERT_TRUE(writes.waitUntilHeld());

    constexpr int kBurst = 50;
    for (int n = 1; n <= kBurst; ++n) center->arrive(Json{{"n", n}});
    EXPECT_EQ(center->deliveredNotifications().size(), std::size_t{kBurst + 1}) << "what arrived is there at once";
    writes.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return keptCount("delivered") == kBurst + 1; }));
    EXPECT_EQ(writes.offMainThread(), 2) << "the write under way as the burst began, and one for the whole burst";
    EXPECT_EQ(writes.onMainThread(), 0);
    BurstWriter::flushAll();
    EXPECT_EQ(writes.offMainThread() + writes.onMainThread(), 2) << "nothing was left to write";
}

// A delivery is on disk as soon as the write it starts has run, which counts
// as background work until then: an app killed a moment after a push has
// kept it, and a scripted run's next event finds it kept.
TEST_F(UserNotificationCenterRecipientTest, ADeliveryReachesTheDiskWithoutWaitingForMore) {
    Application::shared().enterBackground();
    center->arrive(Json{{"n", 1}});
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    EXPECT_EQ(keptCount("delivered"), 1u);
}

// A removed payload is found by its text however it was written: the text
// an earlier build kept (its own spacing) is made again as an arrival's is.
TEST_F(UserNotificationCenterRecipientTest, ARemovedPayloadAsAnEarlierBuildKeptItIsStillRemoved) {
    const Json kept{{"delivered", Json::array({Json{{"identifier", "notification-1"},
                                                    {"date", 5.0},
                                                    {"recipient", "org/alice"},
                                                    {"payload", R"({ "n" : 2, "aps" : {} })"}}})},
                    {"removed", Json::array({R"({ "n" : 1, "aps" : {} })"})},
                    {"nextIdentifier", 2}};
    ASSERT_TRUE(PropertyList::write(keptFile(), kept, platform::PropertyListFormat::binary).has_value());
    relaunch();
    Application::shared().enterBackground();
    EXPECT_FALSE(center->tap(Json{{"aps", Json::object()}, {"n", 1}})) << "removed: nothing to tap";
    // Removed now, the one delivered is found by the same text.
    center->removeDeliveredNotifications({"notification-1"});
    EXPECT_FALSE(center->tap(Json{{"aps", Json::object()}, {"n", 2}}));
    center->arrive(Json{{"n", 1}, {"aps", Json::object()}});
    EXPECT_TRUE(center->tap(Json{{"aps", Json::object()}, {"n", 1}})) << "arrived again";
}

// What arrived last reaches the file before the app ends and before the
// centre reads another data folder, though no background write could take it.
TEST_F(UserNotificationCenterRecipientTest, WhatArrivedLastIsKeptBeforeTheAppEndsOrItsFolderChanges) {
    Application::shared().enterBackground();
    std::atomic<int> refused{0};
    FileManager::defaultManager().setFailureInjector(
        [&](FileManager::Operation op, const fs::path&) -> std::optional<platform::Error> {
            if (op != FileManager::Operation::write || platform::MainQueue::isMainThread()) return std::nullopt;
            ++refused;
            return platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteOutOfSpace);
        });

    center->arrive(Json{{"n", 1}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return refused > 0; }));
    EXPECT_EQ(keptCount("delivered"), 0u);
    Application::shared().terminate();
    EXPECT_EQ(keptCount("delivered"), 1u) << "the termination wrote it";

    Application::shared().reset();
    Application::shared().launch();
    Application::shared().enterBackground();
    center->arrive(Json{{"n", 2}});
    const auto device = testsupport::sandboxRoot();
    testsupport::freshSandbox();
    EXPECT_TRUE(center->deliveredNotifications().empty()) << "another device";
    platform::Sandbox::setRoot(device);
    EXPECT_EQ(keptCount("delivered"), 2u) << "written before the other folder was read";
    FileManager::defaultManager().setFailureInjector(nullptr);
    EXPECT_EQ(deliveredPayloads(*center), (std::vector<Json>{Json{{"n", 1}}, Json{{"n", 2}}}));
}

/// The disk of the data folder as the two ways it refuses writes.
struct RefusingDisk {
    const char* name;
    FileManager::DiskCondition condition;
};
constexpr RefusingDisk kRefusingDisks[] = {{"full", FileManager::DiskCondition::full},
                                           {"read-only", FileManager::DiskCondition::readOnly}};

// A write the disk refuses is said, in the log and on the console, and is not
// taken for kept: what the centre holds is written once the disk takes it.
TEST_F(UserNotificationCenterRecipientTest, AWriteTheDiskRefusesIsSaidAndWrittenOnceItCanBe) {
    Application::shared().enterBackground();
    auto& files = FileManager::defaultManager();
    // The log's folder is there, as in a running app: the disk refuses new folders too.
    fs::create_directories(platform::LogSink::fileFor("Foundation").parent_path());
    for (const auto& disk : kRefusingDisks) {
        SCOPED_TRACE(disk.name);
        center->removeAllDeliveredNotifications();
        BurstWriter::flushAll();
        platform::Console::clear();
        files.setDiskCondition(disk.condition, testsupport::sandboxRoot());

        center->arrive(Json{{"disk", disk.name}});
        ASSERT_TRUE(testsupport::waitUntil([] { return platform::Console::contains("could not be kept"); }))
            << "the refused write was not said";
        EXPECT_EQ(keptCount("delivered"), 0u);
        const auto log = platform::LogSink::readAll("Foundation").value_or("");
        EXPECT_NE(log.find("SystemNotifications.plist"), std::string::npos) << log;
        EXPECT_NE(log.find("could not be kept"), std::string::npos) << log;

        files.setDiskCondition(FileManager::DiskCondition::writable, testsupport::sandboxRoot());
        BurstWriter::flushAll();
        EXPECT_EQ(keptCount("delivered"), 1u) << "still pending once the disk took writes again";
    }
}

/// The file as the centre wrote it so far (a binary property list): two
/// notifications delivered, one with a null and text beyond ASCII in its
/// payload, for two recipients, and one the app removed.
constexpr const char* kFileKeptSoFar =
    "YnBsaXN0MDDTARASAhETWWRlbGl2ZXJlZKIDDNQEBggKBQcJC1RkYXRlIk7Kp+JaaWRlbnRpZmllcl5ub3RpZmljYXRpb24tMVdwYXlsb2FkbxA8AHsA"
    "IgBhAHAAcwAiADoAewAiAGEAbABlAHIAdAAiADoAIgBDAGEAZgDpACAgEwAgAGEAIAByAGUAcABsAHkAIgB9ACwAIgBlAHgAdAByAGEAIgA6AG4AdQBs"
    "AGwALAAiAG4AaQBkACIAOgAiADAATgBGADEAIgB9WXJlY2lwaWVudFxvcmctMS91c2VyLTHUBAYICgUNDg9ebm90aWZpY2F0aW9uLTNfECJ7Imxpc3Qi"
    "OlsxLDIuNSx0cnVlXSwibmlkIjoiME5GMyJ9XG9yZy0xL3VzZXItMl5uZXh0SWRlbnRpZmllchAEV3JlbW92ZWShFF8QFHsibiI6MiwibmlkIjoiME5G"
    "MiJ9AAgADwAZABwAJQAqAC8AOgBJAFEAzADWAOMA7AD7ASABLQE8AT4BRgFIAAAAAAAAAgEAAAAAAAAAFQAAAAAAAAAAAAAAAAAAAV8=";

TEST_F(UserNotificationCenterRecipientTest, AFileInTheFormatKeptSoFarStillReads) {
    const auto bytes = platform::base64Decode(kFileKeptSoFar);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(platform::writeFileAtomically(keptFile(), *bytes).has_value());
    relaunch();

    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].request.identifier, "notification-1");
    EXPECT_EQ(delivered[0].request.content.userInfo,
              Json({{"nid", "0NF1"}, {"aps", {{"alert", "Caf\u00e9 \u2013 a reply"}}}, {"extra", nullptr}}));
    EXPECT_EQ(delivered[0].recipient, "org-1/user-1");
    EXPECT_EQ(delivered[0].date, testsupport::kStartTime);
    EXPECT_EQ(delivered[1].request.identifier, "notification-3");
    EXPECT_EQ(delivered[1].request.content.userInfo, Json({{"nid", "0NF3"}, {"list", {1, 2.5, true}}}));
    EXPECT_EQ(delivered[1].recipient, "org-1/user-2");

    Application::shared().enterBackground();
    EXPECT_FALSE(center->tap(Json{{"nid", "0NF2"}, {"n", 2}})) << "removed";
    center->arrive(Json{{"n", 4}});
    EXPECT_EQ(center->deliveredNotifications().back().request.identifier, "notification-4");
    EXPECT_FALSE(fs::exists(testsupport::setAsidePath(keptFile())));
}

/// A payload of exactly `bytes` as JSON text, told apart by `n`, holding one
/// character beyond ASCII, which a binary property list then keeps in two
/// bytes a character: the most room a payload of that size can take there.
Json largestPayload(int n, std::size_t bytes) {
    // {"text":"é…"}: 11 bytes around the text, "é" two of it.
    auto text = fmt::format("\u00e9{:04}", n);
    text += std::string(bytes - 11 - text.size(), 'p');
    return Json{{"text", text}};
}

// The largest file the centre writes (every delivered notification and
// every removed payload at the largest size, for the longest recipient)
// reads back whole at the next launch, nothing set aside.
TEST_F(UserNotificationCenterRecipientTest, TheLargestFileTheCentreWritesReadsBackWhole) {
    constexpr auto kKept = UNUserNotificationCenter::kDeliveredCapacity;
    constexpr auto kBytes = UNUserNotificationCenter::kMaximumPayloadBytes;
    ASSERT_EQ(largestPayload(0, kBytes).dump().size(), kBytes);
    Application::shared().enterBackground();
    recipient->name = "\u00e9" + std::string(UNUserNotificationCenter::kMaximumRecipientBytes - 2, 'u');
    for (int n = 0; n < static_cast<int>(kKept); ++n) center->arrive(largestPayload(n, kBytes));
    std::vector<std::string> identifiers;
    for (const auto& notification : center->deliveredNotifications()) identifiers.push_back(notification.request.identifier);
    center->removeDeliveredNotifications(identifiers);
    for (int n = 0; n < static_cast<int>(kKept); ++n) center->arrive(largestPayload(static_cast<int>(kKept) + n, kBytes));
    const auto before = center->deliveredNotifications();
    BurstWriter::flushAll();
    ASSERT_EQ(keptCount("removed"), kKept);

    relaunch();
    const auto after = center->deliveredNotifications();
    ASSERT_EQ(after.size(), kKept);
    EXPECT_EQ(after.front().request.content.userInfo, before.front().request.content.userInfo);
    EXPECT_EQ(after.back().request.content.userInfo, before.back().request.content.userInfo);
    EXPECT_EQ(after.back().recipient, recipient->name);
    EXPECT_FALSE(fs::exists(testsupport::setAsidePath(keptFile())));
    EXPECT_FALSE(center->tap(largestPayload(0, kBytes))) << "the oldest removed, still kept";
}

/// The payload `{"n":…}`, longer by `padding` bytes when asked.
Json numberedPayload(std::size_t n, std::size_t padding) {
    Json payload{{"n", n}};
    if (padding > 0) payload["pad"] = std::string(padding, 'p');
    return payload;
}

/// A kept file in the format the centre writes, with `removed` numbered
/// payloads removed, the oldest first, and one notification delivered.
void writeKeptFile(std::size_t removed, std::size_t padding) {
    Json texts = Json::array();
    for (std::size_t n = 0; n < removed; ++n) texts.push_back(numberedPayload(n, padding).dump());
    const Json kept{{"delivered", Json::array({Json{{"identifier", "notification-1"},
                                                    {"date", 5.0},
                                                    {"recipient", "org/alice"},
                                                    {"payload", R"({"kept":1})"}}})},
                    {"removed", std::move(texts)},
                    {"nextIdentifier", 2}};
    ASSERT_TRUE(PropertyList::write(keptFile(), kept, platform::PropertyListFormat::binary).has_value());
}

// A kept file of a hundred thousand removed payloads (damaged, or written by
// an earlier build) is read within the centre's bounds: one larger than the
// centre could ever write is set aside unread, and of one within that size
// the newest removed payloads are kept up to the bound; either way a launch
// and forty arrivals leave the file within the bound.
TEST_F(UserNotificationCenterRecipientTest, AKeptFileOfAHundredThousandRemovedPayloadsIsReadWithinTheBound) {
    constexpr std::size_t kRemoved = 100'000;
    constexpr auto kKept = UNUserNotificationCenter::kDeliveredCapacity;
    const struct {
        const char* name;
        std::size_t padding;
        bool setAside;
    } cases[] = {
        {"short payloads, the file within the bytes the centre can write: cut to the newest", 0, false},
        {"longer payloads, the file past the bytes the centre can write: set aside", 80, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        writeKeptFile(kRemoved, c.padding);
        Application::shared().enterBackground();
        const auto started = std::chrono::steady_clock::now();

        for (int n = 0; n < 40; ++n) center->arrive(Json{{"arrived", n}});
        BurstWriter::flushAll();

        // Only a hang fails here: the figures are the benchmark's.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        EXPECT_EQ(fs::exists(testsupport::setAsidePath(keptFile())), c.setAside);
        EXPECT_EQ(keptCount("removed"), c.setAside ? 0 : kKept);
        EXPECT_EQ(keptCount("delivered"), c.setAside ? 40u : 41u);
        EXPECT_EQ(center->tap(numberedPayload(kRemoved - 1, c.padding)), c.setAside)
            << "the newest removed payload is kept unless the file was set aside";
        EXPECT_TRUE(center->tap(numberedPayload(kRemoved - kKept - 1, c.padding))) << "one past the bound is not kept";
    }
}

// A kept file the centre cannot use is set aside under its own name with
// ".corrupt", said in the log and on the console, and the centre starts
// empty: one past the size the centre could write is not even read.
TEST_F(UserNotificationCenterRecipientTest, AKeptFileItCannotUseIsSetAsideByNameAndSaid) {
    Application::shared().enterBackground();
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    std::vector<Case> cases{{"past the size the centre can write", [] {
                                 // Well formed, but one text larger than a whole centre.
                                 const Json kept{{"delivered", Json::array()},
                                                 {"removed", Json::array({std::string(6 << 20, 'r')})}};
                                 ASSERT_TRUE(PropertyList::write(keptFile(), kept, platform::PropertyListFormat::binary)
                                                 .has_value());
                             }}};
    for (const auto damage : testsupport::kAllDamage) {
        cases.push_back({testsupport::damageName(damage), [this, damage] {
                             center->arrive(Json{{"n", 1}});
                             BurstWriter::flushAll();
                             testsupport::damageFile(keptFile(), damage);
                         }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        platform::Console::clear();
        c.make();
        const auto bytes = FileManager::defaultManager().contents(keptFile());
        ASSERT_TRUE(bytes.has_value());
        relaunch();

        EXPECT_TRUE(center->deliveredNotifications().empty());
        EXPECT_EQ(FileManager::defaultManager().contents(testsupport::setAsidePath(keptFile())), *bytes)
            << "set aside as it was";
        const auto said = "“Library/Preferences/SystemNotifications.plist” could not be read and was set aside as "
                          "“SystemNotifications.plist.corrupt”";
        EXPECT_TRUE(platform::Console::contains(said));
        const auto log = platform::LogSink::readAll("Foundation").value_or("");
        EXPECT_NE(log.find(said), std::string::npos) << log;

        center->arrive(Json{{"n", 2}});
        BurstWriter::flushAll();
        EXPECT_EQ(keptCount("delivered"), 1u) << "written afresh";
    }
}

} // namespace
