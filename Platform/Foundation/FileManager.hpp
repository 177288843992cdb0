#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The app's sandbox: every folder the app may write lies under one data root
/// given at start (`--data DIR`, or a temporary folder per test):
///   Library/Application Support, Library/Caches, Library/Preferences, Documents, tmp.
class PLATFORM_EXPORT Sandbox {
public:
    /// Sets the data root (created when missing). Singletons that cache files
    /// compare `generation()` and reload after a change.
    static void setRoot(const std::filesystem::path& root);
    /// The data root; none until set.
    static std::optional<std::filesystem::path> root();
    static std::uint64_t generation();

    static std::filesystem::path applicationSupportDirectory();
    static std::filesystem::path cachesDirectory();
    static std::filesystem::path documentsDirectory();
    static std::filesystem::path preferencesDirectory();
    static std::filesystem::path libraryDirectory();
    static std::filesystem::path temporaryDirectory();
};

/// The folders the file manager can be asked for.
enum class SearchPathDirectory { applicationSupport, caches, documents, library, preferences };

/// How FileManager::writeAtomically treats its target.
struct PLATFORM_EXPORT AtomicWriteOptions {
    /// The file's permissions. They are set on the temporary file before it
    /// takes the target's name, whatever the umask, so the file is never seen
    /// under that name with any others.
    std::filesystem::perms permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    /// Whether a file already at the target is replaced. When not, it is kept
    /// and the call fails with fileWriteFileExists (two writers racing to make
    /// a file agree on the first one's).
    bool replacing = true;
};

/// One file of a write of several together (FileManager::writeAtomically).
struct PLATFORM_EXPORT FileContents {
    std::filesystem::path path;
    std::string_view bytes;
};

/// Which file of a write of several failed (its index), and why.
struct PLATFORM_EXPORT FileWriteFailure {
    std::size_t index = 0;
    Error error;
};

/// What tells one version of a file from another without reading it: the
/// file's device and inode (an atomic replace brings a new inode), its size,
/// and its modification and status change times.
struct PLATFORM_EXPORT FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

/// File operations; errors are the platform's Cocoa or POSIX errors.
class PLATFORM_EXPORT FileManager {
public:
    static FileManager& defaultManager();

    /// The folders of a kind in the user domain; empty when no sandbox is set.
    std::vector<Url> urls(SearchPathDirectory directory) const;
    std::filesystem::path temporaryDirectory() const;

    bool fileExists(const std::filesystem::path& path) const;
    /// Whether the path is a regular file (after links) that opens for
    /// reading; nothing of it is read.
    bool isReadableFile(const std::filesystem::path& path) const;
    bool isDirectory(const std::filesystem::path& path) const;
    std::expected<void, Error> createDirectory(const std::filesystem::path& path,
                                               bool withIntermediateDirectories = true) const;
    /// The names in a folder, sorted by name.
    std::expected<std::vector<std::string>, Error> contentsOfDirectory(const std::filesystem::path& path) const;
    std::expected<void, Error> removeItem(const std::filesystem::path& path) const;
    std::expected<void, Error> moveItem(const std::filesystem::path& from, const std::filesystem::path& to) const;
    std::expected<void, Error> copyItem(const std::filesystem::path& from, const std::filesystem::path& to) const;

    /// The whole file, or the read error (missing file: Cocoa 260).
    std::expected<Data, Error> contents(const std::filesystem::path& path) const;
    /// The same, with the stamp of the file that was read (taken from the
    /// open file, so it is the stamp of these very bytes).
    std::expected<std::pair<Data, FileStamp>, Error> stampedContents(const std::filesystem::path& path) const;
    /// The file's first `maxBytes` bytes at most (the whole of a shorter
    /// file), with its stamp as above: the read stops there however long the
    /// file is, or grows while it is read. A store reads its files through
    /// readKeptFile (StoreFiles.hpp), which sets a longer one aside.
    std::expected<std::pair<Data, FileStamp>, Error> stampedContents(const std::filesystem::path& path,
                                                                     std::uint64_t maxBytes) const;
    /// The stamp of a file (after links), or the error reading it would give
    /// (missing file: Cocoa 260); nothing of the file is read. A holder of a
    /// file's bytes compares it with the stamp they were read with to tell
    /// whether the file changed. Asks the failure injector as a read does.
    std::expected<FileStamp, Error> stamp(const std::filesystem::path& path) const;
    /// contents(), with the bytes of a file of up to 256 KiB kept for the
    /// process (for the running sandbox) with the stamp they were read with:
    /// the file is looked at on every call and opened again only when its
    /// stamp changed, so a file written from outside, removed or unreadable
    /// reads as contents() would read it.
    std::expected<Data, Error> keptContents(const std::filesystem::path& path) const;
    /// The same, reading at most the file's first `maxBytes` bytes (as
    /// stampedContents above); a file read only in part is not kept.
    std::expected<Data, Error> keptContents(const std::filesystem::path& path, std::uint64_t maxBytes) const;
    /// Keeps `data` as the bytes of the file just written with them, with
    /// the file's stamp now; forgets the file when it has none.
    void keepContents(const std::filesystem::path& path, const Data& data) const;
    /// Forgets the kept bytes of the file, if any.
    void forgetContents(const std::filesystem::path& path) const;
    /// Writes in place (the file is truncated first).
    std::expected<void, Error> write(const std::filesystem::path& path, const Data& data) const;
    /// Writes to a temporary file beside the target, then renames it over the
    /// target, so a reader sees the old file or the new one, never a part.
    std::expected<void, Error> writeAtomically(const std::filesystem::path& path, const Data& data,
                                               const AtomicWriteOptions& options = {}) const;
    /// The same for bytes held in a text.
    std::expected<void, Error> writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                                               const AtomicWriteOptions& options = {}) const;
    /// Writes several files as one: each is first written whole to a
    /// temporary file beside its target, as above, and only once all are
    /// written are they renamed over their targets, in order. A disk that
    /// refuses a write (full, read-only) fails the call before any target has
    /// changed; a rename that fails (a rename takes no space, so hardly ever)
    /// puts back the targets already replaced (each is kept beside it as
    /// ".<name>.earlier", a second link to it, until the last rename is
    /// through) and removes those that are new. Either way every target is as it was and
    /// no temporary file is left. The failure names the file (a failure of
    /// the record below names the first). From just before the first rename
    /// until the last is through, a record of the write lies in the folder of
    /// the first file, synced to the disk: a process that ends in between
    /// leaves it, and undoInterruptedWrite puts every file back from it at
    /// the next start. The call succeeds only once the record is gone. One
    /// such write at a time in the process.
    std::expected<void, FileWriteFailure> writeAtomically(std::span<const FileContents> files,
                                                          const AtomicWriteOptions& options = {}) const;

    /// Puts back the files of a write of several (above) that a process
    /// ended in the middle of, when it left its record in `folder` (the
    /// folder of the write's first file): every file as it was before that
    /// write, and nothing of the write left beside them. Call it before those
    /// files are read. True when a write was put back, false when there was
    /// none; an error when one could not be (the record stays, and the next
    /// call tries again) or when the record is damaged (it is removed).
    std::expected<bool, Error> undoInterruptedWrite(const std::filesystem::path& folder) const;

    /// Test hook: when set, every mutating call and read asks it first; an
    /// error it returns is reported as the call's failure. `open` is asked by
    /// isReadableFile (an error makes the file unreadable); `writeMidway` is
    /// asked by writeAtomically once half of the bytes are in the temporary
    /// file, and an error there fails the write as a failing disk would.
    enum class Operation { read, write, createDirectory, remove, move, copy, list, open, writeMidway };
    using FailureInjector = std::function<std::optional<Error>(Operation, const std::filesystem::path&)>;
    void setFailureInjector(FailureInjector injector);

    /// The disk under one folder as scripted runs and tests make it: on a
    /// full disk, writes, new folders and copies there fail with ENOSPC
    /// (removals and renames still work, as they do on a full disk); on a
    /// read-only one every change there fails with EROFS. Reads always work.
    /// Asked before the failure injector.
    enum class DiskCondition { writable, full, readOnly };
    void setDiskCondition(DiskCondition condition, const std::filesystem::path& folder = {});
    DiskCondition diskCondition() const;

private:
    std::optional<Error> injected(Operation op, const std::filesystem::path& path) const;
    /// undoInterruptedWrite, with the lock of writes of several files held.
    std::expected<bool, Error> undoRecordedWrite(const std::filesystem::path& folder) const;
    /// Writes the bytes whole to a new temporary file beside `path` and
    /// returns its name; `path` is untouched.
    std::expected<std::string, Error> writeTemporary(const std::filesystem::path& path, std::string_view bytes,
                                                     const AtomicWriteOptions& options) const;
};

/// Reads a whole file; none when missing or unreadable.
PLATFORM_EXPORT std::optional<Data> readFile(const std::filesystem::path& path);
/// Atomic replace-write through the default file manager.
PLATFORM_EXPORT std::expected<void, Error> writeFileAtomically(const std::filesystem::path& path, const Data& data);

/// Whether `path` lies at or under `folder` once both are resolved: made
/// absolute, every symbolic link followed, "." and ".." applied (a tail that
/// does not exist yet is taken as written). A link inside `folder` that points
/// outside it does not lie within it. False when either cannot be resolved.
PLATFORM_EXPORT bool resolvesWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace platform
