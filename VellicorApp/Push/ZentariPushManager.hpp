#pragma once

#include "VellicorApp/Community/ZentariPushProvisioningInfo.hpp"
#include "VellicorApp/Core/KeyValueStore.hpp"
#include "VellicorApp/Core/WriteResult.hpp"
#include "VellicorApp/Push/ZentariSDKManaging.hpp"

#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"
#include "Platform/SDKs/Zentari/PUSH.hpp"
#include "Platform/System/UserNotificationCenter.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellicor {

/// The one owner of the marketing SDK in the app, made at launch and kept by
/// the running context (Context::mktPushManager()). It registers the
/// installation with the SDK for the provisioning entry the selection store
/// chooses, asks for the notification permission when the app's rule says so
/// (and when an in-app message asks), gives the SDK its contact key (the
/// signed-in user's contact id, else "<user id>_<org id>", else a guest key
/// kept under "guestUser"), sets the SDK up again after a community switch,
/// keeps a background refresh task, mirrors the developer menu's debug switch,
/// and is the SDK's URL and in-app-message delegate.
///
/// Threads: made and called on the main thread. The permission answer is
/// handled on the main queue, its completion on the answer's thread; the
/// contact id's answer is handled on the main queue, where a sign-out runs;
/// the SDK's completions run where it calls them and touch only the SDK, the
/// logger, the key-value store and the marker centre.
/// The background task's handler runs on the scheduler's queue. Every closure
/// that outlives a call holds the manager weakly.
class ZentariPushManager : public platform::zentari::VQZTSdkURLHandlingDelegate,
                           public platform::zentari::VQZTSdkInAppMessageEventDelegate,
                           public std::enable_shared_from_this<ZentariPushManager> {
public:
    static constexpr const char* kGuestUserKey = "guestUser";
    static constexpr const char* kDebugLoggingKey = "enableDebugLogging";
    static constexpr const char* kInAppPushCompletedKey = "ZentariInAppPushCompleted";
    static constexpr const char* kPushPermissionURL = "ostrel://show-push-permission";
    static constexpr const char* kRefreshTaskSuffix = ".mktrefreshtask";

    /// Over the provisioning file of the running context's app package; null
    /// (with an info line) when no entry is selected. Asks for the permission
    /// when the app's rule says so and starts the first registration.
    static std::shared_ptr<ZentariPushManager> create(std::shared_ptr<ZentariSDKManaging> sdkManager);
    static std::shared_ptr<ZentariPushManager> create(std::optional<std::string> configPath,
                                                      std::shared_ptr<ZentariSDKManaging> sdkManager);

    bool debugLoggingEnabled() const;
    /// Keeps the switch in the defaults (under "enableDebugLogging",
    /// KeyValueStore::keepBool) and, once the device has kept it, sets the
    /// SDK's and logs it; then answers on the main queue. Not kept by the
    /// device: nothing changes, and the answer has the write's failure for
    /// the user to be told. A switch while one is written starts nothing and
    /// never answers. Main thread only.
    void setDebugLoggingEnabled(bool enabled, KeyValueStore::KeepAnswer answer = {});

    /// After a community switch: switches push off and, unless the SDK is
    /// still initialising or there is no path, sets the SDK up again for the
    /// entry now selected (the default path: the app package's file).
    void update();
    void update(std::optional<std::string> configPath);

    /// The signed-in user's contact key: the "ContactId" of the user's record,
    /// else "<user id>_<org id>"; nothing without both ids. The key is set on
    /// the main queue, and only while the account is still the signed-in one
    /// in the session it was asked in: a late answer changes nothing.
    void setContactKey(const std::shared_ptr<platform::veltrane::VQUserAccount>& userAccount);
    /// The guest key (after logout): the stored one, else a new one, stored.
    void setContactKey();
    /// A given key; without one, a warning and nothing else.
    void setContactKey(const std::optional<std::string>& key);

    /// Hands a tapped marketing notification to the SDK.
    void setNotificationRequest(const platform::system::UNNotificationRequest& request);

    /// Registers the background refresh task (once, at launch).
    void backgroundRefresh();
    /// Submits the next background refresh and asks the SDK to refresh.
    void scheduleBackgroundRefresh();

    /// The task identifier: the bundle identifier + ".mktrefreshtask"; none
    /// without a bundle identifier.
    static std::optional<std::string> backgroundTaskIdentifier();

    /// A URL of the SDK's messages and notifications: its push-permission URL
    /// asks for the permission, any other opens as a link. Both are marketing
    /// links of the app's one path of commands (InboundCommands): they wait
    /// while a gate is up and leave with their user.
    void vqzt_handleURL(const platform::Url& url, const std::string& type) override;
    /// True, unless a gate's window is shown (platform::ui::Window::isGate).
    bool vqzt_shouldShow(const platform::Json& inAppMessage) override;
    void vqzt_didShow(const platform::Json& inAppMessage) override;
    void vqzt_didClose(const platform::Json& inAppMessage) override;

private:
    explicit ZentariPushManager(std::shared_ptr<ZentariSDKManaging> sdkManager) : zentariSDK_(std::move(sdkManager)) {}

    /// Asks for the notification permission; the handler runs on the
    /// answer's thread, whatever the answer.
    void requestNotificationAuthorization(std::function<void()> completionHandler);
    void registerForNotifications(const ZentariPushProvisioningInfo& entry, bool isReregister);
    /// The answer of the signed-in user's record, for the user still signed in.
    static void didFetchContactId(const std::shared_ptr<ZentariPushManager>& self, const std::string& fallbackKey,
                                  const std::expected<platform::Json, platform::Error>& result);
    /// The registration's completion, on the main queue; `self` is null once
    /// the manager is gone. It sets the guest key only while nobody is signed
    /// in: a late answer leaves a signed-in user's contact key.
    static void didRegister(const std::shared_ptr<ZentariPushManager>& self, const ZentariPushProvisioningInfo& entry,
                            bool isReregister);
    void reconfigureZentari(const std::string& configPath);
    /// Runs the completion, then switches push off.
    void unregister(const std::function<void()>& completion);

    const std::shared_ptr<ZentariSDKManaging> zentariSDK_;
};

} // namespace vellicor
