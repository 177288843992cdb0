// The crash and log texts that leave the device: masking user ids in a crash
// attachment of 14 MB that names 10,000 users, and the App Center document of
// a log upload of 2 MB. Each run reports time per text and bytes per second;
// compare ratios within one run.
//
//   CrashLogBenchmark --benchmark_filter=Mask
// gives the masking's throughput with many ids against a text without any.
//
//   CrashLogBenchmark --benchmark_filter=CrashRecords
// gives a launch's start of the crash service with the crash records waiting
// at their bound against a quarter of it (BoundBenchmarkSupport.hpp): the
// main thread's part, and the whole until the worker has read the records
// and cut them to their bound.

#include "bench/AppBenchmarkSupport.hpp"

#include "bench/BoundBenchmarkSupport.hpp"

#include "VellicorApp/Instrumentation/AppCenterLogUploader.hpp"
#include "VellicorApp/Instrumentation/ObfuscatedString.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

using namespace vellicor;

namespace {

constexpr std::size_t kCrashLogBytes = 14 * 1024 * 1024;

/// Log lines up to `bytes`, every fourth naming one of `users` user ids.
std::string crashLog(std::size_t bytes, int users) {
    std::string text;
    text.reserve(bytes + 128);
    for (int line = 0; text.size() < bytes; ++line) {
        text += "2026-01-01 10:00:00.000 INFO [CommunityHybridViewModel] Page load finished in 1200 ms";
        if (users > 0 && line % 4 == 0) {
            const auto user = std::to_string(10000 + (line / 4) % users);
            text += " for 005ab0cdef" + user.substr(user.size() - 5) + (line % 8 == 0 ? "XYZ" : "");
        }
        text += "\n";
    }
    return text;
}

void BM_MaskUserIdsOfACrashLog(benchmark::State& state) {
    const auto text = crashLog(kCrashLogBytes, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(obfuscatedString(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MaskUserIdsOfACrashLog)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_AppCenterDocumentOfALog(benchmark::State& state) {
    const auto text = crashLog(2 * 1024 * 1024, 0);
    const AppCenterLogUploader uploader("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(uploader.constructPayload(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AppCenterDocumentOfALog)->Unit(benchmark::kMillisecond);

/// A record as a crashed run leaves it, crashed `secondsAgo` ago, with the
/// reason of a real fatal error.
void leaveRecord(const std::filesystem::path& folder, double secondsAgo) {
    const auto id = platform::Uuid().uuidString();
    const platform::Json record{
        {"id", id},
        {"reason", "Application tried to present modally an active controller <CommunityViewController: 0x600003a04c00>."},
        {"appErrorTime", platform::now() - secondsAgo},
        {"userId", "orgId:00D000000000001AAA userId:005000000000001AAA"}};
    (void)platform::FileManager::defaultManager().writeAtomically(folder / (id + ".json"), record.dump());
}

/// A launch's start of the crash service (no secret: nothing is sent) with
/// the records of earlier runs at their bound against a quarter. At the
/// bound the worker drops the oldest, to leave room for this run's record.
void BM_CrashRecordsReadAtTheBound(benchmark::State& state) {
    using platform::appcenter::MSACAppCenter;
    using platform::appcenter::MSACCrashes;
    using Clock = std::chrono::steady_clock;
    constexpr auto kBound = MSACCrashes::kMaximumRecords;
    const auto folder = *platform::appcenter::store::crashesFolder();
    std::map<std::size_t, Clock::duration> onMain;
    std::size_t lastSize = 0;
    const auto checkLastRun = [&] {
        // What the last run left: at the bound, room for this run's record; under it, every record.
        if (lastSize == 0) return;
        std::size_t left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            left += entry.path().extension() == ".json" ? 1 : 0;
        }
        if (left != (lastSize == kBound ? kBound - 1 : lastSize)) {
            std::fprintf(stderr, "CrashLogBenchmark: %zu records left of %zu\n", left, lastSize);
            std::abort();
        }
    };
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            checkLastRun();
            lastSize = size;
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::filesystem::create_directories(folder);
            for (std::size_t i = 0; i < size; ++i) leaveRecord(folder, static_cast<double>(size - i) * 60);
            MSACAppCenter::resetForTesting();
        },
        [&](std::size_t size) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(MSACCrashes::hasCrashedInLastSession());
            MSACAppCenter::start("", {platform::appcenter::MSACService::crashes});
            onMain[size] += Clock::now() - start;
            while (platform::BackgroundActivity::inFlight() != 0) std::this_thread::yield();
        });
    const auto iterations = static_cast<double>(state.iterations());
    const auto micros = [&](std::size_t size) {
        return 1e6 * std::chrono::duration<double>(onMain[size]).count() / iterations;
    };
    state.counters["main_us_at_bound"] = micros(kBound);
    state.counters["main_us_under"] = micros(kBound / 4);
    checkLastRun();
    MSACAppCenter::resetForTesting();
}
BENCHMARK(BM_CrashRecordsReadAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
