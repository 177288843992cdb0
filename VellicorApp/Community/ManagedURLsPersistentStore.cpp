/*
 * Stores the edited URL rules as one encrypted JSON file through configFileCache_. managedURLs
 * loads, decrypts, parses and decodes the file, and sets it aside when any of these steps fails,
 * except when the key is unavailable. updateManagedURLs encodes and encrypts the rules, then saves
 * them, logging and returning an error when either step fails. Both methods use the same file name
 * and notice.
 */
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"

#include "VellicorApp/Core/DataEncryption.hpp"
#include "VellicorApp/Core/Logger.hpp"

namespace vellicor {

namespace {
constexpr const char* kManagedURLsPersistentStoreFileName = "ManagedURLsConfigModel";
constexpr const char* kManagedURLsPersistentStoreTypeName = "ManagedURLsPersistentStore";
// Both load and setAside get this notice, which names the store and says what follows when the
// file is set aside.
constexpr ConfigFileCache::SetAsideNotice kManagedURLsSetAside{kManagedURLsPersistentStoreTypeName,
                                                    "the edited URL rules start empty."};
} // namespace

ManagedURLsPersistentStore::ManagedURLsPersistentStore()
    : configFileCache_(platform::FileManager::defaultManager(), kFolderName) {}

std::shared_ptr<RuntimeManagedURLs> ManagedURLsPersistentStore::managedURLs() const {
    const auto data = configFileCache_.load(kManagedURLsPersistentStoreFileName, kManagedURLsSetAside);
    // A missing or unloadable file returns before any decryption is tried.
    if (!data) return nullptr;
    const auto plain = decryptedOrFailure(*data);
    // Kept when the key cannot be had now: it may open at the next launch.
    if (!plain && plain.error() == DecryptionFailure::unavailable) return nullptr;
    // When decryption fails for any other reason, an empty Json stands in, so the check below sets
    // the file aside. Parsing without exceptions marks malformed text as discarded.
    auto json = plain ? platform::Json::parse(plain->begin(), plain->end(), nullptr, false) : platform::Json();
    // decode runs only on a JSON object. A null from decode also counts as unreadable.
    auto rules = !json.is_discarded() && json.is_object() ? RuntimeManagedURLs::decode(json) : nullptr;
    if (!rules) {
        configFileCache_.setAside(kManagedURLsPersistentStoreFileName, kManagedURLsSetAside);
    }
    return rules;
}

WriteResult ManagedURLsPersistentStore::updateManagedURLs(const RuntimeManagedURLs& rules) const {
    std::optional<platform::Data> sealed;
    try {
        sealed = encrypted(platform::dataFromString(rules.encode().dump()));
    } catch (const platform::Json::exception&) {
        // A pattern that is not valid UTF-8 cannot be written as JSON.
    }
    // When sealing did not complete, the file is not touched, so the earlier copy stays as it was.
    if (!sealed) {
        Logger::error("Failed to persist Managed URLs configuration.", kManagedURLsPersistentStoreTypeName);
        return std::unexpected(writeError("The URL rules could not be sealed for this device."));
    }
    // The save's own result goes back unchanged, so the caller sees the write error.
    auto written = configFileCache_.save(kManagedURLsPersistentStoreFileName, *sealed);
    if (!written) Logger::error("Failed to write Managed URLs configuration.", kManagedURLsPersistentStoreTypeName);
    return written;
}

} // namespace vellicor
