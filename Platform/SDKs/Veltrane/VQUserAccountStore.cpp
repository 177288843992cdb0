/*
 * Keeps each signed-in account as a sealed JSON file in folder_, named by a digest of its ids, and
 * keeps the current account's ids as a plain JSON record beside those files. loadAccounts reads
 * each file within kMaximumFileBytes, drops any file a marker names, then decrypts it and rebuilds
 * the account from its "credentials" and "idData". save seals the same two fields. When a sign-out
 * cannot delete a file, markSignedOut writes an empty marker in signedOutFolder_, named by the
 * digest of the file's sealed bytes; later loads then skip that file and delete it.
 * removeSignedOut combines deletion, clearing the record and marking, and reports what stayed.
 */
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/SDKs/Veltrane/Encryptor.hpp"
#include "Platform/SDKs/Veltrane/KeyGenerator.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform::veltrane {

namespace {

constexpr const char* kAccountExtension = ".account";
constexpr const char* kCurrentFileName = "current.json";

constexpr const char* kStoreClassName = "VQUserAccountStore";

std::shared_ptr<VQSDKLogger> storeLogger() { return VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName); }

void logError(const std::string& message) { storeLogger()->e(kStoreClassName, message); }

// Separates a file that fails authentication under the present key, which loadAccounts deletes,
// from other decryption failures, which it keeps.
bool isAuthenticationFailure(const Error& error) {
    return error.domain == kCryptoKitErrorDomain && error.code == CryptoKitError::authenticationFailure;
}

/// Says once, in the log and on the console, that a file of the store was set aside.
void warnSetAside(const SetAsideFile& aside, std::string_view consequence) {
    // When this is not the first report of the set-aside file, nothing is logged or printed.
    if (!aside.firstReport) return;
    const auto line = aside.description() + "; " + std::string(consequence);
    storeLogger()->w(kStoreClassName, line);
    Console::log(line);
}

} // namespace

std::filesystem::path VQUserAccountStore::defaultFolder() {
    // Without a sandbox root the folder is empty, and each method that checks folder_.empty() then
    // does nothing or fails.
    if (!Sandbox::root()) return {};
    return Sandbox::applicationSupportDirectory() / "VeltraneSDK" / "Accounts";
}

std::filesystem::path VQUserAccountStore::defaultSignedOutFolder() {
    const auto keys = KeychainHelper::deviceKeyFolder();
    // An empty result makes markSignedOut fail and makes loadAccounts skip its marker check.
    return keys.empty() ? std::filesystem::path{} : keys / "SignedOutAccounts";
}

std::filesystem::path VQUserAccountStore::fileFor(const VQUserAccountIdentity& identity) const {
    // The "/" separator keeps org "a" with user "bc" ("a/bc") apart from org "ab" with user "c"
    // ("ab/c"). The digest also keeps the ids and any path separators out of the file name.
    return folder_ / (hexString(sha256(identity.orgId + "/" + identity.userId)) + kAccountExtension);
}

std::filesystem::path VQUserAccountStore::markerFor(const Data& sealed) const {
    // Named after the sealed bytes rather than the ids, so a marker matches only a file holding
    // exactly these bytes.
    return signedOutFolder_ / hexString(sha256(sealed));
}

std::vector<std::shared_ptr<VQUserAccount>> VQUserAccountStore::loadAccounts(
    std::vector<std::filesystem::path>* signedOut) const {
    std::vector<std::shared_ptr<VQUserAccount>> accounts;
    // With no folder or no readable directory, the result is empty and nothing is logged.
    if (folder_.empty()) return accounts;
    auto& files = FileManager::defaultManager();
    auto names = files.contentsOfDirectory(folder_);
    if (!names) return accounts;
    // The key is fetched once for every file. Without it, no file is read or deleted, so all of
    // them wait for a later launch.
    auto key = KeyGenerator::encryptionKey(kEncryptionKeyLabel);
    if (!key) {
        logError("Cannot read the stored accounts: " + key.error().localizedDescription());
        return accounts;
    }
    for (const auto& name : *names) {
        // Only ".account" files are candidates, so current.json and markers are passed over.
        if (!name.ends_with(kAccountExtension)) continue;
        const auto path = folder_ / name;
        auto read = readKeptFile(path, kMaximumFileBytes);
        if (!read) {
            logError("Skipping an account file that cannot be read now: " + name);
            continue;
        }
        if (read->setAside) {
            warnSetAside(*read->setAside, "its account is not restored.");
            continue;
        }
        const auto& sealed = read->data;
        // The marker is checked before decryption, so a signed-out account is not restored even
        // when its file still opens.
        if (!signedOutFolder_.empty()) {
            if (const auto marker = markerFor(sealed); files.fileExists(marker)) {
                // Its sign-out could not remove it: never restored, removed once it can be.
                storeLogger()->i(kStoreClassName, "Not restoring a signed-out account: " + name);
                // The path is reported whether or not its removal below succeeds.
                if (signedOut) signedOut->push_back(path);
                // The marker is deleted only after the file is gone. If the file's removal fails,
                // the marker stays and the next load catches the file again.
                if (files.removeItem(path)) (void)files.removeItem(marker);
                continue;
            }
        }
        auto opened = Encryptor::decrypt(sealed, *key);
        if (!opened) {
            // Only an authentication failure deletes the file. Any other error keeps it for a
            // later attempt.
            if (isAuthenticationFailure(opened.error())) {
                // Sealed under a key the store no longer holds: it can never be opened again.
                logError("Removing an account file sealed under another key: " + name);
                (void)files.removeItem(path);
            } else {
                logError("Skipping an account file that cannot be opened now: " + name);
            }
            continue;
        }
        std::optional<Json> json = parseJson(*opened);
        std::optional<VQOAuthCredentials> credentials;
        if (json) {
            if (const Json* stored = jsonObject(*json, "credentials")) credentials = VQOAuthCredentials::fromJson(*stored);
        }
        // Unparsable JSON, a missing "credentials" object or credentials that fail to parse all
        // skip the file and keep it.
        if (!credentials) {
            logError("Skipping an account file that holds no account: " + name);
            continue;
        }
        std::shared_ptr<VQIdData> idData;
        // Dereferencing json is safe here because credentials can only be set when json holds a
        // value. A missing or bad idData leaves idData null instead of skipping the account.
        if (const Json* stored = jsonObject(*json, "idData")) {
            if (auto parsed = VQIdData::fromJson(*stored)) idData = std::make_shared<VQIdData>(std::move(*parsed));
        }
        auto account = VQUserAccount::create(std::make_shared<VQOAuthCredentials>(std::move(*credentials)), idData);
        // Every restored account starts as logged in.
        account->setLoginState(VQUserAccountLoginState::loggedIn);
        accounts.push_back(std::move(account));
    }
    return accounts;
}

std::expected<void, Error> VQUserAccountStore::save(const VQUserAccount& account) const {
    // Unlike remove and saveCurrentIdentity, save reports a missing sandbox as an error.
    if (folder_.empty()) {
        return std::unexpected(Error(std::string(kCocoaErrorDomain), CocoaError::fileWriteUnknown,
                                     {{std::string(kLocalizedDescriptionKey), "There is no sandbox to store accounts in."}}));
    }
    auto key = KeyGenerator::encryptionKey(kEncryptionKeyLabel);
    if (!key) return std::unexpected(key.error());
    Json json = Json::object();
    // A missing part is simply left out. An account saved without credentials writes a file that
    // loadAccounts later skips.
    if (auto credentials = account.credentials()) json["credentials"] = credentials->toJson();
    if (auto idData = account.idData()) json["idData"] = idData->toJson();
    auto sealed = Encryptor::encrypt(dataFromString(serializeJson(json)), *key);
    if (!sealed) return std::unexpected(sealed.error());
    auto& files = FileManager::defaultManager();
    if (auto made = files.createDirectory(folder_); !made) return made;
    // The atomic write replaces the earlier file of the same identity, so a reader sees either the
    // old bytes or the new ones.
    return files.writeAtomically(fileFor(account.accountIdentity()), *sealed);
}

std::expected<void, Error> VQUserAccountStore::remove(const VQUserAccountIdentity& identity) const {
    if (folder_.empty()) return {};
    const auto path = fileFor(identity);
    auto& files = FileManager::defaultManager();
    // A missing file counts as removed.
    if (!files.fileExists(path)) return {};
    auto removed = files.removeItem(path);
    if (!removed) logError("Cannot remove a stored account: " + removed.error().localizedDescription());
    return removed;
}

std::expected<void, Error> VQUserAccountStore::markSignedOut(const VQUserAccountIdentity& identity) const {
    const auto unavailable = [](std::string description) {
        return std::unexpected(Error(std::string(kCocoaErrorDomain), CocoaError::fileWriteUnknown,
                                     {{std::string(kLocalizedDescriptionKey), std::move(description)}}));
    };
    // With no markers' folder, the error tells removeSignedOut that nothing was marked.
    if (signedOutFolder_.empty()) return unavailable("There is no folder to mark signed-out accounts in.");
    auto& files = FileManager::defaultManager();
    // The file's present bytes are read so the marker can be named after exactly them.
    const auto read = readKeptFile(fileFor(identity), kMaximumFileBytes);
    if (!read) return std::unexpected(read.error());
    // Past the bound, the file is no account a read of the store restores.
    if (read->setAside) return {};
    const auto& sealed = read->data;
    if (auto made = files.createDirectory(signedOutFolder_); !made) return made;
    AtomicWriteOptions options;
    // The marker carries no content, only its name, and only the owner can read or write it.
    options.permissions = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if (auto written = files.writeAtomically(markerFor(sealed), Data{}, options); !written) return written;
    // Bounded: the markers of files that went some other way (a removed
    // sandbox) would otherwise stay for ever. The oldest go first.
    if (auto names = files.contentsOfDirectory(signedOutFolder_); names && names->size() > kMaximumSignedOutMarkers) {
        std::vector<std::pair<std::int64_t, std::filesystem::path>> byAge;
        for (const auto& name : *names) {
            const auto path = signedOutFolder_ / name;
            // A marker whose stamp cannot be read is left out of the pruning.
            if (auto stamp = files.stamp(path)) byAge.emplace_back(stamp->modifiedNanoseconds, path);
        }
        // Pairs sort by modification time first, so the oldest markers come first.
        std::sort(byAge.begin(), byAge.end());
        // Writing the test as i + limit < size avoids unsigned underflow when fewer stamps were
        // read than names. With 35 stamped markers and a limit of 32, the loop removes byAge[0] to
        // byAge[2].
        for (std::size_t i = 0; i + kMaximumSignedOutMarkers < byAge.size(); ++i) (void)files.removeItem(byAge[i].second);
    }
    return {};
}

VQUserAccountStore::SignOutRemoval VQUserAccountStore::removeSignedOut(const VQUserAccountIdentity& identity,
                                                                       bool current) const {
    SignOutRemoval result;
    const auto fileRemoved = remove(identity);
    // The record is cleared for a current account even when its file stays.
    const auto recordRemoved = current ? saveCurrentIdentity(std::nullopt) : std::expected<void, Error>{};
    // When both steps fail, the file's error is the one reported.
    if (!fileRemoved) {
        result.error = fileRemoved.error();
        if (auto marked = markSignedOut(identity)) {
            result.marked = true;
        } else {
            logError("Cannot mark a stored account as signed out: " + marked.error().localizedDescription());
        }
    } else if (!recordRemoved) {
        // The record's error is reported only when the file did go.
        result.error = recordRemoved.error();
    }
    // Restored only as the account the record names, from a file no marker names.
    result.restorable = !fileRemoved && !result.marked && current && !recordRemoved;
    return result;
}

std::optional<VQUserAccountIdentity> VQUserAccountStore::loadCurrentIdentity() const {
    // A missing folder gives no identity, silently.
    if (folder_.empty()) return std::nullopt;
    const auto path = folder_ / kCurrentFileName;
    constexpr std::string_view kNobody = "nobody is signed in.";
    const auto read = readKeptFile(path, kMaximumFileBytes);
    // A file that cannot be read, such as a missing record, gives no identity without a warning.
    if (!read) return std::nullopt;
    if (read->setAside) {
        warnSetAside(*read->setAside, kNobody);
        return std::nullopt;
    }
    auto json = parseJson(read->data);
    std::optional<VQUserAccountIdentity> identity;
    if (json && json->is_object()) {
        // Missing fields become empty strings, and isValid then decides whether the record names
        // an account.
        identity = VQUserAccountIdentity{jsonString(*json, "userId").value_or(""), jsonString(*json, "orgId").value_or("")};
    }
    if (!identity || !identity->isValid()) {
        // A record that parses but names no account is handed to setAsideDamagedFile, and the
        // warning says nobody is signed in.
        warnSetAside(setAsideDamagedFile(path), kNobody);
        return std::nullopt;
    }
    return identity;
}

std::expected<void, Error> VQUserAccountStore::saveCurrentIdentity(const std::optional<VQUserAccountIdentity>& identity) const {
    // A missing folder counts as success here, unlike in save.
    if (folder_.empty()) return {};
    auto& files = FileManager::defaultManager();
    const auto path = folder_ / kCurrentFileName;
    if (!identity) {
        if (!files.fileExists(path)) return {};
        auto removed = files.removeItem(path);
        if (!removed) logError("Cannot forget the current account: " + removed.error().localizedDescription());
        return removed;
    }
    if (auto made = files.createDirectory(folder_); !made) {
        logError("Cannot create the account store: " + made.error().localizedDescription());
        return made;
    }
    // Only the two ids are stored, under the same keys that loadCurrentIdentity reads.
    Json json = {{"userId", identity->userId}, {"orgId", identity->orgId}};
    auto written = files.writeAtomically(path, dataFromString(serializeJson(json)));
    if (!written) logError("Cannot store the current account: " + written.error().localizedDescription());
    return written;
}

} // namespace platform::veltrane
