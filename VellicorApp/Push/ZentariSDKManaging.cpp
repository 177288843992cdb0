/*
 * Adapts the marketing SDK to the ZentariSDKManaging interface: it turns a provisioning entry into
 * the SDK's push configuration, starts the SDK with it, and passes on profile ids and background
 * refreshes. Initialisation answers twice. It answers at once with an error only when the entry's
 * endpoint is unusable, and later through the completion, which carries no error whatever the SDK
 * reports. Each adapter lives in a shared pointer, since initialize hands the SDK a weak reference
 * to it.
 */
#include "VellicorApp/Push/ZentariSDKManaging.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/SDKs/Zentari/VQZTSdk.hpp"

namespace vellicor {

namespace {

// The SDK's answers are logged for the marketing push manager, their reader.
constexpr const char* kZentariSDKManagingLogType = "ZentariPushManager";

} // namespace

// The one error initialize returns: domain "OTHER", code 400, with a localised description for the
// user.
platform::Error zentariBuildConfigError() {
    return platform::Error(
        "OTHER", 400,
        platform::Json{{std::string(platform::kLocalizedDescriptionKey),
                        localized("ZENTARI_BUILD_CONFIG_FAILED", "Failed to configure Zentari SDK build configuration")}});
}

// The constructor is private, so every adapter lives in a shared pointer and weak_from_this in
// initialize has an owner.
std::shared_ptr<ZentariSDKAdapter> ZentariSDKAdapter::create(std::shared_ptr<platform::zentari::PUSH> push) {
    return std::shared_ptr<ZentariSDKAdapter>(new ZentariSDKAdapter(std::move(push)));
}

std::optional<platform::Error> ZentariSDKAdapter::initialize(const ZentariPushProvisioningInfo& entry,
                                                             Completion completion) {
    auto serverUrl = platform::Url::parse(entry.appEndPoint);
    // An endpoint that fails to parse or has no scheme stops here: the SDK is not started and the
    // completion never runs.
    if (!serverUrl || !serverUrl->scheme()) return zentariBuildConfigError();

    const auto pushConfig = platform::zentari::PushConfigBuilder(entry.appID)
                                .setAccessToken(entry.accessToken)
                                .setZentariServerUrl(std::move(*serverUrl))
                                .setMid(entry.mid)
                                .setInboxEnabled(entry.inbox)
                                .setLocationEnabled(entry.location)
                                .setApplicationControlsBadging(entry.applicationControlsBadging)
                                .setDelayRegistrationUntilContactKeyIsSet(entry.delayRegistrationUntilContactKeyIsSet)
                                .setAnalyticsEnabled(true)
                                .build();
    // The SDK keeps the completion beyond this call; if the adapter is gone by then, push is not
    // enabled but the caller still hears back.
    std::weak_ptr<ZentariSDKAdapter> weakSelf = weak_from_this();
    const auto config = platform::zentari::ConfigBuilder()
                            .setPush(pushConfig,
                                     [weakSelf, completion = std::move(completion)](platform::zentari::OperationResult result) {
                                         // Log text read by support tooling; keep verbatim.
                                         Logger::info("SDK result = " + platform::zentari::description(result), kZentariSDKManagingLogType);
                                         if (const auto self = weakSelf.lock()) self->enablePush();
                                         // Every result counts as done: the caller hears no error.
                                         if (completion) completion(std::nullopt);
                                     })
                            .build();
    platform::zentari::VQZTSdk::initializeSdk(config);
    // An empty answer means only that the SDK was started; its result comes later, in the
    // completion.
    return std::nullopt;
}

void ZentariSDKAdapter::setProfileId(const std::string& id) { platform::zentari::VQZTSdk::identity()->setProfileId(id); }

void ZentariSDKAdapter::refresh() {
    push_->refresh([](platform::zentari::BackgroundFetchResult result) {
        // Log text read by support tooling; keep verbatim.
        Logger::info("Zentari background refresh triggered with request " + platform::zentari::description(result) + ".",
                     kZentariSDKManagingLogType);
    });
}

} // namespace vellicor
