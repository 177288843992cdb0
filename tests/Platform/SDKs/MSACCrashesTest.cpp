/*
 * Tests the crash service across simulated runs, where MSACAppCenter::resetForTesting stands for
 * the process starting again. A crashed run leaves a record that a later start with a secret
 * passes to the delegate on the main thread, then sends; an empty secret or a failed post keeps
 * the record, and a declined report removes it. The records folder is held to bounds in count,
 * bytes per record and bytes on disk, with the oldest going first and room kept for this run's
 * record. Work runs on other threads, so tests wait with waitUntil, waitForOtherThreads and pump
 * before they check delegate calls, files or the log.
 */
#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/DiskUsage.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "tests/Platform/SDKs/AppCenterCrashSupport.hpp"
#include "tests/support/DamagedFiles.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

TEST(MSACCrashesDeathTest, ATestCrashEndsTheProcessAbnormally) {
    // The crash must end the child process with SIGABRT and write the message; the regex escapes
    // the final dot so it matches only a literal period.
    EXPECT_EXIT(platform::appcenter::MSACCrashes::generateTestCrash(), ::testing::KilledBySignal(SIGABRT),
                "App Center: generating a test crash\\.");
}

// The crash service across runs --------------------------------------------------

namespace {

using platform::appcenter::MSACAppCenter;
using platform::appcenter::MSACCrashes;
using platform::appcenter::MSACCrashesDelegate;
using platform::appcenter::MSACErrorAttachmentLog;
using platform::appcenter::MSACErrorReport;
using platform::appcenter::MSACService;

// Records each callback the service makes for a previous run's report. `process` is the answer to
// crashesShouldProcess, so a test can set it to false to decline. attachments always answers none,
// so no attachment goes with a report.
class RecordingDelegate : public MSACCrashesDelegate {
public:
    bool crashesShouldProcess(MSACCrashes&, const MSACErrorReport& report) override {
        // The service must ask the delegate on the main thread; a call from a worker fails the
        // test here.
        EXPECT_TRUE(platform::MainQueue::isMainThread());
        asked.push_back(report);
        return process;
    }
    void crashesWillSend(MSACCrashes&, const MSACErrorReport&) override { ++willSend; }
    std::optional<std::vector<MSACErrorAttachmentLog>> attachments(MSACCrashes&, const MSACErrorReport&) override {
        ++attachmentsAsked;
        return std::nullopt;
    }

    bool process = true;
    std::vector<MSACErrorReport> asked;
    int willSend = 0;
    int attachmentsAsked = 0;
};

TEST(MSACCrashes, AFreshInstallHasNoPreviousRun) {
    // With nothing left by an earlier run, both last-session flags read false.
    EXPECT_FALSE(MSACCrashes::hasCrashedInLastSession());
    EXPECT_FALSE(MSACCrashes::hasReceivedMemoryWarningInLastSession());
}

TEST(MSACCrashes, AFatalErrorAndATestCrashAreReportedByTheNextRun) {
    // Each crash is paired with text that must appear in the reported reason.
    const std::pair<std::function<void()>, const char*> crashes[] = {
        {[] { platform::fatalError("Storyboard is not configured properly!"); }, "Storyboard is not configured"},
        {[] { MSACCrashes::generateTestCrash(); }, "generating a test crash"},
    };
    for (const auto& [crash, message] : crashes) {
        SCOPED_TRACE(message);
        // A fresh sandbox for each case, so the second case cannot see the first case's record.
        testsupport::freshSandbox();
        appcentertest::crashPreviousRun(crash, message);
        // crashPreviousRun leaves the state of a run that died of `crash`, so the flag is already
        // true before the service starts.
        EXPECT_TRUE(MSACCrashes::hasCrashedInLastSession());

        auto delegate = std::make_shared<RecordingDelegate>();
        MSACCrashes::setDelegate(delegate);
        MSACAppCenter::start("secret", {MSACService::crashes});
        ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->asked.empty(); }));
        // Exactly one report, then one willSend and one attachments request: the accepted report
        // went on to be sent.
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_NE(delegate->asked[0].reason.find(message), std::string::npos);
        EXPECT_EQ(delegate->willSend, 1);
        EXPECT_EQ(delegate->attachmentsAsked, 1);
        // No post from this case may still be running when the service is reset for the next case.
        EXPECT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
        MSACAppCenter::resetForTesting();
    }
}

TEST(MSACCrashes, ACrashBeforeTheServiceStartedLeavesNoRecord) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(platform::fatalError("early"), "early");
    GTEST_FLAG_SET(death_test_style, style);
    MSACAppCenter::resetForTesting();
    // The child died before the service started, so after the reset that stands for the next run
    // no crash is recorded.
    EXPECT_FALSE(MSACCrashes::hasCrashedInLastSession());
}

TEST(MSACCrashes, AReportIsKeptUntilAStartWithASecretAndDroppedWhenDeclined) {
    appcentertest::crashPreviousRun([] { platform::fatalError("boom"); }, "boom");
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->process = false;
    MSACCrashes::setDelegate(delegate);

    // Without a secret the delegate is never asked, and after the reset the record is still there.
    MSACAppCenter::start("", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    testsupport::pump();
    EXPECT_TRUE(delegate->asked.empty());
    MSACAppCenter::resetForTesting();
    // The delegate is set again after the reset and before the second start.
    MSACCrashes::setDelegate(delegate);
    EXPECT_TRUE(MSACCrashes::hasCrashedInLastSession());

    // With a secret the delegate is asked once and declines (process is false), so willSend stays
    // 0. After the next reset the flag is false because the declined record was removed.
    MSACAppCenter::start("secret", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->asked.empty(); }));
    EXPECT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->willSend, 0);
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    MSACAppCenter::resetForTesting();
    EXPECT_FALSE(MSACCrashes::hasCrashedInLastSession());
}

TEST(MSACCrashes, AReportThatCannotBeSentWaitsForTheNextStart) {
    // A package whose configuration names the ingestion service; the device is offline.
    const auto package = testsupport::sandboxRoot() / "App.app";
    std::filesystem::create_directories(package);
    ASSERT_TRUE(platform::PropertyList::write(
        package / "Info.plist", platform::Json{{"AppCenterIngestionOrigin", "https://in.appcenter.example.test"}}));
    // The main bundle now points at a package whose Info.plist names an ingestion origin, so the
    // service has somewhere to post.
    platform::Bundle::setMainBundlePath(package);
    appcentertest::crashPreviousRun([] { platform::fatalError("boom"); }, "boom");
    // Offline before the start, so the post of the previous run's report fails.
    platform::Reachability::setOffline(true);

    MSACAppCenter::start("secret", {MSACService::crashes});
    testsupport::pump();
    // The post fails on a worker thread; the record stays.
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    // Back online before the reset, so later tests do not run offline.
    platform::Reachability::setOffline(false);
    MSACAppCenter::resetForTesting();
    EXPECT_TRUE(MSACCrashes::hasCrashedInLastSession());
}

TEST(MSACCrashes, AMemoryWarningIsTheNextRunsOnly) {
    EXPECT_FALSE(MSACCrashes::hasReceivedMemoryWarningInLastSession());
    // The warning is stored for the next run to read. It is not reported as this run's last
    // session.
    MSACCrashes::receivedMemoryWarning();
    // This run's warning is not the previous run's.
    EXPECT_FALSE(MSACCrashes::hasReceivedMemoryWarningInLastSession());
    MSACAppCenter::resetForTesting(); // the next run
    // Trace: warning, then reset, gives true for that run. A second reset with no new warning
    // gives false, so the flag lasts exactly one run.
    EXPECT_TRUE(MSACCrashes::hasReceivedMemoryWarningInLastSession());
    MSACAppCenter::resetForTesting(); // and the one after, without a warning
    EXPECT_FALSE(MSACCrashes::hasReceivedMemoryWarningInLastSession());
}

// The records' bounds ----------------------------------------------------------

namespace fs = std::filesystem;

// Dereferences the store's optional folder path; the store must be able to name it.
fs::path crashesFolder() { return *platform::appcenter::store::crashesFolder(); }

/// Leaves a record as a crashed run writes it, crashed `secondsAgo` ago,
/// with a reason of `reasonBytes` bytes (control characters when `escaped`:
/// six bytes each in the file).
fs::path leaveRecord(double secondsAgo, std::size_t reasonBytes = 40, bool escaped = false) {
    const auto id = platform::Uuid().uuidString();
    // appErrorTime is kStartTime minus secondsAgo, so a larger secondsAgo is an older crash. With
    // escaped set and reasonBytes 40, the reason takes 240 bytes in the file.
    const platform::Json record{{"id", id},
                                {"reason", std::string(reasonBytes, escaped ? '\x01' : 'r')},
                                {"appErrorTime", testsupport::kStartTime - secondsAgo},
                                {"userId", "orgId:00D000000000001AAA userId:005000000000001AAA"}};
    // The file is named after the record's id, so path.stem() is the id a report carries as
    // incidentIdentifier.
    const auto path = crashesFolder() / (id + ".json");
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(platform::FileManager::defaultManager().write(path, platform::dataFromString(record.dump())));
    return path;
}

/// What the folder takes on the disk, as `du` counts it.
std::uint64_t folderOnDisk() {
    // Sums the allocated size of each top-level entry; an entry whose size cannot be read counts
    // as 0.
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(crashesFolder())) {
        bytes += platform::diskBytes(entry.path()).value_or(0);
    }
    return bytes;
}

std::set<fs::path> folderFiles() {
    // A std::set is ordered by path, so comparisons with an expected set ignore the order the
    // directory lists.
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(crashesFolder())) files.insert(entry.path());
    return files;
}

/// A run that starts the crash service without a secret (nothing is sent),
/// and waits until it has read the records.
void startWithoutSending() {
    // The reset first makes this start a new run. The empty secret leaves only the reading and
    // trimming of records to happen.
    MSACAppCenter::resetForTesting();
    MSACAppCenter::start("", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    testsupport::pump();
}

std::size_t linesNaming(const std::string& log, const fs::path& file, std::string_view why) {
    // Counts lines that contain both the file's name and the reason text. Tests expect exactly
    // one, so a file logged twice, or logged with another reason, fails.
    std::size_t count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(file.filename().string()) != std::string::npos && line.find(why) != std::string::npos) ++count;
    }
    return count;
}

TEST(MSACCrashes, RecordsPastTheirBoundsGoOldestFirstLeavingRoomForThisRunsRecord) {
    // Locals hold the bounds: the count, and the bytes on disk for the whole folder.
    constexpr auto kRecords = MSACCrashes::kMaximumRecords;
    constexpr auto kDisk = MSACCrashes::kMaximumRecordsDiskBytes;
    const std::string countWhy = "the service keeps the newest 10 records waiting to be sent";
    const std::string diskWhy = "the crash records take more than 128 KiB on the disk";
    struct Case {
        const char* name;
        std::size_t records;
        std::size_t reasonBytes;
        // Files of the folder that are no record (damaged records set
        // aside), of this many bytes each, and how many of the newest stay.
        std::size_t others;
        std::size_t otherBytes;
        std::size_t othersKept;
        // How many of the newest records stay, and why the others went.
        std::size_t kept;
        std::string why;
    };
    // Worked cases. kRecords+5 records keep kRecords-1, so 6 go for count. Eight records of the
    // longest reason keep 3 for disk. Four small records and two 60 KiB others keep every record
    // and drop the older other.
    const Case cases[] = {
        {"at the bound, less this run's", kRecords - 1, 40, 0, 0, 0, kRecords - 1, ""},
        {"past the bound in count", kRecords + 5, 40, 0, 0, 0, kRecords - 1, countWhy},
        // 28 KiB on disk each: three leave room for this run's at its longest.
        {"past the bound on disk", 8, MSACCrashes::kMaximumReasonBytes, 0, 0, 0, 3, diskWhy},
        // 16 KiB of records and 120 KiB of others: the oldest other makes room.
        {"files that are no record go first", 4, 40, 2, 60 * 1024, 1, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        std::vector<fs::path> records; // oldest first
        for (std::size_t i = 0; i < c.records; ++i) {
            // Record i is (records-i) minutes old, so index 0 is the oldest; for 4 records that is
            // 240, 180, 120 and 60 seconds ago.
            records.push_back(leaveRecord(static_cast<double>(c.records - i) * 60, c.reasonBytes, true));
        }
        std::vector<fs::path> others; // oldest first
        for (std::size_t i = 0; i < c.others; ++i) {
            others.push_back(crashesFolder() / (platform::Uuid().uuidString() + ".json.corrupt"));
            ASSERT_TRUE(platform::FileManager::defaultManager().write(others.back(), platform::randomBytes(c.otherBytes)));
            fs::last_write_time(others.back(), fs::file_time_type::clock::now() -
                                                   std::chrono::hours(static_cast<int>(c.others - i)));
        }

        startWithoutSending();

        // The expected survivors are the last c.kept records, the newest, because the vector is
        // oldest first.
        std::set<fs::path> newest(records.end() - static_cast<std::ptrdiff_t>(c.kept), records.end());
        const auto left = folderFiles();
        std::set<fs::path> recordsLeft;
        for (const auto& file : left) {
            if (file.extension() == ".json") recordsLeft.insert(file);
        }
        EXPECT_EQ(recordsLeft, newest) << "not the newest " << c.kept << " of " << c.records;
        // After trimming, the folder must still leave kMaximumRecordBytes free under the disk
        // bound for this run's own record.
        EXPECT_LE(folderOnDisk(), kDisk - MSACCrashes::kMaximumRecordBytes) << "no room for this run's record";
        const auto log = platform::LogSink::readAll("AppCenter").value_or("");
        // Each removed record, the first records.size()-kept, must be named once with its case's
        // reason. In cases where every record stays the loop runs zero times, so their empty
        // reason is never looked up.
        for (std::size_t i = 0; i + c.kept < records.size(); ++i) {
            EXPECT_EQ(linesNaming(log, records[i], c.why), 1u) << "no line says why " << records[i] << " went:\n" << log;
        }
        for (std::size_t i = 0; i < others.size(); ++i) {
            // Only the newest othersKept others stay. Index i stays when i+othersKept >= size:
            // with 2 others and 1 kept, index 0 goes and index 1 stays.
            EXPECT_EQ(left.contains(others[i]), i + c.othersKept >= others.size()) << others[i];
        }
        // Reasons are all \x01 bytes, so four in a row in the log would mean a reason was written
        // there.
        EXPECT_EQ(log.find(std::string(4, '\x01')), std::string::npos) << "a record's reason was logged";

        // A crash of this run then leaves the folder at its bounds, not past them.
        appcentertest::crashPreviousRun([] { platform::fatalError(std::string(4096, '\x01')); }, "");
        EXPECT_LE(folderFiles().size(), kRecords);
        EXPECT_LE(folderOnDisk(), kDisk);
    }
}

TEST(MSACCrashes, AFilePastARecordsBoundIsSetAsideUnreadAndNotReported) {
    // A file of 100 MB of which nothing is on the disk, then a record as the
    // service writes it, padded with white space past the longest a record can be.
    const auto huge = crashesFolder() / (platform::Uuid().uuidString() + ".json");
    fs::create_directories(huge.parent_path());
    { std::ofstream create(huge); }
    // resize_file extends the empty file with zero bytes. The earlier write time makes it older
    // than the other two files.
    fs::resize_file(huge, 100 * 1024 * 1024);
    fs::last_write_time(huge, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto padded = leaveRecord(60);
    {
        std::ofstream out(padded, std::ios::app);
        // Trailing spaces keep the JSON valid while taking the file past the longest a record may
        // be, so it must be refused by size, not by parse.
        out << std::string(MSACCrashes::kMaximumRecordBytes, ' ');
    }
    const auto real = leaveRecord(30);
    auto delegate = std::make_shared<RecordingDelegate>();
    MSACCrashes::setDelegate(delegate);

    MSACAppCenter::start("secret", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->asked.empty(); }));
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    testsupport::pump();

    // Only the third file is reported, and its identifier is that file's uuid stem.
    ASSERT_EQ(delegate->asked.size(), 1u) << "a file past the bound was read as a record";
    EXPECT_EQ(delegate->asked[0].incidentIdentifier, real.stem().string());
    const auto log = platform::LogSink::readAll("AppCenter").value_or("");
    for (const auto& file : {padded, huge}) {
        EXPECT_FALSE(fs::exists(file));
        // Both files over the bound are gone from the folder, and each is logged once as not sent.
        EXPECT_EQ(linesNaming(log, file, "its report is not sent"), 1u) << log;
    }
    EXPECT_TRUE(fs::exists(testsupport::setAsidePath(padded))) << "not set aside";
    // Set aside, the file of 100 MB would take the folder past its bound on the disk.
    EXPECT_FALSE(fs::exists(testsupport::setAsidePath(huge)));
    EXPECT_EQ(linesNaming(log, testsupport::setAsidePath(huge), "take more than 128 KiB on the disk"), 1u) << log;
}

TEST(MSACCrashes, AReasonPastItsBoundIsCutBetweenCharacters) {
    // Two-byte characters: the bound falls in the middle of one.
    std::string reason = "x";
    while (reason.size() < 64 * 1024) reason += "\u00e9";
    appcentertest::crashPreviousRun([&] { platform::fatalError(reason); }, "");
    auto delegate = std::make_shared<RecordingDelegate>();
    MSACCrashes::setDelegate(delegate);

    MSACAppCenter::start("secret", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->asked.empty(); }));

    const auto& reported = delegate->asked[0].reason;
    // The expected size, one less than kMaximumReasonBytes, is the cut moved back to the start of
    // the split character; the prefix and valid-UTF-8 checks confirm the cut is clean.
    EXPECT_EQ(reported.size(), MSACCrashes::kMaximumReasonBytes - 1);
    EXPECT_TRUE(reason.starts_with(reported));
    EXPECT_TRUE(platform::isValidUtf8(reported));
    for (const auto& file : folderFiles()) {
        // Each file, including the record this run wrote, stays within the per-record bound.
        EXPECT_LE(fs::file_size(file), MSACCrashes::kMaximumRecordBytes) << file;
    }
    ASSERT_TRUE(testsupport::waitForOtherThreads());
}

// Hundreds of records (an earlier build kept them without a bound) are cut
// to the bound, the oldest by when they were written, before any is read:
// the start's work is that of the bound's records, so that even a run that
// ends at once, crash after crash, brings the folder within its bounds.
TEST(MSACCrashes, FarMoreRecordsThanTheBoundGoOldestFirstBeforeAnyIsRead) {
    // 300 records whose file write times are a minute apart, oldest first, in the same order as
    // their appErrorTime.
    constexpr std::size_t kLeft = 300;
    std::vector<fs::path> records; // oldest first
    for (std::size_t i = 0; i < kLeft; ++i) {
        records.push_back(leaveRecord(static_cast<double>(kLeft - i) * 60));
        fs::last_write_time(records.back(),
                            fs::file_time_type::clock::now() - std::chrono::minutes(static_cast<int>(kLeft - i)));
    }
    // Reads of each record: a look at its time is one, its contents more.
    std::mutex mutex;
    std::map<fs::path, int> reads;
    auto& files = platform::FileManager::defaultManager();
    const auto folder = crashesFolder();
    // The injector fails nothing. It only counts reads in the folder, under a mutex because the
    // reads happen on worker threads.
    files.setFailureInjector([&](platform::FileManager::Operation operation,
                                 const fs::path& file) -> std::optional<platform::Error> {
        if (operation == platform::FileManager::Operation::read && file.parent_path() == folder) {
            std::lock_guard lock(mutex);
            ++reads[file];
        }
        return std::nullopt;
    });
    startWithoutSending();
    // Cleared right after the start, so later folder reads in the test are not counted.
    files.setFailureInjector(nullptr);

    {
        std::lock_guard lock(mutex);
        std::size_t readWhole = 0;
        // A record read more than once was read whole; only the bound's records may be.
        for (const auto& record : records) readWhole += reads[record] > 1 ? 1 : 0;
        EXPECT_LE(readWhole, MSACCrashes::kMaximumRecords) << "records read before the cut";
    }
    // kMaximumRecords-1 newest remain, leaving a slot for this run's record; the other
    // 300-(kMaximumRecords-1) were removed.
    const std::set<fs::path> newest(records.end() - (MSACCrashes::kMaximumRecords - 1), records.end());
    EXPECT_EQ(folderFiles(), newest);
    const auto log = platform::LogSink::readAll("AppCenter").value_or("");
    // Only the oldest record's removal line is checked.
    EXPECT_EQ(linesNaming(log, records.front(), "the service keeps the newest 10 records waiting to be sent"), 1u);
}

TEST(MSACCrashes, TheMainThreadNeitherReadsNorRemovesTheRecords) {
    // Records 100-i seconds old, so a later index is newer. Three more than the bound means the
    // oldest four go before any is read.
    for (std::size_t i = 0; i < MSACCrashes::kMaximumRecords + 3; ++i) leaveRecord(static_cast<double>(100 - i));
    struct Touch {
        platform::FileManager::Operation operation;
        fs::path file;
    };
    std::mutex mutex;
    std::vector<Touch> onMain;
    auto& files = platform::FileManager::defaultManager();
    const auto folder = crashesFolder();
    files.setFailureInjector([&](platform::FileManager::Operation operation,
                                 const fs::path& file) -> std::optional<platform::Error> {
        if (file.parent_path() == folder && platform::MainQueue::isMainThread()) {
            std::lock_guard lock(mutex);
            onMain.push_back({operation, file});
        }
        return std::nullopt;
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->process = false; // declined: each record is removed
    MSACCrashes::setDelegate(delegate);

    // Called on the main thread inside the watched window, so answering must not touch the record
    // files either.
    EXPECT_TRUE(MSACCrashes::hasCrashedInLastSession());
    MSACAppCenter::start("secret", {MSACService::crashes});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->asked.empty(); }));
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    testsupport::pump();
    files.setFailureInjector(nullptr);

    // Only the kMaximumRecords-1 records left after trimming are offered. Each was declined and
    // removed, so the folder ends empty.
    EXPECT_EQ(delegate->asked.size(), MSACCrashes::kMaximumRecords - 1);
    EXPECT_TRUE(folderFiles().empty());
    // The lock makes a late worker write to onMain wait while it is read.
    std::lock_guard lock(mutex);
    for (const auto& touch : onMain) {
        ADD_FAILURE() << "the main thread touched " << touch.file.filename() << " (operation "
                      << static_cast<int>(touch.operation) << ")";
    }
}

TEST(MSACAppCenter, KeepsTheFirstStartAndOneInstallId) {
    MSACAppCenter::start("first", {MSACService::analytics});
    // The second start is ignored: the secret and services stay those of the first.
    MSACAppCenter::start("second", {MSACService::crashes});
    EXPECT_EQ(MSACAppCenter::appSecret(), "first");
    EXPECT_EQ(MSACAppCenter::services(), std::vector{MSACService::analytics});
    const auto id = MSACAppCenter::installId();
    EXPECT_TRUE(platform::Uuid::fromString(id));
    MSACAppCenter::resetForTesting();
    // The install id is a UUID string that survives the reset standing for the next run.
    EXPECT_EQ(MSACAppCenter::installId(), id);
}

TEST(MSACErrorAttachmentLog, NeedsANameAndAContentType) {
    // Empty data is allowed; an empty name or an empty content type makes make() return nothing.
    EXPECT_TRUE(MSACErrorAttachmentLog::make("CrashLog.txt", {}, "text/plain"));
    EXPECT_FALSE(MSACErrorAttachmentLog::make("", {}, "text/plain"));
    EXPECT_FALSE(MSACErrorAttachmentLog::make("CrashLog.txt", {}, ""));
}

} // namespace
