#include "VellicorApp/Community/FileCache.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/DiskUsage.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/Foundation/Text.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vellicor {

namespace {

/// File systems refuse longer names (in bytes, whatever the characters).
constexpr std::size_t kMaximumNameBytes = 255;
/// An extension longer than this is no real one; cut to keep room for the title.
constexpr std::size_t kMaximumExtensionBytes = 32;
/// Hex digits of the full name's hash that set two long names apart.
constexpr std::size_t kHashDigits = 12;

/// The leading whole characters of `text` that fit `bytes`.
std::string prefixFitting(std::string_view text, std::size_t bytes) {
    std::string prefix;
    for (const auto character : platform::characters(text)) {
        if (prefix.size() + character.size() > bytes) break;
        prefix += character;
    }
    return prefix;
}

/// "<stem>.<extension>" when it fits; else the stem cut at a character
/// boundary, "~" and a hash of the full name, then the extension (cut too
/// when it is too long), so long titles keep apart and keep their type.
std::string boundedName(const std::string& stem, const std::string& extension) {
    const auto full = extension.empty() ? stem : stem + "." + extension;
    if (full.size() <= kMaximumNameBytes) return full;
    const auto kept = prefixFitting(extension, kMaximumExtensionBytes);
    const auto suffix = "~" + platform::hexString(platform::sha256(full)).substr(0, kHashDigits) +
                        (kept.empty() ? "" : "." + kept);
    return prefixFitting(stem, kMaximumNameBytes - suffix.size()) + suffix;
}

} // namespace

FileCache::FileCache(platform::FileManager& fileManager, FileCacheBounds bounds)
    : fileManager_(&fileManager), bounds_(bounds) {}

namespace {

/// The files held from trim(), process-wide; trim() runs under the guard too,
/// so a file is never removed while a hold of it is being taken.
struct HeldFiles {
    std::mutex mutex;
    std::multiset<std::filesystem::path> files;
};

HeldFiles& heldFiles() {
    static HeldFiles held;
    return held;
}

} // namespace

std::shared_ptr<const void> FileCache::hold(const std::filesystem::path& file) {
    auto& held = heldFiles();
    std::lock_guard lock(held.mutex);
    const auto entry = held.files.insert(file);
    return std::shared_ptr<const void>(nullptr, [entry](const void*) {
        auto& files = heldFiles();
        std::lock_guard released(files.mutex);
        files.files.erase(entry);
    });
}

void FileCache::trim(const std::filesystem::path& kept) const {
    struct Entry {
        std::filesystem::path path;
        std::int64_t modified = 0;
        std::uint64_t bytes = 0;
    };
    auto& held = heldFiles();
    std::lock_guard lock(held.mutex);
    const auto folder = directory();
    const auto names = fileManager_->contentsOfDirectory(folder);
    if (!names) {
        Logger::error(names.error().localizedDescription(), "FileCache");
        return;
    }
    std::vector<Entry> entries;
    std::uint64_t bytes = 0;
    for (const auto& name : *names) {
        // A download under way writes to a file of its own, bounded by its task.
        if (platform::isUnfinishedWriteName(name)) continue;
        const auto path = folder / name;
        const auto stamp = fileManager_->stamp(path);
        if (!stamp || fileManager_->isDirectory(path)) continue;
        const auto onDisk = platform::diskBytes(path).value_or(static_cast<std::uint64_t>(stamp->size));
        entries.push_back(Entry{path, stamp->modifiedNanoseconds, onDisk});
        bytes += entries.back().bytes;
    }
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
        return std::tie(a.modified, a.path) < std::tie(b.modified, b.path);
    });
    std::size_t count = entries.size();
    std::size_t removed = 0;
    for (const auto& entry : entries) {
        if (count <= bounds_.maximumFiles && bytes <= bounds_.maximumBytes) break;
        if (entry.path == kept || held.files.contains(entry.path)) continue;
        if (const auto gone = fileManager_->removeItem(entry.path); !gone) {
            Logger::error(gone.error().localizedDescription(), "FileCache");
            continue;
        }
        --count;
        bytes -= entry.bytes;
        ++removed;
    }
    if (removed > 0) {
        Logger::info("Removed the " + std::to_string(removed) + " oldest downloaded files to keep " +
                         std::to_string(bounds_.maximumFiles) + " files and " +
                         std::to_string(bounds_.maximumBytes / (1024 * 1024)) + " MiB at most.",
                     "FileCache");
    }
}

platform::Url FileCache::dataPath(const FileModel& model) const {
    const auto folder = directory();
    auto stem = model.fileName();
    if (stem.starts_with('.')) stem.insert(0, "_");
    auto name = boundedName(stem, safeFileNamePart(model.fileExtension));
    if (name.empty() || name == ".") name = "_";
    return platform::Url::fileURL(folder / name);
}

std::optional<platform::Url> FileCache::fileExists(const FileModel& model) const {
    auto path = dataPath(model);
    if (!fileManager_->isReadableFile(path.filePath())) return std::nullopt;
    return path;
}

std::optional<platform::Error> FileCache::place(const FileModel& model, const std::filesystem::path& file) const {
    const auto target = dataPath(model).filePath();
    // Only a file that did not open is still there (else the cache would have served it).
    if (fileManager_->fileExists(target)) {
        if (auto removed = fileManager_->removeItem(target); !removed) return removed.error();
    }
    if (auto moved = fileManager_->moveItem(file, target); !moved) return moved.error();
    return std::nullopt;
}

void FileCache::clear() const {
    const auto folder = fileManager_->temporaryDirectory();
    const auto names = fileManager_->contentsOfDirectory(folder);
    if (!names) {
        Logger::error(names.error().localizedDescription(), "FileCache");
        return;
    }
    for (const auto& name : *names) {
        if (const auto removed = fileManager_->removeItem(folder / name); !removed) {
            Logger::error(removed.error().localizedDescription(), "FileCache");
            return;
        }
    }
}

} // namespace vellicor
