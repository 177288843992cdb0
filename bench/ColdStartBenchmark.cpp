// Cold start of the app program on the loopback community: from the launch of
// a new VellicorApp process (a first launch, signed out, in a data folder of
// its own) until the community screen's first page has committed behind the
// loading screen, against the fairest floor a launched program has: a `curl`
// process fetching the same page (the same URL, routed to the same server,
// checked against the same CA) on a new connection.
//
// The two are launched in turn, round by round (which goes first alternates),
// so that both see the same load; the counters give the median of each over
// the rounds after the first, their ratio, the first round's figures apart
// (it carries the one-time set-up of the machine's caches), and the app's
// peak resident memory. A fetch inside this process, with OpenSSL set up and
// the server next door, is given as information only: no launched program
// comes near it.
//
// The app reads its events from a pipe: "launch" runs the start-up chain and
// waits for the page load it starts, then "page post ... --off-screen" answers
// once a page has committed in the screen loaded off screen.

#include "tests/support/AppProcess.hpp"
#include "tools/community-server/CommunityServer.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHost = "community.example.test";
constexpr const char* kProbeLine = "page post coldStartProbe: no handler";

/// The community the app signs in to, with its guest start page.
communityserver::CommunityServer& server() {
    static auto* community = [] {
        communityserver::ServerOptions options;
        options.keepAliveRequests = 100;
        auto* made = new communityserver::CommunityServer(options);
        made->registerClient("vellicor-community-client", {"vellicor://auth/success"});
        made->setPage("/s/", {"Home", "<p>Welcome to the community.</p>", false});
        made->start();
        return made;
    }();
    return *community;
}

struct ColdStart {
    double seconds = 0;
    long peakKilobytes = 0;
};

/// Launches the app on a new data folder and waits for its probe line.
std::optional<ColdStart> coldStart(const std::filesystem::path& data, std::string& error) {
    const auto started = Clock::now();
    const auto app = appprocess::AppProcess::start(
        data, {"--map-host", std::string(kHost) + ":443=127.0.0.1:" + std::to_string(server().port()), "--ca-file",
               server().caFile().string()});
    if (!app) {
        error = "cannot start " + (appprocess::programFolder() / "VellicorApp").string();
        return std::nullopt;
    }
    std::optional<ColdStart> result;
    if (app->write("launch\npage post coldStartProbe {} --off-screen\n") && app->readUntil(kProbeLine)) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        result = ColdStart{seconds, appprocess::peakResidentKilobytes(app->pid())};
    } else {
        error = "the app ended before its community page committed: " + app->output();
    }
    const int status = app->finish();
    if (result && status != 0) {
        error = "the app failed (status " + std::to_string(status) + ")";
        return std::nullopt;
    }
    return result;
}

/// One fetch of the start page by a `curl` process: the same URL as the app's,
/// routed to the loopback server as the app's host map routes it, checked
/// against the same CA; its time from launch to exit, none on failure.
std::optional<double> curlFetch(std::string& error) {
    const std::string route = std::string(kHost) + ":443:127.0.0.1:" + std::to_string(server().port());
    // No configuration file and no proxy: the fetch alone.
    std::vector<std::string> arguments{"curl",
                                       "--disable",
                                       "--noproxy",
                                       "*",
                                       "--silent",
                                       "--show-error",
                                       "--fail",
                                       "--output",
                                       "/dev/null",
                                       "--connect-to",
                                       route,
                                       "--cacert",
                                       server().caFile().string(),
                                       std::string("https://") + kHost + "/s/"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto started = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start curl (scripts/install-deps installs it)";
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        error = "curl could not fetch the start page (status " + std::to_string(status) + ")";
        return std::nullopt;
    }
    return seconds;
}

/// One fetch of the start page from this process over a new HTTPS connection; none on failure.
std::optional<double> inProcessFetch() {
    const auto started = Clock::now();
    httplib::SSLClient client("127.0.0.1", server().port());
    client.set_ca_cert_path(server().caFile().c_str());
    client.enable_server_certificate_verification(true);
    auto answer = client.Get("/s/", {{"Host", kHost}});
    if (!answer || answer->status != 200) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Rounds of one app cold start and one `curl` fetch each; the first round
/// is reported apart, the medians are over the others.
constexpr int kRounds = 11;

void BM_ColdStartAgainstCurlFetch(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-cold-start-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path work = pattern;
    std::vector<double> coldStarts;
    std::vector<double> curlFetches;
    std::vector<double> inProcessFetches;
    long peakKilobytes = 0;
    int round = 0;
    for (auto _ : state) {
        std::string error;
        std::optional<ColdStart> start;
        std::optional<double> fetch;
        // Which goes first alternates, so that neither always follows the other.
        if (round % 2 == 0) {
            start = coldStart(work / std::to_string(round), error);
            if (start) fetch = curlFetch(error);
        } else {
            fetch = curlFetch(error);
            if (fetch) start = coldStart(work / std::to_string(round), error);
        }
        const auto local = inProcessFetch();
        ++round;
        if (!start || !fetch) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (!local) {
            state.SkipWithError("the in-process fetch of the start page failed");
            break;
        }
        state.SetIterationTime(start->seconds);
        coldStarts.push_back(start->seconds);
        curlFetches.push_back(*fetch);
        inProcessFetches.push_back(*local);
        peakKilobytes = std::max(peakKilobytes, start->peakKilobytes);
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    if (coldStarts.size() < 2) return;
    const auto later = [](const std::vector<double>& all) { return std::vector<double>(all.begin() + 1, all.end()); };
    const double app = median(later(coldStarts));
    const double curl = median(later(curlFetches));
    state.counters["app_ms"] = 1000 * app;
    state.counters["curl_ms"] = 1000 * curl;
    state.counters["app_to_curl"] = app / curl;
    state.counters["first_app_ms"] = 1000 * coldStarts.front();
    state.counters["first_curl_ms"] = 1000 * curlFetches.front();
    state.counters["in_process_fetch_ms"] = 1000 * median(later(inProcessFetches));
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKilobytes) / 1024;
}
BENCHMARK(BM_ColdStartAgainstCurlFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

} // namespace

int main(int argc, char** argv) {
    // An app that ends early must not end the benchmark through its pipe.
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server().stop();
    return 0;
}
