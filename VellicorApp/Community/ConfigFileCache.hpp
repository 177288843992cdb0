#pragma once

#include "VellicorApp/Community/Cacheable.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellicor {

/// A folder of small JSON configuration files under Application Support:
/// the folder itself, or a named sub-folder of it. The folder is created on
/// first use. Keys are file names without the extension ".json".
///
/// The bytes last read or written through a config file cache are kept with
/// the file's stamp (platform::FileManager::keptContents): a load looks at
/// the file's stamp and opens the file only when it changed, so a file
/// written from outside, removed or unreadable reads as it would without
/// them.
///
/// Every file is within kMaximumFileBytes: a save past it is refused, and a
/// file past it is no file the app wrote; a load reads it no further
/// (platform::readKeptFile), sets it aside with its store's warning and
/// gives no file, so the store starts from its default.
class ConfigFileCache : public Cacheable<std::string> {
public:
    /// The most bytes of a configuration file. The largest the app writes
    /// is the tab bar's description: the page's bootstrap data, which
    /// arrives in a page message of at most 1 MiB, written again and sealed.
    /// A site, the list of added sites, a boot configuration or a set of URL
    /// rules takes a few kilobytes.
    static constexpr std::uint64_t kMaximumFileBytes = 2 * 1024 * 1024;

    /// What a store says of one of its files that it sets aside: the type
    /// its warning is logged as, what the store does instead, and whether
    /// the user sees the loss (then it is said once on the console too).
    struct SetAsideNotice {
        std::string_view logType;
        std::string_view consequence;
        bool toldOnConsole = false;
    };

    /// Creates nothing on disk.
    explicit ConfigFileCache(platform::FileManager& fileManager, std::optional<std::string> path = std::nullopt);

    /// The folder; made (with its parents) on the first call, and kept for the
    /// life of this cache. The first call also puts back files written as one
    /// (save of several) that a process ended in the middle of
    /// (platform::FileManager::undoInterruptedWrite), logged. Stops the app with "Application Support directory
    /// can not be nil." when the file manager has no Application Support folder.
    const platform::Url& directory() const;
    /// The file "<name>.json" in the folder.
    platform::Url dataPath(const std::string& name) const override;
    platform::FileManager& fileManager() const override { return *fileManager_; }
    const std::optional<std::string>& path() const { return path_; }

    /// The whole file of the key, or the read error (with the kept bytes
    /// while the file is unchanged). A file past kMaximumFileBytes is set
    /// aside, said as `notice` says (setAside), and read as an error.
    std::expected<platform::Data, platform::Error> load(const std::string& key, const SetAsideNotice& notice) const;
    /// Writes the file of the key whole (Cacheable::save) and keeps the
    /// bytes; refused when they are past kMaximumFileBytes.
    WriteResult save(const std::string& key, const platform::Data& data) const;
    /// Writes the files of several keys as one
    /// (platform::FileManager::writeAtomically): all of them, or, on a
    /// failure (one of them past kMaximumFileBytes among them), none (every
    /// file stays as it was). Keeps the bytes.
    [[nodiscard]] std::expected<void, platform::FileWriteFailure> save(
        const std::vector<std::pair<std::string, platform::Data>>& files) const;

    /// Sets aside the file of a key that its store cannot read (damaged):
    /// renamed to "<name>.json.corrupt" beside it (platform::setAsideDamagedFile),
    /// with a warning naming it logged as `notice.logType`: the file's
    /// description, then `notice.consequence` (what the store does instead),
    /// said on the console too when the notice says so. Returns what became
    /// of it; its `firstReport` says whether the warning was logged (a file
    /// that cannot be moved is reported once).
    platform::SetAsideFile setAside(const std::string& key, const SetAsideNotice& notice) const;

    /// Removes every item in the folder, in listing order; the folder stays.
    /// The first failure ends the clearing (later items stay) and is logged
    /// at error level.
    void clear() const;

private:
    /// Says what `notice` says of a file set aside, the first time.
    static void tell(const platform::SetAsideFile& aside, const SetAsideNotice& notice);
    /// The error of a save of `bytes` past kMaximumFileBytes; none within it.
    std::optional<platform::Error> pastBound(const std::string& key, std::size_t bytes) const;

    /// The process's file manager, which outlives every cache.
    platform::FileManager* fileManager_;
    std::optional<std::string> path_;
    mutable std::optional<platform::Url> directory_;
};

} // namespace vellicor
