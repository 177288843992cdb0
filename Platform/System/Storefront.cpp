/*
 * Holds the storefront country code as one process-wide optional behind a mutex. The code is
 * absent until set, and resetForTesting clears it again.
 */
#include "Platform/System/Storefront.hpp"

#include <mutex>

namespace platform::system {

namespace {

std::mutex& storefrontGuard() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::string>& storedCode() {
    static std::optional<std::string> code;
    return code;
}

} // namespace

std::optional<std::string> Storefront::countryCode() {
    std::lock_guard lock(storefrontGuard());
    // Returns a copy taken while the lock is held.
    return storedCode();
}

void Storefront::setCountryCode(std::optional<std::string> code) {
    std::lock_guard lock(storefrontGuard());
    storedCode() = std::move(code);
}

void Storefront::resetForTesting() { setCountryCode(std::nullopt); }

} // namespace platform::system
