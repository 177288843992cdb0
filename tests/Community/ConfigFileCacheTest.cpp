#include "VellicorApp/Community/ConfigFileCache.hpp"

#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/FolderWatch.hpp"

#include "Platform/Foundation/Console.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <functional>
#include <string>
#include <vector>

using namespace vellicor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Operation = platform::FileManager::Operation;

namespace {

const ConfigFileCache::SetAsideNotice kNotice{"ConfigFileCacheTest", "the store starts afresh."};

class ConfigFileCacheTest : public apptest::AppTest {
protected:
    void SetUp() override { apptest::installContext(apptest::sampleResources()); }

    platform::FileManager& files = platform::FileManager::defaultManager();
};

TEST_F(ConfigFileCacheTest, TheFolderIsApplicationSupportOrASubFolderMadeOnFirstUse) {
    const auto support = platform::Sandbox::applicationSupportDirectory();
    const ConfigFileCache root(files);
    const ConfigFileCache sub(files, "NativeNavigation");
    EXPECT_FALSE(files.fileExists(support / "NativeNavigation"));

    EXPECT_EQ(root.directory().filePath(), support);
    EXPECT_EQ(sub.directory().filePath(), support / "NativeNavigation");
    EXPECT_TRUE(files.isDirectory(support / "NativeNavigation"));
    EXPECT_EQ(sub.dataPath("tabs").filePath(), support / "NativeNavigation" / "tabs.json");
    EXPECT_EQ(root.dataPath("normalConfigModel").filePath(), support / "normalConfigModel.json");
}

TEST_F(ConfigFileCacheTest, TheFolderIsMadeOnlyOnce) {
    const ConfigFileCache cache(files, "URLManagement");
    (void)cache.directory();
    std::filesystem::remove_all(platform::Sandbox::applicationSupportDirectory() / "URLManagement");
    (void)cache.dataPath("rules");
    EXPECT_FALSE(files.fileExists(platform::Sandbox::applicationSupportDirectory() / "URLManagement"));
    // The next cache object makes it again.
    EXPECT_EQ(ConfigFileCache(files, "URLManagement").load("rules", kNotice).error().code, platform::CocoaError::fileReadNoSuchFile);
    EXPECT_TRUE(files.isDirectory(platform::Sandbox::applicationSupportDirectory() / "URLManagement"));
}

TEST_F(ConfigFileCacheTest, SavesAndLoadsWholeFiles) {
    const ConfigFileCache cache(files, "Store");
    EXPECT_FALSE(cache.load("entry", kNotice).has_value());
    EXPECT_TRUE(cache.save("entry", platform::dataFromString("first version, longer")));
    EXPECT_TRUE(cache.save("entry", platform::dataFromString("second")));
    EXPECT_EQ(ConfigFileCache(files, "Store").load("entry", kNotice), platform::dataFromString("second"));
}

TEST_F(ConfigFileCacheTest, AFailedSaveKeepsTheEarlierFileWhole) {
    const ConfigFileCache cache(files, "Store");
    ASSERT_TRUE(cache.save("entry", platform::dataFromString("kept")));
    const platform::Error full(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteOutOfSpace);
    files.setFailureInjector([&full](Operation op, const std::filesystem::path&) -> std::optional<platform::Error> {
        if (op == Operation::write) return full;
        return std::nullopt;
    });
    const auto refused = cache.save("entry", platform::dataFromString("replacement"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().cause, full);
    files.setFailureInjector(nullptr);
    EXPECT_EQ(cache.load("entry", kNotice), platform::dataFromString("kept"));
    EXPECT_THAT(files.contentsOfDirectory(cache.directory().filePath()).value(), ElementsAre("entry.json"));
}

/// The names of the files in a folder opened while `work` runs.
std::vector<std::string> filesOpenedDuring(const std::filesystem::path& folder, const std::function<void()>& work) {
    testsupport::FolderWatch watch({folder}, IN_OPEN);
    EXPECT_TRUE(watch.watching());
    work();
    return watch.names();
}

TEST_F(ConfigFileCacheTest, AnUnchangedFileIsNotOpenedAgain) {
    const ConfigFileCache cache(files, "Store");
    ASSERT_TRUE(cache.save("written", platform::dataFromString("saved")));
    ASSERT_TRUE(platform::writeFileAtomically(cache.dataPath("outside").filePath(), platform::dataFromString("theirs")));
    ASSERT_EQ(cache.load("outside", kNotice), platform::dataFromString("theirs"));

    const auto opened = filesOpenedDuring(cache.directory().filePath(), [&] {
        // Fresh caches, as the stores make them, share what was kept.
        EXPECT_EQ(ConfigFileCache(files, "Store").load("written", kNotice), platform::dataFromString("saved"));
        EXPECT_EQ(ConfigFileCache(files, "Store").load("outside", kNotice), platform::dataFromString("theirs"));
        EXPECT_EQ(cache.load("written", kNotice), platform::dataFromString("saved"));
    });
    EXPECT_THAT(opened, IsEmpty());
}

TEST_F(ConfigFileCacheTest, AFileChangedFromOutsideReadsAsItIsNow) {
    const platform::Error unreadable(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileReadUnknown);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        std::expected<platform::Data, platform::Error> expected;
    };
    const std::vector<Case> cases = {
        {"replaced whole",
         [](const auto& path) { ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString("theirs"))); },
         platform::dataFromString("theirs")},
        {"rewritten in place",
         [](const auto& path) { ASSERT_TRUE(platform::FileManager::defaultManager().write(path, platform::dataFromString("in place"))); },
         platform::dataFromString("in place")},
        {"removed",
         [](const auto& path) { ASSERT_TRUE(platform::FileManager::defaultManager().removeItem(path)); },
         std::unexpected(platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileReadNoSuchFile))},
        {"unreadable now",
         [&unreadable](const auto& path) {
             platform::FileManager::defaultManager().setFailureInjector(
                 [path, unreadable](Operation op, const std::filesystem::path& at) -> std::optional<platform::Error> {
                     if (op == Operation::read && at == path) return unreadable;
                     return std::nullopt;
                 });
         },
         std::unexpected(unreadable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigFileCache cache(files, "Store");
        const auto path = cache.dataPath("entry").filePath();
        ASSERT_TRUE(cache.save("entry", platform::dataFromString("ours")));
        ASSERT_EQ(cache.load("entry", kNotice), platform::dataFromString("ours"));
        c.change(path);
        const auto loaded = cache.load("entry", kNotice);
        files.setFailureInjector(nullptr);
        ASSERT_EQ(loaded.has_value(), c.expected.has_value());
        if (loaded) {
            EXPECT_EQ(*loaded, *c.expected);
        } else {
            EXPECT_EQ(loaded.error().code, c.expected.error().code);
        }
    }
}

TEST_F(ConfigFileCacheTest, NoFilePastTheBoundIsWrittenOrRead) {
    const ConfigFileCache cache(files, "Store");
    const platform::Data atBound(ConfigFileCache::kMaximumFileBytes, 'a');
    const platform::Data pastBound(ConfigFileCache::kMaximumFileBytes + 1, 'b');
    ASSERT_TRUE(cache.save("entry", atBound));
    EXPECT_EQ(cache.load("entry", kNotice), atBound);

    EXPECT_FALSE(cache.save("entry", pastBound));
    const auto several = cache.save({{"other", platform::dataFromString("small")}, {"entry", pastBound}});
    ASSERT_FALSE(several.has_value());
    EXPECT_EQ(several.error().index, 1u);
    EXPECT_EQ(cache.load("entry", kNotice), atBound) << "the earlier file stays";
    EXPECT_FALSE(cache.load("other", kNotice).has_value()) << "none of several is written";

    // Written from outside: set aside whole, said once, and read as no file.
    const auto path = cache.dataPath("entry").filePath();
    ASSERT_TRUE(files.write(path, pastBound));
    const ConfigFileCache::SetAsideNotice told{"ConfigFileCacheTest", "the store starts afresh.", true};
    for (int read = 0; read < 2; ++read) EXPECT_FALSE(cache.load("entry", told).has_value());
    EXPECT_EQ(platform::readFile(path.string() + ".corrupt"), pastBound);
    const auto warnings = apptest::appLogTexts("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Store/entry.json"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("the store starts afresh."), std::string::npos) << warnings[0];
    EXPECT_EQ(platform::Console::lines().size(), 1u);
}

TEST_F(ConfigFileCacheTest, ClearEmptiesTheFolderAndKeepsIt) {
    const ConfigFileCache cache(files, "NativeNavigation");
    ASSERT_TRUE(cache.save("a", platform::dataFromString("1")));
    ASSERT_TRUE(cache.save("b", platform::dataFromString("2")));
    ASSERT_TRUE(files.createDirectory(cache.directory().filePath() / "nested" / "deeper"));
    cache.clear();
    EXPECT_TRUE(files.isDirectory(cache.directory().filePath()));
    EXPECT_THAT(files.contentsOfDirectory(cache.directory().filePath()).value(), IsEmpty());
    cache.clear();
    EXPECT_THAT(apptest::appLogLines(), IsEmpty());
}

TEST_F(ConfigFileCacheTest, ClearStopsAtTheFirstFailureAndLogsIt) {
    const ConfigFileCache cache(files, "NativeNavigation");
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(cache.save(name, platform::dataFromString(name)));
    const platform::Error denied(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteNoPermission,
                                 {{"NSLocalizedDescription", "You don't have permission."}});
    files.setFailureInjector([&denied](Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
        if (op == Operation::remove && path.filename() == "b.json") return denied;
        return std::nullopt;
    });
    cache.clear();
    files.setFailureInjector(nullptr);
    EXPECT_THAT(files.contentsOfDirectory(cache.directory().filePath()).value(), ElementsAre("b.json", "c.json"));
    const auto lines = apptest::appLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].text, "ConfigFileCache: You don't have permission.");
}

TEST_F(ConfigFileCacheTest, ClearLogsAFolderThatCannotBeListed) {
    const ConfigFileCache cache(files, "NativeNavigation");
    (void)cache.directory();
    files.setFailureInjector([](Operation op, const std::filesystem::path&) -> std::optional<platform::Error> {
        if (op == Operation::list) {
            return platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileReadUnknown,
                                   {{"NSLocalizedDescription", "The folder can't be read."}});
        }
        return std::nullopt;
    });
    cache.clear();
    files.setFailureInjector(nullptr);
    EXPECT_THAT(apptest::appLogTexts("ERROR"), ElementsAre("ConfigFileCache: The folder can't be read."));
}

} // namespace
