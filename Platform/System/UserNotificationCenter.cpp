#include "Platform/System/UserNotificationCenter.hpp"

#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/System/KeptNotificationCentre.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/System/WorkerAnswer.hpp"
#include "Platform/UI/Application.hpp"

#include <algorithm>

namespace platform::system {

namespace {

constexpr const char* kKeptFileName = "SystemNotifications.plist";

/// Why the device could not keep a recipient with a notification; none when it can.
std::optional<std::string> unkeptRecipient(const std::string& recipient) {
    if (recipient.size() > UNUserNotificationCenter::kMaximumRecipientBytes) {
        return std::to_string(recipient.size()) + " bytes, more than the " +
               std::to_string(UNUserNotificationCenter::kMaximumRecipientBytes) + " it keeps";
    }
    if (!isValidUtf8(recipient) || recipient.find('\0') != std::string::npos) return std::string("not text it keeps");
    return std::nullopt;
}

} // namespace

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::current() {
    // Never destroyed: its writes may run while the process exits, and the
    // app's end writes what is pending (BurstWriter::flushAll()).
    static const auto* center = new std::shared_ptr<UNUserNotificationCenter>(new UNUserNotificationCenter());
    return *center;
}

UNUserNotificationCenter::UNUserNotificationCenter()
    : kept_(std::make_unique<KeptNotificationCentre>()),
      // The centre outlives its writer: `this` stays valid in every write.
      writer_(BurstWriter::create("UNUserNotificationCenter.write", [this] { return writeKept(); })) {}

UNUserNotificationCenter::~UNUserNotificationCenter() = default;

std::shared_ptr<UNUserNotificationCenterDelegate> UNUserNotificationCenter::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void UNUserNotificationCenter::setDelegate(const std::shared_ptr<UNUserNotificationCenterDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void UNUserNotificationCenter::setRecipientSource(const std::shared_ptr<UNNotificationRecipientSource>& source) {
    std::lock_guard lock(mutex_);
    recipientSource_ = source;
}

void UNUserNotificationCenter::requestAuthorization(unsigned /*options*/, AuthorizationCompletion completion) {
    const bool granted = PermissionPresets::answer(PermissionKind::notifications) == PermissionAnswer::allow;
    if (!completion) return;
    answerOnWorker([completion = std::move(completion), granted] { completion(granted, std::nullopt); });
}

void UNUserNotificationCenter::getDeliveredNotifications(std::function<void(std::vector<UNNotification>)> completion) {
    if (!completion) return;
    // Listed on the worker: the first use after a launch reads the data folder.
    answerOnWorker([completion = std::move(completion)] { completion(current()->deliveredNotifications()); });
}

std::unique_lock<std::mutex> UNUserNotificationCenter::lockForCurrentFolder() const {
    std::unique_lock lock(mutex_);
    if (sandboxGeneration_ == Sandbox::generation()) return lock;
    lock.unlock();
    std::lock_guard switching(switching_);
    // What the last folder's centre holds reaches its file before this one is read.
    writer_->flush();
    const auto generation = Sandbox::generation();
    std::optional<std::filesystem::path> file;
    if (Sandbox::root()) file = Sandbox::preferencesDirectory() / kKeptFileName;
    auto read = file ? KeptNotificationCentre::read(*file) : KeptNotificationCentre::Read{};
    lock.lock();
    if (sandboxGeneration_ == generation) return lock;
    *kept_ = std::move(read.centre);
    file_ = std::move(file);
    sandboxGeneration_ = generation;
    // The file holds what was read, unless it held more than the bounds let
    // the centre read: then it is written again with what was.
    writtenVersion_ = ++version_;
    lastWriteSucceeded_ = true;
    refusalSaid_ = false;
    if (read.cut) changed();
    return lock;
}

void UNUserNotificationCenter::changed() const {
    if (!file_) return;
    ++version_;
    writer_->changed();
}

bool UNUserNotificationCenter::writeKept() const {
    KeptNotificationCentre snapshot;
    std::filesystem::path file;
    std::uint64_t version = 0;
    std::optional<std::uint64_t> generation;
    // What the centre let go of since the last write goes with this one.
    std::vector<std::shared_ptr<const KeptNotification>> evicted;
    {
        std::lock_guard lock(mutex_);
        evicted.swap(evicted_);
        if (writtenVersion_ == version_) return lastWriteSucceeded_;
        if (!file_) return false;
        // Pointers to the entries, which never change: no payload is copied under the lock.
        snapshot = *kept_;
        file = *file_;
        version = version_;
        generation = sandboxGeneration_;
    }
    const auto written = snapshot.write(file);
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(mutex_);
        // A write for a folder the centre has left counts for nothing now.
        if (sandboxGeneration_ != generation) return written.has_value();
        lastWriteSucceeded_ = written.has_value();
        if (written) {
            writtenVersion_ = std::max(writtenVersion_, version);
            refusalSaid_ = false;
            return true;
        }
        if (!refusalSaid_) {
            refusalSaid_ = true;
            refusal = written.error().localizedDescription();
        }
    }
    if (refusal) {
        const auto line = "The notification centre could not be kept in the data folder (" + *refusal +
                          "): what changed since its last write is not kept until a write succeeds (one is tried at its next "
                          "change, and as the app ends).";
        LogSink::write("Foundation", LogLevel::warning, "UNUserNotificationCenter: " + line);
        Console::log(line);
    }
    return false;
}

UNNotification UNUserNotificationCenter::makeNotification(const Json& userInfo) {
    std::shared_ptr<UNNotificationRecipientSource> source;
    {
        std::lock_guard lock(mutex_);
        source = recipientSource_.lock();
    }
    // Asked outside the lock: the source reads the app's own state.
    auto recipient = source ? source->currentRecipient() : std::string();
    if (const auto why = unkeptRecipient(recipient)) {
        Console::log("A notification arrived for a recipient the notification centre cannot keep (" + *why +
                     "): it is delivered for nobody.");
        recipient.clear();
    }
    const auto lock = lockForCurrentFolder();
    return UNNotification{UNNotificationRequest{"notification-" + std::to_string(kept_->nextIdentifier++),
                                                UNNotificationContent{userInfo}},
                          now(), std::move(recipient)};
}

void UNUserNotificationCenter::deliver(UNNotification notification, std::string payloadText) {
    auto kept = std::make_shared<const KeptNotification>(KeptNotification{std::move(notification), std::move(payloadText)});
    const auto lock = lockForCurrentFolder();
    // Arrived again: there is one to tap once more.
    kept_->forgetRemoved(kept->payloadText);
    kept_->delivered.push_back(std::move(kept));
    while (kept_->delivered.size() > kDeliveredCapacity) {
        // Let go of on the writer's thread: freeing a payload of kilobytes is
        // no work for the thread a notification arrives on.
        evicted_.push_back(std::move(kept_->delivered.front()));
        kept_->delivered.pop_front();
    }
    changed();
}

void UNUserNotificationCenter::arrive(const Json& userInfo) {
    auto payloadText = serializeJson(userInfo);
    if (const auto bytes = payloadText.size(); bytes > kMaximumPayloadBytes) {
        Console::log("A remote notification of " + std::to_string(bytes) + " bytes did not arrive: its payload may hold " +
                     std::to_string(kMaximumPayloadBytes) + ".");
        return;
    }
    auto notification = makeNotification(userInfo);
    const auto target = delegate();
    if (ui::Application::shared().applicationState() != ui::ApplicationState::active || !target) {
        deliver(std::move(notification), std::move(payloadText));
        return;
    }
    // The delegate answers now or later; the answer decides whether the
    // notification also stays in the notification centre.
    auto weakSelf = std::weak_ptr<UNUserNotificationCenter>(current());
    target->willPresent(*this, notification,
                        [weakSelf, notification, payloadText = std::move(payloadText)](unsigned options) {
                            const auto self = weakSelf.lock();
                            if (!self) return;
                            {
                                std::lock_guard lock(self->mutex_);
                                self->lastPresentationOptions_ = options;
                            }
                            if ((options & (UNNotificationPresentationOptions::list |
                                            UNNotificationPresentationOptions::alert)) != 0) {
                                self->deliver(notification, payloadText);
                            }
                        });
}

bool UNUserNotificationCenter::tap(const Json& userInfo) {
    std::optional<UNNotificationResponse> response;
    {
        const auto lock = lockForCurrentFolder();
        auto& delivered = kept_->delivered;
        const auto found = std::find_if(delivered.begin(), delivered.end(), [&](const auto& kept) {
            return kept->notification.request.content.userInfo == userInfo;
        });
        if (found != delivered.end()) {
            response = UNNotificationResponse{(*found)->notification};
            delivered.erase(found);
            changed();
        } else if (kept_->isRemoved(serializeJson(userInfo))) {
            return false;
        }
    }
    if (!response) response = UNNotificationResponse{makeNotification(userInfo)};
    auto& application = ui::Application::shared();
    application.comeForward();
    if (const auto target = delegate()) target->didReceive(*this, *response, [] {});
    application.becomeActive();
    return true;
}

std::optional<unsigned> UNUserNotificationCenter::lastPresentationOptions() const {
    std::lock_guard lock(mutex_);
    return lastPresentationOptions_;
}

std::vector<UNNotification> UNUserNotificationCenter::deliveredNotifications() const {
    const auto lock = lockForCurrentFolder();
    std::vector<UNNotification> notifications;
    notifications.reserve(kept_->delivered.size());
    for (const auto& kept : kept_->delivered) notifications.push_back(kept->notification);
    return notifications;
}

void UNUserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return;
    const auto lock = lockForCurrentFolder();
    const auto before = kept_->delivered.size();
    std::erase_if(kept_->delivered, [&](const auto& kept) {
        if (std::ranges::find(identifiers, kept->notification.request.identifier) == identifiers.end()) return false;
        kept_->addRemoved(std::make_shared<const RemovedPayload>(
            RemovedPayload{kept->notification.request.content.userInfo, kept->payloadText}));
        return true;
    });
    if (kept_->delivered.size() != before) changed();
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    const auto lock = lockForCurrentFolder();
    if (kept_->delivered.empty()) return;
    kept_->delivered.clear();
    changed();
}

void UNUserNotificationCenter::resetForTesting() {
    // What the centre changed reaches its folder first.
    writer_->flush();
    std::lock_guard lock(mutex_);
    delegate_.reset();
    recipientSource_.reset();
    // Written only where something was kept: most tests never touch the centre.
    const bool held = !kept_->delivered.empty() || !kept_->removed.empty();
    kept_->delivered.clear();
    kept_->clearRemoved();
    if (held && sandboxGeneration_ == Sandbox::generation()) changed();
    lastPresentationOptions_.reset();
}

} // namespace platform::system
