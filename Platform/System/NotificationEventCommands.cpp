/*
 * Defines the event-driver commands for notifications and related system events. push makes a
 * remote notification arrive at the shared notification centre, or has the user tap it. permission
 * presets the answer to a permission prompt, badge prints the app icon's badge number, and bgtask
 * runs or expires a submitted background task. Each handler reports misuse through
 * EventDriver::fail, and push and bgtask also need the app to be launched. A namespace-scope Area
 * object hands the registration function to the command registry under "notifications".
 */
#include "Platform/System/NotificationEventCommands.hpp"

#include "Platform/System/BackgroundTaskScheduler.hpp"
#include "Platform/System/PermissionPresets.hpp"
#include "Platform/System/UserNotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"

namespace platform::system {

namespace {

using ui::EventDriver;
using ui::EventLine;
using Result = EventDriver::Result;

Result push(const EventLine& line, EventDriver& driver) {
    // The launch check comes first, so before launch every push fails with its message, even one
    // with a bad action.
    if (auto launched = EventDriver::requireLaunched(); !launched) return launched;
    const auto& action = line.args[0];
    if (action != "arrive" && action != "tap") return EventDriver::fail("push is arrive or tap, not '" + action + "'");
    // The payload is read from everything after the action word rather than from one argument,
    // which fits the command's argument counts of 2 and -1.
    const auto payload = parseJson(line.rest(1));
    // A parse failure and valid JSON that is not an object, such as an array or a number, both
    // fail here.
    if (!payload || !payload->is_object()) return EventDriver::fail("push needs a JSON object as payload");
    const auto center = UNUserNotificationCenter::current();
    if (action == "arrive") center->arrive(*payload);
    else if (!center->tap(*payload)) driver.out() << "push tap: nothing to tap: the app removed that notification\n";
    return {};
}

// No launch check is made, so a preset can be set before the app starts and is read when the app
// asks.
Result permission(const EventLine& line, EventDriver&) {
    const auto& kindText = line.args[0];
    // Indexing args[1] without a size check relies on the counts of 2 and 2 given at registration.
    const auto& answerText = line.args[1];
    PermissionKind kind;
    if (kindText == "notifications") kind = PermissionKind::notifications;
    else if (kindText == "tracking") kind = PermissionKind::tracking;
    else return EventDriver::fail("permission is notifications or tracking, not '" + kindText + "'");
    PermissionAnswer answer;
    if (answerText == "allow") answer = PermissionAnswer::allow;
    else if (answerText == "deny") answer = PermissionAnswer::deny;
    else if (answerText == "restricted") answer = PermissionAnswer::restricted;
    else return EventDriver::fail("the answer is allow, deny or restricted, not '" + answerText + "'");
    PermissionPresets::setAnswer(kind, answer);
    return {};
}

Result badge(const EventLine&, EventDriver& driver) {
    // Prints the field as it stands when the command runs, with no launch check.
    driver.out() << "badge: " << ui::Application::shared().applicationIconBadgeNumber << '\n';
    return {};
}

Result bgtask(const EventLine& line, EventDriver&) {
    if (auto launched = EventDriver::requireLaunched(); !launched) return launched;
    const auto& action = line.args[0];
    const auto& identifier = line.args[1];
    const auto scheduler = BGTaskScheduler::shared();
    if (action == "run") {
        // run needs the identifier among the submitted tasks, and expire needs it running, as each
        // call's bool reports.
        if (!scheduler->run(identifier)) return EventDriver::fail("no background task '" + identifier + "' is submitted");
        return {};
    }
    if (action == "expire") {
        if (!scheduler->expire(identifier)) return EventDriver::fail("no background task '" + identifier + "' is running");
        return {};
    }
    return EventDriver::fail("bgtask is run or expire, not '" + action + "'");
}

} // namespace

void registerNotificationEventCommands(EventDriver& driver) {
    // The two numbers after the help text are the argument counts the driver is given, and the
    // handlers read args[0] and args[1] without checking size because of them.
    driver.registerCommand("push", EventDriver::Command{"arrive|tap JSON",
                                                        "a remote notification with the payload arrives, or the user taps it",
                                                        2, -1, push});
    driver.registerCommand("permission",
                           EventDriver::Command{"notifications|tracking allow|deny|restricted",
                                                "the answer the owner gives that permission's prompt", 2, 2, permission});
    driver.registerCommand("badge", EventDriver::Command{"", "print the app icon's badge number", 0, 0, badge});
    driver.registerCommand("bgtask", EventDriver::Command{"run|expire ID",
                                                          "the system runs a submitted background task, or expires it",
                                                          2, 2, bgtask});
}

namespace {
// As a namespace-scope object it is built during static initialisation, so the registry gets the
// function before main runs.
const ui::EventCommandRegistry::Area kNotificationCommands{"notifications", registerNotificationEventCommands};
} // namespace

} // namespace platform::system
