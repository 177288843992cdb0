#pragma once

#include "VellicorApp/Community/HTTPClient.hpp"
#include "VellicorApp/Shell/AppUpdateLookup.hpp"

#include <cstdint>
#include <memory>

namespace vellicor {

/// The store lookup over a plain HTTP client: one GET with a 60-second
/// time-out, whatever the status code; a body that decodes as a lookup
/// answer counts. Keeps no state.
class AppUpdateNetworkService : public AppUpdateNetworking {
public:
    /// The longest lookup answer read. A store's answer for one app is
    /// 5 to 20 KB (its texts are bounded by the store, a few KB each).
    static constexpr std::uint64_t kMaximumAnswerBytes = 256 * 1024;

    /// The running app's lookup: over a session of its own that reads
    /// answers up to kMaximumAnswerBytes, shares no cookies and keeps no cache.
    static std::shared_ptr<AppUpdateNetworkService> create();
    explicit AppUpdateNetworkService(HTTPClient httpClient) : httpClient_(std::move(httpClient)) {}

    void getAppUpdateDetails(const std::optional<platform::Url>& url, AppUpdateLookupCompletion completion) override;

private:
    HTTPClient httpClient_;
};

} // namespace vellicor
