/*
 * Keeps one process-wide offline flag and a set of observers, each held by a shared pointer under
 * an increasing token. setOffline tells the observers only when the flag changes, using a copy of
 * them taken under the mutex.
 */
#include "Platform/Foundation/Reachability.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct ReachabilityState {
    std::atomic<bool> offline{false};
    std::mutex mutex; // guards observers, nextToken and the order of changes
    std::map<std::uint64_t, std::shared_ptr<Reachability::Observer>> observers;
    std::uint64_t nextToken = 1;
};

ReachabilityState& reachabilityState() {
    static ReachabilityState instance;
    return instance;
}

} // namespace

bool Reachability::isOffline() { return reachabilityState().offline.load(); }

void Reachability::setOffline(bool offline) {
    auto& s = reachabilityState();
    std::vector<std::shared_ptr<Observer>> toCall;
    {
        std::lock_guard lock(s.mutex);
        // The exchange is done under the lock, so of two callers setting the same value only the
        // first notifies.
        if (s.offline.exchange(offline) == offline) {
            return;
        }
        for (const auto& [token, observer] : s.observers) {
            toCall.push_back(observer);
        }
    }
    // Called after the lock is released, so an observer may add or remove observers without
    // deadlock. One removed meanwhile still gets this call.
    for (const auto& observer : toCall) {
        (*observer)(offline);
    }
}

std::uint64_t Reachability::addObserver(Observer observer) {
    auto& s = reachabilityState();
    std::lock_guard lock(s.mutex);
    // Tokens start at 1 and only grow, so 0 never names an observer.
    auto token = s.nextToken++;
    s.observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void Reachability::removeObserver(std::uint64_t token) {
    auto& s = reachabilityState();
    std::lock_guard lock(s.mutex);
    s.observers.erase(token);
}

} // namespace platform
