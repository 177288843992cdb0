#include "VellicorApp/Community/ConfigFileCache.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Error.hpp"

#include <map>
#include <mutex>

namespace vellicor {

namespace {

constexpr const char* kConfigFileCacheLogType = "ConfigFileCache";
/// Larger files are read each time rather than kept.
constexpr std::size_t kLargestKeptFile = 256 * 1024;

struct KeptFile {
    platform::FileStamp stamp;
    platform::Data data;
};

/// The kept files by path, for the sandbox of `generation`. Never destroyed:
/// workers may load while the process exits.
struct KeptFiles {
    std::mutex mutex;
    std::uint64_t generation = 0;
    std::map<std::filesystem::path, KeptFile> byPath;
};

KeptFiles& keptFiles() {
    static auto* kept = new KeptFiles;
    return *kept;
}

/// The kept files, emptied when the sandbox changed. Caller holds the lock.
std::map<std::filesystem::path, KeptFile>& current(KeptFiles& kept) {
    if (const auto generation = platform::Sandbox::generation(); generation != kept.generation) {
        kept.byPath.clear();
        kept.generation = generation;
    }
    return kept.byPath;
}

std::optional<platform::Data> keptCopy(const std::filesystem::path& path, const platform::FileStamp& stamp) {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    auto& files = current(kept);
    const auto it = files.find(path);
    if (it == files.end() || it->second.stamp != stamp) return std::nullopt;
    return it->second.data;
}

void keep(const std::filesystem::path& path, const platform::FileStamp& stamp, const platform::Data& data) {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    auto& files = current(kept);
    if (data.size() > kLargestKeptFile) {
        files.erase(path);
        return;
    }
    files.insert_or_assign(path, KeptFile{stamp, data});
}

void forget(const std::filesystem::path& path) {
    auto& kept = keptFiles();
    std::lock_guard lock(kept.mutex);
    current(kept).erase(path);
}

} // namespace

ConfigFileCache::ConfigFileCache(platform::FileManager& fileManager, std::optional<std::string> path)
    : fileManager_(&fileManager), path_(std::move(path)) {}

const platform::Url& ConfigFileCache::directory() const {
    if (!directory_) {
        const auto folders = fileManager_->urls(platform::SearchPathDirectory::applicationSupport);
        if (folders.empty()) platform::fatalError("Application Support directory can not be nil.");
        auto folder = folders.front();
        if (path_) folder = folder.appendingPathComponent(*path_, true);
        // A folder that already exists fails to be created; later reads and
        // writes report their own failures.
        (void)fileManager_->createDirectory(folder.filePath(), true);
        directory_ = std::move(folder);
    }
    return *directory_;
}

platform::Url ConfigFileCache::dataPath(const std::string& name) const {
    return directory().appendingPathComponent(name).appendingPathExtension("json");
}

std::expected<platform::Data, platform::Error> ConfigFileCache::load(const std::string& key) const {
    return loadFile(*fileManager_, dataPath(key).filePath());
}

std::expected<platform::Data, platform::Error> ConfigFileCache::loadFile(platform::FileManager& fileManager,
                                                                         const std::filesystem::path& path) {
    const auto stamp = fileManager.stamp(path);
    if (!stamp) {
        forget(path);
        return std::unexpected(stamp.error());
    }
    if (auto data = keptCopy(path, *stamp)) return std::move(*data);
    auto read = fileManager.stampedContents(path);
    if (!read) {
        forget(path);
        return std::unexpected(read.error());
    }
    keep(path, read->second, read->first);
    return std::move(read->first);
}

std::optional<platform::Error> ConfigFileCache::save(const std::string& key, const platform::Data& data) const {
    const auto path = dataPath(key).filePath();
    // Forgotten first: whatever happens to the write, the old bytes no longer count.
    forget(path);
    if (auto error = Cacheable::save(key, data)) return error;
    if (const auto stamp = fileManager_->stamp(path)) keep(path, *stamp, data);
    return std::nullopt;
}

void ConfigFileCache::clear() const {
    const auto folder = directory().filePath();
    const auto names = fileManager_->contentsOfDirectory(folder);
    if (!names) {
        Logger::error(names.error().localizedDescription(), kConfigFileCacheLogType);
        return;
    }
    for (const auto& name : *names) {
        forget(folder / name);
        if (auto removed = fileManager_->removeItem(folder / name); !removed) {
            Logger::error(removed.error().localizedDescription(), kConfigFileCacheLogType);
            return;
        }
    }
}

} // namespace vellicor
