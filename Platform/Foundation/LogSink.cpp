#include "Platform/Foundation/LogSink.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

#include <spdlog/sinks/base_sink.h>
// The library is built with its sinks instantiated for its own mutexes only;
// the file sink below takes another.
#include <spdlog/sinks/base_sink-inl.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view levelName(LogLevel level) {
    switch (level) {
    case LogLevel::error: return "ERROR";
    case LogLevel::warning: return "WARNING";
    case LogLevel::info: return "INFO";
    case LogLevel::debug: return "DEBUG";
    case LogLevel::verbose: return "VERBOSE";
    }
    return "INFO";
}

/// The longest level name, for the room a line's head needs.
constexpr std::size_t kLongestLevelName =
    std::max({levelName(LogLevel::error).size(), levelName(LogLevel::warning).size(), levelName(LogLevel::info).size(),
              levelName(LogLevel::debug).size(), levelName(LogLevel::verbose).size()});

} // namespace

std::string_view logLevelName(LogLevel level) { return levelName(level); }

namespace {

/// A lock for a log file, held only to copy one complete line into the
/// file's buffer. A thread that finds it taken spins (then yields) instead of
/// sleeping: with many lines logged at once from several threads, a sleep
/// and a wake-up per line would cost many times the copy.
class LineLock {
public:
    void lock() {
        int spins = 0;
        while (locked_.exchange(true, std::memory_order_acquire)) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++spins < kSpinsBeforeYield) {
                    pause();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static constexpr int kSpinsBeforeYield = 256;
    std::atomic<bool> locked_ = false;
};

class LineFileSink;

/// Writes the blocks of lines that log files hand over, on a thread of its
/// own, so that a thread logging a line never waits for the disk. Blocks are
/// written in the order they are handed over; made on first use, it runs for
/// the life of the process.
class BlockWriter {
public:
    static BlockWriter& shared() {
        static auto* writer = new BlockWriter;
        return *writer;
    }

    /// Queues the file's pending lines for writing. The writer is woken only
    /// from a long sleep: while lines keep coming it looks for blocks every
    /// few milliseconds, and the logging thread makes no system call.
    void handOver(std::shared_ptr<LineFileSink> file) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(file));
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
            wake = asleep_;
        }
        if (wake) wake_.notify_one();
    }

private:
    static constexpr std::chrono::milliseconds kLookAgain{2};

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<LineFileSink>> queue_;
    bool started_ = false;
    /// Whether the writer waits to be woken (rather than to look again).
    bool asleep_ = false;
};

/// What a read of a component's files found.
struct LogFilesRead {
    std::optional<std::string> text;
    /// "<file>.1", past the bound, set aside unread.
    std::optional<SetAsideFile> setAside;
};

/// Appends each line, already complete, to its file. A line is copied into
/// the file's pending block under a short lock; a full block goes to the
/// block writer, and every flush writes what is pending on the flushing
/// thread, so the logging thread itself never writes to the disk.
class LineFileSink final : public spdlog::sinks::base_sink<LineLock>,
                           public std::enable_shared_from_this<LineFileSink> {
public:
    explicit LineFileSink(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {
        if (fd_ < 0) spdlog::throw_spdlog_ex("Failed opening file " + path + " for writing", errno);
        struct stat status {};
        if (::fstat(fd_, &status) == 0) fileBytes_ = static_cast<std::uint64_t>(status.st_size);
        pending_.reserve(kBlockSize + kBlockSize / 4);
    }
    ~LineFileSink() override {
        writePending();
        ::close(fd_);
    }
    LineFileSink(const LineFileSink&) = delete;
    LineFileSink& operator=(const LineFileSink&) = delete;

    /// Appends one line, `head` then `pieces`, copied straight into the
    /// pending block: no message record, clock read or pattern of the
    /// logging library on the way.
    void append(std::string_view head, std::initializer_list<std::string_view> pieces) {
        bool full = false;
        bool overfull = false;
        {
            std::lock_guard lock(mutex_);
            pending_.append(head);
            for (const auto piece : pieces) pending_.append(piece);
            pending_.push_back('\n');
            full = pending_.size() >= kBlockSize && !handedOver_;
            if (full) handedOver_ = true;
            overfull = pending_.size() >= kMaximumPending;
        }
        if (full) BlockWriter::shared().handOver(shared_from_this());
        // The writer cannot keep up: this thread writes, rather than let the
        // pending lines grow without bound.
        if (overfull) writePending();
    }

    /// Writes every line appended so far to the file, after any block the
    /// writer is writing.
    void writePending() {
        std::lock_guard fileLock(fileMutex_);
        writePendingLocked();
    }

    const std::string& path() const { return path_; }

    /// The lines set aside and those of the file, every line appended so far
    /// included; none when neither file can be read.
    LogFilesRead readFiles() {
        std::lock_guard fileLock(fileMutex_);
        writePendingLocked();
        return readLogFiles(path_);
    }

    /// "<file>.1", where a file's older lines are set aside.
    static std::string setAsidePath(const std::string& path) { return path + ".1"; }

    /// The lines of "<file>.1" then those of the file; none when neither is
    /// readable. "<file>.1" is read within kMaximumReadBytes: past it, it is
    /// no file the sink made and is set aside (readKeptFile). The file
    /// itself is read whole: the sink sets it aside at its next line once it
    /// is past the bound (an earlier run's file among them), and readers
    /// want its newest lines.
    static LogFilesRead readLogFiles(const std::string& path) {
        LogFilesRead read;
        std::optional<Data> older;
        if (auto kept = readKeptFile(setAsidePath(path), kMaximumReadBytes)) {
            if (kept->setAside) {
                read.setAside = kept->setAside;
            } else {
                older = std::move(kept->data);
            }
        }
        const auto current = readFile(path);
        if (!older && !current) return read;
        std::string text;
        text.reserve((older ? older->size() : 0) + (current ? current->size() : 0));
        if (older) text.append(older->begin(), older->end());
        if (current) text.append(current->begin(), current->end());
        read.text = std::move(text);
        return read;
    }

private:
    /// writePending() with the file lock held.
    void writePendingLocked() {
        {
            std::lock_guard lock(mutex_);
            writing_.swap(pending_);
            handedOver_ = false;
        }
        // Lines pile up while the writer waits for a busy machine: they go
        // to the file in whole lines up to its bound, set aside each time the
        // file reaches it, so that neither file grows past the bound by more
        // than a line.
        std::string_view lines(writing_);
        while (!lines.empty()) {
            const auto room = LogSink::kMaximumFileBytes - std::min<std::uint64_t>(fileBytes_, LogSink::kMaximumFileBytes);
            auto end = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(room));
            if (end < lines.size()) {
                const auto lineEnd = lines.find('\n', end == 0 ? 0 : end - 1);
                end = lineEnd == std::string_view::npos ? lines.size() : lineEnd + 1;
            }
            if (!writeAll(lines.substr(0, end))) break; // a full or failing disk loses the lines, as a failed write would
            lines.remove_prefix(end);
            if (fileBytes_ >= LogSink::kMaximumFileBytes) setAside();
        }
        writing_.clear();
        if (writing_.capacity() > kMaximumPending) writing_ = std::string();
    }

    /// Writes `bytes` to the file; false when the disk took less.
    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
            fileBytes_ += static_cast<std::uint64_t>(written);
        }
        return true;
    }

    /// The file's lines become "<file>.1", replacing the lines set aside
    /// before, and the next lines begin a new file: a component keeps its
    /// latest lines, one to two files' worth. Called with the file lock held.
    void setAside() {
        if (::rename(path_.c_str(), setAsidePath(path_).c_str()) == 0) {
            const int fresh = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
            if (fresh >= 0) {
                ::dup2(fresh, fd_);
                ::close(fresh);
                fileBytes_ = 0;
                return;
            }
        }
        // Nowhere to set the lines aside: they go, rather than the file grow.
        if (::ftruncate(fd_, 0) == 0) fileBytes_ = 0;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        pending_.append(message.payload.data(), message.payload.size()).push_back('\n');
    }
    // Called under the line lock: the writer takes the lines from there.
    void flush_() override {
        if (std::exchange(handedOver_, true)) return;
        BlockWriter::shared().handOver(shared_from_this());
    }

private:
    /// The most a set-aside file holds: a file is set aside once it reaches
    /// kMaximumFileBytes, in whole lines, so it ends within that and a line;
    /// the longest line the app logs is within a page message (1 MiB).
    static constexpr std::uint64_t kMaximumReadBytes = 2 * LogSink::kMaximumFileBytes;
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kMaximumPending = 4 * 1024 * 1024;
    const std::string path_;
    int fd_;
    /// The file's length (under the file lock).
    std::uint64_t fileBytes_ = 0;
    /// Lines not yet taken for writing (under the line lock), and whether
    /// the writer has been asked to take them.
    std::string pending_;
    bool handedOver_ = false;
    /// Held while lines are taken and written, so that blocks reach the file in order.
    std::mutex fileMutex_;
    /// The block being written (under the file lock); its space is reused.
    std::string writing_;
};

void BlockWriter::run() {
    for (;;) {
        std::shared_ptr<LineFileSink> file;
        {
            std::unique_lock lock(mutex_);
            const auto queued = [this] { return !queue_.empty(); };
            // Lines come in runs: a block just written is often followed by another.
            if (!wake_.wait_for(lock, kLookAgain, queued)) {
                asleep_ = true;
                wake_.wait(lock, queued);
                asleep_ = false;
            }
            file = std::move(queue_.front());
            queue_.pop_front();
        }
        file->writePending();
    }
}

struct SinkState {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::map<std::string, std::shared_ptr<LineFileSink>, std::less<>> loggers;
    /// Changes whenever the table above is emptied; threads' cached loggers
    /// from before are then dropped.
    std::atomic<std::uint64_t> epoch = 0;
};

SinkState& sinkState() {
    static auto* s = [] {
        // Lines still pending reach their files when the process exits.
        std::atexit([] { LogSink::flush(); });
        return new SinkState;
    }();
    return *s;
}

std::string safeFileName(std::string_view component) {
    std::string name;
    for (char c : component) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

/// The length of "YYYY-MM-DD HH:MM:SS.mmm".
constexpr std::size_t kTimeStampSize = 23;

/// Writes "YYYY-MM-DD HH:MM:SS.mmm" (UTC) for the current time to `out`. The
/// part up to the seconds is formatted once per second and thread.
void formatTimeStamp(std::array<char, kTimeStampSize>& out) {
    // Trivially destructible, so that a thread reaches it without a guard.
    struct Cached {
        std::time_t second = -1;
        std::array<char, kTimeStampSize - 4> text{};
    };
    thread_local Cached cached;
    const TimeInterval t = now();
    const auto seconds = static_cast<std::time_t>(std::floor(t));
    const int millis = static_cast<int>((t - std::floor(t)) * 1000.0);
    if (seconds != cached.second) {
        std::tm parts{};
        ::gmtime_r(&seconds, &parts);
        fmt::format_to_n(cached.text.data(), cached.text.size(), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}",
                         parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                         parts.tm_sec);
        cached.second = seconds;
    }
    std::copy(cached.text.begin(), cached.text.end(), out.begin());
    out[kTimeStampSize - 4] = '.';
    out[kTimeStampSize - 3] = static_cast<char>('0' + millis / 100);
    out[kTimeStampSize - 2] = static_cast<char>('0' + millis / 10 % 10);
    out[kTimeStampSize - 1] = static_cast<char>('0' + millis % 10);
}

// Caller holds the lock. Files follow the sandbox: a new sandbox gets new files.
std::shared_ptr<LineFileSink> loggerFor(SinkState& s, std::string_view component) {
    if (s.generation != Sandbox::generation()) {
        for (auto& [name, logger] : s.loggers) logger->writePending();
        s.loggers.clear();
        s.generation = Sandbox::generation();
        s.epoch.fetch_add(1);
    }
    if (auto it = s.loggers.find(component); it != s.loggers.end()) return it->second;
    const auto path = LogSink::fileFor(component);
    if (path.empty()) return nullptr;
    FileManager::defaultManager().createDirectory(path.parent_path());
    std::shared_ptr<LineFileSink> logger;
    try {
        logger = std::make_shared<LineFileSink>(path.string());
    } catch (const spdlog::spdlog_ex&) {
        return nullptr;
    }
    s.loggers.emplace(std::string(component), logger);
    return logger;
}

/// The component's logger, from a table of the calling thread's own while
/// the sandbox and the shared table are unchanged, so that threads logging
/// at once meet only in the file's own sink. The table keeps the logger
/// alive until this thread's next call; no count is shared between threads.
LineFileSink* cachedLoggerFor(std::string_view component) {
    struct Cache {
        std::uint64_t epoch = 0;
        std::uint64_t generation = 0;
        std::vector<std::pair<std::string, std::shared_ptr<LineFileSink>>> entries;
    };
    thread_local Cache cache;
    auto& s = sinkState();
    const auto epoch = s.epoch.load();
    const auto generation = Sandbox::generation();
    if (cache.epoch != epoch || cache.generation != generation) {
        cache.entries.clear();
        cache.epoch = epoch;
        cache.generation = generation;
    }
    for (const auto& [name, logger] : cache.entries) {
        if (name == component) return logger.get();
    }
    std::shared_ptr<LineFileSink> logger;
    {
        std::lock_guard lock(s.mutex);
        logger = loggerFor(s, component);
        // The table may have been emptied while this thread waited for it;
        // the next call starts afresh.
        if (s.epoch.load() != cache.epoch) {
            cache.entries.clear();
            cache.epoch = ~std::uint64_t{0};
        }
    }
    if (!logger) return nullptr;
    cache.entries.emplace_back(std::string(component), std::move(logger));
    return cache.entries.back().second.get();
}

} // namespace

std::filesystem::path LogSink::fileFor(std::string_view component) {
    const auto caches = Sandbox::cachesDirectory();
    if (caches.empty()) return {};
    return caches / "Logs" / (safeFileName(component) + ".log");
}

namespace {

/// A buffer grown past this by a long line is let go rather than kept.
constexpr std::size_t kKeptLineBufferCapacity = 64 * 1024;

struct ThreadLineBuffers;

/// The calling thread's buffers once made, and whether they are gone: set as
/// the thread ends, after which a line logged (from another thread-local
/// object's destructor) uses a buffer of its own. Trivially destructible, so
/// it can still be read then, and reached without a guard.
struct ThreadLineSlot {
    ThreadLineBuffers* buffers = nullptr;
    bool gone = false;
};
thread_local ThreadLineSlot threadLineSlot;

/// The calling thread's buffers, one for each level of lines put together
/// inside one another (a message, then the line around it, then a line
/// logged while either is put together).
struct ThreadLineBuffers {
    ~ThreadLineBuffers() {
        threadLineSlot.buffers = nullptr;
        threadLineSlot.gone = true;
    }
    static constexpr std::size_t kLevels = 6;
    std::array<std::string, kLevels> texts;
    std::size_t inUse = 0;
};

/// The calling thread's buffers; null once they are gone.
ThreadLineBuffers* threadLineBuffers() {
    auto& slot = threadLineSlot;
    if (slot.buffers != nullptr || slot.gone) return slot.buffers;
    thread_local ThreadLineBuffers buffers;
    slot.buffers = &buffers;
    return slot.buffers;
}

} // namespace

LineBuffer::LineBuffer() {
    auto* shared = threadLineBuffers();
    if (shared == nullptr || shared->inUse == ThreadLineBuffers::kLevels) {
        text_ = &own_;
        return;
    }
    text_ = &shared->texts[shared->inUse++];
    text_->clear();
}

LineBuffer::~LineBuffer() {
    if (text_ == &own_) return;
    // Buffers are handed out and given back in turn: this is the last one
    // out, of the buffers of this thread (which outlive every LineBuffer on it).
    auto* shared = threadLineSlot.buffers;
    if (text_->capacity() > kKeptLineBufferCapacity) *text_ = std::string();
    --shared->inUse;
}

void LogSink::write(std::string_view component, LogLevel level, std::string_view text) { write(component, level, {text}); }

void LogSink::write(std::string_view component, LogLevel level, std::initializer_list<std::string_view> pieces) {
    // The file first: opening one may log, which must not run into this line.
    auto* logger = cachedLoggerFor(component);
    if (!logger) return;
    // The line's head is put together before the file's lock, which then
    // guards only the copy; the file's own sink orders the writes of several threads.
    // "<time stamp> <level> ".
    std::array<char, kTimeStampSize + kLongestLevelName + 2> head;
    std::array<char, kTimeStampSize> stamp;
    formatTimeStamp(stamp);
    const auto levelName = logLevelName(level);
    auto* end = std::copy(stamp.begin(), stamp.end(), head.begin());
    *end++ = ' ';
    end = std::copy(levelName.begin(), levelName.end(), end);
    *end++ = ' ';
    logger->append(std::string_view(head.data(), static_cast<std::size_t>(end - head.data())), pieces);
}

std::optional<std::string> LogSink::readAll(std::string_view component) {
    auto& s = sinkState();
    const auto path = fileFor(component);
    std::shared_ptr<LineFileSink> logger;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.loggers.find(component); it != s.loggers.end()) logger = it->second;
    }
    if (path.empty()) {
        if (logger) logger->writePending();
        return std::nullopt;
    }
    // Read under the file's lock, so that no set-aside comes between its two files.
    LogFilesRead read;
    if (logger && logger->path() == path.string()) {
        read = logger->readFiles();
    } else {
        if (logger) logger->writePending();
        read = LineFileSink::readLogFiles(path.string());
    }
    // Said once the file's lock is released: the warning may go to this very file.
    if (read.setAside && read.setAside->firstReport) {
        write("Foundation", LogLevel::warning, {"LogSink: ", read.setAside->description(), "; its lines are left out."});
    }
    return std::move(read.text);
}

void LogSink::flush() {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    for (auto& [name, logger] : s.loggers) logger->writePending();
}

void LogSink::closeAll() {
    auto& s = sinkState();
    std::lock_guard lock(s.mutex);
    for (auto& [name, logger] : s.loggers) logger->writePending();
    s.loggers.clear();
    s.epoch.fetch_add(1);
}

} // namespace platform
