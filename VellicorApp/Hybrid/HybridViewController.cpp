/*
 * Hosts a single web view for a hybrid page, driven by its HybridViewModel. The web view, dismiss
 * button, status bar underlay and back item are each made on first access. viewDidLoad assembles
 * them in order: the model becomes the navigation and UI delegate and supplies the user agent and
 * script message handlers, and then the start page loads. Navigation decisions and the start page
 * come from the model, while the controller lays out views and handles its two buttons.
 */
#include "VellicorApp/Hybrid/HybridViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/Web/ContentWorld.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

constexpr const char* kHybridViewControllerTypeName = "HybridViewController";
constexpr const char* kHybridViewControllerBackSymbol = "chevron.backward";
/// Seconds the start page may stay idle while loading.
constexpr double kHybridViewControllerLoadTimeout = 60;

} // namespace

std::shared_ptr<HybridViewController> HybridViewController::create(std::shared_ptr<HybridViewModel> hybridViewModel) {
    return makeController<HybridViewController>(std::move(hybridViewModel));
}

HybridViewController::HybridViewController(std::shared_ptr<HybridViewModel> hybridViewModel)
    : hybridViewModel_(std::move(hybridViewModel)) {
    // A marker the model reports is started as soon as the screen is built; it is not ended in
    // this class.
    if (const auto markerID = hybridViewModel_->currentMarkerID()) {
        AppContext::current()->korvaMarkerCenter->start(*markerID, platform::now());
    }
}

const std::shared_ptr<platform::web::WebView>& HybridViewController::webView() {
    if (!webView_) {
        const auto root = view();
        // Created at the root view's current frame, then pinned to all four edges, so later size
        // changes follow the constraints rather than that first frame.
        webView_ = platform::web::WebView::create(root->frame, hybridViewModel_->webViewConfig());
        webView_->isInspectable = true;
        webView_->translatesAutoresizingMaskIntoConstraints = false;
        root->addSubview(webView_);
        using A = LayoutAttribute;
        LayoutConstraint::activate({
            webView_->anchor(A::top).constraint(root->anchor(A::top)),
            webView_->anchor(A::bottom).constraint(root->anchor(A::bottom)),
            webView_->anchor(A::left).constraint(root->anchor(A::left)),
            webView_->anchor(A::right).constraint(root->anchor(A::right)),
        });
    }
    return webView_;
}

const std::shared_ptr<Button>& HybridViewController::dismissButton() {
    if (!dismissButton_) {
        const auto root = view();
        dismissButton_ = Button::create(Button::ButtonType::close);
        dismissButton_->accessibilityIdentifier = "HybridViewController.dismiss";
        // Starts hidden; HybridCommunityTabScreens::showCloseButton is what reveals it.
        dismissButton_->isHidden = true;
        dismissButton_->translatesAutoresizingMaskIntoConstraints = false;
        root->addSubview(dismissButton_);
        // The action holds the screen weakly, so the button that the screen's view holds does not
        // keep the screen alive.
        std::weak_ptr<ViewController> weakSelf = shared_from_this();
        dismissButton_->addAction(ControlEvent::touchUpInside, [weakSelf] {
            if (const auto self = std::static_pointer_cast<HybridViewController>(weakSelf.lock())) self->dismissButtonTapped();
        });
        using A = LayoutAttribute;
        // Ten points in from the top and leading edges, as a 30 by 30 square, since the height
        // equals the width.
        LayoutConstraint::activate({
            dismissButton_->anchor(A::top).constraint(root->anchor(A::top), 10),
            dismissButton_->anchor(A::leading).constraint(root->anchor(A::leading), 10),
            dismissButton_->anchor(A::width).constraint(30),
            dismissButton_->anchor(A::height).constraint(dismissButton_->anchor(A::width)),
        });
    }
    return dismissButton_;
}

const std::shared_ptr<View>& HybridViewController::statusBarView() {
    if (!statusBarView_) {
        statusBarView_ = View::create();
        statusBarView_->translatesAutoresizingMaskIntoConstraints = false;
    }
    return statusBarView_;
}

const std::shared_ptr<BarButtonItem>& HybridViewController::leftBarButtonItem() {
    if (!leftBarButtonItem_) {
        // The item's action holds the screen weakly, as the dismiss button's does.
        std::weak_ptr<ViewController> weakSelf = shared_from_this();
        leftBarButtonItem_ = BarButtonItem::withImage(Image::systemNamed(kHybridViewControllerBackSymbol), BarButtonItem::Style::plain, [weakSelf] {
            if (const auto self = std::static_pointer_cast<HybridViewController>(weakSelf.lock())) self->backButtonTapped();
        });
        leftBarButtonItem_->accessibilityIdentifier = "HybridViewController.back";
    }
    return leftBarButtonItem_;
}

void HybridViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Runs on every appearance, not only the first, so the bar is re-evaluated after returning
    // from a pushed screen.
    hideNavigationBarWhenEmpty(*this, animated);
}

void HybridViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const auto& startPage = hybridViewModel_->startPage();
    const auto startURL = startPage ? platform::Url::parse(*startPage) : std::nullopt;
    // Without a parseable start page nothing else is set up: no web view, underlay, message
    // handlers or back item.
    if (!startURL) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Failed to create hybrid web view. Start page must not be nil", kHybridViewControllerTypeName);
        return;
    }
    // Delegates, user agent, message handlers and the back item are all in place before the load
    // at the end.
    configureWebView();
    configureStatusBarUnderlayView(*this, statusBarView());
    configureJSMessageHandlers();
    navigationItem().leftBarButtonItems = {leftBarButtonItem()};
    // The request allows the page 60 seconds without activity before it times out.
    webView()->load(platform::HttpRequest(*startURL, kHybridViewControllerLoadTimeout));
}

void HybridViewController::configureWebView() {
    const auto& web = webView();
    web->setNavigationDelegate(hybridViewModel_);
    web->setUIDelegate(hybridViewModel_);
    // The agent follows the current horizontal size class; HybridViewModel::userAgent adds an
    // extra token for the regular class.
    web->customUserAgent = hybridViewModel_->userAgent(traitCollection().horizontalSizeClass);
}

void HybridViewController::configureJSMessageHandlers() {
    const auto& controller = webView()->configuration()->userContentController;
    // The same handler object is registered once under each message type name, in the page's
    // content world.
    for (const auto& [name, handler] : hybridViewModel_->scriptMessageHandlersWithReply()) {
        controller->addScriptMessageHandler(handler, platform::web::ContentWorld::page(), name);
    }
}

void HybridViewController::backButtonTapped() {
    if (const auto navigation = navigationController()) navigation->pop(true);
}

void HybridViewController::dismissButtonTapped() { dismiss(true); }

StatusBarStyle HybridViewController::preferredStatusBarStyle() const {
    const auto barColor = AppContext::current()->navBarTrueColor();
    // Without a bar colour the default style is used; with one, the style is derived from that
    // colour's brightness.
    return barColor ? statusBarStyle(*barColor) : StatusBarStyle::defaultStyle;
}

} // namespace vellicor
