#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"

#include "Platform/Foundation/DiskUsage.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <algorithm>
#include <set>
#include <utility>

namespace platform::veltrane {

namespace fs = std::filesystem;

namespace {

using EventPointer = std::shared_ptr<const VQSDKInstrumentationEvent>;

constexpr std::size_t kSequenceDigits = 20;
constexpr std::string_view kEventExtension = ".json";
constexpr std::string_view kBatchExtension = ".jsonl";
/// The most room of a written batch's text kept for the next batch.
constexpr std::size_t kKeptLinesCapacity = 4 * 1024 * 1024;

void logStoreError(std::string_view message) {
    VQSDKLogger::sharedInstanceWithComponent(kVQAnalyticsComponentName)->e("VQSDKEventStoreManager", message);
}

void logStoreWarning(std::string_view message) {
    VQSDKLogger::sharedInstanceWithComponent(kVQAnalyticsComponentName)->w("VQSDKEventStoreManager", message);
}

std::optional<std::uint64_t> parseSequence(std::string_view digits) {
    std::uint64_t sequence = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), sequence);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return sequence;
}

struct ParsedName {
    std::uint64_t sequence;
    std::optional<std::string> eventId;
};

// "<20 digits>.jsonl" → sequence; "<20 digits>-<event id>.json" → sequence and id.
std::optional<ParsedName> parseFileName(std::string_view name) {
    if (name.size() == kSequenceDigits + kBatchExtension.size() && name.ends_with(kBatchExtension)) {
        const auto sequence = parseSequence(name.substr(0, kSequenceDigits));
        if (!sequence) return std::nullopt;
        return ParsedName{*sequence, std::nullopt};
    }
    if (name.size() <= kSequenceDigits + 1 + kEventExtension.size() || !name.ends_with(kEventExtension) ||
        name[kSequenceDigits] != '-') {
        return std::nullopt;
    }
    const auto sequence = parseSequence(name.substr(0, kSequenceDigits));
    if (!sequence) return std::nullopt;
    std::string id(name.substr(kSequenceDigits + 1, name.size() - kSequenceDigits - 1 - kEventExtension.size()));
    if (!VQSDKInstrumentationEvent::isValidEventId(id)) return std::nullopt;
    return ParsedName{*sequence, std::move(id)};
}

EventPointer decodeEvent(std::string_view text) {
    const auto json = parseJson(text);
    return json ? VQSDKInstrumentationEvent::fromJson(*json) : nullptr;
}

/// The lines of a batch file, empty ones left out.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (!line.empty()) result.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

std::string_view textOf(const Data& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

/// Makes a rename or removal in the folder durable.
std::expected<void, std::string> syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) return std::unexpected(std::string(std::strerror(error)));
    return {};
}

/// The events (lines that are not empty) and bytes of a batch file, read a
/// piece at a time; none when it cannot be opened.
std::optional<std::pair<std::size_t, std::uint64_t>> measureBatchFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[16 * 1024];
    std::size_t events = 0;
    std::uint64_t bytes = 0;
    bool inLine = false;
    for (;;) {
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        bytes += static_cast<std::uint64_t>(count);
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                if (inLine) ++events;
                inLine = false;
            } else {
                inLine = true;
            }
        }
    }
    ::close(fd);
    if (inLine) ++events;
    return std::pair{events, bytes};
}

/// Calls `each` with the name of every file of the store in the folder, as
/// the directory lists them. Names are read one at a time and none is kept,
/// so that a folder of thousands of files costs no allocation per file.
template <class Each>
void forEachStoreFile(const fs::path& folder, Each each) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    while (const auto* item = ::readdir(directory)) {
        if (auto parsed = parseFileName(item->d_name)) each(std::move(*parsed));
    }
    ::closedir(directory);
}

/// The number every file of the folder is numbered below; read without holding its names.
std::uint64_t nextSequenceIn(const fs::path& folder) {
    std::uint64_t next = 0;
    forEachStoreFile(folder, [&](ParsedName parsed) { next = std::max(next, parsed.sequence + 1); });
    return next;
}

} // namespace

std::shared_ptr<VQSDKEventStoreManager> VQSDKEventStoreManager::sharedInstance() {
    static auto* shared = new std::shared_ptr<VQSDKEventStoreManager>(new VQSDKEventStoreManager(
        [] {
            const auto support = Sandbox::applicationSupportDirectory();
            return support.empty() ? fs::path{} : support / "VeltraneAnalytics" / "EventStore";
        },
        Limits{}));
    return *shared;
}

std::shared_ptr<VQSDKEventStoreManager> VQSDKEventStoreManager::create(fs::path folder, Limits limits) {
    return std::shared_ptr<VQSDKEventStoreManager>(new VQSDKEventStoreManager([folder] { return folder; }, limits));
}

fs::path VQSDKEventStoreManager::storeFolder() const { return folder_(); }

std::vector<VQSDKEventStoreManager::Entry> VQSDKEventStoreManager::entries(const fs::path& folder) {
    std::vector<Entry> result;
    forEachStoreFile(folder, [&](ParsedName parsed) { result.push_back(Entry{parsed.sequence, std::move(parsed.eventId)}); });
    // Names start with the zero-padded sequence, so this is the order of their names.
    std::sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.eventId < b.eventId;
    });
    return result;
}

fs::path VQSDKEventStoreManager::fileOf(const fs::path& folder, const Entry& entry) {
    if (entry.eventId) return folder / fmt::format("{:0{}}-{}{}", entry.sequence, kSequenceDigits, *entry.eventId, kEventExtension);
    return folder / fmt::format("{:0{}}{}", entry.sequence, kSequenceDigits, kBatchExtension);
}

void VQSDKEventStoreManager::storeEvent(EventPointer event) { storeEvents({std::move(event)}); }

void VQSDKEventStoreManager::storeEvents(std::vector<EventPointer> events) {
    std::string stored;
    std::size_t eventCount = 0;
    {
        std::lock_guard lock(mutex_);
        stored.swap(spareLines_);
    }
    for (const auto& event : events) {
        if (!event) continue;
        if (!VQSDKInstrumentationEvent::isValidEventId(event->eventId)) {
            logStoreError("Event not stored: its id is not valid.");
            continue;
        }
        event->appendStoredForm(stored);
        stored.push_back('\n');
        ++eventCount;
    }
    if (stored.empty()) return;
    const fs::path folder = folder_();
    if (folder.empty()) {
        logStoreError("Event not stored: there is no sandbox.");
        return;
    }

    // Group commit: the events join the batch being gathered; whoever finds no
    // write under way writes everything gathered so far, for all waiting
    // callers, and each caller returns once the batch holding its events is written.
    std::unique_lock lock(mutex_);
    const std::uint64_t batchNumber = gatheringBatch_;
    if (!pending_.empty() && pending_.back().folder == folder) {
        pending_.back().lines.append(stored);
        pending_.back().events += eventCount;
    } else {
        pending_.push_back(Pending{folder, std::move(stored), eventCount});
    }
    while (writtenBatch_ < batchNumber) {
        if (writing_) {
            batchWritten_.wait(lock);
            continue;
        }
        writing_ = true;
        std::vector<Pending> batch;
        batch.swap(pending_);
        const std::uint64_t writingBatch = gatheringBatch_++;
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        for (auto& written : batch) {
            if (written.lines.capacity() <= kKeptLinesCapacity && written.lines.capacity() > spareLines_.capacity()) {
                written.lines.clear();
                spareLines_.swap(written.lines);
            }
        }
        writing_ = false;
        writtenBatch_ = writingBatch;
        batchWritten_.notify_all();
    }
}

VQSDKEventStoreManager::Totals VQSDKEventStoreManager::dropTarget() const {
    return {limits_.maxEvents - limits_.maxEvents / 10, limits_.maxBytes - limits_.maxBytes / 10};
}

std::pair<std::string_view, std::size_t> VQSDKEventStoreManager::newestWithinLimits(std::string_view text,
                                                                                    std::size_t events) const {
    if (events <= limits_.maxEvents && text.size() <= limits_.maxBytes) return {text, 0};
    // What a drop after the whole batch would leave of it: its newest lines.
    // Every line ends with a line break.
    const auto target = dropTarget();
    std::size_t from = text.size();
    std::size_t kept = 0;
    while (from > 0 && kept < target.events) {
        const auto previousEnd = from >= 2 ? text.rfind('\n', from - 2) : std::string_view::npos;
        const auto lineStart = previousEnd == std::string_view::npos ? 0 : previousEnd + 1;
        if (text.size() - lineStart > target.bytes) break;
        from = lineStart;
        ++kept;
    }
    return {text.substr(from), events - std::min(events, kept)};
}

void VQSDKEventStoreManager::writeBatch(const std::vector<Pending>& batch) {
    // One write per folder; a sandbox change in between starts another.
    for (const auto& [folder, lines, events] : batch) {
        // No file the store writes is past a bound by itself: a reader sets
        // such a file aside unread.
        const auto [text, leftOut] = newestWithinLimits(lines, events);
        if (text.empty()) {
            warnDropped(leftOut);
            continue;
        }
        if (const auto added = writeBatchFile(folder, text)) {
            keepWithinLimits(folder, Totals{events - leftOut, *added}, leftOut);
        }
    }
}

std::optional<std::uint64_t> VQSDKEventStoreManager::writeBatchFile(const fs::path& folder, std::string_view text) {
    auto& files = FileManager::defaultManager();
    if (folder != preparedFolder_) {
        (void)files.createDirectory(folder);
        preparedFolder_ = folder;
        nextSequence_ = nextSequenceIn(folder);
        newestSequence_.reset();
    }
    auto added = joinNewestBatchFile(folder, text);
    if (!added) {
        const auto sequence = nextSequence_++;
        const auto file = fileOf(folder, Entry{sequence, std::nullopt});
        auto written = files.writeAtomically(file, text);
        if (!written && !files.fileExists(folder)) {
            // The folder was removed under the store: make it again and retry once.
            (void)files.createDirectory(folder);
            written = files.writeAtomically(file, text);
        }
        if (!written) {
            logStoreError("Event not stored: " + written.error().localizedDescription());
            return std::nullopt;
        }
        newestSequence_ = sequence;
        added = diskBytes(file).value_or(text.size());
    }
    if (auto synced = syncFolder(folder); !synced) {
        logStoreError("Event stored, but its folder could not be synced: " + synced.error());
    }
    return added;
}

std::optional<std::uint64_t> VQSDKEventStoreManager::joinNewestBatchFile(const fs::path& folder, std::string_view text) {
    if (!newestSequence_ || text.size() >= kJoinedBatchBytes) return std::nullopt;
    // A deletion or a drop may rewrite or remove the file meanwhile: not while this holds.
    std::lock_guard lock(rewriteMutex_);
    const auto file = fileOf(folder, Entry{*newestSequence_, std::nullopt});
    const auto before = diskBytes(file);
    const auto data = before ? readStoredFile(file) : std::nullopt;
    if (!data) {
        // Gone (all of its events were deleted), or unreadable for now.
        newestSequence_.reset();
        return std::nullopt;
    }
    auto current = textOf(*data);
    // Within the bound of bytes too: a file longer is none this store writes.
    if (current.size() + text.size() >= kJoinedBatchBytes || current.size() + 1 + text.size() > limits_.maxBytes) {
        return std::nullopt;
    }
    std::string joined;
    joined.reserve(current.size() + 1 + text.size());
    joined.append(current);
    if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
    joined.append(text);
    // A failure leaves the file as it was; the batch goes to a file of its own.
    if (!FileManager::defaultManager().writeAtomically(file, joined)) return std::nullopt;
    const auto after = diskBytes(file).value_or(joined.size());
    return after > *before ? after - *before : 0;
}

void VQSDKEventStoreManager::keepWithinLimits(const fs::path& folder, Totals written, std::size_t leftOut) {
    std::lock_guard lock(rewriteMutex_);
    if (totals_ && totalsFolder_ == folder) {
        totals_->events += written.events;
        totals_->bytes += written.bytes;
    } else {
        // The first write into the folder: what it holds is counted once
        // (the write included); from then on it is kept as it changes.
        totalsFolder_ = folder;
        totals_ = countFolder(folder);
    }
    if (totals_->events <= limits_.maxEvents && totals_->bytes <= limits_.maxBytes) {
        warnDropped(leftOut);
        return;
    }
    totals_ = dropOldestBeyondLimits(folder, *totals_, leftOut);
}

void VQSDKEventStoreManager::warnDropped(std::size_t dropped) const {
    if (dropped == 0) return;
    logStoreWarning(fmt::format("Dropped {} of the oldest stored events: the store keeps at most {} events and {} bytes.",
                                dropped, limits_.maxEvents, limits_.maxBytes));
}

bool VQSDKEventStoreManager::setAsideWhenPastBound(const fs::path& file) {
    const auto reason = [&]() -> std::optional<std::string> {
        std::error_code error;
        const auto status = fs::symlink_status(file, error);
        if (error) return std::nullopt; // gone: nothing to read
        if (!fs::is_regular_file(status)) return "it is not a regular file";
        const auto length = fs::file_size(file, error);
        if (error || length <= limits_.maxBytes) return std::nullopt;
        return fmt::format("it is longer than the store's bound of {} bytes", limits_.maxBytes);
    };
    if (!reason()) return false;
    std::lock_guard lock(setAsideMutex_);
    // Another reader may have set it aside meanwhile.
    const auto why = reason();
    if (!why) return !FileManager::defaultManager().fileExists(file);
    if (const auto aside = setAsideDamagedFile(file); aside.firstReport) {
        logStoreWarning(aside.description() + ": " + *why + ".");
    }
    return true;
}

std::optional<Data> VQSDKEventStoreManager::readStoredFile(const fs::path& file) {
    if (setAsideWhenPastBound(file)) return std::nullopt;
    return readFile(file);
}

std::optional<VQSDKEventStoreManager::Totals> VQSDKEventStoreManager::measure(const fs::path& folder,
                                                                               const Entry& entry) {
    const auto file = fileOf(folder, entry);
    if (setAsideWhenPastBound(file)) return std::nullopt;
    if (entry.eventId) {
        const auto bytes = diskBytes(file);
        if (!bytes) return std::nullopt; // deleted meanwhile
        return Totals{1, *bytes};
    }
    const auto measured = measureBatchFile(file);
    if (!measured) return std::nullopt;
    return Totals{measured->first, diskBytes(file).value_or(measured->second)};
}

VQSDKEventStoreManager::Totals VQSDKEventStoreManager::countFolder(const fs::path& folder) {
    Totals totals;
    for (const auto& entry : entries(folder)) {
        if (const auto size = measure(folder, entry)) {
            totals.events += size->events;
            totals.bytes += size->bytes;
        }
    }
    return totals;
}

void VQSDKEventStoreManager::forgetStored(const fs::path& folder, Totals gone) {
    if (!totals_ || totalsFolder_ != folder) return;
    totals_->events -= std::min(totals_->events, gone.events);
    totals_->bytes -= std::min(totals_->bytes, gone.bytes);
}

VQSDKEventStoreManager::Totals VQSDKEventStoreManager::dropOldestBeyondLimits(const fs::path& folder, Totals totals,
                                                                              std::size_t leftOut) {
    auto& manager = FileManager::defaultManager();
    const auto target = dropTarget();
    Totals excess{totals.events > target.events ? totals.events - target.events : 0,
                  totals.bytes > target.bytes ? totals.bytes - target.bytes : 0};
    const auto take = [&](Totals dropped) {
        totals.events -= std::min(totals.events, dropped.events);
        totals.bytes -= std::min(totals.bytes, dropped.bytes);
        excess.events -= std::min(excess.events, dropped.events);
        excess.bytes -= std::min(excess.bytes, dropped.bytes);
    };
    std::size_t droppedEvents = 0;
    std::optional<std::string> failure;
    // The oldest files only are opened, as far as the cut.
    for (const auto& entry : entries(folder)) {
        if (excess.events == 0 && excess.bytes == 0) break;
        const auto measured = measure(folder, entry);
        if (!measured) continue;
        const auto size = *measured;
        const auto file = fileOf(folder, entry);
        const auto removeWhole = [&] {
            if (auto removed = manager.removeItem(file); !removed) {
                failure = removed.error().localizedDescription();
                return false;
            }
            droppedEvents += size.events;
            take(size);
            return true;
        };
        // The whole file goes when all of it is needed in one of the bounds.
        if (size.events <= 1 || size.events <= excess.events || size.bytes <= excess.bytes) {
            if (!removeWhole()) break;
            continue;
        }
        // The cut falls inside this file: its oldest lines go, as many bytes
        // of them as the disk is to give back (it gives back whole blocks, so
        // the next file may give the rest).
        const auto data = readStoredFile(file);
        if (!data) break;
        const auto text = textOf(*data);
        Totals dropped;
        std::size_t keepFrom = 0;
        while (keepFrom < text.size() && (dropped.events < excess.events || dropped.bytes < excess.bytes)) {
            const auto end = text.find('\n', keepFrom);
            const auto next = end == std::string_view::npos ? text.size() : end + 1;
            if (next - keepFrom > 1) ++dropped.events;
            dropped.bytes += next - keepFrom;
            keepFrom = next;
        }
        if (keepFrom >= text.size()) {
            if (!removeWhole()) break;
            continue;
        }
        if (auto written = manager.writeAtomically(file, text.substr(keepFrom)); !written) {
            failure = written.error().localizedDescription();
            break;
        }
        const auto left = diskBytes(file).value_or(text.size() - keepFrom);
        dropped.bytes = size.bytes > left ? size.bytes - left : 0;
        droppedEvents += dropped.events;
        take(dropped);
    }
    if (droppedEvents > 0) (void)syncFolder(folder);
    warnDropped(droppedEvents + leftOut);
    if (failure) logStoreError("The oldest stored events could not be dropped: " + *failure);
    return totals;
}

VQSDKEventStoreManager::Rewrite VQSDKEventStoreManager::rewriteBatchFile(
    const fs::path& file, const std::function<bool(const EventPointer&)>& keep) {
    std::lock_guard lock(rewriteMutex_);
    // Read again under the lock: another rewrite may have changed the file.
    const auto data = readStoredFile(file);
    if (!data) return {};
    Rewrite rewrite;
    auto& kept = rewrite.kept;
    std::string text;
    std::size_t dropped = 0;
    for (const auto line : lines(textOf(*data))) {
        auto event = decodeEvent(line);
        if (!keep(event)) {
            ++dropped;
            continue;
        }
        text.append(line).push_back('\n');
        kept.push_back(std::move(event));
    }
    if (dropped == 0) return rewrite;

    auto& files = FileManager::defaultManager();
    const auto before = diskBytes(file).value_or(data->size());
    if (kept.empty()) {
        if (!files.removeItem(file)) return rewrite;
    } else if (auto written = files.writeAtomically(file, Data(text.begin(), text.end())); !written) {
        // The file stays as it was; what should have gone is met again later.
        logStoreError("Stored events could not be rewritten: " + written.error().localizedDescription());
        return rewrite;
    }
    const auto after = kept.empty() ? 0 : diskBytes(file).value_or(text.size());
    forgetStored(file.parent_path(), Totals{dropped, before > after ? before - after : 0});
    rewrite.changed = true;
    return rewrite;
}

bool VQSDKEventStoreManager::removeEventFile(const fs::path& folder, const Entry& entry) {
    const auto file = fileOf(folder, entry);
    std::lock_guard lock(rewriteMutex_);
    const auto bytes = diskBytes(file);
    if (!bytes || !FileManager::defaultManager().removeItem(file)) return false;
    forgetStored(folder, Totals{1, *bytes});
    return true;
}

std::vector<VQSDKEventStoreManager::StoredEvent> VQSDKEventStoreManager::readEntry(const fs::path& folder,
                                                                                   const Entry& entry,
                                                                                   std::size_t wanted) {
    if (wanted == 0) return {};
    const auto file = fileOf(folder, entry);
    auto data = readStoredFile(file);
    if (!data) return {}; // deleted meanwhile, or unreadable for now
    if (entry.eventId) {
        auto event = decodeEvent(textOf(*data));
        if (!event || event->eventId != *entry.eventId) {
            logStoreError("A stored event could not be read and was removed.");
            (void)removeEventFile(folder, entry);
            return {};
        }
        return {StoredEvent{std::move(event), data->size()}};
    }
    // Only the lines wanted are decoded: a fetch hands over a bounded batch
    // whatever a file holds.
    std::vector<StoredEvent> decoded;
    bool allRead = true;
    for (auto text = textOf(*data); !text.empty() && decoded.size() < wanted;) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        auto event = decodeEvent(line);
        if (!event) {
            allRead = false;
            break;
        }
        decoded.push_back(StoredEvent{std::move(event), line.size() + 1});
    }
    if (allRead) return decoded;
    logStoreError("A stored event could not be read and was removed.");
    decoded.clear();
    std::string storedForm;
    auto rewrite = rewriteBatchFile(file, [](const EventPointer& event) { return event != nullptr; });
    if (rewrite.changed) (void)syncFolder(folder);
    for (auto& event : rewrite.kept) {
        if (decoded.size() >= wanted) break;
        storedForm.clear();
        event->appendStoredForm(storedForm);
        decoded.push_back(StoredEvent{std::move(event), storedForm.size() + 1});
    }
    return decoded;
}

std::optional<std::vector<EventPointer>> VQSDKEventStoreManager::fetchAllEvents() {
    const fs::path folder = folder_();
    if (folder.empty()) return std::nullopt;
    std::vector<EventPointer> events;
    for (const auto& entry : entries(folder)) {
        for (auto& stored : readEntry(folder, entry, SIZE_MAX)) events.push_back(std::move(stored.event));
    }
    return events;
}

std::optional<VQSDKEventBatch> VQSDKEventStoreManager::fetchEvents(std::size_t maxCount, std::size_t maxBytes) {
    const fs::path folder = folder_();
    if (folder.empty()) return std::nullopt;
    VQSDKEventBatch batch;
    std::size_t bytes = 0;
    for (const auto& entry : entries(folder)) {
        // One past the count, to tell whether more wait.
        const auto left = maxCount - batch.events.size();
        for (auto& stored : readEntry(folder, entry, left == SIZE_MAX ? left : left + 1)) {
            if (batch.events.size() >= maxCount || (!batch.events.empty() && bytes + stored.bytes > maxBytes)) {
                batch.more = true;
                return batch;
            }
            bytes += stored.bytes;
            batch.events.push_back(std::move(stored.event));
        }
    }
    return batch;
}

void VQSDKEventStoreManager::deleteEvents(const std::optional<std::vector<std::string>>& eventIds) {
    if (!eventIds || eventIds->empty()) return;
    const fs::path folder = folder_();
    if (folder.empty()) return;
    // The events handed out are the oldest: the files are gone through from
    // the oldest, until every id has been met.
    std::set<std::string, std::less<>> ids(eventIds->begin(), eventIds->end());
    // The folder is synced once for all the files changed: a page's
    // hand-over deletes hundreds of events, each alone in its file when they
    // were logged one at a time.
    bool changed = false;
    for (const auto& entry : entries(folder)) {
        if (ids.empty()) break;
        if (entry.eventId) {
            if (ids.erase(*entry.eventId) > 0) changed = removeEventFile(folder, entry) || changed;
            continue;
        }
        // Lines that do not decode are left for fetchAllEvents to drop.
        std::vector<std::string> met;
        changed = rewriteBatchFile(fileOf(folder, entry),
                                   [&](const EventPointer& event) {
                                       if (!event || !ids.contains(event->eventId)) return true;
                                       met.push_back(event->eventId);
                                       return false;
                                   })
                      .changed ||
                  changed;
        for (const auto& id : met) ids.erase(id);
    }
    if (changed) (void)syncFolder(folder);
}

void VQSDKEventStoreManager::deleteEventsWhere(const std::function<bool(const VQSDKInstrumentationEvent&)>& matching) {
    if (!matching) return;
    const fs::path folder = folder_();
    if (folder.empty()) return;
    for (const auto& entry : entries(folder)) {
        const auto file = fileOf(folder, entry);
        if (entry.eventId) {
            const auto data = readStoredFile(file);
            const auto event = data ? decodeEvent(textOf(*data)) : nullptr;
            // Through removeEventFile, which takes the event off the folder's totals.
            if (event && matching(*event)) (void)removeEventFile(folder, entry);
            continue;
        }
        (void)rewriteBatchFile(file, [&](const EventPointer& event) { return !event || !matching(*event); });
    }
}

void VQSDKEventStoreManager::deleteAllEvents() {
    const fs::path folder = folder_();
    if (folder.empty()) return;
    std::lock_guard lock(rewriteMutex_);
    for (const auto& entry : entries(folder)) (void)FileManager::defaultManager().removeItem(fileOf(folder, entry));
    (void)syncFolder(folder);
    if (totalsFolder_ == folder) totals_ = Totals{};
}

std::size_t VQSDKEventStoreManager::numberOfEvents() {
    const fs::path folder = folder_();
    if (folder.empty()) return 0;
    std::size_t count = 0;
    for (const auto& entry : entries(folder)) {
        if (const auto measured = measure(folder, entry)) count += measured->events;
    }
    return count;
}

} // namespace platform::veltrane
