/*
 * Turns a device write that was not kept into a log warning and an alert for the user. description
 * names each UserWrite for log lines, and notKeptMessage picks the localized alert title; some
 * roads share a title. tellNotKept combines the two and picks the gate or the normal presentation
 * path from the screen's window. renderingScreen gives declarative views a weak handle on their
 * hosting controller, to pass in as that screen.
 */
#include "VellicorApp/Interface/UserWrites.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/View.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

constexpr const char* kUserWritesLogType = "UserWrites";

/// Whether the screen is shown in a gate's window (the licence, say).
bool isInGateWindow(const ViewController& screen) {
    // viewIfLoaded avoids loading a view just for this check. A screen with no loaded view or no
    // window counts as outside a gate.
    const auto view = screen.viewIfLoaded();
    const auto window = view ? view->window() : nullptr;
    return window && window->isGate;
}

} // namespace

std::string_view description(UserWrite road) {
    switch (road) {
    case UserWrite::urlRules: return "the URL rules";
    case UserWrite::addedSite: return "the list of added sites";
    case UserWrite::chosenSite: return "the chosen site";
    case UserWrite::licence: return "the licence agreement";
    case UserWrite::loginBar: return "the login bar setting";
    case UserWrite::marketingDebugLogging: return "the marketing debug logging setting";
    case UserWrite::feedbackMail: return "the feedback mail";
    case UserWrite::rulesExportMail: return "the URL rules' export mail";
    case UserWrite::signIn: return "the sign-in";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "a user's write";
}

std::string notKeptMessage(UserWrite road) {
    switch (road) {
    case UserWrite::urlRules:
        return localized("URL_RULES_NOT_KEPT", "Error shown when the device cannot store the URL rules.");
    case UserWrite::addedSite:
    case UserWrite::chosenSite:
        return localized("SITE_NOT_KEPT", "Error shown when the device cannot store the site.");
    case UserWrite::licence:
        return localized("AGREEMENT_NOT_KEPT", "Error shown when the device cannot store the licence agreement.");
    case UserWrite::loginBar:
    case UserWrite::marketingDebugLogging:
        return localized("SETTING_NOT_KEPT", "Error shown when the device cannot store a setting.");
    case UserWrite::feedbackMail:
    case UserWrite::rulesExportMail:
        return localized("MAIL_NOT_KEPT", "Error shown when a mail could be neither sent nor saved.");
    case UserWrite::signIn:
        return localized("SIGN_IN_NOT_KEPT", "Error shown when the device cannot store the signed-in account.");
    }
    // As in description, only a value outside the enumerators gets here, and it yields an empty
    // message.
    return {};
}

void tellNotKept(UserWrite road, const WriteError& error, const std::shared_ptr<ViewController>& screen,
                 std::function<void(PresentationResult)> completion) {
    const auto what = std::string(description(road));
    Logger::warning("Could not keep " + what + " on this device: " + localizedDescription(error),
                    kUserWritesLogType);
    // The wrapper logs a failed presentation at error level and then forwards the result, so the
    // caller's completion also runs on the no-screen path.
    const auto told = [what, completion = std::move(completion)](PresentationResult result) {
        if (!result) {
            Logger::error("Failed to say that " + what + " was not kept: " + localizedDescription(result.error()),
                          kUserWritesLogType);
        }
        if (completion) completion(result);
    };
    // A null screen goes through the same wrapper as a noPresenter refusal, so it is logged and
    // the completion still hears about it.
    if (!screen) return told(std::unexpected(PresentationRefusal::noPresenter));
    auto alert = AlertController::create(notKeptMessage(road), std::nullopt, AlertController::Style::alert);
    alert->addAction(AlertAction::create(localized("LABEL_OK", "Ok button action"), AlertAction::Style::defaultStyle));
    // Gate windows present the alert as the gate's own screen; every other screen presents it over
    // whatever the tree shows on top.
    if (isInGateWindow(*screen)) {
        presentGateScreen(screen, alert, true, told);
    } else {
        presentOnTop(screen, alert, true, told);
    }
}

std::weak_ptr<ViewController> renderingScreen() {
    auto* host = HostingController::rendering();
    // Outside a rendering there is no host, and an empty weak pointer is returned.
    if (!host) return {};
    return host->shared_from_this();
}

} // namespace vellicor
