/*
 * Drives the application's life cycle over the inactive, active and background states: each
 * transition returns early before launch, after termination or when the app is already where it
 * would go, then calls the delegate and posts the matching notification on the default centre with
 * the application as sender. Background tasks map identifiers to main-queue work items that expire
 * after kBackgroundTaskTime. Requests to open a URL are answered by the responder, then the
 * per-scheme answer, then true, and are recorded. Termination flushes every burst writer so
 * pending background writes are not lost.
 */
#include "Platform/UI/Application.hpp"

#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Text.hpp"

#include <algorithm>

namespace platform::ui {

Application& Application::shared() {
    // Allocated and never deleted, so no destructor runs at program exit and the reference stays
    // valid during static teardown.
    static auto* application = new Application;
    return *application;
}

void Application::post(const char* name) { NotificationCenter::defaultCenter()->post(name, this); }

void Application::launch(const nlohmann::json& options) {
    // Set before any delegate call, so a launch re-entered from a delegate callback returns here.
    if (launched_) return;
    launched_ = true;
    // Launch callbacks see the app inactive, which lets becomeActive() below pass its state check.
    state_ = ApplicationState::inactive;
    if (delegate_) delegate_->willFinishLaunching(*this, options);
    if (delegate_) delegate_->didFinishLaunching(*this, options);
    post(kApplicationDidFinishLaunchingNotification);
    if (delegate_) {
        // Only a window the delegate has not shown yet is made key and visible.
        if (auto window = delegate_->window(); window && !window->isShown()) window->makeKeyAndVisible();
    }
    becomeActive();
}

void Application::becomeActive() {
    // From background this goes straight to active with no will-enter-foreground;
    // enterForeground() runs comeForward() first for that.
    if (!launched_ || terminated_ || state_ == ApplicationState::active) return;
    state_ = ApplicationState::active;
    if (delegate_) delegate_->didBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (!launched_ || terminated_ || state_ != ApplicationState::active) return;
    if (delegate_) delegate_->willResignActive(*this);
    post(kApplicationWillResignActiveNotification);
    // The state changes only after the delegate and observers have heard, so during
    // willResignActive they still see active.
    state_ = ApplicationState::inactive;
}

void Application::enterBackground() {
    if (!launched_ || terminated_ || state_ == ApplicationState::background) return;
    // resignActive() returns early unless active, so from inactive only the background steps run.
    resignActive();
    state_ = ApplicationState::background;
    if (delegate_) delegate_->didEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (!launched_ || terminated_ || state_ != ApplicationState::background) return;
    comeForward();
    becomeActive();
}

void Application::comeForward() {
    if (!launched_ || terminated_ || state_ != ApplicationState::background) return;
    state_ = ApplicationState::inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    // Identifiers start at 1, so kInvalidBackgroundTask (0) is never handed out.
    const auto identifier = nextBackgroundTask_++;
    auto expiry = WorkItem::create([this, identifier, handler = std::move(expirationHandler)] {
        // erase() returns 0 when the task has already ended, so the handler runs at most once and
        // never for an ended task.
        if (backgroundTasks_.erase(identifier) == 0) return;
        if (handler) handler();
    });
    backgroundTasks_[identifier] = expiry;
    MainQueue::asyncAfter(kBackgroundTaskTime, expiry);
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    const auto found = backgroundTasks_.find(identifier);
    if (found == backgroundTasks_.end()) return;
    // Cancelled so the expiry does not run; its own erase check would also stop it.
    found->second->cancel();
    backgroundTasks_.erase(found);
}

void Application::terminate() {
    if (!launched_ || terminated_) return;
    // From background the app is not active, so only the terminate steps run.
    if (state_ == ApplicationState::active) resignActive();
    if (delegate_) delegate_->willTerminate(*this);
    post(kApplicationWillTerminateNotification);
    // Set after resignActive(), which would return early once terminated_ is true.
    terminated_ = true;
    // The stores are written in the background; what the app changed last must not be lost.
    BurstWriter::flushAll();
}

bool Application::continueUserActivity(const UserActivity& activity) {
    if (!delegate_ || terminated_) return false;
    // The restoration handler is discarded: nothing is restored.
    return delegate_->continueUserActivity(*this, activity, [](std::vector<std::string>) {});
}

bool Application::openURL(const Url& url, const nlohmann::json& options) {
    if (!delegate_ || terminated_) return false;
    return delegate_->openURL(*this, url, options);
}

std::optional<bool> Application::performShortcut(const ShortcutItem& item) {
    if (!delegate_ || terminated_) return std::nullopt;
    // The delegate may keep the completion and call it after this returns:
    // the answer lives with the completion, and a late one is dropped.
    auto answer = std::make_shared<std::optional<bool>>();
    delegate_->performActionForShortcutItem(*this, item, [answer](bool handled) {
        // The first answer wins. A delegate that answers before returning yields that answer; one
        // that defers yields nullopt, and its later answer only fills the shared slot nobody
        // reads.
        if (!*answer) *answer = handled;
    });
    return *answer;
}

void Application::open(const Url& url, const nlohmann::json& options, std::function<void(bool)> completion) {
    bool answer = false;
    const auto universalLinksOnly = options.find(kOpenURLOptionUniversalLinksOnly);
    // Only the JSON value true turns this on; a missing option or any other value takes the
    // ordinary path.
    if (universalLinksOnly != options.end() && *universalLinksOnly == true) {
        // Only an app that claims the link may open it; no browser takes it.
        const auto scheme = url.scheme().value_or("");
        const auto host = url.host();
        const bool web = caseInsensitiveEquals(scheme, "http") || caseInsensitiveEquals(scheme, "https");
        // A URL that is not http(s) or has no host is never claimed, and then openAnswer() is not
        // consulted.
        const bool claimed = web && host && std::ranges::any_of(universalLinkHosts_, [&](const std::string& claimedHost) {
                                 return caseInsensitiveEquals(claimedHost, *host);
                             });
        answer = claimed && openAnswer(url);
    } else {
        answer = openAnswer(url);
    }
    // Every request is recorded, whatever its answer, weighed by the byte length of its absolute
    // string.
    opened_.add(OpenedExternalURL{url, options, answer}, url.absoluteString().size());
    if (completion) {
        // The completion runs on a later main-queue turn even though the answer is already known.
        MainQueue::async([completion = std::move(completion), answer] { completion(answer); });
    }
}

bool Application::canOpenURL(const Url& url) const { return openAnswer(url); }

bool Application::openAnswer(const Url& url) const {
    if (openResponder_) return openResponder_(url);
    const auto answer = openAnswers_.find(lowercased(url.scheme().value_or("")));
    // A scheme with no answer set opens; a URL without a scheme is looked up under the empty
    // string.
    return answer == openAnswers_.end() || answer->second;
}

void Application::setOpenAnswer(const std::string& scheme, std::optional<bool> opened) {
    if (opened) {
        openAnswers_[lowercased(scheme)] = *opened;
    } else {
        openAnswers_.erase(lowercased(scheme));
    }
}

void Application::addUniversalLinkHost(const std::string& host) { universalLinkHosts_.push_back(host); }

Data Application::deviceToken() {
    Data token(32);
    // A fixed 32-byte token, bytes 0xA0 through 0xBF, the same on every call.
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(0xA0 + i);
    return token;
}

void Application::registerForRemoteNotifications() {
    // The failure is copied now, so a later setRemoteRegistrationFailure() does not change this
    // pending reply; the delegate is read only when the reply runs.
    auto failure = remoteFailure_;
    registeredForRemote_ = !failure.has_value();
    MainQueue::async([this, failure] {
        if (!delegate_) return;
        if (failure) {
            delegate_->didFailToRegisterForRemoteNotifications(*this, *failure);
        } else {
            delegate_->didRegisterForRemoteNotifications(*this, deviceToken());
        }
    });
}

void Application::showKeyboard(double height) {
    if (keyboardShown_) return;
    keyboardShown_ = true;
    // The end frame sits on the bottom edge: y is the screen height minus the keyboard's height.
    const nlohmann::json info = {
        {kKeyboardFrameEndUserInfoKey, {{"x", 0}, {"y", kScreenSize.height - height}, {"width", kScreenSize.width}, {"height", height}}},
        {kKeyboardAnimationDurationUserInfoKey, 0.25}};
    NotificationCenter::defaultCenter()->post(kKeyboardWillShowNotification, this, info);
    NotificationCenter::defaultCenter()->post(kKeyboardDidShowNotification, this, info);
}

void Application::hideKeyboard() {
    if (!keyboardShown_) return;
    keyboardShown_ = false;
    const nlohmann::json info = {
        {kKeyboardFrameEndUserInfoKey, {{"x", 0}, {"y", kScreenSize.height}, {"width", kScreenSize.width}, {"height", 0}}},
        {kKeyboardAnimationDurationUserInfoKey, 0.25}};
    NotificationCenter::defaultCenter()->post(kKeyboardWillHideNotification, this, info);
    NotificationCenter::defaultCenter()->post(kKeyboardDidHideNotification, this, info);
}

void Application::reset() {
    delegate_.reset();
    state_ = ApplicationState::inactive;
    launched_ = false;
    terminated_ = false;
    keyboardShown_ = false;
    registeredForRemote_ = false;
    remoteFailure_.reset();
    // Pending expiries are cancelled so old handlers cannot run after the reset;
    // nextBackgroundTask_ keeps counting, so earlier identifiers are not handed out again.
    for (const auto& [identifier, expiry] : backgroundTasks_) expiry->cancel();
    backgroundTasks_.clear();
    opened_.clear();
    openResponder_ = nullptr;
    openAnswers_.clear();
    universalLinkHosts_.clear();
    shortcutItems.clear();
    applicationIconBadgeNumber = 0;
}

} // namespace platform::ui
