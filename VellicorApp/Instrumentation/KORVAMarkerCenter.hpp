#pragma once

#include "VellicorApp/Instrumentation/KORVAMarker.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellicor {

/// Owns every open marker of the running app. Code anywhere creates a marker
/// by name and kind, starts and ends it, sets its attributes (through
/// getMarker) and logs it; logging takes the marker out of the table and
/// hands a copy of it to the analytics logger (the marker itself when nobody
/// else holds it). Interactions and errors are
/// created and logged in one call, without entering the table: nobody else
/// can know their IDs. Every step is written to the app's log.
///
/// Callable from any thread. The table is split into shards by marker ID,
/// each behind its own lock, so threads working on different markers rarely
/// meet; the take-out on logging holds the marker's shard, so a marker is
/// handed over exactly once however many threads log it. A lock is held only
/// for the table operation itself; describing, logging and the sink run
/// outside it, so no caller waits on another's logging or on disk.
/// A marker's own fields are changed by whoever holds it, outside the lock.
///
/// Open markers are bounded: a marker created while kMaxOpenMarkers are open
/// drops the one created first (never logged, never started again), with the
/// warning "Dropped the oldest open marker, <id>: <bound> markers were open
/// (<n> dropped in all).". Markers the app leaves open (a page that starts a
/// marker for each of its messages) so cost a bounded table; the app itself
/// keeps a handful open at once.
class KORVAMarkerCenter final : public KORVAMarkerManaging,
                                public std::enable_shared_from_this<KORVAMarkerCenter> {
public:
    /// Receives each logged marker as it was at the moment of logging: a
    /// copy, or the marker itself when nobody else holds it any more.
    using MarkerSink = std::function<void(std::shared_ptr<const KORVAMarker>)>;

    /// The centre of the process, made on first use and never torn down.
    static std::shared_ptr<KORVAMarkerCenter> current();
    /// A centre of its own that hands logged markers to `sink`; without one,
    /// to the analytics logger (AnalyticsLogger::logKORVAMarker), as current() does.
    static std::shared_ptr<KORVAMarkerCenter> create(MarkerSink sink = {});

    using KORVAMarkerManaging::createMarker;
    using KORVAMarkerManaging::end;
    using KORVAMarkerManaging::start;

    /// Logs "Marker created: <description>." and returns the new ID at once.
    std::string createMarker(KORVAMarkerName name, KORVAMarkerType type, KORVAErrorType errorType) override;
    std::shared_ptr<KORVAMarker> getMarker(const std::string& markerID) override;
    /// Sets the start time and logs "Marker started: <description>."; an
    /// unknown ID ("Marker <id> doesn't exist!") or a marker without duration
    /// ("Marker <id> doesn't track duration!") is logged as an error and changes nothing.
    void start(const std::string& markerID, platform::TimeInterval startTime) override;
    /// As start(), for the end time ("Marker ended: <description>.").
    void end(const std::string& markerID, platform::TimeInterval endTime) override;
    /// Takes the marker out of the table, hands it to the sink (see MarkerSink) and
    /// logs "Marker logged: <description>." (with ", duration: <ms>ms" before
    /// the full stop for page views and performance markers); an unknown ID
    /// is logged as an error ("Marker <id> doesn't exist!").
    void log(const std::string& markerID) override;
    void logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes) override;
    /// A page context sets the page's "context" to its formatted text; a
    /// locator sets the sender ID and sender parent ID to its raw values.
    void logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes,
                        std::optional<KORVAMarkerPage::Context> pageContext,
                        std::optional<KORVAMarkerLocator> locator) override;
    void logError(KORVAMarkerName name, KORVAErrorType errorType,
                  std::optional<platform::Json> attributes) override;
    /// Whether the running context has a signed-in user, and
    /// NetworkConnection::getConnectionType().
    platform::Json loginAndNetworkStatus() const override;

    /// The most markers open at once.
    static constexpr std::size_t kMaxOpenMarkers = 1024;

    /// How many markers are open (created and not yet logged).
    std::size_t openMarkerCount() const;

private:
    explicit KORVAMarkerCenter(MarkerSink sink);

    /// Makes a marker of the kind, registers it and logs its creation.
    std::shared_ptr<KORVAMarker> registerMarker(KORVAMarkerName name, KORVAMarkerType type, KORVAErrorType errorType);
    /// The open marker of the ID, taken out of the table; null when there is none.
    std::shared_ptr<KORVAMarker> takeOut(const std::string& markerID);
    /// A marker's log lines, its description's head written once for all of them.
    class MarkerLines;
    /// Hands a marker out of the table to the sink and logs it with `lines`,
    /// the marker's own.
    void handOver(std::shared_ptr<KORVAMarker> marker, MarkerLines& lines);
    /// The open marker that tracks duration, or null after logging why not.
    DurationTracking* timedMarker(const std::shared_ptr<KORVAMarker>& marker, const std::string& markerID) const;

    /// An open marker and its place in the order of creation.
    struct OpenMarker {
        std::shared_ptr<KORVAMarker> marker;
        std::uint64_t created = 0;
    };
    /// Part of the open markers, by ID, behind its own lock.
    struct Shard {
        mutable std::mutex mutex;
        /// Keyed by a view of the marker's own ID, which the entry keeps alive.
        std::unordered_map<std::string_view, OpenMarker> markers;
        /// The same markers' IDs by order of creation, oldest first.
        std::map<std::uint64_t, std::string_view> byCreation;
    };
    static constexpr std::size_t kShardCount = 16;
    Shard& shardFor(const std::string& markerID) const;
    /// Drops the oldest open markers while more than kMaxOpenMarkers are open.
    void dropOldestBeyondBound();

    const MarkerSink sink_;
    /// The open markers by ID.
    mutable std::array<Shard, kShardCount> markerStore_;
    /// Counts the markers registered, which orders them.
    std::atomic<std::uint64_t> created_{0};
    std::atomic<std::size_t> openCount_{0};
    /// Held by the one thread dropping markers; taken before any shard's lock.
    std::mutex droppingMutex_;
    std::uint64_t droppedCount_ = 0; // guarded by droppingMutex_
};

} // namespace vellicor
