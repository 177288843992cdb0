/*
 * Runs one device-owner authentication over a shared authentication context and reports it through
 * a completion. validate() first checks the policy and answers at once with that check's error
 * when it cannot run; otherwise the context's reply logs the biometric marker and calls the
 * completion, unless cancel() has set the shared flag first. The two free functions turn a
 * biometry type or an error into lock-screen text.
 */
#include "VellicorApp/Shell/Biometrics/BiometricsValidator.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"

namespace vellicor {

using platform::system::LABiometryType;
using platform::system::LAPolicy;

namespace {

// The capability flag tells apart two cases: a device that could not evaluate the policy at all
// (false, from validate's early exit) and an attempt that ran and then failed or succeeded (true).
void logMarker(bool granted, LABiometryType type, bool capable) {
    AppContext::current()->korvaMarkerCenter->logInteraction(
        KORVAMarkerName::biometric, platform::Json{{"isAccessGranted", granted},
                                                   {"biometryType", static_cast<int>(type)},
                                                   {"isAuthenticationCapabilityEnabled", capable}});
}

} // namespace

BiometricsValidator::BiometricsValidator(std::shared_ptr<platform::system::LAContext> context)
    : context_(std::move(context)) {
    (void)context_->canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication);
}

void BiometricsValidator::validate(Completion completion) {
    std::optional<platform::Error> policyError;
    if (!context_->canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication, &policyError)) {
        logMarker(false, context_->biometryType(), false);
        completion(false, policyError);
        return;
    }
    // The reply captures the context and the flag by shared pointer rather than this, so both stay
    // alive for a reply that arrives after the validator is destroyed.
    context_->evaluatePolicy(
        LAPolicy::deviceOwnerAuthentication, localized("UNLOCK_SUBTITLE", "Authenticate to unlock"),
        [context = context_, cancelled = cancelled_,
         completion = std::move(completion)](bool success, std::optional<platform::Error> error) {
            if (*cancelled) return;
            logMarker(success, context->biometryType(), true);
            completion(success, std::move(error));
        });
}

void BiometricsValidator::cancel() {
    // Set first: the reply the invalidation brings must find it.
    *cancelled_ = true;
    context_->invalidate();
}

std::string unableVerifyBiometricsDescription(LABiometryType type) {
    switch (type) {
    case LABiometryType::touchID: return localized("UNABLE_VERIFY_TOUCH_ID", "Touch ID");
    case LABiometryType::faceID: return localized("UNABLE_VERIFY_FACE_ID", "Face ID");
    // No biometry leaves the switch and falls through to the passcode text. So does any value not
    // listed.
    case LABiometryType::none: break;
    }
    return localized("UNABLE_VERIFY", "PASSCODE");
}

std::optional<std::string> biometricsErrorDescription(const platform::Error& error) {
    if (error.code != platform::system::LAError::passcodeNotSet) return std::nullopt;
    return localized("PASSCODE_NOT_SET",
                     "To use this app, enable a passcode in your device’s settings and try again.");
}

} // namespace vellicor
