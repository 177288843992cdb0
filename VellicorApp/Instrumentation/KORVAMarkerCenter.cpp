#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/NetworkConnection.hpp"
#include "VellicorApp/Instrumentation/AnalyticsLogger.hpp"

#include "Platform/Foundation/LogSink.hpp"

#include <utility>
#include <vector>

namespace vellicor {

namespace {

constexpr const char* kKORVAMarkerCenterLogType = "KORVAMarkerCenter";

std::shared_ptr<KORVAMarker> makeMarker(KORVAMarkerName name, KORVAMarkerType type, KORVAErrorType errorType) {
    switch (type) {
    case KORVAMarkerType::interaction: return KORVAInteractionMarker::create(name);
    case KORVAMarkerType::pageView: return KORVAPageViewMarker::create(name);
    case KORVAMarkerType::performance: return KORVAPerformanceMarker::create(name);
    case KORVAMarkerType::error: return KORVAErrorMarker::create(name, errorType);
    }
    return KORVAErrorMarker::create(name, errorType);
}

void logMissing(const std::string& markerID) { Logger::error("Marker " + markerID + " doesn't exist!", kKORVAMarkerCenterLogType); }

} // namespace

/// The lines "<what>: <description><ending>." of one marker, put together
/// in buffers the thread reuses. The description's head is the marker's own
/// name, ID and kind, which never change: it is written once for all the
/// marker's lines. Only the tail can hold a token value. The session ID the
/// app makes is a UUID, which cannot: then it joins the head, and only the
/// attributes are looked at for masking.
class KORVAMarkerCenter::MarkerLines {
public:
    explicit MarkerLines(const KORVAMarker& marker) : sessionInHead_(marker.sessionIDIsUuid()) {
        auto& own = own_.text();
        marker.appendDescriptionHead(own);
        if (sessionInHead_) marker.appendSessionDescription(own);
    }
    MarkerLines(const MarkerLines&) = delete;
    MarkerLines& operator=(const MarkerLines&) = delete;

    /// Puts the line together from the marker's values now, to be written
    /// later. `what` is kept as it is: a text that outlives the lines.
    void describe(std::string_view what, const KORVAMarker& marker, std::string_view ending = {}) {
        what_ = what;
        auto& rest = rest_.text();
        rest.clear();
        if (sessionInHead_) {
            marker.appendAttributesDescription(rest);
        } else {
            marker.appendDescriptionTail(rest);
        }
        rest.append(ending).push_back('.');
    }
    /// Writes the line last put together.
    void write() { Logger::info({what_, ": ", own_.text()}, rest_.text(), kKORVAMarkerCenterLogType); }
    void log(std::string_view what, const KORVAMarker& marker, std::string_view ending = {}) {
        describe(what, marker, ending);
        write();
    }

private:
    platform::LineBuffer own_;
    platform::LineBuffer rest_;
    /// Whether the session ID is a UUID, written once in `own_`.
    const bool sessionInHead_;
    /// What the line says of the marker ("Marker created"), a text of the code's own.
    std::string_view what_;
};

std::shared_ptr<KORVAMarkerCenter> KORVAMarkerCenter::current() {
    static const std::shared_ptr<KORVAMarkerCenter> instance = create();
    return instance;
}

std::shared_ptr<KORVAMarkerCenter> KORVAMarkerCenter::create(MarkerSink sink) {
    if (!sink) sink = [](std::shared_ptr<const KORVAMarker> marker) { AnalyticsLogger::logKORVAMarker(std::move(marker)); };
    return std::shared_ptr<KORVAMarkerCenter>(new KORVAMarkerCenter(std::move(sink)));
}

KORVAMarkerCenter::KORVAMarkerCenter(MarkerSink sink) : sink_(std::move(sink)) {}

std::shared_ptr<KORVAMarker> KORVAMarkerCenter::registerMarker(KORVAMarkerName name, KORVAMarkerType type,
                                                               KORVAErrorType errorType) {
    auto marker = makeMarker(name, type, errorType);
    // Described before it is shared: once registered, another thread may change it.
    MarkerLines lines(*marker);
    lines.describe("Marker created", *marker);
    bool beyondBound = false;
    {
        auto& shard = shardFor(marker->markerID());
        const auto created = ++created_;
        std::lock_guard lock(shard.mutex);
        const auto [entry, added] = shard.markers.try_emplace(marker->markerID(), OpenMarker{marker, created});
        if (!added) {
            // A marker of the same ID (never made) is replaced, key and all.
            shard.byCreation.erase(entry->second.created);
            shard.markers.erase(entry);
            shard.markers.emplace(marker->markerID(), OpenMarker{marker, created});
        } else {
            beyondBound = ++openCount_ > kMaxOpenMarkers;
        }
        shard.byCreation.emplace(created, marker->markerID());
    }
    lines.write();
    if (beyondBound) dropOldestBeyondBound();
    return marker;
}

void KORVAMarkerCenter::dropOldestBeyondBound() {
    // The drops are said once the lock is let go: nobody over the bound waits on the log.
    std::vector<std::pair<std::string, std::uint64_t>> dropped;
    {
        std::lock_guard dropping(droppingMutex_);
        while (openCount_.load() > kMaxOpenMarkers) {
            // The oldest of the shards' oldest; each shard is looked at alone.
            Shard* oldestShard = nullptr;
            std::uint64_t oldest = 0;
            for (auto& shard : markerStore_) {
                std::lock_guard lock(shard.mutex);
                if (shard.byCreation.empty()) continue;
                const auto created = shard.byCreation.begin()->first;
                if (!oldestShard || created < oldest) {
                    oldestShard = &shard;
                    oldest = created;
                }
            }
            if (!oldestShard) break;
            std::lock_guard lock(oldestShard->mutex);
            const auto order = oldestShard->byCreation.find(oldest);
            // Logged meanwhile: it left by itself.
            if (order == oldestShard->byCreation.end()) continue;
            const auto found = oldestShard->markers.find(order->second);
            dropped.emplace_back(std::string(order->second), ++droppedCount_);
            oldestShard->byCreation.erase(order);
            oldestShard->markers.erase(found);
            --openCount_;
        }
    }
    for (const auto& [markerID, inAll] : dropped) {
        Logger::warning("Dropped the oldest open marker, " + markerID + ": " + std::to_string(kMaxOpenMarkers) +
                            " markers were open (" + std::to_string(inAll) + " dropped in all).",
                        kKORVAMarkerCenterLogType);
    }
}

std::string KORVAMarkerCenter::createMarker(KORVAMarkerName name, KORVAMarkerType type, KORVAErrorType errorType) {
    return registerMarker(name, type, errorType)->markerID();
}

KORVAMarkerCenter::Shard& KORVAMarkerCenter::shardFor(const std::string& markerID) const {
    return markerStore_[std::hash<std::string>{}(markerID) % kShardCount];
}

std::shared_ptr<KORVAMarker> KORVAMarkerCenter::getMarker(const std::string& markerID) {
    auto& shard = shardFor(markerID);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.markers.find(markerID);
    return found != shard.markers.end() ? found->second.marker : nullptr;
}

DurationTracking* KORVAMarkerCenter::timedMarker(const std::shared_ptr<KORVAMarker>& marker,
                                                 const std::string& markerID) const {
    if (!marker) {
        logMissing(markerID);
        return nullptr;
    }
    auto* timed = dynamic_cast<DurationTracking*>(marker.get());
    if (!timed) Logger::error("Marker " + markerID + " doesn't track duration!", kKORVAMarkerCenterLogType);
    return timed;
}

void KORVAMarkerCenter::start(const std::string& markerID, platform::TimeInterval startTime) {
    const auto marker = getMarker(markerID);
    auto* timed = timedMarker(marker, markerID);
    if (!timed) return;
    timed->setStartTime(startTime);
    MarkerLines(*marker).log("Marker started", *marker);
}

void KORVAMarkerCenter::end(const std::string& markerID, platform::TimeInterval endTime) {
    const auto marker = getMarker(markerID);
    auto* timed = timedMarker(marker, markerID);
    if (!timed) return;
    timed->setEndTime(endTime);
    MarkerLines(*marker).log("Marker ended", *marker);
}

std::shared_ptr<KORVAMarker> KORVAMarkerCenter::takeOut(const std::string& markerID) {
    // Under the shard's lock, so that of several threads logging the same
    // marker exactly one gets it.
    auto& shard = shardFor(markerID);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.markers.find(markerID);
    if (found == shard.markers.end()) return nullptr;
    auto marker = std::move(found->second.marker);
    shard.byCreation.erase(found->second.created);
    shard.markers.erase(found);
    --openCount_;
    return marker;
}

void KORVAMarkerCenter::log(const std::string& markerID) {
    auto marker = takeOut(markerID);
    if (!marker) {
        logMissing(markerID);
        return;
    }
    MarkerLines lines(*marker);
    handOver(std::move(marker), lines);
}

void KORVAMarkerCenter::handOver(std::shared_ptr<KORVAMarker> marker, MarkerLines& lines) {
    // The analytics read the marker later on another thread; a copy keeps
    // them apart from a caller that still holds the marker. Held by nobody
    // else, it is out of everyone's reach once out of the table, and goes
    // as it is. (Whoever changed it before letting it go did so before this
    // call, as they must for the copy to be read safely too.)
    std::shared_ptr<const KORVAMarker> snapshot;
    if (marker.use_count() == 1) {
        snapshot = std::move(marker);
    } else {
        snapshot = marker->copy();
        marker.reset();
    }
    std::string duration;
    if (snapshot->type() == KORVAMarkerType::performance || snapshot->type() == KORVAMarkerType::pageView) {
        if (const auto* timed = dynamic_cast<const DurationTracking*>(snapshot.get())) {
            duration = ", duration: " + std::to_string(korvaTime(timed->duration())) + "ms";
        }
    }
    // Described before it is handed over: the sink may let it go at once.
    lines.describe("Marker logged", *snapshot, duration);
    sink_(std::move(snapshot));
    lines.write();
}

void KORVAMarkerCenter::logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes) {
    logInteraction(name, std::move(attributes), std::nullopt, std::nullopt);
}

void KORVAMarkerCenter::logInteraction(KORVAMarkerName name, std::optional<platform::Json> attributes,
                                       std::optional<KORVAMarkerPage::Context> pageContext,
                                       std::optional<KORVAMarkerLocator> locator) {
    // Made and logged within the call, the marker never enters the table:
    // nobody else can know its ID, and nobody else holds it.
    auto marker = KORVAInteractionMarker::create(name);
    MarkerLines lines(*marker);
    lines.log("Marker created", *marker);
    if (attributes) marker->setAttributes(std::move(attributes));
    if (pageContext) {
        auto page = marker->page();
        page["context"] = formatted(*pageContext);
        marker->setPage(std::move(page));
    }
    if (locator) {
        marker->setSenderID(std::string(rawValue(locator->sender)));
        marker->setSenderParentID(std::string(rawValue(locator->parent)));
    }
    handOver(std::move(marker), lines);
}

void KORVAMarkerCenter::logError(KORVAMarkerName name, KORVAErrorType errorType,
                                 std::optional<platform::Json> attributes) {
    // As logInteraction(), outside the table.
    auto marker = KORVAErrorMarker::create(name, errorType);
    MarkerLines lines(*marker);
    lines.log("Marker created", *marker);
    if (attributes) marker->setAttributes(std::move(attributes));
    handOver(std::move(marker), lines);
}

platform::Json KORVAMarkerCenter::loginAndNetworkStatus() const {
    return platform::Json{
        {"isUserLoggedIn", AppContext::current()->isUserLoggedIn()},
        {"networkStatus", NetworkConnection::getConnectionType()},
    };
}

std::size_t KORVAMarkerCenter::openMarkerCount() const { return openCount_.load(); }

} // namespace vellicor
