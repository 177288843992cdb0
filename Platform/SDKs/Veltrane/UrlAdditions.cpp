#include "Platform/SDKs/Veltrane/UrlAdditions.hpp"

namespace platform::veltrane {

std::optional<std::string> valueForParameterName(const platform::Url& url, std::string_view name) {
    // The query of the URL's absolute form, as the URL holds it parsed: the
    // rest of the URL is not parsed and decoded again for one item.
    UrlComponents components;
    components.percentEncodedQuery = url.query();
    auto items = components.queryItems();
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        if (item.name == name) return item.value;
    }
    return std::nullopt;
}

} // namespace platform::veltrane
