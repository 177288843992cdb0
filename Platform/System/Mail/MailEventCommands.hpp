#pragma once

#include "Platform/Export.hpp"

namespace CLI {
class App;
}

namespace platform::ui {
class EventDriver;
}

namespace platform::system {

/// Adds the mail event commands, each printing what it did:
///   mail account ADDRESS|none   set or clear the device's mail account
///   mail to ADDRESS             the user adds a recipient on the mail screen shown
///   mail send|save|cancel|fail  the user sends, saves or cancels the mail shown,
///                               or sending it fails
PLATFORM_EXPORT void registerMailEventCommands(platform::ui::EventDriver& driver);

/// Adds the option of the device's mail account (give it to
/// ApplicationMainOptions::addOptions):
///   --mail-account ADDRESS   the device sends mail from this account
PLATFORM_EXPORT void addMailOptions(CLI::App& cli);

} // namespace platform::system
