/*
 * Implements the camera event command, which either feeds a PNG image to the running sessions or
 * sets the shared Camera's failure state, and registers it under the camera area. The frame path
 * reads the file, refuses while the launched app is in the background, then shows the frame.
 * Decoding happens later on each reader's queue, so the command returns before any delivery.
 */
#include "Platform/System/Camera/CameraEventCommands.hpp"

#include "Platform/System/Camera/Camera.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"

namespace platform::system {

namespace {

using platform::ui::EventDriver;
using platform::ui::EventLine;
using Result = EventDriver::Result;

Result camera(const EventLine& line, EventDriver& driver) {
    const auto& what = line.args[0];
    auto& device = Camera::shared();
    if (what == "frame") {
        if (line.args.size() < 2) return EventDriver::fail("camera frame needs a PNG file");
        const auto path = driver.resolvePath(line.rest(1));
        auto frame = readPNGFrame(path);
        if (!frame) {
            const auto& info = frame.error().userInfo;
            // The reason readPNGFrame stores under NSLocalizedFailureReason, such as "no such
            // file", is preferred; the localized description is the fallback when that key is
            // absent or not a string.
            const auto reason = info.contains("NSLocalizedFailureReason") && info["NSLocalizedFailureReason"].is_string()
                                    ? info["NSLocalizedFailureReason"].get<std::string>()
                                    : frame.error().localizedDescription();
            return EventDriver::fail("camera frame: cannot read '" + path + "': " + reason);
        }
        // The system interrupts the camera of an app in the background.
        const auto& application = ui::Application::shared();
        if (application.hasLaunched() && application.applicationState() == ui::ApplicationState::background) {
            return EventDriver::fail("camera frame: the app is in the background, where the system interrupts its "
                                     "camera. Next: foreground");
        }
        // Zero means no session was running, so the frame reached nobody.
        if (device.show(*frame) == 0) return EventDriver::fail("camera frame: no capture session is running");
        return {};
    }
    // This is checked before any state changes, so "camera refuse now" fails with "camera refuse
    // takes no argument" and leaves the state as it was; input-error is exempt because its reason
    // follows.
    if (line.args.size() > 1 && what != "input-error") return EventDriver::fail("camera " + what + " takes no argument");
    if (what == "none") device.setState(Camera::State::none);
    else if (what == "refuse") device.setState(Camera::State::refuse);
    else if (what == "input-error") {
        if (line.args.size() < 2) return EventDriver::fail("camera input-error needs a reason");
        device.setState(Camera::State::inputError, line.rest(1));
    } else {
        // The available state cannot be set here; Camera::reset restores it.
        return EventDriver::fail("camera is frame FILE, none, input-error REASON or refuse, not '" + what + "'");
    }
    return {};
}

} // namespace

void registerCameraEventCommands(EventDriver& driver) {
    driver.registerCommand("camera", EventDriver::Command{"frame FILE|none|input-error REASON|refuse",
                                                          "show the camera a PNG image, or set how the camera fails",
                                                          1, -1, camera});
}

namespace {
const ui::EventCommandRegistry::Area kCameraCommands{"camera", registerCameraEventCommands};
} // namespace

} // namespace platform::system
