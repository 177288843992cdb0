#include "VellicorApp/Core/KeyValueStore.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include <gtest/gtest.h>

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

// A kept value is on the device when the call returns; one the device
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
        const auto kept = store->keepObject("choice", c.kept);
        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);

        const bool writable = c.condition == FileManager::DiskCondition::writable;
        EXPECT_EQ(kept.has_value(), writable);
        const auto shown = writable ? c.kept : c.earlier;
        EXPECT_EQ(store->objectForKey("choice"), shown) << "what the app reads";
        EXPECT_EQ(UserDefaultsStore::create(platform::UserDefaults::create(file))->objectForKey("choice"), shown)
            << "what the next launch reads";
    }
}

TEST(KeyValueStore, TheStandardStoreIsThePlatformsStandardDefaults) {
    UserDefaultsStore::standard()->setBool("shouldSwitchCommunity", true);
    EXPECT_TRUE(platform::UserDefaults::standard()->boolForKey("shouldSwitchCommunity"));
}

} // namespace
