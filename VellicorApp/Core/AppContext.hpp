#pragma once

#include "VellicorApp/Core/Context.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace vellicor {

/// The holder of the app's contexts; every part reaches the running context
/// through current().
class AppContext {
public:
    AppContext() = delete;

    /// The last context of the stack. The stack is built on first use with
    /// one context from the default-context maker, run outside the stack's
    /// guard (when two threads build at once, the first stack set is kept).
    /// An empty stack stops the app with "There must be at least 1 context!".
    /// Thread-safe.
    static std::shared_ptr<Context> current();

    using ContextMaker = std::function<std::shared_ptr<Context>()>;
    /// Replaces the maker of the context a first use builds; null restores
    /// the default one (Context::makeDefault()).
    static void setDefaultContextMaker(ContextMaker maker);

    /// Gives the current context a new session ID (a new random UUID string).
    static void updateCurrentContextSessionID();

    /// The two changes below reach parts built above this folder: the
    /// installed ContextAssembling makes them (Shell/Assembly/AppContextSession.cpp).
    ///
    /// After sign-in: gives the current context the signed-in user's
    /// biometric lock (the one it has stays when it is that user's), push manager and a network service over the user's
    /// REST client, starts the API access check, gives the marketing push
    /// manager the user's contact key and the crash reporter the user's ids.
    /// Logs and does nothing when nobody is signed in.
    static void updateWithCurrentUser();
    /// After sign-out, while the SDK still reports the user who leaves: ends
    /// everything kept for that user, each in turn, as the list of what a
    /// user owns says (userOwnedStores(), Shell/Assembly/UserOwnedStores.hpp):
    /// drops the biometric lock and the user's push manager, ends the user's
    /// session (UserSession: what was started for the user writes nothing
    /// when it completes later) and drops their faults not shown yet, clears every cookie, cancels the file
    /// downloads under way, clears the downloaded files and the stored tab
    /// configuration, puts back the network service over the global REST
    /// client and the marketing push manager's guest contact key, removes the
    /// user's community notifications from the notification centre and their
    /// stored analytics events, and tells the crash reporter nobody is signed
    /// in. Logs and does nothing when nobody is signed in.
    static void cleanupWithUserLogout();

    /// Replaces the stack (tests; an empty stack is allowed, to reach the fatal error).
    static void setStackForTesting(std::vector<std::shared_ptr<Context>> stack);
    /// Forgets the stack, so that the next current() builds it afresh.
    static void resetForTesting();
};

} // namespace vellicor
