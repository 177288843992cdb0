#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/NetworkConnection.hpp"
#include "VellicorApp/Instrumentation/AnalyticsLogger.hpp"

#include "Platform/Foundation/LogSink.hpp"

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

/// Logs "<what>: <description><ending>." (the ending for the duration),
/// put together in buffers the thread reuses. The description's head is the
/// marker's own name, ID and kind; only its tail can hold a token value.
void logMarkerLine(std::string_view what, const KORVAMarker& marker, std::string_view ending = {}) {
    platform::LineBuffer own;
    platform::LineBuffer rest;
    own.text().append(what).append(": ");
    marker.appendDescriptionHead(own.text());
    marker.appendDescriptionTail(rest.text());
    rest.text().append(ending).push_back('.');
    Logger::info(own.text(), rest.text(), kKORVAMarkerCenterLogType);
}

} // namespace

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
    platform::LineBuffer own;
    platform::LineBuffer rest;
    own.text().append("Marker created: ");
    marker->appendDescriptionHead(own.text());
    marker->appendDescriptionTail(rest.text());
    rest.text().push_back('.');
    {
        auto& shard = shardFor(marker->markerID());
        std::lock_guard lock(shard.mutex);
        const auto [entry, added] = shard.markers.try_emplace(marker->markerID(), marker);
        if (!added) {
            // A marker of the same ID (never made) is replaced, key and all.
            shard.markers.erase(entry);
            shard.markers.emplace(marker->markerID(), marker);
        }
    }
    Logger::info(own.text(), rest.text(), kKORVAMarkerCenterLogType);
    return marker;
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
    return found != shard.markers.end() ? found->second : nullptr;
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
    logMarkerLine("Marker started", *marker);
}

void KORVAMarkerCenter::end(const std::string& markerID, platform::TimeInterval endTime) {
    const auto marker = getMarker(markerID);
    auto* timed = timedMarker(marker, markerID);
    if (!timed) return;
    timed->setEndTime(endTime);
    logMarkerLine("Marker ended", *marker);
}

std::shared_ptr<KORVAMarker> KORVAMarkerCenter::takeOut(const std::string& markerID) {
    // Under the shard's lock, so that of several threads logging the same
    // marker exactly one gets it.
    auto& shard = shardFor(markerID);
    std::lock_guard lock(shard.mutex);
    const auto found = shard.markers.find(markerID);
    if (found == shard.markers.end()) return nullptr;
    auto marker = std::move(found->second);
    shard.markers.erase(found);
    return marker;
}

void KORVAMarkerCenter::log(const std::string& markerID) {
    auto marker = takeOut(markerID);
    if (!marker) {
        logMissing(markerID);
        return;
    }
    handOver(std::move(marker));
}

void KORVAMarkerCenter::handOver(std::shared_ptr<KORVAMarker> marker) {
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
    platform::LineBuffer own;
    platform::LineBuffer rest;
    own.text().append("Marker logged: ");
    snapshot->appendDescriptionHead(own.text());
    snapshot->appendDescriptionTail(rest.text());
    rest.text().append(duration).push_back('.');
    sink_(std::move(snapshot));
    Logger::info(own.text(), rest.text(), kKORVAMarkerCenterLogType);
}

void KORVAMarkerCenter::logInteraction(KORVAMarkerName name, const std::optional<platform::Json>& attributes) {
    logInteraction(name, attributes, std::nullopt, std::nullopt);
}

void KORVAMarkerCenter::logInteraction(KORVAMarkerName name, const std::optional<platform::Json>& attributes,
                                       std::optional<KORVAMarkerPage::Context> pageContext,
                                       std::optional<KORVAMarkerLocator> locator) {
    auto marker = registerMarker(name, KORVAMarkerType::interaction, KORVAErrorType::info);
    if (auto* interaction = dynamic_cast<KORVAInteractionMarker*>(marker.get())) {
        if (attributes) interaction->setAttributes(attributes);
        if (pageContext) {
            auto page = interaction->page();
            page["context"] = formatted(*pageContext);
            interaction->setPage(std::move(page));
        }
        if (locator) {
            interaction->setSenderID(std::string(rawValue(locator->sender)));
            interaction->setSenderParentID(std::string(rawValue(locator->parent)));
        }
    }
    logCreated(std::move(marker));
}

void KORVAMarkerCenter::logCreated(std::shared_ptr<KORVAMarker> marker) {
    // As log(marker's ID), with this reference let go before the hand-over.
    auto taken = takeOut(marker->markerID());
    if (!taken) {
        logMissing(marker->markerID());
        return;
    }
    marker.reset();
    handOver(std::move(taken));
}

void KORVAMarkerCenter::logError(KORVAMarkerName name, KORVAErrorType errorType,
                                 const std::optional<platform::Json>& attributes) {
    auto marker = registerMarker(name, KORVAMarkerType::error, errorType);
    if (attributes && dynamic_cast<KORVAErrorMarker*>(marker.get())) marker->setAttributes(attributes);
    logCreated(std::move(marker));
}

platform::Json KORVAMarkerCenter::loginAndNetworkStatus() const {
    return platform::Json{
        {"isUserLoggedIn", AppContext::current()->isUserLoggedIn()},
        {"networkStatus", NetworkConnection::getConnectionType()},
    };
}

std::size_t KORVAMarkerCenter::openMarkerCount() const {
    std::size_t count = 0;
    for (const auto& shard : markerStore_) {
        std::lock_guard lock(shard.mutex);
        count += shard.markers.size();
    }
    return count;
}

} // namespace vellicor
