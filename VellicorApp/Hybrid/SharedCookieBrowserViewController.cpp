/*
 * An in-app browser screen: one web view in the app's default data store, under a header with the
 * page's title, its address and a lock, above a toolbar with back and forward, with close and a
 * menu in the navigation bar. loadView builds the views in code, keeps them as outlets and only
 * then styles them through connectOutlets, so viewDidLoad and every handler find them through the
 * accessors. viewDidLoad loads `url` and follows the web view's URL and title into the labels. The
 * navigation delegate callbacks keep back and forward enabled only while the web view has history
 * in that direction.
 */
#include "VellicorApp/Hybrid/SharedCookieBrowserViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/Web/WebViewConfiguration.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::web::WebView;

namespace {

// Category under which this screen's errors go to the logger.
constexpr const char* kSharedCookieBrowserTypeName = "SharedCookieBrowserViewController";
// System symbol names for the lock, the toolbar's back and forward, and the menu button.
constexpr const char* kSecureSymbol = "lock.fill";
constexpr const char* kSharedCookieBrowserViewControllerBackSymbol = "chevron.backward";
constexpr const char* kForwardSymbol = "chevron.forward";
constexpr const char* kMenuSymbol = "ellipsis.circle";
/// Seconds a load may stay idle.
constexpr double kSharedCookieBrowserViewControllerLoadTimeout = 60;

/// The page's address as text; empty when it has none.
std::string addressText(const WebView& webView) { return webView.url() ? webView.url()->absoluteString() : std::string(); }

} // namespace

// The storyboard's scene may hold a controller of another type, and the cast then yields null;
// stopping the app there means callers never get a null controller.
std::shared_ptr<SharedCookieBrowserViewController> SharedCookieBrowserViewController::instantiate() {
    auto controller = std::dynamic_pointer_cast<SharedCookieBrowserViewController>(
        Storyboard::named(kStoryboardName)->instantiateViewController(kIdentifier));
    if (!controller) platform::fatalError("Storyboard is not configured properly!");
    return controller;
}

std::shared_ptr<SharedCookieBrowserViewController> SharedCookieBrowserViewController::makeStoryboardContent() {
    return makeController<SharedCookieBrowserViewController>();
}

// Needs the controller to be owned by a shared_ptr already, as instantiate and makeController give
// it; the cast is unchecked because the object is always of this type.
std::shared_ptr<SharedCookieBrowserViewController> SharedCookieBrowserViewController::self() {
    return std::static_pointer_cast<SharedCookieBrowserViewController>(shared_from_this());
}

// Made on first use and the same view returned after, so repeated calls never add a second
// underlay; autoresizing is off so constraints alone place it.
const std::shared_ptr<View>& SharedCookieBrowserViewController::statusBarView() {
    if (!statusBarView_) {
        statusBarView_ = View::create();
        statusBarView_->translatesAutoresizingMaskIntoConstraints = false;
    }
    return statusBarView_;
}

// The storyboard's scene: a header (title, address, lock), the web view, and
// a toolbar with back and forward; close and menu in the navigation bar.
void SharedCookieBrowserViewController::loadView() {
    // Starts at the screen's size; the constraints below place every subview within it.
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->backgroundColor = Color::systemBackground();

    auto header = View::create();
    auto title = Label::create();
    title->accessibilityIdentifier = "SharedCookieBrowser.title";
    auto subtitle = Label::create();
    subtitle->accessibilityIdentifier = "SharedCookieBrowser.address";
    auto lock = ImageView::create(Image::systemNamed(kSecureSymbol));
    lock->accessibilityIdentifier = "SharedCookieBrowser.secure";
    // The web view of the default configuration: the app's default data store.
    auto web = WebView::create({}, platform::web::WebViewConfiguration::create());
    auto toolbar = Toolbar::create();
    auto back = Button::create(Button::ButtonType::system);
    back->accessibilityIdentifier = "SharedCookieBrowser.back";
    back->setImage(Image::systemNamed(kSharedCookieBrowserViewControllerBackSymbol));
    auto forward = Button::create(Button::ButtonType::system);
    forward->accessibilityIdentifier = "SharedCookieBrowser.forward";
    forward->setImage(Image::systemNamed(kForwardSymbol));

    // Autoresizing is off for every subview so only the constraints below place them; root is left
    // out because it becomes the controller's view.
    for (const auto& view : std::initializer_list<std::shared_ptr<View>>{header, title, subtitle, lock, web, toolbar,
                                                                         back, forward}) {
        view->translatesAutoresizingMaskIntoConstraints = false;
    }
    header->addSubview(title);
    header->addSubview(subtitle);
    header->addSubview(lock);
    toolbar->addSubview(back);
    toolbar->addSubview(forward);
    root->addSubview(header);
    root->addSubview(web);
    root->addSubview(toolbar);
    using A = LayoutAttribute;
    // Worked sizes: a 52-point header under the safe area, with the title 6 below its top and the
    // address 2 below the title; lock 16 from the leading edge, the address 4 after it; the web
    // view fills the space between header and a 44-point toolbar on the safe area's bottom; back
    // sits 16 in and forward 24 after back.
    LayoutConstraint::activate({
        header->anchor(A::top).constraint(root->safeAreaAnchor(A::top)),
        header->anchor(A::leading).constraint(root->anchor(A::leading)),
        header->anchor(A::trailing).constraint(root->anchor(A::trailing)),
        header->anchor(A::height).constraint(52),
        lock->anchor(A::leading).constraint(header->anchor(A::leading), 16),
        lock->anchor(A::centerY).constraint(subtitle->anchor(A::centerY)),
        title->anchor(A::top).constraint(header->anchor(A::top), 6),
        title->anchor(A::leading).constraint(header->anchor(A::leading), 16),
        title->anchor(A::trailing).constraint(header->anchor(A::trailing), -16),
        subtitle->anchor(A::top).constraint(title->anchor(A::bottom), 2),
        subtitle->anchor(A::leading).constraint(lock->anchor(A::trailing), 4),
        subtitle->anchor(A::trailing).constraint(header->anchor(A::trailing), -16),
        web->anchor(A::top).constraint(header->anchor(A::bottom)),
        web->anchor(A::leading).constraint(root->anchor(A::leading)),
        web->anchor(A::trailing).constraint(root->anchor(A::trailing)),
        web->anchor(A::bottom).constraint(toolbar->anchor(A::top)),
        toolbar->anchor(A::leading).constraint(root->anchor(A::leading)),
        toolbar->anchor(A::trailing).constraint(root->anchor(A::trailing)),
        toolbar->anchor(A::bottom).constraint(root->safeAreaAnchor(A::bottom)),
        toolbar->anchor(A::height).constraint(44),
        back->anchor(A::leading).constraint(toolbar->anchor(A::leading), 16),
        back->anchor(A::centerY).constraint(toolbar->anchor(A::centerY)),
        forward->anchor(A::leading).constraint(back->anchor(A::trailing), 24),
        forward->anchor(A::centerY).constraint(toolbar->anchor(A::centerY)),
    });

    // Each action is held by a button or bar item the controller owns, so a strong capture would
    // keep the controller alive through its own controls; a closed screen makes the tap do
    // nothing.
    std::weak_ptr<SharedCookieBrowserViewController> weakSelf = self();
    back->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto strong = weakSelf.lock()) strong->backButtonTapped();
    });
    forward->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto strong = weakSelf.lock()) strong->forwardButtonTapped();
    });
    auto close = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::close, [weakSelf] {
        if (auto strong = weakSelf.lock()) strong->closeButtonTapped();
    });
    close->accessibilityIdentifier = "SharedCookieBrowser.close";
    auto menu = BarButtonItem::withImage(Image::systemNamed(kMenuSymbol), BarButtonItem::Style::plain, [weakSelf] {
        if (auto strong = weakSelf.lock()) strong->menuButtonTapped();
    });
    menu->accessibilityIdentifier = "SharedCookieBrowser.menu";
    // Close on the left, the menu on the right.
    navigationItem().leftBarButtonItems = {close};
    navigationItem().rightBarButtonItems = {menu};

    // The storyboard makes the controller the web view's navigation delegate.
    web->setNavigationDelegate(self());
    setView(root);

    // The outlets are set only after the view is in place, and connectOutlets must follow them:
    // called earlier, its accessors would return null and nothing would be tinted.
    webView_ = web;
    webViewControlsBar_ = toolbar;
    titleLabel_ = title;
    subtitleLabel_ = subtitle;
    secureIcon_ = lock;
    backButton_ = back;
    forwardButton_ = forward;
    closeBarButton_ = close;
    menuBarButton_ = menu;
    connectOutlets();
}

// Styles the outlets as they are connected: the toolbar takes the
// navigation-bar colour, the controls its contrast colour. Without a colour
// they keep the storyboard's look.
void SharedCookieBrowserViewController::connectOutlets() {
    const auto barColor = AppContext::current()->navBarTrueColor();
    if (!barColor) return;
    // One contrast colour, worked out once from the bar colour, serves the labels, the lock, the
    // buttons and both bar items alike.
    const auto contrast = contrastColor(*barColor);
    if (auto toolbar = webViewControlsBar()) toolbar->barTintColor = *barColor;
    // Any outlet may be null here; a missing one is skipped rather than styled.
    for (const std::shared_ptr<View>& view : std::initializer_list<std::shared_ptr<View>>{
             titleLabel(), subtitleLabel(), secureIcon(), backButton(), forwardButton()}) {
        if (view) view->tintColor = contrast;
    }
    for (const auto& item : {closeBarButton(), menuBarButton()}) {
        if (item) item->tintColor = contrast;
    }
}

void SharedCookieBrowserViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    configureStatusBarUnderlayView(*this, statusBarView());

    const auto web = webView();
    // Without an address nothing loads, but the observers below are still set up, so a page loaded
    // later still updates the labels.
    if (url && web) {
        if (const auto icon = secureIcon()) icon->isHidden = platform::lowercased(url->scheme().value_or("")) != "https";
        web->load(platform::HttpRequest(*url, kSharedCookieBrowserViewControllerLoadTimeout));
    }
    // Without a web view there is nothing to follow.
    if (!web) return;

    // The handlers hold the screen weakly and read the web view's current values.
    std::weak_ptr<SharedCookieBrowserViewController> weakSelf = self();
    // The observations are kept in members, so they keep updating the labels while the controller
    // holds them.
    urlChangeObserver_ = web->observe(platform::web::WebViewProperty::url, [weakSelf](WebView& view) {
        const auto strong = weakSelf.lock();
        if (!strong) return;
        if (const auto label = strong->subtitleLabel()) label->text = addressText(view);
        // A page without a title shows its address there too; its title
        // does not change, so only the address tells of the new page.
        if (const auto label = strong->titleLabel(); label && view.title().empty()) label->text = addressText(view);
    });
    // An empty title falls back to the address, so the title label stays filled whenever the page
    // has an address.
    titleChangeObserver_ = web->observe(platform::web::WebViewProperty::title, [weakSelf](WebView& view) {
        const auto strong = weakSelf.lock();
        if (!strong) return;
        if (const auto label = strong->titleLabel()) label->text = view.title().empty() ? addressText(view) : view.title();
    });
}

void SharedCookieBrowserViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Close and the menu live in the bar: the user's only way out.
    hideNavigationBarWhenEmpty(*this, animated);
}

// Follows the same bar colour as connectOutlets, so the status bar's style matches the bar's;
// without a colour it keeps the default.
StatusBarStyle SharedCookieBrowserViewController::preferredStatusBarStyle() const {
    const auto barColor = AppContext::current()->navBarTrueColor();
    return barColor ? statusBarStyle(*barColor) : StatusBarStyle::defaultStyle;
}

void SharedCookieBrowserViewController::closeButtonTapped() {
    // A screen not inside a navigation controller ignores the tap.
    const auto navigation = navigationController();
    if (!navigation) return;
    // Pushed on a stack, it pops; as the first screen of a stack of its own
    // (opened from a page shown as a sheet), the stack goes.
    if (navigation->viewControllers().size() > 1) navigation->pop(true);
    else navigation->dismiss(true);
}

// Back and forward are only enabled when the web view has history that way (see updateUI), so
// these calls have somewhere to go.
void SharedCookieBrowserViewController::backButtonTapped() {
    if (const auto web = webView()) web->goBack();
}

void SharedCookieBrowserViewController::forwardButtonTapped() {
    if (const auto web = webView()) web->goForward();
}

void SharedCookieBrowserViewController::menuButtonTapped() {
    // One sheet per tap: a tap while it comes up or is shown changes nothing.
    if (presentedViewController()) return;
    // An action sheet without title or message: only the two actions show.
    auto sheet = AlertController::create(std::nullopt, std::nullopt, AlertController::Style::actionSheet);
    std::weak_ptr<SharedCookieBrowserViewController> weakSelf = self();
    sheet->addAction(AlertAction::create(
        localized("OPEN_IN_AN_EXTERNAL_BROWSER", "Open in an external browser button action."),
        AlertAction::Style::defaultStyle, [weakSelf] {
            const auto strong = weakSelf.lock();
            if (!strong) return;
            // The address is read at the tap, not when the sheet was made, so it is the page shown
            // then; with no address at all the action does nothing.
            const auto address = strong->shownAddress();
            if (!address) return;
            // No open options are passed; a refusal by the system only gets logged, and the
            // browser stays as it was.
            Application::shared().open(*address, nlohmann::json::object(), [](bool opened) {
                if (!opened) Logger::error("Failed to load URL in an external browser.", kSharedCookieBrowserTypeName);
            });
        }));
    // The cancel action has no handler: choosing it only closes the sheet.
    sheet->addAction(AlertAction::create(localized("CANCEL_BUTTON", "cancel button action."), AlertAction::Style::cancel));
    // Where action sheets show as popovers, they point at the menu button.
    sheet->popoverPresentation().barButtonItem = menuBarButton();
    // Presented over whatever is on top; a sheet that cannot be shown is logged and the tap ends
    // there.
    presentOnTop(self(), sheet, true, [](PresentationResult shown) {
        if (!shown) {
            Logger::error("Failed to show the menu: " + localizedDescription(shown.error()), kSharedCookieBrowserTypeName);
        }
    });
}

std::optional<platform::Url> SharedCookieBrowserViewController::shownAddress() const {
    // The user may have followed links since the browser opened: the menu
    // speaks of the page on screen, and the given address stands in only
    // until the web view has one.
    if (const auto web = webView()) {
        if (auto current = web->url()) return current;
    }
    return url;
}

// Reads both directions of history afresh each time, so the buttons match the web view after every
// navigation, including one that failed.
void SharedCookieBrowserViewController::updateUI() {
    const auto web = webView();
    if (!web) return;
    if (const auto back = backButton()) back->isEnabled = web->canGoBack();
    if (const auto forward = forwardButton()) forward->isEnabled = web->canGoForward();
}

// Committing a navigation already changes the history, so the buttons are updated here and again
// at finish or failure.
void SharedCookieBrowserViewController::didCommit(WebView&, const std::shared_ptr<platform::web::Navigation>&) {
    updateUI();
}

void SharedCookieBrowserViewController::didFinish(WebView&, const std::shared_ptr<platform::web::Navigation>&) {
    updateUI();
}

void SharedCookieBrowserViewController::didFail(WebView&, const std::shared_ptr<platform::web::Navigation>&,
                                                const platform::Error&) {
    updateUI();
}

} // namespace vellicor
