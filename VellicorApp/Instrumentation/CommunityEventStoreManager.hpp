#pragma once

#include "Platform/Foundation/Json.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManaging.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountIdentity.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

/// Hands the stored instrumentation events to a community page. The web
/// container asks for a payload under a new transaction ID, passes it to the
/// page and, once the page has confirmed it, deletes exactly the events of
/// that transaction; events handed out but never confirmed are offered again
/// with the next payload. A payload carries the oldest stored events, at
/// most kPayloadEvents of them and kPayloadBytes of their stored forms, so
/// that a hand-over costs the same memory however many events wait; the web
/// container hands the rest over in further payloads.
///
/// What a user's session recorded is theirs: a payload carries only the
/// events of the user signed in now and those recorded while nobody was
/// (the device's). The events of any other user belong to one who has signed
/// out: they are deleted as they are met, never handed over, and a sign-out
/// deletes the leaving user's (dropEventsOf).
///
/// Main thread only; the event store itself may be written from any thread.
class CommunityEventStoreManager {
public:
    static constexpr std::size_t kPayloadEvents = 200;
    static constexpr std::size_t kPayloadBytes = 256 * 1024;
    /// The most transactions kept open for the page's confirmation: a
    /// hand-over keeps one open until the page answers, and every tap of a
    /// link or a notification starts one.
    static constexpr std::size_t kMaximumOpenTransactions = 8;

    using EventStore = platform::veltrane::VQSDKEventStoreManaging;
    /// Transaction ID → the IDs of the events handed out under it.
    using TransactionStore = std::map<std::string, std::vector<std::string>>;

    static std::shared_ptr<CommunityEventStoreManager> create(std::shared_ptr<EventStore> eventStoreManager);

    /// {"logLines": [...]}: for each of the oldest stored events of the
    /// running context's signed-in user and of nobody (within the payload's
    /// bounds), in the store's order, that
    /// the SDK's transform turns into a dictionary,
    /// {"code": "korva", "data": {"schemaType": <the transform's schema type,
    /// null without one>, "payload": <the rest as JSON text, "\/" turned into
    /// "/" and percent-decoded>}}; a text that does not percent-decode is
    /// sent without the decoding, and an event whose rest gives no JSON text
    /// is left out. Remembers the IDs of every fetched event under the transaction,
    /// the left-out ones included, replacing what it held; past
    /// kMaximumOpenTransactions the transaction opened first is forgotten (a
    /// warning says so; its events stay stored and are offered again). None, logging
    /// "Failed to fetch events.", when the store holds nothing to hand over.
    /// Other users' events met on the way are deleted, logging "Dropped <n>
    /// stored events of a user who is not signed in."
    std::optional<platform::Json> payload(const std::string& transactionID);
    /// Whether the last payload left stored events out for a later one.
    bool hasMoreEvents() const { return hasMoreEvents_; }
    /// Deletes the events handed out under the transaction and forgets it,
    /// logging "Deleting event with transactionID '<ID>"; an unknown
    /// transaction only logs the error "Failed to delete events" (false).
    bool deleteEvents(const std::string& transactionID);

    /// The open transactions.
    const TransactionStore& store() const { return store_; }
    /// Forgets every open transaction; their events stay in the event store
    /// and are offered again.
    void clearStore() {
        store_.clear();
        opened_.clear();
    }

    const std::shared_ptr<EventStore>& eventStoreManager() const { return eventStoreManager_; }

    /// A user signs out: forgets the open transactions (a page's late answer
    /// deletes nothing) and deletes the user's stored events. The deletion
    /// runs on the utility queue, so the disk stays off the main thread;
    /// what it has not reached yet is never handed over meanwhile (payload).
    void dropEventsOf(const platform::veltrane::VQUserAccountIdentity& user);

private:
    explicit CommunityEventStoreManager(std::shared_ptr<EventStore> eventStoreManager)
        : eventStoreManager_(std::move(eventStoreManager)) {}

    /// The oldest stored events within a payload's bounds that may go to the
    /// page of `user` (none: nobody signed in), deleting the others met.
    std::optional<platform::veltrane::VQSDKEventBatch> fetchHandOver(
        const std::optional<platform::veltrane::VQUserAccountIdentity>& user);

    const std::shared_ptr<EventStore> eventStoreManager_;
    TransactionStore store_;
    /// The open transactions' IDs, first opened first.
    std::deque<std::string> opened_;
    bool hasMoreEvents_ = false;
};

} // namespace vellicor
