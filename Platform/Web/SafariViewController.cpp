/*
 * Presents an HTTP or HTTPS URL in a web view with a dismiss button and reports the first load to
 * the controller's delegate. Every controller shares one process-wide record of presented URLs and
 * one non-persistent data store, both guarded by a mutex. Both start afresh whenever the sandbox
 * generation changes. loadView builds the screen; viewDidLoad records the URL, makes the web view
 * over the shared store, attaches a PageObserver and starts the load. The observer reports
 * redirects and the first finish or failure.
 */
#include "Platform/Web/SafariViewController.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/RecentRecord.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/ViewDump.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform::web {

namespace {

// Shared by every controller; each member is read or changed only under `mutex`, after refresh().
struct BrowserRecords {
    std::mutex mutex;
    std::uint64_t generation = 0;
    // Each URL is added with the byte length of its absolute string (see viewDidLoad), so the
    // record is bounded by both a count and a byte capacity.
    RecentRecord<Url> presented{SafariViewController::kPresentedURLRecordCapacity,
                                SafariViewController::kPresentedURLRecordByteCapacity};
    std::shared_ptr<WebsiteDataStore> store;

    /// Starts afresh when the sandbox changed (a fresh install, the next test).
    void refresh() {
        // The first call always makes a store, since none exists yet; after that, only a new
        // sandbox generation resets the record and replaces the store.
        const auto current = Sandbox::generation();
        if (!store || generation != current) {
            generation = current;
            presented.clear();
            store = WebsiteDataStore::nonPersistent();
        }
    }
};

BrowserRecords& records() {
    // A function-local static, made on first use.
    static BrowserRecords instance;
    return instance;
}

/// The browser's screen: its address, the page's title and the Done button.
class SafariView : public ui::View {
public:
    std::weak_ptr<SafariViewController> controller;

    std::string typeName() const override { return "SafariView"; }

    void describeState(std::vector<std::string>& parts) const override {
        if (auto browser = controller.lock()) {
            // Before the web view exists currentURL() is empty, so the requested URL is shown
            // instead.
            parts.push_back("url=" + ui::dumpURL(browser->currentURL().value_or(browser->url())));
            auto title = browser->pageTitle();
            if (!title.empty()) {
                parts.push_back("title=" + ui::dumpQuoted(title));
            }
        }
        View::describeState(parts);
    }

protected:
    explicit SafariView(ui::Rect frame) : View(frame) {}
};

// done falls through to the default title.
std::string dismissTitle(SafariViewController::DismissButtonStyle style) {
    switch (style) {
    case SafariViewController::DismissButtonStyle::close: return "Close";
    case SafariViewController::DismissButtonStyle::cancel: return "Cancel";
    case SafariViewController::DismissButtonStyle::done: break;
    }
    return "Done";
}

} // namespace

/// Follows the browser's first page for its delegate.
class SafariViewController::PageObserver : public NavigationDelegate {
public:
    explicit PageObserver(std::weak_ptr<SafariViewController> browser) : browser_(std::move(browser)) {}

    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decisionHandler) override {
        // Every link inside the browser opens in it.
        requested_ = action.request.url;
        decisionHandler(NavigationActionPolicy::allow);
    }

    void didReceiveServerRedirectForProvisionalNavigation(WebView&, const std::shared_ptr<Navigation>&) override {
        auto browser = browser_.lock();
        // Redirects are reported only during the first load, and only after an action has supplied
        // a URL.
        if (!browser || initialLoadDone_ || !requested_) {
            return;
        }
        if (auto delegate = browser->delegate()) {
            delegate->initialLoadDidRedirectTo(*browser, *requested_);
        }
    }
    void didFinish(WebView&, const std::shared_ptr<Navigation>&) override { initialLoad(true); }
    // A provisional failure and a later failure both end the first load as unsuccessful.
    void didFailProvisionalNavigation(WebView&, const std::shared_ptr<Navigation>&, const Error&) override {
        initialLoad(false);
    }
    void didFail(WebView&, const std::shared_ptr<Navigation>&, const Error&) override { initialLoad(false); }

private:
    void initialLoad(bool success) {
        if (initialLoadDone_) {
            return;
        }
        // Set before the delegate is called, so only the first finish or failure is reported;
        // later navigations in the browser are ignored.
        initialLoadDone_ = true;
        if (auto browser = browser_.lock()) {
            if (auto delegate = browser->delegate()) {
                delegate->didCompleteInitialLoad(*browser, success);
            }
        }
    }

    std::weak_ptr<SafariViewController> browser_;
    std::optional<Url> requested_; // the request of the last action: after a redirect, its target
    bool initialLoadDone_ = false;
};

std::shared_ptr<SafariViewController> SafariViewController::create(const Url& url, Configuration configuration) {
    // absoluteURL is used so that a relative URL is judged by its resolved scheme. The scheme is
    // lowercased, so "HTTPS" passes; a URL with no scheme becomes "" and is rejected.
    auto scheme = url.absoluteURL().scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        fatalError("The specified URL has an unsupported scheme. Only HTTP and HTTPS URLs are supported.");
    }
    return ui::makeController<SafariViewController>(url, configuration);
}

SafariViewController::SafariViewController(Url url, Configuration configuration)
    : url_(std::move(url)), configuration_(configuration) {}

// Empty until viewDidLoad makes the web view.
std::optional<Url> SafariViewController::currentURL() const { return webView_ ? webView_->url() : std::nullopt; }

std::string SafariViewController::pageTitle() const { return webView_ ? webView_->title() : std::string(); }

std::vector<Url> SafariViewController::presentedURLs() {
    auto& r = records();
    std::lock_guard lock(r.mutex);
    r.refresh();
    // Copies the entries under the lock, so callers get a snapshot.
    return {r.presented.entries().begin(), r.presented.entries().end()};
}

std::shared_ptr<WebsiteDataStore> SafariViewController::dataStore() {
    auto& r = records();
    std::lock_guard lock(r.mutex);
    r.refresh();
    // Every browser in one sandbox generation gets the same non-persistent store, so their pages
    // share cookies and data that are never written to disk.
    return r.store;
}

void SafariViewController::loadView() {
    auto root = ui::makeView<SafariView>(ui::Rect{{0, 0}, ui::kScreenSize});
    root->controller = std::static_pointer_cast<SafariViewController>(shared_from_this());
    root->backgroundColor = ui::Color::white();
    auto done = ui::Button::create();
    // The title is taken from dismissButtonStyle when the view loads.
    done->setTitle(dismissTitle(dismissButtonStyle));
    std::weak_ptr<SafariViewController> weak = std::static_pointer_cast<SafariViewController>(shared_from_this());
    // The action holds only a weak pointer, so the button does not keep the controller alive; if
    // the controller is gone, a tap does nothing.
    done->addAction(ui::ControlEvent::touchUpInside, [weak] {
        auto browser = weak.lock();
        if (!browser) {
            return;
        }
        // The delegate is told the browser finished from the dismissal's completion, and only if
        // the controller still exists then.
        browser->dismiss(true, [weak] {
            if (auto closed = weak.lock()) {
                if (auto delegate = closed->delegate()) {
                    delegate->safariViewControllerDidFinish(*closed);
                }
            }
        });
    });
    root->addSubview(done);
    setView(root);
}

void SafariViewController::viewDidLoad() {
    {
        auto& r = records();
        std::lock_guard lock(r.mutex);
        r.refresh();
        r.presented.add(url_, url_.absoluteString().size());
    }
    auto configuration = WebViewConfiguration::create();
    configuration->websiteDataStore = dataStore();
    // Appended to the web view's user agent.
    configuration->applicationNameForUserAgent = "Mobile/15E148 Safari/604.1";
    webView_ = WebView::create(ui::Rect{{0, 0}, ui::kScreenSize}, configuration);
    // The controller holds the observer; the observer holds the controller weakly, so neither
    // keeps the other alive.
    pageObserver_ = std::make_shared<PageObserver>(std::static_pointer_cast<SafariViewController>(shared_from_this()));
    webView_->setNavigationDelegate(pageObserver_);
    // Starts the first load, whose redirect and outcome the observer reports.
    webView_->load(HttpRequest(url_));
}

} // namespace platform::web
