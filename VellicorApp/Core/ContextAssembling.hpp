#pragma once

#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Installed.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <memory>

namespace vellicor {

/// What the context and its holder need from the folders above this one: the
/// running app's shared objects, the parts a context makes for itself, and
/// the changes of sign-in and sign-out, which reach parts built above.
/// Implemented where the app is put together (Shell/Assembly/), the one place
/// that reaches into every folder, and installed there, so that the context
/// depends on none of them.
class ContextAssembling : public Installed<ContextAssembling> {
public:
    virtual ~ContextAssembling() = default;

    /// The running app's own dependencies (Context::makeDefault()).
    virtual Context::Dependencies runningAppDependencies() const = 0;
    /// `dependencies` with what was not given filled from the running app's
    /// shared objects (Context::create()).
    virtual Context::Dependencies completed(Context::Dependencies dependencies) const = 0;
    /// A new context's own parts: the one observer of sign-in and sign-out on
    /// `notificationCenter`, with a session refresh due after
    /// `sessionRefreshTimeout` milliseconds; the delegate of the device's
    /// notification centre, also listening on `notificationCenter`; the
    /// client features; an empty fault queue. Made in that order; none reads
    /// a context.
    virtual Context::Parts makeParts(std::shared_ptr<platform::NotificationCenter> notificationCenter,
                                     double sessionRefreshTimeout) const = 0;
    /// The work of AppContext::updateWithCurrentUser() (see there).
    virtual void updateWithCurrentUser() const = 0;
    /// The work of AppContext::cleanupWithUserLogout() (see there).
    virtual void cleanupWithUserLogout() const = 0;
};

} // namespace vellicor
