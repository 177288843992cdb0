/*
 * Keeps sessions alive with token refreshes and ends them with logout. Concurrent refreshes of one
 * account share a single server request through refreshes_, keyed by organization and user.
 * applyRefreshAnswer stores the new credentials on the kept account. logoutUser marks the account
 * in loggingOut_, cancels its pending refreshes and service-provider flows, and starts revoking
 * the session on the server. It then removes the account and its files, posting will-logout and
 * did-logout notifications. Refresh and logout meet under mutex_: the logout answers a cancelled
 * PendingRefresh, and a refresh answer that comes during a logout is refused rather than saved.
 */
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManagerInternal.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>

// Sessions: token refresh and logout.

namespace platform::veltrane {

using namespace accountmanager;

namespace {

// Refreshes with the same key share one request. Organization 00A and user 005 give "00A/005";
// without both ids the credentials' identifier is used behind a prefix.
std::string refreshKey(const VQOAuthCredentials& credentials) {
    if (credentials.organizationId && credentials.userId) return *credentials.organizationId + "/" + *credentials.userId;
    return "identifier:" + credentials.identifier;
}

/// Error of a refresh ended by a logout of its account.
Error loggedOutError() {
    return makeOAuthError(VQOAuthErrorCode::unavailable, "The account was logged out during the token refresh.");
}

/// The revocation's outcome, waited for at most kRevocationWait.
std::optional<Error> waitForRevocation(const std::shared_future<std::optional<Error>>& revocation) {
    // Blocks the calling thread for at most kRevocationWait (five seconds); a later answer is
    // reported as a timeout.
    if (revocation.wait_for(kRevocationWait) != std::future_status::ready) {
        return makeOAuthError(VQOAuthErrorCode::unavailable, "The sign-in service did not answer in time.");
    }
    try {
        // An empty value means the session was ended. get() throws future_error if the promise is
        // destroyed without a value, as when the revoke callback is dropped uncalled.
        return revocation.get();
    } catch (const std::future_error&) {
        return makeOAuthError(VQOAuthErrorCode::unavailable, "The sign-in service's answer was lost.");
    }
}

/// Answers refreshes a logout ended, on a worker thread as refreshes answer.
void answerLoggedOut(std::vector<VQAuthCompletion> completions) {
    if (completions.empty()) return;
    DispatchQueue::global()->async([completions = std::move(completions)] {
        for (const auto& completion : completions) {
            completion(std::unexpected(UserAccountManagerError::refreshFailed(loggedOutError())));
        }
    });
}

} // namespace

// One server refresh in flight, shared by every caller whose credentials give the same key.
struct VQUserAccountManager::PendingRefresh {
    // Taken from the old credentials' user and organization ids; cancelRefreshesLocked matches
    // logouts against it.
    VQUserAccountIdentity identity;
    std::vector<VQAuthCompletion> completions;
    /// Set by a logout of the account (under mutex_): the logout has answered
    /// the callers, and the server's answer is dropped.
    bool cancelled = false;
};

// Returns false only for credentials lacking a refresh token, client id or domain, and posts that
// failure to a global queue. Returns true both when it starts a request and when it joins one in
// flight.
bool VQUserAccountManager::refresh(std::shared_ptr<VQOAuthCredentials> credentials, VQAuthCompletion completion) {
    if (!completion) completion = [](VQAuthResult) {};
    if (!credentials || !credentials->refreshToken || credentials->refreshToken->empty() || !credentials->clientId ||
        !credentials->domain) {
        auto error = makeOAuthError(VQOAuthErrorCode::unavailable, "The credentials cannot be refreshed.");
        DispatchQueue::global()->async([completion = std::move(completion), error] {
            completion(std::unexpected(UserAccountManagerError::refreshFailed(error)));
        });
        return false;
    }
    const auto key = refreshKey(*credentials);
    std::shared_ptr<PendingRefresh> pending;
    {
        std::lock_guard lock(mutex_);
        // For a new key, operator[] creates an empty slot, which is filled right below under the
        // same lock.
        auto& slot = refreshes_[key];
        if (slot) {
            // Joins the refresh in flight: this caller gets the same result and no second request
            // is sent.
            slot->completions.push_back(std::move(completion));
            return true;
        }
        slot = std::make_shared<PendingRefresh>();
        slot->identity = {credentials->userId.value_or(""), credentials->organizationId.value_or("")};
        slot->completions.push_back(std::move(completion));
        pending = slot;
    }
    auto self = shared_from_this();
    oauth_->refresh(
        *credentials->domain, *credentials->clientId, *credentials->refreshToken, additionalTokenRefreshParams(),
        [self, key, pending, credentials](std::expected<Json, Error> answer) {
            const VQAuthResult result = self->applyRefreshAnswer(*pending, *credentials, answer);
            if (!result) logger()->e(kClassName, "Token refresh failed: " + localizedDescription(result.error()));
            std::vector<VQAuthCompletion> completions;
            {
                std::lock_guard lock(self->mutex_);
                auto it = self->refreshes_.find(key);
                // The slot is erased only if it still holds this refresh. A logout may have erased
                // it, and a newer refresh may already use the key.
                if (it != self->refreshes_.end() && it->second == pending) self->refreshes_.erase(it);
                // A cancelled refresh was answered by the logout that ended it.
                if (!pending->cancelled) completions = std::move(pending->completions);
            }
            // Completions run outside the lock, so one may call refresh or logout again.
            for (auto& completion : completions) completion(result);
        });
    return true;
}

VQAuthResult VQUserAccountManager::applyRefreshAnswer(const PendingRefresh& pending,
                                                      const VQOAuthCredentials& credentials,
                                                      const std::expected<Json, Error>& answer) {
    if (!answer) return std::unexpected(UserAccountManagerError::refreshFailed(answer.error()));
    auto updated = VQOAuthClient::applyTokenAnswer(*answer, credentials, additionalOAuthParameterKeys());
    if (!updated) return std::unexpected(UserAccountManagerError::refreshFailed(updated.error()));
    auto fresh = std::make_shared<VQOAuthCredentials>(std::move(*updated));
    // The kept account is found by the identity of the refreshed credentials.
    const VQUserAccountIdentity identity{fresh->userId.value_or(""), fresh->organizationId.value_or("")};
    std::shared_ptr<VQUserAccount> account;
    {
        // Checked and stored under the guard: a logout either ended this
        // refresh already, or removes the account (and its file) after it.
        std::lock_guard lock(mutex_);
        // Refused both when a logout already cancelled this refresh and while one is still running
        // for the account, so no fresh token is saved into an account being removed.
        if (pending.cancelled || loggingOut_.contains(identity)) {
            return std::unexpected(UserAccountManagerError::refreshFailed(loggedOutError()));
        }
        // If several kept accounts share the identity, the last one found is updated.
        for (const auto& known : accounts_) {
            if (known->accountIdentity() == identity) account = known;
        }
        if (account) {
            account->setCredentials(fresh);
            (void)saveAccount(*account);
        }
    }
    const bool kept = account != nullptr;
    if (!kept) {
        // Credentials the manager does not keep: a new account for them, not stored.
        account = VQUserAccount::create(fresh);
        account->setLoginState(VQUserAccountLoginState::loggedIn);
    }
    // The notification goes out on the main queue.
    MainQueue::async([self = shared_from_this(), account, kept] {
        // Logged out between the answer and this turn: nothing to announce.
        if (kept && !self->userAccountForIdentity(account->accountIdentity())) return;
        self->post(kVQNotificationUserDidRefreshToken, account);
    });
    return VQAuthSuccess{account, VQOAuthInfo(VQOAuthType::refresh)};
}

// Caller holds mutex_. Each refresh of identity is marked cancelled and its callers are taken, so
// its own answer later calls nobody. The slots are erased, so a new refresh starts a fresh
// request.
std::vector<VQAuthCompletion> VQUserAccountManager::cancelRefreshesLocked(const VQUserAccountIdentity& identity) {
    std::vector<VQAuthCompletion> completions;
    for (auto it = refreshes_.begin(); it != refreshes_.end();) {
        if (it->second->identity != identity) {
            ++it;
            continue;
        }
        it->second->cancelled = true;
        std::move(it->second->completions.begin(), it->second->completions.end(), std::back_inserter(completions));
        it->second->completions.clear();
        it = refreshes_.erase(it);
    }
    return completions;
}

void VQUserAccountManager::logout() {
    auto user = currentUser();
    if (!user) {
        logger()->w(kClassName, "Logout asked for with nobody signed in.");
        return;
    }
    logoutUser(user);
}

// Refreshes and flows are cancelled before the account is removed, and refreshes once more after
// it, so none of them outlives the logout.
void VQUserAccountManager::logoutUser(const std::shared_ptr<VQUserAccount>& account) {
    if (!account) return;
    const auto identity = account->accountIdentity();
    std::vector<VQAuthCompletion> ended;
    std::vector<std::shared_ptr<SPFlow>> endedFlows;
    {
        std::lock_guard lock(mutex_);
        // Only an account the manager holds, either in its list or as current user, is logged out.
        const bool kept =
            std::find(accounts_.begin(), accounts_.end(), account) != accounts_.end() || currentUser_ == account;
        // One logout per account: a second caller has nothing left to do.
        if (!kept || !loggingOut_.insert(identity).second) return;
        ended = cancelRefreshesLocked(identity);
        // Sign-ins of service providers started for this user end with them.
        endedFlows = takeServiceProviderFlowsLocked(identity);
    }
    answerLoggedOut(std::move(ended));
    endServiceProviderFlows(std::move(endedFlows));
    account->setLoginState(VQUserAccountLoginState::loggingOut);
    post(kVQNotificationUserWillLogout, account);

    // Revocation starts before local removal, but it is waited for only when the account's files
    // stay behind.
    auto revocation = revokeSession(*account);
    bool wasCurrent = false;
    {
        std::lock_guard lock(mutex_);
        std::erase(accounts_, account);
        if (currentUser_ == account) {
            currentUser_.reset();
            wasCurrent = true;
        }
        // Refreshes started while the logout ran end with it too.
        ended = cancelRefreshesLocked(identity);
        // Cleared only after the account has left accounts_, so a refresh answer arriving now
        // finds no kept account to save into.
        loggingOut_.erase(identity);
    }
    answerLoggedOut(std::move(ended));
    const auto removal = store_->removeSignedOut(identity, wasCurrent);
    std::optional<std::string> notKept;
    if (removal.error) {
        // What the device still holds of the account may outlive this run:
        // the server's answer tells whether its tokens still work.
        notKept = "The account's files could not be removed from this device (" +
                  removal.error->localizedDescription() + "); " +
                  (removal.restorable ? "the next launch may sign it in again." : "no later launch signs it in again.");
        // Only here does logout wait for the server. revoked holds the error, so an empty value
        // means the session was ended.
        const auto revoked = waitForRevocation(revocation);
        *notKept += revoked ? " Its session could not be ended on the server: " + revoked->localizedDescription()
                            : " Its session was ended on the server.";
        logger()->e(kClassName, "Logout of " + account->description() + " not kept on this device: " + *notKept);
    }
    account->setLoginState(VQUserAccountLoginState::notLoggedIn);
    VQRestAPI::removeSharedInstanceWithUser(identity);
    VQSDKVeltraneAnalyticsManager::removeSharedInstanceWithUser(identity);
    logger()->i(kClassName, "Logged out " + account->description() + ".");
    // notKept is empty when the files were removed.
    post(kVQNotificationUserDidLogout, account, std::move(notKept));
}

// The promise is shared with the revoke callback, so the future can still be answered after this
// returns. An account without a refresh token or domain is answered at once with an error.
std::shared_future<std::optional<Error>> VQUserAccountManager::revokeSession(const VQUserAccount& account) {
    auto answer = std::make_shared<std::promise<std::optional<Error>>>();
    std::shared_future<std::optional<Error>> revoked = answer->get_future().share();
    const auto credentials = account.credentials();
    if (!credentials || !credentials->refreshToken || !credentials->domain) {
        answer->set_value(makeOAuthError(VQOAuthErrorCode::unavailable, "The account holds no session to end."));
        return revoked;
    }
    oauth_->revoke(*credentials->domain, *credentials->refreshToken,
                   [answer](std::optional<Error> error) { answer->set_value(std::move(error)); });
    return revoked;
}

} // namespace platform::veltrane
