#pragma once

#include "VellicorApp/Core/InboundCommands.hpp"

#include "Platform/Web/ScriptMessage.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace vellicor {

/// The kind of command a page message is; none for a message the app takes at
/// every moment, because it only tells the app of the page's state (its
/// bootstrap, its page loads) or reads what the page may read anyway (the
/// credentials, the device attributes, the home URL). Every other name, one
/// added later included, is a command: one the app does not know is a
/// pageMessage.
std::optional<InboundCommandKind> pageCommandKind(std::string_view messageName);

/// The delivery gate of the app's web views (UserContentController::
/// setDeliveryGate): a message that is a command enters the app's one path of
/// commands (Context::inboundCommands()), which hands it to its handler at
/// once, or holds it while a gate is up and hands it over once the gates are
/// down, or drops it when its user has signed out; the page then gets the
/// error reply of its kind. Without that path (no coordinator yet) the
/// message goes to its handler at once. A held message counts its body's
/// JSON text against the bound of what is held. False when the message was
/// refused at once (too much waits already). Main thread.
bool passPageMessage(const platform::web::ScriptMessage& message, std::function<void()> deliver,
                     platform::web::ScriptReplyHandler reply);

} // namespace vellicor
