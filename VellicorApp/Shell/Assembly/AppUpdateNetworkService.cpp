/*
 * Builds the store lookup on an ephemeral HTTP session of its own with a capped body size, then
 * turns the outcome of one GET into either a network error or a decoded lookup answer.
 */
#include "VellicorApp/Shell/Assembly/AppUpdateNetworkService.hpp"

namespace vellicor {

std::shared_ptr<AppUpdateNetworkService> AppUpdateNetworkService::create() {
    auto configuration = platform::HttpSessionConfiguration::ephemeralConfiguration();
    // Caps what the session reads of a body at kMaximumAnswerBytes, 256 KB.
    configuration.maximumBodyBytes = kMaximumAnswerBytes;
    return std::make_shared<AppUpdateNetworkService>(
        HTTPClient(std::make_shared<HttpSessionNetwork>(platform::HttpSession::create(std::move(configuration)))));
}

void AppUpdateNetworkService::getAppUpdateDetails(const std::optional<platform::Url>& url,
                                                  AppUpdateLookupCompletion completion) {
    // A missing URL fails at once with invalidUrl, and no request is sent.
    if (!url) {
        completion(std::unexpected(AppUpdate::NetworkError::invalidUrl));
        return;
    }
    httpClient_.send(*url, "GET", 60.0,
                     [completion = std::move(completion)](std::optional<platform::Data> data,
                                                          std::optional<platform::HttpResponse>,
                                                          std::optional<platform::Error> error) {
                         // A transport error wins over any data. The response and its status code
                         // are never read, so a body of any status goes to the decoder.
                         if (error) return completion(std::unexpected(AppUpdate::NetworkError::general));
                         if (!data) return completion(std::unexpected(AppUpdate::NetworkError::noData));
                         decodeITunes(*data, completion);
                     });
}

} // namespace vellicor
