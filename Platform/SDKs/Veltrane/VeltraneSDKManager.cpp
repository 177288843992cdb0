/*
 * Holds process-wide SDK state in one mutex-guarded SDKShared: the shared manager, whether
 * initializeSDK ran, app name overrides and the account callbacks. initializeSDK installs a
 * manager from a factory only while not yet initialized, and sharedManager makes a default one on
 * first use when none exists. Each manager guards its own settings (config, snapshot view,
 * identity provider, web-server authentication, user agent generator) with mutex_. Builds the user
 * agent string and the developer-support information and actions, with account actions drawn from
 * the callbacks that setAccountActions stored.
 */
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"
#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"
#include "Platform/SDKs/Veltrane/VQSDKDeviceAppAttributes.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include <fmt/format.h>

namespace platform::veltrane {

namespace {

struct SDKShared {
    std::mutex mutex;
    std::shared_ptr<VeltraneSDKManager> manager;
    bool initialized = false;
    std::optional<std::string> appName;
    std::optional<std::string> korvaAppName;
    VQSDKAccountActions accountActions;
};

SDKShared& sdkShared() {
    // The object is allocated with new and never deleted, so its state outlives static destruction
    // for calls made during shutdown.
    static auto* s = new SDKShared;
    return *s;
}

std::shared_ptr<VQSDKLogger> coreLogger() { return VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName); }

// A missing, non-string or empty value gives nullopt, so callers fall through to their next
// source.
std::optional<std::string> infoString(const char* key) {
    auto value = Bundle::main()->objectForInfoDictionaryKey(key);
    if (!value) return std::nullopt;
    auto text = asString(*value);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

} // namespace

std::shared_ptr<VeltraneSDKManager> VeltraneSDKManager::create() {
    return std::shared_ptr<VeltraneSDKManager>(new VeltraneSDKManager());
}

VeltraneSDKManager::~VeltraneSDKManager() = default;

bool VeltraneSDKManager::initializeSDK(const Factory& factory) {
    auto& s = sdkShared();
    std::unique_lock lock(s.mutex);
    if (s.initialized) {
        // The lock is released before logging, so the logger never runs while the shared mutex is
        // held.
        lock.unlock();
        coreLogger()->w("VeltraneSDKManager", "The SDK is already initialized; ignoring another initialization.");
        return false;
    }
    // A null factory, or one that returns null, leaves initialized false, so a later call can try
    // again.
    auto manager = factory ? factory() : nullptr;
    if (!manager) {
        lock.unlock();
        coreLogger()->e("VeltraneSDKManager", "The SDK manager class made no manager.");
        return false;
    }
    // This replaces any default manager that sharedManager made earlier. Callers already holding
    // that earlier manager keep it.
    s.manager = std::move(manager);
    s.initialized = true;
    // The type is read while the lock still protects s.manager.
    const std::string type = s.manager->appType();
    lock.unlock();
    coreLogger()->i("VeltraneSDKManager", fmt::format("SDK {} initialized ({} app).", kVeltraneSDKVersion, type));
    return true;
}

bool VeltraneSDKManager::isInitialized() {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    return s.initialized;
}

std::shared_ptr<VeltraneSDKManager> VeltraneSDKManager::sharedManager() {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    // A default manager is created on first use. This does not set initialized, so initializeSDK
    // still succeeds afterwards.
    if (!s.manager) s.manager = create();
    return s.manager;
}

std::shared_ptr<VeltraneSDKManager> VeltraneSDKManager::sharedManagerIfAny() {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    // Unlike sharedManager, this never creates a manager, so it can return null.
    return s.manager;
}

void VeltraneSDKManager::resetForTesting() {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    s.manager.reset();
    s.initialized = false;
    s.appName.reset();
    s.korvaAppName.reset();
    s.accountActions = {};
}

void VeltraneSDKManager::setAppName(std::string name) {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    s.appName = std::move(name);
}

std::string VeltraneSDKManager::appName() {
    {
        auto& s = sdkShared();
        std::lock_guard lock(s.mutex);
        // The inner block releases the lock before the bundle is read.
        if (s.appName) return *s.appName;
    }
    // With no override, this falls back to CFBundleName, or to an empty string when that is
    // missing.
    return infoString("CFBundleName").value_or("");
}

void VeltraneSDKManager::setKorvaAppName(std::string name) {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    s.korvaAppName = std::move(name);
}

std::string VeltraneSDKManager::korvaAppName() {
    {
        auto& s = sdkShared();
        std::lock_guard lock(s.mutex);
        if (s.korvaAppName) return *s.korvaAppName;
    }
    // Falls back to appName, which itself falls back to the bundle.
    return appName();
}

void VeltraneSDKManager::setAccountActions(VQSDKAccountActions actions) {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    s.accountActions = std::move(actions);
}

VQSDKAccountActions VeltraneSDKManager::accountActions() {
    auto& s = sdkShared();
    std::lock_guard lock(s.mutex);
    // A copy is returned, so the callbacks can run without the shared mutex held.
    return s.accountActions;
}

std::string VeltraneSDKManager::appDisplayName() const {
    // The bundle's names are checked first here, and the appName override is used only after both
    // of them.
    if (auto name = infoString("CFBundleDisplayName")) return *name;
    if (auto name = infoString("CFBundleName")) return *name;
    return appName();
}

std::shared_ptr<VQHybridViewConfig> VeltraneSDKManager::appConfig() const {
    std::lock_guard lock(mutex_);
    // The default file is read once. A null result also counts as loaded, so it is not read again,
    // and setAppConfig prevents the read entirely.
    if (!configLoaded_) {
        appConfig_ = VQHybridViewConfig::fromDefaultConfigFile();
        configLoaded_ = true;
    }
    return appConfig_;
}

void VeltraneSDKManager::setAppConfig(std::shared_ptr<VQHybridViewConfig> config) {
    std::lock_guard lock(mutex_);
    appConfig_ = std::move(config);
    configLoaded_ = true;
}

bool VeltraneSDKManager::useSnapshotView() const {
    std::lock_guard lock(mutex_);
    return useSnapshotView_;
}

void VeltraneSDKManager::setUseSnapshotView(bool value) {
    std::lock_guard lock(mutex_);
    useSnapshotView_ = value;
}

bool VeltraneSDKManager::isIdentityProvider() const {
    std::lock_guard lock(mutex_);
    return isIdentityProvider_;
}

void VeltraneSDKManager::setIsIdentityProvider(bool value) {
    std::lock_guard lock(mutex_);
    isIdentityProvider_ = value;
}

bool VeltraneSDKManager::useWebServerAuthentication() const {
    std::lock_guard lock(mutex_);
    return useWebServerAuthentication_;
}

void VeltraneSDKManager::setUseWebServerAuthentication(bool value) {
    std::lock_guard lock(mutex_);
    useWebServerAuthentication_ = value;
}

VeltraneSDKManager::UserAgentGenerator VeltraneSDKManager::userAgentString() const {
    {
        std::lock_guard lock(mutex_);
        if (userAgentGenerator_) return userAgentGenerator_;
    }
    // The default generator holds only a weak reference, so it does not keep the manager alive.
    // Once the manager is gone, the generator returns an empty string.
    std::weak_ptr<const VeltraneSDKManager> weak = weak_from_this();
    return [weak](const std::string& qualifier) -> std::string {
        auto self = weak.lock();
        return self ? self->defaultUserAgent(qualifier) : std::string{};
    };
}

void VeltraneSDKManager::setUserAgentString(UserAgentGenerator generator) {
    std::lock_guard lock(mutex_);
    userAgentGenerator_ = std::move(generator);
}

std::string VeltraneSDKManager::userAgent(const std::string& qualifier) const {
    UserAgentGenerator generator;
    {
        std::lock_guard lock(mutex_);
        // The generator is copied under the lock and called outside it, so it can call back into
        // the manager.
        generator = userAgentGenerator_;
    }
    return generator ? generator(qualifier) : defaultUserAgent(qualifier);
}

std::string VeltraneSDKManager::defaultUserAgent(const std::string& qualifier) const {
    const auto bundle = Bundle::main();
    // Produces, for example, "VeltraneMobileSDK/<sdk> (<platform>; <system> <version>)
    // <app>/<short>(<build>) <type><qualifier> device/<id>". A missing version prints as "0", and
    // the qualifier is appended to the app type with no space.
    return fmt::format("VeltraneMobileSDK/{} ({}; {} {}) {}/{}({}) {}{} device/{}", kVeltraneSDKVersion,
                       UIDevice::platformString(), UIDevice::systemName(), UIDevice::systemVersion(), appName(),
                       bundle->shortVersion().value_or("0"), bundle->buildVersion().value_or("0"), appType(),
                       qualifier, VQSDKDeviceAppAttributes::installDeviceId());
}

std::vector<std::string> VeltraneSDKManager::getDevSupportInfos() {
    // Labels and values alternate in one flat list.
    std::vector<std::string> infos = {
        "SDK Version",
        kVeltraneSDKVersion,
        "App Type",
        appType(),
        "User Agent",
        userAgent(),
        "Use Web Server Authentication",
        yesNo(useWebServerAuthentication()),
        "Identity Provider",
        yesNo(isIdentityProvider()),
    };
    const auto actions = accountActions();
    // The entry appears only when the callback is set; a nullopt answer shows as "none".
    if (actions.currentUserDescription) {
        infos.push_back("Current User");
        infos.push_back(actions.currentUserDescription().value_or("none"));
    }
    return infos;
}

std::string VeltraneSDKManager::devInfoTitleString() { return "Veltrane Dev Support"; }

std::vector<std::shared_ptr<VQSDKDevAction>> VeltraneSDKManager::getDevActions(
    const std::shared_ptr<platform::ui::ViewController>& presentedViewController) {
    std::vector<std::shared_ptr<VQSDKDevAction>> actions;
    // The actions hold the manager weakly, so a released manager turns "Show dev info" into a
    // no-op.
    std::weak_ptr<VeltraneSDKManager> weak = weak_from_this();
    actions.push_back(VQSDKDevAction::create("Show dev info", [weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto title = self->devInfoTitleString();
        const auto infos = self->getDevSupportInfos();
        // The notification is posted before the screen is shown, whether or not showing succeeds.
        NotificationCenter::defaultCenter()->post(kVQSDKDevInfoWillShowNotification, self.get(),
                                                  Json{{"title", title}, {"infos", infos}});
        if (!VQSDKDevSupportViewController::showDevInfo(title, infos)) {
            coreLogger()->w("VeltraneSDKManager", "No screen to show the developer information over.");
        }
    }));
    const auto account = accountActions();
    // The account actions are offered only when hasCurrentUser is set and returns true at the
    // moment the list is built.
    if (account.hasCurrentUser && account.hasCurrentUser()) {
        if (account.logout) actions.push_back(VQSDKDevAction::create("Logout", account.logout));
        if (account.switchUser) {
            // The presenter is held weakly, so switchUser receives null once that view controller
            // is gone.
            std::weak_ptr<platform::ui::ViewController> presenter = presentedViewController;
            actions.push_back(VQSDKDevAction::create("Switch user", [switchUser = account.switchUser, presenter] {
                switchUser(presenter.lock());
            }));
        }
    }
    return actions;
}

} // namespace platform::veltrane
