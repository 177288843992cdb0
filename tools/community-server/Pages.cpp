// The front door, web sessions and community pages.

#include "tools/community-server/ServerImpl.hpp"

#include <regex>

namespace communityserver {

// Picks where the front door sends the browser once a session exists. An empty value gives base +
// "/s/". A path with one leading slash is appended to this request's base, so "/s/home" becomes
// base + "/s/home", but "//host/x" is not treated as a path. An https URL is returned unchanged
// only when hostMatches accepts its host. Everything else falls back to base + "/s/".
std::string CommunityServer::Impl::safeReturnUrl(const httplib::Request& req, const std::string& returnTo) const {
    const auto base = baseFor(req);
    if (returnTo.empty()) return base + "/s/";
    if (returnTo.front() == '/' && (returnTo.size() == 1 || returnTo[1] != '/')) return base + returnTo;
    static const std::regex absolute(R"(https://([^/?#]+)([/?#].*)?)", std::regex::icase);
    std::smatch match;
    if (std::regex_match(returnTo, match, absolute) && hostMatches(match[1].str(), options)) return returnTo;
    return base + "/s/";
}

// Exchanges the access token in the sid query value for a browser session. An unknown token is
// either refused with the configured status or sent to the login page. A known token gets a new
// session id that is stored, persisted and set as a cookie, and then a redirect through
// safeReturnUrl.
void CommunityServer::Impl::handleFrontDoor(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    const auto all = params(req);
    const auto returnTo = param(all, "returnTo");
    // The app encodes the token for a query value before the query item is
    // encoded, so the value read here is still encoded once.
    const auto token = percentDecoded(param(all, "sid"));
    // Held until the end of the handler, so the session insert and saveState happen under one
    // lock.
    std::lock_guard lock(mutex);
    auto* entry = userForToken(token);
    // When a refusal status is configured, an unknown token gets an HTML error page instead of the
    // login redirect. Only 401 is titled "Unauthorized"; any other configured value is titled
    // "Forbidden".
    if (!entry && frontDoorRefusalStatus) {
        const int status = *frontDoorRefusalStatus;
        sendHtml(res, status, status == 401 ? "Unauthorized" : "Forbidden",
                 "<h1>Session expired</h1><p>The access token is not valid.</p>");
        return;
    }
    if (!entry) {
        // startAt carries returnTo percent-encoded as given, or "/s/" when it is empty;
        // safeReturnUrl is not applied on this path.
        sendRedirect(res, baseFor(req) + "/s/login/?ec=302&startAt=" +
                              percentEncoded(returnTo.empty() ? "/s/" : returnTo));
        return;
    }
    auto sessionId = randomToken(24);
    // The map is keyed by keyOf(sessionId), not by the raw id the cookie holds, and the entry
    // expires sessionLifetime after now.
    sessions[keyOf(sessionId)] = {entry->user.userId, now() + sessionLifetime};
    saveState();
    // The cookie has no Max-Age or Expires, so the browser drops it when it closes; the
    // server-side expiry still applies.
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + sessionId + "; Path=/; Secure; HttpOnly");
    sendRedirect(res, safeReturnUrl(req, returnTo));
}

// Erases the cookie's session and saves state only when something was actually erased. The cookie
// is always cleared and the page always says logged out, even with no cookie or an unknown
// session.
void CommunityServer::Impl::handleLogout(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    {
        std::lock_guard lock(mutex);
        if (auto sid = cookieValue(req, kSessionCookie); sid && sessions.erase(keyOf(*sid))) saveState();
    }
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly");
    sendHtml(res, 200, "Logged Out", "<h1>Logged Out</h1><p>You have been logged out.</p>");
}

// Ignores the request and serves the same static page every time.
void CommunityServer::Impl::handleSingleSignOn(const httplib::Request&, httplib::Response& res, const std::smatch&) {
    sendHtml(res, 200, "Single Sign-On",
             "<h1>Single Sign-On</h1><p>Sign in with your organisation's account.</p>"
             "<form method=\"post\"><input name=\"username\"><input name=\"password\" type=\"password\"></form>");
}

void CommunityServer::Impl::handleRoot(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    sendRedirect(res, baseFor(req) + "/s/");
}

void CommunityServer::setMovedTo(std::string baseUrl) {
    std::lock_guard lock(impl_->mutex);
    impl_->movedTo = std::move(baseUrl);
}

// Serves stored pages by their normalised path, after first checking whether the site has moved
// for this host.
void CommunityServer::Impl::handlePage(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    const auto path = normalizedPagePath(req.path);
    std::lock_guard lock(mutex);
    if (!movedTo.empty()) {
        auto host = req.get_header_value("Host");
        // Drops the port after the last colon, so "host:8443" compares as "host".
        if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
        if (host == options.hostName) {
            res.status = 301;
            // The Location header is built from movedTo and the raw request path; the query string
            // is not part of req.path and is not carried over.
            res.set_header("Location", movedTo + req.path);
            return;
        }
    }
    auto it = pages.find(path);
    if (it == pages.end()) {
        sendHtml(res, 404, "Page Not Found",
                 "<h1>Page Not Found</h1><p>The page you were looking for does not exist.</p>");
        return;
    }
    auto* entry = userForSession(req);
    // Only pages marked requiresSession send guests to log in, with startAt set to the raw
    // requested path. Other pages render for guests.
    if (it->second.requiresSession && !entry) {
        sendRedirect(res, baseFor(req) + "/s/login/?ec=302&startAt=" + percentEncoded(req.path));
        return;
    }
    // The display name and title are escaped; the stored body is inserted as is.
    std::string who = entry ? "Signed in as " + htmlEscaped(entry->user.displayName) : std::string("Guest");
    sendHtml(res, 200, it->second.title,
             "<h1>" + htmlEscaped(it->second.title) + "</h1>\n<p class=\"user\" id=\"user\">" + who + "</p>\n" +
                 it->second.body);
}

} // namespace communityserver
