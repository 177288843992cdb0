#include "Platform/Foundation/BurstWriter.hpp"

#include "Platform/Foundation/Dispatch.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

struct BurstWriter::State {
    State(std::string label, Write write)
        : queue(DispatchQueue::makeSerial(std::move(label), QoS::utility)), write(std::move(write)) {}

    const std::shared_ptr<DispatchQueue> queue;
    const Write write;
    /// Orders the writes, so that the newest state is written last.
    std::mutex writing;
    /// Guards `queued` and `closed`; never held while calling out.
    std::mutex mutex;
    /// A write is queued and has not started: a change made now rides on it.
    bool queued = false;
    /// The writer is gone: a queued write has nothing left to do.
    bool closed = false;

    bool flush() {
        std::lock_guard lock(writing);
        return write();
    }

    /// The queued write.
    void run() {
        {
            std::lock_guard lock(mutex);
            queued = false;
            if (closed) return;
        }
        flush();
    }

    /// Every writer alive, for flushAll(). Never destroyed: a background
    /// write may end while the process exits.
    struct Live {
        std::mutex mutex;
        std::vector<std::weak_ptr<State>> states;
    };
    static Live& live() {
        static auto* all = new Live;
        return *all;
    }
};

std::shared_ptr<BurstWriter> BurstWriter::create(std::string queueLabel, Write write) {
    auto state = std::make_shared<State>(std::move(queueLabel), std::move(write));
    auto& live = State::live();
    {
        std::lock_guard lock(live.mutex);
        std::erase_if(live.states, [](const auto& weak) { return weak.expired(); });
        live.states.push_back(state);
    }
    return std::shared_ptr<BurstWriter>(new BurstWriter(std::move(state)));
}

BurstWriter::BurstWriter(std::shared_ptr<State> state) : state_(std::move(state)) {}

BurstWriter::~BurstWriter() {
    // What is still pending reaches the file before the owner goes on, and no
    // queued write touches the file after.
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->queue->sync([] {});
    state_->flush();
}

void BurstWriter::changed() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->queued) return;
        state_->queued = true;
    }
    // Counted as work in flight until written, so that a scripted run's next
    // event finds the file written (or its refusal said).
    BackgroundActivity::begin();
    state_->queue->async([state = state_] {
        state->run();
        BackgroundActivity::end();
    });
}

bool BurstWriter::flush() { return state_->flush(); }

void BurstWriter::flushAll() {
    std::vector<std::shared_ptr<State>> states;
    {
        auto& live = State::live();
        std::lock_guard lock(live.mutex);
        for (const auto& weak : live.states) {
            if (auto state = weak.lock()) states.push_back(std::move(state));
        }
    }
    for (const auto& state : states) state->flush();
}

} // namespace platform
