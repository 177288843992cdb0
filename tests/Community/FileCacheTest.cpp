#include "VellicorApp/Community/FileCache.hpp"

#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/DiskUsageCommand.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace vellicor;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

class FileCacheTest : public apptest::AppTest {
protected:
    void SetUp() override { apptest::installContext(apptest::sampleResources()); }

    /// A file of `bytes` (sparse: it takes no room on disk) in the cache
    /// folder, written `age` seconds before the others of age 0.
    std::filesystem::path put(const std::string& name, std::uint64_t bytes, int age) {
        const auto folder = platform::Sandbox::temporaryDirectory();
        std::filesystem::create_directories(folder);
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary).flush();
        std::filesystem::resize_file(path, bytes);
        std::filesystem::last_write_time(path, now_ - std::chrono::seconds(age));
        return path;
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::temporaryDirectory())) {
            found.insert(entry.path().filename());
        }
        return found;
    }

    std::filesystem::file_time_type now_ = std::filesystem::file_time_type::clock::now();
};

// The folder's files are kept within the bounds, oldest out first: by the
// default bound of bytes with files as large as a download may be, and by a
// count; the file just put in place, a held file and the downloads under way
// (hidden names) always stay.
TEST_F(FileCacheTest, TrimRemovesTheOldestFilesUntilTheRestFit) {
    struct Case {
        const char* name;
        FileCacheBounds bounds;
        std::vector<std::tuple<std::string, std::uint64_t, int>> files; // name, bytes, age
        bool holdOldest;
        std::set<std::string> left;
    };
    const FileCacheBounds byCount{.maximumBytes = FileCacheBounds{}.maximumBytes, .maximumFiles = 3};
    const Case cases[] = {
        {"within the bounds", {}, {{"a.pdf", 100 * kMiB, 3}, {"b.pdf", 100 * kMiB, 2}, {"new.pdf", 56 * kMiB, 0}},
         false, {"a.pdf", "b.pdf", "new.pdf"}},
        {"one byte over the default bytes", {},
         {{"a.pdf", 100 * kMiB, 3}, {"b.pdf", 100 * kMiB, 2}, {"new.pdf", 56 * kMiB + 1, 0}}, false,
         {"b.pdf", "new.pdf"}},
        {"the largest download after many small files", {},
         {{"a.jpg", 80 * kMiB, 9}, {"b.jpg", 80 * kMiB, 8}, {"c.jpg", 80 * kMiB, 7}, {"new.pdf", 100 * kMiB, 0}},
         false, {"c.jpg", "new.pdf"}},
        {"a held file stays though it is the oldest", {},
         {{"a.pdf", 100 * kMiB, 3}, {"b.pdf", 100 * kMiB, 2}, {"new.pdf", 100 * kMiB, 0}}, true,
         {"a.pdf", "new.pdf"}},
        {"over the count", byCount,
         {{"a.txt", 1, 4}, {"b.txt", 1, 3}, {"c.txt", 1, 2}, {"d.txt", 1, 1}, {"new.txt", 1, 0}}, false,
         {"c.txt", "d.txt", "new.txt"}},
        {"the file just placed stays though it is older", byCount,
         {{"new.txt", 1, 9}, {"a.txt", 1, 4}, {"b.txt", 1, 3}, {"c.txt", 1, 2}}, false,
         {"new.txt", "b.txt", "c.txt"}},
        {"downloads under way neither count nor go", byCount,
         {{".download-a1b2c3", 100 * kMiB, 9}, {"a.txt", 1, 4}, {"b.txt", 1, 3}, {"new.txt", 1, 0}}, false,
         {".download-a1b2c3", "a.txt", "b.txt", "new.txt"}},
        {"an atomic write under way neither counts nor goes", byCount,
         {{".a.txt.Zz09Yy", 100 * kMiB, 9}, {"a.txt", 1, 4}, {"b.txt", 1, 3}, {"new.txt", 1, 0}}, false,
         {".a.txt.Zz09Yy", "a.txt", "b.txt", "new.txt"}},
        {"a file of a hidden name that no write is under way to counts and goes", byCount,
         {{".notes_068000000000001AAA.txt", 1, 5}, {"a.txt", 1, 4}, {"b.txt", 1, 3}, {"new.txt", 1, 0}}, false,
         {"a.txt", "b.txt", "new.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(platform::Sandbox::temporaryDirectory());
        std::filesystem::path kept;
        std::filesystem::path oldest;
        int oldestAge = -1;
        for (const auto& [name, bytes, age] : c.files) {
            const auto path = put(name, bytes, age);
            if (name == "new.pdf" || name == "new.txt") kept = path;
            if (age > oldestAge && !name.starts_with(".download-")) {
                oldestAge = age;
                oldest = path;
            }
        }
        const auto hold = c.holdOldest ? FileCache::hold(oldest) : nullptr;
        FileCache(platform::FileManager::defaultManager(), c.bounds).trim(kept);
        EXPECT_EQ(names(), c.left);
    }
}

// Many small files take a block each on the disk: the cache counts what
// they take there, so what `du` shows of the folder stays within the bound.
TEST_F(FileCacheTest, TheBoundHoldsOnDiskForManySmallFiles) {
    const FileCacheBounds bounds{.maximumBytes = 64 * 1024, .maximumFiles = 256};
    const auto folder = platform::Sandbox::temporaryDirectory();
    std::filesystem::create_directories(folder);
    std::filesystem::path newest;
    for (int i = 0; i < 40; ++i) {
        newest = folder / ("note" + std::to_string(i) + "_068000000000001AAA.txt");
        ASSERT_TRUE(platform::FileManager::defaultManager().write(newest, platform::Data(100, 'n')));
        std::filesystem::last_write_time(newest, now_ - std::chrono::seconds(40 - i));
    }
    FileCache(platform::FileManager::defaultManager(), bounds).trim(newest);
    EXPECT_LE(testsupport::duOfContents(folder), bounds.maximumBytes);
    EXPECT_TRUE(std::filesystem::exists(newest));
    EXPECT_GE(names().size(), 8u) << "what fits stays";
}

// A record's title is the start of its file's name: one that starts with a
// dot gets a name that is not hidden, so the cache counts and trims it like
// any other, and nothing takes it for a write under way.
TEST_F(FileCacheTest, ATitleThatStartsWithADotGetsANameThatIsNotHidden) {
    const FileCache cache(platform::FileManager::defaultManager());
    for (const char* title : {".profile", ".", "..x", ".download"}) {
        const FileModel model{"068000000000001AAA", title, "TXT", "txt", std::string("068000000000001AAA"), {}, {}, "d"};
        const auto name = cache.dataPath(model).lastPathComponent();
        EXPECT_FALSE(name.starts_with(".")) << title << " -> " << name;
        EXPECT_EQ(cache.dataPath(model).filePath().parent_path(), cache.directory()) << title;
    }
    const FileModel plain{"068000000000001AAA", "report", "PDF", "pdf", std::string("068000000000001AAA"), {}, {}, "d"};
    EXPECT_EQ(cache.dataPath(plain).lastPathComponent(), "report_068000000000001AAA.pdf");
}

// A hold lasts as long as it lives, and two holds of one file are two.
TEST_F(FileCacheTest, AFileIsHeldWhileAHoldOfItLives) {
    const FileCacheBounds one{.maximumBytes = kMiB, .maximumFiles = 1};
    const auto old = put("old.pdf", 1, 5);
    const auto kept = put("new.pdf", 1, 0);
    auto first = FileCache::hold(old);
    auto second = FileCache::hold(old);
    const FileCache cache(platform::FileManager::defaultManager(), one);
    cache.trim(kept);
    first.reset();
    cache.trim(kept);
    EXPECT_TRUE(std::filesystem::exists(old));
    second.reset();
    cache.trim(kept);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

} // namespace
