#include "VellicorApp/Core/KeyValueStore.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vellicor;

namespace {

TEST(KeyValueStore, AbsentValuesReadAsTheirDefaults) {
    const auto store = UserDefaultsStore::standard();
    EXPECT_EQ(store->stringForKey("guestUser"), std::nullopt);
    EXPECT_FALSE(store->boolForKey("enableNavBar"));
    EXPECT_EQ(store->integerForKey("count"), 0);
    EXPECT_EQ(store->doubleForKey("TimeSinceLastSessionRefreshKey"), 0.0);
    EXPECT_EQ(store->objectForKey("anything"), std::nullopt);
}

TEST(KeyValueStore, ANewLaunchReadsBackWhatWasStored) {
    const auto file = testsupport::sandboxRoot() / "defaults.plist";
    {
        const auto store = UserDefaultsStore::create(platform::UserDefaults::create(file));
        store->setBool("UserAcceptedEULA", true);
        store->setDouble("ApplicationEnterBackgroundTimeIntervalKey", 1700000000.5);
        store->setObject("guestUser", platform::Json("guest-key"));
        store->setObject("counts", platform::Json::array({1, 2}));
        store->setObject("gone", platform::Json("soon"));
        store->setObject("gone", std::nullopt);
        store->setObject("removed", platform::Json(1));
        store->removeObject("removed");
    }
    const auto relaunched = UserDefaultsStore::create(platform::UserDefaults::create(file));
    EXPECT_TRUE(relaunched->boolForKey("UserAcceptedEULA"));
    EXPECT_EQ(relaunched->doubleForKey("ApplicationEnterBackgroundTimeIntervalKey"), 1700000000.5);
    EXPECT_EQ(relaunched->stringForKey("guestUser"), "guest-key");
    EXPECT_EQ(relaunched->objectForKey("counts"), platform::Json::array({1, 2}));
    EXPECT_EQ(relaunched->integerForKey("ApplicationEnterBackgroundTimeIntervalKey"), 1700000000);
    EXPECT_EQ(relaunched->objectForKey("gone"), std::nullopt);
    EXPECT_EQ(relaunched->objectForKey("removed"), std::nullopt);
}

/// Keeps a value through the store and waits for its answer.
std::optional<WriteResult> keepAndWait(UserDefaultsStore& store, const std::string& key,
                                       const std::optional<platform::Json>& value) {
    std::optional<WriteResult> answer;
    if (!store.keepObject(key, value, [&answer](WriteResult kept) { answer = std::move(kept); })) return std::nullopt;
    testsupport::waitUntil([&answer] { return answer.has_value(); });
    return answer;
}

// A kept value is on the device when the answer says so; one the device
// refuses (a full or read-only disk) is put back as it was, so that nothing
// reads as kept that the next launch will not have.
TEST(KeyValueStore, AKeptValueIsOnTheDeviceOrPutBack) {
    using platform::FileManager;
    struct Case {
        const char* name;
        FileManager::DiskCondition condition;
        std::optional<platform::Json> earlier; // none: absent
        std::optional<platform::Json> kept;    // none: removed
    };
    const Case cases[] = {
        {"a new key on a writable disk", FileManager::DiskCondition::writable, std::nullopt, platform::Json(true)},
        {"a changed key on a writable disk", FileManager::DiskCondition::writable, platform::Json(1), platform::Json(2)},
        {"a removal on a writable disk", FileManager::DiskCondition::writable, platform::Json("x"), std::nullopt},
        {"a new key on a full disk", FileManager::DiskCondition::full, std::nullopt, platform::Json(true)},
        {"a changed key on a full disk", FileManager::DiskCondition::full, platform::Json(false), platform::Json(true)},
        {"a removal on a read-only disk", FileManager::DiskCondition::readOnly, platform::Json("x"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = testsupport::freshSandbox() / "defaults.plist";
        const auto store = UserDefaultsStore::create(platform::UserDefaults::create(file));
        if (c.earlier) {
            store->setObject("choice", c.earlier);
            ASSERT_TRUE(store->defaults()->synchronize());
        }
        FileManager::defaultManager().setDiskCondition(c.condition, testsupport::sandboxRoot());
        const auto kept = keepAndWait(*store, "choice", c.kept);
        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);

        const bool writable = c.condition == FileManager::DiskCondition::writable;
        ASSERT_TRUE(kept.has_value()) << "no answer";
        EXPECT_EQ(kept->has_value(), writable);
        const auto shown = writable ? c.kept : c.earlier;
        EXPECT_EQ(store->objectForKey("choice"), shown) << "what the app reads";
        EXPECT_EQ(UserDefaultsStore::create(platform::UserDefaults::create(file))->objectForKey("choice"), shown)
            << "what the next launch reads";
    }
}

// Until the device has answered, the key reads as it was in every form, and
// a second keep of it starts nothing; the answer comes once, on the main
// thread, and the write ran on another.
TEST(KeyValueStore, AKeepUnderWayReadsAsBeforeAndTakesNoSecondKeep) {
    using Operation = platform::FileManager::Operation;
    const auto file = testsupport::freshSandbox() / "defaults.plist";
    const auto store = UserDefaultsStore::create(platform::UserDefaults::create(file));
    store->setObject("choice", platform::Json("YES"));
    ASSERT_TRUE(store->defaults()->synchronize());

    std::atomic<bool> writtenOnMain{false};
    std::atomic<bool> release{false};
    platform::FileManager::defaultManager().setFailureInjector(
        [&](Operation op, const std::filesystem::path&) -> std::optional<platform::Error> {
            if (op != Operation::write) return std::nullopt;
            if (platform::MainQueue::isMainThread()) writtenOnMain = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!release && !platform::MainQueue::isMainThread() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            return std::nullopt;
        });
    int answers = 0;
    bool answeredOnMain = false;
    const auto count = [&](WriteResult kept) {
        EXPECT_TRUE(kept.has_value());
        answeredOnMain = platform::MainQueue::isMainThread();
        ++answers;
    };
    ASSERT_TRUE(store->keepObject("choice", platform::Json(0), count));
    EXPECT_FALSE(store->keepObject("choice", platform::Json(0), count)) << "a second keep while one is under way";
    EXPECT_EQ(store->objectForKey("choice"), platform::Json("YES"));
    EXPECT_EQ(store->stringForKey("choice"), "YES");
    EXPECT_TRUE(store->boolForKey("choice"));
    EXPECT_EQ(store->integerForKey("choice"), 0);
    release = true;
    testsupport::waitUntil([&] { return answers > 0; });
    testsupport::pump();
    platform::FileManager::defaultManager().setFailureInjector(nullptr);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(answeredOnMain);
    EXPECT_FALSE(writtenOnMain);
    EXPECT_EQ(store->objectForKey("choice"), platform::Json(0));
    EXPECT_FALSE(store->boolForKey("choice"));
    // Another keep once the answer has come.
    const auto again = keepAndWait(*store, "choice", platform::Json(true));
    ASSERT_TRUE(again.has_value()) << "refused as under way";
    EXPECT_TRUE(again->has_value());
    EXPECT_TRUE(store->boolForKey("choice"));
}

TEST(KeyValueStore, TheStandardStoreIsThePlatformsStandardDefaults) {
    UserDefaultsStore::standard()->setBool("shouldSwitchCommunity", true);
    EXPECT_TRUE(platform::UserDefaults::standard()->boolForKey("shouldSwitchCommunity"));
}

} // namespace
