/*
 * Checks the store's file upkeep. Damaged files are renamed to a .corrupt name beside themselves,
 * and each failure to do so is reported once per version of the file. Kept files are read up to a
 * bound and set aside when larger. Names are classified as atomic-write temporaries or partial
 * downloads, and only unfinished files from earlier runs are swept from the listed folders. The
 * fixture writes files under the sandbox, optionally dated an hour back to pose as an earlier
 * run's. It restores a writable disk after each test.
 */
#include "Platform/Foundation/StoreFiles.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace fs = std::filesystem;
using platform::Data;
using platform::FileManager;

namespace {

Data textBytes(std::string_view text) { return Data(text.begin(), text.end()); }

class StoreFilesTest : public ::testing::Test {
protected:
    // Tests that make the sandbox read-only would otherwise leave it that way for every later
    // test.
    void TearDown() override { FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable); }

    static fs::path write(const fs::path& relative, std::string_view text, bool stale) {
        // Paths are relative to the sandbox root, and missing parent folders are created first.
        const auto path = testsupport::sandboxRoot() / relative;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(FileManager::defaultManager().write(path, textBytes(text)));
        // A file of an earlier run was last changed before this process started.
        if (stale) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }
};

TEST_F(StoreFilesTest, ADamagedFileIsRenamedBesideItselfReplacingAnOlderSetAsideCopy) {
    auto& files = FileManager::defaultManager();
    const auto file = write("Library/Preferences/app.plist", "damaged twice", false);
    const auto older = write("Library/Preferences/app.plist.corrupt", "damaged once", false);

    // A second damaged copy replaces the earlier .corrupt file, so only the newest damage is kept
    // beside the original name.
    const auto aside = platform::setAsideDamagedFile(file);

    EXPECT_EQ(aside.aside, older);
    EXPECT_FALSE(aside.error.has_value());
    EXPECT_TRUE(aside.firstReport);
    EXPECT_FALSE(files.fileExists(file));
    EXPECT_EQ(files.contents(older), textBytes("damaged twice"));
    // The description names the file by its path under the sandbox and names the set-aside copy by
    // its file name only.
    EXPECT_EQ(aside.description(), "The file \u201cLibrary/Preferences/app.plist\u201d could not be read and was set "
                                   "aside as \u201capp.plist.corrupt\u201d");
}

TEST_F(StoreFilesTest, AFileThatCannotBeMovedStaysAndIsReportedOncePerVersion) {
    auto& files = FileManager::defaultManager();
    const auto file = write("Library/Cookies/Cookies.txt", "garbage", false);
    // With the sandbox read-only the rename fails, so the file stays where it is and an error is
    // returned instead of a set-aside path.
    files.setDiskCondition(FileManager::DiskCondition::readOnly, testsupport::sandboxRoot());

    const auto first = platform::setAsideDamagedFile(file);
    const auto again = platform::setAsideDamagedFile(file);

    EXPECT_FALSE(first.aside.has_value());
    ASSERT_TRUE(first.error.has_value());
    EXPECT_TRUE(first.firstReport);
    // The same bytes at the same path count as one report, however often they are set aside again.
    EXPECT_FALSE(again.firstReport) << "the same file, reported again";
    EXPECT_EQ(files.contents(file), textBytes("garbage")) << "never deleted";
    EXPECT_NE(first.description().find("could not be set aside ("), std::string::npos) << first.description();

    // Another version of the file is news again.
    files.setDiskCondition(FileManager::DiskCondition::writable);
    // Rewriting the file makes a new version, which must be reported as news even though the path
    // is the same.
    ASSERT_TRUE(files.write(file, textBytes("other garbage")));
    files.setDiskCondition(FileManager::DiskCondition::readOnly, testsupport::sandboxRoot());
    EXPECT_TRUE(platform::setAsideDamagedFile(file).firstReport);
}

TEST_F(StoreFilesTest, AKeptFileIsReadWithinItsBoundAndSetAsideWhenPastIt) {
    constexpr std::uint64_t kBound = 1000;
    const auto pattern = [](std::size_t size) {
        Data bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
        return bytes;
    };
    struct Case {
        const char* name;
        std::uint64_t size;
        platform::KeptFileBytes from;
        bool pastBound;
    };
    const Case cases[] = {
        {"empty", 0, platform::KeptFileBytes::fromTheFile, false},
        {"at the bound", kBound, platform::KeptFileBytes::fromTheFile, false},
        {"one byte past it", kBound + 1, platform::KeptFileBytes::fromTheFile, true},
        {"100 MB past it, nothing of it on the disk", 100'000'000, platform::KeptFileBytes::fromTheFile, true},
        {"at the bound, kept for the process", kBound, platform::KeptFileBytes::keptForTheProcess, false},
        {"one byte past it, kept for the process", kBound + 1, platform::KeptFileBytes::keptForTheProcess, true},
    };
    auto& files = FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = testsupport::sandboxRoot() / "Library/Preferences/kept.plist";
        const auto aside = fs::path(file.string() + ".corrupt");
        // A .corrupt copy left over from the previous case is removed, so each case checks only
        // its own.
        fs::remove(aside);
        fs::create_directories(file.parent_path());
        // At most twice the bound is actually written, and resize_file then stretches the file to
        // its full size. For example, the 100,000,000-byte case writes 2,000 patterned bytes and
        // extends the rest with zeros, yet the first 1,000 bytes compared are always patterned.
        const auto written = pattern(static_cast<std::size_t>(std::min<std::uint64_t>(c.size, 2 * kBound)));
        ASSERT_TRUE(files.write(file, written));
        fs::resize_file(file, c.size);
        // Kept whole by an earlier read: a read within the bound gives no more of it.
        if (c.from == platform::KeptFileBytes::keptForTheProcess) {
            // The file is first loaded for the process, to show that the bound still applies when
            // the bytes come from that copy.
            ASSERT_TRUE(files.keptContents(file));
        }

        const auto read = platform::readKeptFile(file, kBound, c.from);

        ASSERT_TRUE(read.has_value());
        // The expected data is the first min(size, bound) bytes. For example, a size of 1001 gives
        // 1000 bytes of data, and the 1001-byte file is set aside whole.
        const auto expected = std::min<std::uint64_t>(c.size, kBound);
        EXPECT_EQ(read->data, Data(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(expected)));
        EXPECT_EQ(read->setAside.has_value(), c.pastBound);
        EXPECT_EQ(files.fileExists(file), !c.pastBound);
        if (c.pastBound) {
            EXPECT_EQ(read->setAside->aside, aside);
            EXPECT_EQ(fs::file_size(aside), c.size) << "set aside whole";
        }
    }
    // A missing file is an error with fileReadNoSuchFile, not empty data. This call leaves out the
    // third argument.
    const auto missing = platform::readKeptFile(testsupport::sandboxRoot() / "Library/Preferences/none.plist", kBound);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, platform::CocoaError::fileReadNoSuchFile);
}

TEST_F(StoreFilesTest, TemporaryNamesAreThoseOfAtomicWrites) {
    struct Case {
        const char* name;
        bool temporary;
    };
    // The cases accept names that start with a dot, keep a nonempty target name, and end in a dot
    // followed by exactly six letters or digits.
    const Case cases[] = {
        {".keychain.db.Ab12Cd", true},
        {".6F1D2C3B.eml.M1m2M3", true},
        {".x.000000", true},
        {"keychain.db.Ab12Cd", false},      // not hidden
        {".keychain.db.Ab12C", false},      // five characters
        {".keychain.db.Ab12C-", false},     // not a letter or digit
        {"..Ab12Cd", false},                // no target name
        {".keychain.db", false},            // no suffix
        {".hidden-but-no-temp", false},
        {"keychain.db.corrupt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isAtomicWriteTemporaryName(c.name), c.temporary) << c.name;
}

TEST_F(StoreFilesTest, UnfinishedWritesAreAtomicWritesTemporaryFilesAndPartialDownloads) {
    struct Case {
        const char* name;
        bool partialDownload;
        bool unfinished;
    };
    // A partial download is ".download-" followed by exactly six letters or digits with nothing
    // after it. An unfinished write is either a partial download or an atomic-write temporary.
    const Case cases[] = {
        {".download-Ab12Cd", true, true},
        {".download-000000", true, true},
        {".keychain.db.Ab12Cd", false, true},
        {".download-Ab12C", false, false},       // five characters
        {".download-Ab12Cd7", false, false},     // seven
        {".download-Ab1-Cd", false, false},      // not a letter or digit
        {".download-Ab12Cd.pdf", false, false},  // a name after it
        {"download-Ab12Cd", false, false},       // not hidden
        {".download-", false, false},
        {".download_068000000000001AAA.txt", false, false},
        {"_.download_068000000000001AAA.txt", false, false},
        {"report_068000000000001AAA.pdf", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isPartialDownloadName(c.name), c.partialDownload) << c.name;
        EXPECT_EQ(platform::isUnfinishedWriteName(c.name), c.unfinished) << c.name;
    }
}

TEST_F(StoreFilesTest, OnlyTemporaryFilesOfEarlierRunsAreSwept) {
    auto& files = FileManager::defaultManager();
    const auto stale = write("Library/Keychains/.keychain.db.Ab12Cd", "half", true);
    const auto staleElsewhere = write("Mail/Outbox/.6F1D2C3B.eml.M1m2M3", "half", true);
    const auto underWay = write("Library/Keychains/.keychain.db.Zz98Yy", "half", false);
    const auto target = write("Library/Keychains/keychain.db", "whole", true);
    const auto below = write("Library/Keychains/Deeper/.keychain.db.Qq11Ww", "half", true);
    const auto folder = testsupport::sandboxRoot() / "Library/Keychains";
    const auto unswept = write("Library/Other/.other.db.Pp22Oo", "half", true);
    const auto killedDownload = write("tmp/.download-Ab12Cd", "half a body", true);
    const auto download = write("tmp/.download-Zz98Yy", "half a body", false);
    const auto downloaded = write("tmp/report_068000000000001AAA.pdf", "whole", true);

    // The folder list also holds a folder that does not exist and an empty path; neither may stop
    // the sweep or count toward the result.
    const auto removed = platform::removeStaleTemporaryFiles({folder, testsupport::sandboxRoot() / "Mail/Outbox",
                                                              testsupport::sandboxRoot() / "tmp",
                                                              testsupport::sandboxRoot() / "Missing", {}});

    // The three removed files are stale, staleElsewhere and killedDownload. underWay is this
    // run's, target and downloaded are not temporary names, below sits in a subfolder, and
    // unswept's folder is not listed.
    EXPECT_EQ(removed, 3u);
    EXPECT_FALSE(files.fileExists(stale));
    EXPECT_FALSE(files.fileExists(staleElsewhere));
    EXPECT_FALSE(files.fileExists(killedDownload));
    EXPECT_TRUE(files.fileExists(download)) << "a download of this run is never touched";
    EXPECT_TRUE(files.fileExists(downloaded));
    EXPECT_TRUE(files.fileExists(underWay)) << "a write of this run is never touched";
    EXPECT_TRUE(files.fileExists(target));
    EXPECT_TRUE(files.fileExists(below)) << "folders below are not swept";
    EXPECT_TRUE(files.fileExists(unswept));
}

} // namespace

namespace {

// A run whose clock was ahead (a device clock set back since, by the network
// or the user) stamped its unfinished files after this run started: they are
// still an earlier run's, as nothing of this run can have been changed later
// than now. Left, they lay outside every bound until a sign-out.
TEST_F(StoreFilesTest, UnfinishedFilesStampedAfterNowAreAnEarlierRunsAndSwept) {
    auto& files = FileManager::defaultManager();
    const auto stampedLater = [](const fs::path& path, std::chrono::seconds ahead) {
        fs::last_write_time(path, fs::file_time_type::clock::now() + ahead);
        return path;
    };
    // The download is stamped a day ahead and the temporary file five minutes ahead. Both are
    // later than the sweep's present, so they belong to an earlier run.
    const auto download = stampedLater(write("tmp/.download-Fu7uRe", "half a body", false), std::chrono::hours(24));
    const auto temporary = stampedLater(write("Library/Keychains/.keychain.db.Fu7uRe", "half", false), std::chrono::minutes(5));
    const auto target = stampedLater(write("Library/Keychains/keychain.db", "whole", false), std::chrono::hours(24));
    // Written just now, so its stamp falls after the process started but not after the sweep's
    // present, which makes it this run's.
    const auto underWay = write("tmp/.download-N0wN0w", "half a body", false);

    const auto removed = platform::removeStaleTemporaryFiles(
        {testsupport::sandboxRoot() / "tmp", testsupport::sandboxRoot() / "Library/Keychains"});

    // Only the two unfinished files stamped in the future are removed. The future-stamped target
    // is not an unfinished-write name, so it stays.
    EXPECT_EQ(removed, 2u);
    EXPECT_FALSE(files.fileExists(download));
    EXPECT_FALSE(files.fileExists(temporary));
    EXPECT_TRUE(files.fileExists(target)) << "only unfinished writes are swept";
    EXPECT_TRUE(files.fileExists(underWay)) << "a download of this run is never touched";
}

} // namespace
