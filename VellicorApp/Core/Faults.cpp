/*
 * Supplies the localized texts and recovery actions of a few faults, each with an English
 * fallback. Whether a yarrowinAppType is set on the running context is read each time it is asked.
 * It decides whether a bootstrap fault may be ignored and which button it offers.
 */
#include "VellicorApp/Core/Faults.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppCoordinating.hpp"
#include "VellicorApp/Core/Localization.hpp"

namespace vellicor {

namespace {

// True whenever the running context has any yarrowinAppType value; read on each call, so the
// answer follows whichever context is current.
bool isPreviewEdition() { return AppContext::current()->yarrowinAppType().has_value(); }

} // namespace

std::optional<std::string> AccessAPIFault::description() const {
    return localized("API_ACCESS_DISABLED", "API access disabled.");
}

std::optional<std::string> AppBootstrapFault::description() const {
    return localized("WEB_APP_BOOTSTRAP_UNSUCCESSFUL", "Unsuccessful web app bootstrap callback.");
}

// In the preview edition the fault cannot be ignored, leaving its go-back action as the way
// forward.
bool AppBootstrapFault::canIgnore() const { return !isPreviewEdition(); }

std::optional<FaultAction> AppBootstrapFault::action() const {
    if (isPreviewEdition()) {
        // Back to the site form, to choose another site.
        return FaultAction{localized("GO_BACK_BUTTON", "Go back button title."), [] {
                               // The coordinator is looked up when the button is tapped, not when
                               // the action is made; with none, the tap does nothing.
                               if (const auto coordinator = AppContext::current()->appCoordinating()) {
                                   coordinator->launchCommunitySwitchFlow();
                               }
                           }};
    }
    // Refresh rebuilds the web app from the permissions step.
    return FaultAction{localized("REFRESH_BUTTON", "Refresh button title."), [] {
                           if (const auto coordinator = AppContext::current()->appCoordinating()) {
                               coordinator->executePostAuthFlow();
                           }
                       }};
}

std::optional<std::string> WebViewFault::description() const {
    // A description given with the fault wins; the localized default is used only when none was
    // set.
    if (description_) return description_;
    return localized("WEB_VIEW_DEFAULT_ERROR_MESSAGE", "Web view default error message.");
}

} // namespace vellicor
