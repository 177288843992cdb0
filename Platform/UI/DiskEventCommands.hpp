#pragma once

#include "Platform/Export.hpp"

namespace platform::ui {

class EventDriver;

/// Adds the event command of the disk the app's data folder lies on:
///   disk full|read-only|writable   the data folder's disk refuses writes as a
///                                  full one does, refuses every change as a
///                                  read-only one does, or takes them again
/// The application main gets it through the EventCommandRegistry.
PLATFORM_EXPORT void registerDiskEventCommands(EventDriver& driver);

} // namespace platform::ui
