#pragma once

#include "Platform/Export.hpp"

namespace platform::ui {
class EventDriver;
}

namespace platform::system {

/// Adds the event commands of the camera:
///   camera frame FILE           the camera sees the PNG image FILE (a path
///                               relative to the event script's folder)
///   camera none                 the device has no camera
///   camera input-error REASON   opening the camera fails with REASON
///   camera refuse               capture sessions refuse the camera
PLATFORM_EXPORT void registerCameraEventCommands(platform::ui::EventDriver& driver);

} // namespace platform::system
