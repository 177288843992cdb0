/*
 * Gives back the running context's user account, or null when nobody is signed in or that account
 * is logging out.
 */
#include "VellicorApp/Instrumentation/AnalyticsUser.hpp"

#include "VellicorApp/Core/AppContext.hpp"

namespace vellicor {

std::shared_ptr<platform::veltrane::VQUserAccount> analyticsUser() {
    auto user = AppContext::current()->userAccount();
    if (!user || user->loginState() == platform::veltrane::VQUserAccountLoginState::loggingOut) return nullptr;
    return user;
}

} // namespace vellicor
