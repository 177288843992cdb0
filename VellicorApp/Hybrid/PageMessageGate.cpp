#include "VellicorApp/Hybrid/PageMessageGate.hpp"

#include "VellicorApp/Core/NetworkError.hpp"
#include "VellicorApp/Hybrid/AuthenticationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InstrumentationMessageHandler.hpp"
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"
#include "VellicorApp/Hybrid/WebAppEventMessageHandler.hpp"

#include "Platform/Foundation/Json.hpp"
#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"

#include <string>
#include <utility>

namespace vellicor {

namespace {

using AuthenticationMessage = AuthenticationMessageHandler::MessageType;

/// Whether the app takes the message at every moment (see pageCommandKind).
bool isTakenAtAnyMoment(std::string_view name) {
    return name == WebAppEventMessageHandler::kBootstrapDone || name == WebAppEventMessageHandler::kPageLoadDone ||
           name == InstrumentationMessageHandler::kMessageName ||
           name == AuthenticationMessageHandler::rawValue(AuthenticationMessage::getAuthCredentials) ||
           name == AuthenticationMessageHandler::rawValue(AuthenticationMessage::getAppHomeUrl);
}

/// What a page awaiting a reply learns of a command the app dropped (its user
/// signed out, or too many waited): the error reply of its kind.
void answerDropped(InboundCommandKind kind, const platform::web::ScriptReplyHandler& reply) {
    if (!reply) return;
    switch (kind) {
    case InboundCommandKind::pageNativeEvent:
        reply(std::nullopt, nativeEventErrorReply(NetworkError::transport()));
        return;
    case InboundCommandKind::pageSignIn:
    case InboundCommandKind::pageSignOut:
        reply(std::nullopt, std::string(AuthenticationMessageHandler::kNotAuthenticated));
        return;
    default:
        reply(std::nullopt, std::string("The app did not carry out this request."));
        return;
    }
}

} // namespace

std::optional<InboundCommandKind> pageCommandKind(std::string_view messageName) {
    if (isTakenAtAnyMoment(messageName)) return std::nullopt;
    if (messageName == InvokeNativeEventMessageHandler::kMessageName) return InboundCommandKind::pageNativeEvent;
    if (messageName == AuthenticationMessageHandler::rawValue(AuthenticationMessage::login)) {
        return InboundCommandKind::pageSignIn;
    }
    if (messageName == AuthenticationMessageHandler::rawValue(AuthenticationMessage::logoutCurrentUser)) {
        return InboundCommandKind::pageSignOut;
    }
    if (messageName == platform::tarnixbridge::WebBridge::kHandlerName) return InboundCommandKind::pluginCall;
    return InboundCommandKind::pageMessage;
}

bool passPageMessage(const platform::web::ScriptMessage& message, std::function<void()> deliver,
                     platform::web::ScriptReplyHandler reply) {
    const auto kind = pageCommandKind(message.name);
    if (!kind) {
        deliver();
        return true;
    }
    // What a held message keeps: its name and body, counted as the JSON text
    // the page sent (the sender policy has bounded it already).
    const auto bytes = message.name.size() + platform::serializedJsonLength(message.body);
    const auto submitted = submitInboundCommand(
        *kind, {std::move(deliver), [kind = *kind, reply = std::move(reply)] { answerDropped(kind, reply); }, bytes});
    return submitted != InboundCommands::Submission::refused;
}

} // namespace vellicor
