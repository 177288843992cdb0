/*
 * Edits the list of login hosts in the VQSDKLoginHostStorage held in storage_.
 * resetDefaultLoginHosts strips known default hosts from the front of the list, then appends the
 * app mode's host and the configured sandbox host where they are not yet listed, so calling it
 * again adds no duplicates. configuredSandboxHost builds the sandbox entry from the running
 * context.
 */
#include "VellicorApp/Community/VQSDKLoginHostStorageAdapter.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/Localization.hpp"

#include "Platform/SDKs/Veltrane/VQSDKLoginHostStorage.hpp"

namespace vellicor {

using platform::veltrane::VQSDKLoginHost;
using platform::veltrane::VQSDKLoginHostStorage;

namespace {

/// The Info.plist "SandboxLoginHost" as a login host, when it is set.
std::optional<VQSDKLoginHost> configuredSandboxHost() {
    const auto sandbox = AppContext::current()->sandboxLoginHost();
    if (!sandbox) return std::nullopt;
    return VQSDKLoginHost(localized("SANDBOX_LOGIN_HOST", "Sandbox."), *sandbox, false);
}

} // namespace

std::shared_ptr<VQSDKLoginHostStorageAdapter> VQSDKLoginHostStorageAdapter::create(
    std::shared_ptr<VQSDKLoginHostStorage> storage) {
    return std::shared_ptr<VQSDKLoginHostStorageAdapter>(new VQSDKLoginHostStorageAdapter(std::move(storage)));
}

void VQSDKLoginHostStorageAdapter::removeAllLoginHosts() {
    const auto count = storage_->numberOfLoginHosts();
    // The count is taken once and index 0 is removed each time, because every removal shifts the
    // rest forward; three hosts mean three removals at 0.
    for (std::size_t i = 0; i < count; ++i) storage_->removeLoginHostAtIndex(0);
}

void VQSDKLoginHostStorageAdapter::resetDefaultLoginHosts() {
    // Only the first entry is checked, in this order: production, then sandbox once it has become
    // first, then the normal-mode host. A default standing behind another host stays listed.
    const auto removeFirstIf = [this](const std::optional<std::string>& host) {
        const auto first = storage_->loginHostAtIndex(0);
        if (host && first && first->host == *host) storage_->removeLoginHostAtIndex(0);
    };
    removeFirstIf(VQSDKLoginHostStorage::productionLoginHost());
    removeFirstIf(VQSDKLoginHostStorage::sandboxLoginHost());
    removeFirstIf(loginHost(AppMode::normal));

    const auto appendUnlisted = [this](const std::optional<VQSDKLoginHost>& host) {
        // The check is by host address alone, so a host already listed under another name is not
        // added again.
        if (host && !storage_->loginHostForHostAddress(host->host)) storage_->addLoginHost(*host);
    };
    appendUnlisted(vqLoginHost(AppContext::current()->appMode()));
    appendUnlisted(configuredSandboxHost());
}

// Unlike appendUnlisted, this adds without checking whether the host is already listed.
void VQSDKLoginHostStorageAdapter::add(const VQSDKLoginHost& loginHost) { storage_->addLoginHost(loginHost); }

void VQSDKLoginHostStorageAdapter::addSandboxLoginHost() {
    if (const auto sandbox = configuredSandboxHost()) storage_->addLoginHost(*sandbox);
}

} // namespace vellicor
