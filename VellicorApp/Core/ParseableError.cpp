/*
 * Turns a ParseableError, which holds either a legacy platform error payload (possibly absent) or
 * a plain kind, into the message, type label and code the app reports, and into a platform::Error.
 * The free functions read it only through kind() and legacyError(). The legacy case passes its
 * payload's domain and code through, while each plain kind gets a fixed localized message, a fixed
 * type label and the code 400.
 */
#include "VellicorApp/Core/ParseableError.hpp"

#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Localization.hpp"

namespace vellicor {

namespace {
// Returned by reference from legacyError() for plain errors, so the returned reference stays valid
// after the call.
const std::optional<platform::Error> kNoErrorPayload;
constexpr long kDefaultCode = 400;
constexpr long kUnauthorizedCode = 401;
} // namespace

ParseableError ParseableError::legacy(std::optional<platform::Error> error) {
    return ParseableError(Legacy{std::move(error)});
}

ParseableError::Case ParseableError::kind() const {
    if (std::holds_alternative<Legacy>(value_)) return Case::legacy;
    // Any value that is not Legacy is Plain, which carries its own case.
    return std::get<Plain>(value_).kind;
}

const std::optional<platform::Error>& ParseableError::legacyError() const {
    if (const auto* legacy = std::get_if<Legacy>(&value_)) return legacy->error;
    return kNoErrorPayload;
}

std::string localizedDescription(const ParseableError& error) {
    using Case = ParseableError::Case;
    switch (error.kind()) {
    case Case::legacy: {
        const auto& payload = error.legacyError();
        if (!payload) return "UNKNOWN";
        // A 401 payload gets the sign-in message rather than the payload's own message.
        if (payload->code == kUnauthorizedCode) return localized("LOGIN_REQUIRED_MESSAGE", "Log in to download this file.");
        return messageString(*payload);
    }
    case Case::unknownContentType: return localized("CONTENT_TYPE_UNKNOWN", "Unknown content type.");
    case Case::unknownNativeAction: return localized("NATIVE_ACTION_UNKNOWN", "Unknown native action.");
    case Case::missingRequiredAttributes: return localized("REQUIRED_ATTRIBUTES_MISSING", "Missing required attributes.");
    case Case::missingConfig: return localized("CONFIG_MISSING", "Missing configuration.");
    case Case::invalidRequestID:
        return localized("INVALID_REQUEST_ID", "Can't create request because record ID is invalid.");
    }
    // Reached only when kind() yields a value none of the cases above name.
    return "UNKNOWN";
}

std::string errorType(const ParseableError& error) {
    using Case = ParseableError::Case;
    switch (error.kind()) {
    case Case::legacy: {
        const auto& payload = error.legacyError();
        return payload ? payload->domain : "N/A";
    }
    case Case::unknownContentType:
    // An unknown content type reports the same label as an invalid record ID.
    case Case::invalidRequestID: return "INVALID_RECORD_ID";
    case Case::unknownNativeAction:
    case Case::missingRequiredAttributes:
    case Case::missingConfig: return "OTHER";
    }
    return "OTHER";
}

long errorCode(const ParseableError& error) {
    if (error.kind() == ParseableError::Case::legacy) {
        const auto& payload = error.legacyError();
        // For example, a legacy payload with code 401 gives 401, while a legacy error with no
        // payload gives 400.
        return payload ? payload->code : kDefaultCode;
    }
    return kDefaultCode;
}

platform::Json errorUserInfo(const ParseableError&) { return platform::Json::object(); }

platform::Error toPlatformError(const ParseableError& error) {
    // The domain is always kErrorDomain, so a legacy payload's own domain is not carried over;
    // only its code is.
    return platform::Error(ParseableError::kErrorDomain, errorCode(error), errorUserInfo(error));
}

} // namespace vellicor
