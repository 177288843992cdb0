#pragma once

#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"

#include <memory>
#include <span>
#include <string_view>

namespace vellicor {

class Context;

/// One thing the app, or the platform for it, keeps for the signed-in user,
/// and what a sign-out does with it.
struct UserOwnedStore {
    /// What it is, as tests name it.
    std::string_view name;
    /// Ends it for the user who leaves. Runs on the main thread while the SDK
    /// still reports that user as signed in (the will-logout notification).
    void (*end)(Context& context, const std::shared_ptr<platform::veltrane::VQUserAccount>& leaving);
};

/// Everything kept under the signed-in user's name or ids, or for their
/// session: their services, the work started for them, and what the web
/// view, the file caches, the notification centre, the event store, the
/// marketing SDK and the crash reporter hold of them. The sign-out
/// (AppContext::cleanupWithUserLogout()) runs each entry, in this order, and
/// does nothing else: a new store of a user's takes its entry here, and the
/// test of this list gives it a row (tests/Shell/UserOwnedStoresTest.cpp).
///
/// What the SDK keeps itself (the account's files and keys, its per-user
/// REST client and analytics manager) its own logout removes.
std::span<const UserOwnedStore> userOwnedStores();

} // namespace vellicor
