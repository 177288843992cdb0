#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::veltrane {

/// The account manager's store: one file per account under
/// Library/Application Support/VeltraneSDK/Accounts, each the account's JSON
/// sealed with Encryptor under the key KeyGenerator keeps for
/// kEncryptionKeyLabel, so no token is ever written in clear. File names are
/// digests of the account's ids. A file that fails authentication under the
/// key the store holds (sealed under a key that is gone, or changed) is
/// removed when the store is read; a file that cannot be read or opened for any
/// other reason (no key now, a read error, a failing decryption) is skipped
/// and kept for a later launch.
///
/// A signed-out account whose file cannot be removed (a read-only folder) is
/// marked instead, where the sandbox's state cannot stop it: a marker named
/// after the digest of the file's sealed bytes, in the platform's folder
/// beside the device key, outside the sandbox (signedOutFolder()). A read of
/// the store never restores a marked file; it removes the file, and then its
/// marker, as soon as the folder lets it. A new sign-in of the same user
/// writes new bytes (a fresh nonce), which no marker names.
///
/// Each file is within kMaximumFileBytes; a longer one (read no further:
/// readKeptFile) is no file the store wrote: it is set aside with a warning
/// in the log and a line on the console, and its account is not restored.
class PLATFORM_EXPORT VQUserAccountStore {
public:
    static constexpr const char* kEncryptionKeyLabel = "VQUserAccountStore";
    /// The most bytes of a file of the store. An account holds what the
    /// sign-in service's token and identity answers gave, each read within
    /// VQOAuthClient::kMaximumAnswerBytes (64 KiB), written again as JSON
    /// and sealed (28 bytes more): within twice that with room to spare.
    static constexpr std::uint64_t kMaximumFileBytes = 256 * 1024;
    /// The most markers kept; the oldest go first.
    static constexpr std::size_t kMaximumSignedOutMarkers = 32;

    /// The store of the current sandbox.
    static std::filesystem::path defaultFolder();
    /// The markers' folder: "SignedOutAccounts" in the device key's folder;
    /// empty when there is none.
    static std::filesystem::path defaultSignedOutFolder();
    explicit VQUserAccountStore(std::filesystem::path folder = defaultFolder(),
                                std::filesystem::path signedOutFolder = defaultSignedOutFolder())
        : folder_(std::move(folder)), signedOutFolder_(std::move(signedOutFolder)) {}

    /// Every account that can be read, in file-name order. The files of
    /// signed-out accounts found marked are left out (and removed when the
    /// folder lets them be); their paths are added to `signedOut` when given.
    std::vector<std::shared_ptr<VQUserAccount>> loadAccounts(std::vector<std::filesystem::path>* signedOut = nullptr) const;
    std::expected<void, Error> save(const VQUserAccount& account) const;
    /// Removes the account's file; a missing file is no error.
    std::expected<void, Error> remove(const VQUserAccountIdentity& identity) const;

    /// Which account was current when the app last ran (ids only). A file
    /// that reads but names no account (damaged) is set aside with a warning
    /// in the log and a line on the console: nobody is signed in.
    std::optional<VQUserAccountIdentity> loadCurrentIdentity() const;
    /// Stores which account is current; none removes the record (a missing
    /// one is no error). Failures are logged and returned.
    std::expected<void, Error> saveCurrentIdentity(const std::optional<VQUserAccountIdentity>& identity) const;

    /// What a sign-out left of an account on the device.
    struct PLATFORM_EXPORT SignOutRemoval {
        /// The first removal that failed; none when every file went.
        std::optional<Error> error;
        /// Whether the account's file, which stayed, is marked as signed out.
        bool marked = false;
        /// Whether a later read of the store would still restore the account
        /// as the current one: its file and the record naming it both stayed,
        /// and no marker could be written.
        bool restorable = false;
    };
    /// Removes a signed-out account's file and, when it was `current`, the
    /// record of the current account; marks the file as signed out when it
    /// cannot be removed.
    SignOutRemoval removeSignedOut(const VQUserAccountIdentity& identity, bool current) const;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& signedOutFolder() const { return signedOutFolder_; }
    std::filesystem::path fileFor(const VQUserAccountIdentity& identity) const;

private:
    /// The marker of a file with these sealed bytes.
    std::filesystem::path markerFor(const Data& sealed) const;
    std::expected<void, Error> markSignedOut(const VQUserAccountIdentity& identity) const;

    std::filesystem::path folder_;
    std::filesystem::path signedOutFolder_;
};

} // namespace platform::veltrane
