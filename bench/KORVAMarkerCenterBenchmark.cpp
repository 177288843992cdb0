// The marker centre's hot paths: a timed marker created, started, ended and
// logged, one interaction logged on the main thread, and bursts of logged
// markers timed until they are all in the event store on disk. Each run
// reports time per operation and markers per second; compare ratios within
// one run. The two ratios measure against the floor of a logged marker:
// appending its finished log line to a buffered file with fwrite.
//
// Markers logged faster than the store takes them wait in the analytics
// logger's backlog, which holds at most AnalyticsLogger::kMaxPendingMarkers
// and drops the rest: each benchmark that stores gives the markers it saw
// dropped (markers_dropped) and the process's peak resident memory while it
// ran, until its events were stored (peak_rss_MiB), which the bound keeps
// flat however long it runs.
//
//   KORVAMarkerCenterBenchmark --benchmark_filter=Append

#include "bench/AppBenchmarkSupport.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/AnalyticsLogger.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace vellicor;

namespace {

/// Waits for the events queued so far to be stored, then empties the store,
/// so that one benchmark's background work does not run into the next.
void settleAndClearEvents() {
    platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 120.0);
    platform::veltrane::VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
}

/// What one benchmark costs in memory and in dropped markers: made at its
/// start, it sets the process's peak resident memory back to what is
/// resident now (Linux's clear_refs); report() gives both as counters.
class MemoryAndDrops {
public:
    MemoryAndDrops() : droppedBefore_(AnalyticsLogger::droppedMarkerCount()) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    void report(benchmark::State& state) const {
        state.counters["markers_dropped"] = static_cast<double>(AnalyticsLogger::droppedMarkerCount() - droppedBefore_);
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                state.counters["peak_rss_MiB"] = std::strtod(line.c_str() + 6, nullptr) / 1024;
                break;
            }
        }
    }

private:
    std::uint64_t droppedBefore_;
};

void lifecycle(KORVAMarkerCenter& center) {
    const auto id = center.createMarker(KORVAMarkerName::perfTest, KORVAMarkerType::performance);
    center.start(id);
    center.end(id);
    center.log(id);
}

/// Created, started, ended and logged on the main thread, through the
/// process's centre into the analytics (events are stored in the background).
void BM_MarkerCreatedEndedLogged(benchmark::State& state) {
    const MemoryAndDrops cost;
    const auto center = KORVAMarkerCenter::current();
    for (auto _ : state) lifecycle(*center);
    state.SetItemsProcessed(state.iterations());
    settleAndClearEvents();
    cost.report(state);
}
BENCHMARK(BM_MarkerCreatedEndedLogged)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The same through a centre whose logged markers go nowhere: the centre's
/// own cost, from one thread and from several at once on one centre.
void BM_MarkerCreatedEndedLoggedCentreOnly(benchmark::State& state) {
    static const auto center = KORVAMarkerCenter::create([](std::shared_ptr<const KORVAMarker> marker) {
        benchmark::DoNotOptimize(marker);
    });
    for (auto _ : state) lifecycle(*center);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarkerCreatedEndedLoggedCentreOnly)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();

/// One interaction logged on the main thread, as a screen logs it.
void BM_LogInteractionOnMainThread(benchmark::State& state) {
    const MemoryAndDrops cost;
    const auto center = KORVAMarkerCenter::current();
    const platform::Json attributes = {{"isColdStart", "warmStart"}};
    for (auto _ : state) center->logInteraction(KORVAMarkerName::universalLinks, attributes);
    state.SetItemsProcessed(state.iterations());
    settleAndClearEvents();
    cost.report(state);
}
BENCHMARK(BM_LogInteractionOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// Bursts of interactions logged on the main thread, each timed until every
/// marker of it is stored durably or dropped by the full backlog: stored
/// markers per second end to end. A burst larger than the backlog loses
/// markers whenever the store falls behind.
void BM_MarkersLoggedUntilStored(benchmark::State& state) {
    const auto center = KORVAMarkerCenter::current();
    const platform::Json attributes = {{"isColdStart", "warmStart"}};
    const auto burst = state.range(0);
    double seconds = 0;
    settleAndClearEvents();
    const MemoryAndDrops cost;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t i = 0; i < burst; ++i) center->logInteraction(KORVAMarkerName::universalLinks, attributes);
        platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 120.0);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        platform::veltrane::VQSDKEventStoreManager::sharedInstance()->deleteAllEvents();
    }
    cost.report(state);
    const auto stored = static_cast<double>(state.iterations() * burst) - state.counters["markers_dropped"];
    state.SetItemsProcessed(static_cast<std::int64_t>(stored));
    state.counters["markers_per_second"] = seconds > 0 ? stored / seconds : 0;
}
BENCHMARK(BM_MarkersLoggedUntilStored)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

/// The floor of a logged marker: its finished log line (time stamp, level,
/// text, as the app's log file holds it) appended with fwrite to a file
/// buffered as the log file is.
class AppendFloor {
public:
    AppendFloor() {
        const auto center = KORVAMarkerCenter::current();
        center->logInteraction(KORVAMarkerName::universalLinks, platform::Json{{"isColdStart", "warmStart"}});
        const auto text = platform::LogSink::readAll(Logger::kComponentName).value_or("");
        const auto logged = text.rfind("Marker logged: ");
        const auto begin = logged == std::string::npos ? 0 : text.rfind('\n', logged) + 1;
        line_ = text.substr(begin, text.find('\n', begin) - begin + 1);
        path_ = platform::Sandbox::cachesDirectory() / "append-floor.log";
        file_ = std::fopen(path_.c_str(), "ab");
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    }
    ~AppendFloor() {
        if (file_) std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    bool valid() const { return file_ != nullptr && line_.find("Marker logged: ") != std::string::npos; }
    void append() { std::fwrite(line_.data(), 1, line_.size(), file_); }
    void flush() { std::fflush(file_); }

private:
    std::string line_;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

/// The floor for a benchmark; none, with the benchmark skipped, when there is no line to append.
std::unique_ptr<AppendFloor> appendFloor(benchmark::State& state) {
    auto floor = std::make_unique<AppendFloor>();
    if (floor->valid()) return floor;
    state.SkipWithError("no logged marker line to append");
    return nullptr;
}

/// One interaction logged on the main thread against the append of its
/// finished line, in alternating batches so that both see the same load.
void BM_LogInteractionAgainstAppend(benchmark::State& state) {
    constexpr int kBatch = 500;
    const auto center = KORVAMarkerCenter::current();
    const platform::Json attributes = {{"isColdStart", "warmStart"}};
    const auto floor = appendFloor(state);
    if (!floor) return;
    const MemoryAndDrops cost;
    const auto [logging, appending] = benchsupport::sideBySide(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) center->logInteraction(KORVAMarkerName::universalLinks, attributes);
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) floor->append();
        });
    const double count = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ns_per_logInteraction"] = 1e9 * logging / count;
    state.counters["ns_per_append"] = 1e9 * appending / count;
    state.counters["ratio_logInteraction_to_append"] = logging / appending;
    settleAndClearEvents();
    cost.report(state);
}
BENCHMARK(BM_LogInteractionAgainstAppend)->UseRealTime();

/// Bursts of interactions logged on the main thread, each timed until every
/// marker of it is stored, against bursts of as many appends of the finished
/// line, flushed: the rate of each and the markers' rate as a share of the
/// appends'.
void BM_MarkersStoredAgainstAppend(benchmark::State& state) {
    constexpr int kBurst = 1000;
    const auto center = KORVAMarkerCenter::current();
    const platform::Json attributes = {{"isColdStart", "warmStart"}};
    const auto floor = appendFloor(state);
    if (!floor) return;
    settleAndClearEvents();
    const MemoryAndDrops cost;
    const auto [storing, appending] = benchsupport::sideBySide(
        state,
        [&] {
            for (int i = 0; i < kBurst; ++i) center->logInteraction(KORVAMarkerName::universalLinks, attributes);
            platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 120.0);
        },
        [&] {
            for (int i = 0; i < kBurst; ++i) floor->append();
            floor->flush();
        },
        [] { platform::veltrane::VQSDKEventStoreManager::sharedInstance()->deleteAllEvents(); });
    const double count = static_cast<double>(state.iterations()) * kBurst;
    state.counters["markers_per_second"] = count / storing;
    state.counters["appends_per_second"] = count / appending;
    state.counters["ratio_marker_rate_to_append_rate"] = appending / storing;
    cost.report(state);
}
BENCHMARK(BM_MarkersStoredAgainstAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks(argc, argv, [] { (void)AppContext::current(); });
}
