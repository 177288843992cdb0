#pragma once

// The app program as a process of its own: VellicorApp beside the running
// program, on its default package and a data folder, reading its events from
// a pipe, its output read back, and its peak resident memory read from the
// kernel while it still runs. The app-program tests and the cold-start
// benchmark launch it this way. Header only: the benchmark links none of the
// test support.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace appprocess {

/// The folder of the running program, where the build puts VellicorApp.
inline std::filesystem::path programFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

/// The peak resident memory of a running process, in KiB (VmHWM); 0 when unknown.
inline long peakResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

/// One run of the app program. Its standard error goes nowhere. Callers
/// ignore SIGPIPE, so that an app that ends early does not end them through
/// the pipe.
class AppProcess {
public:
    /// Starts the app on `data` with `arguments` after its package, data
    /// folder and --quiet; `environment` as execve takes it (this program's
    /// when null). None when it cannot start.
    static std::unique_ptr<AppProcess> start(const std::filesystem::path& data, std::vector<std::string> arguments,
                                             char** environment = nullptr) {
        const auto folder = programFolder();
        std::vector<std::string> all{(folder / "VellicorApp").string(),
                                     "--package",
                                     (folder / "VellicorApp.package").string(),
                                     "--data",
                                     data.string(),
                                     "--quiet"};
        for (auto& argument : arguments) all.push_back(std::move(argument));
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int toApp[2];
        int fromApp[2];
        if (::pipe2(toApp, O_CLOEXEC) != 0) return nullptr;
        if (::pipe2(fromApp, O_CLOEXEC) != 0) {
            ::close(toApp[0]);
            ::close(toApp[1]);
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toApp[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromApp[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment ? environment : environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toApp[0]);
        ::close(fromApp[1]);
        if (spawned != 0) {
            ::close(toApp[1]);
            ::close(fromApp[0]);
            return nullptr;
        }
        return std::unique_ptr<AppProcess>(new AppProcess(pid, toApp[1], fromApp[0]));
    }

    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;
    ~AppProcess() {
        if (pid_ <= 0) return;
        closeInput();
        ::close(output_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    pid_t pid() const { return pid_; }
    /// What the app has printed so far.
    const std::string& output() const { return text_; }

    /// Writes events to the app; false once it no longer reads them.
    bool write(std::string_view text) {
        while (!text.empty()) {
            const auto count = ::write(input_, text.data(), text.size());
            if (count <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }

    /// Reads what the app prints until `text` is in it (true) or its output ends.
    bool readUntil(std::string_view text) {
        while (text_.find(text) == std::string::npos) {
            if (!readSome()) return false;
        }
        return true;
    }

    /// Sends "quit", reads what is left and waits for the app: its exit
    /// status, 128 + the signal's number when a signal ended it.
    int finish() {
        (void)write("quit\n");
        closeInput();
        while (readSome()) {
        }
        ::close(output_);
        int status = 0;
        const auto waited = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (waited <= 0) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    AppProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    bool readSome() {
        char buffer[4096];
        const auto count = ::read(output_, buffer, sizeof buffer);
        if (count <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
    void closeInput() {
        if (input_ < 0) return;
        ::close(input_);
        input_ = -1;
    }

    pid_t pid_;
    int input_;
    int output_;
    std::string text_;
};

} // namespace appprocess
