// Plays the README's typed session at a pseudo-terminal, as a person would
// type it, and checks that it goes as the README shows.
//
//   TypedSession README SCRIPTS_RUN BUILD_DIR
//
// The session is the README's first indented block that holds a line
// "$ scripts/run ARGS": the lines after it that start with "> " are typed,
// one after each prompt of the app, and every other line of the block (but
// "...") must show on the terminal, in order, each as a part of a line. The
// run is SCRIPTS_RUN --no-build --build-dir BUILD_DIR ARGS on the terminal,
// which must end with status 0 and report no failed event. Exit status 0
// when all holds; the terminal's text is printed when not.

#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr auto kStepTimeout = std::chrono::seconds(60);

struct Session {
    std::vector<std::string> arguments;
    /// The block's lines after the command: "> LINE" typed, others shown.
    std::vector<std::string> lines;
};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<Session> readSession(const std::string& readme) {
    std::ifstream in(readme);
    std::string line;
    std::optional<Session> session;
    while (std::getline(in, line)) {
        const bool indented = line.starts_with("    ");
        if (session) {
            if (!indented) {
                if (trim(line).empty()) continue;
                break;
            }
            session->lines.push_back(line.substr(4));
            continue;
        }
        if (indented && trim(line).starts_with("$ scripts/run")) {
            session.emplace();
            std::istringstream words(trim(line).substr(std::string("$ scripts/run").size()));
            for (std::string word; words >> word;) session->arguments.push_back(word);
        }
    }
    // Blank lines at the end of the block belong to no session.
    while (session && !session->lines.empty() && trim(session->lines.back()).empty()) session->lines.pop_back();
    return session;
}

/// The first line that reports a failed event ("error: message"), if any.
std::optional<std::string> failedEvent(const std::string& text) {
    static const std::regex report("(^|\n)(error: [^\n]*)");
    std::smatch match;
    if (!std::regex_search(text, match, report)) return std::nullopt;
    return match[2].str();
}

/// The terminal's text as a person reads it: no carriage returns and no
/// control sequences of the line editor.
std::string plain(const std::string& text) {
    static const std::regex controls("\x1b\\[[0-9;?]*[A-Za-z]|\x1b[=>]|\r");
    return std::regex_replace(text, controls, "");
}

class Terminal {
public:
    explicit Terminal(int fd) : fd_(fd) {}

    /// Reads until `done` holds for the text so far, or an event has failed,
    /// or the time is up, or the terminal closes. Returns whether `done` held.
    template <typename Done>
    bool readUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
        while (!done(plain(text_))) {
            if (failedEvent(plain(text_))) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd poll{fd_, POLLIN, 0};
            if (::poll(&poll, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const auto n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return done(plain(text_));
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void type(const std::string& line) {
        const std::string keys = line + "\r";
        if (::write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
    }

    std::string text() const { return plain(text_); }

private:
    int fd_;
    std::string text_;
};

/// The prompts shown so far: "> " at the start of a line.
std::size_t prompts(const std::string& text) {
    std::size_t count = text.starts_with("> ") ? 1 : 0;
    for (auto at = text.find("\n> "); at != std::string::npos; at = text.find("\n> ", at + 1)) ++count;
    return count;
}

int fail(const std::string& why, const Terminal& terminal) {
    std::cerr << "TypedSession: " << why << "\n--- the terminal showed:\n" << terminal.text() << "\n---\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: TypedSession README SCRIPTS_RUN BUILD_DIR\n";
        return 2;
    }
    const auto session = readSession(argv[1]);
    if (!session || session->lines.empty()) {
        std::cerr << "TypedSession: no \"$ scripts/run\" block with typed lines in " << argv[1] << "\n";
        return 1;
    }

    std::vector<std::string> command{argv[2], "--no-build", "--build-dir", argv[3]};
    command.insert(command.end(), session->arguments.begin(), session->arguments.end());
    int fd = -1;
    const pid_t child = ::forkpty(&fd, nullptr, nullptr, nullptr);
    if (child < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (child == 0) {
        ::setenv("TERM", "xterm", 1);
        std::vector<char*> args;
        for (auto& word : command) args.push_back(word.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::perror("execv");
        std::_Exit(127);
    }

    Terminal terminal(fd);
    std::size_t typed = 0;
    std::size_t shownFrom = 0;
    for (const auto& line : session->lines) {
        if (line.starts_with("> ")) {
            // Typed once the app asks for the line.
            if (!terminal.readUntil([&](const std::string& text) { return prompts(text) > typed; })) {
                return fail("no prompt came for \"" + line.substr(2) + "\"", terminal);
            }
            terminal.type(line.substr(2));
            ++typed;
            continue;
        }
        const auto shown = trim(line);
        if (shown.empty() || shown == "...") continue;
        std::size_t at = std::string::npos;
        if (!terminal.readUntil([&](const std::string& text) {
                at = text.find(shown, shownFrom);
                return at != std::string::npos;
            })) {
            return fail("the terminal does not show \"" + shown + "\" where the README shows it", terminal);
        }
        shownFrom = at + shown.size();
    }
    // The app ends (the session's last line is quit); the rest of its text comes in.
    terminal.readUntil([](const std::string&) { return false; });
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail("the run did not end with status 0", terminal);
    }
    if (const auto failed = failedEvent(terminal.text())) return fail("an event failed: " + *failed, terminal);
    return 0;
}
