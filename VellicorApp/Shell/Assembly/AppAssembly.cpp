/*
 * Hands each interface's install a newly made object of the shell's implementation, so code below
 * the shell calls up through those interfaces without depending on the shell.
 */
#include "VellicorApp/Shell/Assembly/AppAssembly.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Hybrid/HybridCommunityTabScreens.hpp"
#include "VellicorApp/Instrumentation/CommunityTypeProviding.hpp"
#include "VellicorApp/Shell/Assembly/ContextAssembly.hpp"
#include "VellicorApp/Shell/Assembly/PushAssembly.hpp"
#include "VellicorApp/Switching/ServiceProviderAppListViewController.hpp"

#include <memory>

namespace vellicor {

namespace {

/// The running community's type, from the community's stores in the running
/// context's mode.
class StoredCommunityType final : public CommunityTypeProviding {
public:
    // Asks the running context's mode on every call, so the answer follows a change of context
    // instead of the context at install time.
    bool isPlexaCommunity() const override { return vellicor::isPlexaCommunity(AppContext::current()->appMode()); }
};

} // namespace

void assembleApp() {
    ContextAssembling::install(std::make_shared<RunningAppContextAssembly>());
    CommunityTypeProviding::install(std::make_shared<StoredCommunityType>());
    CommunityTabScreens::install(std::make_shared<HybridCommunityTabScreens>());
    ServiceProviderAppListTabMaking::install(std::make_shared<ServiceProviderAppListTabMaker>());
    PushAppHooks::install(std::make_shared<ShellPushAppHooks>());
}

} // namespace vellicor
