#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What every store of files does with the files it cannot use: a file that
// holds what its store cannot read is set aside, and the files that writes
// under way write to (the temporary files of atomic writes, partial
// downloads), which a process ended in the middle of a write leaves behind,
// are swept away at launch. The names here are the one list of those files:
// the writers name their files with them, and the sweep and the stores'
// bounds tell them by them.

/// The extension a set-aside file gets after its own name.
inline constexpr std::string_view kSetAsideExtension = ".corrupt";

/// What became of a stored file its store could not read.
struct PLATFORM_EXPORT SetAsideFile {
    std::filesystem::path file;
    /// Where it went: "<file>.corrupt" beside it; none when it could not be
    /// moved (it then stays where it was).
    std::optional<std::filesystem::path> aside;
    /// Why it could not be moved.
    std::optional<Error> error;
    /// False when this very file (same path and stamp) was reported before in
    /// this process: it could not be moved then either. Callers log and tell
    /// the user only the first time.
    bool firstReport = true;

    /// One sentence naming the file (relative to the sandbox when it lies in
    /// it) and where it went, without a final stop:
    ///   The file “Library/Preferences/x.plist” could not be read and was set aside as “x.plist.corrupt”
    ///   The file “…” could not be read and could not be set aside (…)
    std::string description() const;
};

/// Sets a stored file aside that its store cannot read (empty, cut short,
/// zeroed, random bytes, or not what the store writes), so that the store
/// can start afresh from its default while the bytes stay for a look: the
/// file is renamed to "<name>.corrupt" beside it (an older set-aside copy of
/// the same file is replaced, so there is at most one). It is never deleted:
/// when it cannot be moved (a read-only folder) it stays, and the store reads
/// it as damaged again at its next use, reported once per version of the
/// file. Any thread.
PLATFORM_EXPORT SetAsideFile setAsideDamagedFile(const std::filesystem::path& file);

/// Where readKeptFile reads a file from.
enum class KeptFileBytes {
    /// The file, every time.
    fromTheFile,
    /// The bytes kept for the process while the file is unchanged
    /// (FileManager::keptContents), else the file.
    keptForTheProcess,
};

/// A stored file as readKeptFile found it.
struct PLATFORM_EXPORT KeptFileRead {
    /// Its bytes: the whole file when it is within the bound; past it, only
    /// its first `maxBytes`, which a store of whole lines may keep.
    Data data;
    /// The stamp of the file as the read began.
    FileStamp stamp;
    /// Set when the file was past the bound: it has been set aside as
    /// damaged (setAsideDamagedFile). The store says so as it says it of any
    /// damaged file of its own (when firstReport) and starts afresh, or from
    /// what it keeps of `data`.
    std::optional<SetAsideFile> setAside;
};

/// Reads a file a store keeps, within `maxBytes`: the most its store's own
/// bounds let it write there. A longer file is no file the store wrote (a
/// damaged disk, a copy from elsewhere, a format an earlier build wrote
/// without a bound): it is outside input, and is read no further than its
/// first `maxBytes` bytes and set aside, so that it costs no more than a
/// file at the bound and never comes back. Every store that reads a whole
/// file reads it through here, so that the rule holds for each. A missing
/// file or one that cannot be read now gives the read error (missing file:
/// Cocoa 260). Any thread.
PLATFORM_EXPORT std::expected<KeptFileRead, Error> readKeptFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                                                KeptFileBytes from = KeptFileBytes::fromTheFile);

/// Whether a file name is that of the temporary file of an atomic write
/// (FileManager::writeAtomically): "." + the target's name + "." + six
/// letters or digits.
PLATFORM_EXPORT bool isAtomicWriteTemporaryName(std::string_view name);

/// How the file a download writes the body to as it arrives begins
/// (HttpSession::downloadTask), before six letters or digits; it takes its
/// final name only once the body is whole.
inline constexpr std::string_view kPartialDownloadPrefix = ".download-";

/// Whether a file name is that of a partial download: kPartialDownloadPrefix
/// and six letters or digits.
PLATFORM_EXPORT bool isPartialDownloadName(std::string_view name);

/// Whether a file name is that of a file a write under way writes to, which
/// nothing reads before the write completes: the temporary file of an atomic
/// write or a partial download. A store's bound leaves such files to the
/// write that makes them (each write is bounded by itself) and to the sweep
/// below.
PLATFORM_EXPORT bool isUnfinishedWriteName(std::string_view name);

/// Removes from each folder (not from folders below it) the files of writes
/// under way (isUnfinishedWriteName) that a process ended mid-write left
/// behind: those last changed before this process started, or stamped later
/// than now (by a run whose clock was ahead), so that a write under way now,
/// in this process, is never touched. Missing folders are
/// skipped. Returns how many files went. Lists folders and removes files:
/// call it off the main thread.
PLATFORM_EXPORT std::size_t removeStaleTemporaryFiles(const std::vector<std::filesystem::path>& folders);

} // namespace platform
