#include "VellicorApp/Hybrid/WebViewConfigurationFactory.hpp"

#include "VellicorApp/Community/CommunityOrigin.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/OutsideURLBound.hpp"
#include "VellicorApp/Hybrid/JSCallDispatchEventHandler.hpp"
#include "VellicorApp/Hybrid/PageMessageGate.hpp"
#include "VellicorApp/Hybrid/WebAppEventMessageHandler.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"

namespace vellicor {

namespace {

using platform::web::UserScript;
using platform::web::UserScriptInjectionTime;

/// A script file of the app package; stops the app with `missingMessage`
/// when it is missing or unreadable.
UserScript resourceScript(const std::string& name, UserScriptInjectionTime injectionTime,
                          std::string_view missingMessage) {
    const auto path = AppContext::current()->mainBundle->pathForResource(name, "js");
    if (!path) platform::fatalError(missingMessage);
    const auto data = platform::FileManager::defaultManager().contents(*path);
    const auto text = data ? platform::utf8String(*data) : std::nullopt;
    if (!text) platform::fatalError(missingMessage);
    return UserScript{*text, injectionTime, true};
}

/// Why a message is refused for what it holds, as the warning and the page's error say it.
std::string refusal(const platform::web::ScriptMessage& message, const std::string& reason) {
    Logger::warning("Refused the message \"" + message.name + "\": " + reason, "WebViewConfigurationFactory");
    return "The app does not take this message: " + reason;
}

/// The sender policy of the app's web views: links the rules do not claim stay
/// in the web view, so any site may be the one posting. Even the community's
/// own page is refused a message over its bounds, before any handler parses,
/// classifies, logs or loads what it holds, and the page is told why:
/// - a text longer than a URL may be: no page message carries such a text,
///   and the URLs among them are bounded here, once. The bootstrap is the
///   exception: its tab icons are longer, and its handler bounds each of its
///   fields by what it holds, so that one field over its bound costs that
///   field and not the tab bar;
/// - more than kMaxPageMessageBytes in all.
platform::web::UserContentController::SenderDecision takesMessage(const platform::web::ScriptMessage& message) {
    using Decision = platform::web::UserContentController::SenderDecision;
    if (!isCommunitySender(message)) {
        const auto& frame = message.frameInfo;
        Logger::warning("Refused the message \"" + message.name + "\" from " +
                            (frame.isMainFrame ? "the main frame" : "a sub-frame") + " of " +
                            frame.securityOrigin.description() + ", outside the community.",
                        "WebViewConfigurationFactory");
        return false;
    }
    if (message.name != WebAppEventMessageHandler::kBootstrapDone) {
        if (const auto longest = longestText(message.body); longest > kMaxOutsideURLLength) {
            return Decision::refused(refusal(message, "it holds a text of " + std::to_string(longest) +
                                                          " characters, more than the " +
                                                          std::to_string(kMaxOutsideURLLength) +
                                                          " a page message may hold."));
        }
    }
    if (const auto bytes = platform::serializedJsonLength(message.body);
        bytes > WebViewConfigurationFactory::kMaxPageMessageBytes) {
        return Decision::refused(refusal(message, "it holds " + std::to_string(bytes) + " bytes, more than the " +
                                                      std::to_string(WebViewConfigurationFactory::kMaxPageMessageBytes) +
                                                      " a page message may hold."));
    }
    return true;
}

} // namespace

const std::shared_ptr<platform::web::WebViewConfiguration>& WebViewConfigurationFactory::defaultConfig() {
    if (defaultConfig_) return defaultConfig_;
    auto config = platform::web::WebViewConfiguration::create();
    config->applicationNameForUserAgent = userAgent_;
    auto& controller = *config->userContentController;
    controller.addUserScript(resourceScript("www/bridge-interface", UserScriptInjectionTime::atDocumentStart,
                                            "bridge-interface.js cannot be found!"));
    controller.addUserScript(resourceScript("www/tarnix-interface", UserScriptInjectionTime::atDocumentEnd,
                                            "tarnix-interface.js cannot be found!"));
    controller.addUserScript(UserScript{JSCallDispatchEventHandler::clientFeatureCapabilities(),
                                        UserScriptInjectionTime::atDocumentStart, true});
    controller.setSenderPolicy(takesMessage);
    // Commands from the page wait while a gate covers the app, and leave with their user.
    controller.setDeliveryGate(passPageMessage);
    config->allowsInlineMediaPlayback = true;
    defaultConfig_ = std::move(config);
    return defaultConfig_;
}

} // namespace vellicor
