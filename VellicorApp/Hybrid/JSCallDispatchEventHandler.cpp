#include "VellicorApp/Hybrid/JSCallDispatchEventHandler.hpp"

#include "VellicorApp/Community/CommunityOrigin.hpp"
#include "VellicorApp/Community/NetworkService.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Hybrid/ClientFeatures.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Interface/CommunityViewControllable.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/Web/ContentWorld.hpp"
#include "Platform/Web/WebView.hpp"

namespace vellicor {

namespace {

constexpr const char* kJSCallDispatchEventHandlerTypeName = "JSCallDispatchEventHandler";

// The page's script interface; the texts are the page's API, keep them verbatim.
constexpr const char* kRefreshNotificationsScript = "myvellicor.nativejsapi.refreshNotifications();";
constexpr const char* kNavigateToPrefix = "myvellicor.nativejsapi.navigateTo(";
constexpr const char* kNavigateToSuffix = ");";
constexpr const char* kSendKORVADataBody = "return myvellicor.nativejsapi.sendKORVAData(payload, txnId);";

} // namespace

std::shared_ptr<JSCallDispatchEventHandler> JSCallDispatchEventHandler::create(
    std::weak_ptr<CommunityViewControllable> viewController) {
    auto handler =
        std::shared_ptr<JSCallDispatchEventHandler>(new JSCallDispatchEventHandler(std::move(viewController)));
    // Owned by the handler: the observation ends with it.
    AppContext::current()->notificationCenter->addObserver<JSCallDispatchEventHandler>(
        handler, platform::ui::kApplicationDidBecomeActiveNotification, nullptr,
        [](JSCallDispatchEventHandler& self, const platform::Notification& notification) {
            self.applicationDidBecomeActive(notification);
        });
    return handler;
}

const std::string& JSCallDispatchEventHandler::clientFeatureCapabilities() {
    // The JSON sits inside a single-quoted script string: feature names and
    // attributes are the app's own and hold no quote or line break.
    static const std::string script = "myvellicor.nativejsapi.clientFeatures = '" +
                                      jsonSerializedString(clientFeaturesDictionary(AppContext::current()->clientFeatures)) + "';";
    return script;
}

void JSCallDispatchEventHandler::applicationDidBecomeActive(const platform::Notification&) {
    const auto screen = viewController_.lock();
    if (!screen || screen->state() == State::initialized) return;
    refreshNotifications();
}

void JSCallDispatchEventHandler::evaluateOnMain(std::string script, ForeignPage foreignPage, OutcomeHandler answer) {
    platform::MainQueue::async([weak = weak_from_this(), script = std::move(script), foreignPage,
                                answer = std::move(answer)] {
        const auto self = weak.lock();
        const auto screen = self ? self->viewController_.lock() : nullptr;
        const auto webView = screen ? screen->hybridAppWebView() : nullptr;
        if (!webView) return answer(Outcome::refused("the community screen has no web view."));
        self->evaluate(*webView, script, foreignPage, answer);
    });
}

void JSCallDispatchEventHandler::evaluate(platform::web::WebView& webView, std::string script, ForeignPage foreignPage,
                                          const OutcomeHandler& answer) {
    // The page is checked at the moment of the call: it may have changed since the call was asked for.
    if (showsCommunityPage(webView)) {
        webView.evaluateJavaScript(std::move(script));
        return answer(Outcome::shown());
    }
    if (foreignPage == ForeignPage::drop) {
        Logger::warning("Dropped a call into the page: the web view shows a page outside the community.", kJSCallDispatchEventHandlerTypeName);
        return answer(Outcome::refused("the web view shows a page outside the community."));
    }
    Logger::info("Holding the page call until the web view shows the community again.", kJSCallDispatchEventHandlerTypeName);
    // Held, not run: its caller hears when it runs, or that it never will.
    if (heldScript_) heldScript_->hold.refuse("a later call into the page took its place.");
    heldScript_ = HeldScript{std::move(script), UserSession::current(), Hold("The call into the page")};
    answer(heldScript_->hold.outcome());
    if (heldScriptObservation_) return;
    // Owned by the handler: the observation ends with it, and holds it weakly.
    heldScriptObservation_ = webView.observe(platform::web::WebViewProperty::url, [weak = weak_from_this()](
                                                                                      platform::web::WebView& view) {
        const auto self = weak.lock();
        if (!self || !self->heldScript_ || !showsCommunityPage(view)) return;
        const auto held = *std::exchange(self->heldScript_, std::nullopt);
        // Asked for a user who has left: nothing of theirs goes to the next user's page.
        if (!UserSession::isCurrent(held.session)) {
            Logger::info("Dropping the held page call: its user has signed out.", kJSCallDispatchEventHandlerTypeName);
            return held.hold.refuse("its user signed out before a community page showed.");
        }
        view.evaluateJavaScript(held.script);
        held.hold.settle(Outcome::shown());
    });
}

void JSCallDispatchEventHandler::refreshNotifications(Completion completion) {
    if (!AppContext::current()->userAccountManager->currentUser()) return;
    evaluateOnMain(kRefreshNotificationsScript, ForeignPage::drop, [completion = std::move(completion)](Outcome) {
        // A refresh has nobody waiting on it: the completion only says the call was made or dropped.
        if (completion) completion();
    });
    Logger::info("Refreshing notification tray icon.", kJSCallDispatchEventHandlerTypeName);
}

void JSCallDispatchEventHandler::openRecord(const std::string& pageReference, OutcomeHandler answer) {
    // Page references arrive in push payloads: inserted as they are, they
    // would run as script. Only a JSON value is passed on, written anew.
    // The platform's reader bounds the nesting, so writing it anew cannot run out of stack.
    const auto reference = platform::parseJson(pageReference);
    if (!reference) {
        Logger::error("Page reference is not JSON; not dispatching navigate.", kJSCallDispatchEventHandlerTypeName);
        platform::MainQueue::async([answer = std::move(answer)] { answer(Outcome::refused("the page reference is not JSON.")); });
        return;
    }
    // ASCII-only output: line and paragraph separators never reach the script raw.
    evaluateOnMain(kNavigateToPrefix + reference->dump(-1, ' ', true) + kNavigateToSuffix,
                   ForeignPage::holdUntilCommunityPage, std::move(answer));
    Logger::info("Dispatching navigate to page-ref.", kJSCallDispatchEventHandlerTypeName);
}

void JSCallDispatchEventHandler::sendKORVALogs(Completion completion) {
    sendKORVALogPayload(std::move(completion), kMaxPayloadsPerHandOver);
}

void JSCallDispatchEventHandler::sendKORVALogPayload(Completion completion, int payloadsLeft) {
    const auto transactionID = platform::Uuid::random().uuidString();
    const auto eventStoreManager = AppContext::current()->eventStoreManager;
    // The payload holds what the signed-in user's session may hand over.
    const auto session = UserSession::current();
    auto payload = eventStoreManager->payload(transactionID);
    if (!payload) {
        // Nothing to hand over: done all the same, as the other roads are, on the main queue.
        if (completion) platform::MainQueue::async(std::move(completion));
        return;
    }

    platform::MainQueue::async([weak = weak_from_this(), eventStoreManager, transactionID, payload = std::move(*payload),
                                completion = std::move(completion), payloadsLeft, session] {
        const auto self = weak.lock();
        const auto screen = self ? self->viewController_.lock() : nullptr;
        const auto webView = screen ? screen->hybridAppWebView() : nullptr;
        if (!UserSession::isCurrent(session)) {
            // Its user signed out meanwhile: the sign-out has dealt with the events.
            Logger::info("Did not send korva data: its user has signed out.", kJSCallDispatchEventHandlerTypeName);
            eventStoreManager->clearStore();
        } else if (webView && !showsCommunityPage(*webView)) {
            // The events stay stored and go with the next hand-over to the community's page.
            Logger::warning("Did not send korva data: the web view shows a page outside the community.", kJSCallDispatchEventHandlerTypeName);
            eventStoreManager->clearStore();
        } else if (webView) {
            webView->callAsyncJavaScript(
                kSendKORVADataBody, platform::Json{{"payload", payload}, {"txnId", transactionID}}, std::nullopt,
                platform::web::ContentWorld::page(),
                [weak, eventStoreManager, payloadsLeft](std::expected<platform::Json, platform::Error> result) {
                    bool confirmed = false;
                    if (!result) {
                        // Log text read by support tooling; keep verbatim.
                        Logger::error("Failed to send korva data with error: " + localizedFileDescription(result.error()),
                                      kJSCallDispatchEventHandlerTypeName);
                    } else if (result->is_string()) {
                        confirmed = eventStoreManager->deleteEvents(result->get<std::string>());
                        Logger::info("Send korva data successful.", kJSCallDispatchEventHandlerTypeName);
                    }
                    Logger::info("Removing in-memory store of events.", kJSCallDispatchEventHandlerTypeName);
                    eventStoreManager->clearStore();
                    // The page took this payload: the events it left out go next.
                    if (!confirmed || !eventStoreManager->hasMoreEvents() || payloadsLeft <= 1) return;
                    if (const auto self = weak.lock()) self->sendKORVALogPayload({}, payloadsLeft - 1);
                });
        }
        if (completion) completion();
    });
    Logger::info("Sending KORVA logs.", kJSCallDispatchEventHandlerTypeName);
}

} // namespace vellicor
