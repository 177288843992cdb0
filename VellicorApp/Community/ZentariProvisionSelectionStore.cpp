/*
 * Chooses the marketing provisioning entry. selection reads a kept, encrypted choice through
 * configFileCache_ and otherwise falls back to the app package's provisioning file. applyProvision
 * and provisionFile seal a named entry of that file for keeping. The file is parsed anew on each
 * call, and the kept choice has one fixed folder and base name, so every store reads and writes
 * the same file.
 */
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/CaseInsensitiveLookup.hpp"
#include "VellicorApp/Core/DataEncryption.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Json.hpp"

namespace vellicor {

namespace {

// The entry taken when the file holds entries by name and no choice is kept.
constexpr const char* kDefaultEntryName = "production";
constexpr const char* kZentariProvisionSelectionStoreLogType = "ZentariProvisionSelectionStore";
constexpr ConfigFileCache::SetAsideNotice kProvisionSelectionSetAside{kZentariProvisionSelectionStoreLogType,
                                                    "the default provisioning entry is used."};

std::optional<std::string> defaultConfigPath() {
    return AppContext::current()->mainBundle->pathForResource("ZentariSDKConfiguration", "json");
}

} // namespace

ZentariProvisionSelectionStore::ZentariProvisionSelectionStore()
    : ZentariProvisionSelectionStore(defaultConfigPath()) {}

ZentariProvisionSelectionStore::ZentariProvisionSelectionStore(std::optional<std::string> configPath)
    : configFileCache_(platform::FileManager::defaultManager(), kFolderName), configPath_(std::move(configPath)) {}

std::optional<platform::Data> ZentariProvisionSelectionStore::zentariProvisionInfo() const {
    if (!configPath_) return std::nullopt;
    // Read by every store the app makes: kept while the file is unchanged.
    auto contents = AppContext::current()->fileManager.keptContents(*configPath_);
    if (!contents) return std::nullopt;
    return std::move(*contents);
}

std::optional<ZentariPushProvisioningInfo> ZentariProvisionSelectionStore::defaultProvision() const {
    const auto data = zentariProvisionInfo();
    if (!data) return std::nullopt;
    const auto json = platform::parseJson(*data);
    if (!json) return std::nullopt;
    // The one-entry shape wins. Only a file that does not decode as one entry is read as named
    // entries, and then only the member under kDefaultEntryName is used.
    if (auto entry = ZentariPushProvisioningInfo::decode(*json)) return std::move(*entry);
    auto entries = ZentariPushProvisioningInfo::decodeNamedEntries(*json);
    if (!entries) return std::nullopt;
    const auto production = entries->find(kDefaultEntryName);
    if (production == entries->end()) return std::nullopt;
    return std::move(production->second);
}

std::optional<ZentariPushProvisioningInfo> ZentariProvisionSelectionStore::selection() const {
    if (const auto stored = configFileCache_.load(kSelectionFileName, kProvisionSelectionSetAside)) {
        // A readable entry is returned. Bytes that decrypt but are no JSON or no entry, or that
        // fail as damaged, are set aside, and any other decryption failure leaves the file where
        // it is. Each case not returned falls to the default.
        const auto plain = decryptedOrFailure(*stored);
        if (plain) {
            if (const auto json = platform::parseJson(*plain)) {
                if (auto entry = ZentariPushProvisioningInfo::decode(*json)) return std::move(*entry);
            }
        }
        // Kept when the key cannot be had now: it may open at the next launch.
        if (plain || plain.error() == DecryptionFailure::damaged) {
            configFileCache_.setAside(kSelectionFileName, kProvisionSelectionSetAside);
        }
    }
    return defaultProvision();
}

std::optional<platform::Data> ZentariProvisionSelectionStore::sealedEntry(const std::string& name) const {
    const auto data = zentariProvisionInfo();
    if (!data) return std::nullopt;
    const auto json = platform::parseJson(*data);
    // A one-entry file yields none, even when it has a member spelled like `name`.
    if (!json || !ZentariPushProvisioningInfo::decodeNamedEntries(*json)) return std::nullopt;
    // The match ignores case, so "Production" finds the member "production".
    const auto* member = valueForCaseInsensitiveKey(*json, name);
    if (member == nullptr) return std::nullopt;
    const auto entry = ZentariPushProvisioningInfo::decode(*member);
    if (!entry) return std::nullopt;
    // The entry is re-encoded from its decoded form, so the sealed bytes hold only what encode
    // writes.
    return encrypted(platform::dataFromString(platform::serializeJson(entry->encode())));
}

void ZentariProvisionSelectionStore::applyProvision(const std::string& name) const {
    const auto sealed = sealedEntry(name);
    if (!sealed) return;
    if (auto written = configFileCache_.save(kSelectionFileName, *sealed); !written) {
        Logger::error("Failed to save provisioning selection with error: " + messageString(written.error().cause),
                      kZentariProvisionSelectionStoreLogType);
    }
}

std::optional<std::pair<std::string, platform::Data>> ZentariProvisionSelectionStore::provisionFile(
    const std::string& name) const {
    auto sealed = sealedEntry(name);
    if (!sealed) return std::nullopt;
    // The folder is made (as a write of this store's own makes it), so the
    // file can be written beside files of another folder.
    (void)configFileCache_.directory();
    // The key joins folder and base name:
    // "ZentariProvisionSelectionStore/ZentariProvisionSelection".
    return std::pair{std::string(kFolderName) + "/" + kSelectionFileName, std::move(*sealed)};
}

} // namespace vellicor
