/*
 * Runs the web view's own bookkeeping, which is everything but the steps of a load: property
 * observation, creation and the registry of made views, the choice of source for each new load,
 * the page's own links, forms and script messages, and calls into the page. Every load entry point
 * builds a Load with makeLoad, may override its source, and hands it with a NavigationAction to
 * start(). Calls into the page are recorded in the journal, then answered on a later main-queue
 * turn, or held in deferredAnswers_ while a response awaits its decision. Observers live in a
 * shared Registry that tokens reach only weakly.
 */
#include "Platform/Web/WebView.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/Web/PageContent.hpp"
#include "Platform/Web/WebViewLoad.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>

// The web view's state, observation, calls into the page and what the page
// does. The steps of a load are in WebViewLoading.cpp.

namespace platform::web {

namespace {

/// The platform's user agent of a web view, before the application name.
constexpr std::string_view kBaseUserAgent =
    "Mozilla/5.0 (Phone; Vellicor Platform 1.0) WebView/1.0 (KHTML, like Gecko)";
// answer() compares a trimmed evaluate script with this text, after also dropping one trailing
// semicolon.
constexpr std::string_view kOuterHTMLScript = "document.documentElement.outerHTML";
/// What an empty page's document element reads as.
constexpr std::string_view kEmptyDocument = "<html><head></head><body></body></html>";

// Guards gFallbackResponder, which the static setter may replace while answer() reads it; answer()
// copies it under the lock and calls the copy outside it.
std::mutex gFallbackMutex;
JavaScriptResponder gFallbackResponder;

/// A web view's address as the screen dump writes it (ui::dumpURL), but for a
/// file of the app's package (the main bundle), which shows as
/// "file://(package)/" and its path in the package: the package's folder is
/// where a run put it (a checkout's build folder, a run's own copy), and a
/// dump compared as text must read the same from run to run.
std::string dumpedAddress(const Url& url) {
    auto written = ui::dumpURL(url);
    if (!url.isFileURL()) return written;
    const auto package = Bundle::main();
    const auto folder = package->bundleURL().absoluteString();
    if (!written.starts_with(folder)) return written;
    // A path that leads out of the package again ("..") names no file of it.
    const auto inPackage = url.filePath().lexically_normal().lexically_relative(package->bundlePath());
    // The prefix test is only textual, so a path such as "Pkg/../other" can pass it; the lexical
    // relative path then catches the ".." and the plain written address is kept.
    if (inPackage.empty() || *inPackage.begin() == "..") return written;
    return "file://(package)/" + written.substr(folder.size());
}

/// Every web view made, oldest first; the gone ones are dropped as it is read.
std::vector<std::weak_ptr<WebView>>& madeWebViews() {
    // Allocated once and never freed, so the list stays usable from any static destructor that
    // reads it.
    static auto* views = new std::vector<std::weak_ptr<WebView>>();
    return *views;
}

} // namespace

// ---------------------------------------------------------------------------
// Observation

struct WebViewObservation::Registry {
    // Identifiers start at 1 and only grow, so an ended observation's identifier is never handed
    // out again.
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::pair<WebViewProperty, std::function<void(WebView&)>>> entries;
};

WebViewObservation::~WebViewObservation() { invalidate(); }

// The registry is held weakly: a token that outlives its web view finds no registry and only drops
// its pointer; invalidating twice does nothing.
void WebViewObservation::invalidate() {
    if (auto registry = registry_.lock()) {
        registry->entries.erase(identifier_);
    }
    registry_.reset();
}

// The entry stays registered only while the returned token lives; a caller that drops the token
// ends the observation at once. The initial call comes after registration, so a handler may end
// its own observation from there.
std::shared_ptr<WebViewObservation> WebView::observe(WebViewProperty property, std::function<void(WebView&)> handler,
                                                     bool initial) {
    auto identifier = observers_->next++;
    observers_->entries.emplace(identifier, std::make_pair(property, handler));
    auto observation = std::shared_ptr<WebViewObservation>(new WebViewObservation(observers_, identifier));
    if (initial && handler) {
        handler(*this);
    }
    return observation;
}

void WebView::notify(WebViewProperty property) {
    // Identifiers are collected first because handlers may add or erase entries while the map
    // would otherwise be walked.
    std::vector<std::uint64_t> identifiers;
    for (const auto& [identifier, entry] : observers_->entries) {
        if (entry.first == property) {
            identifiers.push_back(identifier);
        }
    }
    // Holding the view and the registry here keeps both alive if a handler drops the last outside
    // reference to the view.
    auto self = shared();
    auto registry = observers_;
    for (auto identifier : identifiers) {
        // An observer may end itself or others while being told.
        auto found = registry->entries.find(identifier);
        if (found == registry->entries.end() || !found->second.second) {
            continue;
        }
        // The handler is copied so that erasing its own entry during the call does not destroy the
        // function that is running.
        auto handler = found->second.second;
        handler(*self);
    }
}

// Each setter notifies only on a real change, so setting an equal value tells no observer;
// progress is compared exactly.
void WebView::setURL(std::optional<Url> url) {
    if (url_ == url) {
        return;
    }
    url_ = std::move(url);
    notify(WebViewProperty::url);
}

void WebView::setTitle(std::string title) {
    if (title_ == title) {
        return;
    }
    title_ = std::move(title);
    notify(WebViewProperty::title);
}

void WebView::setLoading(bool loading) {
    if (loading_ == loading) {
        return;
    }
    loading_ = loading;
    notify(WebViewProperty::isLoading);
}

void WebView::setProgress(double progress) {
    if (progress_ == progress) {
        return;
    }
    progress_ = progress;
    notify(WebViewProperty::estimatedProgress);
}

// The cached flags make each of canGoBack and canGoForward notify only when its own value flips,
// not on every history change.
void WebView::historyMayHaveChanged() {
    bool back = canGoBack();
    bool forward = canGoForward();
    if (back != couldGoBack_) {
        couldGoBack_ = back;
        notify(WebViewProperty::canGoBack);
    }
    if (forward != couldGoForward_) {
        couldGoForward_ = forward;
        notify(WebViewProperty::canGoForward);
    }
}

// ---------------------------------------------------------------------------
// Creation

std::shared_ptr<Bundle> WebView::bundle() { return Bundle::forName(kBundleName); }

std::shared_ptr<WebView> WebView::create(ui::Rect frame, const std::shared_ptr<WebViewConfiguration>& configuration) {
    // The view always gets its own copy, and the missing controller and data store are filled in,
    // so later code can use both without checking for null.
    auto own = configuration ? configuration->copy() : WebViewConfiguration::create();
    if (!own->userContentController) {
        own->userContentController = UserContentController::create();
    }
    if (!own->websiteDataStore) {
        own->websiteDataStore = WebsiteDataStore::defaultDataStore();
    }
    auto view = ui::makeView<WebView>(frame, std::move(own));
    // The relay is made only after makeView because it needs the view's shared pointer.
    view->relay_ = std::make_shared<RedirectRelay>(view);
    // Expired entries are pruned on each creation, so the list grows only with views that are
    // still alive.
    std::erase_if(madeWebViews(), [](const std::weak_ptr<WebView>& made) { return made.expired(); });
    madeWebViews().push_back(view);
    return view;
}

// Only views that still lock are returned, in creation order; reading the list does not prune it.
std::vector<std::shared_ptr<WebView>> WebView::liveWebViews() {
    std::vector<std::shared_ptr<WebView>> views;
    for (const auto& made : madeWebViews()) {
        if (auto view = made.lock()) views.push_back(std::move(view));
    }
    return views;
}

WebView::WebView(ui::Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame), configuration_(std::move(configuration)),
      observers_(std::make_shared<WebViewObservation::Registry>()) {}

WebView::~WebView() {
    if (session_) {
        // Cancels any tasks of the session made at the first fetch; a view that never fetched has
        // no session.
        session_->invalidateAndCancel();
    }
}

// An empty custom agent counts as unset. With an application name "App", the result is the base
// agent, a space, then "App"; an empty name adds nothing.
std::string WebView::userAgent() const {
    if (customUserAgent && !customUserAgent->empty()) {
        return *customUserAgent;
    }
    std::string agent(kBaseUserAgent);
    if (configuration_->applicationNameForUserAgent && !configuration_->applicationNameForUserAgent->empty()) {
        agent += " " + *configuration_->applicationNameForUserAgent;
    }
    return agent;
}

FrameInfo WebView::mainFrameInfo() {
    // Before any page commits, the main frame reports the blank URL and its origin.
    auto url = url_.value_or(blankURL());
    return FrameInfo{true, HttpRequest(url), SecurityOrigin::of(url), shared()};
}

void WebView::describeState(std::vector<std::string>& parts) const {
    if (url_) {
        parts.push_back("url=" + dumpedAddress(*url_));
    }
    if (!title_.empty()) {
        parts.push_back("title=" + ui::dumpQuoted(title_));
    }
    if (loading_) {
        parts.push_back("loading");
    }
    View::describeState(parts);
}

// ---------------------------------------------------------------------------
// Starting loads

std::shared_ptr<WebView::Load> WebView::makeLoad(HttpRequest request, NavigationType type) {
    // The source follows the lowercased scheme: "HTTPS" gives network, "About" gives blank, and a
    // request without a URL is treated as the blank URL. Callers may override the source
    // afterwards.
    auto load = std::make_shared<Load>();
    load->type = type;
    auto url = request.url ? request.url->absoluteURL() : blankURL();
    auto scheme = platform::lowercased(url.scheme().value_or(""));
    if (scheme == "http" || scheme == "https") {
        load->source = Load::Source::network;
    } else if (scheme == "about") {
        load->source = Load::Source::blank;
        load->document.clear();
    } else if (scheme == "file") {
        load->source = Load::Source::file;
        // A file load chosen by scheme may read only its own URL; loadFileURL widens this to the
        // access URL it is given.
        load->readAccessURL = url;
    } else {
        // mailto:, tel:, the app's own schemes...: there is nothing here that loads them.
        load->source = Load::Source::unsupported;
    }
    load->request = std::move(request);
    // Navigation numbers come from a per-view counter, so each load of this view gets a distinct
    // one.
    load->navigation = std::make_shared<Navigation>(nextNavigation_++, load->request, type);
    return load;
}

std::shared_ptr<Navigation> WebView::load(const HttpRequest& request) {
    // Without a URL no load is made and no navigation is returned.
    if (!request.url) {
        return nullptr;
    }
    auto newLoad = makeLoad(request, NavigationType::other);
    auto frame = mainFrameInfo();
    return start(newLoad, NavigationAction{request, NavigationType::other, frame, frame});
}

std::shared_ptr<Navigation> WebView::loadHTMLString(std::string html, std::optional<Url> baseURL) {
    auto url = baseURL.value_or(blankURL());
    auto newLoad = makeLoad(HttpRequest(url), NavigationType::other);
    // The source is forced to htmlString whatever the base URL's scheme, so a file or http base
    // URL only names the page and is never read.
    newLoad->source = Load::Source::htmlString;
    newLoad->document = std::move(html);
    newLoad->mimeType = "text/html";
    auto frame = mainFrameInfo();
    return start(newLoad, NavigationAction{newLoad->request, NavigationType::other, frame, frame});
}

std::shared_ptr<Navigation> WebView::loadFileURL(const Url& url, const Url& readAccessURL) {
    auto newLoad = makeLoad(HttpRequest(url), NavigationType::other);
    newLoad->source = Load::Source::file;
    newLoad->readAccessURL = readAccessURL;
    auto frame = mainFrameInfo();
    return start(newLoad, NavigationAction{newLoad->request, NavigationType::other, frame, frame});
}

std::shared_ptr<Navigation> WebView::reload() {
    auto item = backForwardList_.currentItem();
    if (!item) {
        return nullptr;
    }
    auto newLoad = makeLoad(HttpRequest(item->url()), NavigationType::reload);
    // Network and file pages are fetched or read again; any other page, such as one made from a
    // string or about:blank, is shown again from its history item.
    if (newLoad->source != Load::Source::network && newLoad->source != Load::Source::file) {
        // A page made from a string is shown again as it was.
        newLoad->source = Load::Source::history;
        newLoad->historyItem = item;
    }
    newLoad->replacesCurrentItem = true;
    auto frame = mainFrameInfo();
    return start(newLoad, NavigationAction{newLoad->request, NavigationType::reload, frame, frame});
}

std::shared_ptr<Navigation> WebView::goBack() { return go(backForwardList_.backItem()); }

std::shared_ptr<Navigation> WebView::goForward() { return go(backForwardList_.forwardItem()); }

std::shared_ptr<Navigation> WebView::go(const std::shared_ptr<BackForwardListItem>& item) {
    // Returns none for a null item, for the current item and for an item in neither the back nor
    // the forward list.
    if (!item || item == backForwardList_.currentItem()) {
        return nullptr;
    }
    auto all = backForwardList_.backList();
    auto ahead = backForwardList_.forwardList();
    all.insert(all.end(), ahead.begin(), ahead.end());
    if (std::find(all.begin(), all.end(), item) == all.end()) {
        return nullptr;
    }
    auto newLoad = makeLoad(HttpRequest(item->url()), NavigationType::backForward);
    // Pages come back from the page cache, without a request to the server;
    // a page that has left it is loaded again from its URL, but for the
    // answer to a form, which is not sent again behind the user's back.
    if (item->hasCachedPage()) {
        newLoad->source = Load::Source::history;
    } else if (item->origin() == BackForwardListItem::Origin::posted) {
        newLoad->source = Load::Source::notKept;
    }
    newLoad->historyItem = item;
    auto frame = mainFrameInfo();
    return start(newLoad, NavigationAction{newLoad->request, NavigationType::backForward, frame, frame});
}

void WebView::followLink(const Url& url, NavigationType type, bool opensNewWindow) {
    HttpRequest request(url);
    // Form types get the POST method but no body here; only submitForm sends fields.
    if (type == NavigationType::formSubmitted || type == NavigationType::formResubmitted) {
        request.httpMethod = "POST";
    }
    follow(std::move(request), type, opensNewWindow);
}

void WebView::submitForm(const Url& action, const std::vector<std::pair<std::string, std::string>>& fields) {
    HttpRequest request(action);
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    // The fields are encoded in the order given and go only in the body.
    request.httpBody = dataFromString(formURLEncoded(fields));
    follow(std::move(request), NavigationType::formSubmitted, false);
}

void WebView::follow(HttpRequest request, NavigationType type, bool opensNewWindow) {
    auto frame = mainFrameInfo();
    NavigationAction action{request, type, frame, frame};
    if (!opensNewWindow) {
        start(makeLoad(std::move(request), type), std::move(action));
        return;
    }
    // A new-window action has no target frame, and its decision runs on a later main-queue turn;
    // the weak pointers let a view that is gone by then drop the action.
    action.targetFrame.reset();
    std::weak_ptr<WebView> weak = shared();
    MainQueue::async([weak, action]() mutable {
        if (auto view = weak.lock()) {
            // The null load tells decideAction that no load of this view rides on the answer; only
            // an allow opens the new window.
            view->decideAction(nullptr, action, [weak, action](NavigationActionPolicy policy) {
                auto view = weak.lock();
                if (view && policy == NavigationActionPolicy::allow) {
                    view->openInNewWindow(action);
                }
            });
        }
    });
}

void WebView::openInNewWindow(const NavigationAction& action) {
    auto delegate = uiDelegate();
    if (!delegate) {
        return;
    }
    // Keeps this view alive while the delegate runs, since the delegate may drop its last
    // reference.
    auto self = shared();
    auto created = delegate->createWebView(*this, configuration_->copy(), action);
    // Nothing loads when the delegate makes no view or returns this same view.
    if (!created || created.get() == this) {
        return;
    }
    auto frame = created->mainFrameInfo();
    // The new view's action keeps the source frame of the page that asked, and targets the new
    // view's own main frame.
    created->start(created->makeLoad(action.request, action.navigationType),
                   NavigationAction{action.request, action.navigationType, action.sourceFrame, frame});
}

// ---------------------------------------------------------------------------
// Calls into the page

void WebView::setFallbackJavaScriptResponder(JavaScriptResponder responder) {
    std::lock_guard lock(gFallbackMutex);
    gFallbackResponder = std::move(responder);
}

// Answers in order: this view's responder, then the fallback, then the built-in default; a
// responder that returns none passes the call on.
JavaScriptReply WebView::answer(const JavaScriptCall& call) const {
    if (responder_) {
        if (auto reply = responder_(call)) {
            return *reply;
        }
    }
    JavaScriptResponder fallback;
    {
        std::lock_guard lock(gFallbackMutex);
        fallback = gFallbackResponder;
    }
    if (fallback) {
        if (auto reply = fallback(call)) {
            return *reply;
        }
    }
    auto script = trimmingWhitespace(call.script);
    if (script.ends_with(';')) {
        // Trimming, then dropping one trailing semicolon, makes "
        // document.documentElement.outerHTML ;" match the default script.
        script = trimmingWhitespace(script.substr(0, script.size() - 1));
    }
    if (call.kind == JavaScriptCall::Kind::evaluate && script == kOuterHTMLScript) {
        // A view with no document yet answers the empty document text rather than an empty string.
        return JavaScriptReply{Json(document_.empty() ? std::string(kEmptyDocument) : document_), std::nullopt};
    }
    return {};
}

void WebView::answerWhenSettled(std::function<void()> answer) {
    // While a response awaits its decision, answers wait in order for the page that decision
    // brings; otherwise each runs on the next main-queue turn.
    if (awaitingResponseDecision_) {
        deferredAnswers_.push_back(std::move(answer));
        return;
    }
    MainQueue::async(std::move(answer));
}

void WebView::flushDeferredAnswers() {
    // Moving leaves the vector in an unspecified state, so it is cleared before new answers can be
    // deferred again.
    auto answers = std::move(deferredAnswers_);
    deferredAnswers_.clear();
    for (auto& answer : answers) {
        MainQueue::async(std::move(answer));
    }
}

void WebView::record(const JavaScriptCall& call) {
    // Bytes count the script and the arguments' JSON text; null arguments count zero, so
    // evaluating "1+1" weighs 3 bytes.
    const auto bytes = call.script.size() + (call.arguments.is_null() ? 0 : serializeJson(call.arguments).size());
    // The oldest calls go first, down to the bounds; the latest always stays.
    journal_.add(call, bytes);
}

void WebView::evaluateJavaScript(std::string script, EvaluateCompletion completion) {
    evaluateJavaScript(std::move(script), std::nullopt, ContentWorld::page(), std::move(completion));
}

void WebView::evaluateJavaScript(std::string script, const std::optional<FrameInfo>& frame,
                                 const std::shared_ptr<ContentWorld>& world, EvaluateCompletion completion) {
    JavaScriptCall call;
    call.kind = JavaScriptCall::Kind::evaluate;
    call.script = std::move(script);
    // No frame given means the main frame.
    call.inMainFrame = !frame || frame->isMainFrame;
    call.world = (world ? world : ContentWorld::page())->description();
    record(call);
    std::weak_ptr<WebView> weak = shared();
    // Answered on a later turn of the main queue, from the page shown then.
    answerWhenSettled([weak, call = std::move(call), completion = std::move(completion)] {
        auto view = weak.lock();
        if (!completion) {
            return;
        }
        // A completion that is empty is never called; a view gone before the answer gives a reply
        // with neither a value nor an error.
        auto reply = view ? view->answer(call) : JavaScriptReply{};
        completion(reply.value, reply.error);
    });
}

void WebView::callAsyncJavaScript(std::string body, Json arguments, const std::optional<FrameInfo>& frame,
                                  const std::shared_ptr<ContentWorld>& world, CallAsyncCompletion completion) {
    JavaScriptCall call;
    call.kind = JavaScriptCall::Kind::callAsync;
    call.script = std::move(body);
    // Null arguments are kept as an empty object, so the journal always shows an object for an
    // asynchronous call.
    call.arguments = arguments.is_null() ? Json::object() : std::move(arguments);
    call.inMainFrame = !frame || frame->isMainFrame;
    call.world = (world ? world : ContentWorld::page())->description();
    record(call);
    std::weak_ptr<WebView> weak = shared();
    answerWhenSettled([weak, call = std::move(call), completion = std::move(completion)] {
        auto view = weak.lock();
        if (!completion) {
            return;
        }
        auto reply = view ? view->answer(call) : JavaScriptReply{};
        // An error wins over any value; a reply with neither answers a JSON null.
        if (reply.error) {
            completion(std::unexpected(*reply.error));
        } else {
            completion(reply.value.value_or(Json()));
        }
    });
}

// ---------------------------------------------------------------------------
// What the page does

UserContentController::Delivery WebView::postScriptMessage(const std::string& name, Json body,
                                                           const PageMessageOptions& options,
                                                           ScriptReplyHandler onReply) {
    auto self = shared();
    // The frame URL is the one given, else the page's URL, else the blank URL before any page.
    auto frameURL = options.frameURL ? *options.frameURL : url_.value_or(blankURL());
    ScriptMessage message;
    message.name = name;
    message.body = std::move(body);
    message.frameInfo = FrameInfo{options.isMainFrame, HttpRequest(frameURL), SecurityOrigin::of(frameURL), self};
    message.world = options.world ? options.world : ContentWorld::page();
    message.webView = self;
    ScriptReplyHandler toPage;
    if (onReply) {
        // Replies arrive on the main thread, where the page generation changes.
        std::weak_ptr<WebView> weak = self;
        // The reply handler remembers the page generation at the time of posting; a reply that
        // comes after the view is gone or after another page committed is dropped.
        toPage = [weak, page = pageGeneration_, onReply = std::move(onReply)](std::optional<Json> reply,
                                                                               std::optional<std::string> error) {
            const auto view = weak.lock();
            if (!view || view->pageGeneration_ != page) return;
            onReply(std::move(reply), std::move(error));
        };
    }
    auto controller = configuration_->userContentController;
    // The message goes to the view's own controller, which create() ensured exists; its delivery
    // result is returned as is.
    return controller->deliver(message, std::move(toPage));
}

} // namespace platform::web
