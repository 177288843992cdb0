/*
 * Runs each hop of a task, meaning one request and the answer to it, on the network thread.
 * startHop validates the request and refuses it when offline, unsupported or unmapped. Otherwise
 * it resets the task's Transfer, makes a new libcurl easy handle, has configure set it up, records
 * it in active_ and adds it to the multi handle. While the hop runs, libcurl calls onHeader,
 * onBody and onProgress with the Transfer as their user pointer. Those callbacks collect fields,
 * cookies and the body (into memory or a download file) and update lastActivity for the idle
 * timeout. hopFinished finds the task by handle, maps the libcurl result to a URL error, or builds
 * the response and either redirects or delivers it.
 */
#include "Platform/Foundation/HttpEngine.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/HttpText.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

using namespace httpengine;
using namespace httptext;

namespace {

// Sent only when neither the request nor the session's additional headers name a User-Agent.
constexpr std::string_view kDefaultUserAgent = "Vellicor";

// Maps libcurl results onto URLError codes; any code not listed becomes unknown. For example,
// CURLE_SSL_CACERT_BADFILE, which an unreadable setCAFile path produces, reports
// secureConnectionFailed.
long urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::unsupportedURL;
    case CURLE_URL_MALFORMAT: return URLError::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLError::cannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLError::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return URLError::timedOut;
    case CURLE_PEER_FAILED_VERIFICATION: return URLError::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return URLError::secureConnectionFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return URLError::badServerResponse;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return URLError::networkConnectionLost;
    case CURLE_BAD_CONTENT_ENCODING: return URLError::cannotDecodeContentData;
    case CURLE_TOO_MANY_REDIRECTS: return URLError::httpTooManyRedirects;
    default: return URLError::unknown;
    }
}

bool isRedirectStatus(long status) {
    // 300 and 304 are not in this set, so they complete as ordinary answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// A URL error with a description of its own (for the download codes).
Error downloadError(long code, const HttpRequest& request) {
    // Builds the usual transfer error, then replaces its localized description for the three
    // download codes. Other codes keep transferError's text.
    auto error = transferError(code, request);
    auto& description = error.userInfo[std::string(kLocalizedDescriptionKey)];
    switch (code) {
    case URLError::dataLengthExceedsMaximum: description = "resource exceeds maximum size"; break;
    case URLError::cannotCreateFile: description = "cannot create file"; break;
    case URLError::cannotWriteToFile: description = "cannot write file"; break;
    default: break;
    }
    return error;
}

/// When only mapped hosts are reached: the console's line on why the
/// request to `url` (http or https, with a host) is not sent, or none when
/// a mapping names its "host:port".
std::optional<std::string> unmappedHost(const Url& url, std::string_view scheme) {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    if (!settings.mappedHostsOnly) {
        return std::nullopt;
    }
    // A host that contains a colon (an IPv6 literal) is bracketed to match the "host:port" key
    // form. For example, ::1 over http with no port gives "[::1]:80".
    auto host = lowercased(url.host().value_or(""));
    if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    const auto hostAndPort = host + ":" + std::to_string(url.port().value_or(scheme == "https" ? 443 : 80));
    for (const auto& entry : settings.hostMappings) {
        // Compared case-insensitively with each mapping's `from` key.
        if (equalsIgnoringCase(entry.first, hostAndPort)) {
            return std::nullopt;
        }
    }
    return "HttpSession: no server of this run answers " + hostAndPort + "; its name is not looked up";
}

} // namespace

// Starts by dropping any file from an earlier hop, so each redirect's body begins a new file.
// mkostemp replaces the six X's with a unique name and creates the file exclusively. O_CLOEXEC
// keeps the descriptor out of child processes.
bool HttpDataTask::Transfer::openFile(const HttpDownloadDestination& destination) {
    discardFile();
    auto pattern = (destination.directory / (std::string(kPartialDownloadPrefix) + "XXXXXX")).string();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    file = ::fdopen(descriptor, "wb");
    // Closes the descriptor and removes the empty file mkostemp created, so a failed open leaves
    // nothing behind.
    if (file == nullptr) {
        ::close(descriptor);
        std::error_code ignored;
        std::filesystem::remove(pattern, ignored);
        return false;
    }
    // pattern now holds the generated name. The byte count and the failure state start over for
    // this hop.
    filePath = pattern;
    maximumBytes = destination.maximumBytes;
    fileBytes = 0;
    fileFailure.reset();
    return true;
}

std::optional<std::filesystem::path> HttpDataTask::Transfer::takeFile() {
    if (file == nullptr) {
        return std::nullopt;
    }
    // fclose flushes buffered bytes, so a failed close means the body is incomplete; the file is
    // removed and no path is returned.
    const bool written = std::fclose(file) == 0;
    file = nullptr;
    if (!written) {
        discardFile();
        return std::nullopt;
    }
    // Leaves filePath empty, so a later discardFile does not delete the file the caller now owns.
    return std::exchange(filePath, {});
}

void HttpDataTask::Transfer::discardFile() {
    // Can be called again at any time; once the file is closed and the path cleared, there is
    // nothing left to do.
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!filePath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(filePath, ignored);
        filePath.clear();
    }
}

void HttpEngine::startHop(const std::shared_ptr<HttpDataTask>& task) {
    auto request = task->currentRequest();
    auto fail = [&](long code) { deliver(task, std::nullopt, std::nullopt, transferError(code, request)); };
    // Checked in this order: offline, URL, scheme, host and method, mapping. Each refusal delivers
    // at once, and none of them makes a handle.
    if (Reachability::isOffline()) {
        return fail(URLError::notConnectedToInternet);
    }
    if (!request.url) {
        return fail(URLError::unsupportedURL);
    }
    auto url = request.url->absoluteURL();
    auto scheme = lowercased(url.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") {
        return fail(URLError::unsupportedURL);
    }
    // A method that is not a token, such as one containing a space, is reported as badURL.
    if (url.host().value_or("").empty() || !isToken(request.httpMethod)) {
        return fail(URLError::badURL);
    }
    if (const auto refusal = unmappedHost(url, scheme)) {
        Console::log(*refusal);
        deliver(task, std::nullopt, std::nullopt, transferError(URLError::cannotFindHost, request, *refusal));
        return;
    }

    auto& transfer = *task->transfer_;
    // Each hop gets a fresh easy handle. Releasing first keeps a redirect's hop from carrying the
    // previous hop's handle.
    transfer.releaseHandle(multi_);
    transfer.easy = curl_easy_init();
    if (transfer.easy == nullptr) {
        return fail(URLError::unknown);
    }
    transfer.hopUrl = url;
    transfer.body.clear();
    transfer.responseFields.clear();
    transfer.setsCookies = false;
    // Resetting lastActivity here starts the idle clock when the hop starts, not when the task was
    // resumed.
    transfer.lastActivity = SteadyClock::now();
    // A timeout of zero or less, NaN or infinity falls back to kDefaultTimeout. For example, 0
    // becomes kDefaultTimeout.
    transfer.timeout = (request.timeoutInterval > 0 && std::isfinite(request.timeoutInterval))
                           ? request.timeoutInterval
                           : kDefaultTimeout;
    transfer.lastDownloaded = 0;
    transfer.lastUploaded = 0;
    transfer.errorText.fill('\0');
    // The handle is released before delivering, so a task that failed to open its file is left
    // with no handle.
    if (task->destination_ && !transfer.openFile(*task->destination_)) {
        transfer.releaseHandle(multi_);
        deliver(task, std::nullopt, std::nullopt, downloadError(URLError::cannotCreateFile, request));
        return;
    }
    if (!task->destination_) {
        // Data tasks take their limit from the session. fileFailure is reset here because only
        // openFile resets it for downloads.
        transfer.maximumBytes = task->session_->configuration().maximumBodyBytes;
        transfer.fileFailure.reset();
    }
    configure(*task, transfer, request, url);
    // Recorded in active_ before the handle reaches the multi handle, so hopFinished can always
    // find the task for it.
    active_.emplace(transfer.easy, task);
    curl_multi_add_handle(multi_, transfer.easy);
}

std::shared_ptr<HttpCookieStorage> HttpEngine::cookieStorage(const HttpDataTask& task, const HttpRequest& request) {
    const auto& configuration = task.session_->configuration();
    // Null when either the session or the request turns cookies off. Otherwise the result is the
    // configured jar, or the shared one when none is configured.
    if (!configuration.httpShouldSetCookies || !request.httpShouldHandleCookies) return nullptr;
    return configuration.httpCookieStorage ? configuration.httpCookieStorage : HttpCookieStorage::shared();
}

void HttpEngine::configure(HttpDataTask& task, HttpDataTask::Transfer& transfer, const HttpRequest& request, const Url& url) {
    CURL* easy = transfer.easy;
    auto urlText = url.absoluteString();
    curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl's own redirect following is off, so each redirect comes back through hopFinished and
    // the delegate as a new hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string makes libcurl advertise and decode every content encoding it supports.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl writes into this buffer until the handle is released, and the buffer lives in the
    // Transfer.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpEngine::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpEngine::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpEngine::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    // The transfer-info callback is called only while progress is enabled.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Refused at once when the server announces a longer body (a HEAD answer
    // announces the length of a body it does not send).
    if (request.httpMethod != "HEAD") {
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maximumBytes));
    }

    const auto& method = request.httpMethod;
    bool sendsBody = false;
    // HEAD sends no body and reads none. Other methods send a body when one is present, and POST
    // always sends one, empty if need be. A custom verb is set for everything except a POST with a
    // body. For example, PUT with a body gets post fields plus "PUT", and DELETE without a body
    // gets only "DELETE". COPYPOSTFIELDS copies the bytes, so the request need not outlive the
    // hop.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.httpBody || method == "POST") {
            static const Data empty;
            const Data& body = request.httpBody ? *request.httpBody : empty;
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
            sendsBody = true;
        }
        if (method != "POST" || !sendsBody) {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }

    // Starts from the request's own fields. A session header is added only when the request lacks
    // that name. For example, a session Authorization is dropped on a redirect to another host.
    auto headers = request.allHTTPHeaderFields;
    // The session's own credentials go only to the origin the task was made for.
    const auto& original = task.originalRequest().url;
    const bool atOriginalOrigin = original && isSameOrigin(original->absoluteURL(), url);
    for (const auto& [name, value] : task.session_->configuration().httpAdditionalHeaders.fields()) {
        bool isCredential = std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(),
                                        [&](std::string_view field) { return equalsIgnoringCase(field, name); });
        if (!request.allHTTPHeaderFields.contains(name) && (atOriginalOrigin || !isCredential)) {
            headers.addValue(value, name);
        }
    }
    if (!headers.contains("User-Agent")) {
        headers.addValue(std::string(kDefaultUserAgent), "User-Agent");
    }
    if (!headers.contains("Expect")) {
        headers.addValue("", "Expect"); // no "100-continue" round trip before a body
    }
    for (const auto& [name, value] : headers.fields()) {
        // Fields with a non-token name or an unsafe value are silently left out.
        if (!isToken(name) || !isSafeHeaderValue(value)) {
            continue;
        }
        // libcurl's syntax: "Name;" sends the field with an empty value, and "Expect:" removes the
        // Expect field libcurl would otherwise add.
        auto line = value.empty() ? (equalsIgnoringCase(name, "Expect") ? name + ":" : name + ";")
                                  : name + ": " + value;
        transfer.requestHeaders = curl_slist_append(transfer.requestHeaders, line.c_str());
    }
    // The list lives in the Transfer, so it stays valid for as long as the handle uses it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.requestHeaders);

    // The hop's own cookie engine, holding the cookies of its host: it picks
    // those it sends and parses what the answer sets (HttpCookieStorage).
    if (auto storage = cookieStorage(task, request)) {
        // An empty file name enables libcurl's cookie engine without reading any file.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        transfer.cookies = storage->handTo(easy, url.host().value_or(""));
        transfer.cookieJar = std::move(storage);
    }

    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    for (const auto& [from, to] : settings.hostMappings) {
        // Each mapping becomes a connect-to entry of the form "from:to", that is
        // "host:port:host:port".
        transfer.connectTo = curl_slist_append(transfer.connectTo, (from + ":" + to).c_str());
    }
    if (transfer.connectTo != nullptr) {
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer.connectTo);
    }
    if (settings.caFile) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile->c_str());
    }
}

// Any return other than `length` aborts the transfer; the reason is kept in fileFailure for
// hopFinished. The limit is checked by subtraction because the stored count never exceeds
// maximumBytes, so the check cannot overflow. For example, with a limit of 10, 8 bytes stored and
// a 3-byte chunk, 3 > 2 fails.
std::size_t HttpEngine::onBody(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpDataTask::Transfer*>(user);
    auto length = size * count;
    transfer.lastActivity = SteadyClock::now();
    if (transfer.file != nullptr) {
        // Anything but `length` makes libcurl end the transfer.
        if (length > transfer.maximumBytes - transfer.fileBytes) {
            transfer.fileFailure = URLError::dataLengthExceedsMaximum;
            return 0;
        }
        if (std::fwrite(bytes, 1, length, transfer.file) != length) {
            transfer.fileFailure = URLError::cannotWriteToFile;
            return 0;
        }
        transfer.fileBytes += length;
        return length;
    }
    if (length > transfer.maximumBytes - transfer.body.size()) {
        transfer.fileFailure = URLError::dataLengthExceedsMaximum;
        return 0;
    }
    transfer.body.insert(transfer.body.end(), reinterpret_cast<std::uint8_t*>(bytes),
                         reinterpret_cast<std::uint8_t*>(bytes) + length);
    transfer.lastActivity = SteadyClock::now();
    return length;
}

std::size_t HttpEngine::onHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
    // Called once per header line, including the status line and the blank line that ends each
    // response.
    auto& transfer = *static_cast<HttpDataTask::Transfer*>(user);
    auto length = size * count;
    transfer.lastActivity = SteadyClock::now();
    std::string_view line(bytes, length);
    if (line.starts_with("HTTP/")) {
        // Starting over at each status line keeps only the last response's fields.
        transfer.responseFields.clear(); // a new response (after 100 Continue, say)
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        // The end of a response's header: libcurl has parsed its cookies.
        takeCookies(transfer);
        return length;
    }
    auto& fields = transfer.responseFields;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A folded continuation of the previous field.
        auto continuation = trimmed(line);
        if (!continuation.empty() && !fields.empty()) {
            fields.back().second += " ";
            fields.back().second += continuation;
        }
        return length;
    }
    auto colon = line.find(':');
    // Lines without a colon are ignored.
    if (colon == std::string_view::npos) {
        return length;
    }
    auto name = trimmed(line.substr(0, colon));
    if (!name.empty()) {
        // Latched, so takeCookies does work only when a Set-Cookie field was seen.
        transfer.setsCookies = transfer.setsCookies || equalsIgnoringCase(name, "Set-Cookie");
        fields.emplace_back(std::string(name), std::string(trimmed(line.substr(colon + 1))));
    }
    return length;
}

void HttpEngine::takeCookies(HttpDataTask::Transfer& transfer) {
    if (!transfer.setsCookies || !transfer.cookieJar || !transfer.cookies || transfer.easy == nullptr) return;
    // Cleared so that each header block's cookies are taken once.
    transfer.setsCookies = false;
    transfer.cookieJar->takeFrom(transfer.easy, *transfer.cookies);
}

int HttpEngine::onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<HttpDataTask::Transfer*>(user);
    // lastActivity moves only when a byte count changes, so a stalled connection keeps ageing
    // toward its timeout. Returning 0 lets the transfer go on.
    if (downloaded != transfer.lastDownloaded || uploaded != transfer.lastUploaded) {
        transfer.lastDownloaded = downloaded;
        transfer.lastUploaded = uploaded;
        transfer.lastActivity = SteadyClock::now();
    }
    return 0;
}

void HttpEngine::hopFinished(CURL* easy, CURLcode result) {
    auto found = active_.find(easy);
    // A handle not in active_ belongs to no task; it is only removed from the multi handle.
    if (found == active_.end()) {
        curl_multi_remove_handle(multi_, easy);
        return;
    }
    auto task = std::move(found->second);
    active_.erase(found);
    auto& transfer = *task->transfer_;
    long status = 0;
    // The status and the error text are read before the handle is released, because both depend on
    // it.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string detail(transfer.errorText.data());
    // Cookies of a header cut short are the jar's as well.
    takeCookies(transfer);
    transfer.releaseHandle(multi_);

    auto request = task->currentRequest();
    if (const auto storage = cookieStorage(*task, request); storage && transfer.hopUrl) {
        storage->transferEnded(transfer.hopUrl->host().value_or(""));
    }
    // Any failure, or a status outside 100 to 999, deletes a partial download file.
    if (result != CURLE_OK || status < 100 || status > 999 || !transfer.hopUrl) {
        transfer.discardFile();
    }
    // Checked before the libcurl result, because an abort from onBody surfaces as a write error
    // that would otherwise map to unknown. CURLE_FILESIZE_EXCEEDED comes from the announced length
    // limit set in configure.
    if (transfer.fileFailure || result == CURLE_FILESIZE_EXCEEDED) {
        deliver(task, std::nullopt, std::nullopt,
                downloadError(transfer.fileFailure.value_or(URLError::dataLengthExceedsMaximum), request));
        return;
    }
    if (result != CURLE_OK) {
        deliver(task, std::nullopt, std::nullopt,
                transferError(urlErrorCode(result), request, detail.empty() ? curl_easy_strerror(result) : detail));
        return;
    }
    if (status < 100 || status > 999 || !transfer.hopUrl) {
        deliver(task, std::nullopt, std::nullopt, transferError(URLError::badServerResponse, request));
        return;
    }
    HttpHeaders headers;
    // Fields move into the headers in arrival order.
    for (auto& [name, value] : transfer.responseFields) {
        headers.addValue(std::move(value), name);
    }
    transfer.responseFields.clear();
    HttpResponse response(*transfer.hopUrl, static_cast<int>(status), std::move(headers));
    // A redirect happens only for the five statuses with a Location that parses against the hop
    // URL. For example, 302 with "/next" targets the hop host's /next. Otherwise the 3xx completes
    // as an ordinary answer with its body.
    if (isRedirectStatus(status)) {
        if (auto location = response.value("Location")) {
            if (auto target = Url::parse(trimmed(*location), *transfer.hopUrl)) {
                redirect(task, std::move(response),
                         redirectedRequest(request, *transfer.hopUrl, target->absoluteURL(), status));
                return;
            }
        }
    }
    deliverBody(task, std::move(response));
}

} // namespace platform
