#pragma once

#include "Platform/Foundation/Data.hpp"

#include <expected>
#include <optional>
#include <string>

namespace vellicor {

/// The label of the one key under which the app encrypts its small stored
/// files; the SDK's key generator makes and keeps the key itself.
std::string metadataEncryptionKeyLabel();

/// The data encrypted under the app's metadata key; none on any failure (the
/// key unavailable, the encryptor failing). Nothing is logged.
std::optional<platform::Data> encrypted(const platform::Data& data);
/// The plain data of what encrypted() gave, in this launch or a later one;
/// none on any failure (no key, foreign or damaged data). Nothing is logged.
std::optional<platform::Data> decrypted(const platform::Data& data);

/// Why data did not decrypt.
enum class DecryptionFailure {
    /// The key cannot be had now, or the encryptor failed: the data may open later.
    unavailable,
    /// The data is no blob sealed under the key (cut, changed, zeroed, foreign): it never opens.
    damaged,
};
/// decrypted(), saying why it failed.
std::expected<platform::Data, DecryptionFailure> decryptedOrFailure(const platform::Data& data);

} // namespace vellicor
