// The public face of the community server: construction and the calls tests
// and the program make to set it up and look into it. Handlers live in
// Routing.cpp, OAuth.cpp, Pages.cpp and Rest.cpp.

#include "tools/community-server/CommunityServer.hpp"

#include "tools/community-server/ServerImpl.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace communityserver {

// Walks the headers in their stored order and returns the value of the first one whose name
// matches, ignoring case. Later headers with the same name are never reached, and no match gives
// an empty optional.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

// Unlike header(), this compares names exactly, with case. A repeated query or form parameter
// yields its first value.
std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// All state lives in Impl, which takes the options. Nothing listens until start().
CommunityServer::CommunityServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stopping here joins the server's threads before impl_ is destroyed, so no handler can still
// reach the state being torn down.
CommunityServer::~CommunityServer() { stop(); }

// Before start() there is no server object, so this is false without asking the HTTP library.
bool CommunityServer::isRunning() const { return impl_->server && impl_->server->is_running(); }
int CommunityServer::port() const { return impl_->port; }
const std::string& CommunityServer::hostName() const { return impl_->options.hostName; }
std::string CommunityServer::baseUrl() const {
    return "https://" + impl_->options.hostName + ":" + std::to_string(impl_->port);
}
std::filesystem::path CommunityServer::caFile() const {
    // Before a certificate exists this returns an empty path rather than throwing, unlike
    // certificate().
    return impl_->certificate ? impl_->certificate->caFile() : std::filesystem::path();
}

// The custom attributes keep the order they are listed in, because the field is an ordered_json
// object.
User CommunityServer::defaultUser() {
    User user;
    user.username = "alice@example.test";
    user.password = "alice-password";
    user.userId = "0US000000000001AAA";
    user.orgId = "0OR000000000001AAA";
    user.email = "alice@example.test";
    user.displayName = "Alice Example";
    user.contactId = "093000000000001AAA";
    user.customAttributes = {{"ENABLE_BIOMETRICS_UNLOCK", "FALSE"}, {"REQUIRE_BIOMETRICS_AFTER", "15"}};
    return user;
}

// When the user name already exists, only entry->user is replaced, so that user's stored
// notifications survive. A new user starts with an empty notification list.
void CommunityServer::addUser(User user) {
    std::lock_guard lock(impl_->mutex);
    if (auto* entry = impl_->userByName(user.username)) {
        entry->user = std::move(user);
        return;
    }
    impl_->users.push_back({std::move(user), {}});
}

bool CommunityServer::removeUser(const std::string& username) {
    std::lock_guard lock(impl_->mutex);
    // Names are compared ignoring case. The result is true if at least one entry was erased, and
    // an erased user's notifications go with it.
    return std::erase_if(impl_->users, [&](const auto& entry) { return equalsIgnoringCase(entry.user.username, username); }) > 0;
}

// The users are copied out under the lock, so callers get a snapshot that server threads cannot
// change afterwards.
std::vector<User> CommunityServer::users() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<User> result;
    for (const auto& entry : impl_->users) result.push_back(entry.user);
    return result;
}

void CommunityServer::registerClient(const std::string& clientId, std::vector<std::string> redirectUris) {
    std::lock_guard lock(impl_->mutex);
    // Indexing with [] replaces an existing client's redirect list whole, rather than merging into
    // it.
    impl_->clients[clientId] = std::move(redirectUris);
}

void CommunityServer::setAccessTokenLifetime(double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->accessTokenLifetime = seconds;
}

void CommunityServer::setRefreshTokenLifetime(double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->refreshTokenLifetime = seconds;
}

void CommunityServer::setAuthorizationCodeLifetime(double seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->codeLifetime = seconds;
}

void CommunityServer::setClock(std::function<double()> now) {
    std::lock_guard lock(impl_->mutex);
    impl_->clock = std::move(now);
}

// Each expiry is clamped with min, so a token that already expired keeps its earlier time. For
// example, expiresAt 9000 with now 1000 becomes 1000, while 500 stays 500. The change is then
// saved.
void CommunityServer::expireAccessTokens() {
    std::lock_guard lock(impl_->mutex);
    const double time = impl_->now();
    for (auto& [token, info] : impl_->accessTokens) info.expiresAt = std::min(info.expiresAt, time);
    impl_->saveState();
}

// The tokens are flagged instead of erased, so they stay listed by issuedTokens() and in the saved
// state.
void CommunityServer::revokeRefreshTokens() {
    std::lock_guard lock(impl_->mutex);
    for (auto& [token, info] : impl_->refreshTokens) info.revoked = true;
    impl_->saveState();
}

bool CommunityServer::isAccessTokenValid(const std::string& token) const {
    std::lock_guard lock(impl_->mutex);
    // A token counts as valid exactly when userForToken() maps it to a user.
    return impl_->userForToken(token) != nullptr;
}

std::vector<std::string> CommunityServer::issuedTokens() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->issued.begin(), impl_->issued.end()};
}

std::vector<std::filesystem::path> CommunityServer::filesHoldingTokens(const std::filesystem::path& folder) const {
    // Each token gives three search strings: as issued, percent-encoded once, and encoded again,
    // the last matching what a doubly decoded "sid" carries.
    std::vector<std::string> needles;
    // issuedTokens() takes the lock itself, so no lock is held while files are read below.
    for (const auto& token : issuedTokens()) {
        const auto once = percentEncoded(token);
        needles.push_back(token);
        needles.push_back(once);
        needles.push_back(percentEncoded(once));
    }
    std::vector<std::filesystem::path> files;
    // The error_code overloads mean a missing or unreadable folder yields an empty list instead of
    // an exception.
    std::error_code error;
    if (std::filesystem::is_regular_file(folder, error)) {
        files.push_back(folder);
    } else if (std::filesystem::is_directory(folder, error)) {
        // The walk stops at the first error, and files found up to then are still searched.
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) files.push_back(it->path());
        }
    }
    // Sorting gives callers a stable order, independent of directory iteration.
    std::sort(files.begin(), files.end());
    // Each file is read whole, in binary, and kept only if it contains some search string. A file
    // that cannot be opened reads as empty and is dropped.
    std::erase_if(files, [&needles](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::none_of(needles.begin(), needles.end(),
                            [&text](const std::string& needle) { return text.find(needle) != std::string::npos; });
    });
    return files;
}

std::optional<std::string> CommunityServer::issueAuthorizationCode(const std::string& username,
                                                                   const std::string& clientId,
                                                                   const std::string& redirectUri,
                                                                   const std::string& codeChallenge) {
    std::lock_guard lock(impl_->mutex);
    auto* entry = impl_->userByName(username);
    // An unknown user, or a client and redirect URI pair that is not allowed, both give an empty
    // optional, with nothing issued.
    if (!entry || !impl_->clientAllowed(clientId, redirectUri)) return std::nullopt;
    return impl_->issueCode(*entry, clientId, redirectUri, codeChallenge, {});
}

void CommunityServer::failNextRequests(int count, int status, std::string errorCode, std::string message,
                                       std::string pathPrefix) {
    // A zero or negative count returns before taking the lock, so it queues nothing.
    if (count <= 0) return;
    std::lock_guard lock(impl_->mutex);
    impl_->failures.push_back({count, status, std::move(errorCode), std::move(message), std::move(pathPrefix)});
}

void CommunityServer::setPage(const std::string& path, Page page) {
    std::lock_guard lock(impl_->mutex);
    // The path is normalized first, so "/s" and "/s/" land on the same key.
    impl_->pages[normalizedPagePath(path)] = std::move(page);
}

void CommunityServer::putRecord(const std::string& type, const std::string& id, nlohmann::json fields,
                                bool guestReadable) {
    // A fields value that is not an object is discarded and replaced by an empty object. The
    // default "Id" is added before locking, because it touches only the local copy.
    if (!fields.is_object()) fields = Json::object();
    if (!fields.contains("Id")) fields["Id"] = id;
    std::lock_guard lock(impl_->mutex);
    // An existing record of this type and id gets its fields and guest flag replaced, while its
    // stored contents are kept.
    auto& record = impl_->records[{type, id}];
    record.fields = std::move(fields);
    record.guestReadable = guestReadable;
}

void CommunityServer::putRecordContent(const std::string& type, const std::string& id, const std::string& field,
                                       std::string bytes, std::string contentType, bool guestReadable) {
    std::lock_guard lock(impl_->mutex);
    // Indexing creates the record if it is absent, with "Id" set. An existing record keeps its
    // fields, and only this one field's content is replaced.
    auto& record = impl_->records[{type, id}];
    if (!record.fields.contains("Id")) record.fields["Id"] = id;
    record.contents[field] = {std::move(bytes), std::move(contentType), guestReadable};
}

void CommunityServer::addNotification(const std::string& userId, UserNotification notification) {
    std::lock_guard lock(impl_->mutex);
    // An unknown user id is ignored silently.
    if (auto* entry = impl_->userById(userId)) entry->notifications.push_back(std::move(notification));
}

std::vector<UserNotification> CommunityServer::notifications(const std::string& userId) const {
    std::lock_guard lock(impl_->mutex);
    auto* entry = impl_->userById(userId);
    // The list is returned as a copy, and an unknown user id gives an empty list.
    return entry ? entry->notifications : std::vector<UserNotification>{};
}

void CommunityServer::setAuthConfiguration(nlohmann::json configuration) {
    std::lock_guard lock(impl_->mutex);
    impl_->authConfiguration = std::move(configuration);
    // Setting a configuration also undoes an earlier disableAuthConfiguration().
    impl_->authConfigurationEnabled = true;
}

void CommunityServer::setFrontDoorRefusalStatus(std::optional<int> status) {
    std::lock_guard lock(impl_->mutex);
    // Passing nullopt restores the default redirect to the login page.
    impl_->frontDoorRefusalStatus = status;
}

void CommunityServer::setAccessTokenPrefix(std::string prefix) {
    std::lock_guard lock(impl_->mutex);
    impl_->accessTokenPrefix = std::move(prefix);
}

void CommunityServer::disableAuthConfiguration() {
    std::lock_guard lock(impl_->mutex);
    impl_->authConfigurationEnabled = false;
}

void CommunityServer::addRoute(const std::string& method, const std::string& pattern, RouteHandler handler) {
    // The regex is compiled before locking, so a bad pattern throws std::regex_error with nothing
    // changed. The route is always kept, but it is installed on the HTTP server directly only when
    // the server is bare and running.
    auto route =
        std::make_shared<const Impl::Route>(Impl::Route{method, std::regex(pattern), std::move(handler), pattern});
    std::lock_guard lock(impl_->mutex);
    impl_->customRoutes.push_back(route);
    if (!impl_->options.community && impl_->server) impl_->installOnHttpServer(route);
}

httplib::SSLServer& CommunityServer::httpServer() {
    // This checks only that a server object exists, which start() creates.
    if (!impl_->server) throw std::logic_error("the community server is not running");
    return *impl_->server;
}

const ServerCertificate& CommunityServer::certificate() const {
    if (!impl_->certificate) throw std::logic_error("the community server has no certificate before start()");
    return *impl_->certificate;
}

std::vector<RecordedRequest> CommunityServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // The ring is copied oldest first into a vector.
    return {impl_->recorded.begin(), impl_->recorded.end()};
}

std::size_t CommunityServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    // The count is kept apart from the ring, so it keeps growing past requestLogCapacity.
    return impl_->receivedCount;
}

void CommunityServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    // Both the ring and the counter are reset together, so requestCount() restarts at zero.
    impl_->recorded.clear();
    impl_->receivedCount = 0;
}

void CommunityServer::setRequestObserver(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard lock(impl_->mutex);
    // The observer is replaced under the mutex, so a server thread never sees it half assigned.
    impl_->observer = std::move(observer);
}

} // namespace communityserver
