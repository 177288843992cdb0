#include "Platform/System/UserNotificationCenter.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/System/WorkerAnswer.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/UI/Application.hpp"

#include <algorithm>
#include <cstddef>

namespace platform::system {

std::shared_ptr<UNUserNotificationCenter> UNUserNotificationCenter::current() {
    static const std::shared_ptr<UNUserNotificationCenter> center(new UNUserNotificationCenter());
    return center;
}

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
    answerOnWorker(
        [completion = std::move(completion), delivered = deliveredNotifications()] { completion(delivered); });
}

UNNotification UNUserNotificationCenter::makeNotification(const Json& userInfo) {
    std::shared_ptr<UNNotificationRecipientSource> source;
    {
        std::lock_guard lock(mutex_);
        source = recipientSource_.lock();
    }
    // Asked outside the lock: the source reads the app's own state.
    auto recipient = source ? source->currentRecipient() : std::string();
    std::lock_guard lock(mutex_);
    return UNNotification{UNNotificationRequest{"notification-" + std::to_string(nextIdentifier_++),
                                                UNNotificationContent{userInfo}},
                          now(), std::move(recipient)};
}

void UNUserNotificationCenter::deliver(UNNotification notification) {
    // Arrived again: there is one to tap once more.
    std::erase(removedPayloads_, notification.request.content.userInfo);
    delivered_.push_back(std::move(notification));
    if (delivered_.size() > kDeliveredCapacity) {
        delivered_.erase(delivered_.begin(), delivered_.end() - static_cast<std::ptrdiff_t>(kDeliveredCapacity));
    }
}

void UNUserNotificationCenter::arrive(const Json& userInfo) {
    if (const auto bytes = serializeJson(userInfo).size(); bytes > kMaximumPayloadBytes) {
        Console::log("A remote notification of " + std::to_string(bytes) + " bytes did not arrive: its payload may hold " +
                     std::to_string(kMaximumPayloadBytes) + ".");
        return;
    }
    auto notification = makeNotification(userInfo);
    const auto target = delegate();
    if (ui::Application::shared().applicationState() != ui::ApplicationState::active || !target) {
        std::lock_guard lock(mutex_);
        deliver(std::move(notification));
        return;
    }
    // The delegate answers now or later; the answer decides whether the
    // notification also stays in the notification centre.
    auto weakSelf = std::weak_ptr<UNUserNotificationCenter>(current());
    target->willPresent(*this, notification, [weakSelf, notification](unsigned options) {
        const auto self = weakSelf.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        self->lastPresentationOptions_ = options;
        if ((options & (UNNotificationPresentationOptions::list | UNNotificationPresentationOptions::alert)) != 0) {
            self->deliver(notification);
        }
    });
}

bool UNUserNotificationCenter::tap(const Json& userInfo) {
    std::optional<UNNotificationResponse> response;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(delivered_.begin(), delivered_.end(), [&](const UNNotification& n) {
            return n.request.content.userInfo == userInfo;
        });
        if (found != delivered_.end()) {
            response = UNNotificationResponse{*found};
            delivered_.erase(found);
        } else if (std::ranges::find(removedPayloads_, userInfo) != removedPayloads_.end()) {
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
    std::lock_guard lock(mutex_);
    return delivered_;
}

void UNUserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return;
    std::lock_guard lock(mutex_);
    std::erase_if(delivered_, [&](const UNNotification& n) {
        if (std::ranges::find(identifiers, n.request.identifier) == identifiers.end()) return false;
        removedPayloads_.push_back(n.request.content.userInfo);
        return true;
    });
    if (removedPayloads_.size() > kDeliveredCapacity) {
        removedPayloads_.erase(removedPayloads_.begin(),
                               removedPayloads_.end() - static_cast<std::ptrdiff_t>(kDeliveredCapacity));
    }
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(mutex_);
    delivered_.clear();
}

void UNUserNotificationCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    delegate_.reset();
    recipientSource_.reset();
    delivered_.clear();
    removedPayloads_.clear();
    lastPresentationOptions_.reset();
}

} // namespace platform::system
