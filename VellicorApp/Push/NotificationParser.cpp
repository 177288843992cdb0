/*
 * Reads three string fields from a push payload: the "sid" path, which becomes an https URL on the
 * signed-in user's login host, the target page reference, and the notification ID. Each getter
 * logs an error under the parser's log type and returns empty when its field is missing.
 */
#include "VellicorApp/Push/NotificationParser.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Json.hpp"

namespace vellicor {

namespace {

constexpr const char* kNotificationParserLogType = "NotificationParser";

} // namespace

// The log texts below are read by support tooling; keep them verbatim.

std::optional<platform::Url> NotificationParser::deeplinkURL(const platform::Json& userInfo) {
    if (const auto path = platform::jsonString(userInfo, "sid")) {
        const auto loginHost = AppContext::current()->userAccountManager->loginHost();
        if (auto url = platform::Url::parse("https://" + loginHost + "/" + *path)) return url;
    }
    // Reached both when "sid" is absent and when the joined text does not parse as a URL.
    Logger::error("Failed to parse payload for deeplink URL.", kNotificationParserLogType);
    return std::nullopt;
}

std::optional<std::string> NotificationParser::deeplinkPageRef(const platform::Json& userInfo) {
    auto pageRef = platform::jsonString(userInfo, "targetPageRef");
    if (!pageRef) Logger::error("Deeplink page-ref not available.", kNotificationParserLogType);
    return pageRef;
}

std::optional<std::string> NotificationParser::notificationID(const platform::Json& userInfo) {
    auto id = platform::jsonString(userInfo, "nid");
    if (!id) Logger::error("Failed to retrive notification ID from payload.", kNotificationParserLogType);
    return id;
}

} // namespace vellicor
