#pragma once

#include "Platform/Export.hpp"
#include "Platform/SDKs/AppCenter/MSACErrorAttachmentLog.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::appcenter {

/// One crash of an earlier run, as the crash service reports it.
struct PLATFORM_EXPORT MSACErrorReport {
    /// A UUID text.
    std::string incidentIdentifier;
    /// Why the app stopped: the fatal error's message, or the test crash's.
    std::string reason;
    /// Seconds since 1970 on the clock of the crashed run.
    double appErrorTime = 0;
};

class MSACCrashes;

/// What the crash service asks before it sends a report. Called on the main
/// queue.
class PLATFORM_EXPORT MSACCrashesDelegate {
public:
    virtual ~MSACCrashesDelegate() = default;
    /// Whether the report is sent at all (false drops it).
    virtual bool crashesShouldProcess(MSACCrashes& crashes, const MSACErrorReport& report) = 0;
    /// The report is about to be sent.
    virtual void crashesWillSend(MSACCrashes& crashes, const MSACErrorReport& report) = 0;
    /// The files sent with the report; none for none.
    virtual std::optional<std::vector<MSACErrorAttachmentLog>> attachments(MSACCrashes& crashes,
                                                                           const MSACErrorReport& report) = 0;
};

/// The crash service of the App Center SDK.
///
/// Once started (MSACAppCenter::start with MSACService::crashes), a crash of
/// the app (generateTestCrash, or platform::fatalError through the
/// foundation's before-abort hook) leaves a record in the sandbox. The next
/// run reports it: hasCrashedInLastSession is true, and a start with an app
/// secret asks the delegate on the main queue, then posts each report with
/// its attachments to the ingestion service from a worker thread and drops
/// its record once the service has answered.
///
/// The run's memory warnings (receivedMemoryWarning, the event command
/// `memory-warning`) are kept in the sandbox too, for the next run's
/// hasReceivedMemoryWarningInLastSession.
///
/// Bounds. Records wait while they cannot be sent (offline, the service
/// down, no ingestion service configured, no secret); the folder keeps at
/// most kMaximumRecords of them, taking at most kMaximumRecordsDiskBytes on
/// the disk (platform::diskBytes, whole blocks, as `du` counts them). At each
/// start the records of earlier runs are cut to leave room for this run's,
/// the oldest (by the time of their crash) going first, and each one
/// dropped is named in the service's log ("AppCenter") with why; files of
/// the folder that are no record (damaged records set aside) count on the
/// disk and go before any record. A record holds the crash's reason, cut to
/// kMaximumReasonBytes, its time and the user id, cut to
/// kMaximumUserIdBytes: the attachments of its report are asked for and
/// read when it is sent, never kept with it. So a record is never longer
/// than kMaximumRecordBytes; a longer file in the folder is no record the
/// service wrote and is set aside unread (platform::readKeptFile).
///
/// Threads. The first use of the service in a sandbox reads the previous
/// run's state on the caller's thread (the main thread, at launch): the
/// session file and whether the folder holds a record, one look that stops
/// at the first. The records are read, cut to their bounds, and their
/// reports' documents built and sent on a worker thread; only the delegate
/// is asked on the main queue. Thread-safe.
class PLATFORM_EXPORT MSACCrashes {
public:
    /// The most records kept waiting: the crashes of the last ten runs.
    static constexpr std::size_t kMaximumRecords = 10;
    /// The most bytes of a record's crash reason and of its user id, as
    /// written (UTF-8, cut between characters). The app's fatal errors say
    /// why in a sentence, of a few hundred bytes with the names they give.
    static constexpr std::size_t kMaximumReasonBytes = 4 * 1024;
    static constexpr std::size_t kMaximumUserIdBytes = 1024;
    /// The longest record file: its JSON object with both texts at their
    /// bound, every byte of them escaped at six bytes ("\u0001").
    static constexpr std::uint64_t kMaximumRecordBytes = 32 * 1024;
    /// The most the folder takes on the disk: the ten records of real
    /// crashes take one 4 KiB block each (a record of a real crash is a few
    /// hundred bytes), so they fit three times over, and four records at
    /// their longest.
    static constexpr std::uint64_t kMaximumRecordsDiskBytes = 128 * 1024;

    /// The service object the delegate is handed; it has no state of its own.
    static MSACCrashes& shared();
    MSACCrashes(const MSACCrashes&) = delete;
    MSACCrashes& operator=(const MSACCrashes&) = delete;

    /// Crashes the app on purpose, to try out crash reporting: writes
    /// "App Center: generating a test crash." to standard error, leaves a
    /// crash record when the service is started, and ends the process
    /// abnormally (SIGABRT). Never returns.
    [[noreturn]] static void generateTestCrash();

    /// Whether the previous run left a crash record.
    static bool hasCrashedInLastSession();
    /// Whether the previous run received a memory warning.
    static bool hasReceivedMemoryWarningInLastSession();

    /// The delegate asked before each report is sent; kept weakly.
    static void setDelegate(std::weak_ptr<MSACCrashesDelegate> delegate);

    /// The system warned this run of low memory.
    static void receivedMemoryWarning();

private:
    MSACCrashes() = default;
    friend class MSACAppCenter;
    /// The crash service starts: records crashes from now on and, with a
    /// secret, processes the waiting reports.
    static void start(const std::string& appSecret);
    static void resetForTesting();
};

} // namespace platform::appcenter
