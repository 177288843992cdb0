#include "Platform/System/Mail/MailEventCommands.hpp"

#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/Window.hpp"

#include <CLI/CLI.hpp>

#include <ostream>

namespace platform::system {

namespace {

using platform::ui::EventDriver;
using platform::ui::EventLine;
using Result = EventDriver::Result;

/// The mail screen a screen is, or hosts as a child (a declarative screen
/// that hosts the mail screen fills itself with it).
std::shared_ptr<MFMailComposeViewController> mailScreenOf(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(screen)) return mail;
    if (!screen) return nullptr;
    for (const auto& child : screen->children()) {
        if (auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(child)) return mail;
    }
    return nullptr;
}

/// The mail screen the user sees, if that is what is on top of the key window.
std::shared_ptr<MFMailComposeViewController> shownMailScreen() {
    auto window = ui::Window::keyWindow();
    return mailScreenOf(ui::topMostControllerFromRoot(window ? window->rootViewController() : nullptr));
}

/// A mail screen still open among the screens the key window presents, if
/// any: the first along its presentations, whatever is presented over it.
std::shared_ptr<MFMailComposeViewController> openMailScreen() {
    auto window = ui::Window::keyWindow();
    for (auto at = window ? window->rootViewController() : nullptr; at; at = at->presentedViewController()) {
        if (auto screen = mailScreenOf(at); screen && !screen->hasFinished()) return screen;
    }
    return nullptr;
}

Result mail(const EventLine& line, EventDriver& driver) {
    const auto& action = line.args[0];
    if (action == "account") {
        if (line.args.size() != 2) return EventDriver::fail("usage: mail account ADDRESS|none");
        const auto& address = line.args[1];
        MFMailComposeViewController::setAccount(address == "none" ? std::nullopt : std::optional(address));
        driver.out() << "mail: account " << MFMailComposeViewController::account().value_or("none") << "\n";
        return {};
    }
    const bool takesAddress = action == "to";
    if (action != "to" && action != "send" && action != "save" && action != "cancel" && action != "fail") {
        return EventDriver::fail("mail is account, to, send, save, cancel or fail, not '" + action + "'");
    }
    if (line.args.size() != (takesAddress ? 2u : 1u)) {
        return EventDriver::fail(takesAddress ? "usage: mail to ADDRESS" : "usage: mail " + action);
    }
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    const auto shown = shownMailScreen();
    const bool onTop = shown && !shown->hasFinished();
    // The user's hands on the mail screen: it must be theirs to touch now,
    // and one with another screen presented over it is covered.
    const auto screen = onTop ? shown : openMailScreen();
    if (const auto view = screen ? screen->viewIfLoaded() : nullptr) {
        if (const auto obstacle = ui::Reach::obstacle(*view); obstacle && obstacle->kind == ui::Obstacle::Kind::covered) {
            return EventDriver::fail("the mail screen is covered by " + obstacle->cover.text());
        }
    }
    if (!onTop) return EventDriver::fail("no mail screen is shown");
    if (takesAddress) {
        if (!screen->userAddsRecipient(line.args[1])) return EventDriver::fail("mail to: the address is empty");
        driver.out() << "mail: to " << line.args[1] << "\n";
        return {};
    }
    MFMailComposeViewController::Outcome outcome;
    if (action == "send") outcome = screen->userSends();
    else if (action == "save") outcome = screen->userSaves();
    else if (action == "cancel") outcome = screen->userCancels();
    else outcome = screen->userMeetsFailure();
    driver.out() << "mail: " << outcome.message << "\n";
    return {};
}

} // namespace

void registerMailEventCommands(EventDriver& driver) {
    driver.registerCommand("mail", EventDriver::Command{"account ADDRESS|none | to ADDRESS | send|save|cancel|fail",
                                                        "set the mail account, or act on the mail screen shown", 1, 2,
                                                        mail});
}

void addMailOptions(CLI::App& cli) {
    cli.add_option_function<std::string>(
        "--mail-account", [](const std::string& address) { MFMailComposeViewController::setAccount(address); },
        "the device's mail account (without one, the device cannot send mail)");
}

namespace {
const ui::EventCommandRegistry::Area kMailCommands{"mail", registerMailEventCommands};
} // namespace

} // namespace platform::system
