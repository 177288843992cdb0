/*
 * Runs applicationMain in process, end to end: each test builds an argv, a package folder holding
 * an Info.plist and an events source (a file, a pipe or a pseudo-terminal), then checks the exit
 * status, the captured standard output and error, and what the delegate saw when it was made or
 * launched. runMain puts the test clock back after every run, because a run can install a clock of
 * its own. Tests that change process-wide HTTP session state, file permissions or the working
 * folder put them back before they end, so later tests in the sandbox start from the same state.
 */
#include "Platform/UI/ApplicationMain.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/HttpsOptions.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform::ui;

namespace {

/// An app package holding only its Info.plist, in the test's sandbox.
std::filesystem::path makePackage() {
    // Every call uses the same folder, so repeated calls in one test name one package;
    // create_directories does nothing when the folder already exists.
    const auto folder = testsupport::sandboxRoot() / "Main.app";
    std::filesystem::create_directories(folder);
    // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned and
    // the run goes on.
    EXPECT_TRUE(platform::PropertyList::write(folder / "Info.plist", {{"CFBundleIdentifier", "com.example.main"}}));
    return folder;
}

/// A pipe the test writes event lines into while the app reads them.
class EventPipe {
public:
    // fds[0] is the read end and fds[1] the write end; a failed pipe throws, so no half-built
    // object exists.
    EventPipe() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        read_ = fds[0];
        write_ = fds[1];
    }
    // The write end is closed first, under the lock, so a reader sees end of file.
    ~EventPipe() {
        closeWriting();
        ::close(read_);
    }
    // Copying would close the same descriptors twice.
    EventPipe(const EventPipe&) = delete;
    EventPipe& operator=(const EventPipe&) = delete;

    /// The path the app opens to read the events.
    std::string path() const { return "/dev/fd/" + std::to_string(read_); }

    // Locked because the timer callback and the watchdog thread can reach send and closeWriting at
    // the same time; once writing is closed, a late send does nothing instead of writing to a
    // closed or reused descriptor.
    void send(const std::string& lines) {
        std::lock_guard lock(mutex_);
        if (write_ < 0) return;
        EXPECT_EQ(::write(write_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    /// Ends the events.
    void closeWriting() {
        // Safe to call more than once: the descriptor is closed only while it is still open, and
        // -1 marks it closed.
        std::lock_guard lock(mutex_);
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }

private:
    // Guards write_ only; read_ is set once in the constructor and closed in the destructor.
    std::mutex mutex_;
    int read_ = -1;
    int write_ = -1;
};

/// Runs the application main on these arguments, then puts the test's clock back.
int runMain(std::vector<std::string> args, const std::function<std::shared_ptr<ApplicationDelegate>()>& factory,
            const ApplicationMainOptions& options = {}) {
    // The program name becomes argv[0], as a real command line has.
    args.insert(args.begin(), "app");
    // The pointers point into the strings of args, which outlive the call; the trailing nullptr
    // keeps argv[argc] null, as main's argv is.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = applicationMain(static_cast<int>(args.size()), argv.data(), factory, options);
    // Done after every run, success or not, so the next run and the test's own asserts see the
    // test clock again.
    platform::setCurrentClock(testsupport::clock());
    return status;
}

/// A file of events in the test's sandbox.
std::string writeEvents(const std::string& lines) {
    // Each call writes the same file name, so it replaces the events of the call before; callers
    // pass the returned path to runMain right away.
    const auto file = testsupport::sandboxRoot() / "run.events";
    EXPECT_TRUE(platform::writeFileAtomically(file, platform::dataFromString(lines)).has_value());
    return file.string();
}

/// Calls `onLaunch` when the app has finished launching.
class LaunchDelegate : public ApplicationDelegate {
public:
    explicit LaunchDelegate(std::function<void()> onLaunch) : onLaunch_(std::move(onLaunch)) {}
    // Returning true reports a successful launch after the callback has run.
    bool didFinishLaunching(Application&, const nlohmann::json&) override {
        onLaunch_();
        return true;
    }

private:
    std::function<void()> onLaunch_;
};

} // namespace

// The timer is due 0.1 s after launch and only it sends "quit", so the run ends in time only if
// timers fire while the main loop waits for input.
TEST(ApplicationMainTest, OnTheSystemClockATimerFiresBeforeTheNextEventLineComes) {
    // The app's timer writes the next event line itself: a main loop that
    // waits for that line before it fires timers never gets it. This test
    // runs on real time; the watchdog only ends such a hang.
    EventPipe events;
    // fired becomes true only when the timer runs before the watchdog has declared a hang.
    std::atomic<bool> fired{false};
    std::atomic<bool> hung{false};
    auto delegate = std::make_shared<LaunchDelegate>([&] {
        platform::MainQueue::asyncAfter(0.1, [&] {
            fired = !hung;
            events.send("quit\n");
        });
    });

    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    // The predicate form handles spurious wakeups and the case where finished was set before the
    // wait began. After 20 s it marks the hang and closes the write end, so the app reads end of
    // file and runMain returns.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finishedChanged.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
            hung = true;
            events.closeWriting();
        }
    });

    // Written before the run starts, so the line waits in the pipe for the app's first read.
    events.send("launch\n");
    const int status = runMain({"--package", makePackage().string(), "--data",
                                (testsupport::sandboxRoot() / "data").string(), "--events", events.path(), "--clock",
                                "system", "--quiet"},
                               [&] { return delegate; });
    {
        // finished is set under the mutex so the watchdog's predicate reads it safely; the notify
        // comes after the lock is released.
        std::lock_guard lock(mutex);
        finished = true;
    }
    finishedChanged.notify_all();
    // Joined before the asserts so the watchdog never outlives the locals it uses.
    watchdog.join();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fired) << "the timer fired only after the next line came";
    EXPECT_FALSE(hung);
}

namespace {

/// A pseudo-terminal stands in for a person typing: the app reads its lines
/// from the terminal side (its path), the test types into the other side and
/// reads there what the app draws on the terminal (prompts, the edited line).
class Terminal {
public:
    Terminal() {
        // typing_ is the master side the test writes and reads; terminal_ is the side the app
        // opens through path_.
        if (::openpty(&typing_, &terminal_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        termios settings{};
        ::tcgetattr(terminal_, &settings);
        // With echo off, typed keys are not copied back to the master, so shown() holds only what
        // the app wrote.
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(terminal_, TCSANOW, &settings);
        // The name of the terminal side, which the app is given as its events file.
        path_ = ::ttyname(terminal_);
    }
    ~Terminal() {
        ::close(terminal_);
        ::close(typing_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& path() const { return path_; }
    // Bytes written to the master arrive as input on the terminal side; typed before the run, they
    // queue there until the app reads them.
    void type(const std::string& keys) {
        EXPECT_EQ(::write(typing_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    /// What the app has written to the terminal so far.
    std::string shown() {
        std::string text;
        char buffer[4096];
        ::fcntl(typing_, F_SETFL, ::fcntl(typing_, F_GETFL) | O_NONBLOCK);
        for (ssize_t n; (n = ::read(typing_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int typing_ = -1;
    int terminal_ = -1;
    std::string path_;
};

/// Runs the application main on events typed at `terminal`; its standard
/// output and error are kept.
struct TypedRun {
    int status = 0;
    std::string printed;
    std::string errors;
};
// Both streams are captured around the run only, so gtest's own output is not mixed in.
TypedRun runTyped(Terminal& terminal, const std::function<std::shared_ptr<ApplicationDelegate>()>& factory) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    TypedRun run;
    // No --clock is passed; the next test expects a terminal session to launch on the system clock
    // all the same.
    run.status = runMain({"--package", makePackage().string(), "--data", (testsupport::sandboxRoot() / "data").string(),
                          "--events", terminal.path(), "--quiet"},
                         factory);
    run.printed = ::testing::internal::GetCapturedStdout();
    run.errors = ::testing::internal::GetCapturedStderr();
    return run;
}

} // namespace

// The session is launched before any line is read, so the typed "launch" is refused. The unknown
// first line is only reported: the session goes on to that refusal and then to "quit", and ends
// with status 0.
TEST(ApplicationMainTest, ATypedSessionStartsLaunchedOnTheSystemClockAndSurvivesABadLine) {
    Terminal terminal;
    bool launchedOnTheSystemClock = false;
    auto delegate = std::make_shared<LaunchDelegate>(
        [&] { launchedOnTheSystemClock = platform::currentManualClock() == nullptr; });
    terminal.type("frobnicate\nlaunch\nquit\n");

    const auto run = runTyped(terminal, [&] { return delegate; });

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(launchedOnTheSystemClock);
    // The banner goes to standard output once; the prompts go to the terminal, not to standard
    // output.
    EXPECT_EQ(run.printed,
              "Launched. Type events: 'help' lists them, 'dump' shows the screen, 'quit' ends.\n");
    // The prompt is drawn on the terminal, before each of the three lines.
    const auto shown = terminal.shown();
    std::size_t prompts = 0;
    // Counts non-overlapping "> "; at least three, since the app may draw a prompt more often than
    // once per line.
    for (auto at = shown.find("> "); at != std::string::npos; at = shown.find("> ", at + 2)) ++prompts;
    EXPECT_GE(prompts, 3u) << shown;
    EXPECT_EQ(run.errors, "error: unknown command 'frobnicate' ('help' lists the commands)\n"
                          "error: the app has already launched\n");
}

TEST(ApplicationMainTest, TypedLinesAreEditedWithAHistory) {
    // Ctrl-L clears the screen and is no part of the line; Ctrl-P brings the
    // line before back; Ctrl-B moves back a character and Ctrl-K cuts the
    // rest of the line. (The keys are typed before the editor reads them, so
    // none of them is one the terminal itself acts on, such as Ctrl-D.)
    Terminal terminal;
    // Traced: Ctrl-L is dropped and "frobnicate" gives the first error; Ctrl-P recalls it and
    // gives the second; "quitx" edited back one character with the rest cut becomes "quit" and
    // ends the run.
    terminal.type("\x0c"
                  "frobnicate\n"
                  "\x10\n"
                  "quitx\x02\x0b\n"
                  // Unread once the line before has quit.
                  "quit\n");
    const auto run = runTyped(terminal, [] { return std::make_shared<LaunchDelegate>([] {}); });
    EXPECT_EQ(run.status, 0) << run.errors;
    // Exactly two errors: the cleared screen added nothing to the first line, and the edited
    // "quit" was taken as a command.
    EXPECT_EQ(run.errors, "error: unknown command 'frobnicate' ('help' lists the commands)\n"
                          "error: unknown command 'frobnicate' ('help' lists the commands)\n");
}

// The factory reads the value bound to --host, so it proves parsing has finished before the
// delegate is made.
TEST(ApplicationMainTest, TheProgramsOwnOptionsAreReadBeforeTheLaunch) {
    std::string host;
    std::optional<std::string> seenAtLaunch;
    ApplicationMainOptions options;
    // addOptions gets the parser before the command line is parsed, so --host is known and not
    // rejected as unknown.
    options.addOptions = [&](CLI::App& cli) { cli.add_option("--host", host, "the host to map"); };
    auto delegate = std::make_shared<LaunchDelegate>([] {});
    const int status = runMain({"--package", makePackage().string(), "--data",
                                (testsupport::sandboxRoot() / "data").string(), "--events",
                                writeEvents("launch\nquit\n"), "--quiet", "--host", "community.example.test"},
                               [&] {
                                   seenAtLaunch = host;
                                   return delegate;
                               },
                               options);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seenAtLaunch, "community.example.test");

    ::testing::internal::CaptureStdout();
    // The help run gets the same options and must list --host; --help ends with status 0 without
    // launching.
    EXPECT_EQ(runMain({"--help"}, [&] { return delegate; }, options), 0);
    const auto help = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("--host"), std::string::npos) << help;
}

TEST(ApplicationMainTest, FindsThePackage) {
    const auto package = makePackage();
    std::error_code ignored;
    // The test executable's own path; on failure the error is ignored and the path is empty.
    const auto executableFolder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
    struct Case {
        const char* name;
        std::filesystem::path defaultPackage;
        std::vector<std::string> packageArgs;
        int status;
    };
    const std::vector<Case> cases{
        {"default beside the executable", std::filesystem::relative(package, executableFolder), {}, 0},
        {"absolute default", package, {}, 0},
        {"option over a default", "nowhere.package", {"--package", package.string()}, 0},
        {"no default and no option", {}, {}, 2},
        {"default that is not a package", "nowhere.package", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationMainOptions options;
        options.defaultPackage = c.defaultPackage;
        // No --package except where the case adds one, so the default alone must find the package.
        std::vector<std::string> args{"--data", (testsupport::sandboxRoot() / "data").string(), "--events",
                                      writeEvents("launch\nquit\n"), "--quiet"};
        args.insert(args.end(), c.packageArgs.begin(), c.packageArgs.end());
        ::testing::internal::CaptureStderr();
        // A package that cannot be found is a usage error with status 2; standard error is kept to
        // explain a wrong status.
        const int status = runMain(args, [] { return std::make_shared<LaunchDelegate>([] {}); }, options);
        const auto errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << errors;
    }
}

TEST(ApplicationMainTest, TheDriverHasTheCommandsOfEveryArea) {
    // areas() is asked again on each pass; each of the three names must be among its results.
    for (const char* area : {"gestures", "web", "dev-support"}) {
        const auto areas = EventCommandRegistry::areas();
        EXPECT_NE(std::find(areas.begin(), areas.end(), area), areas.end()) << area;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runMain({"--help"}, [] { return std::make_shared<LaunchDelegate>([] {}); }), 0);
    const auto help = ::testing::internal::GetCapturedStdout();
    // The leading two spaces match command lines of the help listing; "pan ID DY..." also checks
    // how its arguments are spelled.
    for (const char* command : {"  launch", "  pan ID DY...", "  rotate", "  page ", "  dev-support"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

TEST(ApplicationMainTest, TheHttpsOptionsPointRequestsAtTheLoopbackServerBeforeTheLaunch) {
    testsupport::LoopbackHttpsServer server;
    server.server().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    // The CA file is process-wide, so it is saved to put back at the end.
    const auto previousCAFile = platform::HttpSession::caFile();
    ApplicationMainOptions options;
    // addHttpsOptions adds --map-host, --ca-file and --mapped-hosts-only to the parser.
    options.addOptions = addHttpsOptions;

    std::optional<std::filesystem::path> caFileAtLaunch;
    auto delegate = std::make_shared<LaunchDelegate>([] {});
    // Both names are mapped to the server's loopback port.
    const std::string target = "127.0.0.1:" + std::to_string(server.port());
    const int status = runMain({"--package", makePackage().string(), "--data",
                                (testsupport::sandboxRoot() / "data").string(), "--events",
                                writeEvents("launch\nquit\n"), "--quiet", "--map-host",
                                "community.example.test:443=" + target, "--map-host", "second.example.test:443=" + target,
                                "--ca-file", server.certificate().caFile().string(), "--mapped-hosts-only"},
                               [&] {
                                   // Read when the delegate is made, which shows the options took
                                   // effect before the launch.
                                   caFileAtLaunch = platform::HttpSession::caFile();
                                   return delegate;
                               },
                               options);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(caFileAtLaunch, server.certificate().caFile());

    // Both names reach the server, and its certificate is trusted under
    // them; a name no mapping names reaches nothing.
    const struct {
        const char* url;
        std::optional<int> errorCode;
    } cases[] = {
        {"https://community.example.test/ping", std::nullopt},
        {"https://second.example.test/ping", std::nullopt},
        {"https://unmapped.example.test/ping", static_cast<int>(platform::URLError::cannotFindHost)},
    };
    for (const auto& [url, expectedError] : cases) {
        SCOPED_TRACE(url);
        std::mutex mutex;
        std::optional<std::string> body;
        std::optional<int> errorCode;
        bool done = false;
        // The completion may run on another thread, so each result is written under the mutex and
        // read back under it.
        platform::HttpSession::ephemeral()->send(
            platform::HttpRequest(*platform::Url::parse(url)),
            [&](std::optional<platform::Data> data, std::optional<platform::HttpResponse>,
                std::optional<platform::Error> error) {
                std::lock_guard lock(mutex);
                if (data) body = platform::utf8String(*data);
                if (error) errorCode = static_cast<int>(error->code);
                done = true;
            });
        // waitUntil polls the predicate; a false result ends this test.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(mutex);
            return done;
        }));
        std::lock_guard lock(mutex);
        // An absent error on success and the code number on failure are compared in one step.
        EXPECT_EQ(errorCode, expectedError);
        if (!expectedError) {
            EXPECT_EQ(body, "pong");
        }
    }
    // These settings are process-wide and outlive the run, so they are undone here for the tests
    // that follow.
    platform::HttpSession::setMappedHostsOnly(false);
    platform::HttpSession::removeHostMapping("community.example.test:443");
    platform::HttpSession::removeHostMapping("second.example.test:443");
    platform::HttpSession::setCAFile(previousCAFile);
}

TEST(ApplicationMainTest, AnUnknownOptionIsReportedAsUnknown) {
    ::testing::internal::CaptureStderr();
    // No --data is given; the unknown option is reported before any launch, with the hint line
    // after it.
    const int status = runMain({"--package", makePackage().string(), "--events", writeEvents("quit\n"), "--bogus"},
                               [] { return std::make_shared<LaunchDelegate>([] {}); });
    const auto errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors, "error: unknown option '--bogus'\nRun with --help for the options.\n");
}

TEST(ApplicationMainTest, BadOptionsAreSaidInTheProgramsOwnWords) {
    // Both bounds are in the program's own words: 253402300799 is the last second the message
    // allows.
    const std::string kStartTimeTakes =
        "error: --start-time takes whole seconds since 1970, from 0 to 253402300799 (the end of the year 9999), not ";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"given twice", {"--data", "a", "--data", "b"}, "error: --data is given more than once; it takes one value"},
        {"without its value", {"--data"}, "error: --data needs a value"},
        {"not a number", {"--start-time", "soon"}, kStartTimeTakes + "'soon'"},
        {"a time past the year 9999", {"--start-time", "253402300800"}, kStartTimeTakes + "'253402300800'"},
        {"beyond any number", {"--start-time", "99999999999999999999"}, kStartTimeTakes + "'99999999999999999999'"},
        {"before 1970", {"--start-time=-5"}, kStartTimeTakes + "'-5'"},
        {"a fraction", {"--start-time", "1.5"}, kStartTimeTakes + "'1.5'"},
        {"not one of its values", {"--clock", "sundial"}, "error: --clock takes manual or system, not 'sundial'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes a valid run except for its bad option, so status 2 and the message come
        // from that option alone.
        std::vector<std::string> args{"--package", makePackage().string(), "--events", writeEvents("quit\n")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStderr();
        const int status = runMain(args, [] { return std::make_shared<LaunchDelegate>([] {}); });
        const auto errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(errors, c.error + "\nRun with --help for the options.\n");
    }
}

TEST(ApplicationMainTest, StartTimesFromNineteenSeventyToTheYear9999AreTaken) {
    // The two bounds and one value between; each must start the clock at exactly that second.
    for (const char* start : {"0", "1700000000", "253402300799"}) {
        SCOPED_TRACE(start);
        std::optional<double> clockAtLaunch;
        ::testing::internal::CaptureStderr();
        const int status = runMain({"--package", makePackage().string(), "--data",
                                    (testsupport::sandboxRoot() / "data").string(), "--events",
                                    writeEvents("launch\nquit\n"), "--quiet", "--start-time", start},
                                   [&] { return std::make_shared<LaunchDelegate>([&] { clockAtLaunch = platform::now(); }); });
        const auto errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << errors;
        // Exact comparison holds: these whole numbers are below 2^53, so a double holds each of
        // them exactly.
        EXPECT_EQ(clockAtLaunch, std::stod(start));
    }
}

TEST(ApplicationMainTest, AnEventsFileThatCannotBeReadIsNamedWithItsCause) {
    const auto root = testsupport::sandboxRoot();
    const auto folder = root / "a-folder";
    std::filesystem::create_directories(folder);
    const auto unreadable = root / "unreadable.events";
    ASSERT_TRUE(platform::writeFileAtomically(unreadable, platform::dataFromString("launch\nquit\n")).has_value());
    // With no rights at all, the file exists but cannot be opened by an ordinary user.
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    struct Case {
        const char* name;
        std::filesystem::path events;
        std::string cause;
    };
    std::vector<Case> cases{
        {"a folder", folder, "it is a folder"},
        {"no such file", root / "nope.events", "there is no such file"},
        {"under a file", writeEvents("quit\n") + "/more.events", "there is no such file"},
    };
    // The superuser reads any file.
    if (::geteuid() != 0) cases.push_back({"not readable", unreadable, "permission denied"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool launched = false;
        ::testing::internal::CaptureStderr();
        const int status =
            runMain({"--package", makePackage().string(), "--data", (root / "data").string(), "--events",
                     c.events.string(), "--quiet"},
                    [&] { return std::make_shared<LaunchDelegate>([&] { launched = true; }); });
        const auto errors = ::testing::internal::GetCapturedStderr();
        // Each cause is reported with status 2, without the hint line, and before the launch.
        EXPECT_EQ(status, 2);
        EXPECT_EQ(errors, "error: cannot read the events file '" + c.events.string() + "': " + c.cause + "\n");
        EXPECT_FALSE(launched);
    }
    // Owner rights are put back so the file can be read or removed afterwards.
    std::filesystem::permissions(unreadable, std::filesystem::perms::owner_all);
}

TEST(ApplicationMainTest, HelpNamesEachOptionsValueOnceAndFitsEightyColumns) {
    ApplicationMainOptions options;
    options.addOptions = addHttpsOptions;
    // Standard output is no terminal here: the help fits 80 columns.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runMain({"--help"}, [] { return std::make_shared<LaunchDelegate>([] {}); }, options), 0);
    const auto help = ::testing::internal::GetCapturedStdout();
    // Each option shows its value name once, and a default after "=", as "manual" and
    // "1700000000".
    for (const char* shown : {"\n  --map-host FROM=TO ", "\n  --ca-file FILE ", "\n  --clock manual|system=manual",
                              "\n  --start-time SECONDS=1700000000", "\n  --mapped-hosts-only "}) {
        EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
    }
    // Value names never appear a second time with a colon, and the clock's values are not shown as
    // a brace set.
    for (const char* notShown : {"FROM=TO:", "FILE:", "{manual,system}"}) {
        EXPECT_EQ(help.find(notShown), std::string::npos) << notShown << "\n" << help;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // A word longer than a line (a path) has a line of its own.
        if (line.find(' ', line.find_first_not_of(' ')) == std::string::npos) continue;
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(ApplicationMainTest, VersionNamesThePackagesVersionAndBuild) {
    const auto package = testsupport::sandboxRoot() / "Versioned.app";
    std::filesystem::create_directories(package);
    ASSERT_TRUE(platform::PropertyList::write(
        package / "Info.plist",
        {{"CFBundleName", "TestApp"}, {"CFBundleShortVersionString", "2.3.4"}, {"CFBundleVersion", "567"}}));
    ::testing::internal::CaptureStdout();
    // The version line is "name version (build)", made from the three Info.plist keys; it needs no
    // events and no data folder.
    int status = runMain({"--package", package.string(), "--version"},
                         [] { return std::make_shared<LaunchDelegate>([] {}); });
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, "TestApp 2.3.4 (567)\n");

    ::testing::internal::CaptureStderr();
    // A package path that does not exist gives status 2 and names the missing package.
    status = runMain({"--package", (makePackage().parent_path() / "missing").string(), "--version"},
                     [] { return std::make_shared<LaunchDelegate>([] {}); });
    const auto errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(errors.starts_with("error: no app package at ")) << errors;
}

TEST(ApplicationMainTest, AnEmptyDataFolderIsRefusedBeforeAnythingIsMade) {
    const auto workingFolder = std::filesystem::current_path();
    // makePackage is called again at the run; both calls name the same folder.
    const auto scratch = makePackage().parent_path() / "working-folder";
    std::filesystem::create_directories(scratch);
    // With the working folder moved to an empty scratch folder, anything an empty --data made by a
    // relative path would land there.
    std::filesystem::current_path(scratch);
    ::testing::internal::CaptureStderr();
    bool launched = false;
    const int status = runMain({"--package", makePackage().string(), "--events", writeEvents("launch\nquit\n"), "--data", ""},
                               [&] { return std::make_shared<LaunchDelegate>([&] { launched = true; }); });
    const auto errors = ::testing::internal::GetCapturedStderr();
    // Put back right after the run, before any assert, so a failure does not leave the process in
    // the scratch folder.
    std::filesystem::current_path(workingFolder);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors, "error: --data needs a folder\n");
    EXPECT_FALSE(launched);
    EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "nothing is made in the working folder";
}

TEST(ApplicationMainTest, ADataFolderTheAppCannotUseIsNamedWithItsCauseBeforeTheLaunch) {
    const auto root = testsupport::sandboxRoot();
    const auto aFile = root / "a-file";
    ASSERT_TRUE(platform::writeFileAtomically(aFile, platform::dataFromString("")).has_value());
    // The superuser writes in any folder of an ordinary file system; sysfs
    // takes no new file from anyone.
    auto readOnly = root / "read-only";
    std::filesystem::create_directories(readOnly);
    // Read and search only: the folder can be listed but takes no new file.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The superuser ignores folder permissions, so sysfs stands in for a folder that cannot be
    // written.
    if (::geteuid() == 0) readOnly = "/sys";
    const struct {
        const char* name;
        std::filesystem::path folder;
        std::string error;
    } cases[] = {
        {"a file", aFile, "is a file\n"},
        {"under a file", aFile / "data", "cannot be created: Not a directory\n"},
        {"not writable", readOnly, "cannot be written: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool launched = false;
        ::testing::internal::CaptureStderr();
        const int status = runMain({"--package", makePackage().string(), "--events", writeEvents("launch\nquit\n"),
                                    "--quiet", "--data", c.folder.string()},
                                   [&] { return std::make_shared<LaunchDelegate>([&] { launched = true; }); });
        const auto errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        // starts_with because the cause after "cannot be written: " is the system's own text.
        EXPECT_TRUE(errors.starts_with("error: the data folder '" + c.folder.string() + "' " + c.error)) << errors;
        // Exactly one newline: the error is a single line with no hint line after it.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(launched);
    }
    // The sandbox folder is named again because readOnly may be /sys by now.
    std::filesystem::permissions(root / "read-only", std::filesystem::perms::owner_all);
}

TEST(ApplicationMainTest, BadHttpsOptionsAreBadOptions) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"mapping without =", {"--map-host", "community.example.test:443"},
         "--map-host takes FROM=TO, each host:port, not 'community.example.test:443'"},
        {"mapping without a port", {"--map-host", "community.example.test=127.0.0.1:8443"}, ""},
        {"port out of range", {"--map-host", "community.example.test:443=127.0.0.1:70000"}, ""},
        {"port not a number", {"--map-host", "community.example.test:https=127.0.0.1:8443"}, ""},
        {"empty host", {"--map-host", ":443=127.0.0.1:8443"}, ""},
        {"missing CA file", {"--ca-file", "/nonexistent/ca.pem"},
         "--ca-file takes a file it can read, not '/nonexistent/ca.pem': there is no such file"},
        {"CA file a folder", {"--ca-file", "/"}, "--ca-file takes a file it can read, not '/': it is a folder"},
    };
    const auto previousCAFile = platform::HttpSession::caFile();
    ApplicationMainOptions options;
    options.addOptions = addHttpsOptions;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--package", makePackage().string(), "--events", writeEvents("quit\n"),
                                      "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = runMain(args, [] { return std::make_shared<LaunchDelegate>([] {}); }, options);
        ::testing::internal::GetCapturedStdout();
        const auto errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << errors;
        if (!c.error.empty()) {
            EXPECT_EQ(errors, "error: " + c.error + "\nRun with --help for the options.\n");
        }
    }
    // A rejected --ca-file must leave the process-wide CA file as it was; it is still set back
    // afterwards.
    EXPECT_EQ(platform::HttpSession::caFile(), previousCAFile);
    platform::HttpSession::setCAFile(previousCAFile);
}

TEST(ApplicationMainTest, HostMappingsAreReadAsTwoHostAndPortTexts) {
    // A good mapping splits at the single "=" into two host:port texts, kept as written.
    EXPECT_EQ(parseHostMapping("a.example.test:443=127.0.0.1:8443"),
              (std::pair<std::string, std::string>{"a.example.test:443", "127.0.0.1:8443"}));
    // A bracketed IPv6 host keeps its brackets; the port is taken after them.
    EXPECT_EQ(parseHostMapping("[::1]:443=localhost:1"), (std::pair<std::string, std::string>{"[::1]:443", "localhost:1"}));
    // Refused: empty text, a missing side, a second "=", port 0 or 65536, and a host with a space
    // or a slash.
    for (const char* bad : {"", "=", "a:1=", "=b:2", "a:1=b:2=c:3", "a:0=b:2", "a b:1=c:2", "a/b:1=c:2", "a:1=b:65536"}) {
        EXPECT_EQ(parseHostMapping(bad), std::nullopt) << bad;
    }
}
