/*
 * Builds and posts one log upload. sendLog checks the environment, reads the log file, turns it
 * into a JSON payload through constructPayload, derives the endpoint from the bundle's
 * configuration and hands it all to the injected network object. Every early exit and every
 * network outcome goes through one local finish helper, so on each path the caller's completion is
 * told once, on the main queue. The network callback captures only that helper, never this object,
 * so the uploader may be destroyed as soon as sendLog returns.
 */
#include "VellicorApp/Instrumentation/AppCenterLogUploader.hpp"

#include "VellicorApp/Instrumentation/AppCenterLog.hpp"
#include "VellicorApp/Instrumentation/AppleErrorLog.hpp"
#include "VellicorApp/Instrumentation/ErrorAttachmentLog.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/DateFormatting.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"

namespace vellicor {

namespace {

constexpr const char* kAppCenterLogUploaderLogType = "AppCenterLogUploader";

// A missing or non-string origin, or one that does not parse into a URL with a scheme and a
// non-empty host, gives none, so sendLog fails instead of posting to a malformed address. The
// suffix is appended to the origin verbatim: an origin "X" becomes "X/logs?Api-Version=1.0.0".
std::optional<platform::Url> logUploadURL() {
    const auto origin = AppContext::current()->mainBundle->objectForInfoDictionaryKey("AppCenterIngestionOrigin");
    if (!origin || !origin->is_string()) return std::nullopt;
    auto url = platform::Url::parse(origin->get<std::string>() + "/logs?Api-Version=1.0.0");
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return std::nullopt;
    return url;
}

// Used only in log lines, e.g. "{ URL: <absolute URL> } { Status Code: 413 }".
std::string describe(const platform::HttpResponse& response) {
    return "{ URL: " + response.url().absoluteString() + " } { Status Code: " +
           std::to_string(response.statusCode()) + " }";
}

// Half-open range: 200 through 299 pass, so 204 counts as kept while 199 and 300 do not.
bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

} // namespace

AppCenterLogUploader::AppCenterLogUploader(std::string UUID, std::shared_ptr<const LogUploading> network)
    : UUID_(std::move(UUID)), network_(std::move(network)) {}

void AppCenterLogUploader::sendLog(const std::string& /*uuid*/, Completion completion) const {
    // A null completion is skipped, which lets callers use sendLog fire and forget; the completion
    // is captured by value, so it outlives the call.
    const auto finish = [completion](bool kept) {
        if (completion) platform::MainQueue::async([completion, kept] { completion(kept); });
    };
    // Log texts read by support tooling; keep them verbatim.
    if (platform::veltrane::UIDevice::isSimulator() && !AppConstants::Environment::isUnitTesting()) {
        Logger::info("Can't send logs to AppCenter coz app is running on simulator", kAppCenterLogUploaderLogType);
        return finish(false);
    }
    // The file is read on the caller's thread, before any networking starts.
    const auto deviceLog = Logger::readLogFile();
    if (!deviceLog) {
        Logger::warning("Can't send logs to AppCenter coz Log file is nil", kAppCenterLogUploaderLogType);
        return finish(false);
    }
    const auto payload = constructPayload(*deviceLog);
    // constructPayload has already logged the reason, so only the outcome is reported here.
    if (!payload) return finish(false);
    const auto url = logUploadURL();
    if (!url) {
        Logger::error("Failed to create log upload URL", kAppCenterLogUploaderLogType);
        return finish(false);
    }
    // The install id is the UUID_ stored at construction; the payload text is turned into bytes
    // unchanged.
    network_->upload(*url, UUID_, platform::dataFromString(*payload),
                     [finish](std::optional<platform::Data>, std::optional<platform::HttpResponse> response,
                              std::optional<platform::Error> error) {
                         // A transport error takes precedence over any response that came with it.
                         if (error) {
                             Logger::error("Upload logs to AppCenter failed with error: " +
                                               error->localizedDescription(),
                                           kAppCenterLogUploaderLogType);
                             return finish(false);
                         }
                         // An answer outside 2xx (a log too large, a server
                         // error) means the service did not keep the log.
                         if (response && !isSuccessStatus(response->statusCode())) {
                             Logger::error("Upload logs to AppCenter failed with error: " + describe(*response),
                                           kAppCenterLogUploaderLogType);
                             return finish(false);
                         }
                         Logger::info("Upload logs to AppCenter successful response: " +
                                          (response ? describe(*response) : std::string("N/A")),
                                      kAppCenterLogUploaderLogType);
                         // Without an answer nobody said the log was kept.
                         finish(response.has_value());
                     });
}

std::optional<std::string> AppCenterLogUploader::constructPayload(std::string_view deviceLog) const {
    // Rejects non-UTF-8 text before any encoding or device queries are done.
    if (!platform::isValidUtf8(deviceLog)) {
        Logger::error("Error encoding device logs.", kAppCenterLogUploaderLogType);
        return std::nullopt;
    }
    const auto data = platform::base64Encode(platform::dataFromString(deviceLog));
    // One timestamp serves both logs, so the error report and its attachment carry the same
    // minute; the error report takes it twice and the UUID twice.
    const auto timestamp = formattedNow();
    const auto deviceInfo = getDeviceInfo();
    // The document always holds two logs in this order: the error report, then the attachment
    // holding the base64 log text.
    const AppCenterLog document{{
        std::make_shared<AppleErrorLog>(timestamp, timestamp, UUID_, deviceInfo, UUID_),
        std::make_shared<ErrorAttachmentLog>(timestamp, data, UUID_, deviceInfo),
    }};
    // Serialising can throw the JSON library's exception; it is turned into none so that sendLog
    // reports failure instead of propagating it.
    try {
        return document.json().dump();
    } catch (const platform::Json::exception&) {
        // A text of the device that is not UTF-8 cannot be written as JSON.
        Logger::error("Failed to construct payload.", kAppCenterLogUploaderLogType);
        return std::nullopt;
    }
}

// Queried afresh for every payload, never cached.
DeviceInfo AppCenterLogUploader::getDeviceInfo() { return DeviceInfo::current(); }

// The pattern stops at minutes, so two payloads built within the same minute carry the same
// timestamp.
std::string AppCenterLogUploader::formattedNow() const {
    // The formatter's own settings are the pattern and the zone; the
    // device's locale gives the calendar and the digits.
    return platform::formatDate(platform::now(), "yyyy-MM-dd HH:mm", "UTC",
                                platform::veltrane::UIDevice::currentLocale());
}

} // namespace vellicor
