/*
 * Adds the "mkt" event command, which drives the shared SDK's push module. "mkt url URL" hands a
 * URL to the push module's URL delegate, and "mkt in-app show|close" shows or closes its in-app
 * message. The namespace-scope registry entry ties registerZentariEventCommands to the "marketing"
 * area. The first in-app command also installs, once per process, a screen-dump overlay and a
 * system cover. Both ask VQZTSdk::mp() each time they are used, so they follow whichever SDK is
 * shared at that moment.
 */
#include "Platform/SDKs/Zentari/ZentariEventCommands.hpp"

#include "Platform/SDKs/Zentari/VQZTSdk.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/ScreenDump.hpp"

#include <optional>
#include <string>
#include <vector>

namespace platform::zentari {

namespace {

using ui::EventDriver;
using ui::EventLine;
using Result = EventDriver::Result;

// An in-app message shows over every window of the app until it closes:
// the dump says so, and a person's touches go to it. Added once, for the
// shared SDK of the moment.
void showInAppMessagesOnTheScreen() {
    // A function-local static is initialized once even with concurrent callers, so the overlay and
    // the cover are never added twice.
    static const bool added = [] {
        ui::ScreenDump::addOverlayProvider([] {
            std::vector<std::string> lines;
            // While no message shows, the overlay contributes no lines to the dump.
            if (VQZTSdk::mp()->isInAppMessageShown()) lines.emplace_back("In-app message");
            return lines;
        });
        ui::Reach::addSystemCover([]() -> std::optional<ui::Cover> {
            if (!VQZTSdk::mp()->isInAppMessageShown()) return std::nullopt;
            // The cover names the command that removes it, "mkt in-app close".
            return ui::Cover{"the marketing in-app message", "mkt in-app close"};
        });
        return true;
    }();
    (void)added;
}

Result mkt(const EventLine& line, EventDriver&) {
    if (auto launched = EventDriver::requireLaunched(); !launched) return launched;
    const auto& action = line.args[0];
    const auto push = VQZTSdk::mp();
    if (action == "url") {
        // The url form needs exactly one argument after the action.
        if (line.args.size() != 2) return EventDriver::fail("mkt url takes one URL");
        const auto url = Url::parse(line.args[1]);
        // A string that parses but has no scheme, such as a bare "path/x", is refused.
        if (!url || !url->scheme()) return EventDriver::fail("not a URL: '" + line.args[1] + "'");
        if (!push->handleURL(*url)) return EventDriver::fail("the marketing SDK has no URL delegate");
        return {};
    }
    if (action == "in-app") {
        // With any other argument count, what stays empty and falls through to the usage failure
        // below.
        const auto what = line.args.size() == 2 ? line.args[1] : std::string();
        // A message shows, and is closed by a person's tap, only while the app
        // is in front.
        const auto& application = ui::Application::shared();
        // Only show and close need the app active; any other word goes on to the usage failure.
        if ((what == "show" || what == "close") && application.applicationState() != ui::ApplicationState::active) {
            // Telling background apart from other inactive states picks the hint: "foreground" or
            // "active".
            const bool background = application.applicationState() == ui::ApplicationState::background;
            return EventDriver::fail("mkt in-app " + what + ": the app is " +
                                     (background ? "in the background. Next: foreground" : "not active. Next: active"));
        }
        // Installed before the first show is tried, even if that show then fails.
        showInAppMessagesOnTheScreen();
        if (what == "show") {
            // False covers both a missing event delegate and a delegate that declined.
            if (!push->showInAppMessage()) return EventDriver::fail("no in-app message is shown");
            return {};
        }
        if (what == "close") {
            if (!push->closeInAppMessage()) return EventDriver::fail("no in-app message is open");
            return {};
        }
        return EventDriver::fail("mkt in-app is show or close");
    }
    return EventDriver::fail("mkt is url or in-app, not '" + action + "'");
}

} // namespace

void registerZentariEventCommands(EventDriver& driver) {
    driver.registerCommand(
        "mkt", EventDriver::Command{"url URL | in-app show|close",
                                    "a marketing message hands a URL to the app, or an in-app message shows or closes",
                                    2, 2, mkt});
}

namespace {
// Built during static initialization, this object links the command set to the "marketing" area.
const ui::EventCommandRegistry::Area kZentariCommands{"marketing", registerZentariEventCommands};
} // namespace

} // namespace platform::zentari
