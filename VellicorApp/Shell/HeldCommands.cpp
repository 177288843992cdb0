/*
 * Keeps inbound commands in a first-in, first-out deque with a running byte total, so hold() can
 * refuse a command that would pass kMaxHeld entries or kMaxHeldBytes before it is stored. serve()
 * takes commands from the front while gateUp() stays false. It refuses those whose session has
 * ended and calls the serve callback of the rest. dropEnded() removes ended sessions without
 * serving anything. bytes_ has to match the sum of Command::bytes in held_, so every insertion and
 * removal adjusts it. refuse() and serve() clear the callback they call before calling it.
 */
#include "VellicorApp/Shell/HeldCommands.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include <string>
#include <utility>

namespace vellicor {

namespace {
constexpr const char* kHeldCommandsLogType = "HeldCommands";
} // namespace

void HeldCommands::refuse(Held& held, const char* why) {
    Logger::info("Dropping the " + std::string(rawValue(held.kind)) + " that waited for the gates: " + why,
                 kHeldCommandsLogType);
    if (auto refused = std::exchange(held.command.refuse, nullptr)) refused();
}

bool HeldCommands::hold(InboundCommandKind kind, InboundCommands::Command command) {
    Held held{kind, UserSession::current(), std::move(command)};
    const bool tooMany = held_.size() >= kMaxHeld;
    // The byte test is written as bytes > max - bytes_ so a huge Command::bytes cannot overflow a
    // sum. bytes_ only grows after this test passes, so it never exceeds kMaxHeldBytes and the
    // subtraction cannot wrap. For example, with 60000 held, a 6000-byte command fails because
    // 6000 > 65536 - 60000 = 5536.
    if (tooMany || held.command.bytes > kMaxHeldBytes - bytes_) {
        Logger::warning("Refusing a " + std::string(rawValue(kind)) + ": " +
                            (tooMany ? std::to_string(kMaxHeld) + " commands wait for the gates already."
                                     : "its " + std::to_string(held.command.bytes) + " bytes and the " +
                                           std::to_string(bytes_) + " waiting for the gates are more than " +
                                           std::to_string(kMaxHeldBytes) + "."),
                        kHeldCommandsLogType);
        // A refused command is told at once and never stored; the session captured above is
        // dropped with it.
        if (held.command.refuse) held.command.refuse();
        return false;
    }
    Logger::info("Holding a " + std::string(rawValue(kind)) + " until the gates are down.", kHeldCommandsLogType);
    bytes_ += held.command.bytes;
    held_.push_back(std::move(held));
    return true;
}

// gateUp is checked before each command, so a gate raised by a served command stops the loop with
// the rest still queued in order; the emptiness test stops it if callbacks emptied the list.
void HeldCommands::serve(const std::function<bool()>& gateUp) {
    // Only those held now: one that a served command submits goes after them.
    for (auto waiting = held_.size(); waiting > 0 && !held_.empty() && !gateUp(); --waiting) {
        // Taken out before any callback runs, so a callback that holds another command or refuses
        // this one finds the list already without it.
        auto held = takeFront();
        if (!UserSession::isCurrent(held.session)) {
            refuse(held, "its user has signed out.");
            continue;
        }
        // Cleared before the call so the same command cannot be served twice.
        if (auto serve = std::exchange(held.command.serve, nullptr)) serve();
    }
}

HeldCommands::Held HeldCommands::takeFront() {
    // Precondition: held_ is not empty; serve() checks that before each call.
    auto held = std::move(held_.front());
    held_.pop_front();
    bytes_ -= held.command.bytes;
    return held;
}

void HeldCommands::dropEnded() {
    std::deque<Held> ended;
    for (auto it = held_.begin(); it != held_.end();) {
        if (UserSession::isCurrent(it->session)) {
            ++it;
        } else {
            // bytes_ is reduced as each entry leaves, so it matches held_ at every step of the
            // sweep.
            bytes_ -= it->command.bytes;
            ended.push_back(std::move(*it));
            it = held_.erase(it);
        }
    }
    // Refused once the list is consistent again: a refusal may reach back.
    for (auto& held : ended) refuse(held, "its user has signed out.");
}

} // namespace vellicor
