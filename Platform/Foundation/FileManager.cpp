#include "Platform/Foundation/FileManager.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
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

/// The limit of a read of the whole file.
constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();

/// Reads the file up to `limit` bytes (its first ones): never more, however
/// long the file is or grows while it is read. When `stamp` is given, also
/// the open file's stamp.
std::expected<Data, Error> readUpTo(const fs::path& path, FileStamp* stamp, std::uint64_t limit) {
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
    while (data.size() < limit) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - data.size()));
        const ssize_t n = ::read(fd, buffer, wanted);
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
    return readUpTo(path, nullptr, kWholeFile);
}

std::expected<std::pair<Data, FileStamp>, Error> FileManager::stampedContents(const fs::path& path) const {
    return stampedContents(path, kWholeFile);
}

std::expected<std::pair<Data, FileStamp>, Error> FileManager::stampedContents(const fs::path& path,
                                                                               std::uint64_t maxBytes) const {
    if (auto e = injected(Operation::read, path)) return std::unexpected(*e);
    FileStamp stamp;
    auto data = readUpTo(path, &stamp, maxBytes);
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
    return keptContents(path, kWholeFile);
}

std::expected<Data, Error> FileManager::keptContents(const fs::path& path, std::uint64_t maxBytes) const {
    const auto stamped = stamp(path);
    if (!stamped) {
        forgetContents(path);
        return std::unexpected(stamped.error());
    }
    if (auto data = keptCopy(path, *stamped)) {
        if (data->size() > maxBytes) data->resize(static_cast<std::size_t>(maxBytes));
        return std::move(*data);
    }
    auto read = stampedContents(path, maxBytes);
    if (!read) {
        forgetContents(path);
        return std::unexpected(read.error());
    }
    // Only the whole of a file is kept: a read cut at `maxBytes` is not.
    if (read->first.size() == static_cast<std::uint64_t>(read->second.size)) {
        keep(path, read->second, read->first);
    } else {
        forgetContents(path);
    }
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

// A write of several files keeps a record in the folder of its first file
// from just before the first rename until the last is through: which files
// it replaces, the temporary file of each one's new bytes, and whether each
// one had an earlier version, kept meanwhile as a second link beside it. A
// process that ends between two renames leaves the record, and the next
// start puts every file back from it. The record and the earlier versions
// are named unlike temporary files, so that the launch's sweep of those
// leaves them to the putting back.
constexpr std::string_view kRecordName = ".written-as-one.journal";
constexpr std::string_view kEarlierSuffix = ".earlier";

/// One write of several files at a time in this process: the record has one
/// name per folder, and putting back never meets a write under way.
std::mutex gSeveralFilesMutex;

struct RecordedFile {
    fs::path file;
    /// The temporary file with the new bytes, until renamed over the file.
    fs::path written;
    /// Whether the file was there before; its earlier version is then kept
    /// beside it (earlierBeside) while the record lies.
    bool hadEarlier = false;
};

/// The most bytes of a record: each file's two names (within PATH_MAX, 4096
/// bytes, each; the app's are a few dozen) and its flag. A write of several
/// whose record would be longer is refused; a longer record is damaged.
constexpr std::size_t kMaximumRecordBytes = 64 * 1024;

fs::path recordIn(const fs::path& folder) { return (folder.empty() ? fs::path(".") : folder) / kRecordName; }

fs::path earlierBeside(const fs::path& path) {
    return path.parent_path() / ("." + path.filename().string() + std::string(kEarlierSuffix));
}

/// Errno after a failed unlink, or 0 when the name is gone (or was never there).
int removeName(const fs::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

/// Makes the names in a folder survive a power cut; errno, or 0.
int syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

/// Syncs the folder of every file; errno of the first that fails, or 0.
int syncFolders(const std::vector<RecordedFile>& files) {
    std::vector<fs::path> folders;
    for (const auto& recorded : files) {
        if (std::find(folders.begin(), folders.end(), recorded.file.parent_path()) == folders.end()) {
            folders.push_back(recorded.file.parent_path());
        }
    }
    for (const auto& folder : folders) {
        if (const int err = syncFolder(folder)) return err;
    }
    return 0;
}

/// The record's bytes: per file its name, its temporary file's and "1" or
/// "0" for whether it had an earlier version, each ended by a NUL (which no
/// name holds), the names relative to the record's folder.
std::string recordBytes(const std::vector<RecordedFile>& files, const fs::path& folder) {
    std::string bytes;
    for (const auto& recorded : files) {
        const auto relative = [&folder](const fs::path& path) {
            auto name = path.lexically_relative(folder);
            return name.empty() ? path.string() : name.string();
        };
        for (const auto& field :
             {relative(recorded.file), relative(recorded.written), std::string(recorded.hadEarlier ? "1" : "0")}) {
            bytes += field;
            bytes += '\0';
        }
    }
    return bytes;
}

std::optional<std::vector<RecordedFile>> parseRecord(std::string_view bytes, const fs::path& folder) {
    std::vector<std::string_view> fields;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        fields.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (fields.empty() || fields.size() % 3 != 0) return std::nullopt;
    std::vector<RecordedFile> files;
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        if (fields[i].empty() || fields[i + 1].empty() || (fields[i + 2] != "1" && fields[i + 2] != "0")) {
            return std::nullopt;
        }
        files.push_back({folder / fields[i], folder / fields[i + 1], fields[i + 2] == "1"});
    }
    return files;
}

/// Every file back as it was before the write, last first: its earlier
/// version renamed back over it (one already back has none beside it any
/// more), or, where it had none, the file removed; then every temporary file
/// of the write removed. Can be repeated after it stopped partway. Errno of
/// the first file that cannot be put back (the rest are still tried), or 0.
int putBack(const std::vector<RecordedFile>& files) {
    int failed = 0;
    for (auto recorded = files.rbegin(); recorded != files.rend(); ++recorded) {
        int err = 0;
        if (recorded->hadEarlier) {
            const auto earlier = earlierBeside(recorded->file);
            // Two links to one file (not replaced yet): the rename leaves both.
            if (::rename(earlier.c_str(), recorded->file.c_str()) == 0) {
                err = removeName(earlier);
            } else if (errno != ENOENT) {
                err = errno;
            }
        } else {
            err = removeName(recorded->file);
        }
        if (err == 0) err = removeName(recorded->written);
        if (failed == 0) failed = err;
    }
    return failed;
}

} // namespace

std::expected<void, FileWriteFailure> FileManager::writeAtomically(std::span<const FileContents> files,
                                                                   const AtomicWriteOptions& options) const {
    if (files.empty()) return {};
    std::lock_guard lock(gSeveralFilesMutex);
    const fs::path folder = files.front().path.parent_path();
    const fs::path record = recordIn(folder);
    // A record an ended process left would go under this write's: its files are put back first.
    if (auto putBack = undoRecordedWrite(folder); !putBack) {
        return std::unexpected(FileWriteFailure{0, std::move(putBack.error())});
    }
    std::vector<RecordedFile> recorded;
    recorded.reserve(files.size());
    // Before the record: no file has changed yet.
    const auto discard = [&](std::size_t index, Error error) {
        for (const auto& step : recorded) {
            ::unlink(step.written.c_str());
            if (step.hadEarlier) ::unlink(earlierBeside(step.file).c_str());
        }
        return std::unexpected(FileWriteFailure{index, std::move(error)});
    };
    // With the record: every file put back, then the record gone. A file that
    // cannot be put back keeps the record, for the next start to try again.
    const auto undo = [&](std::size_t index, Error error) {
        if (putBack(recorded) == 0 && syncFolders(recorded) == 0 && removeName(record) == 0) (void)syncFolder(folder);
        return std::unexpected(FileWriteFailure{index, std::move(error)});
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        auto written = writeTemporary(files[i].path, files[i].bytes, options);
        if (!written) return discard(i, std::move(written.error()));
        recorded.push_back({files[i].path, std::move(*written), false});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto& step = recorded[i];
        struct stat there {};
        if (::lstat(step.file.c_str(), &there) != 0) {
            if (errno == ENOENT) continue;
            return discard(i, writeError(step.file, errno));
        }
        const auto earlier = earlierBeside(step.file);
        // One left by a process that ended after its record went is stale.
        if (const int err = removeName(earlier)) return discard(i, writeError(step.file, err));
        if (::link(step.file.c_str(), earlier.c_str()) != 0) return discard(i, writeError(step.file, errno));
        step.hadEarlier = true;
    }
    // Everything the record names is on the disk before the record is.
    if (const int err = syncFolders(recorded)) return discard(0, writeError(files.front().path, err));
    AtomicWriteOptions recordOptions;
    recordOptions.permissions = fs::perms::owner_read | fs::perms::owner_write;
    const auto recordText = recordBytes(recorded, folder);
    if (recordText.size() > kMaximumRecordBytes) return discard(0, writeError(record, ENAMETOOLONG));
    auto recordWritten = writeTemporary(record, recordText, recordOptions);
    if (!recordWritten) return discard(0, std::move(recordWritten.error()));
    if (::rename(recordWritten->c_str(), record.c_str()) != 0) {
        const int err = errno;
        ::unlink(recordWritten->c_str());
        return discard(0, writeError(files.front().path, err));
    }
    if (const int err = syncFolder(folder)) return undo(0, writeError(files.front().path, err));

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& step = recorded[i];
        if (auto e = injected(Operation::move, step.file)) return undo(i, std::move(*e));
        if (::rename(step.written.c_str(), step.file.c_str()) != 0) return undo(i, writeError(step.file, errno));
    }
    // The write is through once its record is gone, and not before.
    if (const int err = syncFolders(recorded)) return undo(0, writeError(files.front().path, err));
    if (const int err = removeName(record)) return undo(0, writeError(files.front().path, err));
    if (const int err = syncFolder(folder)) return undo(0, writeError(files.front().path, err));
    for (const auto& step : recorded) {
        if (step.hadEarlier) ::unlink(earlierBeside(step.file).c_str());
    }
    return {};
}

std::expected<bool, Error> FileManager::undoInterruptedWrite(const fs::path& folder) const {
    std::lock_guard lock(gSeveralFilesMutex);
    return undoRecordedWrite(folder);
}

std::expected<bool, Error> FileManager::undoRecordedWrite(const fs::path& folder) const {
    const auto record = recordIn(folder);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(record, ec))) return false;
    // One byte past the bound tells a record past it, which is read no further.
    auto read = stampedContents(record, kMaximumRecordBytes + 1);
    if (!read) return std::unexpected(read.error());
    const auto& bytes = read->first;
    const auto files = bytes.size() > kMaximumRecordBytes
                           ? std::nullopt
                           : parseRecord(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                         record.parent_path());
    if (!files) {
        // Nothing to go by: the record is written whole or not at all, so only a damaged disk gets here.
        (void)removeName(record);
        return std::unexpected(fileError(CocoaError::fileReadUnknown, record, 0,
                                         "The file " + quoted(record) +
                                             " couldn\u2019t be opened because it isn\u2019t in the correct format."));
    }
    if (const int err = putBack(*files)) return std::unexpected(writeError(files->front().file, err));
    if (const int err = syncFolders(*files)) return std::unexpected(writeError(files->front().file, err));
    if (const int err = removeName(record)) return std::unexpected(writeError(record, err));
    (void)syncFolder(record.parent_path());
    return true;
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
