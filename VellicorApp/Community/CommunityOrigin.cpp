/*
 * Decides whether a URL, web view, frame origin or script message belongs to the signed-in
 * community. It gathers the community's addresses from the current context at each call and hands
 * each one to the address-taking isCommunityOrigin or isCommunityPage. Security origins are first
 * turned back into URLs so they go through the same comparison.
 */
#include "VellicorApp/Community/CommunityOrigin.hpp"

#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/AppContext.hpp"

#include "Platform/Web/WebView.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

namespace {

/// The community's addresses, in the forms isCommunityOrigin takes: the login
/// host (no scheme), then the signed-in user's URLs.
std::vector<std::string> communityAddresses() {
    // Read at every call, so a change of account or login host counts at once.
    const auto context = AppContext::current();
    std::vector<std::string> addresses;
    // Without an account manager there are no addresses and nothing matches.
    if (!context->userAccountManager) return addresses;
    if (auto loginHost = context->userAccountManager->loginHost(); !loginHost.empty()) {
        addresses.push_back(std::move(loginHost));
    }
    const auto account = context->userAccount();
    if (account && account->credentials()) {
        const auto& credentials = *account->credentials();
        for (const auto* url : {&credentials.communityUrl, &credentials.apiInstanceUrl, &credentials.instanceUrl}) {
            // Credentials URLs that are absent are skipped.
            if (*url) addresses.push_back((*url)->absoluteString());
        }
    }
    return addresses;
}

/// The origin as a URL ("https://host:port/"); none for an origin without a
/// host (an "about:blank" frame), which is no community's.
std::optional<platform::Url> originURL(const platform::web::SecurityOrigin& origin) {
    // An origin with no protocol or no host gives none.
    if (origin.protocol.empty() || origin.host.empty()) return std::nullopt;
    // An IP literal keeps its brackets in a URL.
    const bool literal = origin.host.find(':') != std::string::npos;
    std::string text = origin.protocol + "://" + (literal ? "[" + origin.host + "]" : origin.host);
    // A port of 0 is written as no port, leaving the scheme's default.
    if (origin.port != 0) text += ":" + std::to_string(origin.port);
    return platform::Url::parse(text + "/");
}

} // namespace

bool isCommunityOrigin(const platform::Url& url) {
    const auto addresses = communityAddresses();
    return std::ranges::any_of(addresses, [&url](const std::string& address) { return isCommunityOrigin(url, address); });
}

bool showsCommunityPage(const platform::web::WebView& webView) {
    const auto& url = webView.url();
    return url && isCommunityOrigin(*url);
}

bool showsOutsidePage(const platform::web::WebView& webView) {
    // A web view with no URL shows neither a community page nor an outside one.
    return webView.url() && !showsCommunityPage(webView);
}

bool isCommunityOrigin(const platform::web::SecurityOrigin& origin) {
    const auto url = originURL(origin);
    return url && isCommunityOrigin(*url);
}

bool isCommunitySender(const platform::web::ScriptMessage& message) {
    return message.frameInfo.isMainFrame && isCommunityOrigin(message.frameInfo.securityOrigin);
}

bool isCommunityPage(const platform::Url& url, std::string_view path) {
    // Checked first, before the context is read for addresses.
    if (!mayBeCommunityPage(url, path)) return false;
    const auto addresses = communityAddresses();
    return std::ranges::any_of(addresses,
                               [&](const std::string& address) { return isCommunityPage(url, address, path); });
}

} // namespace vellicor
