/*
 * Handles the page's native-event messages: the body is parsed into a NativeEvent and handed to
 * the weakly held delegate, and the delegate's result becomes the reply. Every failure, whether a
 * bad body or a failed event, is answered as a JSON text with a "type" from the known error names
 * and a "message".
 */
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"

#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/ClientFeatures.hpp"
#include "VellicorApp/Hybrid/ScriptReply.hpp"

#include <algorithm>

namespace vellicor {

namespace {

constexpr const char* kInvokeNativeEventMessageHandlerLogType = "InvokeNativeEventMessageHandler";

ScriptReplyAnswer rejection(const NetworkError& error) { return {std::nullopt, nativeEventErrorReply(error)}; }

} // namespace

// Gives each error kind its wire name; a value outside the listed cases also reads as "OTHER".
std::string_view rawValue(ErrorType type) {
    switch (type) {
    case ErrorType::unauthorized: return "UNAUTHORIZED";
    case ErrorType::lastNameMissing: return "LAST_NAME_MISSING";
    case ErrorType::invalidRecordID: return "INVALID_RECORD_ID";
    case ErrorType::fileNotFound: return "FILE_NOT_FOUND";
    case ErrorType::other: return "OTHER";
    }
    return "OTHER";
}

// The error's type string passes only when it equals the name of one of kAllErrorTypes; an error
// whose type is, say, "TIMEOUT" goes out as "OTHER", with its localized description as the
// message.
std::string nativeEventErrorReply(const NetworkError& error) {
    const auto type = errorType(error);
    const bool known = std::ranges::any_of(kAllErrorTypes, [&](ErrorType known) { return rawValue(known) == type; });
    return jsonSerializedString(platform::Json{
        {"type", known ? type : std::string(rawValue(ErrorType::other))},
        {"message", localizedDescription(error)},
    });
}

std::shared_ptr<InvokeNativeEventMessageHandler> InvokeNativeEventMessageHandler::create() {
    return std::shared_ptr<InvokeNativeEventMessageHandler>(new InvokeNativeEventMessageHandler());
}

void InvokeNativeEventMessageHandler::didReceiveScriptMessage(platform::web::UserContentController& /*controller*/,
                                                              const platform::web::ScriptMessage& message,
                                                              platform::web::ScriptReplyHandler replyHandler) {
    // A message nothing answers, here or later, gets this as its reply is released.
    auto reply = ScriptReply::create(std::move(replyHandler), rejection(NetworkError::transport()));
    if (message.name != kMessageName) return;
    auto event = NativeEvent::parseObject(message.body);
    if (!event) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Failed to parse native action with error: " + localizedDescription(event.error()), kInvokeNativeEventMessageHandlerLogType);
        reply->answer(rejection(NetworkError::transport(event.error())));
        return;
    }
    // With the delegate gone, nothing answers and the reply keeps its transport-error default.
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    // The callback holds the reply, so it stays open until the delegate calls back, however late.
    delegate->shouldHandleNativeEvent(*this, *event, [reply](NativeEventResult result) {
        if (result) {
            reply->answer(std::move(*result), std::nullopt);
            return;
        }
        reply->answer(rejection(result.error()));
        // Log text read by support tooling; keep verbatim.
        Logger::error("Failed with response JSON error: " + localizedDescription(result.error()), kInvokeNativeEventMessageHandlerLogType);
    });
}

} // namespace vellicor
