// The HTTPS server and the route table: every request is recorded, may be
// failed on request, and goes to the first route whose pattern matches its
// path. A bare server records requests as they arrive and leaves them to
// cpp-httplib's own routing.

#include "tools/community-server/ServerImpl.hpp"

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace communityserver {

// Records each request, counts it, and looks for a failure plan to answer with. Returns true only
// when a failure was sent, so the caller must stop.
bool CommunityServer::Impl::receive(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record{req.method, req.path, params(req),
                           std::vector<std::pair<std::string, std::string>>(req.headers.begin(), req.headers.end()),
                           req.body};
    std::function<void(const RecordedRequest&)> observerCopy;
    std::optional<Failure> failure;
    {
        std::lock_guard lock(mutex);
        pruneExpired();
        ++receivedCount;
        // The log is capped: the oldest entries are dropped, and with a capacity of 0 nothing is
        // kept.
        recorded.push_back(record);
        while (recorded.size() > options.requestLogCapacity) recorded.pop_front();
        observerCopy = observer;
        // The first plan in list order whose prefix matches and that has uses left wins. A plan
        // with one use left is applied once and then erased below.
        for (auto& plan : failures) {
            if (plan.remaining > 0 && req.path.starts_with(plan.pathPrefix)) {
                --plan.remaining;
                // Copied, because the plan itself may be erased before the response is sent.
                failure = plan;
                break;
            }
        }
        std::erase_if(failures, [](const Failure& plan) { return plan.remaining <= 0; });
    }
    // Called outside the lock, so an observer that calls back into the server cannot deadlock on
    // the mutex. It runs for failed requests too.
    if (observerCopy) observerCopy(record);
    if (!failure) return false;
    sendErrors(res, failure->status, failure->errorCode, failure->message);
    return true;
}

// The routes are snapshotted under the lock, so handlers run without it and later route changes do
// not affect this request. Custom routes are tried before built-in ones, and the first route
// matching both path and method answers. If a path matched but no method did, the answer is 405;
// otherwise it is 404.
void CommunityServer::Impl::dispatch(const httplib::Request& req, httplib::Response& res) {
    if (receive(req, res)) return;
    std::vector<std::shared_ptr<const Route>> routes;
    {
        std::lock_guard lock(mutex);
        routes = customRoutes;
    }
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool pathKnown = false;
    auto tryRoute = [&](const Route& route) {
        std::smatch match;
        // regex_match anchors to the whole path. A route whose pattern matches but whose method
        // differs only marks the path as known.
        if (!std::regex_match(req.path, match, route.pattern)) return false;
        if (route.method != method) {
            pathKnown = true;
            return false;
        }
        route.handler(req, res, match);
        return true;
    };
    for (const auto& route : routes) {
        if (tryRoute(*route)) return;
    }
    for (const auto& route : builtinRoutes) {
        if (tryRoute(route)) return;
    }
    if (pathKnown) {
        sendErrors(res, 405, "METHOD_NOT_ALLOWED", "HTTP method '" + req.method + "' is not allowed here.");
    } else {
        sendErrors(res, 404, "NOT_FOUND", "The requested resource does not exist.");
    }
}

// Wraps a member handler in a lambda bound to this and keeps the pattern's source text alongside
// the compiled regex.
void CommunityServer::Impl::add(const char* method, const char* pattern,
                                void (Impl::*handler)(const httplib::Request&, httplib::Response&,
                                                      const std::smatch&)) {
    builtinRoutes.push_back({method, std::regex(pattern),
                             [this, handler](const httplib::Request& req, httplib::Response& res,
                                             const std::smatch& match) { (this->*handler)(req, res, match); },
                             pattern});
}

// Registers a route with httplib's own router and passes req.matches through as the match. Methods
// other than the six listed are not installed.
void CommunityServer::Impl::installOnHttpServer(const std::shared_ptr<const Route>& route) {
    auto handler = [route](const httplib::Request& req, httplib::Response& res) {
        route->handler(req, res, req.matches);
    };
    const auto& pattern = route->source;
    if (route->method == "GET") server->Get(pattern, handler);
    else if (route->method == "POST") server->Post(pattern, handler);
    else if (route->method == "PUT") server->Put(pattern, handler);
    else if (route->method == "PATCH") server->Patch(pattern, handler);
    else if (route->method == "DELETE") server->Delete(pattern, handler);
    else if (route->method == "OPTIONS") server->Options(pattern, handler);
}

// For "/c/vapi/data/v58.0/records", the lazy prefix gives match[1] = "/c" and match[2] =
// "/v58.0/records". "/s(/.*)?" matches "/s" and "/s/x" but not "/sx".
void CommunityServer::Impl::installBuiltinRoutes() {
    add("GET", R"((.*)/vapi/oauth2/authorize/login)", &Impl::handleLogin);
    add("POST", R"((.*)/vapi/oauth2/authorize/login)", &Impl::handleLogin);
    add("GET", R"((.*)/vapi/oauth2/authorize/cancel)", &Impl::handleCancel);
    add("GET", R"((.*)/vapi/oauth2/authorize)", &Impl::handleAuthorize);
    add("POST", R"((.*)/vapi/oauth2/authorize)", &Impl::handleAuthorize);
    add("POST", R"((.*)/vapi/oauth2/token)", &Impl::handleToken);
    add("POST", R"((.*)/vapi/oauth2/revoke)", &Impl::handleRevoke);
    add("GET", R"((.*)/vapi/oauth2/userinfo)", &Impl::handleUserInfo);
    add("GET", R"((.*)/vapi/identity/auth-configuration)", &Impl::handleAuthConfiguration);
    add("GET", R"((.*)/vapi/identity/([^/]+)/([^/]+))", &Impl::handleIdentity);
    add("GET", R"((.*)/gate/entry\.vx)", &Impl::handleFrontDoor);
    add("GET", R"((.*)/gate/logout\.vx)", &Impl::handleLogout);
    add("GET", R"((.*)/sso/saml)", &Impl::handleSingleSignOn);
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        add(method, R"((.*?)/vapi/data(/.*)?)", &Impl::handleRest);
    }
    add("GET", R"(/)", &Impl::handleRoot);
    add("GET", R"(/s(/.*)?)", &Impl::handlePage);
    add("GET", R"(/lookup)", &Impl::handleStoreLookup);
    add("POST", R"(/logs)", &Impl::handleIngestion);
    add("POST", R"(/device/v1/registration)", &Impl::handleMarketingRegistration);
}

// Every method is registered with ".*", so httplib passes each request to dispatch, which does the
// routing itself. A handler that throws is answered with a 500 error list.
void CommunityServer::installCommunityHandlers(httplib::SSLServer& server) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->dispatch(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendErrors(res, 500, "UNKNOWN_EXCEPTION", "An unexpected error occurred.");
    });
    // Answers the server gives before any handler runs get an error list too.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A response that already has a body is left as it is; only empty answers are filled in.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413) {
            sendErrors(res, 413, "REQUEST_TOO_LARGE", "The request body is larger than the server accepts.");
        } else {
            sendErrors(res, res.status, "BAD_REQUEST", "The server could not read the request.");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

// Does nothing if the server is already running. It makes the certificate for hostName and the
// extra DNS names, loads state in community mode, configures and binds the server, starts the
// accept thread and waits up to ten seconds for it to run.
void CommunityServer::start() {
    if (impl_->server) return;
    auto& impl = *impl_;
    std::filesystem::path folder = impl.options.dataFolder;
    if (folder.empty()) {
        // mkdtemp replaces the XXXXXX in place, which is why the writable string buffer is passed.
        std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-community-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder for the server certificate");
        }
        // Recorded so that stop() deletes the folder together with the certificate inside it.
        impl.temporaryFolder = pattern;
        folder = pattern;
    }
    std::vector<std::string> names = {impl.options.hostName};
    names.insert(names.end(), impl.options.extraDnsNames.begin(), impl.options.extraDnsNames.end());
    impl.certificate = ServerCertificate::make(folder, names);
    if (impl.options.community) {
        // After configure(): the read notifications it keeps are the users'.
        std::lock_guard lock(impl.mutex);
        impl.loadState();
        impl.countIngestedBefore();
    }

    auto server = std::make_unique<httplib::SSLServer>(impl.certificate->certificateFile().c_str(),
                                                       impl.certificate->privateKeyFile().c_str());
    if (!server->is_valid()) throw std::runtime_error("the community server rejected its certificate");
    // Clamped, so a setting of 0 still allows one request per connection.
    server->set_keep_alive_max_count(std::max<std::size_t>(impl.options.keepAliveRequests, 1));
    // An answer's head and body leave in separate writes: without this, a
    // kept-alive connection would hold the body back for the client's
    // delayed acknowledgement.
    server->set_tcp_nodelay(true);
    // A connection holds a pool thread from its TLS handshake to its answer,
    // at most the read time-out when the client says nothing. Enough threads
    // that a few dozen silent sockets leave others answered at once.
    const auto threads = std::max<std::size_t>(impl.options.connectionThreads, 1);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Longer bodies are refused with 413 before they are read into memory.
    server->set_payload_max_length(impl.options.maxRequestBodyBytes);
    if (impl.options.community) {
        installCommunityHandlers(*server);
    } else {
        // Recorded as they arrive, before the body is read; the handlers added
        // to httpServer() answer.
        server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
            return impl.receive(req, res) ? httplib::Server::HandlerResponse::Handled
                                          : httplib::Server::HandlerResponse::Unhandled;
        });
    }
    // cpp-httplib listens with a backlog of five: a burst of connections past
    // it would wait a second for the clients' retry. Deepen it once bound.
    auto listenSocket = std::make_shared<socket_t>(INVALID_SOCKET);
    // Runs when the listening socket is created; the default options are kept, and the socket is
    // stored so listen can be called on it again.
    server->set_socket_options([listenSocket](socket_t sock) {
        httplib::default_socket_options(sock);
        *listenSocket = sock;
    });
    // Port 0 asks for any free port and uses the one chosen; a fixed port that fails to bind
    // becomes -1.
    int port = impl.options.port == 0 ? server->bind_to_any_port(impl.options.bindAddress)
                                      : (server->bind_to_port(impl.options.bindAddress, impl.options.port)
                                             ? impl.options.port
                                             : -1);
    if (port <= 0) throw std::runtime_error("the community server cannot listen on " + impl.options.bindAddress);
    if (*listenSocket != INVALID_SOCKET) ::listen(*listenSocket, SOMAXCONN);
    impl.port = port;
    {
        std::lock_guard lock(impl.mutex);
        // In bare mode, each custom route is handed to httplib here under the lock that guards
        // customRoutes, once server is set.
        impl.server = std::move(server);
        if (!impl.options.community) {
            for (const auto& route : impl.customRoutes) impl.installOnHttpServer(route);
        }
    }
    // The lambda captures impl by reference and runs the accept loop until stop() ends it.
    impl.thread = std::thread([&impl] { impl.server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl.server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // On timeout, stop() joins the thread and removes any temporary folder before the error is
    // thrown.
    if (!impl.server->is_running()) {
        stop();
        throw std::runtime_error("the community server did not start");
    }
}

// Safe to call when the server never started. The server is stopped and its thread joined before
// it is reset. The certificate is dropped only when it sits in a temporary folder, and errors
// while removing that folder are ignored.
void CommunityServer::stop() {
    auto& impl = *impl_;
    if (impl.server) {
        impl.server->stop();
        if (impl.thread.joinable()) impl.thread.join();
        std::lock_guard lock(impl.mutex);
        impl.server.reset();
    }
    if (!impl.temporaryFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(impl.temporaryFolder, ignored);
        impl.temporaryFolder.clear();
        impl.certificate.reset();
    }
}

} // namespace communityserver
