// The app program's peak memory when what a page once sent is still on disk
// or arrives now: each case launches VellicorApp beside this program on the
// loopback community, in a data folder of its own, and reads the peak
// resident memory the kernel counted for it (VmHWM) once its events have run,
// against a run that does the same work without the load under test.

#include "tools/community-server/CommunityServer.hpp"
#include "tests/support/AppProcess.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "community.example.test";
/// The crash and log service, which a feedback mail's log upload goes to.
constexpr const char* kIngestionHost = "in.appcenter.example.test";
constexpr long kMiB = 1024;
/// How much more than its baseline a run may hold: a few MiB, twice that
/// under AddressSanitizer, whose allocations carry guard zones.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSlack = 12 * kMiB;
#else
constexpr long kSlack = 6 * kMiB;
#endif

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
           more;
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

/// The environment the app runs in: this program's. Under AddressSanitizer
/// the app keeps no freed memory aside for its checks (its quarantine would
/// count as resident), and no fake stacks for its threads (they come and go
/// with the machine's load, by 10 MiB and more), so that its peak is what it
/// holds.
std::vector<std::string> appEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
#if defined(__SANITIZE_ADDRESS__)
    constexpr const char* kHeldMemoryOnly =
        "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_stack_use_after_return=0";
    const auto options = std::find_if(variables.begin(), variables.end(),
                                      [](const std::string& v) { return v.starts_with("ASAN_OPTIONS="); });
    if (options == variables.end()) {
        variables.push_back(std::string("ASAN_OPTIONS=") + kHeldMemoryOnly);
    } else {
        *options += std::string(":") + kHeldMemoryOnly;
    }
#endif
    return variables;
}

/// The last event of a run, and what the app prints for it.
constexpr const char* kProbe = "page post memoryProbe {}\n";
constexpr const char* kProbeLine = "page post memoryProbe: no handler\n";

struct AppRun {
    int status = -1;
    long peakKilobytes = 0;
    std::string output;
};

class AppMemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An app that ends early must not end this program through its pipe.
        std::signal(SIGPIPE, SIG_IGN);
        communityserver::ServerOptions options;
        options.extraDnsNames.push_back(kIngestionHost);
        server_ = std::make_unique<communityserver::CommunityServer>(options);
        server_->registerClient("vellicor-community-client", {"vellicor://auth/success"});
        server_->setPage("/s/", {"Home", "<p>Welcome to the community.</p>", false});
        server_->start();
    }
    static void TearDownTestSuite() { server_.reset(); }

    /// The app program on `data` with the events, fed through a pipe: once
    /// they have run, a probe line tells that it is done, and its peak is
    /// read from the kernel (VmHWM) before it quits. (The peak wait4 gives
    /// would also count this program's own, taken over at the launch.)
    static AppRun launch(const fs::path& data, const std::string& events) {
        const auto port = std::to_string(server_->port());
        auto environment = appEnvironment();
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        AppRun result;
        const auto app = appprocess::AppProcess::start(
            data,
            {"--clock", "manual", "--map-host", std::string(kHost) + ":443=127.0.0.1:" + port, "--map-host",
             std::string(kIngestionHost) + ":443=127.0.0.1:" + port, "--ca-file", server_->caFile().string()},
            envp.data());
        if (!app) return result;
        if (app->write(events + kProbe) && app->readUntil(kProbeLine)) {
            result.peakKilobytes = appprocess::peakResidentKilobytes(app->pid());
        }
        result.status = app->finish();
        result.output = app->output();
        // A run whose peak could not be read did not run its events through.
        if (result.peakKilobytes == 0 && result.status == 0) result.status = -1;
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
    const long bound = relaunch.peakKilobytes + kSlack;
    EXPECT_LE(afterFlood.peakKilobytes, bound) << "the first relaunch after the flood, against " << relaunch.peakKilobytes
                                               << " KiB without it";
    EXPECT_LE(again.peakKilobytes, bound) << "the second relaunch after the flood, against " << relaunch.peakKilobytes
                                          << " KiB without it";

    // So does a feedback mail, whose screens wait for the hand-over.
    const auto mailAfterFlood = launch(floodedMail, launchEvents(kFeedbackMail, kMailAccount));
    ASSERT_EQ(mailAfterFlood.status, 0) << mailAfterFlood.output;
    EXPECT_NE(mailAfterFlood.output.find("mail: sent"), std::string::npos) << mailAfterFlood.output;
    EXPECT_LE(mailAfterFlood.peakKilobytes, mail.peakKilobytes + kSlack)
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
    EXPECT_LE(posted.peakKilobytes, unhandled.peakKilobytes + kSlack)
        << "against " << unhandled.peakKilobytes << " KiB for the message nobody handles";
}

/// The events of a guest's launch whose web app bootstraps with a menu of
/// `count` tabs (a 194 KB message for 2,000), then loads its page; the tab
/// bar is shown.
std::string launchWithMenu(int count) {
    std::string items;
    for (int id = 1; id <= count; ++id) {
        if (id > 1) items += ",";
        items += "{\"id\":" + std::to_string(id) + ",\"position\":" + std::to_string(id) + ",\"name\":\"Tab " +
                 std::to_string(id) + "\",\"targetUrl\":\"https://community.example.test/s/t" + std::to_string(id) +
                 "\"}";
    }
    return "launch\n"
           "advance 2\n"
           "page post webAppEventBootstrapDone {\"data\":{\"menuItems\":[" +
           items +
           "],\"branding\":{\"iconTintColor\":\"#0070D2\"}}} --off-screen\n"
           "advance 1\n"
           "page post webAppEventPageLoadDone {}\n"
           "advance 1\n"
           "expect-log \"App Flow Completed.\"\n"
           "expect CommunityTabBarController\n";
}

TEST_F(AppMemoryTest, ABootstrapOfTwoThousandMenuItemsCostsWhatATwoTabOneDoes) {
    const auto root = testsupport::sandboxRoot();
    const auto twoTabs = launch(root / "two", launchWithMenu(2));
    ASSERT_EQ(twoTabs.status, 0) << twoTabs.output;
    // The bar holds the first 32 tabs and no more.
    const auto manyTabs = launch(root / "many", launchWithMenu(2000) +
                                                    "expect \"tab=\\\"Tab 32\\\"\"\n"
                                                    "expect-not \"tab=\\\"Tab 33\\\"\"\n");
    ASSERT_EQ(manyTabs.status, 0) << manyTabs.output;
    EXPECT_LE(manyTabs.peakKilobytes, twoTabs.peakKilobytes + kSlack)
        << "against " << twoTabs.peakKilobytes << " KiB for a menu of two";
}

/// The events of a launch where the demo user signs in and the community's
/// web app starts with its menu of two tabs, Home and Guides, then `more`.
std::string twoTabLaunchEvents(const std::string& more = "") {
    return "launch\n"
           "advance 2\n"
           "web-app\n"
           "advance 1\n"
           "sign-in alice\n"
           "advance 1\n"
           "web-app\n"
           "advance 1\n"
           "expect CommunityTabBarController\n"
           "expect-log \"App Flow Completed.\"\n" +
           more;
}

TEST_F(AppMemoryTest, FourHundredVisitsOfALargePageCostWhatATwoTabLaunchDoes) {
    // A page of 128 KiB, each visit of which the web view adds to its history.
    std::string body;
    while (body.size() < 128 * 1024) body += "<p>A long discussion, one reply after another.</p>\n";
    server_->setPage("/s/guides", {"Guides", "<p>Guides of the community.</p>", false});
    server_->setPage("/s/long", {"Long", body, false});
    const auto root = testsupport::sandboxRoot();
    const auto baseline = launch(root / "two-tabs", twoTabLaunchEvents());
    ASSERT_EQ(baseline.status, 0) << baseline.output;

    std::string visits;
    for (int i = 0; i < 400; ++i) visits += "page navigate https://community.example.test/s/long\n";
    visits += "expect \"title=\\\"Long\\\"\"\n";
    const auto visited = launch(root / "visits", twoTabLaunchEvents(visits));
    ASSERT_EQ(visited.status, 0) << visited.output;
    EXPECT_LE(visited.peakKilobytes, baseline.peakKilobytes + kSlack)
        << "400 visits of a 128 KiB page, against " << baseline.peakKilobytes << " KiB for the two-tab launch";
}

} // namespace
