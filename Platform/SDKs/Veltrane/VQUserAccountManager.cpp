/*
 * Implements the account side of the manager: a shared instance per sandbox loaded from the
 * account store, the in-memory account list and current user, notifications, and the OAuth
 * settings. mutex_ guards the in-memory fields, while store writes run after that lock is
 * released. sharedInstance builds the manager, loads the store and then registers account actions
 * that look the manager up again each time they run. makeCurrent changes memory first and then
 * persists both the account and the current identity, reporting the first store failure.
 */
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLoginHostStorage.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManagerInternal.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"

#include <algorithm>
#include <cctype>

namespace platform::veltrane {

namespace accountmanager {

std::shared_ptr<VQSDKLogger> logger() { return VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName); }

// Sixteen random bytes base64-encode to 24 characters, including "==" padding. Dropping every
// non-alphanumeric character removes the padding and any '+' or '/', leaving at most 22 characters
// that need no escaping in a query.
std::string randomState() {
    std::string text = base64Encode(randomBytes(16));
    std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return text;
}

bool isRedirect(const Url& url, const Url& redirect) {
    return lowercased(url.scheme().value_or("")) == lowercased(redirect.scheme().value_or("")) &&
           lowercased(url.host().value_or("")) == lowercased(redirect.host().value_or("")) &&
           url.port() == redirect.port() && url.path() == redirect.path();
}

} // namespace accountmanager

using namespace accountmanager;

namespace {

// The shared manager together with the sandbox generation it was built for.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<VQUserAccountManager> manager;
    std::uint64_t generation = 0;
};

Shared& shared() {
    static auto* s = new Shared;
    return *s;
}

// Each action calls sharedInstance when it runs instead of capturing a manager, so it follows a
// new manager after a sandbox change or a reset. switchUser ignores its view controller, logs out,
// then starts a login with an empty completion.
void registerAccountActions() {
    VQSDKAccountActions actions;
    actions.hasCurrentUser = [] { return VQUserAccountManager::sharedInstance()->currentUser() != nullptr; };
    actions.currentUserDescription = []() -> std::optional<std::string> {
        auto user = VQUserAccountManager::sharedInstance()->currentUser();
        if (!user) return std::nullopt;
        return user->description();
    };
    actions.logout = [] { VQUserAccountManager::sharedInstance()->logout(); };
    actions.switchUser = [](const std::shared_ptr<ui::ViewController>&) {
        auto manager = VQUserAccountManager::sharedInstance();
        manager->logout();
        manager->login({});
    };
    VeltraneSDKManager::setAccountActions(std::move(actions));
}

} // namespace

// Life cycle -------------------------------------------------------------------

std::shared_ptr<VQUserAccountManager> VQUserAccountManager::sharedInstance() {
    auto& s = shared();
    std::shared_ptr<VQUserAccountManager> manager;
    {
        std::lock_guard lock(s.mutex);
        // The cached manager is reused only for the same sandbox generation. Otherwise a new one
        // replaces it, and holders of the old one keep it.
        if (s.manager && s.generation == Sandbox::generation()) return s.manager;
        manager = std::shared_ptr<VQUserAccountManager>(new VQUserAccountManager());
        // The store loads while s.mutex is held, so concurrent first callers wait and all receive
        // the same fully loaded manager.
        manager->loadStore();
        s.manager = manager;
        s.generation = Sandbox::generation();
    }
    // This runs only when a new manager was built, after s.mutex is released.
    registerAccountActions();
    return manager;
}

void VQUserAccountManager::resetForTesting() {
    setReportsServiceProviderFlowOnWorkerThread(false);
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // Only the pointer is cleared and the generation stays, so the next sharedInstance call sees
    // no manager and rebuilds it from the store.
    s.manager.reset();
}

VQUserAccountManager::VQUserAccountManager()
    : oauth_(VQOAuthClient::create()), store_(std::make_unique<VQUserAccountStore>()),
      loginConfig_(VQSDKLoginViewControllerConfig::create()) {}

VQUserAccountManager::~VQUserAccountManager() = default;

void VQUserAccountManager::loadStore() {
    std::vector<std::filesystem::path> signedOut;
    // signedOut receives the files of accounts the store has marked as signed out.
    auto accounts = store_->loadAccounts(&signedOut);
    auto current = store_->loadCurrentIdentity();
    // The record still names an account whose sign-out could not remove it:
    // nobody is current, and the record goes once it can.
    if (current && std::ranges::find(signedOut, store_->fileFor(*current)) != signedOut.end()) {
        (void)store_->saveCurrentIdentity(std::nullopt);
        current.reset();
    }
    std::lock_guard lock(mutex_);
    accounts_ = std::move(accounts);
    if (current) {
        for (const auto& account : accounts_) {
            // There is no break, so if two accounts share the identity, the last one wins. If no
            // account matches, nobody is current.
            if (account->accountIdentity() == *current) currentUser_ = account;
        }
    }
}

// Accounts -----------------------------------------------------------------------

std::shared_ptr<VQUserAccount> VQUserAccountManager::currentUser() const {
    std::lock_guard lock(mutex_);
    return currentUser_;
}

// Any error is dropped; saveAccount logs only the account-save failure.
void VQUserAccountManager::setCurrentUser(std::shared_ptr<VQUserAccount> account) { (void)makeCurrent(std::move(account)); }

std::optional<Error> VQUserAccountManager::makeCurrent(std::shared_ptr<VQUserAccount> account) {
    {
        std::lock_guard lock(mutex_);
        // A new account object replaces any entry with the same identity, so the list keeps one
        // entry per identity. A pointer already in the list is left where it is.
        if (account && std::find(accounts_.begin(), accounts_.end(), account) == accounts_.end()) {
            std::erase_if(accounts_, [&](const auto& known) { return known->accountIdentity() == account->accountIdentity(); });
            accounts_.push_back(account);
        }
        currentUser_ = account;
    }
    if (!account) {
        // Clearing the current user forgets only the current-identity record; the accounts stay in
        // memory and in the store.
        auto forgotten = store_->saveCurrentIdentity(std::nullopt);
        return forgotten ? std::nullopt : std::optional(forgotten.error());
    }
    // Memory is already updated, so the account is current for this run even if both writes below
    // fail. Both writes are always attempted, and an account-save error is reported before an
    // identity-record error.
    account->setLoginState(VQUserAccountLoginState::loggedIn);
    auto saved = saveAccount(*account);
    auto recorded = store_->saveCurrentIdentity(account->accountIdentity());
    if (!saved) return saved.error();
    if (!recorded) return recorded.error();
    return std::nullopt;
}

std::vector<std::shared_ptr<VQUserAccount>> VQUserAccountManager::allUserAccounts() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

std::shared_ptr<VQUserAccount> VQUserAccountManager::userAccountForIdentity(const VQUserAccountIdentity& identity) const {
    std::lock_guard lock(mutex_);
    // Linear scan that returns the first account with the identity, or null.
    for (const auto& account : accounts_) {
        if (account->accountIdentity() == identity) return account;
    }
    return nullptr;
}

std::expected<void, Error> VQUserAccountManager::saveAccount(const VQUserAccount& account) {
    auto saved = store_->save(account);
    // The failure is logged and the result is passed back unchanged, so callers can report it as
    // well.
    if (!saved) logger()->e(kClassName, "Failed to store the user account: " + saved.error().localizedDescription());
    return saved;
}

void VQUserAccountManager::post(const char* name, const std::shared_ptr<VQUserAccount>& account,
                                std::optional<std::string> notKept) {
    // The user info always holds an object. The error key is present only with notKept, and the
    // account key holds the identity's userId and orgId. A null account posts only the error, if
    // any.
    Json info = Json::object();
    if (notKept) info[kVQNotificationUserInfoErrorKey] = std::move(*notKept);
    if (account) {
        auto identity = account->accountIdentity();
        info[kVQNotificationUserInfoAccountKey] = {{"userId", identity.userId}, {"orgId", identity.orgId}};
    }
    NotificationCenter::defaultCenter()->post(name, this, std::move(info));
}

// Settings -------------------------------------------------------------------------

std::string VQUserAccountManager::loginHost() const {
    // Precedence: a non-empty stored default, then a non-empty "TOVKOAuthLoginHost" string from
    // the app configuration, then the first stored login host, then the production host. Empty
    // strings fall through to the next source.
    if (auto stored = UserDefaults::standard()->stringForKey(kLoginHostDefaultsKey); stored && !stored->empty()) {
        return *stored;
    }
    if (auto configured = Bundle::main()->objectForInfoDictionaryKey("TOVKOAuthLoginHost")) {
        if (auto text = asString(*configured); text && !text->empty()) return *text;
    }
    if (auto first = VQSDKLoginHostStorage::sharedInstance()->loginHostAtIndex(0)) return first->host;
    return VQSDKLoginHostStorage::productionLoginHost();
}

void VQUserAccountManager::setLoginHost(std::string host) {
    // Written to the defaults, not under mutex_. Setting an empty string makes loginHost fall back
    // to the configured sources.
    UserDefaults::standard()->set(kLoginHostDefaultsKey, host);
}

std::string VQUserAccountManager::oauthClientId() const {
    // Each setting is copied out under mutex_, so callers get a snapshot that later setters do not
    // change.
    std::lock_guard lock(mutex_);
    return clientId_;
}

void VQUserAccountManager::setOauthClientId(std::string clientId) {
    std::lock_guard lock(mutex_);
    clientId_ = std::move(clientId);
}

std::string VQUserAccountManager::oauthCompletionUrl() const {
    std::lock_guard lock(mutex_);
    return completionUrl_;
}

void VQUserAccountManager::setOauthCompletionUrl(std::string url) {
    std::lock_guard lock(mutex_);
    completionUrl_ = std::move(url);
}

std::vector<std::string> VQUserAccountManager::scopes() const {
    std::lock_guard lock(mutex_);
    return scopes_;
}

void VQUserAccountManager::setScopes(std::vector<std::string> scopes) {
    std::lock_guard lock(mutex_);
    scopes_ = std::move(scopes);
}

std::vector<std::string> VQUserAccountManager::additionalOAuthParameterKeys() const {
    std::lock_guard lock(mutex_);
    return additionalKeys_;
}

void VQUserAccountManager::setAdditionalOAuthParameterKeys(std::vector<std::string> keys) {
    std::lock_guard lock(mutex_);
    additionalKeys_ = std::move(keys);
}

std::map<std::string, std::string> VQUserAccountManager::additionalTokenRefreshParams() const {
    std::lock_guard lock(mutex_);
    return additionalParams_;
}

void VQUserAccountManager::setAdditionalTokenRefreshParams(std::map<std::string, std::string> params) {
    std::lock_guard lock(mutex_);
    additionalParams_ = std::move(params);
}

std::shared_ptr<VQSDKLoginViewControllerConfig> VQUserAccountManager::loginViewControllerConfig() const {
    std::lock_guard lock(mutex_);
    return loginConfig_;
}

void VQUserAccountManager::setLoginViewControllerConfig(std::shared_ptr<VQSDKLoginViewControllerConfig> config) {
    std::lock_guard lock(mutex_);
    loginConfig_ = std::move(config);
}

std::function<void()> VQUserAccountManager::authCancelledByUserHandlerBlock() const {
    std::lock_guard lock(mutex_);
    // A copy is returned so the caller can run the handler without holding mutex_.
    return cancelHandler_;
}

void VQUserAccountManager::setAuthCancelledByUserHandlerBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(block);
}

} // namespace platform::veltrane
