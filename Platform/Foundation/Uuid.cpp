#include "Platform/Foundation/Uuid.hpp"

#include "Platform/Foundation/Crypto.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace platform {

namespace {

// Offsets of the hyphens in the 36-character text form.
constexpr std::array<std::size_t, 4> kHyphenOffsets{8, 13, 18, 23};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// Random bytes of the calling thread, drawn from the cryptographic generator
/// a block at a time: a marker or an event takes a new identifier each, and
/// one draw per identifier costs more than the rest of making it. Each byte
/// is handed out once. A process forked from this one starts with the pool
/// emptied, so that parent and child never share identifiers.
class RandomPool {
public:
    void take(std::uint8_t* out, std::size_t count) {
        if (kSize - used_ < count) refill();
        std::memcpy(out, bytes_.data() + used_, count);
        used_ += count;
    }

    static RandomPool& ofThisThread() {
        static const bool forkHandled = [] { return ::pthread_atfork(nullptr, nullptr, emptyInChild) == 0; }();
        (void)forkHandled;
        thread_local RandomPool pool;
        return pool;
    }

private:
    static constexpr std::size_t kSize = 4096;

    static void emptyInChild() { ofThisThread().used_ = kSize; }

    void refill() {
        fillRandomBytes(bytes_.data(), kSize);
        used_ = 0;
    }

    std::array<std::uint8_t, kSize> bytes_{};
    std::size_t used_ = kSize;
};

} // namespace

Uuid::Uuid() {
    RandomPool::ofThisThread().take(bytes_.data(), bytes_.size());
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40); // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
}

Uuid::Uuid(const Bytes& bytes) : bytes_(bytes) {}

Uuid Uuid::random() { return Uuid(); }

bool Uuid::isUuidString(std::string_view text) {
    // Checked for every marker line: the hyphens at their places first, then
    // the digits group by group, without looking up each place.
    if (text.size() != 36) return false;
    for (const auto offset : kHyphenOffsets) {
        if (text[offset] != '-') return false;
    }
    std::size_t begin = 0;
    for (const auto end : {kHyphenOffsets[0], kHyphenOffsets[1], kHyphenOffsets[2], kHyphenOffsets[3], text.size()}) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!isHexDigit(text[i])) return false;
        }
        begin = end + 1;
    }
    return true;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (!isUuidString(text)) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t at = 0;
    for (auto& byte : bytes) {
        if (text[at] == '-') ++at;
        std::from_chars(text.data() + at, text.data() + at + 2, byte, 16); // two checked hex digits always convert
        at += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    // Written two digits at a time from a table: this runs for every
    // instrumentation marker and event.
    static constexpr auto kPairs = [] {
        constexpr char kDigits[] = "0123456789ABCDEF";
        std::array<std::array<char, 2>, 256> pairs{};
        for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kDigits[i >> 4], kDigits[i & 0x0F]};
        return pairs;
    }();
    // Where each byte's two digits go, between the hyphens.
    constexpr std::array<std::uint8_t, 16> kPlaces = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    std::array<char, 36> text;
    text.fill('-');
    for (std::size_t i = 0; i < bytes_.size(); ++i) std::memcpy(&text[kPlaces[i]], kPairs[bytes_[i]].data(), 2);
    return std::string(text.data(), text.size());
}

} // namespace platform
