#include "Platform/System/UserNotificationCenter.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/System/WorkerAnswer.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/UI/Application.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>

namespace platform::system {

namespace {

// The data folder's notification centre: the keys of its defaults file.
constexpr const char* kKeptFileName = "SystemNotifications.plist";
constexpr const char* kDeliveredKey = "delivered";
constexpr const char* kRemovedKey = "removed";
constexpr const char* kNextIdentifierKey = "nextIdentifier";

/// A delivered notification as kept: its payload as JSON text, which a
/// property list holds whatever the payload's values (a null among them).
Json keptForm(const UNNotification& notification) {
    return Json{{"identifier", notification.request.identifier},
                {"date", notification.date},
                {"recipient", notification.recipient},
                {"payload", serializeJson(notification.request.content.userInfo)}};
}

/// The notification a kept entry holds; none for an entry that is not one.
std::optional<UNNotification> fromKeptForm(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto identifier = entry.find("identifier");
    const auto date = entry.find("date");
    const auto recipient = entry.find("recipient");
    const auto payload = entry.find("payload");
    if (identifier == entry.end() || !identifier->is_string() || date == entry.end() || !date->is_number() ||
        recipient == entry.end() || !recipient->is_string() || payload == entry.end() || !payload->is_string()) {
        return std::nullopt;
    }
    auto userInfo = parseJson(payload->get<std::string>());
    if (!userInfo || !userInfo->is_object()) return std::nullopt;
    return UNNotification{
        UNNotificationRequest{identifier->get<std::string>(), UNNotificationContent{std::move(*userInfo)}},
        date->get<TimeInterval>(), recipient->get<std::string>()};
}

} // namespace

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
    // Listed on the worker: the first use after a launch reads the data folder.
    answerOnWorker([completion = std::move(completion)] { completion(current()->deliveredNotifications()); });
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
    followSandbox();
    return UNNotification{UNNotificationRequest{"notification-" + std::to_string(nextIdentifier_++),
                                                UNNotificationContent{userInfo}},
                          now(), std::move(recipient)};
}

void UNUserNotificationCenter::deliver(UNNotification notification) {
    followSandbox();
    // Arrived again: there is one to tap once more.
    std::erase(removedPayloads_, notification.request.content.userInfo);
    delivered_.push_back(std::move(notification));
    while (delivered_.size() > kDeliveredCapacity) delivered_.pop_front();
    keep();
}

void UNUserNotificationCenter::followSandbox() const {
    const auto generation = Sandbox::generation();
    if (sandboxGeneration_ == generation) return;
    sandboxGeneration_ = generation;
    delivered_.clear();
    removedPayloads_.clear();
    nextIdentifier_ = 1;
    // The last folder's defaults write what they hold before this one reads.
    kept_.reset();
    kept_ = Sandbox::root() ? UserDefaults::create(Sandbox::preferencesDirectory() / kKeptFileName) : nullptr;
    if (!kept_) return;
    // Entries that are not what keep() writes are left out.
    if (const auto delivered = kept_->objectForKey(kDeliveredKey); delivered && delivered->is_array()) {
        for (const auto& entry : *delivered) {
            if (auto notification = fromKeptForm(entry)) delivered_.push_back(std::move(*notification));
        }
    }
    if (const auto removed = kept_->objectForKey(kRemovedKey); removed && removed->is_array()) {
        for (const auto& text : *removed) {
            if (!text.is_string()) continue;
            if (auto payload = parseJson(text.get<std::string>())) removedPayloads_.push_back(std::move(*payload));
        }
    }
    const auto next = kept_->integerForKey(kNextIdentifierKey);
    if (next > 0 && next <= std::numeric_limits<unsigned>::max()) nextIdentifier_ = static_cast<unsigned>(next);
    // Past every identifier kept, whatever the file said.
    for (const auto& notification : delivered_) {
        const auto& identifier = notification.request.identifier;
        constexpr std::string_view prefix = "notification-";
        if (!identifier.starts_with(prefix)) continue;
        unsigned number = 0;
        const auto* first = identifier.data() + prefix.size();
        const auto* last = identifier.data() + identifier.size();
        if (const auto [end, error] = std::from_chars(first, last, number);
            error == std::errc() && end == last && number < std::numeric_limits<unsigned>::max()) {
            nextIdentifier_ = std::max(nextIdentifier_, number + 1);
        }
    }
}

void UNUserNotificationCenter::keep() const {
    if (!kept_) return;
    Json delivered = Json::array();
    for (const auto& notification : delivered_) delivered.push_back(keptForm(notification));
    Json removed = Json::array();
    for (const auto& payload : removedPayloads_) removed.push_back(serializeJson(payload));
    kept_->set(kDeliveredKey, delivered);
    kept_->set(kRemovedKey, removed);
    kept_->set(kNextIdentifierKey, static_cast<std::int64_t>(nextIdentifier_));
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
        followSandbox();
        const auto found = std::find_if(delivered_.begin(), delivered_.end(), [&](const UNNotification& n) {
            return n.request.content.userInfo == userInfo;
        });
        if (found != delivered_.end()) {
            response = UNNotificationResponse{*found};
            delivered_.erase(found);
            keep();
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
    followSandbox();
    return {delivered_.begin(), delivered_.end()};
}

void UNUserNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return;
    std::lock_guard lock(mutex_);
    followSandbox();
    std::erase_if(delivered_, [&](const UNNotification& n) {
        if (std::ranges::find(identifiers, n.request.identifier) == identifiers.end()) return false;
        removedPayloads_.push_back(n.request.content.userInfo);
        return true;
    });
    if (removedPayloads_.size() > kDeliveredCapacity) {
        removedPayloads_.erase(removedPayloads_.begin(),
                               removedPayloads_.end() - static_cast<std::ptrdiff_t>(kDeliveredCapacity));
    }
    keep();
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    std::lock_guard lock(mutex_);
    followSandbox();
    delivered_.clear();
    keep();
}

void UNUserNotificationCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    delegate_.reset();
    recipientSource_.reset();
    // Written only where something was kept: most tests never touch the centre.
    const bool held = !delivered_.empty() || !removedPayloads_.empty();
    delivered_.clear();
    removedPayloads_.clear();
    if (held && sandboxGeneration_ == Sandbox::generation()) keep();
    lastPresentationOptions_.reset();
}

} // namespace platform::system
