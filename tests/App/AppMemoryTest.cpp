// The app program's peak memory when what a page once sent is still on disk
// or arrives now: each case launches VellicorApp beside this program on the
// loopback community, in a data folder of its own, and reads the peak
// resident memory the kernel counted for it (wait4's ru_maxrss), against a
// run that does the same work without the load under test.

#include "tools/community-server/CommunityServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "community.example.test";
/// The crash and log service, which a feedback mail's log upload goes to.
constexpr const char* kIngestionHost = "in.appcenter.example.test";
constexpr long kMiB = 1024;

/// The events of a launch that runs the start-up chain as a guest, lets the
/// web app bootstrap and load its page (which hands the stored events to the
/// page), then `more`; `before` comes before the launch.
std::string launchEvents(const std::string& more = "", const std::string& before = "") {
    return before +
           "launch\n"
           "advance 2\n"
           "page post webAppEventBootstrapDone {} --off-screen\n"
           "advance 1\n"
           "page post webAppEventPageLoadDone {}\n"
           "advance 1\n"
           "expect-log \"App Flow Completed.\"\n" +
           more + "quit\n";
}

/// A feedback mail from the event-log shortcut, sent: its screens come up once
/// the stored events have gone to the page.
const std::string kFeedbackMail = "shortcut com.vellicor.app.sendEventLog\n"
                                  "advance 1\n"
                                  "tap Feedback.option.OTHER\n"
                                  "tap Feedback.next\n"
                                  "advance 1\n"
                                  "tap Feedback.send\n"
                                  "advance 1\n"
                                  "mail send\n"
                                  "advance 1\n";
const std::string kMailAccount = "mail account feedback.tester@example.test\n";

struct AppRun {
    int status = -1;
    long peakKilobytes = 0;
    std::string output;
};

class AppMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        communityserver::ServerOptions options;
        options.extraDnsNames.push_back(kIngestionHost);
        server_ = std::make_unique<communityserver::CommunityServer>(options);
        server_->registerClient("vellicor-community-client", {"vellicor://auth/success"});
        server_->setPage("/s/", {"Home", "<p>Welcome to the community.</p>", false});
        server_->start();
    }
    static void TearDownTestSuite() { server_.reset(); }

    /// The app program on `data` with the events, run to its end.
    static AppRun launch(const fs::path& data, const std::string& events) {
        const auto folder = fs::read_symlink("/proc/self/exe").parent_path();
        const auto work = data.parent_path();
        const auto eventsFile = work / (data.filename().string() + ".events");
        const auto outputFile = work / (data.filename().string() + ".out");
        std::ofstream(eventsFile) << events;
        std::vector<std::string> arguments{(folder / "VellicorApp").string(),
                                           "--package",
                                           (folder / "VellicorApp.package").string(),
                                           "--data",
                                           data.string(),
                                           "--quiet",
                                           "--events",
                                           eventsFile.string(),
                                           "--map-host",
                                           std::string(kHost) + ":443=127.0.0.1:" + std::to_string(server_->port()),
                                           "--map-host",
                                           std::string(kIngestionHost) + ":443=127.0.0.1:" +
                                               std::to_string(server_->port()),
                                           "--ca-file",
                                           server_->caFile().string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        AppRun result;
        if (spawned != 0) return result;
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, 0, &usage) != pid) return result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.peakKilobytes = usage.ru_maxrss;
        std::ifstream in(outputFile);
        std::ostringstream text;
        text << in.rdbuf();
        result.output = text.str();
        return result;
    }

    static fs::path eventStore(const fs::path& data) {
        return data / "Library" / "Application Support" / "VeltraneAnalytics" / "EventStore";
    }

    static std::unique_ptr<communityserver::CommunityServer> server_;
};

std::unique_ptr<communityserver::CommunityServer> AppMemoryTest::server_;

/// A page message of `name` whose body holds a URL `length` bytes long.
std::string externalURLMessage(const std::string& name, std::size_t length) {
    const std::string start = "https://example.test/";
    return "page post " + name + " {\"action\":\"navigateToExternalURL\",\"data\":{\"url\":\"" + start +
           std::string(length - start.size(), 'a') + "\"}}\nadvance 1\n";
}

TEST_F(AppMemoryTest, ARelaunchAfterAFloodOfPageMessagesCostsWhatAFreshLaunchDoes) {
    const auto root = testsupport::sandboxRoot();
    const auto fresh = root / "fresh";
    const auto first = launch(fresh, launchEvents());
    ASSERT_EQ(first.status, 0) << first.output;
    const auto relaunch = launch(fresh, launchEvents());
    ASSERT_EQ(relaunch.status, 0) << relaunch.output;
    const auto freshMail = root / "fresh-mail";
    fs::copy(fresh, freshMail, fs::copy_options::recursive);
    const auto mail = launch(freshMail, launchEvents(kFeedbackMail, kMailAccount));
    ASSERT_EQ(mail.status, 0) << mail.output;
    ASSERT_NE(mail.output.find("mail: sent"), std::string::npos) << mail.output;

    // What a flood of page messages leaves: each message's marker stored as
    // an event of its own, in a file of its own.
    const auto flooded = root / "flooded";
    fs::copy(fresh, flooded, fs::copy_options::recursive);
    const auto store = eventStore(flooded);
    std::string line;
    for (const auto& entry : fs::directory_iterator(store)) {
        std::ifstream in(entry.path());
        if (std::getline(in, line) && !line.empty()) break;
    }
    const auto idAt = line.find("\"eventId\":\"");
    ASSERT_NE(idAt, std::string::npos) << line;
    constexpr int kFlood = 20000;
    for (int i = 0; i < kFlood; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        auto event = line;
        event.replace(idAt + 11, 36, id);
        char name[32];
        std::snprintf(name, sizeof name, "%020d.jsonl", 1000 + i);
        std::ofstream(store / name) << event << "\n";
    }
    const auto floodedMail = root / "flooded-mail";
    fs::copy(flooded, floodedMail, fs::copy_options::recursive);
    const auto afterFlood = launch(flooded, launchEvents());
    ASSERT_EQ(afterFlood.status, 0) << afterFlood.output;
    const auto again = launch(flooded, launchEvents());
    ASSERT_EQ(again.status, 0) << again.output;

    // The relaunches after the flood hold what a relaunch without it holds,
    // give or take a few MiB.
    const long bound = relaunch.peakKilobytes + 6 * kMiB;
    EXPECT_LE(afterFlood.peakKilobytes, bound) << "the first relaunch after the flood, against " << relaunch.peakKilobytes
                                               << " KiB without it";
    EXPECT_LE(again.peakKilobytes, bound) << "the second relaunch after the flood, against " << relaunch.peakKilobytes
                                          << " KiB without it";

    // So does a feedback mail, whose screens wait for the hand-over.
    const auto mailAfterFlood = launch(floodedMail, launchEvents(kFeedbackMail, kMailAccount));
    ASSERT_EQ(mailAfterFlood.status, 0) << mailAfterFlood.output;
    EXPECT_NE(mailAfterFlood.output.find("mail: sent"), std::string::npos) << mailAfterFlood.output;
    EXPECT_LE(mailAfterFlood.peakKilobytes, mail.peakKilobytes + 6 * kMiB)
        << "a feedback mail after the flood, against " << mail.peakKilobytes << " KiB without it";
}

TEST_F(AppMemoryTest, AnOverlongURLFromAPageIsRefusedWithinABoundedPeak) {
    constexpr std::size_t kLength = 8 * 1024 * 1024;
    const auto root = testsupport::sandboxRoot();
    // The same bytes posted under a name no handler has: what the platform
    // itself spends on reading the event and delivering the message.
    const auto unhandled = launch(root / "unhandled", launchEvents(externalURLMessage("noSuchHandler", kLength)));
    ASSERT_EQ(unhandled.status, 0) << unhandled.output;
    EXPECT_NE(unhandled.output.find("page post noSuchHandler: no handler\n"), std::string::npos);

    const auto posted = launch(root / "posted", launchEvents(externalURLMessage("invokeNativeEvent", kLength)));
    ASSERT_EQ(posted.status, 0) << posted.output;
    EXPECT_NE(posted.output.find("page post invokeNativeEvent: refused\n"), std::string::npos) << posted.output;
    EXPECT_LE(posted.peakKilobytes, unhandled.peakKilobytes + 4 * kMiB)
        << "against " << unhandled.peakKilobytes << " KiB for the message nobody handles";
}

} // namespace
