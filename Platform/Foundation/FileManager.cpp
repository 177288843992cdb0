#include "Platform/Foundation/FileManager.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

// ---------------------------------------------------------------------------
// Sandbox

namespace {

std::mutex gSandboxMutex;
std::atomic<std::uint64_t> gGeneration{0};

// Never destroyed: worker threads outlive static destruction and may still
// ask for a folder while the process exits. Guarded by gSandboxMutex.
std::optional<fs::path>& sandboxRoot() {
    static auto* root = new std::optional<fs::path>;
    return *root;
}

fs::path underRoot(const fs::path& relative) {
    std::lock_guard lock(gSandboxMutex);
    const auto& root = sandboxRoot();
    if (!root) return {};
    return *root / relative;
}

} // namespace

void Sandbox::setRoot(const fs::path& root) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(root, ignored);
    for (const char* sub : {"Library/Application Support", "Library/Caches", "Library/Preferences", "Documents", "tmp"}) {
        fs::create_directories(absolute / sub, ignored);
    }
    {
        std::lock_guard lock(gSandboxMutex);
        sandboxRoot() = absolute;
    }
    ++gGeneration;
}

std::optional<fs::path> Sandbox::root() {
    std::lock_guard lock(gSandboxMutex);
    return sandboxRoot();
}

std::uint64_t Sandbox::generation() { return gGeneration.load(); }

fs::path Sandbox::applicationSupportDirectory() { return underRoot("Library/Application Support"); }
fs::path Sandbox::cachesDirectory() { return underRoot("Library/Caches"); }
fs::path Sandbox::documentsDirectory() { return underRoot("Documents"); }
fs::path Sandbox::preferencesDirectory() { return underRoot("Library/Preferences"); }
fs::path Sandbox::libraryDirectory() { return underRoot("Library"); }
fs::path Sandbox::temporaryDirectory() { return underRoot("tmp"); }

// ---------------------------------------------------------------------------
// Errors

namespace {

Error fileError(long code, const fs::path& path, int posixCode, std::string_view description) {
    nlohmann::json info = nlohmann::json::object();
    info["NSFilePath"] = path.string();
    info[std::string(kLocalizedDescriptionKey)] = std::string(description);
    if (posixCode != 0) {
        info[std::string(kUnderlyingErrorKey)] = {{"domain", std::string(kPOSIXErrorDomain)},
                                                   {"code", posixCode},
                                                   {"description", std::strerror(posixCode)}};
    }
    return Error(std::string(kCocoaErrorDomain), code, std::move(info));
}

std::string quoted(const fs::path& path) { return "\u201c" + path.filename().string() + "\u201d"; }

Error readError(const fs::path& path, int err) {
    if (err == ENOENT || err == ENOTDIR) {
        return fileError(CocoaError::fileReadNoSuchFile, path, err,
                         "The file " + quoted(path) + " couldn\u2019t be opened because there is no such file.");
    }
    return fileError(CocoaError::fileReadUnknown, path, err,
                     "The file " + quoted(path) + " couldn\u2019t be opened.");
}

Error writeError(const fs::path& path, int err) {
    if (err == EACCES || err == EPERM || err == EROFS) {
        return fileError(CocoaError::fileWriteNoPermission, path, err,
                         "You don\u2019t have permission to save the file " + quoted(path) + ".");
    }
    if (err == ENOSPC) {
        return fileError(CocoaError::fileWriteOutOfSpace, path, err,
                         "The file " + quoted(path) + " couldn\u2019t be saved because there isn\u2019t enough space.");
    }
    if (err == ENOENT || err == ENOTDIR) {
        return fileError(CocoaError::fileNoSuchFile, path, err,
                         "The folder " + quoted(path.parent_path()) + " doesn\u2019t exist.");
    }
    return fileError(CocoaError::fileWriteUnknown, path, err,
                     "The file " + quoted(path) + " couldn\u2019t be saved.");
}

Error removeError(const fs::path& path, int err) {
    if (err == ENOENT) {
        return fileError(CocoaError::fileNoSuchFile, path, err,
                         quoted(path) + " couldn\u2019t be removed because it doesn\u2019t exist.");
    }
    return fileError(CocoaError::fileWriteUnknown, path, err, quoted(path) + " couldn\u2019t be removed.");
}

std::mutex gInjectorMutex;

// Never destroyed, like the sandbox root: a worker may write while the
// process exits. Guarded by gInjectorMutex.
FileManager::FailureInjector& failureInjector() {
    static auto* injector = new FileManager::FailureInjector;
    return *injector;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const Data& data) { return writeAll(fd, data.data(), data.size()); }

bool writeAll(int fd, const char* bytes, std::size_t size) {
    return writeAll(fd, reinterpret_cast<const std::uint8_t*>(bytes), size);
}

} // namespace

// ---------------------------------------------------------------------------
// FileManager

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

void FileManager::setFailureInjector(FailureInjector injector) {
    std::lock_guard lock(gInjectorMutex);
    failureInjector() = std::move(injector);
}

namespace {

struct SimulatedDisk {
    FileManager::DiskCondition condition = FileManager::DiskCondition::writable;
    fs::path folder;
};

// Guarded by gInjectorMutex; never destroyed, like the injector.
SimulatedDisk& simulatedDisk() {
    static auto* disk = new SimulatedDisk;
    return *disk;
}

/// The error the simulated disk gives an operation on `path`, if any.
std::optional<Error> diskRefusal(const SimulatedDisk& disk, FileManager::Operation op, const fs::path& path) {
    using Operation = FileManager::Operation;
    if (disk.condition == FileManager::DiskCondition::writable) return std::nullopt;
    const auto relative = path.lexically_relative(disk.folder);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    const bool full = disk.condition == FileManager::DiskCondition::full;
    switch (op) {
    case Operation::write:
    case Operation::createDirectory:
    case Operation::copy:
    case Operation::writeMidway: return writeError(path, full ? ENOSPC : EROFS);
    case Operation::remove: return full ? std::nullopt : std::optional(removeError(path, EROFS));
    case Operation::move: return full ? std::nullopt : std::optional(writeError(path, EROFS));
    case Operation::read:
    case Operation::list:
    case Operation::open: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void FileManager::setDiskCondition(DiskCondition condition, const fs::path& folder) {
    std::lock_guard lock(gInjectorMutex);
    simulatedDisk() = SimulatedDisk{condition, folder};
}

FileManager::DiskCondition FileManager::diskCondition() const {
    std::lock_guard lock(gInjectorMutex);
    return simulatedDisk().condition;
}

std::optional<Error> FileManager::injected(Operation op, const fs::path& path) const {
    FailureInjector injector;
    {
        std::lock_guard lock(gInjectorMutex);
        if (auto refused = diskRefusal(simulatedDisk(), op, path)) return refused;
        injector = failureInjector();
    }
    return injector ? injector(op, path) : std::nullopt;
}

std::vector<Url> FileManager::urls(SearchPathDirectory directory) const {
    if (!Sandbox::root()) return {};
    fs::path path;
    switch (directory) {
    case SearchPathDirectory::applicationSupport: path = Sandbox::applicationSupportDirectory(); break;
    case SearchPathDirectory::caches: path = Sandbox::cachesDirectory(); break;
    case SearchPathDirectory::documents: path = Sandbox::documentsDirectory(); break;
    case SearchPathDirectory::library: path = Sandbox::libraryDirectory(); break;
    case SearchPathDirectory::preferences: path = Sandbox::preferencesDirectory(); break;
    }
    return {Url::fileURL(path, true)};
}

fs::path FileManager::temporaryDirectory() const { return Sandbox::temporaryDirectory(); }

bool FileManager::fileExists(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool FileManager::isReadableFile(const fs::path& path) const {
    if (injected(Operation::open, path)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool FileManager::isDirectory(const fs::path& path) const {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::expected<void, Error> FileManager::createDirectory(const fs::path& path, bool withIntermediateDirectories) const {
    if (auto e = injected(Operation::createDirectory, path)) return std::unexpected(*e);
    std::error_code ec;
    if (withIntermediateDirectories) {
        fs::create_directories(path, ec);
        if (!ec && fs::is_directory(path)) return {};
    } else if (fs::create_directory(path, ec)) {
        return {};
    }
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return std::unexpected(writeError(path, ec.value()));
}

std::expected<std::vector<std::string>, Error> FileManager::contentsOfDirectory(const fs::path& path) const {
    if (auto e = injected(Operation::list, path)) return std::unexpected(*e);
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::unexpected(readError(path, ec.value()));
    std::sort(names.begin(), names.end());
    return names;
}

std::expected<void, Error> FileManager::removeItem(const fs::path& path) const {
    if (auto e = injected(Operation::remove, path)) return std::unexpected(*e);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::unexpected(removeError(path, ENOENT));
    fs::remove_all(path, ec);
    if (ec) return std::unexpected(removeError(path, ec.value()));
    return {};
}

std::expected<void, Error> FileManager::moveItem(const fs::path& from, const fs::path& to) const {
    if (auto e = injected(Operation::move, from)) return std::unexpected(*e);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        return std::unexpected(writeError(to, EEXIST));
    }
    fs::rename(from, to, ec);
    if (ec) return std::unexpected(writeError(to, ec.value()));
    return {};
}

std::expected<void, Error> FileManager::copyItem(const fs::path& from, const fs::path& to) const {
    if (auto e = injected(Operation::copy, from)) return std::unexpected(*e);
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) return std::unexpected(writeError(to, ec.value()));
    return {};
}

namespace {

FileStamp stampOf(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

/// Reads the whole file; when `stamp` is given, also the open file's stamp.
std::expected<Data, Error> readWhole(const fs::path& path, FileStamp* stamp) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(readError(path, errno));
    if (stamp != nullptr) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int err = errno;
            ::close(fd);
            return std::unexpected(readError(path, err));
        }
        *stamp = stampOf(info);
    }
    Data data;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(readError(path, err));
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

} // namespace

std::expected<Data, Error> FileManager::contents(const fs::path& path) const {
    if (auto e = injected(Operation::read, path)) return std::unexpected(*e);
    return readWhole(path, nullptr);
}

std::expected<std::pair<Data, FileStamp>, Error> FileManager::stampedContents(const fs::path& path) const {
    if (auto e = injected(Operation::read, path)) return std::unexpected(*e);
    FileStamp stamp;
    auto data = readWhole(path, &stamp);
    if (!data) return std::unexpected(data.error());
    return std::pair{std::move(*data), stamp};
}

std::expected<FileStamp, Error> FileManager::stamp(const fs::path& path) const {
    if (auto e = injected(Operation::read, path)) return std::unexpected(*e);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(readError(path, errno));
    return stampOf(info);
}

namespace {

/// Larger files are read each time rather than kept.
constexpr std::size_t kLargestKeptFile = 256 * 1024;

struct KeptFile {
    FileStamp stamp;
    Data data;
};

/// The kept files by path, for the sandbox of `generation`. Never destroyed:
/// workers may read while the process exits.
struct KeptFiles {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::map<fs::path, KeptFile> byPath;
};

KeptFiles& keptFiles() {
    static auto* kept = new KeptFiles;
    return *kept;
}

/// The kept files, emptied when the sandbox changed. Caller holds the lock.
std::map<fs::path, KeptFile>& currentKeptFiles(KeptFiles& kept) {
    if (const auto generation = Sandbox::generation(); generation != kept.generation) {
        kept.byPath.clear();
        kept.generation = generation;
    }
    return kept.byPath;
}

std::optional<Data> keptCopy(const fs::path& path, const FileStamp& stamp) {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    auto& files = currentKeptFiles(kept);
    const auto it = files.find(path);
    if (it == files.end() || it->second.stamp != stamp) return std::nullopt;
    return it->second.data;
}

void keep(const fs::path& path, const FileStamp& stamp, const Data& data) {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    auto& files = currentKeptFiles(kept);
    if (data.size() > kLargestKeptFile) {
        files.erase(path);
        return;
    }
    files.insert_or_assign(path, KeptFile{stamp, data});
}

} // namespace

std::expected<Data, Error> FileManager::keptContents(const fs::path& path) const {
    const auto stamped = stamp(path);
    if (!stamped) {
        forgetContents(path);
        return std::unexpected(stamped.error());
    }
    if (auto data = keptCopy(path, *stamped)) return std::move(*data);
    auto read = stampedContents(path);
    if (!read) {
        forgetContents(path);
        return std::unexpected(read.error());
    }
    keep(path, read->second, read->first);
    return std::move(read->first);
}

void FileManager::keepContents(const fs::path& path, const Data& data) const {
    if (const auto stamped = stamp(path)) {
        keep(path, *stamped, data);
    } else {
        forgetContents(path);
    }
}

void FileManager::forgetContents(const fs::path& path) const {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    currentKeptFiles(kept).erase(path);
}

std::expected<void, Error> FileManager::write(const fs::path& path, const Data& data) const {
    if (auto e = injected(Operation::write, path)) return std::unexpected(*e);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(writeError(path, errno));
    const bool ok = writeAll(fd, data);
    const int err = errno;
    if (::close(fd) != 0 || !ok) return std::unexpected(writeError(path, ok ? errno : err));
    return {};
}

std::expected<void, Error> FileManager::writeAtomically(const fs::path& path, const Data& data,
                                                        const AtomicWriteOptions& options) const {
    return writeAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options);
}

std::expected<std::string, Error> FileManager::writeTemporary(const fs::path& path, std::string_view data,
                                                             const AtomicWriteOptions& options) const {
    if (auto e = injected(Operation::write, path)) return std::unexpected(*e);
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp makes the file for its owner only; it gets its permissions while
    // it still has the temporary name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(writeError(path, errno));
    const auto mode = static_cast<mode_t>(options.permissions & fs::perms::mask);
    const std::size_t half = data.size() / 2;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.data(), half);
    if (ok) {
        if (auto e = injected(Operation::writeMidway, path)) {
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(*e);
        }
    }
    ok = ok && writeAll(fd, data.data() + half, data.size() - half) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) return temp;
    ::unlink(temp.c_str());
    return std::unexpected(writeError(path, err));
}

std::expected<void, Error> FileManager::writeAtomically(const fs::path& path, std::string_view data,
                                                        const AtomicWriteOptions& options) const {
    auto written = writeTemporary(path, data, options);
    if (!written) return std::unexpected(written.error());
    const auto& temp = *written;
    if (options.replacing && ::rename(temp.c_str(), path.c_str()) == 0) return {};
    if (!options.replacing && ::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return {};
    }
    const int err = errno;
    ::unlink(temp.c_str());
    if (err == EEXIST && !options.replacing) {
        return std::unexpected(fileError(CocoaError::fileWriteFileExists, path, err,
                                         "The file " + quoted(path) +
                                             " couldn\u2019t be saved because a file with the same name already exists."));
    }
    return std::unexpected(writeError(path, err));
}

namespace {

/// A second link to `path` under a temporary name beside it (as an atomic
/// write's, so that the launch's sweep removes one a process left); none
/// when it cannot be made.
std::optional<std::string> linkBeside(const fs::path& path) {
    std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::nullopt;
    ::close(fd);
    // The name is this process's: the empty file that reserved it makes way for the link.
    if (::unlink(name.c_str()) != 0 || ::link(path.c_str(), name.c_str()) != 0) return std::nullopt;
    return name;
}

} // namespace

std::expected<void, FileWriteFailure> FileManager::writeAtomically(std::span<const FileContents> files,
                                                                   const AtomicWriteOptions& options) const {
    struct Step {
        /// The new bytes, until renamed over the target.
        std::string written;
        /// The target as it was (a second link to it); empty when there was none.
        std::string earlier;
        bool replaced = false;
    };
    std::vector<Step> steps;
    steps.reserve(files.size());
    // Every target back as it was, and every temporary name gone.
    const auto undo = [&] {
        for (std::size_t i = steps.size(); i-- > 0;) {
            auto& step = steps[i];
            const auto& target = files[i].path;
            if (step.replaced && step.earlier.empty()) {
                ::unlink(target.c_str());
            } else if (step.replaced && ::rename(step.earlier.c_str(), target.c_str()) == 0) {
                step.earlier.clear();
            }
            if (!step.written.empty()) ::unlink(step.written.c_str());
            if (!step.earlier.empty()) ::unlink(step.earlier.c_str());
        }
    };
    const auto fail = [&](std::size_t index, Error error) {
        undo();
        return std::unexpected(FileWriteFailure{index, std::move(error)});
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto written = writeTemporary(files[i].path, files[i].bytes, options);
        if (!written) return fail(i, std::move(written.error()));
        steps.push_back(Step{std::move(*written), {}, false});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& target = files[i].path;
        auto& step = steps[i];
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) {
            auto earlier = linkBeside(target);
            if (!earlier) return fail(i, writeError(target, errno));
            step.earlier = std::move(*earlier);
        }
        if (auto e = injected(Operation::move, target)) return fail(i, std::move(*e));
        if (::rename(step.written.c_str(), target.c_str()) != 0) return fail(i, writeError(target, errno));
        step.written.clear();
        step.replaced = true;
    }
    for (const auto& step : steps) {
        if (!step.earlier.empty()) ::unlink(step.earlier.c_str());
    }
    return {};
}

std::optional<Data> readFile(const fs::path& path) {
    auto data = FileManager::defaultManager().contents(path);
    if (!data) return std::nullopt;
    return std::move(*data);
}

std::expected<void, Error> writeFileAtomically(const fs::path& path, const Data& data) {
    return FileManager::defaultManager().writeAtomically(path, data);
}

namespace {

/// The path with its links followed and without a trailing separator; none on error.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    auto result = fs::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
        result = result.parent_path();
    }
    return result;
}

} // namespace

bool resolvesWithin(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return false;
    const auto inner = resolved(path);
    const auto outer = resolved(folder);
    if (!inner || !outer) return false;
    const auto relative = inner->lexically_relative(*outer);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace platform
