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

void HeldCommands::hold(InboundCommandKind kind, InboundCommands::Command command) {
    Held held{kind, UserSession::current(), std::move(command)};
    if (held_.size() >= kMaxHeld) {
        Logger::warning("Refusing a " + std::string(rawValue(kind)) + ": " + std::to_string(kMaxHeld) +
                            " commands wait for the gates already.",
                        kHeldCommandsLogType);
        if (held.command.refuse) held.command.refuse();
        return;
    }
    Logger::info("Holding a " + std::string(rawValue(kind)) + " until the gates are down.", kHeldCommandsLogType);
    held_.push_back(std::move(held));
}

void HeldCommands::serve(const std::function<bool()>& gateUp) {
    // Only those held now: one that a served command submits goes after them.
    for (auto waiting = held_.size(); waiting > 0 && !held_.empty() && !gateUp(); --waiting) {
        auto held = std::move(held_.front());
        held_.pop_front();
        if (!UserSession::isCurrent(held.session)) {
            refuse(held, "its user has signed out.");
            continue;
        }
        if (auto serve = std::exchange(held.command.serve, nullptr)) serve();
    }
}

void HeldCommands::dropEnded() {
    std::deque<Held> ended;
    for (auto it = held_.begin(); it != held_.end();) {
        if (UserSession::isCurrent(it->session)) {
            ++it;
        } else {
            ended.push_back(std::move(*it));
            it = held_.erase(it);
        }
    }
    // Refused once the list is consistent again: a refusal may reach back.
    for (auto& held : ended) refuse(held, "its user has signed out.");
}

} // namespace vellicor
