#pragma once

// What a bounded store's operation costs at its bound against well under it,
// measured in one run: the benchmarks of the stores that keep a bound share it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstddef>
#include <utility>

namespace benchsupport {

/// The processor time of the calling thread: what an operation costs the
/// thread that runs it (the main thread), whatever work it leaves to others.
struct ThreadCPUClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadCPUClock, duration>;
    static time_point now() {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return time_point(std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec));
    }
};

/// Times `operation(size)` on a store of `bound` items and on one of `under`
/// items (a quarter of the bound unless told), in turn within each iteration
/// so that both see the same load. `prepare(size)` runs before each, outside
/// the clock: it fills the store to that size (or leaves it when it is).
/// Reports the microseconds of one operation at each size and their ratio
/// (`ratio_bound_to_under`), which stays near 1 for an operation whose cost
/// does not grow with the store, and near bound / under for one that goes
/// through the store once. On the clock `Clock`: the wall clock unless told.
template <class Clock = std::chrono::steady_clock, class Prepare, class Operation>
void boundAgainstUnder(benchmark::State& state, std::size_t bound, std::size_t under, Prepare prepare,
                       Operation operation) {
    typename Clock::duration atBound{};
    typename Clock::duration atUnder{};
    for (auto _ : state) {
        for (const auto size : {bound, under}) {
            state.PauseTiming();
            prepare(size);
            state.ResumeTiming();
            const auto start = Clock::now();
            operation(size);
            (size == bound ? atBound : atUnder) += Clock::now() - start;
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double boundMicros = 1e6 * std::chrono::duration<double>(atBound).count() / iterations;
    const double underMicros = 1e6 * std::chrono::duration<double>(atUnder).count() / iterations;
    state.counters["items_at_bound"] = static_cast<double>(bound);
    state.counters["items_under"] = static_cast<double>(under);
    state.counters["us_at_bound"] = boundMicros;
    state.counters["us_under"] = underMicros;
    state.counters["ratio_bound_to_under"] = underMicros > 0 ? boundMicros / underMicros : 0;
}

template <class Clock = std::chrono::steady_clock, class Prepare, class Operation>
void boundAgainstQuarter(benchmark::State& state, std::size_t bound, Prepare prepare, Operation operation) {
    boundAgainstUnder<Clock>(state, bound, bound / 4, std::move(prepare), std::move(operation));
}

} // namespace benchsupport
