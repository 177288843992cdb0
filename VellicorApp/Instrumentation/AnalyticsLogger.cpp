#include "VellicorApp/Instrumentation/AnalyticsLogger.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/AnalyticsUser.hpp"
#include "VellicorApp/Instrumentation/CommunityTypeProviding.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/CTTelephonyNetworkInfo.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

using platform::veltrane::VQSDKInstrumentationEvent;
using platform::veltrane::VQSDKInstrumentationEventBuilder;
using Manager = platform::veltrane::VQSDKVeltraneAnalyticsManager;
using Event = std::shared_ptr<const VQSDKInstrumentationEvent>;

constexpr const char* kAnalyticsLoggerLogType = "AnalyticsLogger";

/// A logged marker waiting to be built and stored, with the manager chosen
/// for it. The manager is held only where it changes: none means the same
/// manager as the marker before, so that markers logged one after the other
/// do not each take and drop a count of it on two threads.
struct PendingMarker {
    std::shared_ptr<Manager> manager;
    std::shared_ptr<const KORVAMarker> marker;
};

/// The values chosen or read once per process, and the markers waiting to be stored.
struct State {
    std::mutex mutex;
    std::optional<platform::Json> carrierInfo;

    /// Taken before `mutex` when both are held.
    std::mutex pendingMutex;
    std::vector<PendingMarker> pending;
    /// The manager of the last pending marker (compared only, never followed).
    const Manager* pendingManager = nullptr;
    /// An emptied batch whose room the next pending markers reuse, so that
    /// the logging thread does not grow its buffer afresh for every batch.
    std::vector<PendingMarker> spare;
    /// Whether a block on the utility queue is storing the pending markers.
    bool draining = false;
    /// Markers dropped on a full backlog since the last warning, and in all.
    std::uint64_t droppedSinceWarning = 0;
    std::uint64_t droppedInAll = 0;
};

/// The most room for markers kept for reuse between batches (a backlog
/// beyond it grows a buffer of its own, let go once stored).
constexpr std::size_t kKeptPendingCapacity = 4096;

State& state() {
    // Never destroyed: queued work may still read it while the process exits.
    static auto* instance = new State;
    return *instance;
}

/// The manager of the user signed in now (analyticsUser()), else the one
/// for nobody signed in; none for a user the SDK cannot key a manager by.
/// Asked for each marker as it is logged, so that an event carries whoever
/// is signed in at that moment.
std::shared_ptr<Manager> analyticsManagerNow() {
    if (const auto user = analyticsUser()) {
        return Manager::sharedInstanceWithUser(user->accountIdentity());
    }
    return Manager::sharedUnauthenticatedInstance();
}

platform::Json readCarrierInfo() {
    const auto providers = platform::veltrane::CTTelephonyNetworkInfo::create()->serviceSubscriberCellularProviders();
    if (providers && !providers->empty()) {
        const auto& carrier = providers->begin()->second;
        return {{"carrier", carrier.carrierName.value_or("Unknown")}};
    }
    return {{"carrier", "Unknown"}};
}

platform::Json carrierInfo() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.carrierInfo) s.carrierInfo = readCarrierInfo();
    return *s.carrierInfo;
}

/// The attributes every event gets: "carrierInfo" and "communityType". Read
/// once for each batch of markers stored together.
platform::Json extraAttributes() {
    return {
        {"carrierInfo", carrierInfo()},
        {"communityType", CommunityTypeProviding::installed()->isPlexaCommunity() ? "CPlexa" : "Vesk"},
    };
}

/// The marker's attributes (a JSON object; anything else counts as none)
/// with the extra attributes set over them.
platform::Json appendExtraAttributesTo(const std::optional<platform::Json>& attributes, const platform::Json& extras) {
    platform::Json result = attributes && attributes->is_object() ? *attributes : platform::Json::object();
    auto& members = result.get_ref<platform::Json::object_t&>();
    for (const auto& [key, value] : extras.get_ref<const platform::Json::object_t&>()) members.insert_or_assign(key, value);
    return result;
}

/// The values every kind of event carries first: name, schema, severity, session.
void setCommonFields(VQSDKInstrumentationEventBuilder& builder, const KORVAMarker& marker) {
    builder.setName(std::string(rawValue(marker.name())));
    builder.setSchemaType(vqaSchemaType(marker.type()));
    builder.setErrorType(vqaErrorType(marker.errorType()));
    builder.setSessionId(marker.sessionID());
}

Event performanceEvent(const KORVAMarker& marker, const Manager& manager, const platform::Json& extras) {
    const auto* performance = dynamic_cast<const KORVAPerformanceMarker*>(&marker);
    if (!performance) return nullptr;
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            setCommonFields(builder, *performance);
            builder.setStartTime(korvaTime(performance->startTime()));
            builder.setEndTime(korvaTime(performance->endTime()));
            builder.setAttributes(appendExtraAttributesTo(performance->attributes(), extras));
        },
        manager.analyticsManager());
}

Event pageViewEvent(const KORVAMarker& marker, const Manager& manager, const platform::Json& extras) {
    const auto* pageView = dynamic_cast<const KORVAPageViewMarker*>(&marker);
    if (!pageView) return nullptr;
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            setCommonFields(builder, *pageView);
            builder.setStartTime(korvaTime(pageView->startTime()));
            builder.setEndTime(korvaTime(pageView->endTime()));
            builder.setPage(platform::Json(pageView->page()));
            builder.setAttributes(appendExtraAttributesTo(pageView->attributes(), extras));
        },
        manager.analyticsManager());
}

Event interactionEvent(const KORVAMarker& marker, const Manager& manager, const platform::Json& extras) {
    const auto* interaction = dynamic_cast<const KORVAInteractionMarker*>(&marker);
    if (!interaction) return nullptr;
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            setCommonFields(builder, *interaction);
            builder.setStartTime(korvaTime(interaction->occurrenceTime()));
            builder.setEventType(interaction->eventType());
            builder.setSenderId(interaction->senderID());
            builder.setSenderParentId(interaction->senderParentID());
            builder.setSenderContext(interaction->senderContext());
            builder.setPage(platform::Json(interaction->page()));
            builder.setAttributes(appendExtraAttributesTo(interaction->attributes(), extras));
        },
        manager.analyticsManager());
}

Event errorEvent(const KORVAMarker& marker, const Manager& manager, const platform::Json& extras) {
    const auto* error = dynamic_cast<const KORVAErrorMarker*>(&marker);
    if (!error) return nullptr;
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            setCommonFields(builder, *error);
            builder.setAttributes(appendExtraAttributesTo(error->attributes(), extras));
        },
        manager.analyticsManager());
}

Event buildEvent(const KORVAMarker& marker, const Manager& manager, const platform::Json& extras) {
    switch (marker.type()) {
    case KORVAMarkerType::interaction: return interactionEvent(marker, manager, extras);
    case KORVAMarkerType::pageView: return pageViewEvent(marker, manager, extras);
    case KORVAMarkerType::performance: return performanceEvent(marker, manager, extras);
    case KORVAMarkerType::error: return errorEvent(marker, manager, extras);
    }
    return nullptr;
}

/// Builds the markers' events and stores them, the events of one store in one
/// call, so that markers logged together share one durable write.
void storeEvents(const std::vector<PendingMarker>& batch) {
    using Store = std::shared_ptr<platform::veltrane::VQSDKEventStoreManaging>;
    Store store;
    std::vector<Event> events;
    events.reserve(batch.size());
    const auto extras = extraAttributes();
    const auto flush = [&] {
        if (store && !events.empty()) store->storeEvents(std::move(events));
        events.clear();
    };
    const Manager* manager = nullptr;
    for (const auto& [markerManager, marker] : batch) {
        // A batch starts with its manager: the first marker logged after the
        // last batch was taken holds it.
        if (markerManager) manager = markerManager.get();
        if (!manager) continue;
        auto event = buildEvent(*marker, *manager, extras);
        if (!event) continue;
        auto eventStore = manager->eventStoreManager();
        if (eventStore != store) {
            flush();
            store = std::move(eventStore);
        }
        events.push_back(std::move(event));
    }
    flush();
}

/// Stores what is pending, batch after batch, until nothing is left. Runs on
/// the utility queue, one block at a time: markers logged while a batch is
/// being written wait for the next one.
void drainPendingMarkers() {
    auto& s = state();
    for (;;) {
        std::vector<PendingMarker> batch;
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(s.pendingMutex);
            if (s.pending.empty()) {
                s.draining = false;
                return;
            }
            batch.swap(s.pending);
            s.pending.swap(s.spare);
            dropped = std::exchange(s.droppedSinceWarning, 0);
        }
        if (dropped > 0) {
            Logger::warning("Dropped " + std::to_string(dropped) + " markers: " +
                                std::to_string(AnalyticsLogger::kMaxPendingMarkers) +
                                " were already waiting to be stored.",
                            kAnalyticsLoggerLogType);
        }
        storeEvents(batch);
        const auto stored = batch.size();
        batch.clear();
        if (batch.capacity() <= kKeptPendingCapacity) {
            std::lock_guard lock(s.pendingMutex);
            if (batch.capacity() > s.spare.capacity()) s.spare.swap(batch);
        }
        platform::BackgroundActivity::end(stored);
    }
}

} // namespace

void AnalyticsLogger::logKORVAMarker(std::shared_ptr<const KORVAMarker> marker) {
    if (!marker) return;
    auto& s = state();
    // Chosen outside the lock: the context and the SDK take locks of their own.
    const auto chosen = analyticsManagerNow();
    const bool hasManager = chosen != nullptr;
    bool startDraining = false;
    {
        std::lock_guard pendingLock(s.pendingMutex);
        std::shared_ptr<Manager> manager;
        if (hasManager && s.pending.size() >= kMaxPendingMarkers) {
            // A full backlog: the marker is dropped, never waited for. A
            // drain is under way (it took none of these yet) and says how many.
            ++s.droppedSinceWarning;
            ++s.droppedInAll;
            return;
        }
        if (hasManager && (s.pending.empty() || chosen.get() != s.pendingManager)) manager = chosen;
        if (hasManager) {
            if (manager) s.pendingManager = manager.get();
            // Counted as background activity until stored, so that scripted
            // runs see the event in the store before their next step.
            platform::BackgroundActivity::begin();
            s.pending.push_back(PendingMarker{std::move(manager), std::move(marker)});
            startDraining = !std::exchange(s.draining, true);
        }
    }
    if (!hasManager) {
        Logger::error("Can't log KORVA marker, no analytics manager found!", kAnalyticsLoggerLogType);
        return;
    }
    if (startDraining) platform::DispatchQueue::global(platform::QoS::utility)->async(drainPendingMarkers);
}

std::uint64_t AnalyticsLogger::droppedMarkerCount() {
    auto& s = state();
    std::lock_guard pendingLock(s.pendingMutex);
    return s.droppedInAll;
}

void AnalyticsLogger::resetForTesting() {
    auto& s = state();
    std::lock_guard pendingLock(s.pendingMutex);
    s.droppedSinceWarning = 0;
    std::lock_guard lock(s.mutex);
    s.carrierInfo.reset();
}

} // namespace vellicor
