/*
 * Stores keychain items (service, account, accessibility, bytes) as one versioned JSON document,
 * sealed with AES-GCM under a per-user device key. The key lives in a folder outside the sandbox;
 * the items file lives under the sandbox's library directory. Every public call takes the one
 * state mutex, loads the whole list through load (which gets the key through deviceKey), changes
 * it and writes it all back through save. The key and the last item list are each cached with
 * their file's stamp and reused only while that stamp is unchanged. A simulated lock state gates
 * reads and writes by accessibility.
 */
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::veltrane {

namespace fs = std::filesystem;

namespace {

// decodeItems rejects any other version, so a file written in another version is set aside as
// damaged and its items are lost.
constexpr int kFormatVersion = 1;
// Appended to XDG_DATA_HOME, or to HOME/.local/share, by deviceKeyFolder.
constexpr const char* kPlatformFolderName = "vellicor-platform/keychain";

struct Item {
    std::string service;
    std::string account;
    KeychainHelper::ItemAccessibility accessibility;
    Data value;
};

// A key file must hold exactly this many bytes. Reads ask for one byte more, so an over-long file
// is seen as the wrong size rather than cut short.
constexpr std::size_t kDeviceKeySize = 32;
constexpr const char* kDeviceKeyFileName = "device.key";

// The last device key read or made, and the last items read or written,
// each with the stamp of the file it came from or went to: a call whose file
// still has that stamp uses them instead of reading and opening the file
// again. The file is still looked at (its stamp) on every call, so a key
// another process made, a keychain replaced or damaged from outside, or a
// file that cannot be read now is seen exactly as before.
struct KeptDeviceKey {
    // The path is compared too, so changing the key folder never reuses a key read from another
    // file.
    fs::path path;
    FileStamp stamp;
    Data bytes;
};

struct KeptItems {
    fs::path path;
    FileStamp stamp;
    // load compares this key, so items cached under one key are never returned once a different
    // key is in use.
    SymmetricKey key; // the key that opened them
    std::vector<Item> items;
};

struct KeychainState {
    std::mutex mutex;
    // The accessibility given to items written from now on.
    KeychainHelper::ItemAccessibility accessibility = KeychainHelper::ItemAccessibility::whenUnlocked;
    // The simulated lock; only setDeviceLocked and the test reset change it.
    bool locked = false;
    std::optional<KeptDeviceKey> keptKey;
    std::optional<KeptItems> keptItems;
};

// Apart from State: paths are asked for while the state lock is held.
struct DeviceKeyFolderSetting {
    std::mutex mutex;
    std::optional<fs::path> folder; // set for tests; none: the per-user default
};

DeviceKeyFolderSetting& deviceKeyFolderSetting() {
    // Never freed, like the state, so it outlives static destruction.
    static auto* setting = new DeviceKeyFolderSetting;
    return *setting;
}

KeychainState& keychainState() {
    static auto* s = new KeychainState;
    return *s;
}

Error keychainError(long status, std::string_view description) {
    return Error(std::string(kOSStatusErrorDomain), status,
                 {{std::string(kLocalizedDescriptionKey), std::string(description)}});
}

void logKeychainError(std::string_view message) {
    VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName)->e("KeychainHelper", message);
}

bool availableWhileLocked(KeychainHelper::ItemAccessibility accessibility) {
    return accessibility == KeychainHelper::ItemAccessibility::afterFirstUnlock ||
           accessibility == KeychainHelper::ItemAccessibility::afterFirstUnlockThisDeviceOnly;
}

std::optional<KeychainHelper::ItemAccessibility> accessibilityFromInt(std::int64_t value) {
    // Accepts integers from 0 up to whenPasscodeSetThisDeviceOnly's numeric value; anything else
    // makes the item, and so the whole file, undecodable.
    if (value < 0 || value > static_cast<std::int64_t>(KeychainHelper::ItemAccessibility::whenPasscodeSetThisDeviceOnly)) {
        return std::nullopt;
    }
    return static_cast<KeychainHelper::ItemAccessibility>(value);
}

bool isMissingFile(const Error& error) {
    // Either code means the file does not exist; any other error counts as a failure to read.
    return error.domain == kCocoaErrorDomain &&
           (error.code == CocoaError::fileReadNoSuchFile || error.code == CocoaError::fileNoSuchFile);
}

// The device master key, made on first use. Only a missing key file, or one
// that holds no key, is replaced: a key that cannot be read now (a passing
// failure) is kept and the keychain is unavailable until it can be read.
// Caller holds the state lock.
std::expected<SymmetricKey, Error> deviceKey(KeychainState& s, bool& madeNew) {
    // Cleared first, so every return path leaves it defined.
    madeNew = false;
    const auto path = KeychainHelper::deviceKeyFilePath();
    // The path is empty when no folder is set and neither XDG_DATA_HOME nor HOME is an absolute
    // path.
    if (path.empty()) return std::unexpected(keychainError(KeychainStatus::notAvailable, "No keychain is available."));
    auto& files = FileManager::defaultManager();
    // Keeps the key with the stamp of the file it is in; forgets it when there is none.
    const auto keep = [&](const Data& key, std::optional<FileStamp> stamp) {
        if (stamp) {
            s.keptKey = KeptDeviceKey{path, *stamp, key};
        } else {
            s.keptKey.reset();
        }
    };
    // A placeholder that every branch falling through to the code below overwrites.
    std::expected<Data, Error> bytes = std::unexpected(Error{});
    // The stamp is checked first, which is cheaper than a read. A failed stamp, including a
    // missing file, skips the cache and the read.
    if (auto stamp = files.stamp(path); !stamp) {
        bytes = std::unexpected(stamp.error());
    } else if (s.keptKey && s.keptKey->path == path && s.keptKey->stamp == *stamp) {
        return SymmetricKey(s.keptKey->bytes);
    } else if (auto read = files.stampedContents(path, kDeviceKeySize + 1)) {
        bytes = read->first;
        if (bytes->size() == kDeviceKeySize) {
            keep(*bytes, read->second);
            return SymmetricKey(*bytes);
        }
    } else {
        bytes = std::unexpected(read.error());
    }
    // Every path from here on either fails or makes a new key, so the cached key is dropped.
    s.keptKey.reset();
    // A read error other than "missing" leaves the file untouched and fails. Only a missing file
    // or one of the wrong size gets a new key.
    if (!bytes && !isMissingFile(bytes.error())) {
        logKeychainError("The device key cannot be read; it is kept and the keychain is unavailable for now.");
        return std::unexpected(keychainError(KeychainStatus::io, "The device key cannot be read."));
    }
    if (auto made = files.createDirectory(path.parent_path()); !made) {
        return std::unexpected(keychainError(KeychainStatus::io, "The keychain folder cannot be created."));
    }
    const SymmetricKey key = SymmetricKey::random(256);
    AtomicWriteOptions options;
    options.permissions = fs::perms::owner_read | fs::perms::owner_write;
    // A missing key is made only if nobody made it meanwhile (another process
    // of the same user), so that every process seals with the same key.
    options.replacing = bytes.has_value();
    if (auto written = files.writeAtomically(path, key.bytes(), options); !written) {
        // Losing that race adopts the other process's key if it has the right size; any other
        // write failure is an error.
        if (written.error().code == CocoaError::fileWriteFileExists) {
            if (auto theirs = files.stampedContents(path, kDeviceKeySize + 1);
                theirs && theirs->first.size() == kDeviceKeySize) {
                keep(theirs->first, theirs->second);
                return SymmetricKey(theirs->first);
            }
        }
        return std::unexpected(keychainError(KeychainStatus::io, "The device key cannot be written."));
    }
    auto stamp = files.stamp(path);
    // If the new file cannot be stamped, nothing is cached and the next call reads it again.
    keep(key.bytes(), stamp ? std::optional(*stamp) : std::nullopt);
    // Tells load that any existing items file was sealed under a different key and cannot be
    // opened with this one.
    madeNew = true;
    return key;
}

void reportQuarantined(const SetAsideFile& aside) {
    // Logs only when the set-aside result marks this as its first report.
    if (aside.firstReport) logKeychainError("The keychain could not be opened and was set aside; its items are lost.");
}

void quarantine(const fs::path& file) {
    // Left in place when it cannot be moved: the next write replaces it whole.
    reportQuarantined(setAsideDamagedFile(file));
}

std::optional<std::vector<Item>> decodeItems(const Json& root) {
    // Each entry needs all four fields with the right types. One bad entry rejects the whole list
    // rather than being dropped alone.
    if (jsonInt(root, "version") != kFormatVersion) return std::nullopt;
    const Json* list = jsonArray(root, "items");
    if (!list) return std::nullopt;
    std::vector<Item> items;
    for (const auto& entry : *list) {
        auto service = jsonString(entry, "service");
        auto account = jsonString(entry, "account");
        auto accessibilityValue = jsonInt(entry, "accessibility");
        auto encoded = jsonString(entry, "data");
        if (!service || !account || !accessibilityValue || !encoded) return std::nullopt;
        auto accessibility = accessibilityFromInt(*accessibilityValue);
        auto value = base64Decode(*encoded);
        if (!accessibility || !value) return std::nullopt;
        items.push_back(Item{std::move(*service), std::move(*account), *accessibility, std::move(*value)});
    }
    return items;
}

// Reads every item. Caller holds the state lock.
std::expected<std::vector<Item>, Error> load(KeychainState& s, SymmetricKey& key) {
    // Without a sandbox root there is nowhere to keep items, so this fails before the device key
    // is touched.
    if (!Sandbox::root()) return std::unexpected(keychainError(KeychainStatus::notAvailable, "No keychain is available."));
    bool madeNewKey = false;
    auto master = deviceKey(s, madeNewKey);
    if (!master) return std::unexpected(master.error());
    // The key is handed back even when no items file exists, so the caller's save seals with it.
    key = *master;
    const auto path = KeychainHelper::keychainFilePath();
    auto& files = FileManager::defaultManager();
    std::expected<KeptFileRead, Error> sealed = std::unexpected(Error{});
    if (auto stamp = files.stamp(path); !stamp) {
        sealed = std::unexpected(stamp.error());
    } else if (!madeNewKey && s.keptItems && s.keptItems->path == path && s.keptItems->stamp == *stamp &&
               s.keptItems->key == key) {
        return s.keptItems->items;
    } else {
        // The read is bounded by kMaximumFileBytes; a larger file comes back already set aside
        // instead of read.
        sealed = readKeptFile(path, KeychainHelper::kMaximumFileBytes);
    }
    s.keptItems.reset();
    if (!sealed) {
        // A missing items file is an empty keychain, not an error.
        if (isMissingFile(sealed.error())) return std::vector<Item>{};
        // Kept as it is: an empty keychain here would be written over it.
        logKeychainError("The keychain cannot be read now.");
        return std::unexpected(keychainError(KeychainStatus::io, "The keychain cannot be read."));
    }
    // readKeptFile has already moved the file aside, so the keychain reads as empty.
    if (sealed->setAside) {
        reportQuarantined(*sealed->setAside);
        return std::vector<Item>{};
    }
    // A freshly made key cannot open a file sealed under the old key, so opening is skipped and
    // the file goes straight to quarantine.
    if (!madeNewKey) {
        if (auto opened = aesGcmOpen(sealed->data, key)) {
            if (auto root = parseJson(*opened)) {
                if (auto items = decodeItems(*root)) {
                    s.keptItems = KeptItems{path, sealed->stamp, key, *items};
                    return std::move(*items);
                }
            }
        }
    }
    // Reached when opening, parsing or decoding fails, or when a new key was made. The file is set
    // aside and an empty list returned, so the next save starts a fresh file.
    quarantine(path);
    return std::vector<Item>{};
}

// Writes every item. Caller holds the state lock.
std::expected<void, Error> save(KeychainState& s, const std::vector<Item>& items, const SymmetricKey& key) {
    // Dropped before any step that can fail, so a failed seal or write leaves no cached list that
    // no longer matches the file.
    s.keptItems.reset();
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back({{"service", item.service},
                        {"account", item.account},
                        {"accessibility", static_cast<int>(item.accessibility)},
                        {"data", base64Encode(item.value)}});
    }
    const Json root = {{"version", kFormatVersion}, {"items", std::move(list)}};
    auto sealed = aesGcmSeal(dataFromString(serializeJson(root)), key);
    if (!sealed) return std::unexpected(keychainError(KeychainStatus::io, "The keychain cannot be sealed."));
    // Written, it would be set aside at the next read, with every item in it.
    if (sealed->size() > KeychainHelper::kMaximumFileBytes) {
        return std::unexpected(keychainError(KeychainStatus::io, "The keychain would be past its bound."));
    }
    const auto path = KeychainHelper::keychainFilePath();
    auto& files = FileManager::defaultManager();
    if (auto made = files.createDirectory(path.parent_path()); !made) {
        return std::unexpected(keychainError(KeychainStatus::io, "The keychain folder cannot be created."));
    }
    // An atomic write, so a reader sees either the old file or the new one, never a partial file.
    if (auto written = files.writeAtomically(path, *sealed); !written) {
        return std::unexpected(keychainError(KeychainStatus::io, "The keychain cannot be written."));
    }
    // If the stamp cannot be read, nothing is cached and the next load reads the file again.
    if (auto stamp = files.stamp(path)) s.keptItems = KeptItems{path, *stamp, key, items};
    return {};
}

auto findItem(std::vector<Item>& items, const std::string& service, const std::string& account) {
    return std::find_if(items.begin(), items.end(),
                        [&](const Item& item) { return item.service == service && item.account == account; });
}

std::optional<Error> checkArguments(const std::string& service, const std::string& account) {
    // An empty service or account is a parameter error, raised before the lock is taken.
    if (service.empty() || account.empty()) {
        return keychainError(KeychainStatus::param, "A keychain item needs a service and an account.");
    }
    return std::nullopt;
}

} // namespace

fs::path KeychainHelper::keychainFilePath() {
    const auto library = Sandbox::libraryDirectory();
    // The path is empty when there is no library directory; load has already failed by then
    // because there is no sandbox root.
    return library.empty() ? fs::path{} : library / "Keychains" / "keychain.db";
}

fs::path KeychainHelper::deviceKeyFolder() {
    {
        auto& setting = deviceKeyFolderSetting();
        std::lock_guard lock(setting.mutex);
        // A folder set for tests wins over the environment.
        if (setting.folder) return *setting.folder;
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules require, and HOME is
    // tried next.
    if (dataHome != nullptr && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / kPlatformFolderName;
    const char* home = std::getenv("HOME");
    if (home != nullptr && fs::path(home).is_absolute()) {
        return fs::path(home) / ".local" / "share" / kPlatformFolderName;
    }
    // With no usable variable the path is empty, and deviceKey reports notAvailable.
    return {};
}

void KeychainHelper::setDeviceKeyFolder(std::optional<fs::path> folder) {
    auto& setting = deviceKeyFolderSetting();
    std::lock_guard lock(setting.mutex);
    setting.folder = std::move(folder);
}

fs::path KeychainHelper::deviceKeyFilePath() {
    const auto folder = deviceKeyFolder();
    return folder.empty() ? fs::path{} : folder / kDeviceKeyFileName;
}

std::expected<void, Error> KeychainHelper::setAccessibleAttribute(ItemAccessibility accessibility) {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    // The new default is stored before loading, so it holds for later writes even if the load
    // fails.
    s.accessibility = accessibility;
    SymmetricKey key;
    auto items = load(s, key);
    if (!items) return std::unexpected(items.error());
    // With no items there is nothing to rewrite, and no file is written.
    if (items->empty()) return {};
    // Every existing item takes the new accessibility, and the whole list is saved again.
    for (auto& item : *items) item.accessibility = accessibility;
    return save(s, *items, key);
}

KeychainHelper::ItemAccessibility KeychainHelper::accessibleAttribute() {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    return s.accessibility;
}

std::expected<Data, Error> KeychainHelper::read(const std::string& service, const std::string& account) {
    if (auto bad = checkArguments(service, account)) return std::unexpected(*bad);
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    SymmetricKey key;
    auto items = load(s, key);
    if (!items) return std::unexpected(items.error());
    auto it = findItem(*items, service, account);
    // The lookup comes before the lock check, so a missing item reports itemNotFound even while
    // the device is locked.
    if (it == items->end()) return std::unexpected(keychainError(KeychainStatus::itemNotFound, "The item was not found."));
    // While locked, only the two afterFirstUnlock classes can be read.
    if (s.locked && !availableWhileLocked(it->accessibility)) {
        return std::unexpected(keychainError(KeychainStatus::interactionNotAllowed, "The device is locked."));
    }
    return it->value;
}

std::expected<void, Error> KeychainHelper::write(const std::string& service, const std::string& account,
                                                 const Data& value) {
    if (auto bad = checkArguments(service, account)) return std::unexpected(*bad);
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    // The current default is checked before loading; a write under a class unavailable while
    // locked fails without touching the disk.
    if (s.locked && !availableWhileLocked(s.accessibility)) {
        return std::unexpected(keychainError(KeychainStatus::interactionNotAllowed, "The device is locked."));
    }
    SymmetricKey key;
    auto items = load(s, key);
    if (!items) return std::unexpected(items.error());
    if (auto it = findItem(*items, service, account); it != items->end()) {
        // Replacing an existing item also needs that item's own class to be available while
        // locked.
        if (s.locked && !availableWhileLocked(it->accessibility)) {
            return std::unexpected(keychainError(KeychainStatus::interactionNotAllowed, "The device is locked."));
        }
        it->value = value;
        // An overwritten item takes the current default accessibility, not the one it had.
        it->accessibility = s.accessibility;
    } else {
        items->push_back(Item{service, account, s.accessibility, value});
    }
    return save(s, *items, key);
}

std::expected<void, Error> KeychainHelper::remove(const std::string& service, const std::string& account) {
    if (auto bad = checkArguments(service, account)) return std::unexpected(*bad);
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    SymmetricKey key;
    auto items = load(s, key);
    if (!items) return std::unexpected(items.error());
    auto it = findItem(*items, service, account);
    // Removing an absent item succeeds and writes nothing.
    if (it == items->end()) return {};
    items->erase(it);
    return save(s, *items, key);
}

std::expected<void, Error> KeychainHelper::resetKeychain() {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    SymmetricKey key;
    auto items = load(s, key);
    if (!items) return std::unexpected(items.error());
    // Loading first makes sure the key exists and stops the reset on a read error. The reset then
    // writes a sealed file with zero items rather than deleting it.
    return save(s, {}, key);
}

void KeychainHelper::setDeviceLocked(bool locked) {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    s.locked = locked;
}

bool KeychainHelper::isDeviceLocked() {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    return s.locked;
}

bool KeychainHelper::isAvailable(ItemAccessibility accessibility) {
    // Example: locked with whenUnlocked gives false; locked with afterFirstUnlock gives true.
    return !isDeviceLocked() || availableWhileLocked(accessibility);
}

void KeychainHelper::resetStateForTesting() {
    auto& s = keychainState();
    std::lock_guard lock(s.mutex);
    s.accessibility = ItemAccessibility::whenUnlocked;
    s.locked = false;
    // Both caches are dropped so the next call reads the files again; the device key folder
    // setting is left as it is.
    s.keptKey.reset();
    s.keptItems.reset();
}

} // namespace platform::veltrane
