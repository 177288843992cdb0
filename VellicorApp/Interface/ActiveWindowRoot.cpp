/*
 * Picks the root view controller: the SDK active window's root when it has one, else the key
 * window's, else null.
 */
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"

#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"

namespace vellicor {

std::shared_ptr<platform::ui::ViewController> activeWindowRootViewController() {
    if (auto active = platform::veltrane::VQSDKWindowManager::sharedManager()->activeWindow()) {
        if (auto window = active->window(); window && window->rootViewController()) return window->rootViewController();
    }
    // Reached when the SDK has no active window, or its window has no root controller.
    const auto key = keyWindow();
    return key ? key->rootViewController() : nullptr;
}

} // namespace vellicor
