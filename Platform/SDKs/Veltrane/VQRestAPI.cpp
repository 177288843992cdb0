/*
 * Sends REST requests on behalf of one user account (or of whichever user is current) and reports
 * each outcome once through a completion. send() and download() wrap the request in an Attempt
 * holding its completion and account, then perform() builds the HTTP request with prepare(),
 * starts a data or download task through Attempt::run, and passes each answer to judge(). judge()
 * either accepts it, turns it into an error, or refreshes the token and runs the same Attempt
 * again once. Shared clients live in a process-wide registry, one without a user and one per
 * account identity, guarded by its mutex. The session's RedirectGuard keeps a request that carries
 * an Authorization header from following a redirect to another origin.
 */
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"

#include "Platform/Foundation/Url.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"

#include <algorithm>
#include <fstream>
#include <map>

namespace platform::veltrane {

namespace {

// The mutex guards both the global client and the per-account map.
struct RestRegistry {
    std::mutex mutex;
    std::shared_ptr<VQRestAPI> global;
    std::map<VQUserAccountIdentity, std::shared_ptr<VQRestAPI>> users;
};

RestRegistry& restRegistry() {
    // Allocated once and never deleted, so the registry stays usable while other statics are
    // destroyed at exit; the function-local static makes the first call's initialization
    // thread-safe.
    static auto* r = new RestRegistry;
    return *r;
}

Error restError(long code, std::string description) {
    return Error(std::string(kVQRestAPIErrorDomain), code, {{std::string(kLocalizedDescriptionKey), std::move(description)}});
}

/// The error of an HTTP error answer: code = status, "error" = the body's JSON.
Error httpError(int status, const std::optional<Data>& data) {
    // Example: status 404 with body [{"message":"Not found"}] gives code 404, statusCode 404,
    // description "Not found" and "error" holding the whole array; with no body or unparsable
    // JSON, only the status sentence and statusCode remain.
    Error error = restError(status, "The server answered with HTTP status " + std::to_string(status) + ".");
    error.userInfo["statusCode"] = status;
    if (auto body = data ? parseJson(*data) : std::nullopt) {
        if (const Json* list = asArray(*body); list && !list->empty()) {
            if (auto message = jsonString((*list)[0], "message")) {
                error.userInfo[std::string(kLocalizedDescriptionKey)] = *message;
            }
        }
        // The body moves only after its message has been copied out, so the description stays
        // valid.
        error.userInfo["error"] = std::move(*body);
    }
    return error;
}

std::string withoutTrailingSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string withLeadingSlash(const std::string& path) {
    // An empty part stays empty, so an absent endpoint or path adds no stray "/" to the joined
    // URL.
    if (path.empty() || path.front() == '/') return path;
    return "/" + path;
}

/// Whether the user's token may go to the URL: one of the origins of the
/// credentials' community, instance and API URLs.
bool isUsersOwnOrigin(const VQOAuthCredentials& credentials, const Url& url) {
    // Absent URLs are skipped; when all three are absent, no URL matches and the token is not
    // sent.
    for (const auto& own : {credentials.communityUrl, credentials.instanceUrl, credentials.apiInstanceUrl}) {
        if (own && isSameOrigin(*own, url)) return true;
    }
    return false;
}

/// The error answers of downloads are read this far; the rest is no error message.
constexpr std::size_t kErrorBodyBytes = 64 * 1024;

/// The first kErrorBodyBytes of a file.
Data fileHead(const std::filesystem::path& file) {
    // The buffer starts at the cap and shrinks to the bytes actually read; a file that cannot be
    // opened reads nothing, giving empty Data.
    Data head(kErrorBodyBytes);
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    return head;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Parameters that are not a JSON object give an empty query. Non-string values are written as JSON
// text, and both names and values are encoded down to alphanumerics: {"q":"a b","n":3} yields the
// pairs n=3 and q=a%20b, joined by '&'.
std::string queryText(const Json& params) {
    std::string query;
    if (!params.is_object()) return query;
    for (const auto& [name, value] : params.items()) {
        if (!query.empty()) query += '&';
        const std::string text = value.is_string() ? value.get<std::string>() : serializeJson(value);
        query += addingPercentEncoding(name, UrlCharacterSet::alphanumerics) + "=" +
                 addingPercentEncoding(text, UrlCharacterSet::alphanumerics);
    }
    return query;
}

} // namespace

// RestResponse / RestClientError ---------------------------------------------

std::expected<Json, Error> RestResponse::asJson() const {
    if (auto json = parseJson(data)) return *json;
    return std::unexpected(Error(std::string(kCocoaErrorDomain), CocoaError::propertyListReadCorrupt,
                                 {{std::string(kLocalizedDescriptionKey), "The data isn't valid JSON."}}));
}

std::optional<std::string> RestResponse::asString() const { return utf8String(data); }

std::optional<Error> RestClientError::underlyingError() const {
    return std::visit(
        [](const auto& item) -> std::optional<Error> {
            // Alternatives that have an underlyingError member return it; the rest, such as
            // ApiResponseIsEmpty, return none.
            if constexpr (requires { item.underlyingError; }) {
                return item.underlyingError;
            } else {
                return std::nullopt;
            }
        },
        value);
}

std::optional<HttpResponse> RestClientError::urlResponse() const {
    if (auto* failed = std::get_if<RequestFailed>(&value)) return failed->urlResponse;
    return std::nullopt;
}

std::string RestClientError::localizedDescription() const {
    // The empty-answer case has no underlying error, so it is answered first; other cases take the
    // description of their underlying error.
    if (std::holds_alternative<ApiResponseIsEmpty>(value)) return "The server's answer was empty.";
    return underlyingError()->localizedDescription();
}

// VQRestAPI ----------------------------------------------------------------------

struct VQRestAPI::Attempt : VQRestTask {
    // One logical request across its first send and a possible retry after a token refresh;
    // download() also hands it out as the cancellable task.
    VQRestRequest request;
    RestCompletion completion;                           // a request sent by send()
    RestDownloadCompletion downloadCompletion;           // or one sent by download()
    std::optional<HttpDownloadDestination> destination;  // download() only
    // The account whose token is sent; null for full-URL requests and those that need no
    // authentication, and replaced by the refreshed account before a retry.
    std::shared_ptr<VQUserAccount> account;
    // Set before the one refresh, so a second 401 after the retry becomes an error instead of
    // another refresh.
    bool retried = false;

    std::mutex mutex; // guards task and cancelled
    std::shared_ptr<HttpDataTask> task;
    bool cancelled = false;

    // A download attempt answers through downloadCompletion; any other through completion.
    void fail(RestClientError error) const {
        if (downloadCompletion) {
            downloadCompletion(std::unexpected(std::move(error)));
        } else {
            completion(std::unexpected(std::move(error)));
        }
    }

    // The running task is copied under the lock and cancelled outside it. Setting cancelled also
    // makes run() refuse a task started later, such as the retry after a refresh.
    void cancel() override {
        std::shared_ptr<HttpDataTask> running;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            running = task;
        }
        if (running) running->cancel();
    }

    /// Starts the attempt's next task, or fails it as cancelled when cancel() came first.
    void run(const std::shared_ptr<HttpDataTask>& next) {
        // A refused task is still cancelled rather than dropped, so its completion runs and the
        // attempt ends through the usual failure path.
        bool proceed = false;
        {
            std::lock_guard lock(mutex);
            proceed = !cancelled;
            if (proceed) task = next;
        }
        if (proceed) {
            next->resume();
        } else {
            next->cancel(); // completes it as cancelled
        }
    }
};

/// What perform() sends, and what it carries.
struct VQRestAPI::Prepared {
    HttpRequest http;
    // True only when this client added the bearer token for one of the user's own origins; judge()
    // refreshes only such requests.
    bool sendsToken = false;
    // True whenever the request has an Authorization header, including one set through
    // customHeaders.
    bool carriesCredentials = false;
};

/// Follows redirects within the origin; a request that carries credentials is
/// stopped at a redirect to another origin (the task then completes with the
/// redirect, which send() reports as a failure).
class VQRestAPI::RedirectGuard : public HttpSessionDelegate {
public:
    void willPerformHTTPRedirection(HttpSession&, HttpDataTask& task, const HttpResponse& response,
                                    HttpRequest newRequest,
                                    std::function<void(std::optional<HttpRequest>)> completionHandler) override {
        // Only the current request's Authorization header matters; without one, every redirect is
        // followed.
        const bool carriesCredentials = task.currentRequest().value("Authorization").has_value();
        // A new request without a URL counts as another origin. Passing none makes the task
        // complete with the redirect answer itself.
        if (carriesCredentials && !(newRequest.url && isSameOrigin(response.url(), *newRequest.url))) {
            completionHandler(std::nullopt);
            return;
        }
        completionHandler(std::move(newRequest));
    }
};

VQRestAPI::VQRestAPI(std::shared_ptr<VQUserAccount> user)
    : user_(std::move(user)), redirectGuard_(std::make_shared<RedirectGuard>()),
      session_(HttpSession::create(HttpSessionConfiguration::ephemeralConfiguration(), redirectGuard_)) {}

std::shared_ptr<VQRestAPI> VQRestAPI::sharedGlobalInstance() {
    auto& r = restRegistry();
    std::lock_guard lock(r.mutex);
    // The global client has no user; send() and download() then use the current user at call time.
    if (!r.global) r.global = std::shared_ptr<VQRestAPI>(new VQRestAPI(nullptr));
    return r.global;
}

std::shared_ptr<VQRestAPI> VQRestAPI::sharedInstance() {
    return sharedInstanceWithUser(VQUserAccountManager::sharedInstance()->currentUser());
}

std::shared_ptr<VQRestAPI> VQRestAPI::sharedInstanceWithUser(const std::shared_ptr<VQUserAccount>& user) {
    if (!user) return sharedGlobalInstance();
    auto& r = restRegistry();
    std::lock_guard lock(r.mutex);
    auto& client = r.users[user->accountIdentity()];
    // A stored client is replaced when its account object differs by pointer from the one given,
    // so a new account object for the same identity gets a fresh client.
    if (!client || client->user_ != user) client = std::shared_ptr<VQRestAPI>(new VQRestAPI(user));
    return client;
}

void VQRestAPI::removeSharedInstanceWithUser(const VQUserAccountIdentity& identity) {
    auto& r = restRegistry();
    std::lock_guard lock(r.mutex);
    // Only the registry's reference goes; callers still holding the client keep using it.
    r.users.erase(identity);
}

std::string VQRestAPI::apiVersion() const {
    std::lock_guard lock(mutex_);
    return apiVersion_;
}

void VQRestAPI::setApiVersion(std::string version) {
    std::lock_guard lock(mutex_);
    apiVersion_ = std::move(version);
}

VQRestRequest VQRestAPI::requestForNotification(const std::string& notificationId,
                                                const std::string& apiVersion) const {
    // The id is encoded down to alphanumerics so it stays one path segment: "a/b" becomes "a%2Fb".
    return VQRestRequest::requestWithMethod(
        VQRestMethod::GET, "/" + apiVersion + "/connect/notifications/" +
                               addingPercentEncoding(notificationId, UrlCharacterSet::alphanumerics));
}

VQRestRequest VQRestAPI::requestForNotificationsStatus(const std::string& apiVersion) const {
    return VQRestRequest::requestWithMethod(VQRestMethod::GET, "/" + apiVersion + "/connect/notifications/status");
}

void VQRestAPI::send(const VQRestRequest& request, RestCompletion completion) {
    auto attempt = std::make_shared<Attempt>();
    attempt->request = request;
    // The wrapper lets a null completion be passed; attempt->completion is then always callable.
    attempt->completion = [completion = std::move(completion)](RestResult result) {
        if (completion) completion(std::move(result));
    };
    // The account is fixed now, at send time; later changes of the current user do not affect this
    // attempt.
    if (!request.isFullURL() && request.requiresAuthentication) {
        attempt->account = user_ ? user_ : VQUserAccountManager::sharedInstance()->currentUser();
    }
    perform(attempt);
}

std::shared_ptr<VQRestTask> VQRestAPI::download(const VQRestRequest& request, HttpDownloadDestination destination,
                                                RestDownloadCompletion completion) {
    auto attempt = std::make_shared<Attempt>();
    attempt->request = request;
    attempt->destination = std::move(destination);
    attempt->downloadCompletion = [completion = std::move(completion)](RestDownloadResult result) {
        if (completion) completion(std::move(result));
    };
    if (!request.isFullURL() && request.requiresAuthentication) {
        attempt->account = user_ ? user_ : VQUserAccountManager::sharedInstance()->currentUser();
    }
    perform(attempt);
    return attempt;
}

std::expected<VQRestAPI::Prepared, RestClientError> VQRestAPI::prepare(const Attempt& attempt) const {
    const auto& request = attempt.request;
    const bool fullURL = request.isFullURL();
    std::shared_ptr<VQOAuthCredentials> credentials = attempt.account ? attempt.account->credentials() : nullptr;
    const bool authenticate = !fullURL && request.requiresAuthentication;
    // Fails with 401 before any network use when no account, credentials or access token is at
    // hand.
    if (authenticate && (!credentials || !credentials->accessToken)) {
        return std::unexpected(
            RestClientError{RestClientError::RequestFailed{restError(401, "The request needs a signed-in user."), std::nullopt}});
    }

    std::string text;
    if (fullURL) {
        text = request.path;
    } else if (request.baseURL) {
        // An explicit base URL is joined with the path only; the endpoint is not used.
        text = withoutTrailingSlash(*request.baseURL) + withLeadingSlash(request.path);
    } else {
        std::string base;
        if (credentials && credentials->apiUrl()) {
            base = credentials->apiUrl()->absoluteString();
        } else {
            base = VQOAuthClient::baseUrl(VQUserAccountManager::sharedInstance()->loginHost());
        }
        text = withoutTrailingSlash(base) + withLeadingSlash(request.endpoint) + withLeadingSlash(request.path);
    }
    if (auto query = queryText(request.queryParams); !query.empty()) {
        // A path that already has a query gets the new pairs after '&': "/x?a=1" with {"b":2}
        // becomes "/x?a=1&b=2".
        text += (text.find('?') == std::string::npos ? '?' : '&') + query;
    }
    auto url = Url::parse(text);
    if (!url) {
        return std::unexpected(RestClientError{RestClientError::RequestFailed{makeURLError(URLError::badURL, text), std::nullopt}});
    }

    Prepared prepared{HttpRequest(*url)};
    auto& http = prepared.http;
    http.httpMethod = methodName(request.method);
    http.setValue("application/json", "Accept");
    if (auto manager = VeltraneSDKManager::sharedManagerIfAny()) http.setValue(manager->userAgent(), "User-Agent");
    // Custom headers come after Accept and User-Agent, so they replace them; the bearer token is
    // set afterwards and replaces a custom Authorization.
    for (const auto& [name, value] : request.customHeaders) http.setValue(value, name);
    // The token goes to the user's own origins only; elsewhere the request goes without it.
    prepared.sendsToken = authenticate && isUsersOwnOrigin(*credentials, *url);
    if (prepared.sendsToken) http.setValue("Bearer " + *credentials->accessToken, "Authorization");
    // Read after the custom headers, so a caller's own Authorization header also keeps the request
    // within its origin.
    prepared.carriesCredentials = http.value("Authorization").has_value();
    if (request.bodyDictionary()) {
        try {
            // The strict handler throws on text that is not valid UTF-8; the throw becomes
            // JsonSerializationFailed instead of escaping.
            http.httpBody = dataFromString(request.bodyDictionary()->dump(-1, ' ', false, Json::error_handler_t::strict));
        } catch (const Json::exception& e) {
            return std::unexpected(RestClientError{RestClientError::JsonSerializationFailed{
                Error(std::string(kCocoaErrorDomain), 3851,
                      {{std::string(kLocalizedDescriptionKey), std::string("The body cannot be written as JSON: ") + e.what()}})}});
        }
    } else if (request.bodyData()) {
        http.httpBody = *request.bodyData();
    }
    // Content-Type is only set when there is a body for it to describe.
    if (request.contentType() && http.httpBody) http.setValue(*request.contentType(), "Content-Type");
    return prepared;
}

// Returns true when a refresh and retry have started (the caller must not complete the attempt),
// false when the answer is accepted, or the error to report. errorBody is read only when an error
// or retry needs it.
std::expected<bool, RestClientError> VQRestAPI::judge(const std::shared_ptr<Attempt>& attempt, const Prepared& prepared,
                                                      const HttpResponse& response, std::function<Data()> errorBody) {
    const int status = response.statusCode();
    // This is the redirect the guard refused; the Location header tells it apart from other 3xx
    // answers.
    if (prepared.carriesCredentials && isRedirectStatus(status) && response.value("Location")) {
        // The redirect guard stopped it: credentials do not leave their origin.
        return std::unexpected(RestClientError{RestClientError::RequestFailed{
            restError(status, "The server redirected the request to another origin; it was not followed."), response}});
    }
    if (status == 401 && prepared.sendsToken && !attempt->retried && attempt->account) {
        // An expired token: refresh it once and send the request again.
        attempt->retried = true;
        VQUserAccountManager::sharedInstance()->refresh(
            attempt->account->credentials(),
            [self = shared_from_this(), attempt, data = errorBody(), response](const VQAuthResult& result) {
                if (!result) {
                    // A failed refresh reports the original 401 and its body, not the refresh's
                    // own error.
                    attempt->fail(RestClientError{RestClientError::RequestFailed{httpError(401, data), response}});
                    return;
                }
                attempt->account = result.value().userAccount;
                // perform() prepares the request again, so the retry carries the refreshed token.
                self->perform(attempt);
            });
        return true;
    }
    if (status >= 400) {
        return std::unexpected(RestClientError{RestClientError::RequestFailed{httpError(status, errorBody()), response}});
    }
    return false;
}

void VQRestAPI::perform(const std::shared_ptr<Attempt>& attempt) {
    auto prepared = prepare(*attempt);
    if (!prepared) {
        // Failures are delivered on the session's queue, so a completion never runs inside send()
        // or download() and always runs where network completions do.
        session_->delegateQueue()->async([attempt, error = std::move(prepared.error())] { attempt->fail(error); });
        return;
    }
    auto self = shared_from_this();
    // A task that ends with neither an answer nor an error is reported as badServerResponse.
    auto transportFailure = [](const std::optional<Error>& error) {
        return RestClientError{
            RestClientError::RequestFailed{error.value_or(makeURLError(URLError::badServerResponse)), std::nullopt}};
    };
    const bool isGet = attempt->request.method == VQRestMethod::GET;

    if (attempt->destination) {
        auto http = prepared->http;
        attempt->run(session_->downloadTask(
            std::move(http), *attempt->destination,
            [self, attempt, prepared = *prepared, transportFailure, isGet](
                std::optional<std::filesystem::path> file, std::optional<HttpResponse> response,
                std::optional<Error> error) {
                if (error || !response || !file) {
                    attempt->fail(transportFailure(error));
                    return;
                }
                std::error_code sizeError;
                const auto size = std::filesystem::file_size(*file, sizeError);
                const auto verdict = self->judge(attempt, prepared, *response, [&] { return fileHead(*file); });
                // Success needs an accepted answer and, for a GET, a non-empty file; a file whose
                // size cannot be read counts as non-empty.
                if (verdict && !*verdict && !(isGet && !sizeError && size == 0)) {
                    attempt->downloadCompletion(RestDownload{std::move(*file), std::move(*response)});
                    return;
                }
                std::error_code ignored;
                // Every other outcome deletes the file, including a started retry, whose new task
                // will complete the attempt instead.
                std::filesystem::remove(*file, ignored);
                if (!verdict) {
                    attempt->fail(verdict.error());
                } else if (!*verdict) {
                    attempt->fail(RestClientError{RestClientError::ApiResponseIsEmpty{}});
                }
            }));
        return;
    }

    auto http = prepared->http;
    attempt->run(session_->dataTask(
        std::move(http), [self, attempt, prepared = *prepared, transportFailure, isGet](
                             std::optional<Data> data, std::optional<HttpResponse> response, std::optional<Error> error) {
            if (error || !response) {
                attempt->fail(transportFailure(error));
                return;
            }
            const auto verdict = self->judge(attempt, prepared, *response, [&] { return data.value_or(Data{}); });
            if (!verdict) {
                attempt->fail(verdict.error());
                return;
            }
            // A retry has started; its own task completes the attempt.
            if (*verdict) return;
            Data body = data.value_or(Data{});
            // Only a GET must return a body; other methods may succeed with none, as with a 204
            // answer.
            if (isGet && body.empty()) {
                attempt->fail(RestClientError{RestClientError::ApiResponseIsEmpty{}});
                return;
            }
            const auto mime = response->mimeType().value_or("");
            // Only bodies whose MIME type mentions json are checked; the parsed value is not kept,
            // so RestResponse::asJson parses again.
            if (!body.empty() && mime.find("json") != std::string::npos && !parseJson(body)) {
                attempt->fail(RestClientError{RestClientError::DecodingFailed{
                    Error(std::string(kCocoaErrorDomain), CocoaError::propertyListReadCorrupt,
                          {{std::string(kLocalizedDescriptionKey), "The data couldn't be read because it isn't in the correct format."}})}});
                return;
            }
            attempt->completion(RestResponse{std::move(body), *response});
        }));
}

} // namespace platform::veltrane
