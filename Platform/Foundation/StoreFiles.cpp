#include "Platform/Foundation/StoreFiles.hpp"

#include "Platform/Foundation/FileManager.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

/// Taken as the platform library loads, before any store of this process
/// has written: a temporary file changed before it belongs to an earlier run.
const fs::file_time_type kProcessStart = fs::file_time_type::clock::now();

/// Files that could not be set aside, with the stamp they had when they
/// were reported. Never destroyed: workers may read stores while the process
/// exits.
struct ReportedFiles {
    std::mutex mutex;
    std::map<fs::path, FileStamp> byPath;
};

ReportedFiles& reportedFiles() {
    static auto* reported = new ReportedFiles;
    return *reported;
}

/// The file's path as a reader of the log knows it: from the sandbox's root
/// when it lies in it.
std::string shownPath(const fs::path& file) {
    if (const auto root = Sandbox::root()) {
        const auto relative = file.lexically_relative(*root);
        if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return file.string();
}

std::string quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

} // namespace

std::string SetAsideFile::description() const {
    std::string text = "The file " + quoted(shownPath(file)) + " could not be read and ";
    if (aside) return text + "was set aside as " + quoted(aside->filename().string());
    text += "could not be set aside";
    if (error) text += " (" + error->localizedDescription() + ")";
    return text;
}

SetAsideFile setAsideDamagedFile(const fs::path& file) {
    auto& files = FileManager::defaultManager();
    SetAsideFile result;
    result.file = file;
    const fs::path aside = file.string() + std::string(kSetAsideExtension);
    // The bytes kept for the file belong to the version going away.
    files.forgetContents(file);
    const auto stamp = files.stamp(file);
    if (files.fileExists(aside)) (void)files.removeItem(aside);
    auto moved = files.moveItem(file, aside);
    auto& reported = reportedFiles();
    std::lock_guard lock(reported.mutex);
    if (moved) {
        reported.byPath.erase(file);
        result.aside = aside;
        return result;
    }
    result.error = moved.error();
    if (stamp) {
        const auto [entry, added] = reported.byPath.try_emplace(file, *stamp);
        result.firstReport = added || entry->second != *stamp;
        entry->second = *stamp;
    }
    return result;
}

std::expected<KeptFileRead, Error> readKeptFile(const fs::path& file, std::uint64_t maxBytes, KeptFileBytes from) {
    auto& files = FileManager::defaultManager();
    // One byte past the bound tells a file at it from one past it.
    const auto limit = maxBytes + 1;
    KeptFileRead read;
    if (from == KeptFileBytes::keptForTheProcess) {
        const auto stamp = files.stamp(file);
        if (!stamp) return std::unexpected(stamp.error());
        auto data = files.keptContents(file, limit);
        if (!data) return std::unexpected(data.error());
        read.data = std::move(*data);
        read.stamp = *stamp;
    } else {
        auto stamped = files.stampedContents(file, limit);
        if (!stamped) return std::unexpected(stamped.error());
        read.data = std::move(stamped->first);
        read.stamp = stamped->second;
    }
    if (read.data.size() > maxBytes) {
        read.data.resize(static_cast<std::size_t>(maxBytes));
        read.setAside = setAsideDamagedFile(file);
    }
    return read;
}

namespace {

/// The letters or digits mkstemp puts in place of "XXXXXX".
constexpr std::size_t kUniqueSuffix = 6;

bool isUniqueSuffix(std::string_view suffix) {
    return suffix.size() == kUniqueSuffix &&
           std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

} // namespace

bool isAtomicWriteTemporaryName(std::string_view name) {
    // "." + at least one character of the target's name + "." + six characters.
    if (name.size() < 1 + 1 + 1 + kUniqueSuffix || name.front() != '.') return false;
    return name[name.size() - kUniqueSuffix - 1] == '.' && isUniqueSuffix(name.substr(name.size() - kUniqueSuffix));
}

bool isPartialDownloadName(std::string_view name) {
    return name.starts_with(kPartialDownloadPrefix) && isUniqueSuffix(name.substr(kPartialDownloadPrefix.size()));
}

bool isUnfinishedWriteName(std::string_view name) {
    return isAtomicWriteTemporaryName(name) || isPartialDownloadName(name);
}

namespace {

/// How far past now a file's stamp must lie to be no file of this run: the
/// kernel stamps files from a coarser clock than the one read here.
constexpr auto kClockSlack = std::chrono::minutes(1);

/// Whether a file last changed at `changed` was left by an earlier run: it
/// was changed before this process started, or later than anything of this
/// run can have been (an earlier run's clock was ahead: the device's clock
/// has been set back since).
bool isEarlierRunsStamp(fs::file_time_type changed) {
    return changed < kProcessStart || changed > fs::file_time_type::clock::now() + kClockSlack;
}

} // namespace

std::size_t removeStaleTemporaryFiles(const std::vector<fs::path>& folders) {
    auto& files = FileManager::defaultManager();
    std::size_t removed = 0;
    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const auto names = files.contentsOfDirectory(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            if (!isUnfinishedWriteName(name)) continue;
            const auto path = folder / name;
            std::error_code error;
            if (!fs::is_regular_file(fs::symlink_status(path, error))) continue;
            const auto changed = fs::last_write_time(path, error);
            if (error || !isEarlierRunsStamp(changed)) continue;
            if (files.removeItem(path)) ++removed;
        }
    }
    return removed;
}

} // namespace platform
