#include "VellicorApp/Community/FileCache.hpp"

#include "tests/Shell/AppTestSupport.hpp"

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
            if (age > oldestAge && !name.starts_with(".")) {
                oldestAge = age;
                oldest = path;
            }
        }
        const auto hold = c.holdOldest ? FileCache::hold(oldest) : nullptr;
        FileCache(platform::FileManager::defaultManager(), c.bounds).trim(kept);
        EXPECT_EQ(names(), c.left);
    }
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
