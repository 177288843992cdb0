#include "Platform/UI/ApplicationMain.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/LineEditor.hpp"
#include "Platform/UI/Storyboard.hpp"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

namespace platform::ui {

namespace {

// Loads the main storyboard and gives the delegate its window, as the
// platform does between creating the delegate and the launch calls.
void installMainWindow(ApplicationDelegate& delegate) {
    auto name = Bundle::main()->objectForInfoDictionaryKey("UIMainStoryboardFile");
    if (!name || !name->is_string()) return;
    auto initial = Storyboard::named(name->get<std::string>())->instantiateInitialViewController();
    if (!initial) return;
    auto window = Window::create();
    window->setRootViewController(initial);
    delegate.setWindow(window);
}

// The default package: a relative path is taken from the executable's folder,
// so a program finds the package installed beside it wherever it is run from.
std::string defaultPackagePath(const std::filesystem::path& package) {
    if (package.empty() || package.is_absolute()) return package.string();
    std::error_code ignored;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return (executable.parent_path() / package).lexically_normal().string();
}

// Whether the events come from a person at a terminal: standard input, or
// the events file, is a terminal.
bool eventsAreTyped(const std::string& events) {
    if (events.empty()) return ::isatty(STDIN_FILENO) == 1;
    const int fd = ::open(events.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool typed = ::isatty(fd) == 1;
    ::close(fd);
    return typed;
}

// "NAME VERSION (BUILD)" of the app package's Info.plist: what --version
// prints.
std::string packageVersion(const std::string& package) {
    const auto bundle = Bundle::atPath(package);
    const auto text = [&bundle](const char* key, const char* fallback) {
        const auto value = bundle ? bundle->objectForInfoDictionaryKey(key) : std::nullopt;
        return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
    };
    return text("CFBundleName", "app") + " " + text("CFBundleShortVersionString", "(no version)") + " (" +
           text("CFBundleVersion", "no build") + ")";
}

bool isPackage(const std::string& package) {
    return !package.empty() && std::filesystem::is_regular_file(std::filesystem::path(package) / "Info.plist");
}

// A command line the option parser refused, said as the program says its own
// bad options: "error: WHAT", then where the options are listed.
std::string badOption(const CLI::ParseError& error) {
    const std::string what = error.what();
    const auto colon = what.find(": ");
    const auto option = colon == std::string::npos ? std::string() : what.substr(0, colon);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && option.starts_with("--")) {
        if (what.find("At Most") != std::string::npos) {
            return option + " is given more than once; it takes one value";
        }
        if (what.find("missing") != std::string::npos) return option + " needs a value";
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) && !option.empty() &&
        what.compare(colon + 2, option.size() + 1, option + " ") == 0) {
        // A check of optionCheck: "--clock: --clock takes ..."
        return what.substr(colon + 2);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        // "Could not convert: --start-time = x"
        const auto equals = what.find(" = ");
        const auto start = what.find("--");
        if (equals != std::string::npos && start != std::string::npos && start < equals) {
            return what.substr(start, equals - start) + " takes a number, not '" + what.substr(equals + 3) + "'";
        }
    }
    return what;
}

// Within 80 columns, the width of a terminal that says none.
constexpr const char* kTypedHint = "Launched. Type events: 'help' lists them, 'dump' shows the screen, 'quit' ends.\n";

// The manual clock's latest start: the last second of the year 9999, the
// last a four-digit year shows (nor does `advance` take the clock past it).
constexpr long long kLatestStartTime = EventDriver::kLatestTime;

// Why the app cannot keep its data in `folder`, in words that follow the
// folder's name; none when it can. The folder is made when it is missing,
// and a file is made in it and removed.
std::optional<std::string> dataFolderProblem(const std::filesystem::path& folder) {
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return "is a file";
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot be created: " + error.message();
    const auto probe = folder / (".write-check-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot be written: " + std::error_code(errno, std::generic_category()).message();
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

// Reads typed lines with the line editor when the events come from a
// terminal it can edit on, else from the stream.
int runTyped(EventDriver& driver, const std::string& events, std::istream& stream) {
    const std::string source = events.empty() ? "stdin" : events;
    if (auto editor = LineEditor::open(events, "> ")) {
        return driver.run([&editor] { return editor->readLine(); }, std::cout, std::cerr, source,
                          EventDriver::Input::typed);
    }
    return driver.run(stream, std::cout, std::cerr, source, EventDriver::Input::typed);
}

/// Lists the options as the event driver lists its commands: each option
/// and its help broken between words to fit the help's width.
class OptionsFormatter : public CLI::Formatter {
public:
    explicit OptionsFormatter(const EventDriver& driver) : driver_(driver) {}

    std::string make_option(const CLI::Option* option, bool positional) const override {
        return EventDriver::helpEntry(make_option_name(option, positional) + make_option_opts(option),
                                      make_option_desc(option), driver_.helpWidth());
    }

private:
    /// The application main's driver, which outlives the parser.
    const EventDriver& driver_;
};

} // namespace

std::optional<std::string> unreadableFileProblem(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "there is no such file";
    if (std::filesystem::is_directory(status)) return "it is a folder";
    if (::access(path.c_str(), R_OK) != 0) {
        auto cause = std::error_code(errno, std::generic_category()).message();
        if (!cause.empty()) cause.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(cause.front())));
        return cause;
    }
    return std::nullopt;
}

CLI::Validator optionCheck(std::string option, std::function<std::string(const std::string&)> why) {
    return CLI::Validator(
        [option = std::move(option), why = std::move(why)](std::string& value) -> std::string {
            const auto refusal = why(value);
            return refusal.empty() ? std::string() : option + " " + refusal;
        },
        "");
}

int applicationMain(int argc, char** argv,
                    const std::function<std::shared_ptr<ApplicationDelegate>()>& delegateFactory,
                    const ApplicationMainOptions& options) {
    EventDriver driver;
    EventCommandRegistry::registerAll(driver);
    if (options.registerCommands) options.registerCommands(driver);

    std::string package = defaultPackagePath(options.defaultPackage);
    std::string data = "vellicor-data";
    std::string events;
    std::string clock = "manual";
    long long startTime = 1'700'000'000;
    bool quiet = false;

    CLI::App cli{"Runs the app headless, driven by events."};
    cli.formatter(std::make_shared<OptionsFormatter>(driver));
    auto* packageOption =
        cli.add_option("--package", package, "the app package folder (holds Info.plist)")->capture_default_str();
    if (package.empty()) packageOption->required();
    cli.add_option("--data", data, "the app's data folder (its sandbox)")->capture_default_str();
    cli.add_option("--events", events, "a file of events, one per line (default: standard input)");
    auto* clockOption =
        cli.add_option("--clock", clock,
                       "manual: time moves only with 'advance'; system: the wall clock (the default for typed events)")
            ->type_name("manual|system")
            ->check(optionCheck("--clock",
                                [](const std::string& value) -> std::string {
                                    if (value == "manual" || value == "system") return {};
                                    return "takes manual or system, not '" + value + "'";
                                }))
            ->capture_default_str();
    cli.add_option("--start-time", startTime, "the manual clock's start, in seconds since 1970")
        ->type_name("SECONDS")
        ->check(optionCheck("--start-time",
                            [](const std::string& value) -> std::string {
                                long long seconds = -1;
                                const auto* end = value.data() + value.size();
                                const auto [stop, problem] = std::from_chars(value.data(), end, seconds);
                                if (problem == std::errc() && stop == end && seconds >= 0 &&
                                    seconds <= kLatestStartTime) {
                                    return {};
                                }
                                return "takes whole seconds since 1970, from 0 to " +
                                       std::to_string(kLatestStartTime) + " (the end of the year 9999), not '" +
                                       value + "'";
                            }))
        ->capture_default_str();
    cli.add_flag("--quiet", quiet, "do not echo platform console lines");
    // Answered once the options before it are read (the package among them).
    cli.set_version_flag("--version", std::function<std::string()>([] { return std::string(); }),
                         "print the app package's name, version and build, and end");
    cli.add_flag("--narrate", driver.narrates,
                 "print the comment paragraphs of the events file as narration, before the events they describe");
    if (options.addOptions) options.addOptions(cli);
    cli.footer("\n" + driver.helpText());
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ExtrasError&) {
        for (const auto& extra : cli.remaining()) std::cerr << "error: unknown option '" << extra << "'\n";
        std::cerr << "Run with --help for the options.\n";
        return 2;
    } catch (const CLI::CallForVersion&) {
        if (!isPackage(package)) {
            std::cerr << "error: no app package at '" << package << "' (a folder with an Info.plist)\n";
            return 2;
        }
        std::cout << packageVersion(package) << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        // --help ends here too, with status 0.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return cli.exit(e);
        std::cerr << "error: " << badOption(e) << "\nRun with --help for the options.\n";
        return 2;
    }

    // An empty folder name would make the working folder the sandbox.
    if (data.empty()) {
        std::cerr << "error: --data needs a folder\n";
        return 2;
    }
    if (!isPackage(package)) {
        std::cerr << "error: no app package at '" << package << "' (a folder with an Info.plist)\n";
        return 2;
    }
    std::ifstream file;
    if (!events.empty()) {
        // A folder opens as a stream that reads nothing: a run of no events.
        auto problem = unreadableFileProblem(events);
        if (!problem) {
            file.open(events);
            if (!file) problem = std::error_code(errno, std::generic_category()).message();
        }
        if (problem) {
            std::cerr << "error: cannot read the events file '" << events << "': " << *problem << "\n";
            return 2;
        }
    }
    // Last of the checks: it makes the folder when it is missing.
    if (auto problem = dataFolderProblem(data)) {
        std::cerr << "error: the data folder '" << data << "' " << *problem << "\n";
        return 2;
    }

    // A person typing events gets a running app on the wall clock; a script
    // keeps the repeatable manual clock and launches when it says so.
    const auto input = eventsAreTyped(events) ? EventDriver::Input::typed : EventDriver::Input::script;
    if (input == EventDriver::Input::typed && clockOption->count() == 0) clock = "system";

    // The TLS library sets itself up beside the app's own start, which would
    // otherwise wait for it at its first random bytes or its first request.
    // Joined on the way out, so that it never runs into the process's exit.
    std::jthread tlsSetUp(&HttpSession::prepareTls);

    Console::setMuted(quiet);
    if (clock == "manual") {
        setCurrentClock(std::make_shared<ManualClock>(static_cast<TimeInterval>(startTime)));
    } else {
        setCurrentClock(std::make_shared<SystemClock>());
    }
    MainQueue::bindToCurrentThread();
    Sandbox::setRoot(data);
    Bundle::setMainBundlePath(package);

    driver.launcher = [&delegateFactory] {
        auto& application = Application::shared();
        auto delegate = delegateFactory();
        application.setDelegate(delegate);
        if (delegate) installMainWindow(*delegate);
        application.launch();
    };

    int status = 0;
    if (input == EventDriver::Input::typed) {
        if (auto launched = driver.execute("launch"); launched) {
            EventDriver::letTransitionsEnd();
            std::cout << kTypedHint << std::flush;
        } else {
            std::cerr << "error: " << launched.error() << "\n";
        }
        status = runTyped(driver, events, events.empty() ? std::cin : file);
    } else {
        status = events.empty() ? driver.run(std::cin, std::cout, std::cerr, "stdin", input)
                                : driver.run(file, std::cout, std::cerr, events, input);
    }
    EventDriver::settle();
    // The app's objects go while the platform is still whole.
    Application::shared().reset();
    MainQueue::reset();
    BurstWriter::flushAll();
    LogSink::flush();
    return status;
}

} // namespace platform::ui
