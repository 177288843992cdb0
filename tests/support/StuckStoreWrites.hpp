#pragma once

// Holds the shared event store's writes, for the tests of what waits to be
// stored while the disk is slow.

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

namespace testsupport {

/// Holds the event store's writes into its folder until released (at the
/// latest when it goes, which then waits for what was queued to be stored),
/// so that what is logged meanwhile waits, and gathers into the next batch.
class StuckStoreWrites {
public:
    StuckStoreWrites() : storeFolder_(platform::veltrane::VQSDKEventStoreManager::sharedInstance()->storeFolder()) {
        platform::FileManager::defaultManager().setFailureInjector(
            [this](platform::FileManager::Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
                if (op != platform::FileManager::Operation::write || path.parent_path() != storeFolder_) return std::nullopt;
                std::unique_lock lock(mutex_);
                ++writes_;
                writing_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
                return std::nullopt;
            });
    }
    ~StuckStoreWrites() {
        release();
        waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        platform::FileManager::defaultManager().setFailureInjector(nullptr);
    }
    StuckStoreWrites(const StuckStoreWrites&) = delete;
    StuckStoreWrites& operator=(const StuckStoreWrites&) = delete;

    /// Whether a write is being held.
    bool waitForWrite() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return writing_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    const std::filesystem::path& storeFolder() const { return storeFolder_; }
    /// How many writes the store began in its folder (each batch is one).
    int writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    const std::filesystem::path storeFolder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool writing_ = false;
    bool released_ = false;
    int writes_ = 0;
};

} // namespace testsupport
