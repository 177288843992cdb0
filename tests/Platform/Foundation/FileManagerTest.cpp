/*
 * Tests the sandbox folder layout and FileManager: error codes, plain and atomic writes, file
 * permissions, stamps that tell versions of a file apart, readability checks, simulated full or
 * read-only disks, and writing several files as one with recovery from a journal. Most failure
 * tests install a failure injector, a hook that FileManager calls with the operation and the path
 * at each step. If the hook returns an Error, that step fails with it. Because defaultManager is
 * shared, each test clears the hook with nullptr before its checks can end the test. Tests that
 * need an empty folder call freshSandbox. The crash test forks a child that ends from inside the
 * hook.
 */
#include "Platform/Foundation/FileManager.hpp"

#include "Platform/Foundation/StoreFiles.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::Data;
using platform::FileManager;
using platform::Sandbox;

namespace {
// Copies the characters into Data byte for byte, with no terminator.
Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }
} // namespace

TEST(SandboxTest, FoldersLieUnderTheDataRootAndExist) {
    const auto root = testsupport::sandboxRoot();
    const std::vector<std::pair<fs::path, fs::path>> cases{
        {Sandbox::applicationSupportDirectory(), root / "Library/Application Support"},
        {Sandbox::cachesDirectory(), root / "Library/Caches"},
        {Sandbox::preferencesDirectory(), root / "Library/Preferences"},
        {Sandbox::documentsDirectory(), root / "Documents"},
        {Sandbox::temporaryDirectory(), root / "tmp"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
        EXPECT_TRUE(fs::is_directory(actual)) << actual;
    }
    // urls gives one URL for the folder, marked as a directory path.
    auto urls = FileManager::defaultManager().urls(platform::SearchPathDirectory::applicationSupport);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].filePath(), root / "Library/Application Support");
    EXPECT_TRUE(urls[0].hasDirectoryPath());
}

TEST(SandboxTest, NewRootChangesTheGeneration) {
    const auto before = Sandbox::generation();
    testsupport::freshSandbox();
    EXPECT_GT(Sandbox::generation(), before);
}

TEST(FileManagerTest, ReadErrorsCarryThePlatformCodes) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::documentsDirectory();
    // A missing file fails with code 260 in NSCocoaErrorDomain, while the removal and the write
    // into a missing folder below both fail with code 4.
    auto missing = fm.contents(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, "NSCocoaErrorDomain");
    EXPECT_EQ(missing.error().code, 260);
    EXPECT_FALSE(platform::readFile(dir / "missing.json"));

    auto removal = fm.removeItem(dir / "missing.json");
    ASSERT_FALSE(removal);
    EXPECT_EQ(removal.error().code, 4);

    auto intoMissingFolder = fm.write(dir / "no/such/folder/x", bytes("x"));
    ASSERT_FALSE(intoMissingFolder);
    EXPECT_EQ(intoMissingFolder.error().code, 4);
}

TEST(FileManagerTest, WritesReadBackWhole) {
    auto& fm = FileManager::defaultManager();
    const auto file = Sandbox::documentsDirectory() / "a.bin";
    Data big(200'000);
    // The values wrap to a byte: for example, i = 9 gives 279, which is stored as 23.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_TRUE(fm.write(file, bytes("old contents that are longer")));
    ASSERT_TRUE(fm.write(file, big));
    EXPECT_EQ(platform::readFile(file), big);
    // Writing 5 bytes over the 200,000-byte file must leave exactly those 5 bytes, with nothing
    // left over from the longer contents.
    ASSERT_TRUE(fm.writeAtomically(file, bytes("short")));
    EXPECT_EQ(platform::readFile(file), bytes("short"));
}

TEST(FileManagerTest, AtomicWriteLeavesNoTemporaryFilesAndReadersSeeWholeFiles) {
    auto& fm = FileManager::defaultManager();
    const auto folder = Sandbox::applicationSupportDirectory();
    const auto file = folder / "store.json";
    const Data first(50'000, 'a');
    const Data second(70'000, 'b');
    ASSERT_TRUE(fm.writeAtomically(file, first));

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Reads in a loop while the main thread swaps the file. A failed read, or anything other than
    // one whole version, counts as torn.
    std::thread reader([&] {
        while (!stop) {
            auto data = platform::readFile(file);
            if (!data || !(*data == first || *data == second)) ++torn;
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(fm.writeAtomically(file, i % 2 ? first : second));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Only the target is listed, so every atomic write removed its temporary file.
    EXPECT_EQ(*fm.contentsOfDirectory(folder), std::vector<std::string>{"store.json"});
}

TEST(FileManagerTest, FailedAtomicWriteKeepsTheOldFile) {
    auto& fm = FileManager::defaultManager();
    const auto file = Sandbox::applicationSupportDirectory() / "kept.json";
    ASSERT_TRUE(fm.writeAtomically(file, bytes("old")));
    // A folder in the way of the rename makes the final step fail.
    const auto blocked = Sandbox::applicationSupportDirectory() / "blocked";
    // blocked is a non-empty folder, so the final rename onto that path fails.
    ASSERT_TRUE(fm.createDirectory(blocked / "child"));
    auto result = fm.writeAtomically(blocked, bytes("new"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, "NSCocoaErrorDomain");
    // Only the folder and the old file remain, so the failed write removed its temporary file.
    EXPECT_EQ(*fm.contentsOfDirectory(Sandbox::applicationSupportDirectory()),
              (std::vector<std::string>{"blocked", "kept.json"}));
    EXPECT_EQ(platform::readFile(file), bytes("old"));
}

TEST(FileManagerTest, AtomicWriteSetsItsPermissionsWhateverTheUmaskAndMayKeepAnExistingFile) {
    auto& fm = FileManager::defaultManager();
    const auto file = Sandbox::documentsDirectory() / "secret";
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // A umask of 0277 would take away owner write and all group and other bits at creation. Either
    // way the file must end up with exactly owner read and write.
    for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        (void)fm.removeItem(file);
        const mode_t previous = ::umask(mask);
        auto made = fm.writeAtomically(file, bytes("first"), {.permissions = ownerOnly, .replacing = false});
        // With replacing = false, the second write is refused with fileWriteFileExists and leaves
        // the first contents in place.
        auto again = fm.writeAtomically(file, bytes("second"), {.permissions = ownerOnly, .replacing = false});
        ::umask(previous);
        ASSERT_TRUE(made);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().code, platform::CocoaError::fileWriteFileExists);
        EXPECT_EQ(platform::readFile(file), bytes("first"));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, ownerOnly);
        // Only "secret" is listed, so the refused write left no temporary file.
        EXPECT_EQ(fm.contentsOfDirectory(Sandbox::documentsDirectory()).value(), std::vector<std::string>{"secret"});
    }
    // With the default options the write replaces the file and sets owner read/write plus group
    // and other read.
    ASSERT_TRUE(fm.writeAtomically(file, bytes("third")));
    EXPECT_EQ(platform::readFile(file), bytes("third"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              ownerOnly | fs::perms::group_read | fs::perms::others_read);
}

TEST(FileManagerTest, InjectedFailuresReachTheCaller) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::documentsDirectory();
    fm.setFailureInjector([](FileManager::Operation op, const fs::path& path) -> std::optional<platform::Error> {
        // Refuses only writes to a file named "denied". Code 513 is passed back unchanged.
        if (op == FileManager::Operation::write && path.filename() == "denied") {
            return platform::Error("NSCocoaErrorDomain", 513);
        }
        return std::nullopt;
    });
    EXPECT_EQ(fm.write(dir / "denied", bytes("x")).error().code, 513);
    EXPECT_EQ(fm.writeAtomically(dir / "denied", bytes("x")).error().code, 513);
    EXPECT_TRUE(fm.write(dir / "allowed", bytes("x")));
    fm.setFailureInjector(nullptr);
    // The refused atomic write did not create the file either.
    EXPECT_FALSE(fm.fileExists(dir / "denied"));
}

TEST(FileManagerTest, AStampTellsVersionsOfAFileApart) {
    auto& fm = FileManager::defaultManager();
    const auto file = Sandbox::documentsDirectory() / "stamped";
    ASSERT_TRUE(fm.writeAtomically(file, bytes("first")));
    const auto read = fm.stampedContents(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, bytes("first"));
    // stampedContents returns the bytes together with the stamp they were read under.
    ASSERT_EQ(fm.stamp(file), read->second) << "an unchanged file keeps the stamp it was read with";

    struct Case {
        const char* name;
        void (*change)(const fs::path&);
    };
    const Case cases[] = {
        {"replaced whole with the same bytes",
         [](const fs::path& path) { ASSERT_TRUE(FileManager::defaultManager().writeAtomically(path, bytes("first"))); }},
        {"rewritten in place, longer",
         [](const fs::path& path) { ASSERT_TRUE(FileManager::defaultManager().write(path, bytes("second!"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fm.stamp(file);
        ASSERT_TRUE(before);
        c.change(file);
        EXPECT_NE(fm.stamp(file), before);
    }
}

TEST(FileManagerTest, AStampFailsAsAReadWould) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::documentsDirectory();
    const auto missing = fm.stamp(dir / "missing");
    ASSERT_FALSE(missing);
    // A stamp of a missing file fails with the same code that a read of it would give.
    EXPECT_EQ(missing.error().code, fm.contents(dir / "missing").error().code);

    ASSERT_TRUE(fm.write(dir / "unreadable", bytes("x")));
    fm.setFailureInjector([](FileManager::Operation op, const fs::path& path) -> std::optional<platform::Error> {
        if (op == FileManager::Operation::read && path.filename() == "unreadable") {
            return platform::Error("NSCocoaErrorDomain", 256);
        }
        return std::nullopt;
    });
    // Both calls fail with the code injected for reads, so each one goes through the read step.
    const auto stamp = fm.stamp(dir / "unreadable");
    const auto stamped = fm.stampedContents(dir / "unreadable");
    fm.setFailureInjector(nullptr);
    ASSERT_FALSE(stamp);
    EXPECT_EQ(stamp.error().code, 256);
    ASSERT_FALSE(stamped);
    EXPECT_EQ(stamped.error().code, 256);
}

TEST(FileManagerTest, AReadableFileIsARegularFileThatOpens) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::cachesDirectory();
    ASSERT_TRUE(fm.createDirectory(dir / "folder"));
    ASSERT_TRUE(fm.write(dir / "file", bytes("x")));
    ASSERT_TRUE(fm.write(dir / "empty", bytes("")));
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* name;
        bool readable;
    };
    // Readable means a regular file, reached through a symlink or directly, and an empty one
    // counts. Folders, missing or dangling paths and FIFOs do not.
    const Case cases[] = {{"file", true},   {"empty", true},     {"link", true},  {"folder", false},
                          {"missing", false}, {"dangling", false}, {"fifo", false}};
    for (const auto& c : cases) EXPECT_EQ(fm.isReadableFile(dir / c.name), c.readable) << c.name;

    fm.setFailureInjector([](FileManager::Operation op, const fs::path&) -> std::optional<platform::Error> {
        // With opening refused, even a regular file is not readable, so the check tries to open
        // the file.
        if (op == FileManager::Operation::open) return platform::Error("NSCocoaErrorDomain", 257);
        return std::nullopt;
    });
    EXPECT_FALSE(fm.isReadableFile(dir / "file"));
    fm.setFailureInjector(nullptr);
}

TEST(FileManagerTest, AnAtomicWriteFailingMidwayKeepsTheOldFile) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::applicationSupportDirectory();
    const auto file = dir / "kept.json";
    ASSERT_TRUE(fm.writeAtomically(file, bytes("old")));
    std::vector<std::uintmax_t> sizesMidway;
    fm.setFailureInjector([&](FileManager::Operation op, const fs::path& path) -> std::optional<platform::Error> {
        if (op != FileManager::Operation::writeMidway) return std::nullopt;
        // Half of the new bytes are already in a temporary file beside the target.
        for (const auto& entry : fs::directory_iterator(path.parent_path())) {
            // Records every sibling of the target. The test expects exactly one, holding 6 of the
            // 12 bytes of "new contents".
            if (entry.path() != path) sizesMidway.push_back(entry.file_size());
        }
        return platform::Error("NSPOSIXErrorDomain", 28);
    });
    const auto written = fm.writeAtomically(file, bytes("new contents"));
    fm.setFailureInjector(nullptr);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, 28);
    EXPECT_EQ(sizesMidway, (std::vector<std::uintmax_t>{6}));
    EXPECT_EQ(platform::readFile(file), bytes("old"));
    // The temporary file is removed once the write fails.
    EXPECT_EQ(*fm.contentsOfDirectory(dir), (std::vector<std::string>{"kept.json"}));
}

// Several files written as one: all of them change, or, whichever step
// fails, none does and nothing is left beside them.
TEST(FileManagerTest, FilesWrittenAsOneChangeAllOrNone) {
    using Operation = FileManager::Operation;
    struct Case {
        const char* name;
        /// The file and the step refused; none: nothing is.
        std::optional<std::pair<std::string, Operation>> refused;
        /// Whether the "b" in the way is a folder with a file in it (a rename over it fails).
        bool folderInTheWay = false;
    };
    const Case cases[] = {
        {"nothing refused", std::nullopt},
        {"the first write refused", std::pair{std::string("a.json"), Operation::write}},
        {"the new file's write refused", std::pair{std::string("b"), Operation::write}},
        {"the last write refused midway", std::pair{std::string("c.json"), Operation::writeMidway}},
        {"the first rename refused", std::pair{std::string("a.json"), Operation::move}},
        {"the last rename refused, after two went through", std::pair{std::string("c.json"), Operation::move}},
        {"a folder in the way of the second rename", std::nullopt, true},
    };
    auto& fm = FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root per case, so nothing left by an earlier case shows up in the listings.
        const auto folder = testsupport::freshSandbox() / "files";
        ASSERT_TRUE(fm.createDirectory(folder));
        ASSERT_TRUE(fm.writeAtomically(folder / "a.json", bytes("a0")));
        ASSERT_TRUE(fm.writeAtomically(folder / "c.json", bytes("c0")));
        if (c.folderInTheWay) {
            ASSERT_TRUE(fm.createDirectory(folder / "b" / "child"));
        }
        // Snapshot of the listing: a.json and c.json, plus the b folder in the last case.
        const auto before = *fm.contentsOfDirectory(folder);
        fm.setFailureInjector([&c](Operation op, const fs::path& path) -> std::optional<platform::Error> {
            // Fails only the chosen step for the chosen file name, with code 28.
            if (!c.refused || op != c.refused->second || path.filename() != c.refused->first) return std::nullopt;
            return platform::Error("NSPOSIXErrorDomain", 28);
        });
        const platform::FileContents files[] = {
            {folder / "a.json", "a1"}, {folder / "b", "b1"}, {folder / "c.json", "c1"}};
        // On failure, the error gives the index of the file whose step failed together with that
        // step's error.
        const auto written = fm.writeAtomically(files);
        fm.setFailureInjector(nullptr);

        if (!c.refused && !c.folderInTheWay) {
            ASSERT_TRUE(written);
            EXPECT_EQ(platform::readFile(folder / "a.json"), bytes("a1"));
            EXPECT_EQ(platform::readFile(folder / "b"), bytes("b1"));
            EXPECT_EQ(platform::readFile(folder / "c.json"), bytes("c1"));
            EXPECT_EQ(*fm.contentsOfDirectory(folder), (std::vector<std::string>{"a.json", "b", "c.json"}));
            continue;
        }
        ASSERT_FALSE(written);
        if (c.refused) {
            EXPECT_EQ(written.error().error.code, 28);
            // The index points at the refused file. For example, a refused last rename of c.json
            // reports index 2 even though a and b were already renamed and had to be put back.
            EXPECT_EQ(files[written.error().index].path.filename(), c.refused->first);
        } else {
            // b is the second file (index 1). Its rename onto the folder fails with a Cocoa-domain
            // error rather than the injected code.
            EXPECT_EQ(written.error().index, 1u);
            EXPECT_EQ(written.error().error.domain, "NSCocoaErrorDomain");
        }
        EXPECT_EQ(platform::readFile(folder / "a.json"), bytes("a0"));
        EXPECT_EQ(platform::readFile(folder / "c.json"), bytes("c0"));
        // b stays absent unless it was the folder, so a file that the write created is removed
        // again when the write is undone.
        EXPECT_EQ(fm.isDirectory(folder / "b"), c.folderInTheWay);
        EXPECT_EQ(*fm.contentsOfDirectory(folder), before) << "every file as it was, and nothing beside them";
    }
}

// The process ends (killed, out of battery) between two renames of files
// written as one. The next launch, before it reads them, finds every file as
// it was, with nothing of the write left beside them; the launch's sweep of
// stray temporary files, run first, takes nothing the putting back needs.
TEST(FileManagerTest, FilesWrittenAsOneAreWholeAgainAfterTheProcessEndsBetweenTwoRenames) {
    auto& fm = FileManager::defaultManager();
    for (const char* endsAt : {"a.json", "b", "c.json"}) {
        SCOPED_TRACE(std::string("ends before renaming ") + endsAt);
        const auto folder = testsupport::freshSandbox() / "files";
        ASSERT_TRUE(fm.createDirectory(folder));
        ASSERT_TRUE(fm.writeAtomically(folder / "a.json", bytes("a0")));
        ASSERT_TRUE(fm.writeAtomically(folder / "c.json", bytes("c0")));

        // The child inherits the same FileManager state, but only the child installs the hook.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            fm.setFailureInjector([endsAt](FileManager::Operation op, const fs::path& path) -> std::optional<platform::Error> {
                // The child ends with status 0 just as the rename of endsAt would start. Status 3
                // means the write ran through without reaching that rename.
                if (op == FileManager::Operation::move && path.filename() == endsAt) ::_exit(0);
                return std::nullopt;
            });
            const platform::FileContents files[] = {
                {folder / "a.json", "a1"}, {folder / "b", "b1"}, {folder / "c.json", "c1"}};
            (void)fm.writeAtomically(files);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child was to end between the renames";

        // The next launch: whatever the ended process left looks older than it.
        const auto left = fm.contentsOfDirectory(folder).value();
        for (const auto& name : left) {
            // Every leftover is backdated by an hour, so the sweep treats all of them as stale.
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        platform::removeStaleTemporaryFiles({folder});
        // The result is true when something was put back and false when there was nothing to undo.
        // An error comes back in place of a value.
        const auto putBack = fm.undoInterruptedWrite(folder);
        ASSERT_TRUE(putBack);
        EXPECT_TRUE(*putBack);

        EXPECT_EQ(platform::readFile(folder / "a.json"), bytes("a0"));
        EXPECT_EQ(platform::readFile(folder / "c.json"), bytes("c0"));
        EXPECT_EQ(*fm.contentsOfDirectory(folder), (std::vector<std::string>{"a.json", "c.json"}))
            << "every file as it was, and nothing of the write beside them";
        EXPECT_EQ(fm.undoInterruptedWrite(folder), false) << "once put back, there is nothing more to do";

        const platform::FileContents files[] = {{folder / "a.json", "a2"}, {folder / "b", "b2"}, {folder / "c.json", "c2"}};
        // After recovery, a new write of several files, including the new b, goes through whole.
        ASSERT_TRUE(fm.writeAtomically(files));
        EXPECT_EQ(platform::readFile(folder / "b"), bytes("b2"));
        EXPECT_EQ(*fm.contentsOfDirectory(folder), (std::vector<std::string>{"a.json", "b", "c.json"}));
    }
}

// A record past the longest a write of several makes is damaged, whatever it
// names: it is removed unread and puts nothing back (here, it would remove a
// file the user kept).
TEST(FileManagerTest, ARecordOfFilesWrittenAsOnePastItsBoundPutsNothingBack) {
    auto& fm = FileManager::defaultManager();
    const auto folder = testsupport::sandboxRoot() / "files";
    ASSERT_TRUE(fm.createDirectory(folder));
    ASSERT_TRUE(fm.writeAtomically(folder / "a.json", bytes("kept")));
    // As the write records a file it makes new ("0": none before it), then ten thousand more.
    std::string record = std::string("a.json") + '\0' + ".a.json.Ab12Cd" + '\0' + "0" + '\0';
    for (int i = 0; i < 10'000; ++i) {
        record += "f" + std::to_string(i) + '\0' + ".f" + std::to_string(i) + ".Ab12Cd" + '\0' + "0" + '\0';
    }
    ASSERT_TRUE(fm.write(folder / ".written-as-one.journal", bytes(record)));

    // Honouring the record would remove a.json, because its entry says no file existed before it.
    const auto putBack = fm.undoInterruptedWrite(folder);

    // No value means the damaged record was reported as a failure.
    EXPECT_FALSE(putBack.has_value());
    EXPECT_EQ(platform::readFile(folder / "a.json"), bytes("kept"));
    EXPECT_EQ(*fm.contentsOfDirectory(folder), (std::vector<std::string>{"a.json"})) << "the record is gone";
}

TEST(FileManagerTest, ListingIsSortedAndRemovalIsRecursive) {
    auto& fm = FileManager::defaultManager();
    const auto dir = Sandbox::cachesDirectory() / "Folder";
    ASSERT_TRUE(fm.createDirectory(dir / "sub"));
    ASSERT_TRUE(fm.write(dir / "b", bytes("1")));
    ASSERT_TRUE(fm.write(dir / "a", bytes("2")));
    ASSERT_TRUE(fm.write(dir / "sub" / "c", bytes("3")));
    // The listing is sorted by name, whatever order the files were written in.
    EXPECT_EQ(*fm.contentsOfDirectory(dir), (std::vector<std::string>{"a", "b", "sub"}));
    // Removing succeeds on a folder that still holds a file.
    ASSERT_TRUE(fm.removeItem(dir / "sub"));
    EXPECT_EQ(*fm.contentsOfDirectory(dir), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(fm.contentsOfDirectory(dir / "gone"));
}

TEST(FileManagerTest, ASimulatedDiskRefusesChangesUnderItsFolderAsAFullOrReadOnlyOneDoes) {
    auto& files = FileManager::defaultManager();
    const auto root = testsupport::sandboxRoot();
    const auto inside = root / "Library" / "kept.txt";
    // A path in the system temporary folder, named with the process id so concurrent runs do not
    // clash.
    const auto outside = fs::temp_directory_path() / ("vellicor-outside-" + std::to_string(::getpid()));
    ASSERT_TRUE(files.write(inside, bytes("old")));
    struct Case {
        FileManager::DiskCondition condition;
        long writeCode;
        bool removes; // a full disk still removes and renames
    };
    for (const auto& c : {Case{FileManager::DiskCondition::full, platform::CocoaError::fileWriteOutOfSpace, true},
                          Case{FileManager::DiskCondition::readOnly, platform::CocoaError::fileWriteNoPermission, false}}) {
        SCOPED_TRACE(c.removes ? "full" : "read-only");
        // The condition applies only to paths under root.
        files.setDiskCondition(c.condition, root);
        const auto written = files.writeAtomically(inside, bytes("new"));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, c.writeCode);
        EXPECT_FALSE(files.createDirectory(root / "Library" / "New"));
        EXPECT_EQ(files.contents(inside), bytes("old")) << "reads still work";
        // A full disk still allows the rename. A read-only disk refuses it.
        const auto moved = files.moveItem(inside, root / "Library" / "moved.txt");
        EXPECT_EQ(moved.has_value(), c.removes);
        if (moved) {
            // Moves the file back, so the next case starts with the same file.
            ASSERT_TRUE(files.moveItem(root / "Library" / "moved.txt", inside));
        }
        // Outside the folder the disk is as it is.
        EXPECT_TRUE(files.writeAtomically(outside, bytes("free")));
        EXPECT_TRUE(files.removeItem(outside));
        // Called without a folder, the condition returns to writable. The write below then
        // restores "old".
        files.setDiskCondition(FileManager::DiskCondition::writable);
        EXPECT_TRUE(files.writeAtomically(inside, bytes("old")));
    }
}
