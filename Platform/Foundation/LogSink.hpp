#pragma once

#include "Platform/Export.hpp"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { error, warning, info, debug, verbose };

PLATFORM_EXPORT std::string_view logLevelName(LogLevel level);

/// A text buffer of the calling thread, reused from line to line, so that a
/// line put together for the log allocates nothing once the buffer has grown.
/// Handed out empty; a use nested in another on the same thread (a line
/// logged while another is put together) gets another buffer of the thread,
/// or one of its own past a few levels.
class PLATFORM_EXPORT LineBuffer {
public:
    LineBuffer();
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    std::string& text() { return *text_; }

private:
    std::string* text_;
    std::string own_;
};

/// Per-component text log files in the sandbox (Library/Caches/Logs/<component>.log),
/// written through spdlog sinks. A logging thread only copies its line into
/// the file's pending lines; they reach the disk from a writer thread, on
/// flush, and when the process exits. A file that reaches kMaximumFileBytes
/// is set aside as "<component>.log.1" (replacing the one before), so a
/// component keeps its latest lines within twice that. Thread-safe.
class PLATFORM_EXPORT LogSink {
public:
    /// The size at which a component's file is set aside as "<file>.1"
    /// (replacing the one set aside before) and a new one begins.
    static constexpr std::uint64_t kMaximumFileBytes = 2 * 1024 * 1024;

    /// Appends one line for the component: time stamp, level, text.
    static void write(std::string_view component, LogLevel level, std::string_view text);
    /// The same for a text in pieces, written one after the other.
    static void write(std::string_view component, LogLevel level, std::initializer_list<std::string_view> pieces);
    /// The component's lines: those set aside ("<file>.1"), then the file's;
    /// none when it has neither.
    static std::optional<std::string> readAll(std::string_view component);
    /// The file a component's lines go to.
    static std::filesystem::path fileFor(std::string_view component);
    /// Flushes every open log file.
    static void flush();
    /// Closes every open log file (files stay on disk).
    static void closeAll();
};

} // namespace platform
