/*
 * Keeps one process-wide session generation behind a single mutex. A token copies the generation,
 * and end() increments it, so every earlier token stops matching. runIfCurrent() holds the lock
 * while its work runs, so end() waits for that work to finish. refreshResultWithinSession() turns
 * a refresh success that arrives after the token's session ended into a refreshFailed error.
 */
#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/SDKs/Veltrane/UserAccountManagerError.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"

#include <mutex>

namespace vellicor {

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

/// Guarded by guard(); never 0, so a default token is never current.
std::uint64_t currentGeneration = 1;

} // namespace

UserSession::Token UserSession::current() {
    std::lock_guard lock(guard());
    return Token{currentGeneration};
}

bool UserSession::isCurrent(const Token& token) {
    std::lock_guard lock(guard());
    return token.generation == currentGeneration;
}

bool UserSession::runIfCurrent(const Token& token, const std::function<void()>& work) {
    std::lock_guard lock(guard());
    if (token.generation != currentGeneration) return false;
    // A current token with empty work still returns true; the work runs under the non-recursive
    // lock, so calling back into this class would lock it again.
    if (work) work();
    return true;
}

void UserSession::end() {
    std::lock_guard lock(guard());
    // For example, a token taken at generation 1 no longer matches once this makes the generation
    // 2.
    ++currentGeneration;
}

platform::veltrane::VQAuthResult refreshResultWithinSession(const UserSession::Token& token,
                                                            platform::veltrane::VQAuthResult result) {
    // A failure passes through even after the session has ended; only a success is checked against
    // the token.
    if (!result || UserSession::isCurrent(token)) return result;
    return std::unexpected(platform::veltrane::UserAccountManagerError::refreshFailed(platform::veltrane::makeOAuthError(
        platform::veltrane::VQOAuthErrorCode::unavailable, "The user signed out during the token refresh.")));
}

} // namespace vellicor
