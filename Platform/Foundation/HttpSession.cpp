/*
 * Creates sessions and their tasks and holds the process-wide network settings. The factories
 * start the engine first and give each session a serial delegate queue when none is supplied. Task
 * creation runs under the session mutex, which hands out increasing identifiers, records whether
 * the session was already invalidated, and adds a weak pointer to the task list.
 * invalidateAndCancel cancels the tasks on that list. The static setters write one shared settings
 * struct under its own mutex, and the engine reads that struct when each request is sent.
 */
#include "Platform/Foundation/HttpSession.hpp"

#include "Platform/Foundation/HttpEngine.hpp"

#include <openssl/rand.h>
#include <openssl/ssl.h>

namespace platform {

using httpengine::networkSettings;

// A function-local static, built once on first use, even under concurrent first calls. Every
// setter here and every reader in the engine reaches the struct through this function and holds
// settings.mutex while doing so.
httpengine::NetworkSettings& httpengine::networkSettings() {
    static NetworkSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------
// HttpSessionDelegate, HttpSessionConfiguration

void HttpSessionDelegate::willPerformHTTPRedirection(HttpSession&, HttpDataTask&, const HttpResponse&,
                                                     HttpRequest newRequest,
                                                     std::function<void(std::optional<HttpRequest>)> completionHandler) {
    // Passes the proposed request straight back, synchronously, so the redirect is followed
    // exactly as proposed.
    completionHandler(std::move(newRequest));
}

HttpSessionConfiguration HttpSessionConfiguration::defaultConfiguration() { return HttpSessionConfiguration{}; }

HttpSessionConfiguration HttpSessionConfiguration::ephemeralConfiguration() {
    HttpSessionConfiguration configuration;
    // The only difference from the default. With it false, cookieStorage in the engine returns
    // null, so no jar is attached to any hop.
    configuration.httpShouldSetCookies = false;
    return configuration;
}

// ---------------------------------------------------------------------------
// HttpSession

HttpSession::HttpSession(HttpSessionConfiguration configuration, std::weak_ptr<HttpSessionDelegate> delegate,
                         std::shared_ptr<DispatchQueue> delegateQueue)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)),
      delegateQueue_(std::move(delegateQueue)) {}

HttpSession::~HttpSession() = default;

std::shared_ptr<HttpSession> HttpSession::shared() {
    // Built on the first call only; every later call returns the same session.
    static const auto session = create(HttpSessionConfiguration::defaultConfiguration());
    return session;
}

std::shared_ptr<HttpSession> HttpSession::ephemeral() {
    static const auto session = create(HttpSessionConfiguration::ephemeralConfiguration());
    return session;
}

std::shared_ptr<HttpSession> HttpSession::create(HttpSessionConfiguration configuration,
                                                 std::shared_ptr<HttpSessionDelegate> delegate,
                                                 std::shared_ptr<DispatchQueue> delegateQueue) {
    HttpEngine::instance(); // started before the first session, stopped after the last static one
    // Each session made without a queue gets its own serial queue, not one shared with other
    // sessions.
    if (!delegateQueue) {
        delegateQueue = DispatchQueue::makeSerial("HttpSession.delegateQueue");
    }
    // The constructor is private, so the session is created with new inside a shared_ptr. Owning
    // it this way is what lets shared_from_this work in dataTask.
    return std::shared_ptr<HttpSession>(
        new HttpSession(std::move(configuration), std::move(delegate), std::move(delegateQueue)));
}

std::shared_ptr<HttpDataTask> HttpSession::dataTask(HttpRequest request, HttpCompletion completion) {
    // Holding the lock makes the identifier increment and the read of invalidated_ one step with
    // respect to invalidation, so each task sees either the old or the new state. Identifiers
    // start at 1 and are unique within a session.
    std::lock_guard lock(mutex_);
    return track(std::shared_ptr<HttpDataTask>(new HttpDataTask(
        shared_from_this(), std::move(request), std::move(completion), nextTaskIdentifier_++, invalidated_)));
}

std::shared_ptr<HttpDataTask> HttpSession::downloadTask(HttpRequest request, HttpDownloadDestination destination,
                                                        HttpDownloadCompletion completion) {
    std::lock_guard lock(mutex_);
    return track(std::shared_ptr<HttpDataTask>(new HttpDataTask(shared_from_this(), std::move(request),
                                                                std::move(destination), std::move(completion),
                                                                nextTaskIdentifier_++, invalidated_)));
}

// Called with mutex_ held.
std::shared_ptr<HttpDataTask> HttpSession::track(std::shared_ptr<HttpDataTask> task) {
    // Expired entries are pruned on each insertion, so the list never holds more than the live
    // tasks plus the new one.
    std::erase_if(tasks_, [](const std::weak_ptr<HttpDataTask>& entry) { return entry.expired(); });
    tasks_.push_back(task);
    return task;
}

std::shared_ptr<HttpDataTask> HttpSession::dataTask(const Url& url, HttpCompletion completion) {
    return dataTask(HttpRequest(url), std::move(completion));
}

std::shared_ptr<HttpDataTask> HttpSession::send(HttpRequest request, HttpCompletion completion) {
    auto task = dataTask(std::move(request), std::move(completion));
    // Same as dataTask followed by resume on the new task.
    task->resume();
    return task;
}

void HttpSession::invalidateAndCancel() {
    std::vector<std::weak_ptr<HttpDataTask>> tasks;
    {
        // The list is swapped out under the lock, and the tasks are cancelled after the lock is
        // released, so mutex_ is not held while task code runs. Tasks created after this point
        // carry madeInvalidated.
        std::lock_guard lock(mutex_);
        invalidated_ = true;
        tasks.swap(tasks_);
    }
    for (const auto& entry : tasks) {
        // Tasks already destroyed fail to lock and are skipped.
        if (auto task = entry.lock()) {
            task->cancel();
        }
    }
}

void HttpSession::finishTasksAndInvalidate() {
    std::lock_guard lock(mutex_);
    // Only sets the flag. Existing tasks stay on the list and keep running.
    invalidated_ = true;
}

bool HttpSession::isInvalidated() const {
    std::lock_guard lock(mutex_);
    return invalidated_;
}

void HttpSession::forget(const HttpDataTask* task) {
    std::lock_guard lock(mutex_);
    // Matches by address, so the caller needs no shared_ptr. Expired entries are removed in the
    // same pass.
    std::erase_if(tasks_, [task](const std::weak_ptr<HttpDataTask>& entry) {
        auto locked = entry.lock();
        return !locked || locked.get() == task;
    });
}

void HttpSession::setHostMapping(std::string_view from, std::string_view to) {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    // Replaces any mapping already held for `from`. The key is stored as given. Only hops
    // configured after this call see the change.
    settings.hostMappings[std::string(from)] = std::string(to);
}

void HttpSession::removeHostMapping(std::string_view from) {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    settings.hostMappings.erase(std::string(from));
}

void HttpSession::removeAllHostMappings() {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    settings.hostMappings.clear();
}

void HttpSession::setMappedHostsOnly(bool only) {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    settings.mappedHostsOnly = only;
}

void HttpSession::setCAFile(std::optional<std::filesystem::path> path) {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    // nullopt returns HTTPS to libcurl's default trust store.
    settings.caFile = std::move(path);
}

std::optional<std::filesystem::path> HttpSession::caFile() {
    auto& settings = networkSettings();
    std::lock_guard lock(settings.mutex);
    return settings.caFile;
}

void HttpSession::removeAllCookies() { HttpCookieStorage::shared()->removeAllCookies(); }

void HttpSession::prepareTls() {
    // libcurl's global set-up initialises OpenSSL (its configuration file and providers).
    httpengine::ensureCurlInitialized();
    // The random generator seeds itself on its first use.
    unsigned char byte = 0;
    (void)RAND_bytes(&byte, 1);
    // The first TLS context fetches every cipher, digest and group the library
    // offers; the contexts of later connections find them in its cache.
    SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
}

} // namespace platform
