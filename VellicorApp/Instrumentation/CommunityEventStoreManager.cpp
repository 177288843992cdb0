#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/AnalyticsUser.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Url.hpp"
#include "Platform/SDKs/Veltrane/DictionaryAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQSDKKORVATransform.hpp"

#include <algorithm>
#include <string>

namespace vellicor {

namespace {

constexpr const char* kCommunityEventStoreManagerLogType = "CommunityEventStoreManager";

/// The text with every backslash-slash pair turned into a slash.
std::string unescapingSlashes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') {
            result += '/';
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

using platform::veltrane::VQSDKInstrumentationEvent;
using Owner = CommunityEventStoreManager::Owner;

Owner ownerOf(const VQSDKInstrumentationEvent& event) { return {event.userId, event.orgId}; }

Owner ownerOf(const platform::veltrane::VQUserAccountIdentity& user) { return {user.userId, user.orgId}; }

/// The owner of the device's events, recorded while nobody was signed in.
const Owner kDevice{};

/// Whose events the page may be handed now, beside the device's: the running
/// context's signed-in user (analyticsUser()); the device alone for nobody,
/// or a user without ids (who has no events of their own). Any thread.
Owner presentOwner() {
    const auto user = analyticsUser();
    if (!user) return kDevice;
    const auto identity = user->accountIdentity();
    return identity.isValid() ? ownerOf(identity) : kDevice;
}

} // namespace

std::shared_ptr<CommunityEventStoreManager> CommunityEventStoreManager::create(
    std::shared_ptr<EventStore> eventStoreManager) {
    return std::shared_ptr<CommunityEventStoreManager>(new CommunityEventStoreManager(std::move(eventStoreManager)));
}

CommunityEventStoreManager::CommunityEventStoreManager(std::shared_ptr<EventStore> eventStoreManager)
    : eventStoreManager_(std::move(eventStoreManager)),
      deletions_(platform::DispatchQueue::makeSerial("CommunityEventStoreManager.deletions", platform::QoS::utility)) {}

std::optional<platform::veltrane::VQSDKEventBatch> CommunityEventStoreManager::fetchHandOver(const Owner& present,
                                                                                             std::set<Owner>& others) {
    if (!eventStoreManager_) return std::nullopt;
    // One read within the payload's bounds, whatever it holds: the hand-over
    // costs the same with another user's events in the store as without.
    auto batch = eventStoreManager_->fetchEvents(kPayloadEvents, kPayloadBytes);
    if (!batch) return batch;
    std::erase_if(batch->events, [&](const auto& event) {
        if (!event) return false;
        const auto owner = ownerOf(*event);
        if (owner == kDevice || owner == present) return false;
        others.insert(owner);
        return true;
    });
    return batch;
}

void CommunityEventStoreManager::deleteEventsOf(std::set<Owner> owners) {
    if (!eventStoreManager_ || owners.empty()) return;
    ++*deletionsInFlight_;
    platform::BackgroundActivity::begin();
    deletions_->async([store = eventStoreManager_, owners = std::move(owners), inFlight = deletionsInFlight_] {
        std::size_t dropped = 0;
        store->deleteEventsWhere([&](const VQSDKInstrumentationEvent& event) {
            const auto owner = ownerOf(event);
            if (!owners.contains(owner) || owner == presentOwner()) return false;
            ++dropped;
            return true;
        });
        if (dropped > 0) {
            Logger::info("Dropped " + std::to_string(dropped) + " stored events of a user who is not signed in.",
                         kCommunityEventStoreManagerLogType);
        }
        --*inFlight;
        platform::BackgroundActivity::end();
    });
}

void CommunityEventStoreManager::dropEventsOf(const platform::veltrane::VQUserAccountIdentity& user) {
    clearStore();
    if (user.isValid()) deleteEventsOf({ownerOf(user)});
}

std::optional<platform::Json> CommunityEventStoreManager::payload(const std::string& transactionID) {
    std::set<Owner> others;
    const auto batch = fetchHandOver(presentOwner(), others);
    // Left by a sign-out whose deletion did not get through (the app ended
    // first). A deletion under way may reach them; else the next hand-over
    // that meets them asks again.
    if (!others.empty() && *deletionsInFlight_ == 0) deleteEventsOf(std::move(others));
    hasMoreEvents_ = batch && batch->more;
    if (!batch || batch->events.empty()) {
        Logger::info("Failed to fetch events.", kCommunityEventStoreManagerLogType);
        return std::nullopt;
    }

    const auto transform = platform::veltrane::VQSDKKORVATransform::create();
    std::vector<std::string> eventIDs;
    auto logLines = platform::Json::array();
    for (const auto& event : batch->events) {
        if (!event) continue;
        eventIDs.push_back(event->eventId);

        auto transformed = transform->transform(event);
        if (!transformed || !transformed->is_object()) continue;
        platform::Json schemaType; // null when the transform gave none
        if (const auto found = transformed->find("schemaType"); found != transformed->end()) {
            schemaType = std::move(*found);
            transformed->erase(found);
        }
        const auto text = platform::veltrane::jsonStringFromDictionary(*transformed);
        if (!text) continue;

        platform::Json data = {{"schemaType", std::move(schemaType)}};
        // A text that does not percent-decode (an attribute holding a bare
        // "%") goes out as it is: dropping it would lose the event once the
        // page confirms the transaction.
        auto unescaped = unescapingSlashes(*text);
        auto decoded = platform::removingPercentEncoding(unescaped);
        data["payload"] = decoded ? std::move(*decoded) : std::move(unescaped);
        logLines.push_back({{"code", "korva"}, {"data", std::move(data)}});
    }
    if (!store_.contains(transactionID)) opened_.push_back(transactionID);
    store_[transactionID] = std::move(eventIDs);
    if (store_.size() > kMaximumOpenTransactions) {
        store_.erase(opened_.front());
        opened_.pop_front();
        Logger::warning("Forgot the oldest unconfirmed transaction: " + std::to_string(kMaximumOpenTransactions) +
                            " are open.",
                        kCommunityEventStoreManagerLogType);
    }
    return platform::Json{{"logLines", std::move(logLines)}};
}

bool CommunityEventStoreManager::deleteEvents(const std::string& transactionID) {
    const auto found = store_.find(transactionID);
    if (found == store_.end()) {
        Logger::error("Failed to delete events", kCommunityEventStoreManagerLogType);
        return false;
    }
    if (eventStoreManager_) eventStoreManager_->deleteEvents(found->second);
    store_.erase(found);
    std::erase(opened_, transactionID);
    Logger::info("Deleting event with transactionID '" + transactionID, kCommunityEventStoreManagerLogType);
    return true;
}

} // namespace vellicor
