/*
 * Implements AES-GCM sealing and opening, a key type that wipes its bytes, random bytes from the
 * kernel, SHA-256, hex text and constant-time comparison, all over OpenSSL's EVP interface.
 * Sealing picks the AES variant from the key length, checks the nonce and sets up a context, then
 * writes the nonce, streams the plaintext through runCipher and appends the tag taken after
 * finalising. Opening splits the same combined form back into nonce, ciphertext and tag. It
 * decrypts, hands over the tag, and lets the final step decide whether the plaintext is returned
 * or wiped.
 */
#include "Platform/Foundation/Crypto.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace platform {

namespace {

// Deleter for the context handle, so every early return from sealing or opening frees the context.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// EVP_*Update take an int length; longer inputs go through in slices.
constexpr std::size_t kUpdateSlice = 1u << 30;

// Wraps a CryptoKitError code in the domain declared in the header.
Error cryptoError(long code) { return Error(std::string(kCryptoKitErrorDomain), code); }

// The key length alone chooses the cipher: 16 bytes gives AES-128, 32 gives AES-256. Any other
// length gives null, which callers report as incorrectKeySize.
const EVP_CIPHER* gcmCipherForKey(const SymmetricKey& key) {
    switch (key.bytes().size()) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        return nullptr;
    }
}

using UpdateFunction = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// Runs the cipher over `input` in slices, appending to `output`.
bool runCipher(EVP_CIPHER_CTX* context, UpdateFunction update, const std::uint8_t* input, std::size_t size,
               Data& output) {
    // Output is appended after what is already there, for example after the 12 nonce bytes when
    // sealing. The buffer grows first so each update writes straight into it.
    const std::size_t start = output.size();
    output.resize(start + size);
    std::size_t written = 0;
    // With a size of 2^31 + 5 this makes three calls of 2^30, 2^30 and 5 bytes, each of which fits
    // in an int.
    for (std::size_t offset = 0; offset < size; offset += kUpdateSlice) {
        const std::size_t count = std::min(kUpdateSlice, size - offset);
        int produced = 0;
        if (update(context, output.data() + start + written, &produced, input + offset, static_cast<int>(count)) !=
            1) {
            return false;
        }
        written += static_cast<std::size_t>(produced);
    }
    // GCM is a stream mode: what goes in comes out, byte for byte.
    return written == size;
}

} // namespace

// 32 random bytes, that is 256 bits.
SymmetricKey::SymmetricKey() : bytes_(randomBytes(32)) {}

SymmetricKey::SymmetricKey(Data bytes) : bytes_(std::move(bytes)) {}

// The source is cleared so its destructor has nothing left to cleanse.
SymmetricKey::SymmetricKey(SymmetricKey&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

// The self-check keeps the key from wiping its own bytes before copying them.
SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    if (this != &other) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_ = other.bytes_;
    }
    return *this;
}

SymmetricKey& SymmetricKey::operator=(SymmetricKey&& other) noexcept {
    if (this != &other) {
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SymmetricKey::~SymmetricKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

// The bit count is divided down to whole bytes: 100 bits gives 12 bytes.
SymmetricKey SymmetricKey::random(std::size_t bitCount) { return SymmetricKey(randomBytes(bitCount / 8)); }

// Keys of different lengths compare unequal without any byte comparison.
bool SymmetricKey::operator==(const SymmetricKey& other) const { return constantTimeEquals(bytes_, other.bytes_); }

std::expected<Data, Error> aesGcmSeal(const Data& plaintext, const SymmetricKey& key) {
    // Each call draws a new 12-byte nonce, so repeated seals of one plaintext differ.
    return aesGcmSeal(plaintext, key, randomBytes(kAesGcmNonceSize));
}

std::expected<Data, Error> aesGcmSeal(const Data& plaintext, const SymmetricKey& key, const Data& nonce) {
    const EVP_CIPHER* cipher = gcmCipherForKey(key);
    if (cipher == nullptr) {
        return std::unexpected(cryptoError(CryptoKitError::incorrectKeySize));
    }
    if (nonce.size() != kAesGcmNonceSize) {
        return std::unexpected(cryptoError(CryptoKitError::incorrectParameterSize));
    }
    // The nonce length is set after the cipher is chosen and before the key and nonce are given.
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kAesGcmNonceSize), nullptr) !=
            1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) != 1) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }

    Data combined;
    // Reserves the exact final size: for 100 bytes of plaintext, 12 + 100 + 16 = 128.
    combined.reserve(kAesGcmNonceSize + plaintext.size() + kAesGcmTagSize);
    combined.insert(combined.end(), nonce.begin(), nonce.end());
    if (!runCipher(context.get(), EVP_EncryptUpdate, plaintext.data(), plaintext.size(), combined)) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }
    std::array<unsigned char, 16> finalBlock{};
    int finalLength = 0;
    std::array<unsigned char, kAesGcmTagSize> tag{};
    // GCM gives out no bytes at the final step, so any final output counts as a failure.
    if (EVP_EncryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1 || finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }
    combined.insert(combined.end(), tag.begin(), tag.end());
    return combined;
}

std::expected<Data, Error> aesGcmOpen(const Data& combined, const SymmetricKey& key) {
    // The smallest valid input is 28 bytes, a nonce and a tag with no ciphertext; it opens to
    // empty plaintext.
    if (combined.size() < kAesGcmNonceSize + kAesGcmTagSize) {
        return std::unexpected(cryptoError(CryptoKitError::incorrectParameterSize));
    }
    const EVP_CIPHER* cipher = gcmCipherForKey(key);
    if (cipher == nullptr) {
        return std::unexpected(cryptoError(CryptoKitError::incorrectKeySize));
    }
    const std::uint8_t* nonce = combined.data();
    const std::uint8_t* ciphertext = nonce + kAesGcmNonceSize;
    const std::size_t ciphertextSize = combined.size() - kAesGcmNonceSize - kAesGcmTagSize;
    std::array<unsigned char, kAesGcmTagSize> tag{};
    // The tag is the last 16 bytes, right after the ciphertext.
    std::copy_n(ciphertext + ciphertextSize, tag.size(), tag.begin());

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kAesGcmNonceSize), nullptr) !=
            1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce) != 1) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }
    Data plaintext;
    if (!runCipher(context.get(), EVP_DecryptUpdate, ciphertext, ciphertextSize, plaintext)) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }
    std::array<unsigned char, 16> finalBlock{};
    int finalLength = 0;
    // The expected tag must be set before DecryptFinal, which is where it is checked.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
        return std::unexpected(cryptoError(CryptoKitError::underlyingCoreCryptoError));
    }
    if (EVP_DecryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1) {
        // The tag does not verify: wrong key, or nonce, ciphertext or tag changed.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return std::unexpected(cryptoError(CryptoKitError::authenticationFailure));
    }
    return plaintext;
}

void fillRandomBytes(std::uint8_t* out, std::size_t count) {
    // Loops until every byte is filled, advancing past each partial read.
    while (count > 0) {
        // Long requests may come back short, and a signal may interrupt one.
        const auto got = ::getrandom(out, count, 0);
        if (got < 0) {
            // An interrupted call is retried with the same position and count.
            if (errno == EINTR) continue;
            fatalError("Failed to read random bytes");
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
}

Data randomBytes(std::size_t count) {
    Data bytes(count);
    fillRandomBytes(bytes.data(), count);
    return bytes;
}

Data sha256(const Data& data) {
    // A result that is not exactly 32 bytes long is treated as a failure.
    Data digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        fatalError("SHA-256 digest failed");
    }
    return digest;
}

Data sha256(std::string_view text) { return sha256(dataFromString(text)); }

// Each byte prints as two lower-case hex digits with nothing between them: {0x0a, 0xff} gives
// "0aff".
std::string hexString(const Data& data) { return fmt::format("{:02x}", fmt::join(data, "")); }

bool constantTimeEquals(const Data& a, const Data& b) {
    // Only the length can end the comparison early; the bytes themselves are always compared in
    // full.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace platform
