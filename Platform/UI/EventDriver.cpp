/*
 * Reads event lines and runs them as commands against the app. run hands a line source to
 * runLines, which pulls lines one at a time through LineReader, a thread that reads while the main
 * queue keeps running, strips a byte order mark, lets Narrator take script comments, and calls
 * execute. execute parses the line into words, looks up the command table, checks the argument
 * count, runs the handler and settles the main queue. Typed input reports an error and goes on; a
 * script stops at its first failure. The help text is built from the command table in groups,
 * wrapped to the output's width.
 */
#include "Platform/UI/EventDriver.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/HttpText.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NearestNames.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform::ui {

namespace {

// Cuts blanks, tabs and carriage returns at both ends, so a line with a Windows line ending parses
// like any other; a line of only those gives an empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

Application& app() { return Application::shared(); }

// A link a browser follows: http or https, with a host.
bool isWebLink(const Url& url) {
    // The scheme is compared without case, so "HTTPS" passes; a URL with no host or an empty one
    // does not.
    const auto scheme = url.scheme();
    if (!scheme || !url.host() || url.host()->empty()) return false;
    return httptext::equalsIgnoringCase(*scheme, "http") || httptext::equalsIgnoringCase(*scheme, "https");
}

// Every log the app and the platform wrote: the component log files and the console.
bool logsContain(const std::string& text) {
    // The console is searched first; the log sink is flushed before the files are read, so lines
    // still buffered are found. Each file in the caches' Logs folder is searched whole as bytes;
    // an unreadable file is skipped, and a missing folder gives false.
    if (Console::contains(text)) return true;
    LogSink::flush();
    const auto folder = Sandbox::cachesDirectory() / "Logs";
    auto names = FileManager::defaultManager().contentsOfDirectory(folder);
    if (!names) return false;
    for (const auto& name : *names) {
        if (auto data = readFile(folder / name)) {
            if (std::string_view(reinterpret_cast<const char*>(data->data()), data->size()).find(text) !=
                std::string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

/// Reads the byte order mark a line may begin with. An editor may begin a
/// file (or a terminal a session) with UTF-8's, and files joined keep theirs
/// at the start of a later line: it is no part of the event, and goes. One
/// of UTF-16 (either byte order) begins text this reader cannot read: it is
/// named, rather than taken for a garbled command.
std::expected<void, std::string> takeByteOrderMark(std::string& line) {
    constexpr std::string_view kUtf8 = "\xEF\xBB\xBF";
    // Only a mark at the very start is removed; one in the middle of a line stays.
    if (line.starts_with(kUtf8)) line.erase(0, kUtf8.size());
    if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF")) {
        return std::unexpected("the events are UTF-16 text (they begin with its byte order mark); save them as UTF-8");
    }
    return {};
}

/// Reads the event lines on a thread of its own, so that the main loop runs
/// (posted work, and timers on the system clock) while the next line has not
/// come. It reads one line only when asked: after `quit` or a failure nothing
/// more is taken from the source, and the thread is not blocked in a read and
/// ends at once.
class LineReader {
public:
    // The source is held by reference and must outlive the reader. The thread starts by waiting
    // for a request, so no line is read before next is first called.
    explicit LineReader(const EventDriver::LineSource& source) : source_(source), thread_([this] { readWhenAsked(); }) {}

    // closing_ is set under the lock and all waiters woken, so a thread waiting for a request
    // returns; join then waits for it to end, including any read it has already begun.
    ~LineReader() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    /// The next line, or none at the end of the stream; runs the main loop until it comes.
    std::optional<std::string> next() {
        {
            // The request is set under the lock before the notify, so the reader's wait predicate
            // cannot miss it.
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        changed_.notify_all();
        for (;;) {
            // The reader stops the loop once the line is in (see readWhenAsked).
            MainQueue::run();
            // If the loop stopped for any other reason, no line has arrived yet and the loop runs
            // again.
            std::lock_guard lock(mutex_);
            if (arrived_) {
                arrived_ = false;
                // exchange leaves line_ empty for the next request.
                return std::exchange(line_, std::nullopt);
            }
        }
    }

private:
    // Reads exactly one line per request, so nothing is read ahead of need. The line, or none at
    // the end of the stream, is stored under the lock, and a stop of the main queue is posted so
    // the run in next returns; after the end of the stream the thread ends.
    void readWhenAsked() {
        for (bool more = true; more;) {
            {
                std::unique_lock lock(mutex_);
                // The predicate makes the wait return at once if a request or closing came before
                // it, and keeps waiting after a spurious wake.
                changed_.wait(lock, [&] { return requested_ || closing_; });
                if (closing_) return;
                requested_ = false;
            }
            auto text = source_();
            more = text.has_value();
            {
                std::lock_guard lock(mutex_);
                line_ = std::move(text);
                arrived_ = true;
            }
            MainQueue::async([] { MainQueue::stop(); });
        }
    }

    const EventDriver::LineSource& source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // requested_: next wants a line the reader has not started; arrived_: line_ holds a result
    // next has not taken; closing_: the destructor has begun.
    bool requested_ = false;
    bool arrived_ = false;
    bool closing_ = false;
    std::optional<std::string> line_;
    // Last: starts once the members it reads are made.
    std::thread thread_;
};

/// The paragraphs of a script's comments, printed as narration.
class Narrator {
public:
    explicit Narrator(std::ostream& out) : out_(out) {}

    /// Takes a line of the script: a comment adds to the paragraph (a "#"
    /// line alone ends it); anything else ends it. Returns whether the line
    /// was a comment.
    bool take(const std::string& line) {
        // Lines are trimmed first, so an indented comment still counts. A non-comment line ends
        // the paragraph, and a non-blank one marks that an event ran. One space after "#" is
        // removed: "#   three" keeps "  three".
        const auto text = trim(line);
        if (!text.starts_with('#')) {
            tell();
            stepped_ = stepped_ || !text.empty();
            return false;
        }
        auto words = std::string_view(text).substr(1);
        if (words.starts_with(' ')) words.remove_prefix(1);
        // A "#" with nothing after it ends the paragraph and is still a comment.
        if (trim(words).empty()) {
            tell();
        } else {
            paragraph_.emplace_back(words);
        }
        return true;
    }

    /// Prints the paragraph taken so far, if any.
    void tell() {
        if (paragraph_.empty()) return;
        // Set apart from what came before, unless nothing could have.
        if (told_ || stepped_) out_ << "\n";
        told_ = true;
        // The first line is marked "== " and the rest indented three spaces to match: "# Log in"
        // and "# as a guest" print as "== Log in" and "   as a guest".
        for (std::size_t i = 0; i < paragraph_.size(); ++i) out_ << (i == 0 ? "== " : "   ") << paragraph_[i] << "\n";
        paragraph_.clear();
    }

private:
    std::ostream& out_;
    std::vector<std::string> paragraph_;
    bool told_ = false;
    /// An event has run, and may have printed.
    bool stepped_ = false;
};

} // namespace

// Gives the raw text after the command and n words, trimmed, with its quotes and backslashes kept.
// For `type field "a b" c`, raw(1) skips "type" and "field" and returns `"a b" c`; with n beyond
// the words it returns an empty string.
std::string EventLine::raw(std::size_t n) const {
    // Skip the command and n words of the raw text, honouring quotes.
    std::size_t pos = 0;
    auto skipWord = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        bool quoted = false;
        while (pos < text.size()) {
            const char c = text[pos];
            // A backslash skips the character after it, so an escaped quote does not toggle
            // quoting and an escaped blank does not end the word.
            if (c == '\\' && pos + 1 < text.size()) {
                pos += 2;
                continue;
            }
            if (c == '"') quoted = !quoted;
            if (!quoted && (c == ' ' || c == '\t')) break;
            ++pos;
        }
    };
    // The command is the first word, so n + 1 words are skipped.
    for (std::size_t i = 0; i < n + 1; ++i) skipWord();
    return trim(std::string_view(text).substr(std::min(pos, text.size())));
}

// Like raw, but when the remainder is one quoted text its outer quotes go and its escapes are
// undone. `tap "Save all"` gives Save all; `tap Save "all"` stays `Save "all"`; a remainder `"a"
// "b"` gives `a" "b`.
std::string EventLine::rest(std::size_t n) const {
    std::string result = raw(n);
    if (result.size() < 2 || result.front() != '"' || result.back() != '"') return result;
    // One quoted text: its escapes are undone, as in a word.
    std::string unquoted;
    for (std::size_t i = 1; i + 1 < result.size(); ++i) {
        const char c = result[i];
        // The bound keeps the closing quote from being taken as escaped: in `"a\"` the backslash
        // is kept as a character.
        if (c == '\\' && i + 2 < result.size()) {
            unquoted += result[++i];
        } else if (c == '"') {
            // Quotes of their own inside: several texts, kept as written.
            return result.substr(1, result.size() - 2);
        } else {
            unquoted += c;
        }
    }
    return unquoted;
}

// Splits the trimmed text into words at blanks and tabs outside quotes; quotes are dropped and
// only toggle quoting, and a backslash takes the next character as it is. `type name "Ann Lee"`
// gives command "type" and arguments "name" and "Ann Lee"; `tap ""` gives one empty argument,
// since a quote alone makes a word. A trailing backslash stays as a character.
EventLine EventDriver::parse(const std::string& text, int number) {
    EventLine line;
    line.text = trim(text);
    line.number = number;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        const char c = line.text[i];
        if (c == '\\' && i + 1 < line.text.size()) {
            word += line.text[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    // An odd number of unescaped quotes leaves quoted set; execute rejects such a line.
    line.unclosedQuote = quoted;
    if (!words.empty()) {
        line.command = words.front();
        line.args.assign(words.begin() + 1, words.end());
    }
    return line;
}

std::unexpected<std::string> EventDriver::fail(std::string message) { return std::unexpected(std::move(message)); }

// Reads word as a T within kind's bounds, or fails with a message naming the command. The whole
// word must be read; a result too big for T is no parse error but is sorted below or above. With
// kTabIndex, "-1" fails as "a tab index out of range: -1 (select-tab takes 0 or more)", and "x" as
// "not a tab index: x".
template <typename T>
std::expected<T, std::string> EventDriver::number(const std::string& word, std::string_view command,
                                                  const NumberArgument<T>& kind) {
    // std::from_chars reads no '+', blank or hex prefix: such a word stops
    // it before its end, as any other tail does.
    T value{};
    const auto* end = word.data() + word.size();
    const auto [stop, problem] = std::from_chars(word.data(), end, value);
    const bool outOfType = problem == std::errc::result_out_of_range;
    if (stop != end || (problem != std::errc() && !outOfType)) return fail("not " + std::string(kind.name) + ": " + word);
    bool below = false, above = false;
    if constexpr (std::is_floating_point_v<T>) {
        // Past a double's reach: too large, or too near zero to hold (then
        // it is taken as the nearest value a double holds).
        const double reach = outOfType ? std::strtod(word.c_str(), nullptr) : value;
        // from_chars accepts "inf" and "nan"; they fail here as not a number.
        if (!std::isfinite(value)) return fail("not " + std::string(kind.name) + ": " + word); // inf, nan
        // An overflow reads as an infinity and is placed by its sign; an underflow reads as a
        // value near zero, checked against the bounds like any other.
        below = std::isinf(reach) ? reach < 0 : reach < kind.least;
        above = std::isinf(reach) ? reach > 0 : reach > kind.most;
        if (outOfType && !below && !above) value = static_cast<T>(reach);
    } else {
        // For integers out of T's range only the sign is known: a leading '-' is below, anything
        // else above.
        below = outOfType ? word.starts_with('-') : value < kind.least;
        above = outOfType ? !word.starts_with('-') : value > kind.most;
    }
    const auto numberText = [](T bound) {
        if constexpr (std::is_floating_point_v<T>) {
            return dumpNumber(bound);
        } else {
            return std::to_string(bound);
        }
    };
    const std::string unit = kind.unit.empty() ? "" : " " + std::string(kind.unit);
    if (below) {
        // belowLeast replaces the default head: kSeconds sets it, so "-5" for advance begins "time
        // cannot go back: -5".
        const auto head = kind.belowLeast.empty() ? std::string(kind.name) + " out of range" : std::string(kind.belowLeast);
        return fail(head + ": " + word + " (" + std::string(command) + " takes " + numberText(kind.least) + unit +
                    " or more)");
    }
    if (above) {
        return fail(std::string(kind.name) + " out of range: " + word + " (" + std::string(command) + " takes at most " +
                    numberText(kind.most) + unit + ")");
    }
    return value;
}

// The template is defined in this file, so only these three types can be used from other files.
template PLATFORM_EXPORT std::expected<int, std::string>
EventDriver::number<int>(const std::string&, std::string_view, const NumberArgument<int>&);
template PLATFORM_EXPORT std::expected<long, std::string>
EventDriver::number<long>(const std::string&, std::string_view, const NumberArgument<long>&);
template PLATFORM_EXPORT std::expected<double, std::string>
EventDriver::number<double>(const std::string&, std::string_view, const NumberArgument<double>&);

namespace {

/// The help's width when no terminal tells it, and the bounds of any width:
/// wider lines are hard to follow, and below the least a usage's words no
/// longer fit beside the indent.
constexpr std::size_t kDefaultHelpWidth = 80;
constexpr std::size_t kLeastHelpWidth = 40;
constexpr std::size_t kMostHelpWidth = 100;
/// Where an entry's help starts, at a width of 80 columns or more; a
/// narrower help starts it further left.
constexpr std::size_t kHelpColumn = 36;

/// The columns of the terminal standard output shows on, if it is one.
std::optional<std::size_t> terminalColumns() {
    // None when standard output is not a terminal, the size query fails, or it reports zero
    // columns.
    winsize size{};
    if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

/// `text` in lines of at most `width` characters, broken at blanks (a word
/// longer than the width has a line of its own).
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
    // Words are split at single spaces, so runs of spaces collapse; a word is never split. "a bb
    // ccc" at width 4 gives "a bb" and "ccc".
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find(' ', at), text.size());
        const auto word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

/// A usage in lines of at most `width` characters: broken where one form of
/// it ends (" | "), and within a form at blanks; each line after the first
/// starts with "| " when it starts a form.
std::vector<std::string> wrappedUsage(const std::string& usage, std::size_t width) {
    // Forms are joined on one line while they fit; a form that does not fit starts a new line and
    // is wrapped at blanks, and its last part stays open for the next form. "on | off" at width 20
    // stays one line.
    std::vector<std::string> forms;
    for (std::size_t at = 0;;) {
        const auto end = usage.find(" | ", at);
        forms.push_back(usage.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 3;
    }
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const auto form = i == 0 ? forms[i] : "| " + forms[i];
        if (!line.empty() && line.size() + 1 + form.size() <= width) {
            line += " " + form;
            continue;
        }
        if (!line.empty()) lines.push_back(std::exchange(line, {}));
        for (auto& part : wrapped(form, width)) {
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            line = std::move(part);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

// The help column shrinks with a narrower width: at 60 it is 60 × 36 / 80 = 27, at 80 or more 36.
// A usage on one line shorter than column − 2 has the first help line beside it: "dump" at width
// 80 is padded with 36 − 2 − 4 = 30 blanks so its help starts at column 36.
std::string EventDriver::helpEntry(const std::string& usage, const std::string& help, std::size_t width) {
    width = std::clamp(width, kLeastHelpWidth, kMostHelpWidth);
    const auto column = std::min(kHelpColumn, width * kHelpColumn / kDefaultHelpWidth);
    std::string text;
    // Lines after the first are indented further: all fit that width.
    const auto usageLines = wrappedUsage(usage, width - 6);
    for (std::size_t i = 0; i < usageLines.size(); ++i) text += (i == 0 ? "  " : "      ") + usageLines[i] + "\n";
    // Help lines take the width right of the column: 44 characters at width 80.
    auto helpLines = wrapped(help, width - column);
    // A short usage has its help beside it.
    if (usageLines.size() == 1 && usageLines[0].size() < column - 2 && !helpLines.empty()) {
        text.pop_back();
        text += std::string(column - 2 - usageLines[0].size(), ' ') + helpLines.front() + "\n";
        helpLines.erase(helpLines.begin());
    }
    for (const auto& line : helpLines) text += std::string(column, ' ') + line + "\n";
    return text;
}

// An explicit helpWidth_ wins, then the terminal's columns, then 80; the result is clamped to 40
// through 100.
std::size_t EventDriver::helpWidth() const {
    return std::clamp(helpWidth_.value_or(terminalColumns().value_or(kDefaultHelpWidth)), kLeastHelpWidth,
                      kMostHelpWidth);
}

// Sections print after the command groups; their entries are usage and help pairs, not commands.
void EventDriver::addHelpSection(std::string title, std::vector<std::pair<std::string, std::string>> entries) {
    helpSections_.push_back({std::move(title), std::move(entries)});
}

// Fails before launch and after termination.
EventDriver::Result EventDriver::requireLaunched() {
    auto& application = Application::shared();
    if (!application.hasLaunched()) return fail("the app has not launched yet (add a 'launch' event first)");
    if (application.hasTerminated()) return fail("the app has terminated");
    return {};
}

// The groups set the order help lists commands in; a name with no registered command is left out
// when help is printed. The built-in commands are registered last.
EventDriver::EventDriver()
    : out_(&std::cout),
      helpGroups_{
          {kFirstSessionGroup, {"help", "dump", "tap", "type", "quit"}},
          {"The screen", {"select-tab", "long-press", "pan", "scroll", "swipe-down", "keyboard", "rotate", "size-class"}},
          {"Links, shortcuts and notifications",
           {"open-url", "universal-link", "shortcut", "push", "badge", "mkt", "sp", "open-answer",
            "universal-link-host", "opened-urls"}},
          {"Time and the device",
           {"advance", "network", "telephony", "storefront", "os-version", "biometry", "passcode", "auth",
            "permission", "camera", "mail", "bgtask", "memory-warning", "dev-support"}},
          {"The app's life", {"launch", "foreground", "background", "active", "resign", "terminate"}},
          {"Pages in web views", {"page"}},
          {"Checks (in scripts)", {"expect", "expect-not", "expect-log"}},
      } {
    registerBuiltins();
}

// A second command of the same name replaces the first.
void EventDriver::registerCommand(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

// A new group is added after the others. Listing "dump" under a new group takes it out of the
// first group.
void EventDriver::listInHelp(const std::string& group, const std::vector<std::string>& names) {
    auto found = std::find_if(helpGroups_.begin(), helpGroups_.end(),
                              [&](const HelpGroup& candidate) { return candidate.title == group; });
    if (found == helpGroups_.end()) found = helpGroups_.insert(helpGroups_.end(), HelpGroup{group, {}});
    for (const auto& name : names) {
        // A command is listed once, in the group it was last given.
        for (auto& other : helpGroups_) std::erase(other.names, name);
        found->names.push_back(name);
    }
}

// Groups print in order, each headed only if one of its names is registered; then the extra
// sections; then, under "More:", the registered commands no group names, in the table's order.
std::string EventDriver::helpText() const {
    std::ostringstream text;
    const auto width = helpWidth();
    for (const auto& line : wrapped("Event commands (one per line; '#' starts a comment; \"quotes\" group words):", width)) {
        text << line << "\n";
    }
    auto list = [&](const std::string& usage, const std::string& help) { text << helpEntry(usage, help, width); };
    auto listCommand = [&](const std::string& name, const Command& command) {
        list(name + (command.usage.empty() ? "" : " " + command.usage), command.help);
    };
    std::set<std::string> listed;
    for (const auto& group : helpGroups_) {
        bool headed = false;
        for (const auto& name : group.names) {
            const auto command = commands_.find(name);
            if (command == commands_.end()) continue;
            if (!headed) text << "\n" << group.title << ":\n";
            headed = true;
            listCommand(name, command->second);
            listed.insert(name);
        }
    }
    for (const auto& section : helpSections_) {
        text << "\n" << section.title << ":\n";
        for (const auto& [usage, help] : section.entries) list(usage, help);
    }
    bool headed = false;
    for (const auto& [name, command] : commands_) {
        if (listed.contains(name)) continue;
        if (!headed) text << "\nMore:\n";
        headed = true;
        listCommand(name, command);
    }
    return text.str();
}

// Waits until no background activity is in flight or the timeout passes, drains posted work, lays
// out every visible window, and drains again for work the layout posted.
void EventDriver::settle(double timeoutSeconds) {
    MainQueue::runUntil([] { return BackgroundActivity::inFlight() == 0; }, timeoutSeconds);
    MainQueue::runUntilIdle();
    // The layout pass that ends a turn of the platform's run loop.
    for (const auto& window : Window::visibleWindows()) window->layoutIfNeeded();
    MainQueue::runUntilIdle();
}

// Does nothing on a manual clock. On the wall clock it keeps running the main queue while a timer
// is due within horizonSeconds of now, for at most limitSeconds: with a horizon of 0.5, a timer
// due 0.3 seconds ahead keeps the loop going and one due 2 seconds ahead does not.
void EventDriver::letTransitionsEnd(double horizonSeconds, double limitSeconds) {
    if (currentManualClock()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(limitSeconds));
    auto secondsLeft = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    auto timerSoon = [horizonSeconds] {
        TimeInterval due = 0;
        return MainQueue::nextTimerDue(due) && due <= now() + horizonSeconds;
    };
    while (timerSoon() && secondsLeft() > 0) {
        MainQueue::runUntil([&] { return !timerSoon() && BackgroundActivity::inFlight() == 0; }, secondsLeft());
        settle(std::max(0.0, secondsLeft()));
    }
}

EventDriver::Result EventDriver::execute(const std::string& text, int number) {
    const EventLine line = parse(text, number);
    // Blank lines and comments do nothing; a script's comments reach here only when no narrator
    // takes them.
    if (line.command.empty() || line.command.front() == '#') return {};
    if (line.unclosedQuote) return fail("a quote is not closed: " + line.text);
    auto it = commands_.find(line.command);
    if (it == commands_.end() && line.command.starts_with('>')) {
        // A line copied with the prompt before it.
        const auto event = trim(std::string_view(line.text).substr(std::min(line.text.find_first_not_of('>'), line.text.size())));
        return fail("'>' is the prompt, no part of an event" +
                    (event.empty() ? std::string() : ": type the event alone, '" + event + "'"));
    }
    if (it == commands_.end()) {
        // A command typed in another case, or a letter or two off, is named.
        NearestNames nearest(line.command);
        for (const auto& [name, command] : commands_) nearest.consider(name);
        const auto hint = nearest.didYouMean([](const std::string& name) { return "'" + name + "'"; });
        return fail("unknown command '" + line.command + "'" + (hint.empty() ? " ('help' lists the commands)" : hint));
    }
    const auto& command = it->second;
    const int count = static_cast<int>(line.args.size());
    // A negative maxArgs means no upper bound.
    if (count < command.minArgs || (command.maxArgs >= 0 && count > command.maxArgs)) {
        return fail("usage: " + line.command + (command.usage.empty() ? "" : " " + command.usage));
    }
    auto result = command.handler(line, *this);
    // The main queue settles only after a handler succeeds.
    if (result) settle();
    return result;
}

int EventDriver::run(std::istream& in, std::ostream& out, std::ostream& err, const std::string& sourceName,
                     Input input) {
    // A stream tied to an output (standard input is, to standard output)
    // would flush that output from the reading thread while the main thread
    // writes to it; it is untied for the run, and the driver flushes instead.
    std::ostream* const tied = in.tie(nullptr);
    const LineSource source = [&in]() -> std::optional<std::string> {
        std::string text;
        if (!std::getline(in, text)) return std::nullopt;
        return text;
    };
    // Only typed input from a stream prompts.
    const int status = runLines(source, out, err, sourceName, input, input == Input::typed);
    in.tie(tied);
    return status;
}

int EventDriver::run(const LineSource& source, std::ostream& out, std::ostream& err, const std::string& sourceName,
                     Input input) {
    // A line source never prompts.
    return runLines(source, out, err, sourceName, input, false);
}

int EventDriver::runLines(const LineSource& source, std::ostream& out, std::ostream& err,
                          const std::string& sourceName, Input input, bool prompts) {
    out_ = &out;
    // Script paths are resolved against the script's folder only when sourceName names a regular
    // file; otherwise scriptFolder_ stays empty.
    scriptFolder_.clear();
    if (input == Input::script) {
        const std::filesystem::path source(sourceName);
        if (std::filesystem::is_regular_file(source)) scriptFolder_ = source.parent_path().string();
    }
    std::optional<Narrator> narrator;
    if (narrates && input == Input::script) narrator.emplace(out);
    LineReader reader(source);
    int number = 0;
    // quitRequested is checked before each read, so no line is read after quit.
    while (!quitRequested) {
        if (prompts) out << "> " << std::flush;
        auto text = reader.next();
        if (!text) break;
        // The count includes blank and comment lines, so an error names the line's place in the
        // source.
        ++number;
        // A byte order mark error skips narration and execution and is reported like a failed
        // event.
        auto result = takeByteOrderMark(*text);
        if (result && narrator && narrator->take(*text)) continue;
        if (result) result = execute(*text, number);
        // Timers due soon on the wall clock run out before the next prompt.
        if (result && input == Input::typed) letTransitionsEnd();
        // What the event printed shows before the next line is awaited.
        out.flush();
        if (!result) {
            // A person at a terminal knows which line it was: the one just typed.
            if (input == Input::typed) {
                err << "error: " << result.error() << "\n";
                err.flush();
                continue;
            }
            // A script stops at its first failure, reported as "source:line: message", and the run
            // returns 1.
            err << sourceName << ":" << number << ": " << result.error() << "\n";
            return 1;
        }
    }
    // A paragraph of comments at the end of the script is still printed.
    if (narrator) narrator->tell();
    return 0;
}

std::string EventDriver::resolvePath(const std::string& path) const {
    const std::filesystem::path given(path);
    // Absolute paths and runs without a script folder keep the path. In a script at
    // "tests/a.events", "pics/x.png" becomes "tests/pics/x.png".
    if (given.is_absolute() || scriptFolder_.empty()) return path;
    return (std::filesystem::path(scriptFolder_) / given).string();
}

namespace {

/// The numbers the driver's own commands take.
constexpr EventDriver::NumberArgument<int> kTabIndex{"a tab index", 0, std::numeric_limits<int>::max()};
// The most is kLatestTime; a negative number fails with the belowLeast text rather than "out of
// range".
constexpr EventDriver::NumberArgument<double> kSeconds{"a number of seconds", 0,
                                                       static_cast<double>(EventDriver::kLatestTime), "seconds",
                                                       "time cannot go back"};

} // namespace

void EventDriver::registerBuiltins() {
    // Builds a command of no arguments that fails unless the app has launched and not terminated,
    // then runs action.
    auto lifecycle = [](std::string help, std::function<void()> action) {
        return Command{"", std::move(help), 0, 0, [action = std::move(action)](const EventLine&, EventDriver&) -> Result {
                           if (auto ok = requireLaunched(); !ok) return ok;
                           action();
                           return {};
                       }};
    };

    registerCommand("launch", Command{"", "launch the app (events before it set up the device)", 0, 0,
                                      [](const EventLine&, EventDriver& driver) -> Result {
                                          // launch refuses after termination, a second time, and
                                          // when no launcher is set.
                                          if (app().hasTerminated()) {
                                              return fail("the app has terminated and does not launch again in "
                                                          "this run: 'quit' ends it (a new run on the same data "
                                                          "folder is a relaunch)");
                                          }
                                          if (app().hasLaunched()) return fail("the app has already launched");
                                          if (!driver.launcher) return fail("nothing to launch");
                                          driver.launcher();
                                          return {};
                                      }});
    registerCommand("foreground", lifecycle("return from the background", [] { app().enterForeground(); }));
    registerCommand("background", lifecycle("go to the background", [] { app().enterBackground(); }));
    registerCommand("active", lifecycle("become active", [] { app().becomeActive(); }));
    registerCommand("resign", lifecycle("resign active (e.g. an incoming call)", [] { app().resignActive(); }));
    registerCommand("terminate", lifecycle("terminate the app", [] { app().terminate(); }));

    registerCommand("open-url", Command{"URL", "open a URL of the app's scheme", 1, 1,
                                        [](const EventLine& line, EventDriver& driver) -> Result {
                                            // The URL is checked before the launch state, so a
                                            // malformed one is reported even before launch.
                                            auto url = Url::parse(line.args[0]);
                                            if (!url || !url->scheme()) {
                                                return fail("not a URL with a scheme: " + line.args[0]);
                                            }
                                            if (auto ok = requireLaunched(); !ok) return ok;
                                            const bool handled = app().openURL(*url);
                                            driver.out() << "open-url: " << (handled ? "handled" : "not handled") << "\n";
                                            return {};
                                        }});
    registerCommand("universal-link", Command{"URL", "continue a web-browsing activity (a universal link)", 1, 1,
                                              [](const EventLine& line, EventDriver& driver) -> Result {
                                                  auto url = Url::parse(line.args[0]);
                                                  if (!url || !isWebLink(*url)) {
                                                      return fail("not an http or https URL with a host: " +
                                                                  line.args[0]);
                                                  }
                                                  if (auto ok = requireLaunched(); !ok) return ok;
                                                  const bool handled = app().continueUserActivity(
                                                      UserActivity{kUserActivityTypeBrowsingWeb, *url, {}});
                                                  driver.out() << "universal-link: "
                                                               << (handled ? "handled" : "not handled") << "\n";
                                                  return {};
                                              }});
    registerCommand("shortcut", Command{"TYPE", "perform a home-screen quick action of that type", 1, 1,
                                        [](const EventLine& line, EventDriver& driver) -> Result {
                                            if (auto ok = requireLaunched(); !ok) return ok;
                                            // An item published with the same type replaces the
                                            // plain one made from the word, the last match
                                            // winning; no answer at all prints "no answer".
                                            ShortcutItem item{line.args[0], line.args[0], {}, {}, {}};
                                            for (const auto& published : app().shortcutItems) {
                                                if (published.type == line.args[0]) item = published;
                                            }
                                            auto answer = app().performShortcut(item);
                                            driver.out() << "shortcut: "
                                                         << (!answer ? "no answer" : *answer ? "handled" : "not handled")
                                                         << "\n";
                                            return {};
                                        }});
    registerCommand("keyboard", Command{"show|hide", "show or hide the software keyboard", 1, 1,
                                        [](const EventLine& line, EventDriver&) -> Result {
                                            // keyboard, network and dump need no launched app.
                                            if (line.args[0] == "show") app().showKeyboard();
                                            else if (line.args[0] == "hide") app().hideKeyboard();
                                            else return fail("usage: keyboard show|hide");
                                            return {};
                                        }});

    registerCommand("tap", Command{"ID-OR-LABEL", "tap a view, bar button or alert action", 1, -1,
                                   [](const EventLine& line, EventDriver&) -> Result {
                                       if (auto ok = requireLaunched(); !ok) return ok;
                                       // rest takes every word after the command, so "tap Save
                                       // all" taps "Save all" without quotes.
                                       return ScreenDump::tap(line.rest());
                                   }});
    registerCommand("long-press", Command{"ID", "long-press a view", 1, -1,
                                          [](const EventLine& line, EventDriver&) -> Result {
                                              if (auto ok = requireLaunched(); !ok) return ok;
                                              return ScreenDump::longPress(line.rest());
                                          }});
    registerCommand("type", Command{"ID TEXT", "type text into a text field or text view", 2, -1,
                                    [](const EventLine& line, EventDriver&) -> Result {
                                        if (auto ok = requireLaunched(); !ok) return ok;
                                        // The first word names the field, the rest of the line is
                                        // the text.
                                        return ScreenDump::type(line.args[0], line.rest(1));
                                    }});
    registerCommand("select-tab", Command{"N", "tap the tab at index N (0 first) of the tab bar", 1, 1,
                                          [](const EventLine& line, EventDriver& driver) -> Result {
                                              // The index is checked before the launch state.
                                              const auto index = number(line.args[0], line.command, kTabIndex);
                                              if (!index) return fail(index.error());
                                              if (auto ok = requireLaunched(); !ok) return ok;
                                              return ScreenDump::selectTab(*index, driver.screenGuide);
                                          }});
    registerCommand("advance", Command{"SECONDS", "let time pass on the clock, firing timers", 1, 1,
                                       [](const EventLine& line, EventDriver&) -> Result {
                                           const auto seconds = number(line.args[0], line.command, kSeconds);
                                           if (!seconds) return fail(seconds.error());
                                           // left is negative once the clock is past kLatestTime;
                                           // the message then shows 0.
                                           const double left = static_cast<double>(kLatestTime) - now();
                                           if (*seconds > left) {
                                               return fail("advance " + line.args[0] +
                                                           ": the clock would pass the end of the year 9999 (" +
                                                           dumpNumber(std::max(left, 0.0)) + " seconds are left)");
                                           }
                                           if (currentManualClock()) {
                                               MainQueue::advance(*seconds);
                                               return {};
                                           }
                                           // On the wall clock it waits, a day at most at a time: a
                                           // wait's deadline is kept in nanoseconds.
                                           constexpr double kDay = 24 * 60 * 60;
                                           // 90000 seconds wait 86400 and then 3600.
                                           for (double waited = 0; waited < *seconds; waited += kDay) {
                                               MainQueue::runUntil([] { return false; }, std::min(kDay, *seconds - waited));
                                           }
                                           return {};
                                       }});
    registerCommand("network", Command{"on|off", "connect or disconnect the device", 1, 1,
                                       [](const EventLine& line, EventDriver&) -> Result {
                                           if (line.args[0] == "on") Reachability::setOffline(false);
                                           else if (line.args[0] == "off") Reachability::setOffline(true);
                                           else return fail("usage: network on|off");
                                           return {};
                                       }});
    registerCommand("dump", Command{"", "print the screen", 0, 0, [](const EventLine&, EventDriver& driver) -> Result {
                                        driver.out() << ScreenDump::render();
                                        return {};
                                    }});
    registerCommand("expect", Command{"TEXT", "fail unless the screen shows TEXT", 1, -1,
                                      [](const EventLine& line, EventDriver&) -> Result {
                                          const auto text = line.rest();
                                          const auto screen = ScreenDump::render();
                                          // A plain substring search of the rendered screen; a
                                          // failure quotes the whole screen.
                                          if (screen.find(text) == std::string::npos) {
                                              return fail("expected the screen to show \"" + text + "\"; the screen is:\n" +
                                                          screen);
                                          }
                                          return {};
                                      }});
    registerCommand("expect-not", Command{"TEXT", "fail if the screen shows TEXT", 1, -1,
                                          [](const EventLine& line, EventDriver&) -> Result {
                                              const auto text = line.rest();
                                              const auto screen = ScreenDump::render();
                                              if (screen.find(text) != std::string::npos) {
                                                  return fail("expected the screen not to show \"" + text +
                                                              "\"; the screen is:\n" + screen);
                                              }
                                              return {};
                                          }});
    registerCommand("expect-log", Command{"TEXT", "fail unless a log line holds TEXT", 1, -1,
                                          [](const EventLine& line, EventDriver&) -> Result {
                                              const auto text = line.rest();
                                              if (!logsContain(text)) return fail("no log line holds \"" + text + "\"");
                                              return {};
                                          }});
    registerCommand("help", Command{"", "list the event commands", 0, 0,
                                    [](const EventLine&, EventDriver& driver) -> Result {
                                        driver.out() << driver.helpText();
                                        return {};
                                    }});
    registerCommand("quit", Command{"", "stop reading events", 0, 0, [](const EventLine&, EventDriver& driver) -> Result {
                                        // The loop in runLines sees the flag before reading the
                                        // next line.
                                        driver.quitRequested = true;
                                        return {};
                                    }});
}

} // namespace platform::ui
