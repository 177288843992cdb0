#include "VellicorApp/Switching/SwitchCommunityCoordinator.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/KeyValueStore.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/LoginHostProvider.hpp"
#include "VellicorApp/Hybrid/AuthenticationObserver.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"

namespace vellicor {

namespace {

constexpr const char* kStepLogType = "SwitchCommunityCoordinator";
constexpr const char* kSwitchKey = CommunitySwitchViewControlling::kShouldSwitchCommunityKey;
/// The old site's stored tab bar and the user's edited copy of the URL rules.
constexpr const char* kTabBarFolder = "NativeNavigation";
constexpr const char* kManagedURLsFolder = "URLManagement";

} // namespace

std::shared_ptr<SwitchCommunityCoordinator> SwitchCommunityCoordinator::create(AppMode appMode) {
    return std::shared_ptr<SwitchCommunityCoordinator>(new SwitchCommunityCoordinator(appMode));
}

SwitchCommunityCoordinator::SwitchCommunityCoordinator(AppMode appMode)
    : authenticationObserver_(AppContext::current()->authenticationObserver), appMode_(appMode) {}

void SwitchCommunityCoordinator::execute() {
    // Each part reads the running context afresh.
    if (!AppContext::current()->userDefaults->boolForKey(kSwitchKey)) {
        complete(FlowCoordinatorError::switchCommunityNotRequired());
        return;
    }
    // Log text read by support tooling; keep verbatim.
    Logger::info("Switching community", kStepLogType);
    // Lowered before any teardown: a switch runs once per raising of the flag.
    AppContext::current()->userDefaults->setBool(kSwitchKey, false);

    AppContext::current()->userAccountManager->stopCurrentAuthentication(nullptr);
    presentMainWindowIfNeeded();
    resetLoginHosts();

    // The shared file manager, as the stores that write these folders use.
    ConfigFileCache(platform::FileManager::defaultManager(), kTabBarFolder).clear();
    ConfigFileCache(platform::FileManager::defaultManager(), kManagedURLsFolder).clear();
    // Read after the clearing: the preview edition starts the new site with
    // empty rules rather than the old site's edited ones.
    AppContext::current()->setManagedURLs(BundleManagedURLs::managedURLs());

    signOutSilently();
    complete(std::nullopt);
}

void SwitchCommunityCoordinator::presentMainWindowIfNeeded() {
    const auto manager = platform::veltrane::VQSDKWindowManager::sharedManager();
    const auto active = manager->activeWindow();
    const auto main = manager->mainWindow();
    // Containers compare by identity; with no main window there is nothing to bring forward.
    if (active != main && main) main->presentWindow();
}

void SwitchCommunityCoordinator::resetLoginHosts() const {
    const auto host = vqLoginHost(appMode_);
    if (!host) return;
    const auto context = AppContext::current();
    context->loginHostStorage->removeAllLoginHosts();
    context->loginHostStorage->add(*host);
    context->loginHostStorage->addSandboxLoginHost();
    context->userAccountManager->setLoginHost(host->host);
}

void SwitchCommunityCoordinator::signOutSilently() const {
    const auto context = AppContext::current();
    if (!context->isUserLoggedIn()) return;
    // The SDK posts its logout notifications before logout() returns; with the
    // callbacks cleared they start no sign-out flow beside this chain.
    if (authenticationObserver_) authenticationObserver_->configure(nullptr, nullptr);
    context->userAccountManager->logout();
}

} // namespace vellicor
