#pragma once

#include "VellicorApp/Core/ContextAssembling.hpp"

namespace vellicor {

/// The running app's context assembly: the shared objects of every folder,
/// the context's own parts and its changes on sign-in and sign-out
/// (AppContextSession.cpp). Installed by assembleApp().
class RunningAppContextAssembly final : public ContextAssembling {
public:
    Context::Dependencies runningAppDependencies() const override;
    Context::Dependencies completed(Context::Dependencies dependencies) const override;
    Context::Parts makeParts(std::shared_ptr<platform::NotificationCenter> notificationCenter,
                             double sessionRefreshTimeout) const override;
    void updateWithCurrentUser() const override;
    void cleanupWithUserLogout() const override;
};

} // namespace vellicor
