#pragma once

#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

#include <cstdint>
#include <functional>

namespace vellicor {

/// The signed-in user's session as the work started for that user sees it.
/// Work that will write the user's state or open something for them once it
/// completes (a REST answer, a refreshed token, a download, a contact key, a
/// service provider's sign-in) takes a token when it starts. A sign-out ends
/// the session (AppContext::cleanupWithUserLogout(), before anything of the
/// user is wiped), and so does the switch of community that signs the user
/// out; a completion whose token is no longer current writes nothing.
///
/// Thread-safe, one guard. runIfCurrent() runs its work under that guard, so
/// end() returns only once no such work runs, and none runs after it: a file
/// put in place that way never lands after the wipe that follows end().
class UserSession {
public:
    UserSession() = delete;

    struct Token {
        std::uint64_t generation = 0;
    };

    /// The session running now.
    static Token current();
    /// Whether the token's session still runs.
    static bool isCurrent(const Token& token);
    /// Runs `work` under the guard when the token's session still runs and
    /// says whether it ran. `work` must not reach this class again.
    static bool runIfCurrent(const Token& token, const std::function<void()>& work);
    /// Ends the session: tokens taken before are no longer current.
    static void end();
};

/// A token refresh's answer as work of the session `token` may use it: a
/// success that comes once that session has ended becomes refreshFailed, as
/// the SDK answers the refreshes a logout ends, so that no caller makes the
/// user who left current again or opens their session. Call where the answer
/// is used (the main queue).
platform::veltrane::VQAuthResult refreshResultWithinSession(const UserSession::Token& token,
                                                            platform::veltrane::VQAuthResult result);

} // namespace vellicor
