/*
 * Keeps the push module's state behind one mutex and registers the installation with the
 * configured server. setUp takes a new generation, marks the module initializing, and then either
 * queues an immediate failure when there is no server URL or posts a JSON registration. The answer
 * hops to the main queue and reaches finishSetUp, which applies it only if the generation still
 * matches. tearDown, resetForTesting or a newer setUp therefore make an older answer stale. The
 * delegate-driving methods read the weakly held delegate under the lock but call it outside the
 * lock, through a weak reference queued on the main queue.
 */
#include "Platform/SDKs/Zentari/PUSH.hpp"

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/UI/Application.hpp"

namespace platform::zentari {

namespace {

/// The registration's answer is small; a longer body is not read further.
constexpr std::size_t kMaximumAnswerBytes = 64 * 1024;

} // namespace

ModuleStatus PUSH::getStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Clears only the set-up's state plus location watching. The device id, delegates, push and debug
// flags, the in-app flag, the refresh count and the last request all survive.
void PUSH::tearDown() {
    std::lock_guard lock(mutex_);
    // A registration under way belongs to the old set-up: its answer is dropped.
    ++generation_;
    status_ = ModuleStatus::notInitialized;
    config_.reset();
    registrationId_.reset();
    watchingLocation_ = false;
}

void PUSH::setPushEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    pushEnabled_ = enabled;
}

bool PUSH::pushEnabled() const {
    std::lock_guard lock(mutex_);
    return pushEnabled_;
}

void PUSH::startWatchingLocation() {
    std::lock_guard lock(mutex_);
    watchingLocation_ = true;
}

bool PUSH::isWatchingLocation() const {
    std::lock_guard lock(mutex_);
    return watchingLocation_;
}

void PUSH::setURLHandlingDelegate(const std::shared_ptr<VQZTSdkURLHandlingDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    urlDelegate_ = delegate;
}

void PUSH::setEventDelegate(const std::shared_ptr<VQZTSdkInAppMessageEventDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    eventDelegate_ = delegate;
}

// lock() yields null once the delegate's last owner lets go, because the module never keeps a
// delegate alive itself.
std::shared_ptr<VQZTSdkURLHandlingDelegate> PUSH::urlHandlingDelegate() const {
    std::lock_guard lock(mutex_);
    return urlDelegate_.lock();
}

std::shared_ptr<VQZTSdkInAppMessageEventDelegate> PUSH::eventDelegate() const {
    std::lock_guard lock(mutex_);
    return eventDelegate_.lock();
}

void PUSH::setDebugLoggingEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    debugLogging_ = enabled;
}

bool PUSH::debugLoggingEnabled() const {
    std::lock_guard lock(mutex_);
    return debugLogging_;
}

void PUSH::setNotificationRequest(const system::UNNotificationRequest& request) {
    std::lock_guard lock(mutex_);
    lastRequest_ = request;
}

std::optional<system::UNNotificationRequest> PUSH::lastNotificationRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

// Counts every call, even when not operational. Both the return value and the handler's result
// reflect the status at the moment of the call, not when the handler runs.
bool PUSH::refresh(std::function<void(BackgroundFetchResult)> fetchCompletionHandler) {
    bool operational = false;
    {
        std::lock_guard lock(mutex_);
        ++refreshCount_;
        operational = status_ == ModuleStatus::operational;
    }
    // A null handler is accepted; the return value still reports the status.
    if (fetchCompletionHandler) {
        // The handler is moved into a main-queue task, so it never runs inside refresh itself.
        MainQueue::async([handler = std::move(fetchCompletionHandler), operational] {
            handler(operational ? BackgroundFetchResult::noData : BackgroundFetchResult::failed);
        });
    }
    return operational;
}

int PUSH::refreshCount() const {
    std::lock_guard lock(mutex_);
    return refreshCount_;
}

// Reads the application's registration state directly and does not take mutex_; the token bytes
// are turned into text by hexString.
std::optional<std::string> PUSH::deviceToken() const {
    if (!ui::Application::shared().isRegisteredForRemoteNotifications()) return std::nullopt;
    return hexString(ui::Application::deviceToken());
}

std::optional<std::string> PUSH::deviceIdentifier() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}

std::optional<PushConfig> PUSH::configuration() const {
    std::lock_guard lock(mutex_);
    return config_;
}

std::optional<std::string> PUSH::registrationId() const {
    std::lock_guard lock(mutex_);
    return registrationId_;
}

void PUSH::setUp(PushConfig config, SetupCompletion completion) {
    std::uint64_t generation = 0;
    std::string deviceId;
    {
        std::lock_guard lock(mutex_);
        // The generation travels with the request and comes back to finishSetUp, which drops the
        // answer if another set-up, tearDown or reset happened since.
        generation = ++generation_;
        status_ = ModuleStatus::initializing;
        config_ = config;
        // An id from an earlier set-up is dropped at once, so registrationId() is empty while this
        // registration is under way.
        registrationId_.reset();
        // The device id is made on the first set-up, whatever its outcome, and kept across later
        // set-ups and tearDown; only resetForTesting forgets it.
        if (!deviceId_) deviceId_ = Uuid().uuidString();
        deviceId = *deviceId_;
    }
    // With no server URL, or a path that does not parse against it, no request is sent and the
    // set-up fails.
    const auto url = config.serverUrl ? Url::parse("device/v1/registration", *config.serverUrl) : std::nullopt;
    // Queued tasks hold only a weak reference, so a module destroyed before the answer gets no
    // finishSetUp and its completion is never called.
    std::weak_ptr<PUSH> weakSelf = weak_from_this();
    if (!url) {
        // Even this failure is reported from the main queue, so the completion never runs inside
        // setUp.
        MainQueue::async([weakSelf, generation, completion = std::move(completion)] {
            if (const auto self = weakSelf.lock()) self->finishSetUp(generation, false, std::nullopt, completion);
        });
        return;
    }
    HttpRequest request(*url, 30.0);
    request.httpMethod = "POST";
    request.httpShouldHandleCookies = false;
    request.setValue("application/json", "Content-Type");
    request.setValue("Bearer " + config.accessToken, "Authorization");
    // deviceId is the copy taken under the lock, so the body is built without holding mutex_.
    const Json body = {{"applicationId", config.appId}, {"mid", config.mid}, {"deviceId", deviceId},
                       {"platform", "iOS"}};
    request.httpBody = dataFromString(body.dump());
    auto task = HttpSession::ephemeral()->dataTask(
        std::move(request), [weakSelf, generation, completion = std::move(completion)](
                                std::optional<Data> data, std::optional<HttpResponse> response, std::optional<Error>) {
            // Any 2xx status counts as registered: 201 / 100 == 2 does, 304 / 100 == 3 does not. A
            // missing response means failure, and the transport error is not looked at.
            const bool registered = response && response->statusCode() / 100 == 2;
            std::optional<std::string> registrationId;
            // The id is read only from a 2xx answer of at most kMaximumAnswerBytes. A larger,
            // missing or unparsable body still counts as registered, just without an id.
            if (registered && data && data->size() <= kMaximumAnswerBytes) {
                const auto json = parseJson(*data);
                if (json) registrationId = jsonString(*json, "registrationId");
            }
            MainQueue::async([weakSelf, generation, registered, registrationId, completion] {
                if (const auto self = weakSelf.lock()) self->finishSetUp(generation, registered, registrationId, completion);
            });
        });
    task->resume();
}

// Applies one registration's outcome under the lock, then calls the completion after releasing it,
// so a completion that calls back into the module does not block on the non-recursive mutex_.
void PUSH::finishSetUp(std::uint64_t generation, bool registered, std::optional<std::string> registrationId,
                       SetupCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        // Torn down or set up again since: this answer is stale.
        if (generation != generation_) return;
        status_ = registered ? ModuleStatus::operational : ModuleStatus::failed;
        registrationId_ = std::move(registrationId);
    }
    // Reached only for the current generation; a stale answer returns above and its completion is
    // never called.
    if (completion) completion(registered ? OperationResult::success : OperationResult::error);
}

// True means only that a delegate was set now. If the delegate is released before the queued task
// runs, nothing is called.
bool PUSH::handleURL(const Url& url) {
    const auto delegate = urlHandlingDelegate();
    if (!delegate) return false;
    std::weak_ptr<VQZTSdkURLHandlingDelegate> weakDelegate = delegate;
    MainQueue::async([weakDelegate, url] {
        if (const auto target = weakDelegate.lock()) target->vqzt_handleURL(url, "URL");
    });
    return true;
}

// vqzt_shouldShow runs synchronously on the caller's thread, outside the lock; only vqzt_didShow
// is queued on the main queue.
bool PUSH::showInAppMessage() {
    const auto delegate = eventDelegate();
    if (!delegate) return false;
    // Every message carries the same fixed id, and closeInAppMessage builds the same JSON for
    // vqzt_didClose.
    const Json message = {{"id", "in-app-message"}};
    if (!delegate->vqzt_shouldShow(message)) return false;
    {
        std::lock_guard lock(mutex_);
        // Showing while already shown just leaves the flag true; there is no count, so one close
        // clears it.
        inAppMessageShown_ = true;
    }
    std::weak_ptr<VQZTSdkInAppMessageEventDelegate> weakDelegate = delegate;
    MainQueue::async([weakDelegate, message] {
        if (const auto target = weakDelegate.lock()) target->vqzt_didShow(message);
    });
    return true;
}

bool PUSH::isInAppMessageShown() const {
    std::lock_guard lock(mutex_);
    return inAppMessageShown_;
}

// The flag is cleared before the delegate is looked up, so a second close returns false. A close
// without a delegate still succeeds and only skips the notice.
bool PUSH::closeInAppMessage() {
    {
        std::lock_guard lock(mutex_);
        if (!inAppMessageShown_) return false;
        inAppMessageShown_ = false;
    }
    const auto delegate = eventDelegate();
    if (!delegate) return true;
    std::weak_ptr<VQZTSdkInAppMessageEventDelegate> weakDelegate = delegate;
    MainQueue::async([weakDelegate] {
        if (const auto target = weakDelegate.lock()) target->vqzt_didClose(Json{{"id", "in-app-message"}});
    });
    return true;
}

// Returns every field to its initial value except the generation. Bumping the generation makes any
// registration still in flight stale.
void PUSH::resetForTesting() {
    std::lock_guard lock(mutex_);
    ++generation_;
    status_ = ModuleStatus::notInitialized;
    config_.reset();
    registrationId_.reset();
    deviceId_.reset();
    pushEnabled_ = false;
    watchingLocation_ = false;
    debugLogging_ = false;
    inAppMessageShown_ = false;
    refreshCount_ = 0;
    lastRequest_.reset();
    urlDelegate_.reset();
    eventDelegate_.reset();
}

} // namespace platform::zentari
