#pragma once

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

} // namespace vellicor
