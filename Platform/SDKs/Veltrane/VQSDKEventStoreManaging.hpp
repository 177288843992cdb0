#pragma once

#include "Platform/Export.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEvent.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::veltrane {

/// The oldest events of a store, as many as a fetch's bounds let through.
struct VQSDKEventBatch {
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
    /// Whether the bounds left stored events out.
    bool more = false;
};

/// An instrumentation event store: events wait in it, in the order they were
/// stored, until they are deleted.
class PLATFORM_EXPORT VQSDKEventStoreManaging {
public:
    virtual ~VQSDKEventStoreManaging() = default;

    /// Keeps one event; a null event is ignored.
    virtual void storeEvent(std::shared_ptr<const VQSDKInstrumentationEvent> event) = 0;
    /// Keeps the events in their order, as storeEvent does for each; a store
    /// may write them together.
    virtual void storeEvents(std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events) {
        for (auto& event : events) storeEvent(std::move(event));
    }
    /// Every stored event, oldest first; none when the store cannot be read.
    virtual std::optional<std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>> fetchAllEvents() = 0;
    /// The oldest stored events, oldest first: at most `maxCount` of them,
    /// holding at most `maxBytes` of stored forms (one event even when it
    /// alone is larger); none when the store cannot be read. A store that
    /// can read part of itself should; this one fetches all and keeps the head.
    virtual std::optional<VQSDKEventBatch> fetchEvents(std::size_t maxCount, std::size_t maxBytes) {
        auto all = fetchAllEvents();
        if (!all) return std::nullopt;
        VQSDKEventBatch batch;
        std::size_t bytes = 0;
        std::string storedForm;
        for (auto& event : *all) {
            if (!event) continue;
            storedForm.clear();
            event->appendStoredForm(storedForm);
            const auto size = storedForm.size() + 1;
            if (batch.events.size() >= maxCount || (!batch.events.empty() && bytes + size > maxBytes)) {
                batch.more = true;
                break;
            }
            bytes += size;
            batch.events.push_back(std::move(event));
        }
        return batch;
    }
    /// Deletes the events with these ids; unknown ids and none are ignored.
    virtual void deleteEvents(const std::optional<std::vector<std::string>>& eventIds) = 0;
    /// Deletes every stored event `matching` accepts (the events of one user,
    /// say); the others stay, in their order. A store that can go through
    /// itself a part at a time should; this one fetches all and deletes by id.
    virtual void deleteEventsWhere(const std::function<bool(const VQSDKInstrumentationEvent&)>& matching) {
        if (!matching) return;
        const auto all = fetchAllEvents();
        if (!all) return;
        std::vector<std::string> ids;
        for (const auto& event : *all) {
            if (event && matching(*event)) ids.push_back(event->eventId);
        }
        if (!ids.empty()) deleteEvents(ids);
    }
    virtual void deleteAllEvents() = 0;
};

} // namespace platform::veltrane
