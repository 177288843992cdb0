#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"

#include "Platform/Foundation/BeforeAbortHook.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/DiskUsage.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Foundation/Iso8601DateTime.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

namespace platform::appcenter {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTestCrashMessage = "App Center: generating a test crash.";

struct PendingReport {
    MSACErrorReport report;
    fs::path file;
};

// The service's state in the current sandbox. One guard; the delegate, the
// disk and the network are used with it released.
struct CrashesState {
    std::mutex mutex;
    std::optional<std::uint64_t> generation; // the sandbox the state was read from
    std::uint64_t reads = 0;                 // grows with each read of it: a worker's result is for one
    bool lastSessionCrashed = false;
    bool lastSessionMemoryWarning = false;
    // The records of earlier runs, once a worker has read them (recordsRead).
    std::vector<PendingReport> pending;
    bool recordsRead = false;
    bool started = false;
    // The secret of a start that asked for the reports to be sent, until
    // they are handed to the main queue (processing).
    std::optional<std::string> sendWith;
    bool processing = false;
    // Where this run's crash record goes once the service is started.
    std::optional<fs::path> recordFile;
    std::weak_ptr<MSACCrashesDelegate> delegate;
};

CrashesState& crashesState() {
    static auto* s = new CrashesState;
    return *s;
}

fs::path sessionFile(const fs::path& folder) { return folder / "session.json"; }

bool isRecordName(std::string_view name) { return name.ends_with(".json") && !isUnfinishedWriteName(name); }

// Whether the folder holds a crash record: one look, which stops at the first.
bool holdsARecord(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (isRecordName(entry->path().filename().string())) return true;
    }
    return false;
}

// Reads the previous run's state once per sandbox and begins this run's.
// The records themselves are read on a worker once the service starts.
void loadLocked(CrashesState& s) {
    if (s.generation == Sandbox::generation()) return;
    s.generation = Sandbox::generation();
    ++s.reads;
    s.lastSessionCrashed = false;
    s.lastSessionMemoryWarning = false;
    s.pending.clear();
    s.recordsRead = false;
    s.started = false;
    s.sendWith.reset();
    s.processing = false;
    s.recordFile.reset();
    const auto folder = store::folder();
    if (!folder) return;

    if (const auto session = store::readJson(sessionFile(*folder))) {
        s.lastSessionMemoryWarning = session->value("memoryWarning", false);
    }
    store::writeJson(sessionFile(*folder), Json{{"memoryWarning", false}});
    s.lastSessionCrashed = holdsARecord(*store::crashesFolder());
}

// The text's first `maxBytes` bytes at most, cut before a character.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    auto end = static_cast<std::int32_t>(maxBytes);
    U8_SET_CP_START(reinterpret_cast<const std::uint8_t*>(text.data()), 0, end);
    return text.substr(0, static_cast<std::size_t>(end));
}

// Leaves the crash record of this run, when the service records crashes.
void writeCrashRecord(std::string_view reason) {
    auto& s = crashesState();
    std::optional<fs::path> file;
    {
        std::lock_guard lock(s.mutex);
        file = s.recordFile;
    }
    if (!file) return;
    const auto userId = MSACAppCenter::userId();
    store::writeJson(*file, Json{{"id", file->stem().string()},
                                 {"reason", std::string(utf8Prefix(reason, MSACCrashes::kMaximumReasonBytes))},
                                 {"appErrorTime", now()},
                                 {"userId", userId ? Json(std::string(utf8Prefix(*userId, MSACCrashes::kMaximumUserIdBytes)))
                                                   : Json()}});
}

void beforeAbort(std::string_view message) { writeCrashRecord(message); }

// A file of the records' folder that is no record the service can read
// (a damaged record set aside), with what it takes on the disk and when it
// last changed.
struct OtherFile {
    fs::path path;
    std::uint64_t onDisk = 0;
    std::int64_t changed = 0;
};

// On a worker: reads the records of earlier runs (setting aside those past
// their bound or damaged) and keeps the folder within its bounds with room
// for this run's record, `thisRun`, which it leaves alone. Returns the
// records kept, oldest first.
std::vector<PendingReport> readRecordsWithinBounds(const fs::path& folder, const fs::path& thisRun) {
    auto& files = FileManager::defaultManager();
    // The folder's files, less this run's record and writes under way (the
    // launch's sweep takes those an ended run left).
    const auto listed = [&] {
        std::vector<std::string> names;
        if (auto all = files.contentsOfDirectory(folder)) {
            for (auto& name : *all) {
                if (!isUnfinishedWriteName(name) && folder / name != thisRun) names.push_back(std::move(name));
            }
        }
        return names;
    };
    // Room for this run's record: one record fewer, and one at its longest.
    const auto maxRecords = MSACCrashes::kMaximumRecords - 1;
    const auto countWhy =
        fmt::format("the service keeps the newest {} records waiting to be sent", MSACCrashes::kMaximumRecords);
    const auto dropped = [](const fs::path& file, const std::string& why) {
        LogSink::write("AppCenter", LogLevel::warning,
                       {"AppCenter: dropped the crash record \u201c", file.filename().string(), "\u201d unsent: ", why,
                        "."});
    };
    // Far more records than the bound (an earlier build kept them without
    // one): the oldest by the time they were written go before any is read,
    // so that even a run that ends at once leaves the folder within bounds.
    {
        std::vector<std::pair<std::int64_t, fs::path>> written;
        for (const auto& name : listed()) {
            if (!isRecordName(name)) continue;
            const auto stamp = files.stamp(folder / name);
            if (stamp) written.emplace_back(stamp->modifiedNanoseconds, folder / name);
        }
        if (written.size() > maxRecords) {
            std::sort(written.begin(), written.end());
            // Those written at the same time as the newest kept stay: the reading below decides.
            const auto keptFrom = written[written.size() - maxRecords].first;
            for (const auto& [time, file] : written) {
                if (time >= keptFrom) break;
                if (files.removeItem(file)) dropped(file, countWhy);
            }
        }
    }
    struct Record {
        PendingReport pending;
        std::uint64_t onDisk = 0;
    };
    std::vector<Record> records;
    for (const auto& name : listed()) {
        if (!isRecordName(name)) continue;
        const auto path = folder / name;
        const auto json = store::readJson(path, MSACCrashes::kMaximumRecordBytes, "its report is not sent");
        if (!json) continue;
        Record record;
        record.pending.report.incidentIdentifier = json->value("id", path.stem().string());
        record.pending.report.reason = json->value("reason", "");
        record.pending.report.appErrorTime = json->value("appErrorTime", 0.0);
        record.pending.file = path;
        record.onDisk = diskBytes(path).value_or(0);
        records.push_back(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.pending.report.appErrorTime < b.pending.report.appErrorTime;
    });
    std::uint64_t onDisk = 0;
    std::set<fs::path> recordFiles;
    for (const auto& record : records) {
        onDisk += record.onDisk;
        recordFiles.insert(record.pending.file);
    }
    // Every other file, those just set aside among them, oldest first.
    std::vector<OtherFile> others;
    for (const auto& name : listed()) {
        const auto path = folder / name;
        if (recordFiles.contains(path)) continue;
        const auto bytes = diskBytes(path);
        if (!bytes) continue;
        const auto stamp = files.stamp(path);
        others.push_back(OtherFile{path, *bytes, stamp ? stamp->modifiedNanoseconds : 0});
        onDisk += *bytes;
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.changed < b.changed; });

    const auto maxBytes = MSACCrashes::kMaximumRecordsDiskBytes - MSACCrashes::kMaximumRecordBytes;
    const auto diskWhy = fmt::format("the crash records take more than {} KiB on the disk",
                                     MSACCrashes::kMaximumRecordsDiskBytes / 1024);
    for (const auto& other : others) {
        if (onDisk <= maxBytes) break;
        if (!files.removeItem(other.path)) continue;
        onDisk -= other.onDisk;
        LogSink::write("AppCenter", LogLevel::warning,
                       {"AppCenter: removed \u201c", other.path.filename().string(),
                        "\u201d, no crash record, from the crash records' folder: ", diskWhy, "."});
    }
    std::vector<PendingReport> kept;
    auto count = records.size();
    for (auto& record : records) {
        const bool overCount = count > maxRecords;
        if ((overCount || onDisk > maxBytes) && files.removeItem(record.pending.file)) {
            --count;
            onDisk -= record.onDisk;
            dropped(record.pending.file, overCount ? countWhy : diskWhy);
            continue;
        }
        kept.push_back(std::move(record.pending));
    }
    return kept;
}

std::string timestampText(double time) { return iso8601DateTimeString(time); }

// The ingestion document of one report and its attachments.
Json reportDocument(const MSACErrorReport& report, const std::optional<std::string>& userId,
                    const std::vector<MSACErrorAttachmentLog>& attachments) {
    const auto timestamp = timestampText(report.appErrorTime);
    Json logs = Json::array();
    logs.push_back(Json{{"type", "appleError"},
                        {"id", report.incidentIdentifier},
                        {"timestamp", timestamp},
                        {"userId", userId ? Json(*userId) : Json()},
                        {"fatal", true},
                        {"exceptionReason", report.reason}});
    for (const auto& attachment : attachments) {
        logs.push_back(Json{{"type", "errorAttachment"},
                            {"id", Uuid().uuidString()},
                            {"timestamp", timestamp},
                            {"errorId", report.incidentIdentifier},
                            {"fileName", attachment.filename()},
                            {"contentType", attachment.contentType()},
                            {"data", base64Encode(attachment.data())}});
    }
    return Json{{"logs", std::move(logs)}};
}

std::optional<Url> ingestionURL() {
    const auto origin = Bundle::main()->objectForInfoDictionaryKey("AppCenterIngestionOrigin");
    if (!origin || !origin->is_string() || origin->get<std::string>().empty()) return std::nullopt;
    return Url::parse(origin->get<std::string>() + "/logs?Api-Version=1.0.0");
}

// Runs `work` on the utility queue, counted as work in flight until it has
// run, so that a scripted run waits for it to settle.
void onWorker(std::function<void()> work) {
    auto activity = std::make_shared<BackgroundActivity::Scope>();
    DispatchQueue::global(QoS::utility)->async([work = std::move(work), activity] { work(); });
}

// Builds one report's document and posts it, from a worker thread; its
// record goes once the service has answered (an answer of any status: the
// service has seen it), and stays for a later start after a transport error.
void post(const Url& url, const std::string& appSecret, MSACErrorReport report,
          std::vector<MSACErrorAttachmentLog> attachments, fs::path record) {
    // The user id as the delegate left it for this report (crashesWillSend).
    auto userId = MSACAppCenter::userId();
    onWorker([url, appSecret, report = std::move(report), userId = std::move(userId),
              attachments = std::move(attachments), record = std::move(record)]() mutable {
        HttpRequest request(url, 60.0);
        request.httpMethod = "POST";
        request.httpShouldHandleCookies = false;
        request.httpBody = dataFromString(reportDocument(report, userId, attachments).dump());
        request.addValue("application/json", "Content-Type");
        request.addValue(MSACAppCenter::installId(), "install-id");
        request.addValue(appSecret, "app-secret");
        auto activity = std::make_shared<BackgroundActivity::Scope>();
        HttpSession::ephemeral()->send(std::move(request), [record, activity](std::optional<Data>,
                                                                              std::optional<HttpResponse> response,
                                                                              std::optional<Error>) {
            if (!response) return;
            (void)FileManager::defaultManager().removeItem(record);
        });
    });
}

// On the main queue: asks the delegate about each waiting report and sends
// those it keeps.
void processPending(const std::string& appSecret) {
    auto& s = crashesState();
    std::vector<PendingReport> reports;
    std::shared_ptr<MSACCrashesDelegate> delegate;
    {
        std::lock_guard lock(s.mutex);
        reports = std::move(s.pending);
        s.pending.clear();
        delegate = s.delegate.lock();
    }
    const auto url = ingestionURL();
    std::vector<fs::path> declined;
    for (auto& pending : reports) {
        const auto& report = pending.report;
        auto& crashes = MSACCrashes::shared();
        if (delegate && !delegate->crashesShouldProcess(crashes, report)) {
            declined.push_back(std::move(pending.file));
            continue;
        }
        if (delegate) delegate->crashesWillSend(crashes, report);
        std::vector<MSACErrorAttachmentLog> attachments;
        if (delegate) {
            if (auto given = delegate->attachments(crashes, report)) attachments = std::move(*given);
        }
        if (!url) continue; // nowhere to send it: the record waits for a later start
        post(*url, appSecret, report, std::move(attachments), std::move(pending.file));
    }
    if (!declined.empty()) {
        onWorker([declined = std::move(declined)] {
            for (const auto& file : declined) (void)FileManager::defaultManager().removeItem(file);
        });
    }
}

// Hands the waiting reports to the main queue once they have been read and
// a start asked for them to be sent. Caller holds the lock.
void sendWhenReadyLocked(CrashesState& s) {
    if (!s.recordsRead || !s.sendWith || s.processing || s.pending.empty()) return;
    s.processing = true;
    // Counted until the delegate has been asked, so that a scripted run
    // waits for the reports to be handed on.
    auto activity = std::make_shared<BackgroundActivity::Scope>();
    MainQueue::async([appSecret = *s.sendWith, activity] { processPending(appSecret); });
}

// Reads the records of earlier runs on a worker, for the state's read
// `read`.
void readRecordsInBackground(std::uint64_t read, fs::path folder, fs::path thisRun) {
    onWorker([read, folder = std::move(folder), thisRun = std::move(thisRun)] {
        auto records = readRecordsWithinBounds(folder, thisRun);
        auto& s = crashesState();
        std::lock_guard lock(s.mutex);
        if (s.reads != read) return; // read again since (another sandbox, or run): these are the earlier read's
        s.pending = std::move(records);
        s.recordsRead = true;
        sendWhenReadyLocked(s);
    });
}

} // namespace

MSACCrashes& MSACCrashes::shared() {
    static auto* crashes = new MSACCrashes;
    return *crashes;
}

void MSACCrashes::generateTestCrash() {
    std::fputs("App Center: generating a test crash.\n", stderr);
    std::fflush(stderr);
    writeCrashRecord(kTestCrashMessage);
    // A crash, not an exit: nothing is unwound and no exit handler runs.
    std::abort();
}

bool MSACCrashes::hasCrashedInLastSession() {
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    return s.lastSessionCrashed;
}

bool MSACCrashes::hasReceivedMemoryWarningInLastSession() {
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    return s.lastSessionMemoryWarning;
}

void MSACCrashes::setDelegate(std::weak_ptr<MSACCrashesDelegate> delegate) {
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    s.delegate = std::move(delegate);
}

void MSACCrashes::receivedMemoryWarning() {
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    if (const auto folder = store::folder()) store::writeJson(sessionFile(*folder), Json{{"memoryWarning", true}});
}

void MSACCrashes::start(const std::string& appSecret) {
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    if (!s.started) {
        s.started = true;
        if (const auto folder = store::crashesFolder()) {
            s.recordFile = *folder / (Uuid().uuidString() + ".json");
            readRecordsInBackground(s.reads, *folder, *s.recordFile);
        }
        setBeforeAbortHook(beforeAbort);
    }
    if (!appSecret.empty() && !s.sendWith) s.sendWith = appSecret;
    sendWhenReadyLocked(s);
}

void MSACCrashes::resetForTesting() {
    setBeforeAbortHook(nullptr);
    auto& s = crashesState();
    std::lock_guard lock(s.mutex);
    s.generation.reset();
    s.delegate.reset();
}

} // namespace platform::appcenter
