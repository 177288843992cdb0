/*
 * Keeps one analytics manager per valid user identity, plus one for unauthenticated use, in a
 * process-wide registry guarded by a single mutex. Each manager wraps an analytics manager made
 * for its user (or for nobody) and the shared event store manager. The first request for a user
 * creates the manager, and later requests return that same instance until it is removed.
 */
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"

#include <map>
#include <mutex>

namespace platform::veltrane {

namespace {

struct AnalyticsRegistry {
    std::mutex mutex;
    std::shared_ptr<VQSDKVeltraneAnalyticsManager> unauthenticated;
    std::map<VQUserAccountIdentity, std::shared_ptr<VQSDKVeltraneAnalyticsManager>> users;
};

AnalyticsRegistry& analyticsRegistry() {
    // The registry is heap-allocated and never deleted, so no static destructor runs on it and it
    // stays usable from calls made while the program exits.
    static auto* r = new AnalyticsRegistry;
    return *r;
}

} // namespace

VQSDKVeltraneAnalyticsManager::VQSDKVeltraneAnalyticsManager(std::optional<VQUserAccountIdentity> user)
    : analyticsManager_(VQSDKAnalyticsManager::create(std::move(user))),
      eventStoreManager_(VQSDKEventStoreManager::sharedInstance()) {}

std::shared_ptr<VQSDKVeltraneAnalyticsManager> VQSDKVeltraneAnalyticsManager::sharedInstanceWithUser(
    const VQUserAccountIdentity& user) {
    // An invalid identity gets neither a manager nor a registry entry, so callers must handle a
    // null result.
    if (!user.isValid()) return nullptr;
    auto& r = analyticsRegistry();
    std::lock_guard lock(r.mutex);
    // operator[] inserts an empty pointer for an unknown user, and the next line fills it, so the
    // lookup and the creation happen together under one lock.
    auto& slot = r.users[user];
    if (!slot) slot.reset(new VQSDKVeltraneAnalyticsManager(user));
    return slot;
}

std::shared_ptr<VQSDKVeltraneAnalyticsManager> VQSDKVeltraneAnalyticsManager::sharedUnauthenticatedInstance() {
    auto& r = analyticsRegistry();
    std::lock_guard lock(r.mutex);
    if (!r.unauthenticated) r.unauthenticated.reset(new VQSDKVeltraneAnalyticsManager(std::nullopt));
    return r.unauthenticated;
}

void VQSDKVeltraneAnalyticsManager::removeSharedInstanceWithUser(const VQUserAccountIdentity& user) {
    auto& r = analyticsRegistry();
    std::lock_guard lock(r.mutex);
    // Code that already holds the removed manager keeps it alive, and the next request for this
    // user builds a new one. Erasing an unknown user does nothing.
    r.users.erase(user);
}

VQSDKDeviceAppAttributes VQSDKVeltraneAnalyticsManager::getDeviceAppAttributes() {
    return VQSDKDeviceAppAttributes::current();
}

} // namespace platform::veltrane
