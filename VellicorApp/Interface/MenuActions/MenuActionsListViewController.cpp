/*
 * Lists the SDK's developer actions for the controller that presents the menu, in a plain table
 * whose header holds the title and a grabber bar. viewDidLoad makes this controller the table's
 * data source and delegate, and viewWillAppear fetches the actions again and reloads. A selected
 * action either closes the menu and then runs, or runs with the menu still open; closingForAction_
 * drops further selections while the menu closes. Scroll events go to the scroll delegate, and
 * size or trait changes close the menu depending on whether it is in a popover.
 */
#include "VellicorApp/Interface/MenuActions/MenuActionsListViewController.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/MenuActions/CommunitiesDevAction.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionTableViewCell.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr double kEstimatedRowHeight = 48;
// A row height of -1 with a 48-point estimate lets each row take its height from its content.
constexpr double kAutomaticRowHeight = -1;
} // namespace

std::shared_ptr<MenuActionsListViewController> MenuActionsListViewController::makeStoryboardContent() {
    return makeController<MenuActionsListViewController>();
}

void MenuActionsListViewController::loadView() {
    auto table = TableView::create(TableView::Style::plain, Rect{{0, 0}, kScreenSize});
    table->accessibilityIdentifier = "MenuActions.list";
    auto header = View::create(Rect{{0, 0}, {kScreenSize.width, 56}});
    // The 56-point header holds a centred 36 by 5 grabber, 6 points from the top. For a width of
    // 390, x = 195 - 18 = 177; the 2.5 corner radius rounds its ends fully.
    auto bar = View::create(Rect{{kScreenSize.width / 2 - 18, 6}, {36, 5}});
    bar->layer().cornerRadius = 2.5;
    bar->backgroundColor = Color::systemGray();
    // Stays hidden until configure shows it.
    bar->isHidden = true;
    auto title = Label::create();
    // The title is inset 16 points on each side and 20 from the top.
    title->frame = Rect{{16, 20}, {kScreenSize.width - 32, 28}};
    title->font = Font::boldSystemFont(22);
    header->addSubview(bar);
    header->addSubview(title);
    table->setTableHeaderView(header);
    // Cells dequeued under kReuseIdentifier are made from this prototype factory.
    table->registerCell(MenuActionTableViewCell::kReuseIdentifier,
                        [] { return MenuActionTableViewCell::makePrototype(); });
    table_ = table;
    slideIndicationTopBar_ = bar;
    customTitle_ = title;
    setView(table);
}

void MenuActionsListViewController::viewDidLoad() {
    auto table = tableView();
    if (!table) return;
    auto self = std::static_pointer_cast<MenuActionsListViewController>(shared_from_this());
    table->setDataSource(self);
    table->setDelegate(self);
    table->cellLayoutMarginsFollowReadableWidth = false;
    table->layoutMargins = EdgeInsets{};
    table->rowHeight = kAutomaticRowHeight;
    table->estimatedRowHeight = kEstimatedRowHeight;
    if (auto title = customTitle()) title->text = localized("YARROWIN_ACTIONS");
}

void MenuActionsListViewController::configure() {
    // Loads the view first, so the table and bar exist before they are changed.
    loadViewIfNeeded();
    if (auto table = tableView()) table->bounces = false;
    if (auto bar = slideIndicationTopBar()) bar->isHidden = false;
}

void MenuActionsListViewController::viewWillAppear(bool animated) {
    // The list carries its own title and grabber: the bar of the sheet's
    // navigation controller would stand empty above them.
    hideNavigationBarWhenEmpty(*this, animated);
    // Reset on every appearance, so a reopened list accepts selections again.
    closingForAction_ = false;
    auto presenting = presentingViewController();
    // Without a presenter the actions are not fetched, and the table keeps its earlier rows.
    if (!presenting) {
        Logger::error("presentingViewController must not be nil during viewWillAppear!", "MenuActionsListViewController");
        return;
    }
    // The actions are fetched for the presenting controller, so the list can differ between
    // presenters.
    menuActions_ = platform::veltrane::VeltraneSDKManager::sharedManager()->getDevActions(presenting);
    if (auto table = tableView()) table->reloadData();
}

int MenuActionsListViewController::numberOfRows(TableView& /*tableView*/, int /*section*/) {
    return static_cast<int>(menuActions_.size());
}

std::shared_ptr<TableViewCell> MenuActionsListViewController::cellForRow(TableView& tableView,
                                                                         const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MenuActionTableViewCell>(
        tableView.dequeueReusableCell(MenuActionTableViewCell::kReuseIdentifier, indexPath));
    // A cell of any other type stops the app.
    if (!cell) platform::fatalError("tableViewCell is not configured properly!");
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row beyond the list, or a null entry, returns the cell unconfigured.
    if (row < menuActions_.size() && menuActions_[row]) cell->configure(*menuActions_[row]);
    return cell;
}

void MenuActionsListViewController::didSelectRow(TableView& tableView, const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Ignored while the menu is closing for an earlier action, and for rows that are out of range
    // or null.
    if (closingForAction_ || row >= menuActions_.size() || !menuActions_[row]) return;
    auto action = menuActions_[row];
    auto runAfterClosing = [this, action] {
        closingForAction_ = true;
        // The action runs in the dismissal's completion, after the menu has closed.
        dismiss(true, [action] { action->perform(); });
    };
    // App actions deselect their row and follow shouldDismissPresenter; any other SDK action
    // always closes the menu first.
    if (auto appAction = std::dynamic_pointer_cast<CommunitiesDevAction>(action)) {
        tableView.deselectRow(indexPath, true);
        if (appAction->shouldDismissPresenter) {
            runAfterClosing();
        } else {
            appAction->perform();
        }
        return;
    }
    runAfterClosing();
}

bool MenuActionsListViewController::isInPopover() { return popoverPresentationIfPresented() != nullptr; }

void MenuActionsListViewController::traitCollectionDidChange(const TraitCollection& previous) {
    // A popover closes when the width class stays the same across the change.
    if (isInPopover() && traitCollection().horizontalSizeClass == previous.horizontalSizeClass) dismiss(false);
}

void MenuActionsListViewController::viewWillTransitionToSize(Size /*size*/) {
    // Any size change closes a menu that is not in a popover, animated.
    if (!isInPopover()) dismiss(true);
}

void MenuActionsListViewController::scrollViewDidScroll(ScrollView& scrollView) {
    if (auto delegate = scrollDelegate()) delegate->menuActionsListDidScroll(scrollView.contentOffset());
}

void MenuActionsListViewController::endScrolling(ScrollView& scrollView) {
    if (auto delegate = scrollDelegate()) delegate->menuActionsListDidEndScrolling(scrollView.contentOffset());
}

void MenuActionsListViewController::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
    // When deceleration follows, scrollViewDidEndDecelerating reports the end instead.
    if (!willDecelerate) endScrolling(scrollView);
}

// A scroll to the top also counts as the end of scrolling.
void MenuActionsListViewController::scrollViewDidScrollToTop(ScrollView& scrollView) { endScrolling(scrollView); }

void MenuActionsListViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) { endScrolling(scrollView); }

} // namespace vellicor
