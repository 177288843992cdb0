/*
 * Implements a tab bar controller with an overflow More tab. With more than kMaxTabs controllers,
 * the first four get their own tabs and a fifth tab shows a navigation controller. That navigation
 * controller's root list names the rest, and choosing one pushes it onto the stack through
 * showInMore. selectedIndex_ records the chosen controller and is kNotFound while the More list
 * itself shows; shown_ is the child whose view fills the tab area. switchTo moves between children
 * with appearance calls that depend on this controller's own appearance state. The bar, its
 * buttons and the list reach back through weak pointers, and reloadBar rebuilds the buttons after
 * each change.
 */
#include "Platform/UI/TabBarController.hpp"


#include <algorithm>

namespace platform::ui {

namespace {

constexpr double kTabBarHeight = 83;
// Positions 0 to 3 map to controllers_[0] to controllers_[3], and position 4 is the More tab.
constexpr std::size_t kDirectTabsWithMore = 4;

// The navigation controller of the More tab.
class MoreNavigationController : public NavigationController {
public:
    std::string typeName() const override { return "MoreNavigationController"; }

protected:
    explicit MoreNavigationController(std::shared_ptr<ViewController> list) : NavigationController(std::move(list)) {}
};

bool tabContains(const std::vector<std::shared_ptr<ViewController>>& list, const std::shared_ptr<ViewController>& vc) {
    return std::find(list.begin(), list.end(), vc) != list.end();
}

} // namespace

// TabBarButton --------------------------------------------------------------------

TabBarButton::TabBarButton(std::weak_ptr<TabBarController> owner, std::size_t position, std::shared_ptr<TabBarItem> item)
    : View(Rect{}), owner_(std::move(owner)), position_(position), item_(std::move(item)) {
    // The identifier is copied once here, so later changes to the item's identifier do not reach
    // this button.
    if (item_) accessibilityIdentifier = item_->accessibilityIdentifier;
}

void TabBarButton::describeState(std::vector<std::string>& parts) const {
    auto owner = owner_.lock();
    // Selection is read live from the owner rather than stored in the button.
    if (owner && owner->selectedTabPosition() == position_) parts.emplace_back("selected");
    if (item_ && item_->badgeValue) parts.push_back("badge=" + *item_->badgeValue);
    if (item_ && item_->image) parts.push_back("image=" + item_->image->description());
    View::describeState(parts);
}

bool TabBarButton::simulateTap() {
    auto owner = owner_.lock();
    // A tap fails once the owner is gone or while the button does not accept taps.
    if (!owner || !acceptsTaps()) return false;
    return owner->simulateTapOnTab(position_);
}

// TabBar ----------------------------------------------------------------------------

std::vector<std::shared_ptr<TabBarItem>> TabBar::items() const {
    auto owner = owner_.lock();
    if (!owner) return {};
    std::vector<std::shared_ptr<TabBarItem>> items;
    const auto& controllers = owner->viewControllers();
    // For example, 7 controllers give items 0 to 3 plus More, five in all, while 3 controllers
    // give 3 items.
    const std::size_t direct = owner->hasMoreTab() ? kDirectTabsWithMore : controllers.size();
    for (std::size_t i = 0; i < direct; ++i) items.push_back(controllers[i]->tabBarItem());
    if (owner->hasMoreTab()) items.push_back(owner->moreNavigationController()->tabBarItem());
    return items;
}

std::shared_ptr<TabBarItem> TabBar::selectedItem() const {
    auto owner = owner_.lock();
    if (!owner) return nullptr;
    const auto position = owner->selectedTabPosition();
    const auto all = items();
    // When nothing is shown the position is kNotFound, which is past every index, so the result is
    // null.
    return position < all.size() ? all[position] : nullptr;
}

// MoreListController ------------------------------------------------------------------

MoreListController::MoreListController(std::weak_ptr<TabBarController> owner) : owner_(std::move(owner)) {
    title = "More";
}

std::vector<std::string> MoreListController::rowTitles() const {
    std::vector<std::string> titles;
    auto owner = owner_.lock();
    if (!owner || !owner->hasMoreTab()) return titles;
    const auto& controllers = owner->viewControllers();
    // For example, with 7 controllers the rows are controllers 4, 5 and 6.
    for (std::size_t i = kDirectTabsWithMore; i < controllers.size(); ++i) {
        titles.push_back(controllers[i]->tabBarItem()->title);
    }
    return titles;
}

bool MoreListController::simulateTapOnRow(std::size_t row) {
    auto owner = owner_.lock();
    // rowTitles is empty without a More tab, so every row is rejected there.
    if (!owner || row >= rowTitles().size()) return false;
    const std::size_t index = kDirectTabsWithMore + row;
    // The index is set directly and the controller pushed inside the More stack. No tab switch
    // happens and the delegate is not told.
    owner->selectedIndex_ = index;
    owner->showInMore(index, true);
    return true;
}

void MoreListController::loadView() {
    auto table = TableView::create(TableView::Style::plain, Rect{{0, 0}, kScreenSize});
    auto self = std::static_pointer_cast<MoreListController>(shared_from_this());
    table->setDataSource(self);
    table->setDelegate(self);
    setView(table);
}

std::shared_ptr<TableView> MoreListController::tableView() {
    return std::dynamic_pointer_cast<TableView>(view());
}

void MoreListController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Reloading on each appearance picks up setViewControllers calls made while the list was
    // hidden.
    reloadRows();
}

void MoreListController::reloadRows() {
    if (auto table = tableView()) table->reloadData();
}

int MoreListController::numberOfRows(TableView& /*tableView*/, int /*section*/) {
    return static_cast<int>(rowTitles().size());
}

std::shared_ptr<TableViewCell> MoreListController::cellForRow(TableView& /*tableView*/, const IndexPath& indexPath) {
    auto cell = TableViewCell::create();
    auto owner = owner_.lock();
    const std::size_t index = kDirectTabsWithMore + static_cast<std::size_t>(indexPath.row);
    // The index is checked again because the table may still hold rows from before the controllers
    // shrank.
    if (owner && index < owner->viewControllers().size()) {
        auto item = owner->viewControllers()[index]->tabBarItem();
        cell->textLabel()->text = item->title;
        if (item->image) cell->imageView()->image = item->image;
    }
    cell->accessoryType = TableViewCell::AccessoryType::disclosureIndicator;
    return cell;
}

void MoreListController::didSelectRow(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRow(indexPath, false);
    // After deselecting without animation, selection follows the same path as a tap on the row.
    simulateTapOnRow(static_cast<std::size_t>(indexPath.row));
}

// TabBarController ----------------------------------------------------------------------

std::shared_ptr<TabBarController> TabBarController::create() { return makeController<TabBarController>(); }

TabBarController::TabBarController()
    : bar_(makeView<TabBar>(Rect{{0, kScreenSize.height - kTabBarHeight}, {kScreenSize.width, kTabBarHeight}})) {}

std::shared_ptr<TabBarController> TabBarController::self() {
    return std::static_pointer_cast<TabBarController>(shared_from_this());
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    // The owner cannot be set in the constructor because shared_from_this is not usable there. It
    // is set on first use and again if the old owner expired.
    if (bar_->owner_.expired()) bar_->owner_ = self();
    return bar_;
}

std::shared_ptr<NavigationController> TabBarController::moreNavigationController() {
    if (!more_) {
        // Built lazily on first use. The list holds this controller only weakly.
        auto list = makeController<MoreListController>(std::weak_ptr<TabBarController>(self()));
        more_ = makeController<MoreNavigationController>(std::shared_ptr<ViewController>(list));
        more_->setTabBarItem(TabBarItem::create("More"));
    }
    return more_;
}

void TabBarController::loadView() {
    ViewController::loadView();
    auto view = viewIfLoaded();
    bar_->frame = Rect{{0, view->frame.height() - kTabBarHeight}, {view->frame.width(), kTabBarHeight}};
    view->addSubview(tabBar());
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    // Only the shown child takes part in appearance callbacks; other tabs receive none.
    if (shown_) return {shown_};
    return {};
}

void TabBarController::prepareChildrenForAppearance() {
    // On first appearance the child shown is picked from selectedIndex_. With no More tab,
    // kNotFound gives null.
    if (!shown_) shown_ = controllerShownFor(selectedIndex_);
    if (shown_) installChildView(shown_, bar_);
    reloadBar();
}

std::shared_ptr<ViewController> TabBarController::controllerShownFor(std::size_t index) const {
    if (controllers_.empty()) return nullptr;
    // For example, with 7 controllers both index 5 and kNotFound show more_: the former pushed
    // inside it, the latter its list.
    if (hasMoreTab() && (index == kNotFound || index >= kDirectTabsWithMore)) return more_;
    return index < controllers_.size() ? controllers_[index] : nullptr;
}

std::size_t TabBarController::selectedTabPosition() const {
    if (!shown_) return kNotFound;
    // Position 4 is reported whichever controller the More stack shows.
    if (hasMoreTab() && shown_ == more_) return kDirectTabsWithMore;
    auto it = std::find(controllers_.begin(), controllers_.end(), shown_);
    return it == controllers_.end() ? kNotFound : static_cast<std::size_t>(it - controllers_.begin());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // kNotFound means the More list, so more_ is returned when a More tab exists and null
    // otherwise.
    if (selectedIndex_ == kNotFound) return hasMoreTab() ? more_ : nullptr;
    return selectedIndex_ < controllers_.size() ? controllers_[selectedIndex_] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          bool /*animated*/) {
    auto tbc = self();
    // Null entries are dropped before any count or index is taken.
    std::erase(controllers, nullptr);
    auto previous = selectedViewController();
    // The previous selection keeps its place if still present. Otherwise the first tab is
    // selected, or kNotFound when the list is empty.
    std::size_t index = controllers.empty() ? kNotFound : 0;
    if (auto it = std::find(controllers.begin(), controllers.end(), previous); it != controllers.end()) {
        index = static_cast<std::size_t>(it - controllers.begin());
    }
    // Whether the More list was showing is captured before controllers_ is replaced.
    const bool moreListShown = selectedIndex_ == kNotFound && shown_ && shown_ == more_;
    controllers_ = std::move(controllers);
    customizableViewControllers = controllers_;
    if (moreListShown && hasMoreTab()) index = kNotFound;

    // Ensures more_ exists before select and the child sync use it.
    if (hasMoreTab()) moreNavigationController();
    if (more_) {
        // Controllers that no longer belong to the More tab leave its stack.
        const auto& stack = more_->viewControllers();
        // A pushed controller stays only if it is still a More-tab controller and is the one being
        // selected. For example, stack [list, C] with C moved to index 2 is popped.
        const bool keep = hasMoreTab() && stack.size() > 1 && index != kNotFound && index >= kDirectTabsWithMore &&
                          stack.back() == controllers_[index];
        if (!keep && stack.size() > 1) more_->setViewControllers({stack.front()}, false);
    }

    select(index);

    std::vector<std::shared_ptr<ViewController>> desired;
    const std::size_t direct = hasMoreTab() ? kDirectTabsWithMore : controllers_.size();
    desired.assign(controllers_.begin(), controllers_.begin() + static_cast<std::ptrdiff_t>(direct));
    if (hasMoreTab()) desired.push_back(more_);
    // The children are copied because removeFromParent changes the list being iterated.
    const auto children = this->children();
    for (const auto& child : children) {
        if (tabContains(desired, child)) continue;
        // Containment order: willMove(nullptr) comes before removal, and didMove comes after
        // addChild.
        child->willMove(nullptr);
        removeChildView(child);
        child->removeFromParent();
    }
    for (const auto& controller : desired) {
        // Controllers already parented here are skipped so they get no second containment
        // callbacks.
        if (controller->parent() == tbc) continue;
        addChild(controller);
        controller->didMove(tbc);
    }
    // Only a loaded list is reloaded; an unloaded one reloads in viewWillAppear.
    if (auto list = more_ ? std::dynamic_pointer_cast<MoreListController>(more_->viewControllers().front()) : nullptr;
        list && list->isViewLoaded()) {
        list->reloadRows();
    }
    reloadBar();
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index == kNotFound && hasMoreTab()) {
        // Back to the More tab's list, as a tap on More at its root shows it.
        auto more = moreNavigationController();
        // The stack is popped without animation before the list is selected.
        if (more->viewControllers().size() > 1) more->popToRoot(false);
        select(kNotFound);
        return;
    }
    // Out of range is ignored, and this includes kNotFound when there is no More tab.
    if (index >= controllers_.size()) return;
    select(index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return;
    // Without a More tab, a leftover more_ is not in controllers_, so this call does nothing.
    if (controller == more_ && hasMoreTab()) {
        select(kNotFound);
        return;
    }
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it != controllers_.end()) select(static_cast<std::size_t>(it - controllers_.begin()));
}

void TabBarController::select(std::size_t index) {
    selectedIndex_ = index;
    // A controller in the More range is pushed onto the More stack before the switch to more_.
    if (hasMoreTab() && index != kNotFound && index >= kDirectTabsWithMore) showInMore(index, false);
    switchTo(controllerShownFor(index));
}

void TabBarController::showInMore(std::size_t index, bool animated) {
    auto more = moreNavigationController();
    const auto& stack = more->viewControllers();
    if (stack.empty() || index >= controllers_.size()) return;
    // Nothing is done if that controller is already the one pushed.
    if (stack.size() == 2 && stack.back() == controllers_[index]) return;
    // Replacing the whole stack drops any previously pushed controller and anything above it.
    more->setViewControllers({stack.front(), controllers_[index]}, animated);
}

bool TabBarController::simulateTapOnTab(std::size_t position) {
    auto tbc = self();
    // With a More tab there are exactly five positions.
    const std::size_t count = hasMoreTab() ? kMaxTabs : controllers_.size();
    if (position >= count) return false;
    const bool isMore = hasMoreTab() && position == kDirectTabsWithMore;
    auto target = isMore ? moreNavigationController() : controllers_[position];
    // The delegate is asked before any state changes, so a refusal leaves everything as it was.
    if (auto listener = delegate.lock(); listener && !listener->shouldSelect(*this, target)) return false;

    if (target == shown_) {
        // A tap on the selected tab takes a navigation controller back to its root.
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(target)) navigation->popToRoot(true);
        // A second tap on More returns to its list, so the selection becomes kNotFound.
        if (isMore) selectedIndex_ = kNotFound;
    } else if (isMore) {
        const auto& stack = more_->viewControllers();
        auto it = stack.size() > 1 ? std::find(controllers_.begin(), controllers_.end(), stack.back())
                                   : controllers_.end();
        // Returning to More restores the index of the controller on top of its stack, or kNotFound
        // when only the list is there.
        selectedIndex_ = it == controllers_.end() ? kNotFound : static_cast<std::size_t>(it - controllers_.begin());
        switchTo(target);
    } else {
        selectedIndex_ = position;
        switchTo(target);
    }
    // didSelect is called even when the tapped tab was already selected.
    if (auto listener = delegate.lock()) listener->didSelect(*this, target);
    return true;
}

void TabBarController::switchTo(const std::shared_ptr<ViewController>& target) {
    auto tbc = self();
    auto from = shown_;
    // Switching to the controller already shown makes no appearance calls.
    if (from == target) return;
    shown_ = target;
    const auto state = appearance();
    // While appeared, the order is will-disappear, will-appear, did-disappear, then did-appear.
    if (state == Appearance::appeared) {
        if (from) from->beginAppearanceTransition(false, false);
        if (target) {
            target->beginAppearanceTransition(true, false);
            installChildView(target, bar_);
        }
        if (from) {
            removeChildView(from);
            from->endAppearanceTransition();
        }
        if (target) target->endAppearanceTransition();
    } else {
        // The outgoing child gets a disappear cycle only if it has not already disappeared. The
        // incoming child is installed only while this controller is appearing; otherwise
        // prepareChildrenForAppearance installs shown_ later.
        if (from && from->appearance() != Appearance::disappeared) {
            from->beginAppearanceTransition(false, false);
            from->endAppearanceTransition();
        }
        if (from) removeChildView(from);
        if (target && state == Appearance::appearing) {
            target->beginAppearanceTransition(true, false);
            installChildView(target, bar_);
        }
    }
}

void TabBarController::reloadBar() {
    auto bar = tabBar();
    const auto old = bar->subviews();
    for (const auto& view : old) view->removeFromSuperview();
    const auto items = bar->items();
    // With no items the bar is left empty.
    if (items.empty()) return;
    // For example, a bar 390 wide with 5 items makes each button 78 wide.
    const double width = bar->frame.width() / static_cast<double>(items.size());
    std::weak_ptr<TabBarController> weak = self();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto button = makeView<TabBarButton>(weak, i, items[i]);
        button->frame = Rect{{width * static_cast<double>(i), 0}, {width, 49}};
        bar->addSubview(button);
    }
}

} // namespace platform::ui
