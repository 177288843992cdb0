#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

namespace platform::appcenter::store {

std::optional<std::filesystem::path> folder() {
    if (!Sandbox::root()) return std::nullopt;
    return Sandbox::cachesDirectory() / "AppCenter";
}

std::optional<std::filesystem::path> crashesFolder() {
    auto base = folder();
    if (!base) return std::nullopt;
    return *base / "crashes";
}

std::optional<Json> readJson(const std::filesystem::path& path) {
    const auto data = FileManager::defaultManager().contents(path);
    if (!data) return std::nullopt;
    auto json = parseJson(*data);
    if (!json || !json->is_object()) {
        if (const auto aside = setAsideDamagedFile(path); aside.firstReport) {
            LogSink::write("AppCenter", LogLevel::warning, "AppCenter: " + aside.description() + "; it starts afresh.");
        }
        return std::nullopt;
    }
    return json;
}

bool writeJson(const std::filesystem::path& path, const Json& json) {
    auto& files = FileManager::defaultManager();
    (void)files.createDirectory(path.parent_path());
    return files.writeAtomically(path, json.dump()).has_value();
}

} // namespace platform::appcenter::store
