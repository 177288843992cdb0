#pragma once

#include "Platform/Export.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

/// Writes a store's file on a serial background queue, once for a burst of
/// changes, so that the thread that changes the store (the main thread,
/// mostly) never waits for the disk nor pays for encoding the whole store.
///
/// The store calls changed() after each change, once its readers can see the
/// change: a write is queued unless one is queued that has not started, which
/// then takes the change with it: the changes made while a write runs ride on
/// the next one. The write starts at once, so that what changed is on disk as
/// soon as it can be should the process be killed; until it has run it counts
/// as background work (BackgroundActivity). A write calls the store's `write`
/// function,
/// which copies out what the store holds when it runs (under the store's own
/// guard), writes the file unless it holds that already, and answers whether
/// the file now holds the store. Writes run one at a time, so the newest state
/// is written last.
///
/// flush() runs a write at once on the calling thread (after one under way)
/// and answers as `write` did; destroying the writer does the same, so no
/// queued write outlives it. flushAll() flushes every writer alive: the app's
/// termination, the program's end and each test's end call it, so that what a
/// store changed last is on disk before the process ends or its folder goes.
///
/// Thread-safe. `write` is called with no lock of the writer held but the one
/// that orders the writes: it must not call flush() or flushAll(), and a store
/// must not hold the guard `write` takes while it calls flush().
class PLATFORM_EXPORT BurstWriter {
public:
    using Write = std::function<bool()>;

    /// A writer whose writes run on a serial queue of that label.
    static std::shared_ptr<BurstWriter> create(std::string queueLabel, Write write);
    ~BurstWriter();
    BurstWriter(const BurstWriter&) = delete;
    BurstWriter& operator=(const BurstWriter&) = delete;

    /// The store changed: queues a write unless one is queued that has not started.
    void changed();
    /// Writes now, on the calling thread, after a write under way; whether
    /// the file holds the store.
    bool flush();
    /// Flushes every writer alive.
    static void flushAll();

private:
    struct State;
    explicit BurstWriter(std::shared_ptr<State> state);
    /// Shared with the queued writes, so that one in flight never outlives what it calls.
    const std::shared_ptr<State> state_;
};

} // namespace platform
