#include "VellicorApp/Interface/FaultManager.hpp"

#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Interface/Toast.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQRestRequest.hpp"

#include <algorithm>
#include <string>

namespace vellicor {

namespace {
constexpr const char* kFaultManagerLogType = "FaultManager";
constexpr long kForbidden = 403;
} // namespace

std::shared_ptr<FaultManager> FaultManager::create() { return std::shared_ptr<FaultManager>(new FaultManager()); }

std::vector<std::shared_ptr<const Fault>> FaultManager::faults() const {
    std::vector<std::shared_ptr<const Fault>> queued;
    queued.reserve(faults_.size());
    for (const auto& entry : faults_) queued.push_back(entry.fault);
    return queued;
}

void FaultManager::addFault(std::shared_ptr<const Fault> fault) { addFault(std::move(fault), nullptr); }

void FaultManager::addFault(std::shared_ptr<const Fault> fault,
                            const std::shared_ptr<const platform::ui::ViewController>& screen) {
    QueuedFault entry{std::move(fault), std::nullopt, std::nullopt};
    if (screen) entry.screen = screen;
    add(std::move(entry));
}

void FaultManager::addUserFault(std::shared_ptr<const Fault> fault) {
    add(QueuedFault{std::move(fault), std::nullopt, UserSession::current()});
}

void FaultManager::dropFaultsOfEndedSessions() { dropGone(); }

void FaultManager::dropGone() {
    std::erase_if(faults_, [](const QueuedFault& entry) {
        return (entry.screen && entry.screen->expired()) || (entry.session && !UserSession::isCurrent(*entry.session));
    });
}

void FaultManager::add(QueuedFault entry) {
    if (!entry.fault) return;
    dropGone();
    // Only the first fault of a screen and priority is ever shown.
    const auto sameScreen = [&entry](const QueuedFault& queued) {
        if (!queued.screen || !entry.screen) return !queued.screen && !entry.screen;
        return !queued.screen->owner_before(*entry.screen) && !entry.screen->owner_before(*queued.screen);
    };
    const auto priority = entry.fault->priority();
    if (std::ranges::any_of(faults_, [&](const QueuedFault& queued) {
            return queued.fault->priority() == priority && sameScreen(queued);
        })) {
        return;
    }
    faults_.push_back(std::move(entry));
    if (faults_.size() <= kMaximumFaults) return;
    // The least important fault, the last added among equals, goes.
    auto dropped = faults_.begin();
    for (auto queued = faults_.begin(); queued != faults_.end(); ++queued) {
        if (static_cast<int>(queued->fault->priority()) <= static_cast<int>(dropped->fault->priority())) dropped = queued;
    }
    faults_.erase(dropped);
    Logger::warning("Dropped a fault: " + std::to_string(kMaximumFaults) + " are waiting to be shown.",
                    kFaultManagerLogType);
}

std::shared_ptr<const Fault> FaultManager::presentFault(const std::shared_ptr<platform::ui::ViewController>& viewController) {
    return present(viewController, nullptr);
}

std::shared_ptr<const Fault> FaultManager::presentFault(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                                        const platform::ui::ViewController& appeared) {
    return present(viewController, &appeared);
}

std::shared_ptr<const Fault> FaultManager::present(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                                   const platform::ui::ViewController* appeared) {
    // A fault of a screen that is gone, or of a user who has signed out, has
    // nobody left to show it to.
    dropGone();
    std::ranges::stable_sort(faults_, [](const QueuedFault& a, const QueuedFault& b) {
        return static_cast<int>(a.fault->priority()) > static_cast<int>(b.fault->priority());
    });
    // The faults this appearance decides on: all of them, or those of the
    // screen that appeared and of no screen.
    const auto concerns = [appeared](const QueuedFault& entry) {
        return !appeared || !entry.screen || entry.screen->lock().get() == appeared;
    };
    const auto first = std::ranges::find_if(faults_, concerns);
    if (first == faults_.end()) return nullptr;
    auto shown = first->fault;
    auto toast = Toast::loadFromNib();
    toast->configureToast(*shown);
    toast->present(viewController, true);
    // Faults that were not shown are dropped, not kept for a later screen;
    // those of another screen wait for that screen.
    std::erase_if(faults_, concerns);
    return shown;
}

void FaultManager::performAPIAccessCheck() {
    const auto context = AppContext::current();
    if (!context->isUserLoggedIn()) return;
    const auto service = context->networkService();
    if (!service) return;
    const auto request = platform::veltrane::VQRestRequest::requestWithMethod(
        platform::veltrane::VQRestMethod::GET, "/" + RestAPI::version() + "/records", platform::Json::object());
    // The fault is the signed-in user's: once that user has signed out, it is
    // nobody's to be shown.
    const auto session = UserSession::current();
    service->executeRequest(request, [weakSelf = weak_from_this(), session](
                                         std::expected<platform::Json, platform::Error> result,
                                         std::optional<platform::HttpResponse>) {
        if (result) {
            Logger::info("API enabled check successful.", kFaultManagerLogType);
            return;
        }
        Logger::error("API enabled check failed with error: " + messageString(result.error()), kFaultManagerLogType);
        if (result.error().code != kForbidden) return;
        // The answer may arrive on a worker thread; the queue belongs to the
        // main thread, so the fault is appended there.
        platform::MainQueue::async([weakSelf, session] {
            if (!UserSession::isCurrent(session)) return;
            if (auto self = weakSelf.lock()) self->addUserFault(std::make_shared<AccessAPIFault>());
        });
    });
}

} // namespace vellicor
