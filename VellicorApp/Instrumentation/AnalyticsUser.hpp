#pragma once

#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"

#include <memory>

namespace vellicor {

/// The user an analytics event recorded now belongs to: the running
/// context's signed-in user, until their sign-out begins (the SDK marks the
/// account as logging out before it tells the app); from then on, as while
/// nobody is signed in, an event is the device's (none). Asked for each event
/// as it is recorded (the app's markers, the plug-ins' events), so that no
/// choice made earlier outlives its user. Callable from any thread.
std::shared_ptr<platform::veltrane::VQUserAccount> analyticsUser();

} // namespace vellicor
