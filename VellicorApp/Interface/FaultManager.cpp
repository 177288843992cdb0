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
#include <functional>
#include <iterator>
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
    for (const auto& entry : faults_) {
        if (!entry.gone()) queued.push_back(entry.fault);
    }
    return queued;
}

bool FaultManager::QueuedFault::gone() const {
    return (screen && screen->expired()) || (session && !UserSession::isCurrent(*session));
}

bool FaultManager::ScreenKeyLess::operator()(const ScreenKey& a, const ScreenKey& b) const {
    if (a.second != b.second) return a.second < b.second;
    if (a.first.has_value() != b.first.has_value()) return !a.first.has_value();
    return a.first && a.first->owner_before(*b.first);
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

void FaultManager::erase(Queue::iterator queued) {
    byScreen_.erase(screenKey(*queued));
    byRank_.erase(rankKey(*queued));
    faults_.erase(queued);
}

void FaultManager::eraseWhere(const std::function<bool(const QueuedFault&)>& condition) {
    for (auto queued = faults_.begin(); queued != faults_.end();) {
        const auto next = std::next(queued);
        if (condition(*queued)) erase(queued);
        queued = next;
    }
}

void FaultManager::dropGone() { eraseWhere([](const QueuedFault& entry) { return entry.gone(); }); }

void FaultManager::add(QueuedFault entry) {
    if (!entry.fault) return;
    entry.priority = static_cast<int>(entry.fault->priority());
    entry.order = nextOrder_++;
    // Only the first fault of a screen and priority is ever shown; a queued
    // one whose screen or user is gone makes way.
    if (const auto same = byScreen_.find(screenKey(entry)); same != byScreen_.end()) {
        if (!same->second->gone()) return;
        erase(same->second);
    }
    if (faults_.size() < kMaximumFaults) {
        warnedFull_ = false;
    } else {
        // Full: the least important fault, the last added among equals, goes;
        // the new one when none queued is less important. One whose screen or
        // user is gone goes quietly.
        const auto least = byRank_.begin()->second;
        if (!least->gone()) {
            warnFull();
            if (entry.priority <= least->priority) return;
        }
        erase(least);
    }
    const auto queued = faults_.insert(faults_.end(), std::move(entry));
    byScreen_.emplace(screenKey(*queued), queued);
    byRank_.emplace(rankKey(*queued), queued);
}

void FaultManager::warnFull() {
    // Once while the queue stays full: a burst of drops is one line.
    if (warnedFull_) return;
    warnedFull_ = true;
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
    // A stable sort of the list: its indexes stay valid.
    faults_.sort([](const QueuedFault& a, const QueuedFault& b) { return a.priority > b.priority; });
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
    eraseWhere(concerns);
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
