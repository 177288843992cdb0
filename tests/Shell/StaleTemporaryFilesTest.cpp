/*
 * Tests the launch sweep that removes temporary files left by interrupted writes in the app's and
 * platform's store folders. The fixture's leaveStale writes a small file and sets its modification
 * time an hour back, imitating what a killed earlier run leaves. Each sweep test plants such
 * files, sometimes beside fresh files or a descriptor still being written. It then calls
 * removeStaleTemporaryFilesInBackground, waits until BackgroundActivity reports nothing in flight,
 * and checks which paths exist and the INFO count line. The first test only checks that
 * storeFolders includes the expected folders.
 */
#include "VellicorApp/Shell/StaleTemporaryFiles.hpp"

#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
        // EXPECT rather than ASSERT because this static helper returns a path; a failed write is
        // recorded and the test goes on to fail on its later checks.
        EXPECT_TRUE(platform::FileManager::defaultManager().write(path, platform::dataFromString("half a wri")));
        // Backdated by one hour, so stale files differ from this run's fresh files by timestamp as
        // well as by name suffix.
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
                               support / "URLManagement", platform::Sandbox::cachesDirectory() / "AppCenter",
                               platform::Sandbox::temporaryDirectory()}) {
        // Contains only checks membership: storeFolders may list more folders than these and the
        // test still passes.
        EXPECT_THAT(folders, Contains(folder));
    }
}

// Over the whole list: in every folder, what writes of an ended run left
// goes, and what this run writes stays.
TEST_F(StaleTemporaryFilesTest, EveryFolderOfTheListIsSweptOfWhatEndedRunsLeft) {
    std::vector<fs::path> stale;
    std::vector<fs::path> current;
    for (const auto& folder : storeFolders()) {
        // Two name shapes per folder, a store's temporary copy and a download's partial file, both
        // backdated.
        stale.push_back(leaveStale(folder, ".store.json.Ab12Cd"));
        stale.push_back(leaveStale(folder, ".download-Ab12Cd"));
        // Same shape as the stale store copy but written now and not backdated; it must survive
        // the sweep.
        current.push_back(folder / ".store.json.Zz98Yy");
        ASSERT_TRUE(platform::FileManager::defaultManager().write(current.back(), platform::dataFromString("now")));
    }

    removeStaleTemporaryFilesInBackground();

    // The sweep runs in the background; without this wait the existence checks would race it.
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : current) EXPECT_TRUE(fs::exists(path)) << path;
}

// The sweep runs on a worker while the main thread goes on writing to the
// same folders: only the earlier run's files go, and every write of this run
// lands whole.
TEST_F(StaleTemporaryFilesTest, TheSweepRunsBesideThisRunsWritesAndTouchesNoneOfThem) {
    using platform::veltrane::KeychainHelper;
    const auto keychainFolder = KeychainHelper::keychainFilePath().parent_path();
    const auto accounts = platform::veltrane::VQUserAccountStore::defaultFolder();
    std::vector<fs::path> stale;
    // 20 iterations over two folders plant 40 stale files, the count the INFO line must report.
    for (int i = 0; i < 20; ++i) {
        stale.push_back(leaveStale(keychainFolder, ".keychain.db.Old" + std::to_string(100 + i)));
        stale.push_back(leaveStale(accounts, ".current.json.Old" + std::to_string(100 + i)));
    }

    removeStaleTemporaryFilesInBackground();
    // These keychain writes start right after the sweep and overlap it. Each one must read back
    // intact afterwards.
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

// Two runs were killed while they downloaded a file: their partial files lie
// in the downloads' folder. The launch removes them, and a download this run
// has under way (its file written on as the body arrives) stays.
TEST_F(StaleTemporaryFilesTest, PartialDownloadsOfEndedRunsGoAndOneUnderWayStays) {
    const auto folder = platform::Sandbox::temporaryDirectory();
    const auto killed = leaveStale(folder, ".download-Ab12Cd");
    const auto killedAgain = leaveStale(folder, ".download-9xY8wV");
    // A backdated file with an ordinary name: being an hour old is not enough for the sweep to
    // remove it.
    const auto cached = leaveStale(folder, "report_068000000000001AAA.pdf");
    fs::create_directories(folder);
    auto pattern = (folder / ".download-XXXXXX").string();
    // mkostemp rewrites the XXXXXX in pattern in place, so pattern then holds the real file name
    // that is read back at the end. This file is fresh, not backdated.
    const int underWay = ::mkostemp(pattern.data(), O_CLOEXEC);
    ASSERT_GE(underWay, 0);
    // Writes 10 bytes while the sweep has not yet run.
    ASSERT_EQ(::write(underWay, "first part", 10), 10);

    removeStaleTemporaryFilesInBackground();
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    // The descriptor is written to after the sweep. Reading 23 bytes of "first part, second part"
    // shows that the file was neither removed nor replaced under it.
    EXPECT_EQ(::write(underWay, ", second part", 13), 13);
    ::close(underWay);

    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedAgain));
    EXPECT_TRUE(fs::exists(cached)) << "a downloaded file is the cache's to keep or trim";
    EXPECT_EQ(platform::readFile(pattern), platform::dataFromString("first part, second part"));
    // 2 counts only the two backdated download files; the cached file and the one under way are
    // not counted.
    EXPECT_THAT(apptest::appLogTexts("INFO"), Contains("StaleTemporaryFiles: Removed 2 temporary files of interrupted writes."));
}

} // namespace
