/*
 * Encrypts and decrypts small blobs under one key that the SDK's key generator holds for a label
 * built from the app's reverse-DNS prefix. Each call fetches the key again. decrypted() is
 * decryptedOrFailure() with the reason dropped, and that reason separates failures caused by the
 * data itself from those that may pass.
 */
#include "VellicorApp/Core/DataEncryption.hpp"

#include "VellicorApp/Core/AppConstants.hpp"

#include "Platform/SDKs/Veltrane/Encryptor.hpp"
#include "Platform/SDKs/Veltrane/KeyGenerator.hpp"

namespace vellicor {

// Built on every call; encrypting and decrypting must ask for the same label to get the same key.
std::string metadataEncryptionKeyLabel() { return std::string(AppConstants::kReverseDNSPrefix) + ".metadataEncryptionKey"; }

std::optional<platform::Data> encrypted(const platform::Data& data) {
    using namespace platform::veltrane;
    const auto key = KeyGenerator::encryptionKey(metadataEncryptionKeyLabel());
    if (!key) return std::nullopt;
    auto sealed = Encryptor::encrypt(data, *key);
    if (!sealed) return std::nullopt;
    return std::move(*sealed);
}

std::optional<platform::Data> decrypted(const platform::Data& data) {
    auto opened = decryptedOrFailure(data);
    if (!opened) return std::nullopt;
    return std::move(*opened);
}

std::expected<platform::Data, DecryptionFailure> decryptedOrFailure(const platform::Data& data) {
    using namespace platform::veltrane;
    const auto key = KeyGenerator::encryptionKey(metadataEncryptionKeyLabel());
    // No key is reported as unavailable, never as damaged, since the same data may open once the
    // key can be had.
    if (!key) return std::unexpected(DecryptionFailure::unavailable);
    auto opened = Encryptor::decrypt(data, *key);
    if (!opened) {
        const auto& error = opened.error();
        // Only an authentication failure or a wrong parameter size in the crypto domain counts as
        // damaged. Any other error, from that domain or another, is reported as unavailable.
        const bool damaged = error.domain == platform::kCryptoKitErrorDomain &&
                             (error.code == platform::CryptoKitError::authenticationFailure ||
                              error.code == platform::CryptoKitError::incorrectParameterSize);
        return std::unexpected(damaged ? DecryptionFailure::damaged : DecryptionFailure::unavailable);
    }
    return std::move(*opened);
}

} // namespace vellicor
