#pragma once

#include "Platform/Export.hpp"

#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

/// One event line, split into words ("double quotes" group words; \" and \\ escape).
struct PLATFORM_EXPORT EventLine {
    std::string command;
    std::vector<std::string> args;
    /// The raw text after the command and the first `n` arguments, trimmed;
    /// when that is one quoted text, its quotes removed and its escapes undone.
    std::string rest(std::size_t n = 0) const;
    /// The same with the quotes kept as written.
    std::string raw(std::size_t n = 0) const;
    std::string text;
    int number = 0;
    /// A `"` opened a text that the line does not close.
    bool unclosedQuote = false;
};

/// Drives the app from a stream of events, one per line. Each event runs on the
/// main thread; afterwards the driver lets the app settle (the main queue runs
/// until idle and background work has come back). While the next line has not
/// come, the main loop keeps running: posted work runs and, on the system
/// clock, timers fire on time. In a script, unknown commands and bad arguments
/// stop the run with the line number and a non-zero exit; typed at a terminal,
/// they are reported as "error: MESSAGE" and the session goes on.
class PLATFORM_EXPORT EventDriver {
public:
    using Result = std::expected<void, std::string>;
    using Handler = std::function<Result(const EventLine&, EventDriver&)>;
    /// Gives the next line without its newline, or none at the end of the
    /// events. Called on the driver's reading thread, one call at a time.
    using LineSource = std::function<std::optional<std::string>()>;

    struct Command {
        std::string usage;
        std::string help;
        /// Smallest and largest number of words after the command (-1: no limit).
        int minArgs = 0;
        int maxArgs = -1;
        Handler handler;
    };

    /// How run() reads its lines.
    enum class Input {
        /// A file or a pipe: the first failure ends the run.
        script,
        /// A person at a terminal: a prompt before each line, and a failure
        /// is reported without ending the session.
        typed,
    };

    EventDriver();

    /// Adds (or replaces) a command. A new driver knows the built-in commands;
    /// the areas of the platform add theirs through the EventCommandRegistry.
    void registerCommand(std::string name, Command command);
    bool hasCommand(const std::string& name) const { return commands_.count(name) != 0; }
    /// The command list for --help and `help`: the commands in groups, the
    /// ones a first session needs first, then the rest under "More".
    std::string helpText() const;
    /// Lists the commands `names` (those registered) under the heading
    /// `group` of the help, after the commands it lists already; a new
    /// heading comes after the others. The driver's own groups come first:
    /// kFirstSessionGroup, then the screen, the device, the app's life and
    /// the checks of scripts.
    void listInHelp(const std::string& group, const std::vector<std::string>& names);
    static constexpr const char* kFirstSessionGroup = "A first session";
    /// Adds a heading to the help, after the groups of commands, with its
    /// entries (a usage and its help each), such as the arguments a
    /// program's app takes: the types of its shortcuts, its addresses.
    void addHelpSection(std::string title, std::vector<std::pair<std::string, std::string>> entries);
    /// One entry of the help: the usage, indented, and its help, each broken
    /// between words (a usage between its forms first) into lines that fit
    /// `width` columns.
    static std::string helpEntry(const std::string& usage, const std::string& help, std::size_t width = 80);
    /// The help fits this many columns from now on (kept within 40 and 100).
    /// Unset, it fits the terminal standard output shows on, as wide as it
    /// is when the help is asked for, and 80 columns when there is none.
    void setHelpWidth(std::size_t columns) { helpWidth_ = columns; }
    /// The width the help fits now.
    std::size_t helpWidth() const;

    /// Runs every line of the stream (read on a thread of its own, one line at a
    /// time) on the calling thread, which must be the main thread. Returns 0
    /// when all events ran (typed: when the input ended or `quit` ran), 1 at
    /// the first failure of a script. Typed events get a "> " prompt before
    /// each line, on `out`.
    int run(std::istream& in, std::ostream& out, std::ostream& err, const std::string& sourceName,
            Input input = Input::script);
    /// The same with the lines of `source`, which shows its own prompt (a
    /// line editor at a terminal).
    int run(const LineSource& source, std::ostream& out, std::ostream& err, const std::string& sourceName,
            Input input);
    /// Runs one line (tests).
    Result execute(const std::string& line, int number = 0);

    /// Runs the main queue until idle and in-flight background work has come back
    /// (bounded by `timeoutSeconds` of real time).
    static void settle(double timeoutSeconds = 10.0);
    /// On the wall clock, after settle(): lets what an event set going in the
    /// next moment happen too (timers due within `horizonSeconds`, such as a
    /// transition's end or a short delay before a push, and the work they
    /// start), for at most `limitSeconds`, so that the next typed line finds
    /// the screen the event led to. With a manual clock time moves only with
    /// `advance`, and this does nothing.
    static void letTransitionsEnd(double horizonSeconds = 1.0, double limitSeconds = 5.0);

    /// Where `dump` and other commands print: the output given to run(), standard output before.
    std::ostream& out() { return *out_; }
    /// A file named in an event: a relative path is taken from the folder of
    /// the script being run (from the working folder for typed events).
    std::string resolvePath(const std::string& path) const;
    /// Set by the application main: launches the app at the `launch` event.
    std::function<void()> launcher;
    /// Set by a program that knows its app's screens: the screen on top and
    /// what to do there next ("the screen on top is the login screen
    /// (LoginViewController). Next: sign-in alice"), which `select-tab`
    /// adds when no tab bar is shown yet.
    std::function<std::string()> screenGuide;
    /// Set when `quit` ran.
    bool quitRequested = false;
    /// A script prints each paragraph of its comments (lines starting with
    /// '#', up to a blank line, a "#" line alone or an event) as narration
    /// before the events that follow it: a blank line, then the text with
    /// "== " before its first line and three spaces before the others.
    bool narrates = false;

    static EventLine parse(const std::string& text, int number);

    // For command handlers.
    /// A failed event with its message.
    static std::unexpected<std::string> fail(std::string message);

    /// A number an event takes: what messages call it ("a tab index"), the
    /// range it must fall in, and its unit ("seconds") when it has one.
    template <typename T>
    struct NumberArgument {
        std::string_view name;
        T least;
        T most;
        std::string_view unit = {};
        /// Said of a number below `least` instead of "NAME out of range"
        /// ("time cannot go back").
        std::string_view belowLeast = {};
    };
    /// `word`, an argument of `command` (or of its option), as a number of
    /// that kind: the word as a whole, written as C++ reads it without a sign
    /// '+' ("2", "-3"; "0.5" and "1e3" too for a double), with no blank, hex
    /// prefix or tail ("not a tab index: 0x1"). A number out of the range is
    /// refused as typed, before it is converted ("a tab index out of range:
    /// 4294967298 (select-tab takes at most 2147483647)"). Every numeric
    /// argument of the events is read here.
    template <typename T>
    static std::expected<T, std::string> number(const std::string& word, std::string_view command,
                                                const NumberArgument<T>& kind);
    /// The latest moment a run's clock may show: the end of the year 9999,
    /// in seconds since 1970 (dates past it have no common form).
    static constexpr long long kLatestTime = 253'402'300'799;
    /// Fails unless the app has launched and not terminated.
    static Result requireLaunched();

private:
    struct HelpGroup {
        std::string title;
        std::vector<std::string> names;
    };
    struct HelpSection {
        std::string title;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    void registerBuiltins();
    int runLines(const LineSource& source, std::ostream& out, std::ostream& err, const std::string& sourceName,
                 Input input, bool prompts);
    std::map<std::string, Command> commands_;
    std::ostream* out_;
    std::vector<HelpGroup> helpGroups_;
    std::vector<HelpSection> helpSections_;
    std::optional<std::size_t> helpWidth_;
    /// The folder of the script being run; empty for typed events and tests.
    std::string scriptFolder_;
};

} // namespace platform::ui
