#pragma once

#include "VellicorApp/Community/Cacheable.hpp"
#include "VellicorApp/Community/FileModel.hpp"

#include "Platform/Foundation/FileManager.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace vellicor {

/// How much the folder of downloaded files keeps (FileCache::trim()), on
/// disk: the files' blocks as the file system counts them
/// (platform::diskBytes), not only their lengths.
struct FileCacheBounds {
    /// Two of the largest files a download takes (100 MiB each), and the
    /// room of dozens of the documents and pictures a community shares
    /// (a few MiB each).
    std::uint64_t maximumBytes = 256 * 1024 * 1024;
    /// Far more files than a user opens between two sign-ins.
    std::size_t maximumFiles = 256;
};

/// Downloaded files, kept in the app's temporary folder (which belongs to
/// the app alone), within bounds: the oldest go first. Besides them the
/// folder holds only the partial files of the downloads under way
/// (platform::isPartialDownloadName), each bounded by its task
/// (FilesFetcher's maximum download, at most FileDownloads::kMaximumFetches
/// at once); those a process ended during its download left are removed at
/// the next launch (removeStaleTemporaryFilesInBackground).
class FileCache : public Cacheable<FileModel> {
public:
    explicit FileCache(platform::FileManager& fileManager, FileCacheBounds bounds = {});

    /// The file "<fileName>.<extension>" in the temporary folder. A name over
    /// 255 bytes is cut at a character boundary and given a short hash of the
    /// full name before its extension, so that it can be written and two long
    /// titles never share a file; a name that would start with "." starts
    /// with "_" before it, so that no file of the cache is hidden or taken
    /// for a write under way.
    platform::Url dataPath(const FileModel& model) const override;
    platform::FileManager& fileManager() const override { return *fileManager_; }
    /// The file's URL when it is a regular file that opens for reading (the
    /// file itself is not read).
    std::optional<platform::Url> fileExists(const FileModel& model) const;
    /// The folder of the files.
    std::filesystem::path directory() const { return fileManager_->temporaryDirectory(); }
    /// Moves a downloaded file (best one in directory(), so that this is a
    /// rename) to the model's path, replacing a file there; none on success,
    /// else the error, and the downloaded file stays where it was.
    std::optional<platform::Error> place(const FileModel& model, const std::filesystem::path& file) const;
    /// Keeps the folder's files within the bounds: removes the files that
    /// were written longest ago until the rest fit, but never `kept` nor a
    /// file that is held (hold()). The files of writes under way
    /// (platform::isUnfinishedWriteName: the downloads under way) neither
    /// count nor go. Failures are logged.
    void trim(const std::filesystem::path& kept) const;
    /// Keeps `file` from trim() while the returned hold lives (in any cache
    /// of the process): a file the user is being shown.
    static std::shared_ptr<const void> hold(const std::filesystem::path& file);
    /// Removes everything in the temporary folder; the first failure stops
    /// and is logged.
    void clear() const;

private:
    /// The process's file manager, which outlives every cache.
    platform::FileManager* fileManager_;
    FileCacheBounds bounds_;
};

} // namespace vellicor
