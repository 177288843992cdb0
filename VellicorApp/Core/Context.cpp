/*
 * Builds the app's dependency container and answers its configuration settings. create() asks the
 * installed ContextAssembling to fill the dependencies left out and to make the context's parts,
 * then calls the private constructor. makeDefault() feeds create() the running app's dependencies.
 * The fields set after construction are read and replaced only through guarded() and setGuarded(),
 * which copy or swap a value under the one mutex. The setting getters read the main bundle afresh
 * at each call through infoString(), so nothing read from the configuration is cached.
 */
#include "VellicorApp/Core/Context.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/BiometricsManaging.hpp"
#include "VellicorApp/Core/ContextAssembling.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/LoginHostProvider.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"

#include <utility>

namespace vellicor {

namespace {
// Category label of this file's error logs.
constexpr const char* kLogType = "Context";
/// 24 hours, in milliseconds.
constexpr double kSessionRefreshTimeout = 86'400'000.0;
} // namespace

// Moves each dependency and part into its field, and a null file manager falls back to the
// process's default one. The session ID is wrapped once in a shared const string. The URL rules,
// button provider, biometric lock, push managers, update manager and coordinator are not in the
// list, so they start null.
Context::Context(Dependencies dependencies, Parts parts)
    : veltraneSDKManager(std::move(dependencies.veltraneSDKManager)),
      userAccountManager(std::move(dependencies.userAccountManager)),
      vqPushNotificationManager(std::move(dependencies.vqPushNotificationManager)),
      userDefaults(std::move(dependencies.userDefaults)),
      mainBundle(std::move(dependencies.mainBundle)),
      notificationCenter(std::move(dependencies.notificationCenter)),
      userNotificationCenter(std::move(dependencies.userNotificationCenter)),
      fileManager(dependencies.fileManager != nullptr ? *dependencies.fileManager : platform::FileManager::defaultManager()),
      korvaMarkerCenter(std::move(dependencies.korvaMarkerCenter)),
      eventStoreManager(std::move(dependencies.eventStoreManager)),
      webDataStore(std::move(dependencies.webDataStore)),
      authenticationObserver(std::move(parts.authenticationObserver)),
      pushNotificationObserver(std::move(parts.pushNotificationObserver)),
      clientFeatures(std::move(parts.clientFeatures)),
      loginHostStorage(std::move(dependencies.loginHostStorage)),
      faultManager(std::move(parts.faultManager)),
      sessionID_(std::make_shared<const std::string>(std::move(dependencies.sessionID))),
      networkService_(std::move(dependencies.networkService)) {}

std::shared_ptr<Context> Context::create(Dependencies dependencies) {
    const auto assembly = ContextAssembling::installed();
    // The same dependencies with every member the caller left null filled by the assembly, so the
    // constructor below gets them all set.
    auto completed = assembly->completed(std::move(dependencies));
    // Made before the context that holds them: none of them reads a context.
    auto parts = assembly->makeParts(completed.notificationCenter, kSessionRefreshTimeout);
    // Uses new rather than make_shared because the constructor is private and make_shared cannot
    // reach it.
    return std::shared_ptr<Context>(new Context(std::move(completed), std::move(parts)));
}

// Goes through create(), so the default context also gets its missing dependencies filled and its
// parts made by the installed assembly.
std::shared_ptr<Context> Context::makeDefault() {
    return create(ContextAssembling::installed()->runningAppDependencies());
}

// Copies the field while holding the guard, so for a shared_ptr the caller owns its own reference
// and the object stays alive even if a setter replaces it right after.
template <class T> T Context::guarded(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
}

template <class T> void Context::setGuarded(T& field, T value) {
    // What the field held is released after the guard, outside it.
    T previous;
    // The lock is taken after previous is declared, so previous is destroyed after the lock is
    // released. A destructor that calls back into this context's accessors then does not wait on
    // the mutex that is already held.
    std::lock_guard lock(mutex_);
    previous = std::exchange(field, std::move(value));
}

// Never dereferences null: the constructor and setSessionID() always store a freshly made string.
std::string Context::sessionID() const { return *sharedSessionID(); }
std::shared_ptr<const std::string> Context::sharedSessionID() const { return guarded(sessionID_); }
void Context::setSessionID(std::string sessionID) {
    // Made before the guard is taken; readers only copy the pointer under it.
    setGuarded(sessionID_, std::make_shared<const std::string>(std::move(sessionID)));
}

std::shared_ptr<ManagedURLs> Context::managedURLs() const { return guarded(managedURLs_); }
void Context::setManagedURLs(std::shared_ptr<ManagedURLs> rules) { setGuarded(managedURLs_, std::move(rules)); }

std::shared_ptr<NetworkServicing> Context::networkService() const { return guarded(networkService_); }
void Context::setNetworkService(std::shared_ptr<NetworkServicing> service) {
    setGuarded(networkService_, std::move(service));
}

std::shared_ptr<BiometricsManaging> Context::biometricsManager() const { return guarded(biometricsManager_); }
void Context::setBiometricsManager(std::shared_ptr<BiometricsManaging> manager) {
    setGuarded(biometricsManager_, std::move(manager));
}

std::shared_ptr<ZentariPushManager> Context::mktPushManager() const { return guarded(mktPushManager_); }
void Context::setMktPushManager(std::shared_ptr<ZentariPushManager> manager) {
    setGuarded(mktPushManager_, std::move(manager));
}

std::shared_ptr<PushNotificationManager> Context::pushNotificationManager() const {
    return guarded(pushNotificationManager_);
}
void Context::setPushNotificationManager(std::shared_ptr<PushNotificationManager> manager) {
    setGuarded(pushNotificationManager_, std::move(manager));
}

std::shared_ptr<FloatingActionButtonProviding> Context::floatingActionButtonProvider() const {
    return guarded(floatingActionButtonProvider_);
}
void Context::setFloatingActionButtonProvider(std::shared_ptr<FloatingActionButtonProviding> provider) {
    setGuarded(floatingActionButtonProvider_, std::move(provider));
}

// All three views come from one CoordinatorViews that setCoordinator() replaces whole, so they are
// either the same coordinator or all null.
std::shared_ptr<AppCoordinator> Context::appCoordinator() const { return guarded(coordinator_.coordinator); }
std::shared_ptr<AppCoordinating> Context::appCoordinating() const { return guarded(coordinator_.coordinating); }
std::shared_ptr<InboundCommands> Context::inboundCommands() const { return guarded(coordinator_.inboundCommands); }
void Context::setCoordinator(CoordinatorViews views) { setGuarded(coordinator_, std::move(views)); }

std::shared_ptr<AppUpdateManager> Context::appUpdateManager() const { return guarded(appUpdateManager_); }
void Context::setAppUpdateManager(std::shared_ptr<AppUpdateManager> manager) {
    setGuarded(appUpdateManager_, std::move(manager));
}

// Looks the key up in the main bundle on every call; a missing key gives none, and otherwise
// asString() decides the result.
std::optional<std::string> Context::infoString(const std::string& key) const {
    const auto value = mainBundle->objectForInfoDictionaryKey(key);
    return value ? platform::asString(*value) : std::nullopt;
}

std::shared_ptr<platform::veltrane::VQUserAccount> Context::userAccount() const {
    // Asks the account manager every time, so a sign-in or sign-out shows at once without any
    // refresh here.
    return userAccountManager->currentUser();
}

bool Context::isUserLoggedIn() const { return userAccount() != nullptr; }

// Any recognised app type gives the preview edition. For example, "preSale" gives yarrowin, while
// a missing or unknown text gives normal.
AppMode Context::appMode() const { return yarrowinAppType() ? AppMode::yarrowin : AppMode::normal; }

std::optional<YarrowinAppType> Context::yarrowinAppType() const {
    const auto text = infoString("YarrowinAppType");
    return text ? yarrowinAppTypeFromRawValue(*text) : std::nullopt;
}

std::optional<platform::ui::Color> Context::navBarColor() const {
    const auto text = infoString("LoginViewNavBarColor");
    return text ? platform::veltrane::colorFromHexValue(*text) : std::nullopt;
}

// Falls back only when the key holds text that fails to parse. For example, "blue" gives
// navBarColor(), while a missing key gives none without trying it.
std::optional<platform::ui::Color> Context::navBarTrueColor() const {
    const auto text = infoString("NavBarTrueColor");
    if (!text) return std::nullopt;
    if (auto color = platform::veltrane::colorFromHexValue(*text)) return color;
    return navBarColor();
}

// An empty name is treated like a missing one: the error is logged and the result is none.
std::optional<std::string> Context::appCenterAppName() const {
    auto name = infoString("AppCenterLiveAppName");
    if (!name || name->empty()) {
        Logger::error("No AppCenterLiveAppName found in Info.plist!", kLogType);
        return std::nullopt;
    }
    return name;
}

// Gives "" instead of none, so callers always get a string; missing and empty secrets both log the
// error.
std::string Context::appCenterID() const {
    auto secret = infoString("AppCenterAppSecret");
    if (!secret || secret->empty()) {
        Logger::error("No AppCenterAppSecret found in Info.plist!", kLogType);
        return {};
    }
    return *secret;
}

// Has no emptiness check, unlike sandboxLoginHost(), so an empty value comes back as an empty
// string.
std::optional<std::string> Context::defaultLoginHost() const { return infoString("TOVKOAuthLoginHost"); }

std::optional<std::string> Context::sandboxLoginHost() const {
    auto host = infoString("SandboxLoginHost");
    // Empty text counts as absent here.
    if (!host || host->empty()) return std::nullopt;
    return host;
}

// Reads the raw value instead of using infoString() because the setting is a Boolean. A missing
// key or a value asBool() cannot read gives false.
bool Context::defaultIsPlexaCommunity() const {
    const auto value = mainBundle->objectForInfoDictionaryKey("IsPlexa");
    return value ? platform::asBool(*value).value_or(false) : false;
}

// Stops the app instead of building a partial identifier. For example, short version "3.2" and
// build "41" give "CommunityHybridContainer/3.2.41".
std::string Context::communityIdentifier() const {
    const auto shortVersion = infoString("CFBundleShortVersionString");
    if (!shortVersion) platform::fatalError("No short version found in Info.plist!");
    const auto version = infoString("CFBundleVersion");
    if (!version) platform::fatalError("No version found in Info.plist!");
    return "CommunityHybridContainer/" + *shortVersion + "." + *version;
}

} // namespace vellicor
