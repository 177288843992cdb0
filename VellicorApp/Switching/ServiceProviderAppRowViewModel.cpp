/*
 * Runs one card's sign-in from the login tap to the statuses that come back. create copies the
 * app's record out of the list and keeps the list only weakly. The tap checks the list's overlay
 * flag, looks up the keychain group, logs the request marker, builds the configuration, queues a
 * running status and hands off to the auth handler. Each status that returns logs its marker and
 * is then passed through updateIsAuthenticating. That step sets the list's flag and calls the
 * card's callback on the main queue.
 */
#include "VellicorApp/Switching/ServiceProviderAppRowViewModel.hpp"

#include "VellicorApp/Community/MultiSSOInfoStore.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Switching/ServiceProviderAppListViewModel.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/Image.hpp"

namespace vellicor {

namespace {

constexpr const char* kServiceProviderAppRowViewModelLogType = "ServiceProviderAppRowViewModel";
/// The scopes a service-provider app is signed in with.
const std::set<std::string> kServiceProviderScopes{"api", "web", "refresh_token"};

} // namespace

std::shared_ptr<ServiceProviderAppRowViewModel> ServiceProviderAppRowViewModel::create(
    std::size_t rowIndex, const std::shared_ptr<ServiceProviderAppListViewModel>& parentViewModel,
    std::shared_ptr<ServiceProviderAuthHandler> authHandler) {
    // A null list or an index past the end stops the app; with 3 apps, indexes 0 to 2 pass and 3
    // fails.
    if (!parentViewModel || rowIndex >= parentViewModel->appInfos().size()) {
        platform::fatalError("Index out of range");
    }
    // A local subclass with a public constructor lets make_shared reach the protected constructor.
    struct Made : ServiceProviderAppRowViewModel {
        Made(ServiceProviderAppInfo info, std::weak_ptr<ServiceProviderAppListViewModel> parent,
             std::shared_ptr<ServiceProviderAuthHandler> handler)
            : ServiceProviderAppRowViewModel(std::move(info), std::move(parent), std::move(handler)) {}
    };
    // The row keeps its own copy of the record taken at this moment, and the shared list pointer
    // is narrowed to a weak one.
    return std::make_shared<Made>(parentViewModel->appInfos()[rowIndex], parentViewModel, std::move(authHandler));
}

ServiceProviderAppRowViewModel::ServiceProviderAppRowViewModel(
    ServiceProviderAppInfo rowInfo, std::weak_ptr<ServiceProviderAppListViewModel> parentViewModel,
    std::shared_ptr<ServiceProviderAuthHandler> authHandler)
    : rowInfo_(std::move(rowInfo)),
      authHandler_(std::move(authHandler)),
      parentViewModel_(std::move(parentViewModel)) {}

std::string ServiceProviderAppRowViewModel::name() const { return rowInfo_.name; }

std::shared_ptr<platform::ui::Image> ServiceProviderAppRowViewModel::icon() const {
    // The icon is decoded again on each call; nothing is cached.
    const auto bytes = platform::base64Decode(rowInfo_.icon);
    if (!bytes) return nullptr;
    return platform::ui::Image::fromData(*bytes);
}

bool ServiceProviderAppRowViewModel::operator==(const ServiceProviderAppRowViewModel& other) const {
    if (rowInfo_ != other.rowInfo_) return false;
    const auto mine = parentViewModel_.lock();
    const auto theirs = other.parentViewModel_.lock();
    // When either list is gone, the rows are equal only if both lists are gone.
    if (!mine || !theirs) return !mine && !theirs;
    // Both lists still exist, so their contents are compared by the list model's own equality.
    return *mine == *theirs;
}

void ServiceProviderAppRowViewModel::loginButtonPressed(Update update) {
    // A sign-in of the list runs (its overlay is up): one tap, one sign-in.
    if (const auto parent = parentViewModel_.lock(); parent && parent->isAuthenticating.get()) return;
    // A missing group reports stopped to the callback at once and synchronously, without a marker
    // and without touching the list's flag.
    const auto keychainGroup = fetchKeyChainGroupName();
    if (!keychainGroup) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("No valid Key Chain Group Name specified", kServiceProviderAppRowViewModelLogType);
        if (update) update(ServiceProviderAuthStatus::stopped);
        return;
    }
    // The request marker is logged before the configuration is built and before any status is
    // sent.
    logInteraction(KORVAMarkerName::multiSSOLoginRequestSent);
    const auto config = createServiceProviderConfig(*keychainGroup);
    // The running status is queued, so the list's flag turns true only on a later main-queue turn,
    // before the handler is started below.
    updateIsAuthenticating(ServiceProviderAuthStatus::running, update);
    beginAuthentication(config, std::move(update));
}

std::optional<std::string> ServiceProviderAppRowViewModel::fetchKeyChainGroupName() const {
    return MultiSSOInfoStore().keyChainGroupName();
}

platform::veltrane::SPConfig ServiceProviderAppRowViewModel::createServiceProviderConfig(
    const std::string& keychainGroup) const {
    // The configuration combines the record's client ID and redirect URI, the fixed scope set and
    // the keychain group.
    return platform::veltrane::SPConfig(rowInfo_.clientID, rowInfo_.redirectURI, kServiceProviderScopes, keychainGroup);
}

void ServiceProviderAppRowViewModel::beginAuthentication(const platform::veltrane::SPConfig& config, Update update) {
    // Holds this model weakly and the card's callback strongly: the callback
    // owns this model, so it lives as long as the sign-in may report.
    std::weak_ptr<const ServiceProviderAppRowViewModel> weak = weak_from_this();
    // The callback is captured by copy, so it stays reachable for as long as the handler keeps
    // this closure.
    auto statusHandler = [weak, update](ServiceProviderAuthStatus status) {
        if (auto self = weak.lock()) self->handleAuthenticationStatus(status, update);
    };
    authHandler_->begin(config, std::move(statusHandler));
}

void ServiceProviderAppRowViewModel::handleAuthenticationStatus(ServiceProviderAuthStatus status,
                                                                const Update& update) const {
    switch (status) {
    // Only stopped and finished log a marker; running and paused log nothing.
    case ServiceProviderAuthStatus::stopped: logInteraction(KORVAMarkerName::multiSSOServerErrorRecieved); break;
    case ServiceProviderAuthStatus::finished: logInteraction(KORVAMarkerName::multiSSOAuthCodeSent); break;
    case ServiceProviderAuthStatus::running:
    case ServiceProviderAuthStatus::paused: break;
    }
    // Every status, including running and paused, goes on to the flag and the callback.
    updateIsAuthenticating(status, update);
}

void ServiceProviderAppRowViewModel::updateIsAuthenticating(ServiceProviderAuthStatus status,
                                                            const Update& update) const {
    // Always a later turn of the main queue, whatever thread the status came
    // on, so the list and the card see the statuses in the order they came.
    std::weak_ptr<const ServiceProviderAppRowViewModel> weak = weak_from_this();
    // The flag is true only for running; paused, stopped and finished clear it. If the row is
    // gone, the flag stays as it was, but the callback is still called with the status.
    platform::MainQueue::async([weak, status, update] {
        if (auto self = weak.lock()) {
            if (auto parent = self->parentViewModel_.lock()) {
                parent->isAuthenticating = status == ServiceProviderAuthStatus::running;
            }
        }
        if (update) update(status);
    });
}

void ServiceProviderAppRowViewModel::logInteraction(KORVAMarkerName marker) const {
    // Each marker carries the record's name and scheme as appName and scheme.
    AppContext::current()->korvaMarkerCenter->logInteraction(
        marker, platform::Json{{"appName", rowInfo_.name}, {"scheme", rowInfo_.scheme}});
}

} // namespace vellicor
