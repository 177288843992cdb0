#pragma once

#include "VellicorApp/Core/InboundCommands.hpp"
#include "VellicorApp/Core/UserSession.hpp"

#include <cstddef>
#include <deque>
#include <functional>

namespace vellicor {

/// The commands from outside that wait for the gates (InboundCommands), each
/// with the session it came in. Served in the order they came; each is either
/// served or refused, once. Main thread only.
///
/// Bounded: a page behind the required update, which stays up, may post
/// without end, and every message held keeps its page waiting. A page posts
/// a few at a time (a download and a link, a plug-in's calls); kMaxHeld
/// leaves room for many such bursts, and a command beyond it is refused.
class HeldCommands {
public:
    static constexpr std::size_t kMaxHeld = 32;

    /// Holds the command, or refuses it when kMaxHeld are held already.
    void hold(InboundCommandKind kind, InboundCommands::Command command);
    /// Serves every held command whose session still runs and refuses the
    /// others, oldest first. A command served may submit another, which is
    /// held for a later turn if a gate has come up since (`gateUp`) and served
    /// after those held before it otherwise.
    void serve(const std::function<bool()>& gateUp);
    /// Refuses every held command whose session has ended (a sign-out).
    void dropEnded();

    std::size_t count() const { return held_.size(); }

private:
    struct Held {
        InboundCommandKind kind;
        UserSession::Token session;
        InboundCommands::Command command;
    };
    static void refuse(Held& held, const char* why);

    std::deque<Held> held_;
};

} // namespace vellicor
