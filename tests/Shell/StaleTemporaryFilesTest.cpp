#include "VellicorApp/Shell/StaleTemporaryFiles.hpp"

#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace fs = std::filesystem;
using namespace vellicor;
using ::testing::Contains;

namespace {

class StaleTemporaryFilesTest : public apptest::AppTest {
protected:
    void SetUp() override { apptest::installContext(apptest::sampleResources(), apptest::FakeBundle::sample()); }

    /// A temporary file an earlier run's write left in the folder.
    static fs::path leaveStale(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        const auto path = folder / name;
        EXPECT_TRUE(platform::FileManager::defaultManager().write(path, platform::dataFromString("half a wri")));
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }
};

TEST_F(StaleTemporaryFilesTest, TheStoresOfTheAppAndThePlatformAreSwept) {
    const auto folders = storeFolders();
    const auto support = platform::Sandbox::applicationSupportDirectory();
    for (const auto& folder : {platform::Sandbox::preferencesDirectory(),
                               platform::veltrane::KeychainHelper::keychainFilePath().parent_path(),
                               platform::veltrane::VQUserAccountStore::defaultFolder(),
                               platform::web::WebsiteDataStore::cookieFilePath().parent_path(),
                               testsupport::sandboxRoot() / "Mail" / "Outbox", support, support / "NativeNavigation",
                               support / "URLManagement", platform::Sandbox::cachesDirectory() / "AppCenter"}) {
        EXPECT_THAT(folders, Contains(folder));
    }
}

// The sweep runs on a worker while the main thread goes on writing to the
// same folders: only the earlier run's files go, and every write of this run
// lands whole.
TEST_F(StaleTemporaryFilesTest, TheSweepRunsBesideThisRunsWritesAndTouchesNoneOfThem) {
    using platform::veltrane::KeychainHelper;
    const auto keychainFolder = KeychainHelper::keychainFilePath().parent_path();
    const auto accounts = platform::veltrane::VQUserAccountStore::defaultFolder();
    std::vector<fs::path> stale;
    for (int i = 0; i < 20; ++i) {
        stale.push_back(leaveStale(keychainFolder, ".keychain.db.Old" + std::to_string(100 + i)));
        stale.push_back(leaveStale(accounts, ".current.json.Old" + std::to_string(100 + i)));
    }

    removeStaleTemporaryFilesInBackground();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(KeychainHelper::write("StaleTemporaryFilesTest", "item" + std::to_string(i),
                                          platform::dataFromString("value")));
    }

    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(KeychainHelper::read("StaleTemporaryFilesTest", "item" + std::to_string(i)),
                  platform::dataFromString("value"));
    }
    EXPECT_THAT(apptest::appLogTexts("INFO"), Contains("StaleTemporaryFiles: Removed 40 temporary files of interrupted writes."));
}

} // namespace
