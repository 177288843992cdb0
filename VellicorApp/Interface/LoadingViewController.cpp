/*
 * Runs the splash screen that the main storyboard shows first, inside a navigation controller. It
 * builds a root view with a centred loading view, starts a splash-load performance marker when
 * constructed, and hands the cold-start and post-auth flows to its delegate. From viewWillAppear
 * to viewDidDisappear it observes key-window changes, and from viewDidAppear it also observes
 * reachability. Each observation is an Observation that pairs the center with its token so it can
 * be removed. Connectivity, key-window changes and reload taps decide whether the loading view is
 * reset, hidden, started or shown in its no-connection state.
 */
#include "VellicorApp/Interface/LoadingViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::veltrane::VQSDKNetworkStatus;
using platform::veltrane::VQSDKReachability;

namespace {
// Tag passed with every log line written from this file.
constexpr const char* kLoadingViewControllerLogType = "LoadingViewController";
} // namespace

void LoadingViewController::Observation::remove() {
    // Does nothing when the observation has no center.
    if (center) center->removeObserver(token);
}

// The marker spans from construction to the first viewDidDisappear, where it is ended and logged.
LoadingViewController::LoadingViewController(StoryboardKey) : reachability_(VQSDKReachability::reachabilityForInternetConnection()) {
    const auto& markers = AppContext::current()->korvaMarkerCenter;
    const auto id = markers->createMarker(KORVAMarkerName::splashLoad, KORVAMarkerType::performance);
    markers->start(id);
    currentMarkerID_ = id;
}

// Removes whichever observations are still held, for instance when the controller is destroyed
// without having disappeared.
LoadingViewController::~LoadingViewController() {
    if (keyWindowObservation_) keyWindowObservation_->remove();
    if (reachabilityObservation_) reachabilityObservation_->remove();
}

std::shared_ptr<LoadingViewController> LoadingViewController::makeStoryboardContent() {
    return makeController<LoadingViewController>(StoryboardKey{});
}

void LoadingViewController::loadView() {
    // Root view the size of kScreenSize; the loading view below spans its full width, is centred
    // vertically and is 200 points tall.
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->backgroundColor = Color::systemBackground();
    // Weak, so the loading view's reload closure does not keep the controller alive.
    std::weak_ptr<LoadingViewController> weakSelf =
        std::static_pointer_cast<LoadingViewController>(shared_from_this());
    auto loading = LoadingView::makeStoryboardContent([weakSelf] {
        if (auto self = weakSelf.lock()) self->reloadWebApp();
    });
    loading->accessibilityIdentifier = "LoadingView";
    loading->translatesAutoresizingMaskIntoConstraints = false;
    root->addSubview(loading);
    using A = LayoutAttribute;
    LayoutConstraint::activate({
        loading->anchor(A::centerY).constraint(root->anchor(A::centerY)),
        loading->anchor(A::leading).constraint(root->anchor(A::leading)),
        loading->anchor(A::trailing).constraint(root->anchor(A::trailing)),
        loading->anchor(A::height).constraint(200),
    });
    setView(root);
    loadingView_ = loading;
}

void LoadingViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The cold-start flow starts once the view is loaded; it is skipped when there is no delegate.
    if (auto target = delegate.lock()) target->executeColdStartFlow();
}

void LoadingViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The loading view fills the screen; the bar would stand empty over it.
    hideNavigationBarWhenEmpty(*this, animated);
    // Each appearance starts with the loading view reset and hidden; viewDidAppear or a key-window
    // change starts its messages.
    if (auto loading = loadingView()) {
        loading->reset(false);
        loading->hide(false);
    }
    // Appearing again without having disappeared must not observe twice.
    if (keyWindowObservation_) keyWindowObservation_->remove();
    auto center = AppContext::current()->notificationCenter;
    // The sender filter is nullptr, so every window's key change arrives, and keyWindowDidChange
    // tells its own window apart.
    const auto token = center->addObserver<LoadingViewController>(
        std::static_pointer_cast<LoadingViewController>(shared_from_this()), kWindowDidBecomeKeyNotification, nullptr,
        [](LoadingViewController& self, const platform::Notification& n) { self.keyWindowDidChange(n); });
    keyWindowObservation_ = Observation{std::move(center), token};
}

void LoadingViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Reachability is watched only while the screen is visible; viewDidDisappear stops it.
    startNetworkMonitoring();
    auto loading = loadingView();
    if (!loading) return;
    // When offline, the view shows the no-connection state instead of starting its deferred
    // animations.
    if (isOffline()) {
        loading->show(true);
        loading->showNoConnection(false);
    } else {
        loading->startDeferredAnimations();
    }
}

void LoadingViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (currentMarkerID_) {
        // The marker is logged once, at the first disappearance; later
        // appearances open no new one.
        const auto& markers = AppContext::current()->korvaMarkerCenter;
        // Attributes are set before the marker is ended and logged, so the logged marker carries
        // the login and network status.
        if (auto marker = markers->getMarker(*currentMarkerID_)) marker->setAttributes(markers->loginAndNetworkStatus());
        markers->end(*currentMarkerID_);
        markers->log(*currentMarkerID_);
        currentMarkerID_.reset();
    }
    if (keyWindowObservation_) keyWindowObservation_->remove();
    // Cleared after removal, so viewWillAppear and the destructor do not remove the same token
    // again.
    keyWindowObservation_.reset();
    stopNetworkMonitoring();
    if (auto loading = loadingView()) {
        loading->reset(false);
        loading->hide(false);
    }
}

StatusBarStyle LoadingViewController::preferredStatusBarStyle() const {
    const auto color = AppContext::current()->navBarColor();
    // Follows the configured navigation bar colour; the default style when none is set.
    return color ? statusBarStyle(*color) : StatusBarStyle::defaultStyle;
}

void LoadingViewController::reloadWebApp() {
    Logger::info("User attempts to reload CommunityViewControllable", kLoadingViewControllerLogType);
    auto loading = loadingView();
    // When offline, only the no-connection state is shown, and the delegate is not asked to load.
    if (isOffline()) {
        if (loading) loading->showNoConnection(true);
        return;
    }
    // Reset before the post-auth flow and restarted after it, so the messages begin again for the
    // new load.
    if (loading) loading->reset(true);
    if (auto target = delegate.lock()) target->executePostAuthFlow();
    if (loading) loading->startDeferredAnimations();
}

void LoadingViewController::keyWindowDidChange(const platform::Notification& notification) {
    auto loading = loadingView();
    if (!loading) return;
    // Every key-window change resets the view. It then restarts the messages if this screen's
    // window became key, and hides the view otherwise.
    loading->reset(true);
    // With no loaded view or no window, the else branch below hides the view.
    const auto ownWindow = viewIfLoaded() ? viewIfLoaded()->window() : nullptr;
    // The app's window took the key status back from one shown above it (the
    // licence agreement's): the messages start again from the beginning.
    if (ownWindow && notification.object == ownWindow.get()) {
        loading->startDeferredAnimations();
    } else {
        loading->hide(false);
    }
}

void LoadingViewController::connectionChanged(const platform::Notification& notification) {
    // Only this screen's reachability object is observed.
    if (!reachability_ || notification.object != reachability_.get()) return;
    // Only a change to notReachable acts. Getting the connection back leaves the no-connection
    // state in place until a reload.
    if (reachability_->currentReachabilityStatus() != VQSDKNetworkStatus::notReachable) return;
    if (auto loading = loadingView()) loading->showNoConnection(true);
}

void LoadingViewController::startNetworkMonitoring() {
    if (reachability_) reachability_->startNotifier();
    // An earlier reachability observation is removed first, so a repeated appearance does not
    // observe twice.
    if (reachabilityObservation_) reachabilityObservation_->remove();
    auto center = AppContext::current()->notificationCenter;
    // The center also filters by reachability_. When reachability_ is null the filter is nullptr,
    // and connectionChanged rejects every such notification.
    const auto token = center->addObserver<LoadingViewController>(
        std::static_pointer_cast<LoadingViewController>(shared_from_this()),
        platform::veltrane::kVQSDKReachabilityChangedNotification, reachability_.get(),
        [](LoadingViewController& self, const platform::Notification& n) { self.connectionChanged(n); });
    reachabilityObservation_ = Observation{std::move(center), token};
}

void LoadingViewController::stopNetworkMonitoring() {
    if (reachability_) reachability_->stopNotifier();
    // Removed and cleared so the destructor does not remove the token again.
    if (reachabilityObservation_) reachabilityObservation_->remove();
    reachabilityObservation_.reset();
}

bool LoadingViewController::isOffline() const {
    // A missing reachability object counts as online.
    return reachability_ && reachability_->currentReachabilityStatus() == VQSDKNetworkStatus::notReachable;
}

void registerMainStoryboard() {
    StoryboardDefinition main;
    // The initial controller is a navigation controller around a new loading screen, registered
    // under kStoryboardName.
    main.initial = [] { return NavigationController::create(LoadingViewController::makeStoryboardContent()); };
    Storyboard::registerStoryboard(LoadingViewController::kStoryboardName, std::move(main));
}

} // namespace vellicor
