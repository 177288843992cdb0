#pragma once

// Holds a store's background writes of its file, for the tests of what the
// store does while its disk is slow and of which thread writes it.

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace testsupport {

/// Records the writes of one file and holds those made off the main thread
/// until released (as a slow disk would), for as long as it lives; writes on
/// the main thread go through, counted.
class HeldFileWrites {
public:
    explicit HeldFileWrites(std::filesystem::path file) : state_(std::make_shared<State>()) {
        // The state is shared with the failure injector: a write that took
        // the injector before it was removed may still run it.
        platform::FileManager::defaultManager().setFailureInjector(
            [state = state_, file = std::move(file)](platform::FileManager::Operation op,
                                                     const std::filesystem::path& path) -> std::optional<platform::Error> {
                if (op != platform::FileManager::Operation::write || path != file) return std::nullopt;
                std::unique_lock lock(state->mutex);
                if (platform::MainQueue::isMainThread()) {
                    ++state->onMainThread;
                    return std::nullopt;
                }
                ++state->offMainThread;
                state->held = true;
                state->changed.notify_all();
                state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
                return std::nullopt;
            });
    }
    ~HeldFileWrites() {
        release();
        waitForOtherThreads();
        platform::FileManager::defaultManager().setFailureInjector(nullptr);
    }
    HeldFileWrites(const HeldFileWrites&) = delete;
    HeldFileWrites& operator=(const HeldFileWrites&) = delete;

    /// Whether a write off the main thread is held (waited for at most ten seconds).
    bool waitUntilHeld() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->held; });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    int onMainThread() {
        std::lock_guard lock(state_->mutex);
        return state_->onMainThread;
    }
    int offMainThread() {
        std::lock_guard lock(state_->mutex);
        return state_->offMainThread;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int onMainThread = 0;
        int offMainThread = 0;
        bool held = false;
        bool released = false;
    };
    const std::shared_ptr<State> state_;
};

} // namespace testsupport
