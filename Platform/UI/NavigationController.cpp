/*
 * Implements the navigation bar, its button views and the navigation controller's stack of child
 * controllers. push, pop, popTo, popToRoot and setViewControllers check their input, build a new
 * stack vector and hand it to changeStack. changeStack works out which controllers leave and
 * arrive, stores completions, rebuilds the bar and calls updateDisplay. updateDisplay either swaps
 * the shown child at once or starts an appearance transition that finishTransition ends on the
 * main queue; settle then sends didMove, drops gone children and runs completions. The bar keeps
 * only a weak pointer to its controller and reads the live stack on every query; attachInitialRoot
 * runs first in most entry points so the creation root is on the stack before anything else
 * happens.
 */
#include "Platform/UI/NavigationController.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/ViewDump.hpp"

#include <algorithm>

namespace platform::ui {

namespace {

// Vertical offset of the bar inside the controller's view, used both at construction and again in
// loadView.
constexpr double kStatusBarHeight = 47;
// Height of the bar's frame and of every BarButtonView's frame.
constexpr double kBarHeight = 44;

// Compares shared_ptr identity by linear scan, so two distinct controllers never match even if
// they are alike.
bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const std::shared_ptr<ViewController>& vc) {
    return std::find(list.begin(), list.end(), vc) != list.end();
}

// The item's own title wins; an empty one falls back to the controller's title, and to an empty
// string when that is unset.
std::string itemTitle(const ViewController& controller, const NavigationItem& item) {
    if (!item.title.empty()) return item.title;
    return controller.title.value_or("");
}

// Only done and cancel have text; any other system item shows nothing unless the item has its own
// title.
std::string systemItemTitle(BarButtonItem::SystemItem item) {
    switch (item) {
    case BarButtonItem::SystemItem::done:
        return "Done";
    case BarButtonItem::SystemItem::cancel:
        return "Cancel";
    case BarButtonItem::SystemItem::close:
    case BarButtonItem::SystemItem::add:
    case BarButtonItem::SystemItem::action:
    case BarButtonItem::SystemItem::flexibleSpace:
    case BarButtonItem::SystemItem::refresh:
        break;
    }
    return {};
}

} // namespace

// BarButtonView -----------------------------------------------------------------

BarButtonView::BarButtonView(std::shared_ptr<BarButtonItem> item, std::string backTitle,
                             std::function<void()> backAction)
    : View(Rect{{0, 0}, {44, kBarHeight}}),
      item_(std::move(item)),
      backTitle_(std::move(backTitle)),
      backAction_(std::move(backAction)) {
    // A null item marks the back button, which gets an accessibility label instead of the item's
    // identifier.
    if (item_) {
        accessibilityIdentifier = item_->accessibilityIdentifier;
    } else {
        accessibilityLabel = "Back";
    }
}

// Order: the back title for the back button; otherwise the item's title, then its system item's
// text, then empty.
std::string BarButtonView::displayedText() const {
    if (!item_) return backTitle_;
    if (!item_->title.empty()) return item_->title;
    if (item_->systemItem) return systemItemTitle(*item_->systemItem);
    return {};
}

// Item details are pushed before the base view's parts, so they come first in the dump.
void BarButtonView::describeState(std::vector<std::string>& parts) const {
    if (item_) {
        if (item_->image) parts.push_back("image=" + item_->image->description());
        if (item_->style == BarButtonItem::Style::done) parts.emplace_back("done");
        if (!item_->isEnabled) parts.emplace_back("disabled");
    }
    View::describeState(parts);
}

bool BarButtonView::simulateTap() {
    if (!acceptsTaps()) return false;
    // The back action pops, which reloads the bar and removes this view from its superview;
    // holding self keeps the view alive until the call returns.
    auto self = shared_from_this();
    if (!item_) {
        // The call runs on a copy of the action, so it does not depend on backAction_ staying
        // intact while it runs.
        auto back = backAction_;
        back();
        return true;
    }
    return item_->simulateTap();
}

// Every tap needs isInteractable; the back button also needs a back action, and an item must be
// enabled and have an action.
bool BarButtonView::acceptsTaps() const {
    if (!isInteractable()) return false;
    if (!item_) return static_cast<bool>(backAction_);
    return item_->isEnabled && static_cast<bool>(item_->action);
}

// NavigationBar -----------------------------------------------------------------

namespace {
// Function-local static: one Appearance shared by all bars, built on first use.
NavigationBar::Appearance& sharedAppearance() {
    static NavigationBar::Appearance appearance;
    return appearance;
}
} // namespace

// Copies only the shared values set at construction time; later edits to the appearance do not
// reach this bar.
NavigationBar::NavigationBar(Rect frame) : View(frame) {
    const auto& appearance = sharedAppearance();
    if (appearance.titleTextAttributes) titleTextAttributes = *appearance.titleTextAttributes;
    if (appearance.largeTitleTextAttributes) largeTitleTextAttributes = *appearance.largeTitleTextAttributes;
}

NavigationBar::Appearance& NavigationBar::appearance() { return sharedAppearance(); }

// Assigning {} empties both optionals.
void NavigationBar::resetAppearance() { sharedAppearance() = {}; }

// Reads the controller's stack on each call, so it follows pushes and pops; null when the
// controller is gone or its stack is empty.
NavigationItem* NavigationBar::topItem() const {
    auto navigation = navigation_.lock();
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return &navigation->viewControllers().back()->navigationItem();
}

// Second from the top: for a stack [A, B, C] this is B's item.
NavigationItem* NavigationBar::backItem() const {
    auto navigation = navigation_.lock();
    if (!navigation || navigation->viewControllers().size() < 2) return nullptr;
    const auto& stack = navigation->viewControllers();
    return &stack[stack.size() - 2]->navigationItem();
}

// E.g. the controller below has a back item titled "List": "List"; without that, its item or
// controller title; if both are empty, "Back".
std::string NavigationBar::backButtonTitle() const {
    auto navigation = navigation_.lock();
    if (!navigation || navigation->viewControllers().size() < 2) return {};
    const auto& stack = navigation->viewControllers();
    auto& below = *stack[stack.size() - 2];
    auto& item = below.navigationItem();
    if (item.backBarButtonItem && !item.backBarButtonItem->title.empty()) return item.backBarButtonItem->title;
    auto title = itemTitle(below, item);
    return title.empty() ? "Back" : title;
}

std::string NavigationBar::displayedText() const {
    auto navigation = navigation_.lock();
    if (!navigation || navigation->viewControllers().empty()) return {};
    auto& top = *navigation->viewControllers().back();
    return itemTitle(top, top.navigationItem());
}

// With no top item, prefersLargeTitles alone decides; e.g. prefersLargeTitles true but the top
// item's mode never gives kStandardHeight, 44.
Size NavigationBar::sizeThatFits(Size size) const {
    const auto* top = topItem();
    const bool largeTitle =
        prefersLargeTitles && (!top || top->largeTitleDisplayMode != NavigationItem::LargeTitleDisplayMode::never);
    return Size{size.width, largeTitle ? kLargeTitleHeight : kStandardHeight};
}

// sizedToFit_ stays true from here on, which makes describeState report the height.
void NavigationBar::sizeToFit() {
    frame.size = sizeThatFits(frame.size);
    sizedToFit_ = true;
}

void NavigationBar::describeState(std::vector<std::string>& parts) const {
    if (prefersLargeTitles) parts.emplace_back("largeTitle");
    if (sizedToFit_) parts.push_back("height=" + dumpNumber(frame.height()));
    View::describeState(parts);
}

void NavigationBar::reload() {
    auto self = shared_from_this();
    // The list is copied first, since removing each view changes the subviews being walked; self
    // keeps the bar alive meanwhile.
    const auto old = subviews();
    for (const auto& view : old) view->removeFromSuperview();
    auto navigation = navigation_.lock();
    auto* top = topItem();
    // The bar stays empty when the controller is gone or its stack is empty.
    if (!navigation || !top) return;

    // Null entries are skipped; a custom view is added as it is, otherwise a BarButtonView with no
    // back title or back action.
    const auto addItems = [this](const std::vector<std::shared_ptr<BarButtonItem>>& items) {
        for (const auto& item : items) {
            if (!item) continue;
            if (item->customView) {
                addSubview(item->customView);
            } else {
                addSubview(makeView<BarButtonView>(item, std::string{}, std::function<void()>{}));
            }
        }
    };
    // The back button needs a controller below, no hidesBackButton and no left items, the same
    // rules simulateBackTap checks. Subviews go in order: back, left items, title view, right
    // items.
    if (navigation->viewControllers().size() > 1 && !top->hidesBackButton && top->leftBarButtonItems.empty()) {
        // The controller owns the bar and the bar owns this button, so the action holds the
        // controller weakly to avoid a cycle.
        std::weak_ptr<NavigationController> weak = navigation;
        addSubview(makeView<BarButtonView>(std::shared_ptr<BarButtonItem>{}, backButtonTitle(),
                                           std::function<void()>([weak] {
                                               if (auto nav = weak.lock()) nav->simulateBackTap();
                                           })));
    }
    addItems(top->leftBarButtonItems);
    if (top->titleView) addSubview(top->titleView);
    addItems(top->rightBarButtonItems);
}

// NavigationController -------------------------------------------------------------

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    return makeController<NavigationController>(std::move(root));
}

// The root is only stored here; shared_from_this is not usable in a constructor, so attaching
// waits for didFinishCreation or the first entry point.
NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : initialRoot_(std::move(root)),
      bar_(makeView<NavigationBar>(Rect{{0, kStatusBarHeight}, {kScreenSize.width, kBarHeight}})) {}

std::shared_ptr<NavigationController> NavigationController::self() {
    return std::static_pointer_cast<NavigationController>(shared_from_this());
}

void NavigationController::didFinishCreation() {
    ViewController::didFinishCreation();
    attachInitialRoot();
}

// Can be called any number of times: the bar's back pointer is set once, and initialRoot_ is
// emptied before setViewControllers, whose own call here then returns at once.
void NavigationController::attachInitialRoot() {
    if (bar_->navigation_.expired()) bar_->navigation_ = self();
    if (!initialRoot_) return;
    auto root = std::move(initialRoot_);
    initialRoot_.reset();
    setViewControllers({root}, false);
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    attachInitialRoot();
    return bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) { bar_->isHidden = hidden; }

// The bar is placed across the loaded view's full width, replacing the screen-width frame it got
// at construction.
void NavigationController::loadView() {
    ViewController::loadView();
    attachInitialRoot();
    auto view = viewIfLoaded();
    bar_->frame = Rect{{0, kStatusBarHeight}, {view->frame.width(), kBarHeight}};
    view->addSubview(bar_);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

// Once a child is shown, it alone gets appearance calls, even while the stack's top differs;
// before that, the stack's top.
std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    if (displayed_) return {displayed_};
    if (!stack_.empty()) return {stack_.back()};
    return {};
}

void NavigationController::prepareChildrenForAppearance() {
    attachInitialRoot();
    if (!displayed_ && !stack_.empty()) displayed_ = stack_.back();
    if (displayed_) {
        installChildView(displayed_, bar_);
        // A root given at creation loads its view only now, as the stack
        // first appears, and may set its bar items as it loads.
        reloadBar();
    }
}

// Stack changes -------------------------------------------------------------------------

void NavigationController::push(const std::shared_ptr<ViewController>& controller, bool animated,
                                std::function<void()> completion) {
    // A null controller is ignored: no change and no completion.
    if (!controller) return;
    attachInitialRoot();
    if (contains(stack_, controller)) {
        fatalError("Pushing the same view controller instance more than once is not supported");
    }
    if (std::dynamic_pointer_cast<NavigationController>(controller)) {
        fatalError("Pushing a navigation controller is not supported");
    }
    // The stack is changed on a copy; stack_ is only replaced inside changeStack, which diffs the
    // old stack against the new.
    auto stack = stack_;
    stack.push_back(controller);
    changeStack(std::move(stack), animated, std::move(completion));
}

std::shared_ptr<ViewController> NavigationController::pop(bool animated, std::function<void()> completion) {
    attachInitialRoot();
    // With one controller or none nothing pops, but the completion still runs on the next
    // main-queue turn.
    if (stack_.size() < 2) {
        if (completion) MainQueue::async(std::move(completion));
        return nullptr;
    }
    auto popped = stack_.back();
    auto stack = stack_;
    stack.pop_back();
    changeStack(std::move(stack), animated, std::move(completion));
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRoot(bool animated,
                                                                             std::function<void()> completion) {
    attachInitialRoot();
    if (stack_.empty()) {
        if (completion) MainQueue::async(std::move(completion));
        return {};
    }
    return popTo(stack_.front(), animated, std::move(completion));
}

// E.g. stack [A, B, C, D] and popTo(B): returns [C, D] and the new stack is [A, B]. Popping to the
// top pops nothing.
std::vector<std::shared_ptr<ViewController>> NavigationController::popTo(const std::shared_ptr<ViewController>& controller,
                                                                         bool animated,
                                                                         std::function<void()> completion) {
    attachInitialRoot();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end()) fatalError("Tried to pop to a view controller that doesn't exist.");
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) {
        if (completion) MainQueue::async(std::move(completion));
        return popped;
    }
    changeStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1), animated, std::move(completion));
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated,
                                              std::function<void()> completion) {
    attachInitialRoot();
    // Nulls are dropped before the pairwise duplicate check, which compares each entry with all
    // later ones.
    std::erase(controllers, nullptr);
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        if (std::find(controllers.begin() + static_cast<std::ptrdiff_t>(i) + 1, controllers.end(), controllers[i]) !=
            controllers.end()) {
            fatalError("Pushing the same view controller instance more than once is not supported");
        }
    }
    changeStack(std::move(controllers), animated, std::move(completion));
}

// Controllers only in the old stack get willMove(nullptr) and join leaving_; those only in the new
// one join arriving_. E.g. [A, B] to [A, C]: B leaves, C arrives, A gets no call.
void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                                       std::function<void()> completion) {
    auto nav = self();
    for (const auto& controller : stack_) {
        if (!contains(stack, controller)) {
            controller->willMove(nullptr);
            if (!contains(leaving_, controller)) leaving_.push_back(controller);
        }
    }
    for (const auto& controller : stack) {
        if (contains(stack_, controller)) continue;
        if (controller->parent() == nav) {
            // Popped and pushed again before it had gone.
            std::erase(leaving_, controller);
            controller->willMove(nav);
        } else {
            addChild(controller);
        }
        if (!contains(arriving_, controller)) arriving_.push_back(controller);
    }
    stack_ = std::move(stack);
    // The completion is keyed weakly to the new top; runCompletionsFor or settle runs it once that
    // controller's transition is over.
    if (completion) completions_.emplace_back(topViewController(), std::move(completion));
    // Read by updateDisplay when a transition starts; changes queued during a transition use the
    // last value set.
    nextAnimated_ = animated;
    reloadBar();
    updateDisplay();
    // Showing the top controller may have loaded its view, and a controller
    // often sets its bar items as it loads: the bar shows them from now on.
    reloadBar();
}

// Three cases: the top is already shown, so settle; not on screen, so swap at once; on screen, so
// start a transition.
void NavigationController::updateDisplay() {
    // finishTransition calls this again once the running transition ends, so a change made
    // meanwhile is not lost.
    if (transitioning_) return;
    auto nav = self();
    auto target = topViewController();
    auto from = displayed_;
    if (from == target) {
        settle(false);
        return;
    }
    if (appearance() != Appearance::appeared) {
        // Not on screen (or in its own appearance transition): swap at once.
        if (from && from->appearance() != Appearance::disappeared) {
            from->beginAppearanceTransition(false, false);
            from->endAppearanceTransition();
        }
        if (from) removeChildView(from);
        displayed_ = target;
        // The new child is begun and installed only while this controller is itself appearing;
        // otherwise prepareChildrenForAppearance installs it later.
        if (target && appearance() == Appearance::appearing) {
            target->beginAppearanceTransition(true, false);
            installChildView(target, bar_);
        }
        settle(false);
        return;
    }

    transitioning_ = true;
    const bool animated = nextAnimated_;
    if (willShow && target) willShow(*this, target, animated);
    if (from) from->beginAppearanceTransition(false, animated);
    displayed_ = target;
    if (target) {
        target->beginAppearanceTransition(true, animated);
        installChildView(target, bar_);
    }
    // Weak captures: a controller freed before the step runs arrives as null, and a freed
    // navigation controller skips the step.
    std::weak_ptr<NavigationController> weakNav = nav;
    std::weak_ptr<ViewController> weakFrom = from;
    std::weak_ptr<ViewController> weakTo = target;
    auto step = [weakNav, weakFrom, weakTo, animated] {
        if (auto navigation = weakNav.lock()) navigation->finishTransition(weakFrom.lock(), weakTo.lock(), animated);
    };
    if (animated) {
        MainQueue::asyncAfter(kTransitionDuration, std::move(step));
    } else {
        MainQueue::async(std::move(step));
    }
}

void NavigationController::finishTransition(const std::shared_ptr<ViewController>& from,
                                            const std::shared_ptr<ViewController>& to, bool animated) {
    auto nav = self();
    if (from) {
        from->endAppearanceTransition();
        // The old view is removed unless it has become the displayed one again.
        if (from != displayed_) removeChildView(from);
    }
    if (to) to->endAppearanceTransition();
    transitioning_ = false;
    if (didShow && to) didShow(*this, to, animated);
    // E.g. push B, then push C during B's transition: B's transition ends, B gets didMove and its
    // completions, then a transition from B to C starts.
    if (displayed_ != topViewController()) {
        // The stack changed during the transition: go on to the new top.
        if (to && contains(arriving_, to) && contains(stack_, to)) {
            std::erase(arriving_, to);
            to->didMove(nav);
        }
        runCompletionsFor(displayed_);
        updateDisplay();
        return;
    }
    settle(true);
}

// After a real transition the completions run now; with no transition they wait for the next
// main-queue turn.
void NavigationController::settle(bool afterTransition) {
    auto nav = self();
    // Moved out and cleared so callbacks that change the stack fill fresh lists; a moved-from
    // vector is only valid, and clear makes it empty.
    auto arriving = std::move(arriving_);
    arriving_.clear();
    for (const auto& controller : arriving) {
        if (contains(stack_, controller) && controller->parent() == nav) controller->didMove(nav);
    }
    auto leaving = std::move(leaving_);
    leaving_.clear();
    for (const auto& controller : leaving) {
        // A controller popped and pushed back before this point stays a child.
        if (contains(stack_, controller)) continue;
        removeChildView(controller);
        if (controller->parent() == nav) controller->removeFromParent();
    }
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& entry : completions) {
        if (afterTransition) {
            entry.second();
        } else {
            MainQueue::async(std::move(entry.second));
        }
    }
}

void NavigationController::runCompletionsFor(const std::shared_ptr<ViewController>& shown) {
    std::vector<std::function<void()>> due;
    // Due completions are collected first and run after erase_if, so one that pushes or pops does
    // not edit the vector being filtered.
    std::erase_if(completions_, [&](auto& entry) {
        if (entry.first.lock() != shown) return false;
        due.push_back(std::move(entry.second));
        return true;
    });
    for (auto& completion : due) completion();
}

void NavigationController::reloadBar() {
    // The bar's back pointer is set here too, since the bar may be reloaded before
    // attachInitialRoot has run.
    if (bar_->navigation_.expired()) bar_->navigation_ = self();
    bar_->reload();
}

bool NavigationController::simulateBackTap() {
    attachInitialRoot();
    // Follows the rules that decide whether reload shows a back button; the pop is always
    // animated.
    if (stack_.size() < 2) return false;
    const auto& item = stack_.back()->navigationItem();
    if (item.hidesBackButton || !item.leftBarButtonItems.empty()) return false;
    pop(true);
    return true;
}

} // namespace platform::ui
