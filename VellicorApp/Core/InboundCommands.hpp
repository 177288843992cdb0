#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace vellicor {

class LaunchActionable;

/// The commands that reach the app from outside a person's tap on a screen
/// they see. Each enters through InboundCommands; a new entry takes a kind
/// here (and so its row in the gate tests, which run every kind listed).
enum class InboundCommandKind {
    /// A universal link.
    link,
    /// A home-screen shortcut (the event log, the community switches).
    shortcut,
    /// A tap on a notification of the community (its record or link).
    notificationTap,
    /// A link a marketing message or notification hands the app.
    marketingLink,
    /// Another app asking to sign in as the user.
    identityProviderCommand,
    /// A page's "invokeNativeEvent": a file to fetch and show, a link to open.
    pageNativeEvent,
    /// A page's "authenticate": the sign-in, or a refresh of the session.
    pageSignIn,
    /// A page's "logoutCurrentUser".
    pageSignOut,
    /// A page's call of a native plug-in (camera, contacts, location...).
    pluginCall,
    /// Any other page message the app does not take at every moment.
    pageMessage,
    /// An action of the developer-support dialog or the developer menu.
    developerAction,
    /// A page's own navigation out of the community web view: to another app
    /// or the in-app browser, or to the community's logout page.
    pageNavigation,
    /// A restart of the app's screens from the start-up chain's permissions
    /// step that a page asks for by failing (offline, a server error).
    screenRestart,
};

inline constexpr std::array<InboundCommandKind, 13> kAllInboundCommandKinds = {
    InboundCommandKind::link,
    InboundCommandKind::shortcut,
    InboundCommandKind::notificationTap,
    InboundCommandKind::marketingLink,
    InboundCommandKind::identityProviderCommand,
    InboundCommandKind::pageNativeEvent,
    InboundCommandKind::pageSignIn,
    InboundCommandKind::pageSignOut,
    InboundCommandKind::pluginCall,
    InboundCommandKind::pageMessage,
    InboundCommandKind::developerAction,
    InboundCommandKind::pageNavigation,
    InboundCommandKind::screenRestart,
};

/// "link", "shortcut", "notification tap", ..., as log lines name them.
std::string_view rawValue(InboundCommandKind kind);

/// The one path of commands from outside (the app coordinator, through
/// Context::inboundCommands()). A command is served at once when no gate (the
/// licence, the biometric lock, the required update) is up; otherwise it is
/// held, with the session (UserSession) it came in, and served once the last
/// gate has closed, if that session still runs; a sign-out drops what it
/// held, answering its refusal. Nothing is fetched, presented or marked for a
/// command while a gate is up, or for a user who has left.
///
/// Main thread only.
class InboundCommands {
public:
    virtual ~InboundCommands() = default;

    /// A command's work, and what answers it when it is dropped (a page's
    /// error reply); each runs at most once, and only one of them does.
    struct Command {
        std::function<void()> serve;
        std::function<void()> refuse;
        /// What the command keeps of outside input while it waits (a page
        /// message's body), counted against the bound of what is held.
        std::size_t bytes = 0;
    };
    /// What became of a command at its submission.
    enum class Submission {
        /// Served at once.
        served,
        /// Held for the gates; served or refused later.
        held,
        /// Refused at once (too much waits already): its refusal has run.
        refused,
    };
    /// Serves the command now or holds it, as above. Held commands are served
    /// in the order they came; a bounded number and size is held, and one
    /// beyond the bounds is refused at once.
    virtual Submission submit(InboundCommandKind kind, Command command) = 0;
    /// A user action that opens something once the app's screens are there (a
    /// link, a tap, a shortcut): it waits as launch actions do, one at a time
    /// (a newer one takes the place of an older), for the gates, the start-up
    /// chain and the community's page, with the session it came in. None
    /// clears the waiting one.
    virtual void submit(InboundCommandKind kind, std::shared_ptr<LaunchActionable> action) = 0;
    /// Whether a gate is up: what comes now is held.
    virtual bool isGateUp() const = 0;

protected:
    InboundCommands() = default;
    InboundCommands(const InboundCommands&) = default;
    InboundCommands& operator=(const InboundCommands&) = default;
};

/// Submits the command to the running context's path of commands
/// (Context::inboundCommands()); before the app has one (no coordinator yet)
/// nothing is gated and the command is served at once.
InboundCommands::Submission submitInboundCommand(InboundCommandKind kind, InboundCommands::Command command);

} // namespace vellicor
