/*
 * Extends the SDK's sign-in screen. After the base setup it adds a refresh button that reloads the
 * sign-in web view, pins that web view to the safe area, extends its custom user agent, and shows
 * or hides the navigation bar according to the app mode. Bar visibility is worked out again on a
 * later main-queue turn whenever kLoginViewNavBarDidChangeNotification arrives. A back tap goes to
 * the SDK first, then a notification is posted. Each layout pass hands the screen to the floating
 * action button provider, and the status bar style follows the navigation bar colour.
 */
#include "VellicorApp/Shell/LoginViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/FloatingActionButtonProviding.hpp"
#include "VellicorApp/Core/UserAgent.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/View.hpp"

namespace vellicor {

using namespace platform::ui;

std::shared_ptr<LoginViewController> LoginViewController::create() { return makeController<LoginViewController>(); }

void LoginViewController::viewDidLoad() {
    VQLoginViewController::viewDidLoad();

    // The button captures a weak pointer so its action does not keep the screen alive.
    std::weak_ptr<LoginViewController> weakSelf = std::static_pointer_cast<LoginViewController>(shared_from_this());
    auto refresh = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::refresh, [weakSelf] {
        if (auto self = weakSelf.lock()) self->refreshPage();
    });
    refresh->accessibilityIdentifier = "LoginRefreshButton";
    // Without a bar or a top item the refresh button is simply not shown; reload is called only
    // after the items are replaced.
    if (auto bar = navBar()) {
        if (auto* item = bar->topItem()) {
            item->rightBarButtonItems = {refresh};
            bar->reload();
        }
    }

    // Set once now, then again each time the configuration notification arrives.
    updateNavigationBarVisibility();

    // Observed on behalf of the screen: the centre stops calling once it is gone.
    AppContext::current()->notificationCenter->addObserver<LoginViewController>(
        std::static_pointer_cast<LoginViewController>(shared_from_this()), kLoginViewNavBarDidChangeNotification,
        nullptr, [](LoginViewController& screen, const platform::Notification& notification) {
            screen.loginViewNavBarConfigurationDidChange(notification);
        });

    // Without the OAuth web view, no constraints, user agent or inspection settings are applied.
    if (auto webView = oauthView()) {
        setConstraints(*webView);
        updateUserAgent(*webView);
        webView->allowsLinkPreview = false;
        webView->isInspectable = true;
    }
}

void LoginViewController::viewDidLayoutSubviews() {
    VQLoginViewController::viewDidLayoutSubviews();
    // Runs on every layout pass; the provider only moves a button it already placed.
    if (auto provider = AppContext::current()->floatingActionButtonProvider()) {
        provider->presentFloatingActionButton(shared_from_this());
    }
}

StatusBarStyle LoginViewController::preferredStatusBarStyle() const {
    const auto color = AppContext::current()->navBarTrueColor();
    // Falls back to the default style when no navigation bar colour is set.
    return color ? statusBarStyle(*color) : StatusBarStyle::defaultStyle;
}

bool LoginViewController::shouldShowBackButton() { return hasGuestExperience(*AppContext::current()); }

void LoginViewController::handleBackButtonAction() {
    // The SDK ends the sign-in first; the tab bar reacts to the post afterwards.
    VQLoginViewController::handleBackButtonAction();
    AppContext::current()->notificationCenter->post(kLoginViewNavBarDidHandleBackButtonActionNotification);
}

void LoginViewController::refreshPage() {
    if (auto webView = oauthView()) webView->reload();
}

void LoginViewController::loginViewNavBarConfigurationDidChange(const platform::Notification&) {
    std::weak_ptr<LoginViewController> weakSelf = std::static_pointer_cast<LoginViewController>(shared_from_this());
    // Deferred to a later main-queue turn; the weak capture lets the update be skipped if the
    // screen is released in the meantime.
    platform::MainQueue::async([weakSelf] {
        if (auto self = weakSelf.lock()) self->updateNavigationBarVisibility();
    });
}

void LoginViewController::updateNavigationBarVisibility() {
    auto navigation = navigationController();
    // Not inside a navigation controller: there is no bar to show or hide.
    if (!navigation) return;
    // The bar is hidden, with animation, whenever isLoginNavBarEnabled is false for the current
    // app mode.
    navigation->setNavigationBarHidden(!isLoginNavBarEnabled(AppContext::current()->appMode()), true);
}

void LoginViewController::setConstraints(platform::web::WebView& webView) {
    auto root = view();
    auto web = webView.shared();
    // Autoresizing constraints are turned off so only the four anchors below size the web view.
    web->translatesAutoresizingMaskIntoConstraints = false;
    // Top and bottom follow the root view's safe area and the sides follow its edges.
    LayoutConstraint::activate({
        web->anchor(LayoutAttribute::top).constraint(root->safeAreaAnchor(LayoutAttribute::top)),
        web->anchor(LayoutAttribute::leading).constraint(root->anchor(LayoutAttribute::leading)),
        web->anchor(LayoutAttribute::trailing).constraint(root->anchor(LayoutAttribute::trailing)),
        web->anchor(LayoutAttribute::bottom).constraint(root->safeAreaAnchor(LayoutAttribute::bottom)),
    });
}

void LoginViewController::updateUserAgent(platform::web::WebView& webView) {
    // Without a custom user agent the platform's own stays in place.
    if (!webView.customUserAgent) return;
    // Appends the WebKit version after a space, so "X" becomes "X <version>". Each call appends
    // again, which is why it runs only from viewDidLoad.
    webView.customUserAgent = *webView.customUserAgent + " " + UserAgent::safariWebKitVersion();
}

} // namespace vellicor
