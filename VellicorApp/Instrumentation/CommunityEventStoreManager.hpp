#pragma once

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManaging.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountIdentity.hpp"

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
/// out: they are never handed over, and are deleted off the main thread. A
/// sign-out deletes the leaving user's (dropEventsOf); a hand-over that meets
/// another user's events (left when the app ended before a sign-out's
/// deletion was through) leaves them out and has them deleted the same way,
/// without waiting: the page gets the present user's events that follow them
/// once they are gone.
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

    /// {"logLines": [...]}: for each of the running context's signed-in
    /// user's and nobody's events among the oldest stored events (as many as
    /// the payload's bounds take, the others' left out), in the store's order, that
    /// the SDK's transform turns into a dictionary,
    /// {"code": "korva", "data": {"schemaType": <the transform's schema type,
    /// null without one>, "payload": <the rest as JSON text, "\/" turned into
    /// "/" and percent-decoded>}}; a text that does not percent-decode is
    /// sent without the decoding, and an event whose rest gives no JSON text
    /// is left out. Remembers the IDs of every fetched event under the transaction,
    /// the left-out ones included, replacing what it held; past
    /// kMaximumOpenTransactions the transaction opened first is forgotten (a
    /// warning says so; its events stay stored and are offered again). None, logging
    /// "Failed to fetch events.", when there is nothing to hand over now.
    /// Other users' events among those read are deleted off the main thread
    /// (deleteEventsOf), unless a deletion is under way.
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
    /// deletes nothing) and deletes the user's stored events (deleteEventsOf);
    /// what the deletion has not reached yet is never handed over meanwhile.
    void dropEventsOf(const platform::veltrane::VQUserAccountIdentity& user);

    /// Whose an event is: the user and organisation ids it was recorded
    /// with; neither for the device's.
    using Owner = std::pair<std::optional<std::string>, std::optional<std::string>>;

private:
    explicit CommunityEventStoreManager(std::shared_ptr<EventStore> eventStoreManager);

    /// The oldest stored events within a payload's bounds that may go to the
    /// page of `present`, the others left out; adds the owners of those to `others`.
    std::optional<platform::veltrane::VQSDKEventBatch> fetchHandOver(const Owner& present, std::set<Owner>& others);
    /// The one way stored events of users who are not signed in are deleted:
    /// on a utility queue of its own, one deletion after another, each going
    /// through the store once and logging "Dropped <n> stored events of a user
    /// who is not signed in." The events of whoever is signed in when it
    /// reaches them stay (a user who has signed in again since keeps hers).
    void deleteEventsOf(std::set<Owner> owners);

    const std::shared_ptr<EventStore> eventStoreManager_;
    const std::shared_ptr<platform::DispatchQueue> deletions_;
    /// Deletions queued or running: counted up here, down on the queue.
    const std::shared_ptr<std::atomic<int>> deletionsInFlight_ = std::make_shared<std::atomic<int>>(0);
    TransactionStore store_;
    /// The open transactions' IDs, first opened first.
    std::deque<std::string> opened_;
    bool hasMoreEvents_ = false;
};

} // namespace vellicor
