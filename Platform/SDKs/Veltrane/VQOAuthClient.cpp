/*
 * Runs an OAuth authorization-code flow with PKCE against a login host. It builds the authorize
 * URL, asks for a code with an existing bearer token and takes the redirect's Location as the
 * result, exchanges or refreshes tokens by form POST, fetches identity, revokes tokens, and folds
 * a token answer into credentials. All requests go through one ephemeral session owned by the
 * client; its delegate refuses every redirect, and answer bodies are capped at
 * kMaximumAnswerBytes. Completions always run on the session's delegate queue, including early
 * failures when no URL can be built. Answers that are not a success are turned into OAuth error
 * codes by answerError.
 */
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/SDKs/Veltrane/UrlAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"

#include <cmath>

namespace platform::veltrane {

namespace {

// Turns standard base64 into the URL-safe alphabet and drops the padding. For example, 32 bytes
// encode to 44 characters ending in one '=', which leaves 43.
std::string base64Url(const Data& bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (auto& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::string formBody(const std::map<std::string, std::string>& fields) {
    // Fields come out in the map's key order, and a name can appear only once.
    return formURLEncoded({fields.begin(), fields.end()});
}

void addCommonHeaders(HttpRequest& request) {
    request.setValue("application/json", "Accept");
    // User-Agent is set only while a shared manager exists; otherwise the session's own value
    // applies.
    if (auto manager = VeltraneSDKManager::sharedManagerIfAny()) request.setValue(manager->userAgent(), "User-Agent");
}

Error malformed(const std::string& what) {
    return makeOAuthError(VQOAuthErrorCode::malformedResponse, "The sign-in service's answer cannot be read: " + what);
}

/// The error of an answer that is not a success.
Error answerError(int status, const std::optional<Json>& body) {
    // A JSON object with an "error" string is mapped by name. For example,
    // {"error":"invalid_client"} with status 400 gives invalidClientId, and the message is
    // "invalid_client" when there is no error_description. The name, description and status also
    // go into userInfo.
    if (body && body->is_object()) {
        auto error = jsonString(*body, "error");
        if (error) {
            auto description = jsonString(*body, "error_description").value_or(*error);
            long code = VQOAuthErrorCode::unknown;
            if (*error == "invalid_grant") code = VQOAuthErrorCode::invalidGrant;
            else if (*error == "invalid_client" || *error == "invalid_client_id" || *error == "unauthorized_client") {
                code = VQOAuthErrorCode::invalidClientId;
            } else if (*error == "access_denied") code = VQOAuthErrorCode::accessDenied;
            else if (*error == "invalid_request" || *error == "unsupported_grant_type" ||
                     *error == "unsupported_response_type") {
                code = VQOAuthErrorCode::invalidRequest;
            }
            Error result = makeOAuthError(code, description);
            result.userInfo["error"] = *error;
            result.userInfo["error_description"] = description;
            result.userInfo["statusCode"] = status;
            return result;
        }
    }
    // Without a readable OAuth error, only the status decides: 401 and 403 mean access denied, and
    // anything else, including 0 for no response, is unknown.
    long code = (status == 401 || status == 403) ? VQOAuthErrorCode::accessDenied : VQOAuthErrorCode::unknown;
    Error result = makeOAuthError(code, "The sign-in service answered with HTTP status " + std::to_string(status) + ".");
    result.userInfo["statusCode"] = status;
    // A body that is not an object, or has no "error" string, is attached as it came.
    if (body) result.userInfo["error"] = *body;
    return result;
}

} // namespace

/// Stops at redirects: the authorize endpoint answers with one, and its
/// Location is the result; no other request follows one, least of all with a
/// token. The session holds its delegate weakly and follows redirects while it
/// is gone, so each request keeps the stopper until its completion has run,
/// even when the client goes first.
class VQOAuthClient::RedirectStopper : public HttpSessionDelegate {
public:
    void willPerformHTTPRedirection(HttpSession&, HttpDataTask&, const HttpResponse&, HttpRequest,
                                    std::function<void(std::optional<HttpRequest>)> completionHandler) override {
        // Refusing the redirect makes the 3xx answer itself reach the request's completion, which
        // is what requestCode reads.
        completionHandler(std::nullopt);
    }
};

VQOAuthClient::Pkce VQOAuthClient::Pkce::make() {
    Pkce pkce;
    // 32 random bytes give a 43-character verifier. The challenge is the base64Url of its SHA-256,
    // which is also 43 characters and matches the "S256" method sent in authorizationUrl.
    pkce.verifier = base64Url(randomBytes(32));
    pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

std::string VQOAuthClient::Pkce::challengeFor(const std::string& verifier) { return base64Url(sha256(verifier)); }

std::shared_ptr<VQOAuthClient> VQOAuthClient::create() { return std::shared_ptr<VQOAuthClient>(new VQOAuthClient()); }

// delegate_ is made first so the session gets it at creation. The session holds it weakly, so this
// member and each request's capture are what keep it alive.
VQOAuthClient::VQOAuthClient() : delegate_(std::make_shared<RedirectStopper>()) {
    auto configuration = HttpSessionConfiguration::ephemeralConfiguration();
    configuration.maximumBodyBytes = kMaximumAnswerBytes;
    session_ = HttpSession::create(std::move(configuration), delegate_);
}

VQOAuthClient::~VQOAuthClient() = default;

std::string VQOAuthClient::baseUrl(const std::string& loginHost) {
    std::string host = loginHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.starts_with("https://") || host.starts_with("http://")) return host;
    return "https://" + host;
}

std::optional<Url> VQOAuthClient::authorizationUrl(const std::string& loginHost, const std::string& clientId,
                                                   const std::string& redirectUri, const std::string& codeChallenge,
                                                   const std::string& state, const std::vector<std::string>& scopes) {
    // No host means no URL; requestCode reports this as invalidRequest on the session's queue.
    if (loginHost.empty()) return std::nullopt;
    std::map<std::string, std::string> items = {
        {"response_type", "code"},      {"client_id", clientId},   {"redirect_uri", redirectUri},
        {"code_challenge", codeChallenge}, {"code_challenge_method", "S256"}, {"state", state},
        {"display", "touch"},
    };
    if (!scopes.empty()) {
        std::string scope;
        // Scopes are joined with single spaces, e.g. {"api","refresh_token"} gives "api
        // refresh_token"; with no scopes the item is left out.
        for (const auto& item : scopes) scope += (scope.empty() ? "" : " ") + item;
        items["scope"] = scope;
    }
    return Url::parse(baseUrl(loginHost) + "/vapi/oauth2/authorize?" + formBody(items));
}

std::optional<HttpRequest> VQOAuthClient::formRequest(const std::string& url,
                                                       const std::map<std::string, std::string>& fields) {
    // Returns nullopt only when the URL does not parse; callers report that as invalidRequest.
    auto parsed = Url::parse(url);
    if (!parsed) return std::nullopt;
    HttpRequest request(*parsed);
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    addCommonHeaders(request);
    request.httpBody = dataFromString(formBody(fields));
    return request;
}

void VQOAuthClient::postForm(const std::string& url, const std::map<std::string, std::string>& fields,
                             TokenCompletion completion) {
    // Outcome order: a transport error is passed through, then a status other than 200 goes to
    // answerError, then a 200 without a JSON object is malformed, and otherwise the object is
    // delivered.
    auto request = formRequest(url, fields);
    if (!request) {
        // Completions always come from the session's queue.
        session_->delegateQueue()->async([completion = std::move(completion)] {
            completion(std::unexpected(makeOAuthError(VQOAuthErrorCode::invalidRequest, "The login host makes no URL.")));
        });
        return;
    }
    // Capturing the stopper keeps the delegate alive until this completion has run, even if the
    // client is gone.
    session_->send(std::move(*request), [stopper = delegate_, completion = std::move(completion)](std::optional<Data> data,
                                                                            std::optional<HttpResponse> response,
                                                                            std::optional<Error> error) {
        if (error) return completion(std::unexpected(*error));
        std::optional<Json> body = data ? parseJson(*data) : std::nullopt;
        const int status = response ? response->statusCode() : 0;
        if (status != 200) return completion(std::unexpected(answerError(status, body)));
        if (!body || !body->is_object()) return completion(std::unexpected(malformed("not a JSON object")));
        completion(std::move(*body));
    });
}

void VQOAuthClient::exchangeCode(const std::string& loginHost, const std::string& clientId,
                                 const std::string& redirectUri, const std::string& code,
                                 const std::string& codeVerifier,
                                 const std::map<std::string, std::string>& extraParameters, TokenCompletion completion) {
    // The extra parameters are copied first so the fixed fields overwrite any entry of the same
    // name.
    auto fields = extraParameters;
    fields["grant_type"] = "authorization_code";
    fields["code"] = code;
    fields["client_id"] = clientId;
    fields["redirect_uri"] = redirectUri;
    fields["code_verifier"] = codeVerifier;
    fields["format"] = "json";
    postForm(baseUrl(loginHost) + "/vapi/oauth2/token", fields, std::move(completion));
}

void VQOAuthClient::refresh(const std::string& loginHost, const std::string& clientId, const std::string& refreshToken,
                            const std::map<std::string, std::string>& extraParameters, TokenCompletion completion) {
    // As in exchangeCode, fixed fields win over extra parameters of the same name.
    auto fields = extraParameters;
    fields["grant_type"] = "refresh_token";
    fields["refresh_token"] = refreshToken;
    fields["client_id"] = clientId;
    fields["format"] = "json";
    postForm(baseUrl(loginHost) + "/vapi/oauth2/token", fields, std::move(completion));
}

void VQOAuthClient::fetchIdentity(const Url& identityUrl, const std::string& accessToken,
                                  IdentityCompletion completion) {
    // A GET with the bearer token. The URL is given, so there is no early failure path; a 200
    // whose body VQIdData cannot read is reported as malformed.
    HttpRequest request(identityUrl);
    addCommonHeaders(request);
    request.setValue("Bearer " + accessToken, "Authorization");
    session_->send(std::move(request), [stopper = delegate_, completion = std::move(completion)](std::optional<Data> data,
                                                                            std::optional<HttpResponse> response,
                                                                            std::optional<Error> error) {
        if (error) return completion(std::unexpected(*error));
        const int status = response ? response->statusCode() : 0;
        if (status != 200) {
            return completion(std::unexpected(answerError(status, data ? parseJson(*data) : std::nullopt)));
        }
        auto idData = data ? VQIdData::fromIdentityAnswer(*data) : std::nullopt;
        if (!idData) return completion(std::unexpected(malformed("no identity data")));
        completion(std::move(*idData));
    });
}

// The completion gets an optional error, and nullopt means success.
void VQOAuthClient::revoke(const std::string& loginHost, const std::string& token, RevokeCompletion completion) {
    auto request = formRequest(baseUrl(loginHost) + "/vapi/oauth2/revoke", {{"token", token}});
    if (!request) {
        session_->delegateQueue()->async([completion = std::move(completion)] {
            completion(makeOAuthError(VQOAuthErrorCode::invalidRequest, "The login host makes no URL."));
        });
        return;
    }
    // The service answers 200 with no body whatever became of the token.
    session_->send(std::move(*request), [stopper = delegate_, completion = std::move(completion)](
                                            std::optional<Data> data, std::optional<HttpResponse> response,
                                            std::optional<Error> error) {
        if (error) return completion(std::move(error));
        const int status = response ? response->statusCode() : 0;
        // Only the status decides; a body, if any, only adds detail to the error.
        if (status != 200) return completion(answerError(status, data ? parseJson(*data) : std::nullopt));
        completion(std::nullopt);
    });
}

void VQOAuthClient::requestCode(const std::string& loginHost, const std::string& accessToken,
                                const std::string& clientId, const std::string& redirectUri,
                                const std::string& codeChallenge, const std::string& state,
                                const std::vector<std::string>& scopes, RedirectCompletion completion) {
    // Success is only a 3xx answer whose Location parses as a URL. A 200, any other status, or a
    // redirect without a usable Location all go to answerError.
    auto url = authorizationUrl(loginHost, clientId, redirectUri, codeChallenge, state, scopes);
    if (!url) {
        session_->delegateQueue()->async([completion = std::move(completion)] {
            completion(std::unexpected(makeOAuthError(VQOAuthErrorCode::invalidRequest, "The login host makes no URL.")));
        });
        return;
    }
    HttpRequest request(*url);
    addCommonHeaders(request);
    request.setValue("Bearer " + accessToken, "Authorization");
    session_->send(std::move(request), [stopper = delegate_, completion = std::move(completion)](std::optional<Data> data,
                                                                            std::optional<HttpResponse> response,
                                                                            std::optional<Error> error) {
        if (error) return completion(std::unexpected(*error));
        const int status = response ? response->statusCode() : 0;
        auto location = response ? response->value("Location") : std::nullopt;
        auto redirect = location ? Url::parse(*location) : std::nullopt;
        if (status < 300 || status >= 400 || !redirect) {
            return completion(std::unexpected(answerError(status, data ? parseJson(*data) : std::nullopt)));
        }
        // A redirect that carries "error" in its query is a refusal. It is rebuilt as an error
        // body so answerError maps it like a token endpoint error, e.g. "?error=access_denied"
        // gives accessDenied with the 3xx status.
        if (auto refused = valueForParameterName(*redirect, "error")) {
            Json body = {{"error", *refused},
                         {"error_description",
                          valueForParameterName(*redirect, "error_description").value_or(*refused)}};
            return completion(std::unexpected(answerError(status, body)));
        }
        // The whole redirect URL is returned; the caller reads the code and state from it.
        completion(*redirect);
    });
}

std::expected<VQOAuthCredentials, Error> VQOAuthClient::applyTokenAnswer(const Json& answer,
                                                                         VQOAuthCredentials credentials,
                                                                         const std::vector<std::string>& additionalKeys) {
    // Needs a non-empty access_token, an org_url with a host, and an identity_url with a host and
    // at least three path components. Otherwise it fails as malformed, and the caller's
    // credentials are untouched because they were taken by value.
    auto accessToken = jsonString(answer, "access_token");
    if (!accessToken || accessToken->empty()) return std::unexpected(malformed("no access token"));
    auto instance = jsonString(answer, "org_url");
    auto instanceUrl = instance ? Url::parse(*instance) : std::nullopt;
    if (!instanceUrl || !instanceUrl->host()) return std::unexpected(malformed("no org URL"));
    auto identity = jsonString(answer, "identity_url");
    auto identityUrl = identity ? Url::parse(*identity) : std::nullopt;
    auto components = identityUrl ? identityUrl->pathComponents() : std::vector<std::string>{};
    // "/", ..., org id, user id
    if (!identityUrl || !identityUrl->host() || components.size() < 3) {
        return std::unexpected(malformed("no identity URL"));
    }
    credentials.accessToken = *accessToken;
    // When the answer has no refresh_token, the one already in the credentials is kept.
    if (auto refreshToken = jsonString(answer, "refresh_token")) credentials.refreshToken = *refreshToken;
    credentials.instanceUrl = instanceUrl;
    credentials.identityUrl = identityUrl;
    // The last two path components are the org and user ids, e.g. "/id/ORG/USER" gives ORG and
    // USER.
    credentials.organizationId = components[components.size() - 2];
    credentials.userId = components[components.size() - 1];
    // Set only when still empty, e.g. "ORG-USER"; an existing identifier survives a refresh.
    if (credentials.identifier.empty()) credentials.identifier = *credentials.organizationId + "-" + *credentials.userId;
    if (!credentials.protocol) credentials.protocol = "https";
    // These fields change only when the answer has them; a present URL that does not parse clears
    // the field.
    if (auto text = jsonString(answer, "community_url")) credentials.communityUrl = Url::parse(*text);
    if (auto text = jsonString(answer, "api_url")) credentials.apiInstanceUrl = Url::parse(*text);
    if (auto text = jsonString(answer, "community_id")) credentials.communityId = *text;
    if (auto scope = jsonString(answer, "scope")) credentials.scopes = scopesFromText(*scope);
    std::optional<double> issued;
    // issued_at is in milliseconds and may come as a string or a number, e.g. "1500" gives 1.5
    // seconds.
    if (auto text = jsonString(answer, "issued_at")) {
        try {
            issued = std::stod(*text) / 1000.0;
        } catch (...) {
            // A string that does not parse leaves issuedAt as it was.
            issued.reset();
        }
    } else if (auto number = jsonDouble(answer, "issued_at")) {
        issued = *number / 1000.0;
    }
    // Non-finite values such as "inf" are dropped, and the previous issuedAt is kept.
    if (issued && std::isfinite(*issued)) credentials.issuedAt = issued;
    // Each listed key found in the answer is copied unchanged, and missing keys are skipped. The
    // field becomes an empty object only if it is absent or not an object, so other stored keys
    // are kept.
    for (const auto& key : additionalKeys) {
        const Json* value = jsonValue(answer, key);
        if (!value) continue;
        if (!credentials.additionalOAuthFields || !credentials.additionalOAuthFields->is_object()) {
            credentials.additionalOAuthFields = Json::object();
        }
        (*credentials.additionalOAuthFields)[key] = *value;
    }
    return credentials;
}

} // namespace platform::veltrane
