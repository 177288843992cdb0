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
/// Bounded in number and in bytes: a page behind the required update, which
/// stays up, may post without end, and every message held keeps its page
/// waiting and its body in memory. A page posts a few small commands at a
/// time (a file to fetch and a link, a plug-in's calls: some hundred bytes to
/// a few KiB each); kMaxHeld leaves room for many such bursts, and
/// kMaxHeldBytes for a message holding the longest text a page may send
/// (kMaxOutsideURLLength) beside them. A command beyond either bound is
/// refused at once.
class HeldCommands {
public:
    static constexpr std::size_t kMaxHeld = 32;
    static constexpr std::size_t kMaxHeldBytes = 64 * 1024;

    /// Holds the command, or refuses it (false) when it would take what is
    /// held past kMaxHeld commands or kMaxHeldBytes (Command::bytes).
    bool hold(InboundCommandKind kind, InboundCommands::Command command);
    /// Serves every held command whose session still runs and refuses the
    /// others, oldest first. A command served may submit another, which is
    /// held for a later turn if a gate has come up since (`gateUp`) and served
    /// after those held before it otherwise.
    void serve(const std::function<bool()>& gateUp);
    /// Refuses every held command whose session has ended (a sign-out).
    void dropEnded();

    std::size_t count() const { return held_.size(); }
    /// The bytes of the commands held now.
    std::size_t bytes() const { return bytes_; }

private:
    struct Held {
        InboundCommandKind kind;
        UserSession::Token session;
        InboundCommands::Command command;
    };
    static void refuse(Held& held, const char* why);
    /// Takes the oldest held command out of the list.
    Held takeFront();

    std::deque<Held> held_;
    std::size_t bytes_ = 0;
};

} // namespace vellicor
