/*
 * Adds the event driver's "page" command, which plays the page's side of the app's web views. It
 * posts script messages, follows links, submits forms, scripts replies to the app's JavaScript
 * calls, and lists a page's script calls and cookies. registerEventCommands makes one
 * PageCommandState. The command's closure holds it strongly, while the fallback JavaScript
 * responder and the reply callbacks hold it weakly, so output made after the command table is gone
 * goes nowhere. Sub-commands pick their target with frontMostWebView (drawn on top),
 * reachableWebView (what a person could touch) or latestOffScreenWebView.
 */
#include "Platform/Web/WebEventCommands.hpp"

#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace platform::web {

namespace {

using Result = ui::EventDriver::Result;

// Builds the error side of a Result from a message.
std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

constexpr const char* kUsage =
    "post HANDLER JSON [--frame main|sub] [--origin URL] [--world NAME] [--off-screen] | "
    "navigate URL [--new-window] [--form] [--script] | submit URL [NAME=VALUE]... | "
    "respond TEXT JSON | respond TEXT --error MESSAGE [--code N] | respond --clear | scripts | cookies";

/// A visible web view under `view`, front-most first (later subviews before
/// earlier ones, a subview before its superview).
std::shared_ptr<WebView> findWebView(const std::shared_ptr<ui::View>& view) {
    // A hidden or fully transparent view hides its whole subtree, so no web view inside it is
    // found.
    if (view->isHidden || view->alpha <= 0) {
        return nullptr;
    }
    const auto& subviews = view->subviews();
    // Subviews are walked last to first, and each one's subtree before the view itself, so a web
    // view inside the last subview is found before one that is the first subview.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findWebView(*it)) {
            return found;
        }
    }
    // Null when the view itself is no WebView.
    return std::dynamic_pointer_cast<WebView>(view);
}

/// The web view made last among those with a loaded page in no window: a
/// screen the app has loaded before it shows it.
std::shared_ptr<WebView> latestOffScreenWebView() {
    const auto views = WebView::liveWebViews();
    // Walked from the end so the newest match wins; a view in a window, or one with no URL yet, is
    // skipped.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (!(*it)->window() && (*it)->url()) return *it;
    }
    return nullptr;
}

/// Splits trailing "--name value" options (and flags) off a text whose head is
/// a JSON value. Option values hold no spaces.
std::map<std::string, std::string> takeTrailingOptions(std::string& text, const std::vector<std::string>& withValue,
                                                       const std::vector<std::string>& flags) {
    std::map<std::string, std::string> options;
    auto isOne = [](const std::vector<std::string>& names, std::string_view word) {
        return std::find(names.begin(), names.end(), word) != names.end();
    };
    // Works from the end one word at a time and stops at the first word that is neither a flag nor
    // the value of a known option. For {"a": 1} --frame sub --off-screen it takes --off-screen,
    // then --frame sub, then stops at 1} because {"a": is no option name, leaving {"a": 1}.
    while (true) {
        auto end = text.find_last_not_of(" \t");
        if (end == std::string::npos) break;
        // Trailing blanks are cut first, so the text left never ends in a blank.
        text.resize(end + 1);
        auto lastSpace = text.find_last_of(" \t");
        std::string last = lastSpace == std::string::npos ? text : text.substr(lastSpace + 1);
        if (isOne(flags, last)) {
            options[last] = "";
            text.resize(lastSpace == std::string::npos ? 0 : lastSpace);
            continue;
        }
        // A lone word that is no flag has no name before it to pair with.
        if (lastSpace == std::string::npos) break;
        auto head = text.substr(0, lastSpace);
        auto headEnd = head.find_last_not_of(" \t");
        if (headEnd == std::string::npos) break;
        head.resize(headEnd + 1);
        auto nameSpace = head.find_last_of(" \t");
        std::string name = nameSpace == std::string::npos ? head : head.substr(nameSpace + 1);
        if (!isOne(withValue, name)) break;
        // Words are taken right to left, so a repeated option keeps its leftmost value: --frame
        // main --frame sub gives main.
        options[name] = last;
        text.resize(nameSpace == std::string::npos ? 0 : nameSpace);
    }
    return options;
}

/// The command's state, owned by the driver's command table: replies printed
/// after the command has returned reach the driver only while it exists.
struct PageCommandState {
    ui::EventDriver* driver = nullptr;
    struct ScriptedReply {
        std::string match;
        JavaScriptReply reply;
    };
    // Guards replies, which the respond command adds to while the fallback responder reads them.
    std::mutex mutex;
    std::vector<ScriptedReply> replies;

    std::optional<JavaScriptReply> answer(const JavaScriptCall& call) {
        std::lock_guard lock(mutex);
        // The newest reply whose text occurs anywhere in the script wins, so a later respond for
        // the same text shadows an earlier one; no match gives none.
        for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
            if (call.script.find(it->match) != std::string::npos) {
                return it->reply;
            }
        }
        return std::nullopt;
    }
};

/// The last word of `text` when it looks like an option ("--name"): what is
/// left after the known options were taken off, so an unknown one.
std::optional<std::string> trailingUnknownOption(const std::string& text) {
    const auto lastSpace = text.find_last_of(" \t");
    const std::string last = lastSpace == std::string::npos ? text : text.substr(lastSpace + 1);
    // A --word still ending the text after takeTrailingOptions was not among the known options.
    if (last.starts_with("--")) return last;
    return std::nullopt;
}

Result postCommand(const ui::EventLine& line, const std::shared_ptr<PageCommandState>& state) {
    // args[0] is "post" and args[1] the handler name, and at least one word of body must follow.
    if (line.args.size() < 3) return fail(std::string("usage: page ") + kUsage);
    const std::string name = line.args[1];
    std::string text = line.raw(2);
    // The body is taken from the line's text from the third word on, with the known options cut
    // off its end.
    auto options = takeTrailingOptions(text, {"--frame", "--origin", "--world"}, {"--off-screen"});
    if (auto unknown = trailingUnknownOption(text)) {
        return fail("unknown option '" + *unknown +
                    "' (page post takes --frame main|sub, --origin URL, --world NAME, --off-screen)");
    }
    const bool offScreen = options.contains("--off-screen");
    auto body = parseJson(text);
    if (!body) return fail("not JSON: " + text);

    PageMessageOptions messageOptions;
    if (auto frame = options.find("--frame"); frame != options.end()) {
        if (frame->second != "main" && frame->second != "sub") return fail("--frame takes main or sub");
        messageOptions.isMainFrame = frame->second == "main";
    }
    if (auto origin = options.find("--origin"); origin != options.end()) {
        auto url = Url::parse(origin->second);
        if (!url || !url->scheme()) return fail("not a URL: " + origin->second);
        messageOptions.frameURL = *url;
    }
    if (auto world = options.find("--world"); world != options.end()) {
        // The names page and defaultClient pick the built-in worlds; any other name picks the
        // world of that name.
        messageOptions.world = world->second == "page" ? ContentWorld::page()
                               : world->second == "defaultClient" ? ContentWorld::defaultClient()
                                                                   : ContentWorld::world(world->second);
    }
    // --off-screen targets the newest loaded view outside any window, instead of the front-most
    // shown one.
    auto webView = offScreen ? latestOffScreenWebView() : frontMostWebView();
    if (!webView) return fail(offScreen ? "no web view is loaded off screen" : "no web view is shown");

    // The reply callback may run after this command returns, so it holds the state weakly and
    // prints only while the state and its driver remain.
    std::weak_ptr<PageCommandState> weak = state;
    // A refused message prints as such; the rejection its page gets is not printed again.
    auto refused = std::make_shared<bool>(false);
    auto delivery = webView->postScriptMessage(
        name, std::move(*body), messageOptions,
        [weak, name, refused](std::optional<Json> reply, std::optional<std::string> error) {
            auto current = weak.lock();
            if (*refused || !current || !current->driver) return;
            auto& out = current->driver->out();
            if (error) {
                out << "page post " << name << ": error " << ui::dumpQuoted(*error) << "\n";
            } else {
                out << "page post " << name << ": reply " << serializeJson(reply.value_or(Json())) << "\n";
            }
        });
    auto& out = state->driver->out();
    switch (delivery) {
    case UserContentController::Delivery::noHandler: out << "page post " << name << ": no handler\n"; break;
    case UserContentController::Delivery::delivered: out << "page post " << name << ": delivered\n"; break;
    case UserContentController::Delivery::awaitingReply: break; // the reply prints when it comes
    case UserContentController::Delivery::held: out << "page post " << name << ": held\n"; break;
    // Set once postScriptMessage has returned; a reply callback that runs later sees it and stays
    // silent.
    case UserContentController::Delivery::refused:
        *refused = true;
        out << "page post " << name << ": refused\n";
        break;
    }
    return {};
}

// Why a person has no page to follow a link or submit a form on.
std::string noPageToTouch() {
    // Reasons are tried in order: something covering the front-most web view, then a cover over
    // the whole screen, else no web view at all.
    if (const auto cover = coverOfShownWebView()) return "the page shown is covered by " + cover->text();
    if (const auto cover = ui::Reach::screenCover()) return "no web view can be touched: " + cover->text();
    return "no web view is shown";
}

Result navigateCommand(const ui::EventLine& line) {
    if (line.args.size() < 2) return fail(std::string("usage: page ") + kUsage);
    auto url = Url::parse(line.args[1]);
    if (!url || !url->scheme()) return fail("not a URL: " + line.args[1]);
    bool newWindow = false;
    bool form = false;
    bool byScript = false;
    // Only these flags may follow the URL; any other word fails and is named.
    for (std::size_t i = 2; i < line.args.size(); ++i) {
        if (line.args[i] == "--new-window") newWindow = true;
        else if (line.args[i] == "--form") form = true;
        else if (line.args[i] == "--script") byScript = true;
        else return fail("unknown option '" + line.args[i] + "' (page navigate takes --new-window, --form, --script)");
    }
    // A person's tap on a link (or a form's button) lands on the page they
    // can touch; the page's own script moves the page shown, whatever covers it.
    const auto type = form ? NavigationType::formSubmitted
                           : byScript ? NavigationType::other : NavigationType::linkActivated;
    // Type and target are chosen separately: --form --script submits a form on the front-most
    // view, reachable or not.
    auto webView = byScript ? frontMostWebView() : reachableWebView();
    if (!webView) return fail(byScript ? std::string("no web view is shown") : noPageToTouch());
    webView->followLink(*url, type, newWindow);
    return {};
}

Result submitCommand(const ui::EventLine& line) {
    if (line.args.size() < 2) return fail(std::string("usage: page ") + kUsage);
    auto url = Url::parse(line.args[1]);
    if (!url || !url->scheme()) return fail("not a URL: " + line.args[1]);
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 2; i < line.args.size(); ++i) {
        const auto& word = line.args[i];
        const auto equals = word.find('=');
        // Not echoed: the word may be a password typed without its name.
        if (equals == std::string::npos || equals == 0) {
            // Words are counted from one, including the sub-command, so line.args[2] is word 3.
            return fail("page submit: word " + std::to_string(i + 1) + " is no form field (NAME=VALUE)");
        }
        // Split at the first '=', so the value may hold more: q=a=b gives name q and value a=b,
        // and name= gives an empty value.
        fields.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    auto webView = reachableWebView();
    if (!webView) return fail(noPageToTouch());
    webView->submitForm(*url, fields);
    return {};
}

Result respondCommand(const ui::EventLine& line, const std::shared_ptr<PageCommandState>& state) {
    // --clear counts only as the whole argument list; with more words it is taken as match text.
    if (line.args.size() == 2 && line.args[1] == "--clear") {
        std::lock_guard lock(state->mutex);
        state->replies.clear();
        return {};
    }
    if (line.args.size() < 3) return fail(std::string("usage: page ") + kUsage);
    PageCommandState::ScriptedReply scripted;
    // The match is one word, so the text searched for holds no blanks.
    scripted.match = line.args[1];
    if (scripted.match.empty()) return fail("page respond needs a text to match");
    if (line.args[2] == "--error") {
        if (line.args.size() < 4) return fail("page respond TEXT --error MESSAGE [--code N]");
        std::string text = line.raw(3);
        auto options = takeTrailingOptions(text, {"--code"}, {});
        // Without --code the error has WKError's JavaScript exception code.
        long code = WKError::javaScriptExceptionOccurred;
        if (auto found = options.find("--code"); found != options.end()) {
            constexpr ui::EventDriver::NumberArgument<long> kCode{"an error code", std::numeric_limits<long>::min(),
                                                                  std::numeric_limits<long>::max()};
            // Any long is accepted, and a word that is no number fails with the driver's message.
            const auto given = ui::EventDriver::number(found->second, "--code", kCode);
            if (!given) return fail(given.error());
            code = *given;
        }
        // One pair of surrounding double quotes is removed: "boom" becomes boom, while a lone
        // quote is kept.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        Json userInfo = Json::object();
        // The message goes under both the localized description key and
        // WKJavaScriptExceptionMessage, in kWKErrorDomain.
        userInfo[std::string(kLocalizedDescriptionKey)] = text;
        userInfo["WKJavaScriptExceptionMessage"] = text;
        scripted.reply.error = Error(std::string(kWKErrorDomain), code, std::move(userInfo));
    } else {
        std::string text = line.raw(2);
        // Everything after the match text must parse as one JSON value, which becomes the call's
        // result.
        auto value = parseJson(text);
        if (!value) return fail("not JSON: " + text);
        scripted.reply.value = std::move(*value);
    }
    // Appended last, so answer, which searches from the end, prefers it.
    std::lock_guard lock(state->mutex);
    state->replies.push_back(std::move(scripted));
    return {};
}

Result scriptsCommand(const std::shared_ptr<PageCommandState>& state) {
    auto webView = frontMostWebView();
    if (!webView) return fail("no web view is shown");
    auto& out = state->driver->out();
    // Prints the front-most view's journal of JavaScript calls in its own order, one line each.
    for (const auto& call : webView->javaScriptJournal()) {
        out << "page script: ";
        if (call.kind == JavaScriptCall::Kind::evaluate) {
            out << "evaluate " << ui::dumpQuoted(call.script);
        } else {
            out << "callAsync " << ui::dumpQuoted(call.script) << " " << serializeJson(call.arguments);
        }
        // Calls in the main frame and in the page world print no note.
        if (!call.inMainFrame) out << " frame=sub";
        if (call.world != "page") out << " world=" << call.world;
        out << "\n";
    }
    return {};
}

Result cookiesCommand(const std::shared_ptr<PageCommandState>& state) {
    auto webView = frontMostWebView();
    // With no web view shown, the default data store's cookies are listed.
    auto store = webView ? webView->configuration()->websiteDataStore : WebsiteDataStore::defaultDataStore();
    auto& out = state->driver->out();
    for (const auto& cookie : store->httpCookieStore()->storage()->cookies()) {
        out << "page cookie: " << cookie.name() << "=" << cookie.value() << " domain=" << cookie.domain()
            << " path=" << cookie.path();
        if (cookie.isSecure()) out << " secure";
        if (cookie.isHTTPOnly()) out << " httpOnly";
        if (cookie.isSessionOnly()) out << " session";
        out << "\n";
    }
    return {};
}

} // namespace

std::shared_ptr<WebView> frontMostWebView() {
    auto windows = ui::Window::visibleWindows();
    // Windows later in visibleWindows are searched first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto found = findWebView(*it)) return found;
    }
    return nullptr;
}

std::shared_ptr<WebView> reachableWebView() {
    // Takes the first WebView in group order, looking only at the reachable views themselves, not
    // inside them.
    for (const auto& group : ui::Reach::reachableViews()) {
        for (const auto& view : group) {
            if (auto webView = std::dynamic_pointer_cast<WebView>(view)) return webView;
        }
    }
    return nullptr;
}

std::optional<ui::Cover> coverOfShownWebView() {
    const auto shown = frontMostWebView();
    if (!shown) return std::nullopt;
    const auto obstacle = ui::Reach::obstacle(*shown);
    // Only an obstacle of kind covered names a cover; any other obstacle gives none.
    if (!obstacle || obstacle->kind != ui::Obstacle::Kind::covered) return std::nullopt;
    return obstacle->cover;
}

void registerEventCommands(ui::EventDriver& driver) {
    // The command closure below holds the only strong reference; once the command is dropped, the
    // responder answers nothing and replies are no longer printed.
    auto state = std::make_shared<PageCommandState>();
    state->driver = &driver;
    std::weak_ptr<PageCommandState> weak = state;
    // Answers a page's JavaScript call from the scripted replies while the state lives, and with
    // none after.
    WebView::setFallbackJavaScriptResponder([weak](const JavaScriptCall& call) -> std::optional<JavaScriptReply> {
        if (auto current = weak.lock()) return current->answer(call);
        return std::nullopt;
    });
    driver.registerCommand(
        "page", ui::EventDriver::Command{
                    kUsage, "what the front-most web view's page does, and what calls into pages answer", 1, -1,
                    [state](const ui::EventLine& line, ui::EventDriver&) -> Result {
                        // Dispatches on the first word; each sub-command reads its own arguments
                        // from line.args.
                        const auto& sub = line.args[0];
                        if (sub == "post") return postCommand(line, state);
                        if (sub == "navigate") return navigateCommand(line);
                        if (sub == "submit") return submitCommand(line);
                        if (sub == "respond") return respondCommand(line, state);
                        if (sub == "scripts") return scriptsCommand(state);
                        if (sub == "cookies") return cookiesCommand(state);
                        return fail("unknown page command '" + sub + "'");
                    }});
}

namespace {
// Names registerEventCommands as the "web" area of the command registry.
const ui::EventCommandRegistry::Area kPageCommands{"web", registerEventCommands};
} // namespace

} // namespace platform::web
