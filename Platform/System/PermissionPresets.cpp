/*
 * Stores preset answers to permission prompts, and other whole numbers, under string keys. With a
 * sandbox, the values live in a property list under the sandbox's Library/Preferences, read and
 * written through one UserDefaults object per file path. Without a sandbox they stay in an
 * in-process map. One mutex guards both stores, and the PermissionPresets methods only turn kinds
 * and answers into keys and numbers.
 */
#include "Platform/System/PermissionPresets.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace platform::system {

namespace {

constexpr const char* kFileName = "SystemPermissions.plist";

struct Store {
    std::mutex mutex;
    /// One defaults object per data folder, so that two readers of one file
    /// never overwrite each other's changes.
    std::map<std::filesystem::path, std::shared_ptr<UserDefaults>> byFile;
    std::map<std::string, long> inMemory;
};

Store& store() {
    // The store is allocated and never destroyed, so calls made while the process exits still find
    // it.
    static auto* instance = new Store;
    return *instance;
}

/// The defaults of the current sandbox; null without one. Called under the lock.
std::shared_ptr<UserDefaults> defaults(Store& s) {
    if (!Sandbox::root()) return nullptr;
    const auto file = Sandbox::libraryDirectory() / "Preferences" / kFileName;
    // operator[] makes an empty slot the first time a path is seen, and returning to an earlier
    // folder finds the same object again.
    auto& slot = s.byFile[file];
    if (!slot) slot = UserDefaults::create(file, UserDefaults::kMaximumSettingsFileBytes);
    return slot;
}

std::string presetKey(PermissionKind kind) {
    // Any kind other than notifications maps to the tracking key.
    return kind == PermissionKind::notifications ? "preset.notifications" : "preset.tracking";
}

std::optional<long> read(const std::string& key) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (const auto file = defaults(s)) {
        const auto value = file->objectForKey(key);
        // A missing key, or a value that is not an integer such as a string, reads as no value.
        if (!value || !value->is_number_integer()) return std::nullopt;
        return value->get<long>();
    }
    const auto it = s.inMemory.find(key);
    return it == s.inMemory.end() ? std::nullopt : std::optional<long>(it->second);
}

void write(const std::string& key, std::optional<long> value) {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    if (const auto file = defaults(s)) {
        // A cleared value is written as JSON null, which read then treats as no value.
        file->set(key, value ? nlohmann::json(*value) : nlohmann::json());
        return;
    }
    if (value) s.inMemory[key] = *value;
    else s.inMemory.erase(key);
}

} // namespace

std::optional<PermissionAnswer> PermissionPresets::answer(PermissionKind kind) {
    const auto value = read(presetKey(kind));
    // Stored numbers outside 0 to restricted's value read as no answer rather than becoming an
    // enum value that has no name.
    if (!value || *value < 0 || *value > static_cast<long>(PermissionAnswer::restricted)) return std::nullopt;
    return static_cast<PermissionAnswer>(*value);
}

void PermissionPresets::setAnswer(PermissionKind kind, std::optional<PermissionAnswer> answer) {
    write(presetKey(kind), answer ? std::optional<long>(static_cast<long>(*answer)) : std::nullopt);
}

std::optional<long> PermissionPresets::storedValue(const char* key) { return read(key); }

void PermissionPresets::setStoredValue(const char* key, long value) { write(key, value); }

} // namespace platform::system
