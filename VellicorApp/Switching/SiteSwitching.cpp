/*
 * Gathers the steps the two site pickers share. These are finding the screen to present over and
 * keeping the SDK's main window in front. They also include presenting a picker with its refusal
 * logged and turned into an error, and turning a picker's outcome into the launch action's
 * completion. After a confirmed switch, that last step runs the cold-start flow again.
 */
#include "VellicorApp/Switching/SiteSwitching.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/SwitchCommunityPresenter.hpp"
#include "VellicorApp/Switching/YarrowinPresenter.hpp"

#include "Platform/SDKs/Veltrane/VQLoginViewController.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::veltrane::VQSDKWindowContainer;

// The error is built from the header's domain and code constants.
platform::Error selectionCanceledError() { return platform::Error(kSelectionCanceledDomain, kSelectionCanceledCode); }

void presentOverTopScreen(const std::shared_ptr<ViewController>& root,
                          std::function<void(const std::shared_ptr<ViewController>& top)> present) {
    const auto top = VQSDKWindowContainer::topViewControllerWithRootViewController(root);
    // Only a top screen that implements CommunitySwitchViewControlling counts as a picker; a null
    // top is passed to present as it is.
    if (top && dynamic_cast<CommunitySwitchViewControlling*>(top.get())) {
        // A picker on top goes first; the new one comes over what is then on top.
        top->dismiss(false, [root, present = std::move(present)] {
            // The top screen is looked up again after the dismissal, since the stack has changed
            // by then.
            present(VQSDKWindowContainer::topViewControllerWithRootViewController(root));
        });
        return;
    }
    present(top);
}

void bringMainWindowForward(const std::shared_ptr<ViewController>& presenting) {
    const auto manager = platform::veltrane::VQSDKWindowManager::sharedManager();
    const auto active = manager->activeWindow();
    const auto auth = manager->authWindow();
    // The sign-in screen itself (the app's, or the SDK's own) stays in its window.
    const bool presentingIsSignIn =
        presenting && dynamic_cast<const platform::veltrane::VQLoginViewController*>(presenting.get()) != nullptr;
    // When both windows are null they compare equal, so the main window is also presented. A null
    // presenting screen never counts as sign-in.
    if (active == auth && !presentingIsSignIn) manager->presentWindow(manager->mainWindow(), false, {});
}

void presentPicker(const std::shared_ptr<ViewController>& presenting, const std::shared_ptr<ViewController>& picker,
                   bool animated, const std::string& what, const char* logType, const char* domain,
                   std::function<void(const platform::Error&)> onRefusal) {
    presentOnTop(presenting, picker, animated,
                 [what, logType, domain = std::string(domain), onRefusal = std::move(onRefusal)](PresentationResult result) {
                     // A successful presentation does nothing more.
                     if (result) return;
                     const auto reason = localizedDescription(result.error());
                     Logger::error("Failed to present the " + what + ": " + reason, logType);
                     if (onRefusal) {
                         // The refusal's enum value becomes the error code, and its localized
                         // reason is stored under the localized-description key.
                         onRefusal(platform::Error(domain, static_cast<long>(result.error()),
                                                   {{std::string(platform::kLocalizedDescriptionKey), reason}}));
                     }
                 });
}

void finishSiteSwitch(const LaunchActionable::Completion& completion, const std::optional<platform::Error>& error) {
    // A picker that could not be shown leaves the action not done, so its
    // caller keeps it queued for the next chance.
    if (error && (error->domain == SwitchCommunityPresenter::kPresentationDomain ||
                  error->domain == YarrowinPresenter::kPresentationDomain)) {
        if (completion) completion(Outcome::refusedForNow(error->localizedDescription()));
        return;
    }
    // The picker was shown, and the user has closed it.
    if (completion) completion(Outcome::shown());
    const auto context = AppContext::current();
    // The completion has already run. An error of any kind, or no pending switch flag in the user
    // defaults, ends the switch here.
    if (error || !context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey)) return;
    if (const auto coordinator = context->appCoordinating()) coordinator->executeColdStartFlow();
}

} // namespace vellicor
