/*
 * Finds a named .js resource in a bundle, reads it as UTF-8 text and adds it to a web view's user
 * content controller at document start. It adds each distinct source text once per web view. The
 * caller may pass a bundle; otherwise the bridge's own resource bundle is used. A process-wide
 * atomic flag lets tests hide that default bundle to reach the not-found path.
 */
#include "Platform/SDKs/Tarnix/TarnixJavascript.hpp"

#include "Platform/SDKs/Tarnix/TarnixResources.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Web/UserContentController.hpp"
#include "Platform/Web/WebView.hpp"

#include <algorithm>
#include <atomic>

namespace platform::tarnixbridge {

namespace {

// An atomic, so tests can flip the flag while other threads look up the bundle without a lock.
std::atomic<bool>& resourcesHidden() {
    static std::atomic<bool> hidden = false;
    return hidden;
}

} // namespace

std::string localizedDescription(TarnixScriptError error) {
    switch (error) {
    case TarnixScriptError::scriptNotFound:
        return "The Tarnix script was not found.";
    case TarnixScriptError::unreadableScript:
        return "The Tarnix script could not be read.";
    }
    // Reached only for a value outside the two named enumerators, such as one cast from an
    // integer.
    return "The Tarnix script could not be added.";
}

std::shared_ptr<Bundle> tarnixResourceBundle() {
    // While hidden, the default bundle looks absent; injectTarnixJavascript then fails with
    // scriptNotFound unless the caller passes a bundle.
    if (resourcesHidden()) return nullptr;
    return Bundle::forName(kTarnixBridgeBundleName);
}

void setTarnixResourcesHiddenForTesting(bool hidden) { resourcesHidden() = hidden; }

std::expected<void, TarnixScriptError> injectTarnixJavascript(web::WebView& webView, const std::string& scriptName,
                                                              const std::shared_ptr<Bundle>& bundle) {
    // A passed bundle always wins; the hidden flag affects only the fallback.
    const auto source = bundle ? bundle : tarnixResourceBundle();
    if (!source) return std::unexpected(TarnixScriptError::scriptNotFound);
    const auto path = source->pathForResource(scriptName, "js");
    if (!path) return std::unexpected(TarnixScriptError::scriptNotFound);
    // Every web view asks for the same runtime: its file is opened again
    // only when it changed.
    const auto data = FileManager::defaultManager().keptContents(*path);
    // A failed read and a failed UTF-8 conversion both end as unreadableScript.
    const auto text = data ? utf8String(*data) : std::nullopt;
    if (!text) return std::unexpected(TarnixScriptError::unreadableScript);

    const auto& controller = webView.configuration()->userContentController;
    const auto& scripts = controller->userScripts();
    // Scripts are compared by their full source text, not by name. Injecting the same script twice
    // into one web view adds it once, and both calls succeed; two resource names with identical
    // text also count as one.
    const bool present = std::ranges::any_of(scripts, [&](const web::UserScript& script) { return script.source == *text; });
    if (present) return {};
    controller->addUserScript(web::UserScript{*text, web::UserScriptInjectionTime::atDocumentStart, true,
                                              web::ContentWorld::page()});
    return {};
}

} // namespace platform::tarnixbridge
