#include "TarnixKORVAInstrumentation/TarnixKORVALogger.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManaging.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnix {

namespace {

using platform::veltrane::VQAErrorType;
using platform::veltrane::VQAEventType;
using platform::veltrane::VQASchemaType;
using platform::veltrane::VQSDKInstrumentationEvent;
using platform::veltrane::VQSDKInstrumentationEventBuilder;
using Event = std::shared_ptr<const VQSDKInstrumentationEvent>;

std::string taskKey(const std::string& pluginId, const std::string& pluginVersion, const std::string& taskName) {
    return pluginId + "_" + pluginVersion + "_" + taskName;
}

VQAErrorType errorType(TarnixLogLevel level) {
    switch (level) {
    case TarnixLogLevel::ERROR: return VQAErrorType::error;
    case TarnixLogLevel::WARNING: return VQAErrorType::warn;
    case TarnixLogLevel::INFO:
    case TarnixLogLevel::DEBUG: return VQAErrorType::info;
    }
    return VQAErrorType::info;
}

platform::Json nativePage() { return {{"context", "native"}}; }

/// A log line: an error-schema event of type "error" with the line's severity.
Event buildLogEvent(const TarnixKORVAMarker& marker, TarnixLogLevel level,
                    const TarnixKORVALogger::AnalyticsManager& manager) {
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            builder.setName(marker.name());
            builder.setSchemaType(VQASchemaType::error);
            builder.setEventType(VQAEventType::error);
            builder.setErrorType(errorType(level));
            builder.setStartTime(marker.startTime());
            builder.setEndTime(marker.endTime());
            builder.setAttributes(marker.attributes());
            builder.setPage(nativePage());
        },
        manager.analyticsManager());
}

/// A finished task: an interaction event of type "user".
Event buildActivityEvent(const TarnixKORVAMarker& marker, const TarnixKORVALogger::AnalyticsManager& manager) {
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& builder) {
            builder.setName(marker.name());
            builder.setSchemaType(VQASchemaType::interaction);
            builder.setEventType(VQAEventType::user);
            builder.setStartTime(marker.startTime());
            builder.setEndTime(marker.endTime());
            builder.setAttributes(marker.attributes());
            builder.setPage(nativePage());
        },
        manager.analyticsManager());
}

/// An event waiting to be stored, with the manager whose store takes it.
struct PendingEvent {
    std::shared_ptr<TarnixKORVALogger::AnalyticsManager> manager;
    Event event;
};

/// The events of every plug-in logger of the process waiting to be stored.
struct Queue {
    std::mutex mutex;
    std::vector<PendingEvent> pending;
    /// Whether a block on the background queue is storing the pending events.
    bool draining = false;
    /// Events dropped on a full queue since the last warning.
    std::uint64_t droppedSinceWarning = 0;
};

Queue& queue() {
    // Never destroyed: queued work may still read it while the process exits.
    static auto* instance = new Queue;
    return *instance;
}

/// Says how many events a full queue dropped, in the analytics log.
void warnDropped(std::uint64_t dropped) {
    platform::veltrane::VQSDKLogger::sharedInstanceWithComponent(platform::veltrane::kVQAnalyticsComponentName)
        ->w("TarnixKORVALogger", "Dropped " + std::to_string(dropped) + " plug-in events: " +
                                     std::to_string(TarnixKORVALogger::kMaxPendingEvents) +
                                     " were already waiting to be stored.");
}

/// Stores the events of a batch, those of one store in one call, in order.
void storeBatch(const std::vector<PendingEvent>& batch) {
    std::shared_ptr<platform::veltrane::VQSDKEventStoreManaging> store;
    std::vector<Event> events;
    const auto flush = [&] {
        if (store && !events.empty()) store->storeEvents(std::move(events));
        events.clear();
    };
    for (const auto& [manager, event] : batch) {
        auto eventStore = manager->eventStoreManager();
        if (eventStore != store) {
            flush();
            store = std::move(eventStore);
        }
        events.push_back(event);
    }
    flush();
}

/// Stores what is pending, batch after batch, until nothing is left. Runs on
/// the background queue, one block at a time: events queued while a batch is
/// being written wait for the next one.
void drainPendingEvents() {
    auto& q = queue();
    for (;;) {
        std::vector<PendingEvent> batch;
        std::uint64_t dropped = 0;
        {
            std::lock_guard lock(q.mutex);
            if (q.pending.empty()) {
                q.draining = false;
                return;
            }
            batch.swap(q.pending);
            dropped = std::exchange(q.droppedSinceWarning, 0);
        }
        if (dropped > 0) warnDropped(dropped);
        storeBatch(batch);
        platform::BackgroundActivity::end(batch.size());
    }
}

/// Queues the event to be stored on the background global queue; the caller
/// does not wait. A full queue drops the event, counted for the next warning.
/// Counted as background activity until stored, so that scripted runs see the
/// event in the store before their next step.
void queueStoring(std::shared_ptr<TarnixKORVALogger::AnalyticsManager> manager, Event event) {
    if (!event) return;
    auto& q = queue();
    {
        std::lock_guard lock(q.mutex);
        if (q.pending.size() >= TarnixKORVALogger::kMaxPendingEvents) {
            // A drain is under way (it took none of these yet) and says how many.
            ++q.droppedSinceWarning;
            return;
        }
        platform::BackgroundActivity::begin();
        q.pending.push_back(PendingEvent{std::move(manager), std::move(event)});
        if (std::exchange(q.draining, true)) return;
    }
    platform::DispatchQueue::global(platform::QoS::background)->async(drainPendingEvents);
}

} // namespace

std::shared_ptr<TarnixKORVALogger> TarnixKORVALogger::create(std::shared_ptr<AnalyticsManager> analyticsManager,
                                                             TarnixLogLevel level) {
    return std::shared_ptr<TarnixKORVALogger>(new TarnixKORVALogger(std::move(analyticsManager), level));
}

TarnixKORVALogger::TarnixKORVALogger(std::shared_ptr<AnalyticsManager> analyticsManager, TarnixLogLevel level)
    : currentLogLevel_(level), analyticsManager_(std::move(analyticsManager)) {}

void TarnixKORVALogger::log(const std::string& pluginId, const std::string& pluginVersion,
                            const std::string& taskName, const std::string& message, TarnixLogLevel level) {
    auto manager = analyticsManager();
    if (!manager) return;
    if (rawValue(currentLogLevel()) < rawValue(level)) return;

    const auto marker =
        TarnixKORVAMarker::create(pluginId, pluginVersion, taskName, description(level) + "-" + message, std::nullopt);
    auto event = buildLogEvent(*marker, level, *manager);
    queueStoring(std::move(manager), std::move(event));
}

void TarnixKORVALogger::tarnixTaskStarted(const std::string& pluginId, const std::string& pluginVersion,
                                          const std::string& taskName) {
    auto key = taskKey(pluginId, pluginVersion, taskName);
    std::lock_guard lock(markersLock_);
    auto marker = TarnixKORVAMarker::create(pluginId, pluginVersion, taskName, std::nullopt, std::nullopt);
    marker->start();
    markers_[std::move(key)] = std::move(marker);
}

void TarnixKORVALogger::tarnixTaskEnded(const std::string& pluginId, const std::string& pluginVersion,
                                        const std::string& taskName,
                                        const std::optional<platform::Json>& taskResults,
                                        const TarnixPluginFailure* failure) {
    auto manager = analyticsManager();
    if (!manager) return;

    std::shared_ptr<TarnixKORVAMarker> marker;
    {
        const auto key = taskKey(pluginId, pluginVersion, taskName);
        std::lock_guard lock(markersLock_);
        const auto found = markers_.find(key);
        if (found == markers_.end()) return;
        marker = std::move(found->second);
        markers_.erase(found);
    }
    marker->stop(taskResults, failure);
    auto event = buildActivityEvent(*marker, *manager);
    queueStoring(std::move(manager), std::move(event));
}

} // namespace tarnix
