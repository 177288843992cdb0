/*
 * Picks the page a community screen reloads after a credential refresh: a decoded candidate URL,
 * else the web view's current one, else the held-back request, and sends every candidate through
 * reloadablePage before parsing it.
 */
#include "VellicorApp/Hybrid/WebViewOAuthRefreshable.hpp"

#include "VellicorApp/Community/CommunityAddress.hpp"
#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/UserAccountManaging.hpp"

#include "Platform/Web/WebView.hpp"

namespace vellicor {

std::optional<platform::Url> WebViewOAuthRefreshable::responseURLForRefreshCredentials(
    const std::optional<platform::Url>& originalUrl) const {
    std::optional<std::string> candidate;
    // Decoded here, before the check, so reloadablePage judges the very text that gets loaded.
    if (originalUrl) candidate = platform::removingPercentEncoding(originalUrl->absoluteString());
    if (!candidate) {
        const auto webView = hybridAppWebView();
        if (webView && webView->url()) candidate = webView->url()->absoluteString();
    }
    if (!candidate) {
        const auto request = reAuthRedirectURLRequest();
        // This fallback skips reloadablePage; its URL is returned as the request holds it.
        return request ? request->url : std::nullopt;
    }

    return platform::Url::parse(reloadablePage(std::move(*candidate)));
}

std::string reloadablePage(std::string candidate) {
    // Pages outside the community are not reloaded into the signed-in session.
    // A path alone is the community's own.
    const auto loginHost = AppContext::current()->userAccountManager->loginHost();
    const auto parsed = platform::Url::parse(candidate);
    // Text that is no URL, or has no host, counts as a community path.
    if (!parsed || !parsed->host()) return candidate;
    // A text that validatedURL turns into no address falls through and stays.
    if (const auto address = validatedURL(candidate); address && !isInternalCommunityURL(*address, loginHost)) {
        return communityStartPage(loginHost);
    }
    return candidate;
}

} // namespace vellicor
