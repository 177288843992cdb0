#pragma once

#include "VellicorApp/Shell/AppUpdateConfigModel.hpp"
#include "VellicorApp/Shell/AppUpdateManager.hpp"

#include <memory>

namespace vellicor {

/// The running app's update manager: none when the check is switched off;
/// else a manager over the device's OS version, the SDK's ephemeral network
/// session and the current time, whose markers go to the current context's
/// marker centre. Made here, where the network and the instrumentation are
/// put together; the manager itself knows neither.
std::shared_ptr<AppUpdateManager> instantiateAppUpdateManager(const AppUpdateConfigModel& config);

} // namespace vellicor
