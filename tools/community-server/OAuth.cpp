// OAuth 2.0 (authorization code with PKCE, refresh, revocation) and the
// identity endpoints.

#include "tools/community-server/ServerImpl.hpp"

#include <algorithm>
#include <cctype>

namespace communityserver {

namespace {

/// base64url(SHA-256(verifier)) without padding: the S256 code challenge.
std::string s256Challenge(const std::string& verifier) {
    const auto digest = sha256(verifier);
    // A 32-byte digest always gives a 43-character challenge, which is compared exactly with the
    // stored code_challenge.
    return base64Url(digest.data(), digest.size());
}

/// A code verifier of RFC 7636: 43 to 128 unreserved characters.
bool isValidVerifier(const std::string& verifier) {
    // The character set matches the one percentEncoded leaves unescaped.
    if (verifier.size() < 43 || verifier.size() > 128) return false;
    return std::all_of(verifier.begin(), verifier.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

std::string withQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out = url;
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : items) {
        out += separator;
        out += percentEncoded(name) + "=" + percentEncoded(value);
        separator = '&';
    }
    return out;
}

void sendOAuthError(httplib::Response& res, int status, const std::string& error, const std::string& description) {
    res.status = status;
    // OAuth endpoints answer with this single object, not with the error array that sendErrors
    // produces.
    res.set_content(Json{{"error", error}, {"error_description", description}}.dump(), kJsonType);
}

} // namespace

std::string CommunityServer::Impl::issueCode(const UserEntry& entry, const std::string& clientId,
                                             const std::string& redirectUri, const std::string& challenge,
                                             const std::string& scope) {
    // 24 random bytes give a 32-character code. Both callers hold the mutex when they add it to
    // codes.
    auto code = randomToken(24);
    codes[code] = {entry.user.userId, clientId, redirectUri, challenge, scope, now() + codeLifetime};
    return code;
}

std::string CommunityServer::Impl::loginPageBody(const std::string& requestId, const std::string& prefix,
                                                 const std::string& error) {
    std::string body = "<h1>Log In</h1>\n";
    if (!error.empty()) body += "<p class=\"error\" id=\"error\">" + htmlEscaped(error) + "</p>\n";
    // The prefix comes from the route's first capture group, so the form posts back under the same
    // path prefix that served the page. The request id is carried in both the hidden field and the
    // cancel link, so it still works when the cookie is missing.
    body += "<form id=\"login\" method=\"post\" action=\"" + htmlEscaped(prefix) +
            "/vapi/oauth2/authorize/login\">\n"
            "<input type=\"hidden\" name=\"request\" value=\"" +
            htmlEscaped(requestId) +
            "\">\n"
            "<label>Username <input type=\"email\" name=\"username\" id=\"username\"></label>\n"
            "<label>Password <input type=\"password\" name=\"password\" id=\"password\"></label>\n"
            "<button type=\"submit\" id=\"Login\">Log In</button>\n"
            "</form>\n"
            "<p><a id=\"cancel\" href=\"" +
            htmlEscaped(prefix) + "/vapi/oauth2/authorize/cancel?request=" + percentEncoded(requestId) +
            "\">Cancel</a></p>";
    return body;
}

void CommunityServer::Impl::handleAuthorize(const httplib::Request& req, httplib::Response& res,
                                            const std::smatch& match) {
    const auto all = params(req);
    const auto clientId = param(all, "client_id");
    const auto redirectUri = param(all, "redirect_uri");
    const auto state = param(all, "state");
    const auto scope = param(all, "scope");
    const auto challenge = param(all, "code_challenge");
    // These two checks come before the client lookup, so they can only be reported on an HTML
    // page, never by redirect.
    if (clientId.empty() || redirectUri.empty()) {
        sendHtml(res, 400, "Error", "<h1>Error</h1><p id=\"error\">The request names no client or redirect URI.</p>");
        return;
    }
    std::lock_guard lock(mutex);
    // Checked before anything is redirected: an unknown redirect URI gets
    // this page, so the server never sends a browser to a place of the
    // caller's choosing.
    if (!clientAllowed(clientId, redirectUri)) {
        sendHtml(res, 400, "Error", "<h1>Error</h1><p id=\"error\">Unknown client or redirect URI.</p>");
        return;
    }
    // Captures the already-validated redirect URI, so error redirects only go to a registered
    // address. State is echoed only when the client sent one.
    auto redirectError = [&](const std::string& error, const std::string& description) {
        Params items = {{"error", error}, {"error_description", description}};
        if (!state.empty()) items.emplace_back("state", state);
        sendRedirect(res, withQuery(redirectUri, items));
    };
    // The checks run in order (response_type, then challenge, then method), and only the first
    // failure is reported. Only S256 is accepted, never "plain".
    if (param(all, "response_type") != "code") {
        redirectError("unsupported_response_type", "response_type must be code");
        return;
    }
    if (challenge.empty()) {
        redirectError("invalid_request", "a code challenge is required");
        return;
    }
    auto method = param(all, "code_challenge_method");
    if (method != "S256") {
        redirectError("invalid_request", "code_challenge_method must be S256");
        return;
    }
    // A signed-in caller (an identity provider asking on behalf of another
    // app) gets its code at once.
    if (auto token = bearerToken(req)) {
        // An Authorization header with no recognized scheme yields an empty token. That still
        // takes this branch and ends in access_denied instead of showing the login page.
        auto* entry = userForToken(*token);
        if (!entry) {
            redirectError("access_denied", "the bearer token is invalid or expired");
            return;
        }
        Params items = {{"code", issueCode(*entry, clientId, redirectUri, challenge, scope)}};
        if (!state.empty()) items.emplace_back("state", state);
        sendRedirect(res, withQuery(redirectUri, items));
        return;
    }
    const double time = now();
    // Expired sign-ins are purged only here, when a new sign-in starts. An old id can still be
    // found by login or cancel until the next authorize request.
    std::erase_if(pending, [&](const auto& item) { return time - item.second.createdAt > kPendingRequestLifetime; });
    auto id = randomToken(12);
    pending[id] = {clientId, redirectUri, challenge, state, scope, time};
    // The cookie carries the same 16-character id as the form, so either can find the pending
    // request later.
    res.set_header("Set-Cookie", std::string(kAuthRequestCookie) + "=" + id + "; Path=/; Secure; HttpOnly");
    sendHtml(res, 200, "Login | Community", loginPageBody(id, match[1].str(), {}));
}

std::optional<std::string> CommunityServer::Impl::pendingId(const httplib::Request& req, const Params& all) {
    auto named = param(all, "request");
    auto candidate = named.empty() ? cookieValue(req, kAuthRequestCookie) : std::optional<std::string>(named);
    // The form's request field wins over the cookie. A candidate is returned only if it is still
    // pending, which after login or cancel it no longer is.
    if (candidate && pending.count(*candidate)) return candidate;
    return std::nullopt;
}

void CommunityServer::Impl::handleLogin(const httplib::Request& req, httplib::Response& res, const std::smatch& match) {
    const auto all = params(req);
    auto username = param(all, "username");
    // The short field names "un" and "pw" are read only when the full names are absent or empty.
    if (username.empty()) username = param(all, "un");
    auto password = param(all, "password");
    if (password.empty()) password = param(all, "pw");
    std::lock_guard lock(mutex);
    auto id = pendingId(req, all);
    if (!id) {
        sendHtml(res, 400, "Error", "<h1>Error</h1><p id=\"error\">No sign-in is in progress.</p>");
        return;
    }
    auto* entry = userByName(username);
    // A failed attempt keeps the pending request, so the returned page can be submitted again with
    // the same id.
    if (!entry || entry->user.password != password) {
        // The title says so too, as a browser's tab shows it.
        sendHtml(res, 200, "Login failed | Community",
                 loginPageBody(*id, match[1].str(), "Check your username and password and try again."));
        return;
    }
    // The request is copied before it is erased, because its fields are needed after the entry is
    // gone.
    auto request = pending[*id];
    pending.erase(*id);
    Params items = {{"code", issueCode(*entry, request.clientId, request.redirectUri, request.codeChallenge,
                                       request.scope)}};
    if (!request.state.empty()) items.emplace_back("state", request.state);
    // Max-Age=0 clears the cookie, since its id no longer names a pending request.
    res.set_header("Set-Cookie", std::string(kAuthRequestCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly");
    sendRedirect(res, withQuery(request.redirectUri, items));
}

void CommunityServer::Impl::handleCancel(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    const auto all = params(req);
    std::lock_guard lock(mutex);
    auto id = pendingId(req, all);
    if (!id) {
        sendHtml(res, 400, "Error", "<h1>Error</h1><p id=\"error\">No sign-in is in progress.</p>");
        return;
    }
    // As in handleLogin, the request is copied and then removed, so a cancelled sign-in cannot be
    // completed later.
    auto request = pending[*id];
    pending.erase(*id);
    Params items = {{"error", "access_denied"}, {"error_description", "end-user denied authorization"}};
    if (!request.state.empty()) items.emplace_back("state", request.state);
    sendRedirect(res, withQuery(request.redirectUri, items));
}

Json CommunityServer::Impl::tokenAnswer(const httplib::Request& req, const UserEntry& entry,
                                        const std::string& accessToken, const std::optional<std::string>& refreshToken,
                                        const std::string& scope, const Params& all) {
    const auto base = baseFor(req);
    Json answer = {
        {"access_token", accessToken},
        {"org_url", base},
        {"api_url", base},
        {"identity_url", identityUrl(base, entry.user)},
        {"token_type", "Bearer"},
        {"issued_at", std::to_string(static_cast<long long>(now() * 1000))},
        {"scope", scope.empty() ? "api web refresh_token" : scope},
        {"community_url", base},
        {"community_id", kCommunityId},
    };
    // Only the authorization-code grant passes a refresh token; the refresh grant passes none, and
    // its refresh token stays unchanged.
    if (refreshToken) answer["refresh_token"] = *refreshToken;
    // A fresh CSRF token is added only when csrf_token is "true" in any letter case.
    if (equalsIgnoringCase(param(all, "csrf_token"), "TRUE")) answer["csrf_token"] = randomToken(24);
    return answer;
}

std::string CommunityServer::Impl::issueAccessToken(const UserEntry& entry, const std::string& clientId) {
    // The "!" of the default prefix makes clients percent-encode tokens they put into URLs.
    auto token = accessTokenPrefix + randomToken(36);
    // The token is stored under keyOf(token) rather than as itself; handleRevoke and handleToken
    // look tokens up the same way.
    accessTokens[keyOf(token)] = {entry.user.userId, clientId, now() + accessTokenLifetime, false};
    rememberIssued(token);
    return token;
}

void CommunityServer::Impl::handleToken(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    const auto all = params(req);
    const auto grantType = param(all, "grant_type");
    const auto clientId = param(all, "client_id");
    std::lock_guard lock(mutex);
    if (grantType == "authorization_code") {
        const auto code = param(all, "code");
        if (code.empty() || clientId.empty()) {
            sendOAuthError(res, 400, "invalid_request", "code and client_id are required");
            return;
        }
        auto it = codes.find(code);
        if (it == codes.end()) {
            sendOAuthError(res, 400, "invalid_grant", "invalid authorization code");
            return;
        }
        // A code is good for one exchange, whatever its outcome.
        const auto issued = it->second;
        // The code is erased before any check, so a failed exchange, such as a wrong verifier,
        // still uses up the code.
        codes.erase(it);
        if (now() >= issued.expiresAt) {
            sendOAuthError(res, 400, "invalid_grant", "expired authorization code");
            return;
        }
        if (issued.clientId != clientId) {
            sendOAuthError(res, 400, "invalid_grant", "the code was issued to another client");
            return;
        }
        // The redirect URI must match the one given at authorize exactly; an absent parameter
        // reads as empty and fails.
        if (issued.redirectUri != param(all, "redirect_uri")) {
            sendOAuthError(res, 400, "invalid_grant", "redirect_uri mismatch");
            return;
        }
        const auto verifier = param(all, "code_verifier");
        if (!isValidVerifier(verifier) || s256Challenge(verifier) != issued.codeChallenge) {
            sendOAuthError(res, 400, "invalid_grant", "invalid code verifier");
            return;
        }
        auto* entry = userById(issued.userId);
        if (!entry) {
            sendOAuthError(res, 400, "invalid_grant", "the user no longer exists");
            return;
        }
        auto access = issueAccessToken(*entry, clientId);
        // 48 random bytes give a 64-character refresh token. Its record lists the access token's
        // key, so revoking the refresh token can also revoke that access token.
        auto refresh = randomToken(48);
        rememberIssued(refresh);
        refreshTokens[keyOf(refresh)] = {entry->user.userId, clientId, issued.scope,
                                         now() + refreshTokenLifetime, false, {keyOf(access)}};
        // State is saved only after both tokens are recorded, and before the answer is sent.
        saveState();
        sendJson(res, tokenAnswer(req, *entry, access, refresh, issued.scope, all));
    } else if (grantType == "refresh_token") {
        const auto refresh = param(all, "refresh_token");
        if (refresh.empty() || clientId.empty()) {
            sendOAuthError(res, 400, "invalid_request", "refresh_token and client_id are required");
            return;
        }
        auto it = refreshTokens.find(keyOf(refresh));
        // Unknown, revoked, expired and other-client refresh tokens all get the same error, so the
        // answer does not tell them apart.
        if (it == refreshTokens.end() || it->second.revoked || now() >= it->second.expiresAt ||
            it->second.clientId != clientId) {
            sendOAuthError(res, 400, "invalid_grant", "expired access/refresh token");
            return;
        }
        auto* entry = userById(it->second.userId);
        if (!entry) {
            sendOAuthError(res, 400, "invalid_grant", "the user no longer exists");
            return;
        }
        auto access = issueAccessToken(*entry, clientId);
        // Each new access token is added to the refresh token's list, so revoking the refresh
        // token reaches every access token issued from it.
        it->second.accessTokens.push_back(keyOf(access));
        saveState();
        sendJson(res, tokenAnswer(req, *entry, access, std::nullopt, it->second.scope, all));
    } else if (grantType.empty()) {
        sendOAuthError(res, 400, "invalid_request", "grant_type is required");
    } else {
        sendOAuthError(res, 400, "unsupported_grant_type", "grant type not supported");
    }
}

void CommunityServer::Impl::handleRevoke(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    // The parameter is read before the lock is taken; only the token-map lookups need the mutex.
    const auto token = param(params(req), "token");
    if (token.empty()) {
        sendOAuthError(res, 400, "invalid_request", "token is required");
        return;
    }
    std::lock_guard lock(mutex);
    const auto key = keyOf(token);
    // The token is tried as a refresh token first, then as an access token. Revoking an access
    // token alone leaves its refresh token usable.
    if (auto it = refreshTokens.find(key); it != refreshTokens.end()) {
        it->second.revoked = true;
        for (const auto& access : it->second.accessTokens) {
            if (auto found = accessTokens.find(access); found != accessTokens.end()) found->second.revoked = true;
        }
    } else if (auto access = accessTokens.find(key); access != accessTokens.end()) {
        access->second.revoked = true;
    }
    // An unknown token still gets an empty 200, and state is saved anyway.
    saveState();
    res.status = 200;
}

CommunityServer::Impl::UserEntry* CommunityServer::Impl::requireBearer(const httplib::Request& req,
                                                                       httplib::Response& res) {
    auto token = bearerToken(req);
    auto* entry = token ? userForToken(*token) : nullptr;
    // The 401 is already written here, so callers only return on null. Both callers hold the mutex
    // before calling.
    if (!entry) sendErrors(res, 401, "INVALID_SESSION", "Session expired or invalid");
    return entry;
}

void CommunityServer::Impl::handleUserInfo(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    std::lock_guard lock(mutex);
    auto* entry = requireBearer(req, res);
    if (!entry) return;
    const auto& user = entry->user;
    sendJson(res, {{"sub", identityUrl(baseFor(req), user)},
                   {"user_id", user.userId},
                   {"org_id", user.orgId},
                   {"preferred_username", user.username},
                   {"name", user.displayName},
                   {"email", user.email}});
}

void CommunityServer::Impl::handleIdentity(const httplib::Request& req, httplib::Response& res,
                                           const std::smatch& match) {
    std::lock_guard lock(mutex);
    auto* entry = requireBearer(req, res);
    if (!entry) return;
    const auto& user = entry->user;
    // Capture groups 2 and 3 are the org and user ids from the path; a token may only read its own
    // identity.
    if (match[2].str() != user.orgId || match[3].str() != user.userId) {
        sendErrors(res, 403, "INSUFFICIENT_ACCESS", "The identity of another user cannot be read.");
        return;
    }
    const auto base = baseFor(req);
    const auto version = std::string(kLatestApiVersion);
    // OrderedJson keeps the keys in the order written here, unlike the Json used elsewhere.
    OrderedJson answer = {
        {"identity_url", identityUrl(base, user)},
        {"user_id", user.userId},
        {"org_id", user.orgId},
        {"username", user.username},
        {"display_name", user.displayName},
        {"email", user.email},
        {"active", true},
        {"language", "en_US"},
        {"locale", "en_US"},
        {"urls", {{"rest", base + "/vapi/data/v" + version + "/"}, {"profile", base + "/s/profile"}}},
        {"custom_attributes", user.customAttributes},
    };
    res.status = 200;
    res.set_content(answer.dump(), kJsonType);
}

void CommunityServer::Impl::handleAuthConfiguration(const httplib::Request& req, httplib::Response& res,
                                                    const std::smatch&) {
    std::lock_guard lock(mutex);
    // A disabled configuration gives 404 even if a custom configuration is set.
    if (!authConfigurationEnabled) {
        sendErrors(res, 404, "NOT_FOUND", "This domain has no sign-in configuration.");
        return;
    }
    if (authConfiguration) {
        sendJson(res, *authConfiguration);
        return;
    }
    const auto base = baseFor(req);
    // The org id comes from the first user, or is an empty string when there are no users.
    sendJson(res, {{"orgId", users.empty() ? std::string() : users.front().user.orgId},
                   {"loginPage", {{"loginPageUrl", base + "/s/login/"}}},
                   {"samlProviders", Json::array()},
                   {"authProviders", Json::array()}});
}

} // namespace communityserver
