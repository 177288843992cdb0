#pragma once

#include "VellicorApp/Core/Outcome.hpp"
#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Web/WebView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vellicor {

class CommunityViewControllable;

/// Calls from the app into the page's script interface under
/// `myvellicor.nativejsapi`: refresh the notification count, navigate to a
/// page reference, take the stored instrumentation events. One per community
/// screen.
///
/// The screen is held weakly: once it (or its web view) is gone, nothing is
/// run. Every call goes only into a page with one of the community's origins
/// (showsCommunityPage), checked when the call is made: while the web view
/// shows another site (a link the rules do not claim), the notification
/// refresh is dropped with a warning, the stored events stay stored, and the
/// latest page reference is held and dispatched as soon as the web view shows
/// a community page again, if the session it was asked in still runs. The
/// calls may come from any thread; the web view is touched only on the main
/// queue. sendKORVALogs reads the event store manager, which belongs to the
/// main thread, so it is called there.
class JSCallDispatchEventHandler : public std::enable_shared_from_this<JSCallDispatchEventHandler> {
public:
    using Completion = std::function<void()>;

    /// A handler for the screen, refreshing the notification count whenever
    /// the app becomes active (observed on the current context's centre for
    /// as long as the handler lives).
    static std::shared_ptr<JSCallDispatchEventHandler> create(std::weak_ptr<CommunityViewControllable> viewController);

    /// The page script that tells the page which client features the app has:
    /// "myvellicor.nativejsapi.clientFeatures = '<JSON>';", the JSON holding
    /// each feature's attributes under its name. The page reads it as a string.
    /// Made once, from the current context's features, at the first use.
    static const std::string& clientFeatureCapabilities();

    /// Asks the page to refresh its notification count. Signed out: nothing
    /// runs and the completion is not called. Otherwise the completion runs
    /// on the main queue after the script (also when the screen is gone).
    void refreshNotifications(Completion completion = {});

    /// Asks the page to navigate to a page reference. The reference comes from
    /// outside (push payloads), so it is read as JSON (an object, a string, a
    /// number...) and handed to the page re-serialised; anything else is
    /// logged as an error and not run. `answer` hears once, on the main
    /// queue: shown once the navigation went to a community page; held while
    /// it waits for one (see above), settled as shown when it goes there, or
    /// as refused when a later reference takes its place, its user signs out
    /// or the handler goes first; refused for a reference that is not JSON
    /// or a screen without a web view.
    void openRecord(const std::string& pageReference, OutcomeHandler answer);

    /// Hands the stored instrumentation events to the page under a new
    /// transaction, a bounded payload at a time (CommunityEventStoreManager:
    /// the signed-in user's and the device's). A payload whose user signs
    /// out before it is sent is not sent.
    /// With nothing stored, nothing runs and the completion is not called;
    /// otherwise it runs on the main queue once the first call is made,
    /// without waiting for the page. A page that answers with the transaction
    /// ID confirms it, and exactly its events are deleted; whatever the page
    /// answers, the map of open transactions is emptied afterwards. Once a
    /// payload is confirmed and events were left out of it, the next goes in
    /// a new transaction, up to kMaxPayloadsPerHandOver in all.
    void sendKORVALogs(Completion completion = {});

    /// The most payloads one hand-over sends in turn: enough for a full store.
    static constexpr int kMaxPayloadsPerHandOver = 64;

    /// Refreshes the notification count once the screen has started loading.
    void applicationDidBecomeActive(const platform::Notification& notification);

private:
    /// What becomes of a script when the web view shows a page outside the community.
    enum class ForeignPage { drop, holdUntilCommunityPage };

    explicit JSCallDispatchEventHandler(std::weak_ptr<CommunityViewControllable> viewController)
        : viewController_(std::move(viewController)) {}
    /// Runs the script on the main queue; `answer` hears what became of it
    /// (refused when the screen has no web view to run it in).
    void evaluateOnMain(std::string script, ForeignPage foreignPage, OutcomeHandler answer);
    void evaluate(platform::web::WebView& webView, std::string script, ForeignPage foreignPage,
                  const OutcomeHandler& answer);
    /// One payload of the hand-over, and up to `payloadsLeft - 1` after it.
    void sendKORVALogPayload(Completion completion, int payloadsLeft);

    std::weak_ptr<CommunityViewControllable> viewController_;
    /// A script held for the community's page, with the session it was asked
    /// in and what its caller waits on.
    struct HeldScript {
        std::string script;
        UserSession::Token session;
        Hold hold;
    };
    /// The latest held script, and the observation of the web view's URL that runs it.
    std::optional<HeldScript> heldScript_;
    std::shared_ptr<platform::web::WebViewObservation> heldScriptObservation_;
};

} // namespace vellicor
