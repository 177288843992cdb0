#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManaging.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::veltrane {

/// How much an event store keeps at most (see VQSDKEventStoreManager).
struct VQSDKEventStoreLimits {
    std::size_t maxEvents = 10'000;
    /// On disk: the blocks its files take (platform::diskBytes).
    std::uint64_t maxBytes = 8 * 1024 * 1024;
};

/// The SDK's persistent event store.
///
/// Events are kept in batch files named "<sequence>.jsonl" in the store's
/// folder, one event's stored form (see
/// VQSDKInstrumentationEvent::jsonRepresentation) per line. The zero-padded
/// sequence number grows with every file, so the folder listing gives the
/// storing order. A store also reads and deletes files of one event each,
/// "<sequence>-<event id>.json", which share the same numbering.
///
/// Durability: a store call returns once its events are on disk. Events that
/// arrive together (one storeEvents call, or calls from several threads while
/// a write is under way) go into one batch file: written beside its final
/// name, synced, renamed into place, then the folder is synced once. A batch
/// smaller than kJoinedBatchBytes joins the newest batch file this store
/// wrote, the same way (that file is written afresh with its lines and the
/// batch's), while the two together stay under kJoinedBatchBytes: events
/// stored one at a time, as markers are logged, share files of a few blocks
/// rather than take a block of the disk each. A kill at any moment leaves
/// each file as it was before the write or as it is after. Deleting some of
/// a file's events rewrites the file the same way without them; deleting all
/// of them removes it. An event that no longer decodes is dropped (its file
/// rewritten or removed) when it is met; a file that cannot be read is kept.
///
/// Bounds: a store keeps at most `Limits::maxEvents` events and
/// `Limits::maxBytes` bytes on disk (the blocks its files take,
/// platform::diskBytes; every file but an empty one takes one at least, so
/// the bytes bound the files too). A write that takes it past either drops
/// the oldest events first, down to nine tenths of each bound (whole files,
/// and the oldest lines of the file where the cut falls, rewritten as above),
/// and logs one warning that says how many: "Dropped <n> of the oldest stored
/// events: the store keeps at most <events> events and <bytes> bytes." A
/// folder already past the bounds (left by a version without them, or
/// counted by its files' lengths) is brought within them by the first write.
/// A write past a bound by itself keeps only its newest events within nine
/// tenths of each bound (counted in the same warning), and a batch file is
/// joined only while it stays within the bound of bytes, so no file this
/// store writes is longer than that bound. A longer file, or one that is no
/// regular file, is damaged or another build's: whichever road meets it (a
/// fetch, a deletion, a count, a write's count of the folder) sets it aside
/// unread (platform::setAsideDamagedFile) with the warning "<what became of
/// the file>: it is longer than the store's bound of <bytes> bytes." (or
/// "...: it is not a regular file."), and it is never counted.
/// The temporary files of writes a kill interrupted are the launch's to
/// sweep (platform::removeStaleTemporaryFiles).
/// Reading a store's files costs memory in proportion to what is read, so
/// the page hand-over reads a bounded batch at a time (fetchEvents), and
/// decodes only the events it hands over.
///
/// The shared store lies in the sandbox's Application Support folder under
/// VeltraneAnalytics/EventStore and follows the sandbox when it changes.
/// All operations are synchronous and safe to call from any thread.
class PLATFORM_EXPORT VQSDKEventStoreManager : public VQSDKEventStoreManaging {
public:
    using Limits = VQSDKEventStoreLimits;
    /// The size under which a batch file takes the next small batches.
    static constexpr std::size_t kJoinedBatchBytes = 32 * 1024;

    /// The one store of the process that every analytics manager uses, with
    /// the default limits.
    static std::shared_ptr<VQSDKEventStoreManager> sharedInstance();
    /// A store in a folder of its own (created on first use).
    static std::shared_ptr<VQSDKEventStoreManager> create(std::filesystem::path folder, Limits limits = {});

    void storeEvent(std::shared_ptr<const VQSDKInstrumentationEvent> event) override;
    void storeEvents(std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events) override;
    std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> fetchAllEvents() override;
    /// Reads the files only as far as the batch goes.
    std::optional<VQSDKEventBatch> fetchEvents(std::size_t maxCount, std::size_t maxBytes) override;
    void deleteEvents(const std::optional<std::vector<std::string>>& eventIds) override;
    /// Goes through the files one at a time, rewriting each that holds a
    /// matching event as deleteEvents does; lines that no longer decode stay
    /// for a fetch to drop.
    void deleteEventsWhere(const std::function<bool(const VQSDKInstrumentationEvent&)>& matching) override;
    void deleteAllEvents() override;

    /// How many events are stored.
    std::size_t numberOfEvents();
    /// The folder the events are in now; empty without a sandbox.
    std::filesystem::path storeFolder() const;
    const Limits& limits() const { return limits_; }

private:
    VQSDKEventStoreManager(std::function<std::filesystem::path()> folder, Limits limits)
        : folder_(std::move(folder)), limits_(limits) {}

    /// A file of the store: a batch file, or a one-event file with its event's id.
    struct Entry {
        std::uint64_t sequence = 0;
        std::optional<std::string> eventId;
    };
    /// An event read back, with the size of its stored form and line break.
    struct StoredEvent {
        std::shared_ptr<const VQSDKInstrumentationEvent> event;
        std::size_t bytes = 0;
    };
    /// How much a folder (or a file of it) holds.
    struct Totals {
        std::size_t events = 0;
        std::uint64_t bytes = 0;
    };
    /// Events waiting for their batch: their stored forms, a line each, how
    /// many, and the folder they go to.
    struct Pending {
        std::filesystem::path folder;
        std::string lines;
        std::size_t events = 0;
    };

    /// The folder's files, oldest first (read without holding its names).
    static std::vector<Entry> entries(const std::filesystem::path& folder);
    static std::filesystem::path fileOf(const std::filesystem::path& folder, const Entry& entry);
    /// Sets the file aside, with the warning, when it is none this store
    /// writes: longer than the bound of bytes, or no regular file. Whether
    /// the store is to leave it (set aside now or by another reader meanwhile).
    bool setAsideWhenPastBound(const std::filesystem::path& file);
    /// The bytes of one of the store's files: none when it is gone, cannot
    /// be read for now, or was past the bound (set aside unread). Every road
    /// reads the store's files through it.
    std::optional<Data> readStoredFile(const std::filesystem::path& file);
    /// The first `wanted` events of one file, oldest first, the lines after
    /// them left undecoded; those that no longer decode are dropped from the
    /// file when met. Empty when the file cannot be read for now.
    std::vector<StoredEvent> readEntry(const std::filesystem::path& folder, const Entry& entry, std::size_t wanted);
    /// What a drop leaves: nine tenths of each bound, so that the next drop
    /// is some writes away.
    Totals dropTarget() const;
    /// A batch's text as it is written: whole when it is within both bounds
    /// by itself, else its newest lines within dropTarget(); and how many
    /// events were left out.
    std::pair<std::string_view, std::size_t> newestWithinLimits(std::string_view text, std::size_t events) const;
    /// Writes the pending events, one batch file per folder. Only the writer
    /// of the moment calls it.
    void writeBatch(const std::vector<Pending>& batch);
    /// Writes the batch into the folder (joining the newest batch file, or
    /// into a new one) and syncs the folder; the bytes the folder takes on
    /// disk since, or none (after logging why) when it failed.
    std::optional<std::uint64_t> writeBatchFile(const std::filesystem::path& folder, std::string_view text);
    /// Writes the newest batch file afresh with the batch after its lines,
    /// when it is still there and the two together stay under
    /// kJoinedBatchBytes; what the file takes on disk since, or none (the
    /// batch goes to a new file). Holds rewriteMutex_.
    std::optional<std::uint64_t> joinNewestBatchFile(const std::filesystem::path& folder, std::string_view text);
    /// After a write of `written` into the folder, for which `leftOut` of
    /// the oldest events were left out: adds it to the folder's totals
    /// (counting the folder at the first write into it), and drops the
    /// oldest events when they are past a bound, warning of every event
    /// dropped or left out. Only the writer of the moment calls it.
    void keepWithinLimits(const std::filesystem::path& folder, Totals written, std::size_t leftOut);
    /// What a file of the folder holds (opens a batch file); none when it is
    /// gone or was past the bound.
    std::optional<Totals> measure(const std::filesystem::path& folder, const Entry& entry);
    /// What the folder holds, every file measured.
    Totals countFolder(const std::filesystem::path& folder);
    /// Drops the folder's oldest events, of which it holds `totals`, down to
    /// dropTarget(), opening only the files it drops from, and warns of them
    /// and of `leftOut` events a write left out; the totals left. Holds
    /// rewriteMutex_.
    Totals dropOldestBeyondLimits(const std::filesystem::path& folder, Totals totals, std::size_t leftOut);
    /// The warning of `dropped` events dropped or left out for the bounds.
    void warnDropped(std::size_t dropped) const;
    /// Takes what left the folder off its totals. Holds rewriteMutex_.
    void forgetStored(const std::filesystem::path& folder, Totals gone);
    /// Removes a one-event file and takes it off the totals; whether it went.
    bool removeEventFile(const std::filesystem::path& folder, const Entry& entry);
    /// The events a rewrite kept, and whether it changed the file (the
    /// caller then syncs the folder).
    struct Rewrite {
        std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> kept;
        bool changed = false;
    };
    /// Rewrites a batch file keeping only the lines `keep` accepts (given the
    /// decoded event, null for a line that does not decode); removes it when
    /// none are kept, and leaves it alone when all are.
    Rewrite rewriteBatchFile(
        const std::filesystem::path& file,
        const std::function<bool(const std::shared_ptr<const VQSDKInstrumentationEvent>&)>& keep);

    std::function<std::filesystem::path()> folder_;
    const Limits limits_;

    /// Guards the batch being gathered and who writes.
    std::mutex mutex_;
    std::condition_variable batchWritten_;
    /// Consecutive events for one folder share an entry.
    std::vector<Pending> pending_;
    /// The number of the batch pending_ will go out with, and of the last one written.
    std::uint64_t gatheringBatch_ = 1;
    std::uint64_t writtenBatch_ = 0;
    bool writing_ = false;
    /// The room of a batch's text once written, for the next caller to put
    /// its lines together in, so that each batch does not get and clear new
    /// memory for a text of hundreds of kilobytes.
    std::string spareLines_;
    /// The writer's: the folder it last wrote to, the next sequence number
    /// there, and the batch file it last made there (none before it made one).
    std::filesystem::path preparedFolder_;
    std::uint64_t nextSequence_ = 0;
    std::optional<std::uint64_t> newestSequence_;

    /// Held while an existing batch file is rewritten or removed, and while
    /// the oldest events are dropped.
    std::mutex rewriteMutex_;
    /// What the writer's folder holds: counted at the first write into it,
    /// then kept as this store writes, deletes and drops; none until counted.
    /// Guarded by rewriteMutex_.
    std::optional<Totals> totals_;
    std::filesystem::path totalsFolder_;

    /// Held while a file past the bound is set aside, so that readers that
    /// meet it together set it aside once. Taken after rewriteMutex_, never before.
    std::mutex setAsideMutex_;
};

} // namespace platform::veltrane
