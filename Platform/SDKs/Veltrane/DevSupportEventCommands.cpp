/*
 * Adds the event-driver command "dev-support", which opens the SDK's developer dialog. The command
 * first checks that the app is launched and that no system screen covers it. When no dialog can be
 * shown, it succeeds with a note if a gate window is up, and fails otherwise. The register
 * function is public, and a namespace-scope registry area object also names it.
 */
#include "Platform/SDKs/Veltrane/DevSupportEventCommands.hpp"

#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/Window.hpp"

namespace platform::veltrane {

namespace {

using ui::EventDriver;
using ui::EventLine;
using Result = EventDriver::Result;

Result devSupport(const EventLine&, EventDriver& driver) {
    // Checks run in a fixed order: launched, then uncovered, then the dialog; each failure returns
    // before the next check.
    if (auto launched = EventDriver::requireLaunched(); !launched) return launched;
    // A shake reaches the app only while it is in front and nothing of the
    // system's covers it.
    if (const auto cover = ui::Reach::screenCover()) {
        return EventDriver::fail("the app does not feel the shake: " + cover->text());
    }
    if (!VQSDKDevSupportViewController::showDevSupportDialog()) {
        // A gate window blocking the dialog is not a failure: a line goes to the driver's output
        // and the command succeeds.
        if (ui::Window::isGateShown()) {
            driver.out() << "dev-support: not offered over a gate\n";
            return {};
        }
        return EventDriver::fail("no window shows a screen to open the developer dialog over");
    }
    return {};
}

} // namespace

void registerDevSupportEventCommands(EventDriver& driver) {
    driver.registerCommand("dev-support", EventDriver::Command{"", "open the SDK's developer-support dialog", 0, 0,
                                                               devSupport});
}

namespace {
// Built during static initialization of this file, before main runs.
const ui::EventCommandRegistry::Area kDevSupportCommands{"dev-support", registerDevSupportEventCommands};
} // namespace

} // namespace platform::veltrane
