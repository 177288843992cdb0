/*
 * Keeps JSON configuration files under Application Support, or a subfolder of it, and tracks the
 * file manager's kept copies of their contents. directory() creates the folder on first use and
 * puts back files an interrupted multi-file write left half changed, before any read. load refuses
 * a file the bounded read sets aside. Both forms of save refuse data past kMaximumFileBytes before
 * touching the disk, forget the old contents, write, and keep the new contents only on success.
 */
#include "VellicorApp/Community/ConfigFileCache.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Error.hpp"

namespace vellicor {

namespace {

constexpr const char* kConfigFileCacheLogType = "ConfigFileCache";

} // namespace

ConfigFileCache::ConfigFileCache(platform::FileManager& fileManager, std::optional<std::string> path)
    : fileManager_(&fileManager), path_(std::move(path)) {}

const platform::Url& ConfigFileCache::directory() const {
    // Worked out once and cached in directory_; later calls return the same folder.
    if (!directory_) {
        const auto folders = fileManager_->urls(platform::SearchPathDirectory::applicationSupport);
        if (folders.empty()) platform::fatalError("Application Support directory can not be nil.");
        auto folder = folders.front();
        // The optional path is a subfolder.
        if (path_) folder = folder.appendingPathComponent(*path_, true);
        // A folder that already exists fails to be created; later reads and
        // writes report their own failures.
        (void)fileManager_->createDirectory(folder.filePath(), true);
        // Files written as one that a process ended in the middle of are
        // whole again before any of them is read.
        if (const auto putBack = fileManager_->undoInterruptedWrite(folder.filePath()); !putBack) {
            Logger::error(putBack.error().localizedDescription(), kConfigFileCacheLogType);
        } else if (*putBack) {
            Logger::warning("Put back files that an interrupted write had left half changed.", kConfigFileCacheLogType);
        }
        directory_ = std::move(folder);
    }
    return *directory_;
}

platform::Url ConfigFileCache::dataPath(const std::string& name) const {
    // Key "x" names "<directory>/x.json".
    return directory().appendingPathComponent(name).appendingPathExtension("json");
}

std::expected<platform::Data, platform::Error> ConfigFileCache::load(const std::string& key,
                                                                    const SetAsideNotice& notice) const {
    const auto path = dataPath(key).filePath();
    // The read is bounded by kMaximumFileBytes.
    auto read = platform::readKeptFile(path, kMaximumFileBytes, platform::KeptFileBytes::keptForTheProcess);
    if (!read) return std::unexpected(read.error());
    // A set-aside file is reported, then returned as a fileReadUnknown error carrying its
    // description, so callers see a failed read.
    if (read->setAside) {
        tell(*read->setAside, notice);
        return std::unexpected(platform::Error(std::string(platform::kCocoaErrorDomain),
                                               platform::CocoaError::fileReadUnknown,
                                               {{std::string(platform::kLocalizedDescriptionKey),
                                                 read->setAside->description()}}));
    }
    return std::move(read->data);
}

std::optional<platform::Error> ConfigFileCache::pastBound(const std::string& key, std::size_t bytes) const {
    // Exactly kMaximumFileBytes is still accepted.
    if (bytes <= kMaximumFileBytes) return std::nullopt;
    // Written, the file would be set aside at its next load.
    return writeError("The file \u201c" + dataPath(key).lastPathComponent() + "\u201d would take " +
                      std::to_string(bytes) + " bytes, past the " + std::to_string(kMaximumFileBytes) +
                      " of a configuration file.")
        .cause;
}

WriteResult ConfigFileCache::save(const std::string& key, const platform::Data& data) const {
    // Refused before anything is forgotten or written.
    if (auto refused = pastBound(key, data.size())) return writeRefused(std::move(*refused));
    const auto path = dataPath(key).filePath();
    // Forgotten first: whatever happens to the write, the old bytes no longer count.
    fileManager_->forgetContents(path);
    auto written = Cacheable::save(key, data);
    // Kept only after a successful write; after a failure nothing is kept, so the next read goes
    // to the disk.
    if (written) fileManager_->keepContents(path, data);
    return written;
}

std::expected<void, platform::FileWriteFailure> ConfigFileCache::save(
    const std::vector<std::pair<std::string, platform::Data>>& files) const {
    // Every file is checked before any is touched; the failure carries the index of the first file
    // past the bound.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto refused = pastBound(files[i].first, files[i].second.size())) {
            return std::unexpected(platform::FileWriteFailure{i, std::move(*refused)});
        }
    }
    std::vector<platform::FileContents> contents;
    for (const auto& [key, data] : files) {
        const auto path = dataPath(key).filePath();
        // Forgotten first: whatever happens to the write, the old bytes no longer count.
        fileManager_->forgetContents(path);
        // The contents are views into `files`' data, which must outlive the write.
        contents.push_back({path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())});
    }
    // writeAtomically writes all the files or none; on failure the old contents are already
    // forgotten.
    if (auto written = fileManager_->writeAtomically(contents); !written) return std::unexpected(std::move(written.error()));
    // contents[i] and files[i] pair up by order.
    for (std::size_t i = 0; i < files.size(); ++i) fileManager_->keepContents(contents[i].path, files[i].second);
    return {};
}

platform::SetAsideFile ConfigFileCache::setAside(const std::string& key, const SetAsideNotice& notice) const {
    auto aside = platform::setAsideDamagedFile(dataPath(key).filePath());
    tell(aside, notice);
    return aside;
}

void ConfigFileCache::tell(const platform::SetAsideFile& aside, const SetAsideNotice& notice) {
    // Only the first report of a set-aside file is logged, as "description; consequence".
    if (!aside.firstReport) return;
    const auto line = aside.description() + "; " + std::string(notice.consequence);
    Logger::warning(line, notice.logType);
    if (notice.toldOnConsole) platform::Console::log(line);
}

void ConfigFileCache::clear() const {
    const auto folder = directory().filePath();
    const auto names = fileManager_->contentsOfDirectory(folder);
    // When the folder cannot be listed, the failure is logged and nothing is removed.
    if (!names) {
        Logger::error(names.error().localizedDescription(), kConfigFileCacheLogType);
        return;
    }
    for (const auto& name : *names) {
        fileManager_->forgetContents(folder / name);
        // The first failed removal is logged and stops the loop, leaving the remaining files in
        // place.
        if (auto removed = fileManager_->removeItem(folder / name); !removed) {
            Logger::error(removed.error().localizedDescription(), kConfigFileCacheLogType);
            return;
        }
    }
}

} // namespace vellicor
