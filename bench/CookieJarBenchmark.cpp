// The web view's cookie jar at its bound (3,000 lasting cookies, here 20
// hosts of 150 of one domain) against well under it, each a ratio in one
// run (see BoundBenchmarkSupport.hpp):
//
//   CookieJarBenchmark --benchmark_filter=SignOut
// gives a sign-out's wipe of every cookie of the app's store (its records
// fetched, then removed, as the sign-out does it, the cookie file with them)
// at 3,000 cookies against 300.

#include "bench/AppBenchmarkSupport.hpp"
#include "bench/BoundBenchmarkSupport.hpp"

#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/HttpCookie.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

namespace {

using platform::HttpCookieStorage;
using platform::web::WebsiteDataStore;

constexpr std::size_t kPerHost = 150;

/// A cookie file's lines: `count` lasting cookies, `kPerHost` per host.
std::string cookieLines(std::size_t count) {
    const auto expires = std::to_string(static_cast<long long>(std::time(nullptr)) + 86400);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "h" + std::to_string(i / kPerHost) + ".example.test\tFALSE\t/\tTRUE\t" + expires + "\tc" +
                std::to_string(i % kPerHost) + "\t" + std::string(40, 'v') + "\n";
    }
    return text;
}

/// The app's store holding `count` lasting cookies, on disk as well.
void fillDefaultStore(std::size_t count) {
    const auto store = WebsiteDataStore::defaultDataStore()->httpCookieStore();
    store->storage()->removeAllCookies();
    store->storage()->loadCookiesText(cookieLines(count));
    store->synchronize();
}

void BM_SignOutWipe(benchmark::State& state) {
    benchsupport::boundAgainstUnder(state, HttpCookieStorage::kMaximumCookies, HttpCookieStorage::kMaximumCookies / 10,
                                    fillDefaultStore, [](std::size_t) {
                                        vellicor::clearCookies(WebsiteDataStore::defaultDataStore());
                                        platform::MainQueue::runUntilIdle();
                                    });
    if (!WebsiteDataStore::defaultDataStore()->httpCookieStore()->storage()->cookies().empty()) {
        state.SkipWithError("the wipe left cookies");
    }
}
BENCHMARK(BM_SignOutWipe)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
