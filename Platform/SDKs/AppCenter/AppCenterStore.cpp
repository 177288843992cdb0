/*
 * Locates the service's folders in the sandbox caches and reads and writes its small JSON files.
 * readJson returns a file's object only when readKeptFile gives its bytes and they parse as an
 * object; otherwise the file is left aside with at most one warning, and the caller gets none.
 */
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

namespace platform::appcenter::store {

std::optional<std::filesystem::path> folder() {
    // Without a sandbox root there is no folder, and crashesFolder follows suit.
    if (!Sandbox::root()) return std::nullopt;
    return Sandbox::cachesDirectory() / "AppCenter";
}

std::optional<std::filesystem::path> crashesFolder() {
    auto base = folder();
    if (!base) return std::nullopt;
    return *base / "crashes";
}

namespace {

void warnSetAside(const SetAsideFile& aside, std::string_view consequence) {
    // Only the first report of a set-aside file warns, so repeated reads of it stay quiet.
    if (!aside.firstReport) return;
    LogSink::write("AppCenter", LogLevel::warning, {"AppCenter: ", aside.description(), "; ", consequence, "."});
}

} // namespace

std::optional<Json> readJson(const std::filesystem::path& path, std::uint64_t maxBytes, std::string_view consequence) {
    const auto read = readKeptFile(path, maxBytes);
    if (!read) return std::nullopt;
    // readKeptFile already moved this file aside, for instance for being past maxBytes.
    if (read->setAside) {
        warnSetAside(*read->setAside, consequence);
        return std::nullopt;
    }
    auto json = parseJson(read->data);
    // Valid JSON that is not an object counts as damage too.
    if (!json || !json->is_object()) {
        warnSetAside(setAsideDamagedFile(path), consequence);
        return std::nullopt;
    }
    return json;
}

bool writeJson(const std::filesystem::path& path, const Json& json) {
    auto& files = FileManager::defaultManager();
    (void)files.createDirectory(path.parent_path());
    // The directory creation's result is ignored; only the atomic write decides the answer.
    return files.writeAtomically(path, json.dump()).has_value();
}

} // namespace platform::appcenter::store
