#pragma once

#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace platform::ui {
class EventDriver;
}

namespace vellicor {

/// The app program's own event commands: short forms of what a user of the
/// demo community (the loopback community server, tools/community-server)
/// does to sign in and out, and one printed line whenever a sign-in or a
/// sign-out completes, however it was started.
///
///   sign-in USER [PASSWORD]  submits the community's login form, shown on
///                            the login screen, as USER, its fields in the
///                            request's body. A demo user's name ("alice")
///                            stands for the demo's user name, and alone for
///                            its password too; any other USER is a full
///                            user name and needs its PASSWORD (alone, the
///                            error names the users of the community
///                            served, `servedUsers`, when they are given).
///                            When the community refuses them, its login
///                            page shows the form again with its error, and
///                            "sign-in refused: ERROR" prints.
///   sign-out                 the community page shown asks the app to sign
///                            the user out, as its log-out link does; with
///                            none shown, the error names the screen on top
///                            and what to do there next.
///   web-app                  the community's web app starts on each page of
///                            its site (its own host or the sandbox host)
///                            that has loaded since it last ran there. When
///                            none has, the error names the screen on top
///                            and what to do there next, or the page that
///                            failed to load behind the loading screen, and
///                            why.
///
/// When the app holds what sign-out or web-app posts until a gate on top is
/// passed (the lock, the required update), their line says so and names the
/// screen on top. The driver's `screenGuide` names it too, with what to do
/// there next, for the platform's events that come before their screen
/// (`select-tab` before the tab bar).
///
/// Printed: "signed in: USERNAME" once the SDK has signed a user in, and
/// "signed out" once it has signed one out. When the device cannot keep the
/// sign-in (a full or read-only disk), "sign-in not kept: WHY" follows its
/// line; a sign-out whose account files stay on the device prints
/// "sign-out not kept: WHY" instead of "signed out". The lines print on the
/// main thread, within the event that led to them.
void registerDemoCommunityEventCommands(platform::ui::EventDriver& driver,
                                        std::shared_ptr<const std::vector<std::string>> servedUsers);

/// The program's option that names the users of the community served
/// (--community-user USERNAME, repeated), into `servedUsers`, which must
/// outlive the parse.
void addDemoCommunityOptions(CLI::App& cli, std::vector<std::string>& servedUsers);

} // namespace vellicor
