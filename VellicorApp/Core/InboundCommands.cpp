/*
 * Names each command kind for log lines and provides the entry point that hands a command to the
 * running context's InboundCommands. When the context has none yet, the entry point serves the
 * command directly.
 */
#include "VellicorApp/Core/InboundCommands.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"

#include <utility>

namespace vellicor {

std::string_view rawValue(InboundCommandKind kind) {
    // The switch names every listed kind; the fallback after it is reached only for a value
    // outside the enumeration, such as one cast from an integer.
    switch (kind) {
    case InboundCommandKind::link: return "link";
    case InboundCommandKind::shortcut: return "shortcut";
    case InboundCommandKind::notificationTap: return "notification tap";
    case InboundCommandKind::marketingLink: return "marketing link";
    case InboundCommandKind::identityProviderCommand: return "identity-provider command";
    case InboundCommandKind::pageNativeEvent: return "page's native event";
    case InboundCommandKind::pageSignIn: return "page's sign-in";
    case InboundCommandKind::pageSignOut: return "page's sign-out";
    case InboundCommandKind::pluginCall: return "plug-in call";
    case InboundCommandKind::pageMessage: return "page message";
    case InboundCommandKind::developerAction: return "developer action";
    case InboundCommandKind::pageNavigation: return "page's navigation out of the app";
    case InboundCommandKind::screenRestart: return "restart of the app's screens";
    }
    return "command";
}

InboundCommands::Submission submitInboundCommand(InboundCommandKind kind, InboundCommands::Command command) {
    if (const auto commands = AppContext::current()->inboundCommands()) {
        return commands->submit(kind, std::move(command));
    }
    // With no path of commands nothing can hold or refuse: serve runs here at once if set, refuse
    // never runs, and the caller is told served even when serve was empty.
    if (command.serve) command.serve();
    return InboundCommands::Submission::served;
}

} // namespace vellicor
