/*
 * Simulates the device's owner authentication for scripts and tests. A single shared device holds
 * the sensor type, the passcode flag and a queue of waiting prompts, all behind one mutex. Each
 * LAContext checks a policy against the device, queues a prompt tagged with its own id, and can
 * later take down its own prompts. Replies never run under either lock: respond() and
 * cancelPrompts() move prompts out first, and replyOnWorker hands each reply to a global queue,
 * counted as background activity until it has run.
 */
#include "Platform/System/LocalAuthentication.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/ScreenDump.hpp"

#include <atomic>

namespace platform::system {

namespace {

void replyOnWorker(LocalAuthentication::Reply reply, bool success, std::optional<Error> error) {
    // An empty reply starts no background activity, so every begin() here is paired with the end()
    // inside the task.
    if (!reply) return;
    // Counted as work in flight so that scripted runs wait for the reply to
    // reach the main queue before the next event.
    BackgroundActivity::begin();
    DispatchQueue::global(QoS::userInitiated)->async([reply = std::move(reply), success, error = std::move(error)] {
        reply(success, error);
        BackgroundActivity::end();
    });
}

// Maps each code to the text put under the localized-description key; any code not listed,
// including future ones, reads as the generic failure text.
std::string laErrorText(long code) {
    switch (code) {
    case LAError::authenticationFailed: return "Application retry limit exceeded.";
    case LAError::userCancel: return "Canceled by user.";
    case LAError::passcodeNotSet: return "Passcode not set.";
    case LAError::appCancel: return "Canceled by the app.";
    case LAError::invalidContext: return "The context has been invalidated.";
    default: return "Authentication failed.";
    }
}

} // namespace

Error makeLAError(long code) {
    return Error(kLAErrorDomain, code, {{std::string(kLocalizedDescriptionKey), laErrorText(code)}});
}

LocalAuthentication& LocalAuthentication::shared() {
    // The lambda runs once, on the first call, so the overlay provider and the cover are each
    // registered exactly once, however many threads call shared().
    static LocalAuthentication& instance = [] () -> LocalAuthentication& {
        // Never destroyed: an app object that ends its evaluation as it goes
        // may do so during static destruction.
        static auto* device = new LocalAuthentication;
        // The system prompt floats above every window; the screen dump shows
        // the oldest waiting one.
        platform::ui::ScreenDump::addOverlayProvider([] {
            std::vector<std::string> lines;
            const auto reasons = device->pendingReasons();
            if (!reasons.empty()) lines.push_back("Authentication prompt \"" + reasons.front() + "\"");
            return lines;
        });
        // While it waits, a person's touches go to it, not to the app.
        platform::ui::Reach::addSystemCover([]() -> std::optional<platform::ui::Cover> {
            const auto reasons = device->pendingReasons();
            if (reasons.empty()) return std::nullopt;
            return platform::ui::Cover{"the system's authentication prompt \"" + reasons.front() + "\"",
                                       "auth accept (the device recognises its owner), auth fail or auth cancel"};
        });
        // The hooks capture the pointer, not the reference, and read the queue through
        // pendingReasons(), which takes the lock; only the oldest prompt is shown, matching the
        // one respond() answers.
        return *device;
    }();
    return instance;
}

LABiometryType LocalAuthentication::biometryType() const {
    std::lock_guard lock(mutex_);
    return biometryType_;
}

void LocalAuthentication::setBiometryType(LABiometryType type) {
    std::lock_guard lock(mutex_);
    biometryType_ = type;
}

bool LocalAuthentication::isPasscodeSet() const {
    std::lock_guard lock(mutex_);
    return passcodeSet_;
}

void LocalAuthentication::setPasscodeSet(bool set) {
    std::lock_guard lock(mutex_);
    passcodeSet_ = set;
}

std::vector<std::string> LocalAuthentication::pendingReasons() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> reasons;
    for (const auto& prompt : prompts_) reasons.push_back(prompt.reason);
    return reasons;
}

std::size_t LocalAuthentication::pendingCount() const {
    std::lock_guard lock(mutex_);
    return prompts_.size();
}

// Takes the oldest prompt out under the lock and replies after releasing it, so a reply that calls
// back into this class cannot deadlock. accept gives (true, none), fail gives -1 and cancel gives
// -2.
bool LocalAuthentication::respond(Outcome outcome) {
    Prompt prompt;
    {
        std::lock_guard lock(mutex_);
        if (prompts_.empty()) return false;
        prompt = std::move(prompts_.front());
        prompts_.erase(prompts_.begin());
    }
    switch (outcome) {
    case Outcome::accept: replyOnWorker(std::move(prompt.reply), true, std::nullopt); break;
    case Outcome::fail: replyOnWorker(std::move(prompt.reply), false, makeLAError(LAError::authenticationFailed)); break;
    case Outcome::cancel: replyOnWorker(std::move(prompt.reply), false, makeLAError(LAError::userCancel)); break;
    }
    return true;
}

void LocalAuthentication::reset() {
    std::vector<Prompt> dropped;
    {
        std::lock_guard lock(mutex_);
        biometryType_ = LABiometryType::faceID;
        passcodeSet_ = true;
        dropped.swap(prompts_);
    }
    // The replies are destroyed here, outside the lock: they may own objects
    // whose destructors reach back into this class.
}

// LAContext::evaluatePolicy calls this while holding the context's own mutex, so the lock order is
// context first, then device.
void LocalAuthentication::addPrompt(std::uint64_t context, std::string reason, Reply reply) {
    std::lock_guard lock(mutex_);
    prompts_.push_back(Prompt{context, std::move(reason), std::move(reply)});
}

void LocalAuthentication::cancelPrompts(std::uint64_t context) {
    std::vector<Prompt> cancelled;
    {
        std::lock_guard lock(mutex_);
        // Erases matching prompts in place and keeps the rest in their order, so other contexts'
        // prompts keep their place in line for respond().
        for (auto it = prompts_.begin(); it != prompts_.end();) {
            if (it->context != context) {
                ++it;
                continue;
            }
            cancelled.push_back(std::move(*it));
            it = prompts_.erase(it);
        }
    }
    // Every prompt of the context is answered with -9 once the lock is released.
    for (auto& prompt : cancelled) replyOnWorker(std::move(prompt.reply), false, makeLAError(LAError::appCancel));
}

// Ids come from a process-wide atomic counter: the first context gets 1, and no two contexts share
// an id, even when created on different threads.
LAContext::LAContext() : id_([] {
    static std::atomic<std::uint64_t> lastId{0};
    return ++lastId;
}()) {}

std::shared_ptr<LAContext> LAContext::create() { return std::shared_ptr<LAContext>(new LAContext()); }

// Checks run in a fixed order, and only the first failure is reported. An invalidated context
// gives -10 even when the policy is unknown or there is no passcode. Otherwise an unknown policy
// gives -1 before the passcode is checked. Each call also copies the device's current sensor type
// into the context.
bool LAContext::canEvaluatePolicy(LAPolicy policy, std::optional<Error>* error) {
    auto& device = LocalAuthentication::shared();
    bool invalidated = false;
    {
        std::lock_guard lock(mutex_);
        biometryType_ = device.biometryType();
        invalidated = invalidated_;
    }
    std::optional<Error> failure;
    if (invalidated) {
        failure = makeLAError(LAError::invalidContext);
    } else if (policy != LAPolicy::deviceOwnerAuthentication &&
               policy != LAPolicy::deviceOwnerAuthenticationWithBiometrics) {
        failure = makeLAError(LAError::authenticationFailed);
    } else if (!device.isPasscodeSet()) {
        failure = makeLAError(LAError::passcodeNotSet);
    }
    // The caller's error is overwritten on success too, and set to none.
    if (error) *error = failure;
    return !failure;
}

LABiometryType LAContext::biometryType() const {
    std::lock_guard lock(mutex_);
    return biometryType_;
}

void LAContext::evaluatePolicy(LAPolicy policy, const std::string& localizedReason, LocalAuthentication::Reply reply) {
    std::optional<Error> error;
    // When a check fails, the reply still runs on a worker thread and carries the error
    // canEvaluatePolicy chose, for example -5 for no passcode.
    if (!canEvaluatePolicy(policy, &error)) {
        replyOnWorker(std::move(reply), false, std::move(error));
        return;
    }
    {
        // Queued under the context's guard: an invalidate() that comes at the
        // same time either refuses it here or takes it down after.
        std::lock_guard lock(mutex_);
        if (!invalidated_) {
            LocalAuthentication::shared().addPrompt(id_, localizedReason, std::move(reply));
            return;
        }
    }
    // Reached only when invalidate() set the flag after the checks above but before the lock was
    // taken.
    replyOnWorker(std::move(reply), false, makeLAError(LAError::invalidContext));
}

// The flag is set before cancelPrompts runs, and the context lock is released in between. A prompt
// queued earlier is therefore taken down here, and any later evaluatePolicy is refused with -10.
void LAContext::invalidate() {
    {
        std::lock_guard lock(mutex_);
        invalidated_ = true;
    }
    LocalAuthentication::shared().cancelPrompts(id_);
}

} // namespace platform::system
