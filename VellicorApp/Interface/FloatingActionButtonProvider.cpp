/*
 * Builds one floating button per provider, moves it onto the root controller of a visible window
 * that becomes key, and answers its tap and long press with the developer menu or a removal alert
 * over the active window's top controller. create puts the provider under a shared pointer before
 * attachControls runs, because the handlers and completions capture weak references from
 * shared_from_this. Each tap replaces the menu members: a popover navigation controller, or a half
 * sheet with its transitioning listener. isMenuUp, presentManagedURLsContentView and the getters
 * read those members. menuComing_, hidden_ and removalAlert_ are the state shared by the tap, the
 * long press and the hide path.
 */
#include "VellicorApp/Interface/FloatingActionButtonProvider.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionsStoryboard.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Window.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::materialcomponents::MDCFloatingButton;

namespace {
// Tag passed with every log line written from this file.
constexpr const char* kTypeName = "FloatingActionButtonProvider";
// Asset name looked up through Image::named for the button's icon.
constexpr const char* kButtonImageName = "FABIcon";
} // namespace

// Sets only the button's look and identity. The tap, the long press and the size constraints need
// shared_from_this, so attachControls adds them once the provider is owned by a shared pointer.
FloatingActionButtonProvider::FloatingActionButtonProvider()
    : floatingActionButton_(MDCFloatingButton::floatingButtonWithShape(MDCFloatingButton::Shape::defaultShape)) {
    // Turned off so that the anchors activated in attachControls and presentFloatingActionButton
    // alone decide the button's size and place.
    floatingActionButton_->translatesAutoresizingMaskIntoConstraints = false;
    floatingActionButton_->backgroundColor = Color::systemBlue();
    floatingActionButton_->setImage(Image::named(kButtonImageName), ControlState::normal);
    floatingActionButton_->accessibilityIdentifier = kButtonIdentifier;
    floatingActionButton_->accessibilityLabel = "Developer menu";
}

// The check covers a provider destroyed before create had stored the notification center.
FloatingActionButtonProvider::~FloatingActionButtonProvider() {
    if (notificationCenter_) notificationCenter_->removeObservers(this);
}

// Returns null when the context reports no yarrowin app type, so every caller must check the
// result.
std::shared_ptr<FloatingActionButtonProvider> FloatingActionButtonProvider::create(const Context& context) {
    if (!context.yarrowinAppType()) {
        Logger::info("App is not a yarrowin app. Not adding floating action button (FAB).", kTypeName);
        return nullptr;
    }
    // Built with new rather than make_shared because the constructor is private. It must be owned
    // by this shared pointer before attachControls, since shared_from_this throws
    // std::bad_weak_ptr on an object that no shared pointer owns.
    auto provider = std::shared_ptr<FloatingActionButtonProvider>(new FloatingActionButtonProvider());
    provider->attachControls();
    // Kept so the destructor can remove this provider's observations from the same center.
    provider->notificationCenter_ = AppContext::current()->notificationCenter;
    // The sender filter is nullptr, so a key change of any window arrives here, and
    // keyWindowDidChange matches the window itself.
    provider->notificationCenter_->addObserver<FloatingActionButtonProvider>(
        provider, kWindowDidBecomeKeyNotification, nullptr,
        [](FloatingActionButtonProvider& self, const platform::Notification& notification) {
            self.keyWindowDidChange(notification);
        });
    return provider;
}

void FloatingActionButtonProvider::attachControls() {
    // Once for the provider's life: showing the button again only moves it.
    std::weak_ptr<FloatingActionButtonProvider> weakSelf = shared_from_this();
    // The captures are weak because the provider owns the button and the button holds these
    // handlers; a strong capture would make each own the other. A tap after the provider is gone
    // does nothing.
    floatingActionButton_->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto self = weakSelf.lock()) self->floatingActionButtonTapped();
    });
    // The recognizer calls back for each of its states; floatingActionButtonTapHold acts only on
    // began.
    floatingActionButton_->addGestureRecognizer(LongPressGestureRecognizer::create([weakSelf](GestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock()) self->floatingActionButtonTapHold(recognizer);
    }));
    // Fixes the size at 65 by 65 points; presentFloatingActionButton sets the place on each view.
    LayoutConstraint::activate({
        floatingActionButton_->anchor(LayoutAttribute::width).constraint(kButtonSize),
        floatingActionButton_->anchor(LayoutAttribute::height).constraint(kButtonSize),
    });
}

void FloatingActionButtonProvider::presentFloatingActionButton(const std::shared_ptr<ViewController>& viewController) {
    // A null controller and a controller whose view() is null both take the error path below.
    auto view = viewController ? viewController->view() : nullptr;
    if (!view) {
        Logger::error("Failed to display Floating Button since presenting view is nil.", kTypeName);
        return;
    }
    // Taken off first, so that the constraints to this view are never doubled.
    floatingActionButton_->removeFromSuperview();
    view->addSubview(floatingActionButton_);
    // Trailing edge 15 points in from the view's trailing edge, bottom 64 points above the safe
    // area, hence the negated constants.
    LayoutConstraint::activate({
        floatingActionButton_->anchor(LayoutAttribute::trailing)
            .constraint(view->anchor(LayoutAttribute::trailing), -kTrailingSpace),
        floatingActionButton_->anchor(LayoutAttribute::bottom)
            .constraint(view->safeAreaAnchor(LayoutAttribute::bottom), -kBottomSpace),
    });
    // Placed where the constraints put it (there is no layout pass here).
    const Rect bounds = view->bounds();
    // For bounds 390 by 844 and a bottom inset of 34: x = 390 - 15 - 65 = 310 and y = 844 - 34 -
    // 64 - 65 = 681, which gives the 65-point square the constraints call for.
    floatingActionButton_->frame = Rect{{bounds.width() - kTrailingSpace - kButtonSize,
                                         bounds.height() - view->safeAreaInsets.bottom - kBottomSpace - kButtonSize},
                                        {kButtonSize, kButtonSize}};
}

void FloatingActionButtonProvider::keyWindowDidChange(const platform::Notification& notification) {
    // Finds the notification's sender among the visible windows and stops at the first match. A
    // key window missing from that list, or one without a root controller, leaves the button where
    // it is.
    for (const auto& window : Window::visibleWindows()) {
        if (window.get() != notification.object) continue;
        if (auto root = window->rootViewController()) presentFloatingActionButton(root);
        return;
    }
}

std::shared_ptr<ViewController> FloatingActionButtonProvider::activeTopViewController() {
    // Null when the SDK has no active window or that window is disabled; both the tap and the long
    // press then do nothing.
    auto active = platform::veltrane::VQSDKWindowManager::sharedManager()->activeWindow();
    if (!active || !active->isEnabled()) return nullptr;
    return active->topViewController();
}

bool FloatingActionButtonProvider::isMenuUp() const {
    // menuComing_ covers the time from presentMenu until its completion runs.
    if (menuComing_) return true;
    // After a tap only one of the two members is set: the half sheet if it exists, otherwise the
    // navigation controller. With neither, menu is null and the result is false.
    const std::shared_ptr<ViewController> menu =
        menuActionsHalfSheetViewController_ ? std::static_pointer_cast<ViewController>(menuActionsHalfSheetViewController_)
                                            : std::static_pointer_cast<ViewController>(menuActionsNavigationController_);
    // A menu that is still presented but already being dismissed counts as down, so a tap during
    // its dismissal opens a new one.
    return menu && menu->presentingViewController() && !menu->isBeingDismissed();
}

void FloatingActionButtonProvider::presentMenu(const std::shared_ptr<ViewController>& top,
                                               const std::shared_ptr<ViewController>& menu) {
    // Set before presentOnTop so that a second tap arriving before the completion sees the menu as
    // up.
    menuComing_ = true;
    std::weak_ptr<FloatingActionButtonProvider> weakSelf = shared_from_this();
    // The completion clears the flag whether or not the menu was shown; a failure is only logged.
    presentOnTop(top, menu, true, [weakSelf](PresentationResult shown) {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->menuComing_ = false;
        if (!shown) {
            Logger::error("Failed to show the developer menu: " + localizedDescription(shown.error()), kTypeName);
        }
    });
}

void FloatingActionButtonProvider::floatingActionButtonTapped() {
    // One menu per tap: a tap while it comes up or is shown changes nothing.
    if (isMenuUp()) return;
    auto top = activeTopViewController();
    // With no active top controller the tap is dropped, and no menu member changes.
    if (!top) return;
    // One form of the menu at a time: the other one of an earlier tap is
    // dropped, so that the URL-rule screens open in the menu on screen.
    if (top->traitCollection().horizontalSizeClass == UserInterfaceSizeClass::regular) {
        // Regular width: the half sheet and listener of an earlier compact tap are released, and a
        // popover navigation controller is built with its arrow pointing down at the button.
        menuActionsHalfSheetViewController_.reset();
        halfSheetTransitioningListener_.reset();
        auto navigation = MenuActionsStoryboard::instantiateMenuActionsNavigationController();
        menuActionsNavigationController_ = navigation;
        navigation->preferredContentSize = kPopoverSize;
        navigation->modalPresentationStyle = ModalPresentationStyle::popover;
        auto& popover = navigation->popoverPresentation();
        popover.permittedArrowDirections = PopoverArrowDirection::down;
        popover.sourceView = floatingActionButton_;
        // The button's own bounds, in its own coordinates, so the arrow points at the button
        // wherever it sits.
        popover.sourceRect = floatingActionButton_->bounds();
        presentMenu(top, navigation);
        return;
    }
    // Compact width: the popover of an earlier tap is released and a half sheet is built.
    menuActionsNavigationController_.reset();
    auto sheet = MenuActionsStoryboard::instantiateHalfSheetViewController();
    menuActionsHalfSheetViewController_ = sheet;
    auto listener = HalfSheetTransitioningDelegateListener::create(sheet, top, HalfSheetPresentationConfiguration{});
    // This member owns the listener; without it, nothing would keep the listener alive past this
    // call.
    halfSheetTransitioningListener_ = listener;
    // Attached before presentMenu, so the listener is in place when the presentation starts.
    listener->attach();
    presentMenu(top, sheet);
}

void FloatingActionButtonProvider::floatingActionButtonTapHold(GestureRecognizer& recognizer) {
    // A single long press reports several states; acting only on began asks once per press.
    if (recognizer.state() != GestureRecognizer::State::began) return;
    // One alert per press: a press while it is up asks nothing more.
    if (const auto shown = removalAlert_.lock(); shown && shown->presentingViewController() && !shown->isBeingDismissed()) {
        return;
    }
    auto top = activeTopViewController();
    if (!top) return;
    auto alert = AlertController::create(localized("FAB_REMOVAL_ALERT_TITLE"), localized("FAB_REMOVAL_ALERT_MESSAGE"),
                                         AlertController::Style::alert);
    // This action has no handler, so it only closes the alert.
    alert->addAction(AlertAction::create(localized("CANCEL_BUTTON"), AlertAction::Style::defaultStyle));
    std::weak_ptr<FloatingActionButtonProvider> weakSelf = shared_from_this();
    // Captured weakly; Continue does nothing once the provider is gone.
    alert->addAction(AlertAction::create(localized("CONTINUE_BUTTON"), AlertAction::Style::defaultStyle, [weakSelf] {
        if (auto self = weakSelf.lock()) self->hideFloatingActionButton();
    }));
    // Held weakly: after the platform releases the dismissed alert, lock yields null and a new
    // press can ask again.
    removalAlert_ = alert;
    presentOnTop(top, alert, true, [](PresentationResult shown) {
        if (!shown) Logger::error("Failed to show the button's removal alert: " + localizedDescription(shown.error()), kTypeName);
    });
}

void FloatingActionButtonProvider::hideFloatingActionButton() {
    // Set at once, so isFloatingActionButtonHidden reports true during the collapse animation,
    // before isHidden changes.
    hidden_ = true;
    // The completion holds the button weakly and sets isHidden only while the button still exists.
    std::weak_ptr<MDCFloatingButton> weakButton = floatingActionButton_;
    floatingActionButton_->collapse(true, [weakButton] {
        if (auto button = weakButton.lock()) button->isHidden = true;
    });
}

bool FloatingActionButtonProvider::isFloatingActionButtonHidden() const {
    // Also true when something else has set the button's isHidden.
    return hidden_ || floatingActionButton_->isHidden;
}

void FloatingActionButtonProvider::presentManagedURLsContentView() {
    // Performs the managed-URLs segue only when the first controller is a
    // MenuActionsListViewController whose storyboard has that segue; anything else does nothing.
    const auto openRules = [](const std::shared_ptr<ViewController>& first) {
        auto list = std::dynamic_pointer_cast<MenuActionsListViewController>(first);
        auto board = list ? list->storyboard() : nullptr;
        if (!board || !board->segue(MenuActionsStoryboard::kManagedURLsSegue)) return;
        list->performSegue(MenuActionsStoryboard::kManagedURLsSegue);
    };
    // Popover form: the segue runs at once from the root of the navigation stack, and an empty
    // stack does nothing.
    if (menuActionsNavigationController_ &&
        menuActionsNavigationController_->modalPresentationStyle == ModalPresentationStyle::popover) {
        const auto& stack = menuActionsNavigationController_->viewControllers();
        if (!stack.empty()) openRules(stack.front());
        return;
    }
    // The half-sheet form needs both the sheet and its listener; with neither form held, the call
    // does nothing.
    if (!menuActionsHalfSheetViewController_ || !halfSheetTransitioningListener_) return;
    std::weak_ptr<FloatingActionButtonProvider> weakSelf = shared_from_this();
    // Grows the sheet to full size over the spring duration. The completion then reads the sheet
    // the provider holds at that moment and does nothing if the provider or the sheet is gone.
    halfSheetTransitioningListener_->dismissInteractive()->animate(
        HalfSheetPresentationSize::full, HalfSheetInteractiveTransitioning::kPositionSpringDuration,
        [weakSelf, openRules](bool) {
            auto self = weakSelf.lock();
            auto sheet = self ? self->menuActionsHalfSheetViewController_ : nullptr;
            if (!sheet) return;
            // Only the first navigation child counts; an empty stack on that child also ends the
            // search.
            for (const auto& child : sheet->children()) {
                auto navigation = std::dynamic_pointer_cast<NavigationController>(child);
                if (!navigation) continue;
                if (!navigation->viewControllers().empty()) openRules(navigation->viewControllers().front());
                return;
            }
        });
}

} // namespace vellicor
