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
using platform::veltrane::VQUserAccountIdentity;

/// Whether the event was recorded for the user (none: nobody signed in).
bool recordedFor(const VQSDKInstrumentationEvent& event, const std::optional<VQUserAccountIdentity>& user) {
    if (!user) return !event.userId && !event.orgId;
    return event.userId == user->userId && event.orgId == user->orgId;
}

/// Whether the event may go to the page of the user (none: nobody signed
/// in): it is theirs, or the device's.
bool handedTo(const VQSDKInstrumentationEvent& event, const std::optional<VQUserAccountIdentity>& user) {
    return recordedFor(event, std::nullopt) || (user && recordedFor(event, user));
}

/// The signed-in user of the running context (analyticsUser()); none for
/// nobody, or a user without ids (who has no events of their own).
std::optional<VQUserAccountIdentity> signedInIdentity() {
    const auto user = analyticsUser();
    if (!user) return std::nullopt;
    auto identity = user->accountIdentity();
    if (!identity.isValid()) return std::nullopt;
    return identity;
}

/// How many batches a hand-over reads past other users' events before it
/// gives up for now: enough to go through a full store, and a bound when
/// the store cannot delete them.
constexpr int kMaxForeignBatches = 64;

} // namespace

std::shared_ptr<CommunityEventStoreManager> CommunityEventStoreManager::create(
    std::shared_ptr<EventStore> eventStoreManager) {
    return std::shared_ptr<CommunityEventStoreManager>(new CommunityEventStoreManager(std::move(eventStoreManager)));
}

std::optional<platform::veltrane::VQSDKEventBatch> CommunityEventStoreManager::fetchHandOver(
    const std::optional<VQUserAccountIdentity>& user) {
    if (!eventStoreManager_) return std::nullopt;
    std::optional<platform::veltrane::VQSDKEventBatch> batch;
    for (int read = 0; read < kMaxForeignBatches; ++read) {
        batch = eventStoreManager_->fetchEvents(kPayloadEvents, kPayloadBytes);
        if (!batch) return batch;
        std::vector<std::string> others;
        std::erase_if(batch->events, [&](const auto& event) {
            if (!event || handedTo(*event, user)) return false;
            others.push_back(event->eventId);
            return true;
        });
        if (others.empty()) return batch;
        eventStoreManager_->deleteEvents(others);
        Logger::info("Dropped " + std::to_string(others.size()) + " stored events of a user who is not signed in.",
                     kCommunityEventStoreManagerLogType);
        // A batch of nothing but theirs: the next may hold events to hand over.
        if (!batch->events.empty() || !batch->more) return batch;
    }
    return batch;
}

void CommunityEventStoreManager::dropEventsOf(const VQUserAccountIdentity& user) {
    clearStore();
    if (!eventStoreManager_ || !user.isValid()) return;
    platform::BackgroundActivity::begin();
    platform::DispatchQueue::global(platform::QoS::utility)->async([store = eventStoreManager_, user] {
        store->deleteEventsWhere([&](const VQSDKInstrumentationEvent& event) { return recordedFor(event, user); });
        platform::BackgroundActivity::end();
    });
}

std::optional<platform::Json> CommunityEventStoreManager::payload(const std::string& transactionID) {
    const auto batch = fetchHandOver(signedInIdentity());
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
