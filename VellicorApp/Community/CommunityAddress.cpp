#include "VellicorApp/Community/CommunityAddress.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"

#include <algorithm>

namespace vellicor {

bool holdsMoreThanAnAddress(const platform::Url& url) {
    const auto parts = platform::UrlComponents::fromUrl(url);
    // UrlComponents keeps a user info it cannot decode as written, so any "@"
    // before the host shows here.
    return !parts || parts->user || parts->password || parts->percentEncodedQuery || parts->fragment;
}

bool isSiteAddress(const platform::Url& url) {
    const auto host = url.host();
    if (!url.scheme() || !host || host->empty() || host->ends_with('.') || holdsMoreThanAnAddress(url)) return false;
    // Neither user info, a query nor a fragment: the authority is all that
    // comes between the scheme's "://" and the path.
    const auto text = url.absoluteString();
    const auto authorityStart = text.find("://") + 3;
    const auto pathStart = std::min(text.find('/', authorityStart), text.size());
    if (text[pathStart - 1] == ':') return false;
    const std::string_view path = std::string_view(text).substr(pathStart);
    return !path.starts_with("//") && path.find("://") == std::string_view::npos;
}

bool isLoginHost(std::string_view text) {
    const auto parts = platform::UrlComponents::parse(text);
    if (!parts) return false;
    // Without an authority ("//") the text is a host and what follows it.
    const auto address = parts->host ? platform::Url::parse(text) : platform::Url::parse("https://" + std::string(text));
    return address && isSiteAddress(*address);
}

std::string withTrailingSlash(std::string_view text) {
    std::string result(text);
    if (result.empty() || result.back() != '/') result.push_back('/');
    return result;
}

std::string communityStartPage(std::string_view loginHost) {
    if (isSlashSCommunity(AppContext::current()->appMode())) {
        return "https://" + std::string(loginHost) + "/s/";
    }
    return "https://" + withTrailingSlash(loginHost);
}

bool supportsDonation(const Context& context) {
    const auto value = context.mainBundle->objectForInfoDictionaryKey("DonationCommunityAddress");
    const auto address = value ? platform::asString(*value) : std::nullopt;
    if (!address || address->empty()) return false;
    const auto startPage = communityStartPage(AppContext::current()->userAccountManager->loginHost());
    return startPage.find(*address) != std::string::npos;
}

} // namespace vellicor
