// The web view's cookie jar at its bound (3,000 lasting cookies, here 20
// hosts of 150 of one domain) against well under it, each a ratio in one
// run (see BoundBenchmarkSupport.hpp):
//
//   CookieJarBenchmark --benchmark_filter=SignOut
// gives a sign-out's wipe of every cookie of the app's store (its records
// fetched, then removed, as the sign-out does it, the cookie file with them)
// at 3,000 cookies against 300;
//
//   CookieJarBenchmark --benchmark_filter=Launch
// the app's store read back from its file at a launch, at 3,000 cookies
// against 750;
//
//   CookieJarBenchmark --benchmark_filter=PageLoad
// a page of the community loaded in a web view of that store, which sets no
// cookie or sets one, at 3,000 cookies against 750 (on the loopback
// community server).

#include "bench/AppBenchmarkSupport.hpp"
#include "bench/BoundBenchmarkSupport.hpp"

#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/HttpCookie.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Web/WebView.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include "tools/community-server/CommunityServer.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
    // The file is written before the clock starts.
    platform::web::HttpCookieStore::waitForWrites();
}

/// The app's store filled to `count` cookies, unless it was last filled to that.
void keepDefaultStoreAt(std::size_t count) {
    static std::optional<std::size_t> filled;
    // What the last run's loads left to write is written before the clock starts.
    platform::web::HttpCookieStore::waitForWrites();
    if (filled == count) return;
    fillDefaultStore(count);
    filled = count;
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

/// The default store of a launch that finds the cookie file of `count` cookies.
void BM_StoreReadAtLaunch(benchmark::State& state) {
    std::map<std::size_t, std::filesystem::path> roots;
    for (const auto count : {HttpCookieStorage::kMaximumCookies, HttpCookieStorage::kMaximumCookies / 4}) {
        auto& root = roots[count];
        root = platform::Sandbox::root().value() / ("launch-" + std::to_string(count));
        platform::Sandbox::setRoot(root);
        fillDefaultStore(count);
    }
    benchsupport::boundAgainstQuarter(
        state, HttpCookieStorage::kMaximumCookies, [&](std::size_t count) { platform::Sandbox::setRoot(roots[count]); },
        [](std::size_t) { benchmark::DoNotOptimize(WebsiteDataStore::defaultDataStore()); });
    platform::Sandbox::setRoot(roots.begin()->second.parent_path());
}
BENCHMARK(BM_StoreReadAtLaunch)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kHost = "community.example.test";
constexpr int kLoadsPerRun = 10;

/// The community on the loopback server: "/s/" sets no cookie, "/s/visit"
/// sets a lasting one of a new value at every visit.
communityserver::CommunityServer& server() {
    static auto* community = [] {
        communityserver::ServerOptions options;
        options.keepAliveRequests = 1000;
        auto* made = new communityserver::CommunityServer(options);
        made->setPage("/s/", {"Home", "<p>Welcome to the community.</p>", false});
        made->addRoute("GET", "/s/visit", [](const httplib::Request&, httplib::Response& response, const std::smatch&) {
            static std::atomic<int> visits = 0;
            response.set_header("Set-Cookie", "visit=" + std::to_string(++visits) + "; Max-Age=86400; Path=/; Secure");
            response.set_content("<title>Visit</title>", "text/html");
        });
        made->start();
        platform::HttpSession::setHostMapping(std::string(kHost) + ":443", "127.0.0.1:" + std::to_string(made->port()));
        platform::HttpSession::setCAFile(made->caFile());
        return made;
    }();
    return *community;
}

/// `kLoadsPerRun` loads of the page in a web view of the app's store, each
/// until its title shows.
void loadPages(const std::string& path, const std::string& title, benchmark::State& state) {
    auto configuration = platform::web::WebViewConfiguration::create();
    configuration->websiteDataStore = WebsiteDataStore::defaultDataStore();
    const auto webView = platform::web::WebView::create({}, configuration);
    const auto url = platform::Url::parse(std::string("https://") + kHost + path).value();
    for (int i = 0; i < kLoadsPerRun; ++i) {
        webView->load(platform::HttpRequest(url));
        const bool loaded = platform::MainQueue::runUntil(
            [&] { return !webView->isLoading() && webView->title() == title; }, 10.0);
        if (!loaded) {
            state.SkipWithError("the page did not load");
            return;
        }
    }
}

void pageLoadAtTheBound(benchmark::State& state, const std::string& path, const std::string& title) {
    (void)server();
    benchsupport::boundAgainstQuarter(state, HttpCookieStorage::kMaximumCookies, keepDefaultStoreAt,
                                      [&](std::size_t) { loadPages(path, title, state); });
    state.counters["loads_per_run"] = kLoadsPerRun;
}

void BM_PageLoadSettingNoCookie(benchmark::State& state) { pageLoadAtTheBound(state, "/s/", "Home"); }
BENCHMARK(BM_PageLoadSettingNoCookie)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageLoadSettingACookie(benchmark::State& state) { pageLoadAtTheBound(state, "/s/visit", "Visit"); }
BENCHMARK(BM_PageLoadSettingACookie)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
