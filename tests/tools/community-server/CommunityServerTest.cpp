/*
 * Tests the community server over TLS, using an httplib client that checks the server's
 * certificate against the server's own CA file. The areas covered are the authorization-code flow
 * with S256 PKCE, refresh and revocation, REST error lists, the web front door and its sessions,
 * body caps, the request log, the data folder kept across restarts, configuration documents, the
 * store lookup and log ingestion. The fixture's server has one client registered and is already
 * listening when each test starts. Helpers build the authorize URL, drive the login page by its
 * sign-in cookie and exchange codes. Tests that need control over time install a clock lambda over
 * a local `now` and move it forward.
 */
#include "tools/community-server/CommunityServer.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using communityserver::CommunityServer;
using Json = nlohmann::json;

constexpr const char* kClientId = "vellicor-client";
constexpr const char* kRedirectUri = "vellicor://auth/done";
// The verifier is long enough to be accepted. The refusal cases make it wrong by appending one
// character, sending "short" or sending nothing.
constexpr const char* kVerifier = "verifier-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFG";

// Builds the PKCE S256 challenge: SHA-256 of the verifier, base64-encoded by OpenSSL, then made
// into unpadded base64url by dropping trailing '=' and mapping '+' to '-' and '/' to '_'.
std::string s256(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    // A 32-byte digest encodes to 44 characters plus the NUL that EVP_EncodeBlock writes, so 64
    // bytes leave room. The length it returns is used to trim the buffer.
    std::string out(64, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    out.resize(static_cast<std::size_t>(written));
    while (!out.empty() && out.back() == '=') out.pop_back();
    // 32 bytes leave one '=' of padding after 44 characters, so the finished challenge is 43
    // characters long.
    for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

/// The value of a query parameter in a URL (undecoded; the server's values need no decoding).
std::string queryValue(const std::string& url, const std::string& name) {
    // A match counts only at the start of the URL or right after '?' or '&'. This way "code" is
    // not found inside another parameter's name or inside a value.
    auto start = url.find(name + "=");
    while (start != std::string::npos && start > 0 && url[start - 1] != '?' && url[start - 1] != '&') {
        start = url.find(name + "=", start + 1);
    }
    if (start == std::string::npos) return {};
    start += name.size() + 1;
    // When no '&' follows, find returns npos and npos - start exceeds what is left, so substr
    // takes the rest of the URL.
    return url.substr(start, url.find('&', start) - start);
}

// Matches the server's REST error shape: an array of exactly one object with the given errorCode
// and a string message. Parsing is done without exceptions, so a body that is not JSON gives a
// discarded value and false.
bool isErrorList(const std::string& body, const std::string& errorCode) {
    auto json = Json::parse(body, nullptr, false);
    return json.is_array() && json.size() == 1 && json[0].is_object() && json[0].value("errorCode", "") == errorCode &&
           json[0].contains("message") && json[0]["message"].is_string();
}

class CommunityServerTest : public ::testing::Test {
protected:
    // The client is registered before the start, so authorize requests with kClientId and
    // kRedirectUri are accepted from the first request. The fixture's client then points at this
    // server.
    void SetUp() override {
        server.registerClient(kClientId, {kRedirectUri});
        server.start();
        client = clientOf(server);
    }

    // Tests that start a second server call this to point the fixture's helpers at it. Certificate
    // checking stays on, against that server's CA file.
    static std::unique_ptr<httplib::SSLClient> clientOf(const CommunityServer& target) {
        auto made = std::make_unique<httplib::SSLClient>("127.0.0.1", target.port());
        made->set_ca_cert_path(target.caFile().c_str());
        made->enable_server_certificate_verification(true);
        return made;
    }

    // Headers are empty by default, so a request without a bearer header is made as a guest.
    httplib::Result get(const std::string& path, httplib::Headers headers = {}) { return client->Get(path, headers); }

    // The fields are sent form-encoded, in the map's key order.
    httplib::Result postForm(const std::string& path, const std::map<std::string, std::string>& fields,
                             httplib::Headers headers = {}) {
        httplib::Params params(fields.begin(), fields.end());
        return client->Post(path, headers, params);
    }

    // The query always carries state=st4te, which the redirect tests expect back unchanged;
    // `extra` is appended as it is.
    std::string authorizePath(const std::string& challenge, const std::string& extra = {}) {
        return "/vapi/oauth2/authorize?response_type=code&client_id=" + std::string(kClientId) +
               "&redirect_uri=" + kRedirectUri + "&code_challenge=" + challenge +
               "&code_challenge_method=S256&state=st4te" + extra;
    }

    /// Opens the login page: the "name=value" of the sign-in cookie it sets.
    std::string openLoginPage(const std::string& challenge) {
        // Only the "name=value" part before the first ';' of Set-Cookie is kept, which is the form
        // a Cookie header sends back.
        auto page = get(authorizePath(challenge));
        EXPECT_EQ(page->status, 200);
        auto cookie = page->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    /// Opens the login page and signs in: the redirect's Location.
    std::string signInRedirect(const std::string& challenge, const std::string& password = "alice-password") {
        // The login form is posted with the cookie from the login page, which names the pending
        // sign-in. A wrong password answers with no Location, so the result is then empty.
        auto cookie = openLoginPage(challenge);
        auto answer = postForm("/vapi/oauth2/authorize/login",
                               {{"username", "alice@example.test"}, {"password", password}}, {{"Cookie", cookie}});
        return answer->get_header_value("Location");
    }

    httplib::Result exchange(const std::string& code, const std::string& verifier = kVerifier,
                             const std::string& redirectUri = kRedirectUri, const std::string& clientId = kClientId) {
        // Every argument defaults to the registered value, so each refusal case changes exactly
        // one of them.
        return postForm("/vapi/oauth2/token", {{"grant_type", "authorization_code"},
                                                   {"code", code},
                                                   {"client_id", clientId},
                                                   {"redirect_uri", redirectUri},
                                                   {"code_verifier", verifier}});
    }

    // Runs the whole flow: sign in with the challenge of kVerifier, take the code from the
    // redirect, and exchange it with the matching verifier.
    Json signIn() {
        auto code = queryValue(signInRedirect(s256(kVerifier)), "code");
        auto answer = exchange(code);
        EXPECT_EQ(answer->status, 200) << answer->body;
        return Json::parse(answer->body);
    }

    static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

    // The server is a fixture member, so it stops at the end of each test. `client` is replaced
    // whenever a test talks to another server.
    CommunityServer server;
    std::unique_ptr<httplib::SSLClient> client;
};

TEST_F(CommunityServerTest, AuthorizationCodeWithPkceSignsInAndOpensTheApi) {
    // The redirect must begin with the registered redirect URI followed by "?code=", and it must
    // carry the state sent in the authorize query.
    auto location = signInRedirect(s256(kVerifier));
    ASSERT_TRUE(location.starts_with(std::string(kRedirectUri) + "?code=")) << location;
    EXPECT_EQ(queryValue(location, "state"), "st4te");

    auto answer = exchange(queryValue(location, "code"));
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto tokens = Json::parse(answer->body);
    // The server's base URL on its chosen port is expected as the org URL and the community URL,
    // and as the prefix of the identity URL.
    const auto base = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["org_url"], base);
    EXPECT_EQ(tokens["community_url"], base);
    EXPECT_EQ(tokens["identity_url"], base + "/vapi/identity/0OR000000000001AAA/0US000000000001AAA");
    EXPECT_TRUE(tokens["refresh_token"].is_string());
    // An authorization-code exchange gives no csrf_token. The refresh grant in a later test gives
    // one when the request carries csrf_token=TRUE.
    EXPECT_FALSE(tokens.contains("csrf_token"));

    const auto token = tokens["access_token"].get<std::string>();
    EXPECT_TRUE(server.isAccessTokenValid(token));
    auto identity = get("/vapi/identity/0OR000000000001AAA/0US000000000001AAA", bearer(token));
    ASSERT_EQ(identity->status, 200);
    // Custom attributes keep the order the server was given.
    EXPECT_EQ(identity->body.find("\"custom_attributes\":{\"ENABLE_BIOMETRICS_UNLOCK\":\"FALSE\","
                                  "\"REQUIRE_BIOMETRICS_AFTER\":\"15\"}") != std::string::npos,
              true)
        << identity->body;
    // The same bearer token reaches both the records API and the notification status. The default
    // user starts with one unread notification.
    auto user = get("/vapi/data/v60.0/records/user/0US000000000001AAA", bearer(token));
    ASSERT_EQ(user->status, 200);
    EXPECT_EQ(Json::parse(user->body)["ContactId"], "093000000000001AAA");
    auto status = get("/vapi/data/v60.0/connect/notifications/status", bearer(token));
    EXPECT_EQ(Json::parse(status->body)["unreadCount"], 1);
}

TEST_F(CommunityServerTest, RefusesCodesThatAreWrongReplayedOrExpired) {
    double now = 1'700'000'000;
    // The clock is a lambda over `now`, so adding to `now` moves the server's time without any
    // real wait.
    server.setClock([&now] { return now; });
    // replayAfterSuccess first spends the code with a good exchange. `wait` moves the clock
    // forward before the exchange under test.
    struct Case {
        const char* name;
        std::function<httplib::Result(const std::string& code)> exchangeAs;
        bool replayAfterSuccess = false;
        double wait = 0;
    };
    const std::vector<Case> cases = {
        {"wrong verifier", [&](const std::string& c) { return exchange(c, std::string(kVerifier) + "x"); }},
        {"short verifier", [&](const std::string& c) { return exchange(c, "short"); }},
        {"no verifier", [&](const std::string& c) { return exchange(c, ""); }},
        {"other redirect URI", [&](const std::string& c) { return exchange(c, kVerifier, "vellicor://other"); }},
        {"other client", [&](const std::string& c) { return exchange(c, kVerifier, kRedirectUri, "other-client"); }},
        {"unknown code", [&](const std::string&) { return exchange("not-a-code"); }},
        {"replayed code", [&](const std::string& c) { return exchange(c); }, true},
        {"expired code", [&](const std::string& c) { return exchange(c); }, false, 601},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case signs in again for a fresh code, so no case spends another case's code.
        // Because the code is issued at the current `now`, only the case's own wait counts.
        auto code = queryValue(signInRedirect(s256(kVerifier)), "code");
        if (item.replayAfterSuccess) {
            ASSERT_EQ(exchange(code)->status, 200);
        }
        now += item.wait;
        auto answer = item.exchangeAs(code);
        // Every case, whatever made it wrong, must answer 400 with invalid_grant.
        ASSERT_EQ(answer->status, 400);
        EXPECT_EQ(Json::parse(answer->body)["error"], "invalid_grant");
    }
    // A refused exchange uses the code up: the right verifier no longer helps.
    auto code = queryValue(signInRedirect(s256(kVerifier)), "code");
    // The first exchange fails on its verifier. The second uses the right one and is still
    // refused, which is what the comment above states.
    ASSERT_EQ(exchange(code, "another-verifier-that-is-long-enough-to-be-well-formed-0000")->status, 400);
    EXPECT_EQ(exchange(code)->status, 400);
}

TEST_F(CommunityServerTest, RefreshGivesNewAccessTokensUntilRevoked) {
    double now = 1'700'000'000;
    server.setClock([&now] { return now; });
    // Access tokens last 60 seconds here, so moving 61 seconds ahead puts the first token one
    // second past its end.
    server.setAccessTokenLifetime(60);
    auto tokens = signIn();
    const auto first = tokens["access_token"].get<std::string>();
    const auto refreshToken = tokens["refresh_token"].get<std::string>();
    now += 61;
    auto expired = get("/vapi/data/v60.0/records/user/0US000000000001AAA", bearer(first));
    EXPECT_EQ(expired->status, 401);
    // An expired token answers 401 with an INVALID_SESSION error list, not an OAuth error object.
    EXPECT_TRUE(isErrorList(expired->body, "INVALID_SESSION")) << expired->body;

    // csrf_token=TRUE asks for a csrf token in the answer, and the answer is checked for it.
    auto refreshed = postForm("/vapi/oauth2/token", {{"grant_type", "refresh_token"},
                                                          {"refresh_token", refreshToken},
                                                          {"client_id", kClientId},
                                                          {"csrf_token", "TRUE"}});
    ASSERT_EQ(refreshed->status, 200) << refreshed->body;
    auto answer = Json::parse(refreshed->body);
    EXPECT_NE(answer["access_token"], first);
    // A refresh gives no new refresh token, so the original one is still the one to revoke later.
    EXPECT_FALSE(answer.contains("refresh_token"));
    EXPECT_TRUE(answer["csrf_token"].is_string());
    EXPECT_EQ(get("/vapi/data/v60.0/records/user/0US000000000001AAA",
                  bearer(answer["access_token"].get<std::string>()))
                  ->status,
              200);

    // expireAccessTokens ends the current access tokens without moving the clock.
    // revokeRefreshTokens then makes the later refresh grant fail with invalid_grant.
    server.expireAccessTokens();
    EXPECT_FALSE(server.isAccessTokenValid(answer["access_token"].get<std::string>()));
    server.revokeRefreshTokens();
    auto refused = postForm("/vapi/oauth2/token",
                            {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", kClientId}});
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(Json::parse(refused->body)["error"], "invalid_grant");
}

TEST_F(CommunityServerTest, RevokingARefreshTokenEndsItsAccessTokens) {
    auto tokens = signIn();
    // Revoking by the refresh token also invalidates the access token issued with it.
    auto revoked = postForm("/vapi/oauth2/revoke", {{"token", tokens["refresh_token"].get<std::string>()}});
    EXPECT_EQ(revoked->status, 200);
    EXPECT_FALSE(server.isAccessTokenValid(tokens["access_token"].get<std::string>()));
    // A revoke request with no token field is answered with 400.
    EXPECT_EQ(postForm("/vapi/oauth2/revoke", {})->status, 400);
}

TEST_F(CommunityServerTest, AuthorizeAndLoginAnswerBadRequestsProperly) {
    server.registerClient("c", {"app://x"});
    // No client or redirect: an error page, since there is nowhere to redirect.
    auto noClient = get("/vapi/oauth2/authorize?response_type=code");
    EXPECT_EQ(noClient->status, 400);
    EXPECT_NE(noClient->body.find("<title>Error</title>"), std::string::npos);

    struct Case {
        const char* name;
        std::string path;
        const char* error;
    };
    // Once the client and redirect URI check out, errors go back as a 302 to the redirect URI with
    // error= and the original state, not as an error page.
    const std::vector<Case> redirected = {
        {"token response type", "/vapi/oauth2/authorize?response_type=token&client_id=c&redirect_uri=app://x&state=s",
         "unsupported_response_type"},
        {"no challenge", "/vapi/oauth2/authorize?response_type=code&client_id=c&redirect_uri=app://x&state=s",
         "invalid_request"},
        {"plain challenge",
         "/vapi/oauth2/authorize?response_type=code&client_id=c&redirect_uri=app://x&state=s&code_challenge=abc"
         "&code_challenge_method=plain",
         "invalid_request"},
    };
    for (const auto& item : redirected) {
        SCOPED_TRACE(item.name);
        auto answer = get(item.path);
        ASSERT_EQ(answer->status, 302);
        auto location = answer->get_header_value("Location");
        EXPECT_TRUE(location.starts_with("app://x?error=")) << location;
        EXPECT_EQ(queryValue(location, "error"), item.error);
        EXPECT_EQ(queryValue(location, "state"), "s");
    }

    // A wrong password shows the login page again with a message.
    auto again = signInRedirect(s256(kVerifier), "wrong");
    EXPECT_TRUE(again.empty());
    // Cancelling ends the sign-in with access_denied.
    auto cookie = openLoginPage(s256(kVerifier));
    // Cancelling uses the same sign-in cookie as login. Afterwards the login post with that cookie
    // is refused, so cancelling ends the pending sign-in.
    auto cancelled = get("/vapi/oauth2/authorize/cancel", {{"Cookie", cookie}});
    EXPECT_EQ(queryValue(cancelled->get_header_value("Location"), "error"), "access_denied");
    // Nothing is pending any more.
    EXPECT_EQ(postForm("/vapi/oauth2/authorize/login", {{"username", "alice@example.test"}}, {{"Cookie", cookie}})
                  ->status,
              400);

    // Only the code and refresh grants are shown to succeed. The password grant answers
    // unsupported_grant_type.
    auto grant = postForm("/vapi/oauth2/token", {{"grant_type", "password"}});
    EXPECT_EQ(Json::parse(grant->body)["error"], "unsupported_grant_type");
}

TEST_F(CommunityServerTest, RefusesUnregisteredClientsWithAnErrorPage) {
    // Signing in first provides a bearer token for the last case, which shows that a signed-in
    // caller gets no exception for an unknown client.
    const auto token = signIn()["access_token"].get<std::string>();
    const std::string query = "/vapi/oauth2/authorize?response_type=code&code_challenge=" + s256(kVerifier) +
                              "&code_challenge_method=S256&state=s";
    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
    };
    // The redirect URI must equal a registered one exactly: a longer path or an added
    // percent-encoded query is refused like a foreign URI. A bad response type with a foreign
    // redirect also gets the error page instead of a redirect.
    const std::vector<Case> cases = {
        {"unknown client", query + "&client_id=intruder&redirect_uri=" + kRedirectUri, {}},
        {"foreign redirect", query + "&client_id=" + kClientId + "&redirect_uri=https://evil.test/cb", {}},
        {"redirect with a longer path", query + "&client_id=" + kClientId + "&redirect_uri=" + kRedirectUri + "/more",
         {}},
        {"redirect with a query", query + "&client_id=" + kClientId + "&redirect_uri=" + kRedirectUri + "%3Fx%3D1",
         {}},
        {"foreign redirect with a bad response type",
         "/vapi/oauth2/authorize?response_type=token&client_id=" + std::string(kClientId) +
             "&redirect_uri=https://evil.test/cb&state=s",
         {}},
        {"signed-in caller, unknown client", query + "&client_id=intruder&redirect_uri=intruder://cb", bearer(token)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto answer = get(item.path, item.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        // Each refusal must carry no Location at all, so nothing is sent to the unregistered
        // address.
        EXPECT_FALSE(answer->has_header("Location")) << answer->get_header_value("Location");
        EXPECT_NE(answer->body.find("<title>Error</title>"), std::string::npos);
    }
    // Issuing a code directly checks client and redirect the same way, and gives an empty result
    // for either mismatch.
    EXPECT_FALSE(server.issueAuthorizationCode("alice@example.test", "intruder", kRedirectUri, s256(kVerifier)));
    EXPECT_FALSE(server.issueAuthorizationCode("alice@example.test", kClientId, "https://evil.test/cb",
                                               s256(kVerifier)));

    // A server with no client registered signs nobody in.
    CommunityServer unconfigured;
    // This server has no client registered, so even the fixture's usual authorize path is refused
    // with an error page and no Location.
    unconfigured.start();
    httplib::SSLClient other("127.0.0.1", unconfigured.port());
    other.set_ca_cert_path(unconfigured.caFile().c_str());
    auto refused = other.Get(authorizePath(s256(kVerifier)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_FALSE(refused->has_header("Location"));
}

TEST_F(CommunityServerTest, LoginAndCancelMustNameTheirSignIn) {
    const std::map<std::string, std::string> credentials = {{"username", "alice@example.test"},
                                                            {"password", "alice-password"}};
    struct Case {
        const char* name;
        bool cancel;
        bool sendCookie;
        std::optional<std::string> requestField; // "" stands for the sign-in's own id
        int status;
    };
    // A request field naming an unknown sign-in is refused even beside a good cookie. When the
    // field is present it decides, and the cookie does not stand in for it.
    const std::vector<Case> cases = {
        {"login naming nothing", false, false, std::nullopt, 400},
        {"cancel naming nothing", true, false, std::nullopt, 400},
        {"login naming an unknown sign-in beside a good cookie", false, true, "unknown", 400},
        {"cancel naming an unknown sign-in beside a good cookie", true, true, "unknown", 400},
        {"login by cookie", false, true, std::nullopt, 302},
        {"login by field", false, false, "", 302},
        {"cancel by field", true, false, "", 302},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto cookie = openLoginPage(s256(kVerifier));
        // The cookie's value after '=' is the sign-in's id, which the cases that name their own
        // sign-in send back.
        const auto id = cookie.substr(cookie.find('=') + 1);
        auto fields = credentials;
        std::string query;
        // The id goes both into the form fields, which login reads, and into the query, which
        // cancel reads. Each request uses only the one it was sent with.
        if (item.requestField) {
            const auto named = item.requestField->empty() ? id : *item.requestField;
            fields["request"] = named;
            query = "?request=" + named;
        }
        httplib::Headers headers;
        if (item.sendCookie) headers.emplace("Cookie", cookie);
        auto answer = item.cancel ? get("/vapi/oauth2/authorize/cancel" + query, headers)
                                  : postForm("/vapi/oauth2/authorize/login", fields, headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, item.status);
        // A success always redirects to the registered URI. A refusal must not redirect anywhere.
        if (item.status == 302) {
            EXPECT_TRUE(answer->get_header_value("Location").starts_with(kRedirectUri));
        } else {
            EXPECT_FALSE(answer->has_header("Location")) << answer->get_header_value("Location");
        }
    }
}

TEST_F(CommunityServerTest, RefusesBodiesPastTheCap) {
    const auto token = signIn()["access_token"].get<std::string>();
    const std::size_t cap = 1 << 20; // the default ServerOptions::maxRequestBodyBytes
    // Builds a JSON body of exactly `size` bytes. The prefix is 23 characters, resize pads with
    // 'x' to size - 2, and the closing two characters complete it. For size 1048576 the pad ends
    // at 1048574, and the closing characters bring it to 1048576.
    auto readOfSize = [](std::size_t size) {
        std::string body = "{\"read\": true, \"pad\": \"";
        body.resize(size - 2, 'x');
        return body + "\"}";
    };
    const std::string notification = "/vapi/data/v60.0/connect/notifications/0NF000000000001AAA";
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        const char* contentType;
        int status;
    };
    // Exactly the cap is accepted and one byte more answers 413. The form case answers 413 at
    // about 64 KiB, so form bodies are expected to meet a bound far below the JSON cap.
    const std::vector<Case> cases = {
        {"JSON at the cap", "PATCH", notification, readOfSize(cap), "application/json", 200},
        {"JSON a byte past the cap", "PATCH", notification, readOfSize(cap + 1), "application/json", 413},
        {"JSON far past the cap", "PATCH", notification, readOfSize(8 * cap), "application/json", 413},
        {"long form", "POST", "/vapi/oauth2/token", "grant_type=password&pad=" + std::string(64 * 1024, 'a'),
         "application/x-www-form-urlencoded", 413},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto answer = item.method == "PATCH" ? client->Patch(item.path, bearer(token), item.body, item.contentType)
                                             : client->Post(item.path, bearer(token), item.body, item.contentType);
        // If the transport fails, httplib's error name is printed instead of a status.
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, item.status);
        if (item.status == 413) {
            EXPECT_TRUE(isErrorList(answer->body, "REQUEST_TOO_LARGE")) << answer->body;
        }
    }
    // The server goes on answering.
    EXPECT_EQ(get("/s/")->status, 200);
}

TEST_F(CommunityServerTest, KeepsOnlyTheLatestRequestsButCountsAll) {
    communityserver::ServerOptions options;
    // A log of three entries receives five requests, so two must drop out.
    options.requestLogCapacity = 3;
    CommunityServer small(options);
    small.start();
    httplib::SSLClient other("127.0.0.1", small.port());
    other.set_ca_cert_path(small.caFile().c_str());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(other.Get("/s/" + std::to_string(i)));
    auto kept = small.requests();
    ASSERT_EQ(kept.size(), 3u);
    // The kept entries are the three latest, oldest first (/s/2 to /s/4). requestCount still
    // counts all five, and clearRequests resets both the log and the count.
    EXPECT_EQ(kept.front().path, "/s/2");
    EXPECT_EQ(kept.back().path, "/s/4");
    EXPECT_EQ(small.requestCount(), 5u);
    small.clearRequests();
    EXPECT_EQ(small.requestCount(), 0u);
    EXPECT_TRUE(small.requests().empty());
}

TEST_F(CommunityServerTest, KeepsConnectionsAliveOnlyWhenAsked) {
    // How many connections a client that keeps its connection opens for three requests.
    const auto connectionsFor = [](CommunityServer& community) {
        httplib::SSLClient keeping("127.0.0.1", community.port());
        keeping.set_ca_cert_path(community.caFile().c_str());
        keeping.set_keep_alive(true);
        int sockets = 0;
        // httplib calls the socket-options hook once for each socket it opens, so the counter
        // gives the number of connections.
        keeping.set_socket_options([&sockets](int) { ++sockets; });
        for (int i = 0; i < 3; ++i) {
            auto page = keeping.Get("/s/");
            EXPECT_TRUE(page && page->status == 200);
        }
        return sockets;
    };
    // The default server closes each connection after one request, so three requests need three
    // connections.
    EXPECT_EQ(connectionsFor(server), 3);

    communityserver::ServerOptions options;
    // With keepAliveRequests at 100, one connection serves all three requests.
    options.keepAliveRequests = 100;
    CommunityServer keeping(options);
    keeping.start();
    EXPECT_EQ(connectionsFor(keeping), 1);
}

TEST_F(CommunityServerTest, SilentConnectionsDoNotStallOthers) {
    // Forty clients connect and say nothing, not even a TLS hello.
    std::vector<int> silent;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Plain TCP connections that are opened and never written to, so the server is left waiting
    // for a TLS hello on each of them.
    for (int i = 0; i < 40; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // The server accepts connections in order, so this one comes after them all.
    const auto start = std::chrono::steady_clock::now();
    httplib::SSLClient patient("127.0.0.1", server.port());
    patient.set_ca_cert_path(server.caFile().c_str());
    // One-second connect and read timeouts make the request fail if the server is blocked on the
    // silent connections ahead of it.
    patient.set_connection_timeout(1);
    patient.set_read_timeout(1);
    auto page = patient.Get("/s/");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The silent sockets stay open until after the timed request, so they are still pending while
    // it is served.
    for (int fd : silent) ::close(fd);
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST_F(CommunityServerTest, ABareServerLeavesRequestsToItsOwnHandlers) {
    communityserver::ServerOptions options;
    options.community = false;
    CommunityServer bare(options);
    // The route's regex captures the last path segment. A POST of "body" to /echo/abc is expected
    // to echo "abc:body".
    bare.addRoute("POST", "/echo/(\\w+)", [](const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
        res.set_content(m[1].str() + ":" + req.body, "text/plain");
    });
    bare.start();
    // A handler added straight to the underlying httplib server after start is still served.
    bare.httpServer().Get("/s/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("own page", "text/plain");
    });
    httplib::SSLClient other("127.0.0.1", bare.port());
    other.set_ca_cert_path(bare.caFile().c_str());

    EXPECT_EQ(other.Get("/s/")->body, "own page");
    EXPECT_EQ(other.Post("/echo/abc", "body", "text/plain")->body, "abc:body");
    // None of the community's routes or users.
    EXPECT_EQ(other.Get("/vapi/identity/auth-configuration")->status, 404);
    EXPECT_EQ(other.Get(authorizePath(s256(kVerifier)))->status, 404);
    EXPECT_TRUE(bare.users().empty());
    // The injected failure takes effect on a bare server too, and it answers with the same
    // error-list shape.
    bare.failNextRequests(1, 503, "SERVER_UNAVAILABLE", "down", "/s/");
    auto failed = other.Get("/s/");
    EXPECT_EQ(failed->status, 503);
    EXPECT_TRUE(isErrorList(failed->body, "SERVER_UNAVAILABLE"));

    auto seen = bare.requests();
    // All five requests are logged, including the 404s and the failed one: /s/, /echo/abc,
    // auth-configuration, authorize and /s/ again. That puts the echo POST at index 1.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].path, "/echo/abc");
    EXPECT_TRUE(seen[1].header("Content-Type").has_value());
}

TEST_F(CommunityServerTest, SweepingExpiredGrantsKeepsTheLiveOnes) {
    double now = 1'700'000'000;
    server.setClock([&now] { return now; });
    auto tokens = signIn();
    const auto access = tokens["access_token"].get<std::string>();
    const auto refresh = tokens["refresh_token"].get<std::string>();
    // The front door turns the access token into a web session. Only the cookie's "name=value" is
    // kept for later requests.
    auto entry = get("/gate/entry.vx?sid=" + httplib::detail::encode_query_param(access) + "&returnTo=%2Fs%2Fprofile");
    auto cookie = entry->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    ASSERT_EQ(get("/s/profile", {{"Cookie", cookie}})->status, 200);
    // The code is issued now but not exchanged until after the clock moves.
    const auto code = queryValue(signInRedirect(s256(kVerifier)), "code");

    // Two hours on: the code, the access token and the web session have
    // expired and are swept by the next request; the refresh token lives on.
    now += 7201;
    // An expired web session gets a 302 to the login page instead of the profile.
    EXPECT_EQ(get("/s/profile", {{"Cookie", cookie}})->status, 302);
    EXPECT_FALSE(server.isAccessTokenValid(access));
    EXPECT_EQ(exchange(code)->status, 400);
    auto refreshed = postForm("/vapi/oauth2/token",
                              {{"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", kClientId}});
    ASSERT_EQ(refreshed->status, 200) << refreshed->body;
    const auto fresh = Json::parse(refreshed->body)["access_token"].get<std::string>();
    EXPECT_EQ(get("/vapi/data/v60.0/records/user/0US000000000001AAA", bearer(fresh))->status, 200);
    // Revoking the refresh token still ends the access tokens it gave.
    EXPECT_EQ(postForm("/vapi/oauth2/revoke", {{"token", refresh}})->status, 200);
    EXPECT_FALSE(server.isAccessTokenValid(fresh));
    // Swept tokens are still among those tests scan for.
    auto issued = server.issuedTokens();
    EXPECT_NE(std::find(issued.begin(), issued.end(), access), issued.end());
}

TEST_F(CommunityServerTest, FindsTheFilesThatHoldAnIssuedToken) {
    const auto folder = testsupport::sandboxRoot() / "scan";
    EXPECT_TRUE(server.filesHoldingTokens(folder).empty()) << "a missing folder holds none";
    // The prefix contains '!', so the token looks different once percent-encoded. This lets the
    // test check that encoded forms are found too.
    server.setAccessTokenPrefix("at!");
    const auto access = signIn()["access_token"].get<std::string>();
    const auto write = [&folder](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << "line before\n" << text << "\nline after\n";
    };
    ASSERT_EQ(access.rfind("at!", 0), 0u);
    // Encoding '!' once gives "%21", as a query carries it. twice.log carries "%2521", which is
    // that text encoded a second time.
    const auto encoded = "at%21" + access.substr(3);
    write("clean.log", "Signed in as alice@example.test; token at!... masked");
    write("raw.log", "Authorization: Bearer " + access);
    write("Logs/nested/once.log", "GET /gate/entry.vx?sid=" + encoded);
    write("twice.log", "returnTo=%2Fgate%2Fentry.vx%3Fsid%3Dat%2521" + access.substr(3));
    // The file without the token is left out, and the nested file is found. Results come in path
    // order, where "Logs" sorts before the lowercase names.
    EXPECT_EQ(server.filesHoldingTokens(folder),
              (std::vector<std::filesystem::path>{folder / "Logs/nested/once.log", folder / "raw.log",
                                                  folder / "twice.log"}));
    // A single file can be given instead of a folder.
    EXPECT_EQ(server.filesHoldingTokens(folder / "raw.log"), (std::vector<std::filesystem::path>{folder / "raw.log"}));
    EXPECT_TRUE(server.filesHoldingTokens(folder / "clean.log").empty());
}

TEST_F(CommunityServerTest, AServerOnTheSameDataFolderKeepsTheSignInsAndTheUsersChanges) {
    communityserver::ServerOptions options;
    options.dataFolder = testsupport::sandboxRoot() / "community";
    const auto profileOf = [this](const std::string& cookie) { return get("/s/profile", {{"Cookie", cookie}}); };
    Json kept, revoked;
    std::string cookie;
    {
        CommunityServer first(options);
        first.registerClient(kClientId, {kRedirectUri});
        first.start();
        client = clientOf(first);
        kept = signIn();
        revoked = signIn();
        // One of the two sign-ins is revoked before the restart, so the second server must
        // remember the revocation as well as the live grant.
        ASSERT_EQ(postForm("/vapi/oauth2/revoke", {{"token", revoked["refresh_token"].get<std::string>()}})->status, 200);
        const auto access = kept["access_token"].get<std::string>();
        auto entry = get("/gate/entry.vx?sid=" + httplib::detail::encode_query_param(access) + "&returnTo=%2Fs%2F");
        cookie = entry->get_header_value("Set-Cookie");
        cookie = cookie.substr(0, cookie.find(';'));
        // One log is ingested and one notification is marked read. Both are changes the second
        // server is expected to keep.
        ASSERT_EQ(client->Post("/logs?Api-Version=1.0.0", "{}", "application/json")->status, 200);
        ASSERT_EQ(client->Patch("/vapi/data/v60.0/connect/notifications/0NF000000000001AAA", bearer(access),
                                "{\"read\": true}", "application/json")
                      ->status,
                  200);
        // What the folder keeps names no token, session or password in clear,
        // and only its owner may read it.
        EXPECT_TRUE(first.filesHoldingTokens(options.dataFolder).empty());
        // state.json must be readable and writable by its owner and nothing else: exactly
        // owner_read | owner_write.
        EXPECT_EQ(std::filesystem::status(options.dataFolder / "state.json").permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(options.dataFolder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The session cookie's value and the user's password must appear in no file the folder
            // keeps.
            EXPECT_EQ(text.find(cookie.substr(cookie.find('=') + 1)), std::string::npos) << entry.path();
            EXPECT_EQ(text.find("alice-password"), std::string::npos) << entry.path();
        }
    }

    CommunityServer second(options);
    second.registerClient(kClientId, {kRedirectUri});
    second.start();
    client = clientOf(second);
    const auto access = kept["access_token"].get<std::string>();
    EXPECT_TRUE(second.isAccessTokenValid(access));
    EXPECT_FALSE(second.isAccessTokenValid(revoked["access_token"].get<std::string>()));
    const auto refresh = [&](const Json& tokens) {
        return postForm("/vapi/oauth2/token", {{"grant_type", "refresh_token"},
                                               {"refresh_token", tokens["refresh_token"].get<std::string>()},
                                               {"client_id", kClientId}});
    };
    EXPECT_EQ(refresh(kept)->status, 200);
    EXPECT_EQ(refresh(revoked)->status, 400);
    auto profile = profileOf(cookie);
    ASSERT_EQ(profile->status, 200);
    EXPECT_NE(profile->body.find("Signed in as Alice Example"), std::string::npos);
    auto status = get("/vapi/data/v60.0/connect/notifications/status", bearer(access));
    // The notification marked read before the restart is still read, so its unread count is 0.
    EXPECT_EQ(Json::parse(status->body)["unreadCount"], 0);
    // A log received now follows the first server's, rather than writing over it.
    ASSERT_EQ(client->Post("/logs?Api-Version=1.0.0", "[]", "application/json")->status, 200);
    ASSERT_EQ(second.ingestedLogs().size(), 1u);
    // The first server's ingested log took folder 1, so the next one goes to folder 2 instead of
    // replacing it.
    EXPECT_EQ(second.ingestedLogs()[0].folder, options.dataFolder / "logs" / "2");
}

TEST_F(CommunityServerTest, ADamagedStateFileIsSetAsideAndTheServerStartsAfresh) {
    communityserver::ServerOptions options;
    options.dataFolder = testsupport::sandboxRoot() / "community";
    const auto state = options.dataFolder / "state.json";
    // The damage covers text that is not JSON, a field of the wrong type, a root that is not an
    // object, and an empty file.
    for (const char* text : {"not json", "{\"accessTokens\": 5}", "[1, 2]", ""}) {
        SCOPED_TRACE(text);
        std::string token;
        {
            CommunityServer writer(options);
            writer.registerClient(kClientId, {kRedirectUri});
            writer.start();
            client = clientOf(writer);
            token = signIn()["access_token"].get<std::string>();
        }
        ASSERT_TRUE(std::filesystem::is_regular_file(state));
        std::ofstream(state) << text;
        CommunityServer damaged(options);
        damaged.registerClient(kClientId, {kRedirectUri});
        // Starting on damaged state must not throw. The old token is gone, and new sign-ins still
        // work.
        ASSERT_NO_THROW(damaged.start());
        client = clientOf(damaged);
        EXPECT_FALSE(damaged.isAccessTokenValid(token));
        EXPECT_TRUE(signIn().contains("access_token"));
        // The damaged text is kept byte for byte in state.json.corrupt. Each round expects its own
        // text there, so each setting-aside replaces the previous file.
        std::ifstream aside(options.dataFolder / "state.json.corrupt");
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>()), text);
    }
}

TEST_F(CommunityServerTest, RestAnswersErrorListsForEachFailure) {
    const auto token = signIn()["access_token"].get<std::string>();
    // A copy of the default user with another name, password and id, and with the API turned off.
    auto restricted = CommunityServer::defaultUser();
    restricted.username = "bob@example.test";
    restricted.password = "bob-password";
    restricted.userId = "0US000000000002AAA";
    restricted.apiEnabled = false;
    server.addUser(restricted);
    // The code is issued straight from the server, without the login page, and then exchanged as
    // usual.
    auto bobCode = server.issueAuthorizationCode("bob@example.test", kClientId, kRedirectUri, s256(kVerifier));
    ASSERT_TRUE(bobCode);
    const auto bobToken = Json::parse(exchange(*bobCode)->body)["access_token"].get<std::string>();
    // The final `true` makes the first record readable by guests. The guest read of that record at
    // the end answers 200, while the second record answers a guest with 401.
    server.putRecord("fileDocument", "069000000000001AAA", {{"Title", "Guide"}}, true);
    server.putRecord("fileDocument", "069000000000002AAA", {{"Title", "Secret"}});

    struct Case {
        const char* name;
        std::string method;
        std::string path;
        httplib::Headers headers;
        int status;
        const char* errorCode;
    };
    // The API version must have the form v<number>.0 and be one the server knows: v99.0 and a bare
    // "60" both answer NOT_FOUND, as an unknown resource does.
    const std::vector<Case> cases = {
        {"no token", "GET", "/vapi/data/v60.0/records/user/0US000000000001AAA", {}, 401, "INVALID_SESSION"},
        {"bad token", "GET", "/vapi/data/v60.0/records", bearer("nonsense"), 401, "INVALID_SESSION"},
        {"unknown record", "GET", "/vapi/data/v60.0/records/fileDocument/missing", bearer(token), 404, "NOT_FOUND"},
        {"unknown resource", "GET", "/vapi/data/v60.0/nothing/here", bearer(token), 404, "NOT_FOUND"},
        {"future version", "GET", "/vapi/data/v99.0/records", bearer(token), 404, "NOT_FOUND"},
        {"malformed version", "GET", "/vapi/data/60/records", bearer(token), 404, "NOT_FOUND"},
        {"method", "DELETE", "/vapi/data/v60.0/records/user/0US000000000001AAA", bearer(token), 405,
         "METHOD_NOT_ALLOWED"},
        {"API disabled", "GET", "/vapi/data/v60.0/records", bearer(bobToken), 403, "API_DISABLED"},
        {"guest, private record", "GET", "/vapi/data/v60.0/records/fileDocument/069000000000002AAA", {}, 401,
         "INVALID_SESSION"},
        {"guest, notifications", "GET", "/vapi/data/v60.0/connect/notifications/status", {}, 401, "INVALID_SESSION"},
        {"bad notification body", "PATCH", "/vapi/data/v60.0/connect/notifications/0NF000000000001AAA",
         bearer(token), 400, "MALFORMED_REQUEST"},
        {"unknown path", "GET", "/nowhere", {}, 404, "NOT_FOUND"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Only GET, PATCH and DELETE appear among the cases. The PATCH body sets read to the
        // number 1, which is expected to be refused as MALFORMED_REQUEST.
        httplib::Result answer = item.method == "GET"      ? client->Get(item.path, item.headers)
                                 : item.method == "PATCH"  ? client->Patch(item.path, item.headers, "{\"read\": 1}",
                                                                           "application/json")
                                                           : client->Delete(item.path, item.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, item.status);
        EXPECT_TRUE(isErrorList(answer->body, item.errorCode)) << answer->body;
    }
    auto guest = get("/vapi/data/v60.0/records/fileDocument/069000000000001AAA");
    ASSERT_EQ(guest->status, 200);
    EXPECT_EQ(Json::parse(guest->body)["Title"], "Guide");
}

TEST_F(CommunityServerTest, NotificationsCanBeMarkedRead) {
    const auto token = signIn()["access_token"].get<std::string>();
    // Unlike the number 1 refused in the error cases, the string "true" is accepted and answered
    // as the boolean true.
    auto patched = client->Patch("/vapi/data/v60.0/connect/notifications/0NF000000000001AAA", bearer(token),
                                 "{\"read\": \"true\"}", "application/json");
    ASSERT_EQ(patched->status, 200);
    EXPECT_EQ(Json::parse(patched->body)["read"], true);
    auto status = get("/vapi/data/v60.0/connect/notifications/status", bearer(token));
    EXPECT_EQ(Json::parse(status->body)["unreadCount"], 0);
}

TEST_F(CommunityServerTest, FailsTheNextRequestsWhenAsked) {
    // The failures apply only to /s/. The request to another path neither fails nor uses one up.
    server.failNextRequests(2, 503, "SERVER_UNAVAILABLE", "down", "/s/");
    auto other = get("/vapi/identity/auth-configuration");
    EXPECT_EQ(other->status, 200);
    for (int i = 0; i < 2; ++i) {
        auto failed = get("/s/");
        EXPECT_EQ(failed->status, 503);
        EXPECT_TRUE(isErrorList(failed->body, "SERVER_UNAVAILABLE"));
    }
    EXPECT_EQ(get("/s/")->status, 200);
    // requestCount includes the two failed requests: one other request, two failures and one
    // success.
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(CommunityServerTest, FrontDoorOpensAWebSession) {
    const auto token = signIn()["access_token"].get<std::string>();
    // display=touch is extra to the entry; the redirect still goes only to returnTo.
    auto entry = get("/gate/entry.vx?sid=" + httplib::detail::encode_query_param(token) +
                     "&returnTo=%2Fs%2Fprofile&display=touch");
    ASSERT_EQ(entry->status, 302);
    // The relative returnTo becomes an absolute URL on this server's own base.
    EXPECT_EQ(entry->get_header_value("Location"), "https://127.0.0.1:" + std::to_string(server.port()) + "/s/profile");
    auto cookie = entry->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    auto profile = get("/s/profile", {{"Cookie", cookie}});
    ASSERT_EQ(profile->status, 200);
    EXPECT_NE(profile->body.find("<title>Profile</title>"), std::string::npos);
    EXPECT_NE(profile->body.find("Signed in as Alice Example"), std::string::npos);

    // A page that needs a session sends a guest to the login page.
    auto guest = get("/s/profile");
    EXPECT_EQ(guest->status, 302);
    // (The test client hands Location back percent-decoded.)
    EXPECT_TRUE(guest->get_header_value("Location").ends_with("/s/login/?ec=302&startAt=/s/profile"))
        << guest->get_header_value("Location");

    // A foreign return page leads home; a bad token leads to the login page.
    auto foreign = get("/gate/entry.vx?sid=" + httplib::detail::encode_query_param(token) +
                       "&returnTo=https%3A%2F%2Fevil.test%2F");
    EXPECT_TRUE(foreign->get_header_value("Location").ends_with("/s/"));
    auto bad = get("/gate/entry.vx?sid=nope&returnTo=%2Fs%2F");
    EXPECT_NE(bad->get_header_value("Location").find("/s/login/?ec=302"), std::string::npos);

    // Logging out ends the session, so the same cookie afterwards gets the login redirect.
    auto logout = get("/gate/logout.vx", {{"Cookie", cookie}});
    EXPECT_NE(logout->body.find("<title>Logged Out</title>"), std::string::npos);
    EXPECT_EQ(get("/s/profile", {{"Cookie", cookie}})->status, 302);
    EXPECT_EQ(get("/s/missing")->status, 404);
}

TEST_F(CommunityServerTest, FrontDoorDecodesTheTokenTwiceAndMayRefuseBadOnes) {
    // '!', '+' and '/' all need escaping, so the token differs in every encoding the test sends.
    server.setAccessTokenPrefix("at!+/");
    const auto token = signIn()["access_token"].get<std::string>();
    ASSERT_TRUE(token.starts_with("at!+/"));
    // The app encodes every byte but letters and digits, then the query item encodes that text.
    std::string appEncoded;
    // Every byte that is not a letter or digit becomes %XX in uppercase hex: '!' becomes "%21",
    // '+' becomes "%2B" and '/' becomes "%2F". The four-byte buffer holds those three characters
    // and the NUL.
    for (const unsigned char c : token) {
        if (std::isalnum(c)) {
            appEncoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            appEncoded += escape;
        }
    }
    // Both the doubly encoded token and the singly encoded one must open a session.
    for (const auto& sid : {httplib::detail::encode_query_param(appEncoded), httplib::detail::encode_query_param(token)}) {
        SCOPED_TRACE(sid);
        auto entry = get("/gate/entry.vx?sid=" + sid + "&returnTo=%2Fs%2Fprofile&display=touch");
        ASSERT_EQ(entry->status, 302);
        EXPECT_TRUE(entry->get_header_value("Location").ends_with("/s/profile"));
        EXPECT_TRUE(entry->get_header_value("Set-Cookie").starts_with("sid="));
    }

    const std::string unknown = "/gate/entry.vx?sid=nope&returnTo=%2Fs%2F";
    const std::string valid = "/gate/entry.vx?sid=" + httplib::detail::encode_query_param(appEncoded);
    // A refusal status applies only to tokens the server does not accept. A valid token still gets
    // its 302.
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        server.setFrontDoorRefusalStatus(status);
        EXPECT_EQ(get(unknown)->status, status);
        EXPECT_EQ(get(valid)->status, 302) << "a valid token still opens a session";
    }
    server.expireAccessTokens();
    // The loop left the refusal status at 403, so the now-expired token is refused with 403.
    EXPECT_EQ(get(valid)->status, 403) << "an expired token is refused too";
    // Clearing the refusal status brings back the redirect to the login page for an unknown token.
    server.setFrontDoorRefusalStatus(std::nullopt);
    auto redirected = get(unknown);
    EXPECT_EQ(redirected->status, 302);
    EXPECT_NE(redirected->get_header_value("Location").find("/s/login/?ec=302"), std::string::npos);
}

TEST_F(CommunityServerTest, ServesASingleSignOnPage) {
    for (const char* path : {"/sso/saml?SAMLRequest=abc", "/site/sso/saml"}) {
        SCOPED_TRACE(path);
        auto page = get(path);
        ASSERT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("<title>Single Sign-On</title>"), std::string::npos);
    }
}

TEST_F(CommunityServerTest, AuthConfigurationCanBeSetOrDisabled) {
    auto standard = Json::parse(get("/vapi/identity/auth-configuration")->body);
    // By default the login page URL is this server's own /s/login/.
    EXPECT_EQ(standard["loginPage"]["loginPageUrl"],
              "https://127.0.0.1:" + std::to_string(server.port()) + "/s/login/");
    server.setAuthConfiguration({{"loginPage", {{"loginPageUrl", "https://sso.example.test/login"}}}});
    EXPECT_EQ(Json::parse(get("/vapi/identity/auth-configuration")->body)["loginPage"]["loginPageUrl"],
              "https://sso.example.test/login");
    // Once disabled, the auth configuration path answers 404.
    server.disableAuthConfiguration();
    EXPECT_EQ(get("/vapi/identity/auth-configuration")->status, 404);
}

TEST_F(CommunityServerTest, MalformedRequestsNeverBringItDown) {
    // The cases are invalid percent escapes, paths with too few or too many parts, a parent-folder
    // path and a version 5000 digits long. The server must answer each with a status below 500.
    const std::vector<std::string> paths = {
        "/vapi/data/v60.0/records/%00/%ZZ", "/vapi/identity/x", "/vapi/identity/a/b", "/vapi/oauth2/authorize?%%%=&&==",
        "/gate/entry.vx", "/s/../../etc/passwd", "/vapi/data/v" + std::string(5000, '9') + ".0/records",
    };
    for (const auto& path : paths) {
        auto answer = get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_LT(answer->status, 500) << path;
    }
    auto garbage = client->Post("/vapi/oauth2/token", std::string("\xff\xfe=\x01&&=&grant_type", 19),
                                "application/x-www-form-urlencoded");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 400);
    // A custom route that throws answers 500 with an error list.
    server.addRoute("GET", "/boom", [](const httplib::Request&, httplib::Response&, const std::smatch&) {
        throw std::runtime_error("boom");
    });
    auto boom = get("/boom");
    ASSERT_TRUE(boom);
    EXPECT_EQ(boom->status, 500);
    EXPECT_TRUE(isErrorList(boom->body, "UNKNOWN_EXCEPTION"));
    EXPECT_EQ(get("/s/")->status, 200);
}

TEST_F(CommunityServerTest, ConfigureAppliesAWholeDocumentOrNothing) {
    const auto folder = testsupport::sandboxRoot() / "demo";
    std::filesystem::create_directories(folder);
    // The file holds a NUL and a byte above 0x7f, so the download must match it byte for byte.
    const std::string guide("%PDF-1.4\n\0binary\xff", 18);
    std::ofstream(folder / "guide.pdf", std::ios::binary) << guide;
    // configure returns an error message on failure, so an empty result means the whole document
    // was applied.
    auto error = server.configure(nlohmann::ordered_json::parse(R"({
        "users": [{"username": "carol@example.test", "password": "pw", "userId": "0US000000000003AAA",
                   "orgId": "0OR000000000001AAA", "customAttributes": {"B": "2", "A": "1"},
                   "notifications": [{"id": "n1", "message": "hi"}, {"id": "n2", "read": true}]}],
        "accessTokenLifetime": 5,
        "clients": [{"clientId": "demo-app", "redirectUris": ["demo://done", "demo://other"]}],
        "pages": {"/s/news": {"title": "News", "body": "<p>Fresh</p>"}},
        "records": [{"type": "fileDocument", "id": "069X", "fields": {"Title": "T"}, "guestReadable": true,
                     "contents": {"VersionData": {"file": "guide.pdf", "contentType": "application/pdf"},
                                  "Notes": {"body": "members only", "guestReadable": false}}}]
    })"), folder);
    ASSERT_FALSE(error) << *error;
    // Two users: the default one and the configured one. The custom attributes keep their written
    // order, B before A.
    EXPECT_EQ(server.users().size(), 2u);
    EXPECT_EQ(server.users()[1].customAttributes.dump(), R"({"B":"2","A":"1"})");
    EXPECT_EQ(server.notifications("0US000000000003AAA").size(), 2u);
    EXPECT_NE(get("/s/news")->body.find("<title>News</title>"), std::string::npos);
    EXPECT_EQ(get("/vapi/data/v60.0/records/fileDocument/069X")->status, 200);
    // The registered client may sign in; the file is served as it is on disk.
    EXPECT_EQ(get("/vapi/oauth2/authorize?response_type=code&client_id=demo-app&redirect_uri=demo://other"
                  "&code_challenge=" + s256(kVerifier) + "&code_challenge_method=S256")
                  ->status,
              200);
    auto download = get("/vapi/data/v60.0/records/fileDocument/069X/VersionData");
    ASSERT_EQ(download->status, 200);
    EXPECT_EQ(download->body, guide);
    EXPECT_EQ(download->get_header_value("Content-Type"), "application/pdf");
    // Notes sets guestReadable to false, which overrides the record's own setting, so a guest gets
    // 401 while a member gets the body.
    EXPECT_EQ(get("/vapi/data/v60.0/records/fileDocument/069X/Notes")->status, 401);
    const auto token = signIn()["access_token"].get<std::string>();
    EXPECT_EQ(get("/vapi/data/v60.0/records/fileDocument/069X/Notes", bearer(token))->body, "members only");

    // Each document has one bad part: a wrong type, a missing field, or a file that does not
    // exist. Each call must return an error.
    for (const char* bad : {R"([])", R"({"users": [{"username": 1}]})", R"({"pages": {"/x": {"title": "X"}}})",
                            R"({"accessTokenLifetime": "long"})", R"({"records": [{"type": "a"}]})",
                            R"({"clients": [{"clientId": "x"}]})", R"({"storeLookup": {"status": 200}})",
                            R"({"storeLookup": {"answer": {}, "status": "ok"}})", R"({"clients": [{"clientId": "x", "redirectUris": [1]}]})",
                            R"({"records": [{"type": "a", "id": "b", "contents": {"F": {"file": "missing.pdf"}}}]})",
                            R"({"records": [{"type": "a", "id": "b", "contents": {"F": {"contentType": "text/plain"}}}]})",
                            R"({"users": [{"username": "dave@example.test", "password": "pw", "userId": "0US4",
                                           "orgId": "0OR1"}],
                                "clients": [{"clientId": "x", "redirectUris": "x://y"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(server.configure(nlohmann::ordered_json::parse(bad), folder));
    }
    // Still two users: the last document's user was valid, yet nothing of a refused document is
    // applied.
    EXPECT_EQ(server.users().size(), 2u);
}

TEST_F(CommunityServerTest, AMovedCommunityRedirectsOnlyUnderTheServersOwnName) {
    ASSERT_FALSE(server.configure(nlohmann::ordered_json::parse(
        R"({"pages": {"/s/": {"title": "Home"}}, "movedTo": "https://moved.example.test"})")));
    // Hosts other than the new host get a 301 to the new host with the same path, and a port in
    // Host makes no difference. The new host itself is served normally.
    for (const auto& [host, status] : {std::pair{"community.example.test", 301}, {"community.example.test:443", 301},
                                       {"moved.example.test", 200}}) {
        SCOPED_TRACE(host);
        auto answer = get("/s/", {{"Host", host}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        EXPECT_EQ(answer->get_header_value("Location"), status == 301 ? "https://moved.example.test/s/" : "");
    }
    // A movedTo that is not a string is refused. setMovedTo("") turns the redirect off.
    EXPECT_TRUE(server.configure(nlohmann::ordered_json::parse(R"({"movedTo": 1})")));
    server.setMovedTo("");
    EXPECT_EQ(get("/s/", {{"Host", "community.example.test"}})->status, 200);
}

TEST_F(CommunityServerTest, TheStoreLookupAnswersWhatWasSet) {
    const struct {
        const char* name;
        std::optional<nlohmann::json> answer; // none: the default
        int status;
    } rows[] = {
        {"default", std::nullopt, 200},
        {"one app", nlohmann::json{{"resultCount", 1}, {"results", {{{"trackId", 42}, {"version", "2.0"}}}}}, 200},
        {"an error status", nlohmann::json{{"errorMessage", "Invalid value(s) for key(s): [country]"}}, 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The default row sets nothing, so it sees the built-in answer. Each later row replaces
        // the answer and status before its request.
        if (row.answer) server.setStoreLookup(*row.answer, row.status);
        auto answer = get("/lookup?bundleId=com.vellicor.app&country=DE");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_EQ(nlohmann::json::parse(answer->body),
                  row.answer.value_or(nlohmann::json{{"resultCount", 0}, {"results", nlohmann::json::array()}}));
        // The lookup request is logged with its query parameters readable by name.
        const auto request = server.requests().back();
        EXPECT_EQ(request.param("bundleId"), "com.vellicor.app");
        EXPECT_EQ(request.param("country"), "DE");
    }
    // The lookup answers only GET; a POST gets 405.
    EXPECT_EQ(client->Post("/lookup", "", "text/plain")->status, 405);
    // From the configuration too.
    ASSERT_FALSE(server.configure(nlohmann::ordered_json::parse(
        R"({"storeLookup": {"answer": {"resultCount": 1, "results": [{"version": "3.0"}]}, "status": 202}})")));
    auto configured = get("/lookup?bundleId=com.vellicor.app&country=US");
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->status, 202);
    EXPECT_EQ(nlohmann::json::parse(configured->body)["results"][0]["version"], "3.0");
}

TEST_F(CommunityServerTest, TheIngestionServiceKeepsAndWritesOutEachDocument) {
    const Json document = {{"logs",
                            {{{"type", "appleError"}, {"id", "E1"}},
                             {{"type", "errorAttachment"}, {"fileName", "CrashLog.txt"}, {"data", "aGVsbG8gbG9n"}},
                             {{"type", "errorAttachment"}, {"data", "YQ=="}},
                             {{"type", "errorAttachment"}, {"fileName", "../escape.txt"}, {"data", "Yg=="}}}}};
    // These two headers are recorded with each ingested log.
    const httplib::Headers headers = {{"install-id", "INSTALL-1"}, {"app-secret", "secret-1"}};
    auto answer = client->Post("/logs?Api-Version=1.0.0", headers, document.dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    // With the status forced to 500, a body that is not JSON is still kept, as a null document. An
    // unknown Api-Version answers 400 and is not kept, so only two logs remain.
    server.setIngestionStatus(500);
    answer = client->Post("/logs?Api-Version=1.0.0", headers, "not json", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    answer = client->Post("/logs?Api-Version=2.0", headers, document.dump(), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);

    const auto logs = server.ingestedLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].installId, "INSTALL-1");
    EXPECT_EQ(logs[0].appSecret, "secret-1");
    EXPECT_EQ(logs[0].document, document);
    EXPECT_TRUE(logs[1].document.is_null());
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Each kept log has a numbered folder, starting at 1, holding the raw body as document.json.
    EXPECT_EQ(logs[0].folder.filename(), "1");
    EXPECT_EQ(read(logs[0].folder / "document.json"), document.dump());
    EXPECT_EQ(read(logs[0].folder / "CrashLog.txt"), "hello log");
    // Attachments with no usable name are numbered in turn. The one whose name would climb out of
    // the folder becomes attachment-2.txt, and nothing is written beside the folder.
    EXPECT_EQ(read(logs[0].folder / "attachment-1.txt"), "a");
    // A name that would leave the folder is not used.
    EXPECT_EQ(read(logs[0].folder / "attachment-2.txt"), "b");
    EXPECT_FALSE(std::filesystem::exists(logs[0].folder.parent_path() / "escape.txt"));
    // The raw body is kept even when it is not JSON.
    EXPECT_EQ(read(logs[1].folder / "document.json"), "not json");
}

} // namespace
