/*
 * Shows the SDK's developer support over the controller on top of the app's front window: a dialog
 * with label-and-value rows and a list of actions, or an alert listing the same kind of pairs as
 * text. Both entry points find that top controller first and show nothing when a gate covers the
 * window; presentation failures are logged by logRefusal. The dialog is a grouped table that
 * serves as its own data source and delegate, with section 0 for the info pairs and section 1 for
 * the actions. Tapping an action first dismisses the dialog and only then runs the action, and a
 * dialog runs at most one.
 */
#include "Platform/SDKs/Veltrane/VQSDKDevSupportViewController.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Window.hpp"

namespace platform::veltrane {

using namespace platform::ui;

namespace {

constexpr int kInfoSection = 0;
constexpr int kActionsSection = 1;
constexpr const char* kInfoCell = "VQSDKDevSupport.info";
constexpr const char* kActionCell = "VQSDKDevSupport.action";

// Reads a flat list as alternating label and value; an odd count gives the last label an empty
// value: {"A","1","B"} gives (A,1) and (B,"").
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, std::string>> result;
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        result.emplace_back(texts[i], i + 1 < texts.size() ? texts[i + 1] : std::string{});
    }
    return result;
}

// The window a user sees in front: the key window, else the front-most shown one.
std::shared_ptr<Window> frontWindow() {
    // The key window counts only while shown; otherwise the last visible window is taken as
    // front-most.
    if (auto key = Window::keyWindow(); key && key->isShown()) return key;
    auto windows = Window::visibleWindows();
    return windows.empty() ? nullptr : windows.back();
}

// The controller on top of the front window, over which the SDK's screens
// show; none when that window is a gate's or lies over one (a lock, a
// licence): nothing of the SDK's is offered there.
std::shared_ptr<ViewController> frontTopViewController() {
    auto window = frontWindow();
    if (!window) return nullptr;
    if (window->isInOrOverGate()) {
        VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName)
            ->w("VQSDKDevSupportViewController", "A gate covers the app: the developer support is not offered.");
        return nullptr;
    }
    return VQSDKWindowContainer::topViewControllerWithRootViewController(window->rootViewController());
}

void logRefusal(PresentationResult shown) {
    // A successful presentation is not logged.
    if (shown) return;
    VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName)
        ->e("VQSDKDevSupportViewController", "Failed to show the developer support: " + localizedDescription(shown.error()));
}

} // namespace

std::shared_ptr<VQSDKDevSupportViewController> VQSDKDevSupportViewController::create(
    const std::shared_ptr<ViewController>& presenter) {
    // Title, info pairs and actions are read from the shared manager at creation; the actions get
    // the presenter so they can show their own screens over it.
    auto manager = VeltraneSDKManager::sharedManager();
    return makeController<VQSDKDevSupportViewController>(manager->devInfoTitleString(),
                                                         pairs(manager->getDevSupportInfos()),
                                                         manager->getDevActions(presenter));
}

std::shared_ptr<VQSDKDevSupportViewController> VQSDKDevSupportViewController::showDevSupportDialog() {
    auto top = frontTopViewController();
    if (!top) return nullptr;
    // When the top controller is already this dialog, it is returned instead of stacking a second
    // one.
    if (auto shown = std::dynamic_pointer_cast<VQSDKDevSupportViewController>(top)) return shown;
    auto dialog = create(top);
    // The dialog goes inside a navigation controller so that its Close button appears in the bar.
    presentOnTop(top, NavigationController::create(dialog), true, logRefusal);
    return dialog;
}

std::shared_ptr<AlertController> VQSDKDevSupportViewController::showDevInfo(const std::string& title,
                                                                          const std::vector<std::string>& infos) {
    auto top = frontTopViewController();
    if (!top) return nullptr;
    std::string message;
    // Pairs become lines such as "A: 1" and "B: 2", separated by newlines.
    for (const auto& [label, value] : pairs(infos)) {
        if (!message.empty()) message += '\n';
        message += label + ": " + value;
    }
    auto alert = AlertController::create(title, message, AlertController::Style::alert);
    alert->addAction(AlertAction::create(kDevInfoDoneTitle, AlertAction::Style::cancel));
    presentOnTop(top, alert, true, logRefusal);
    return alert;
}

VQSDKDevSupportViewController::VQSDKDevSupportViewController(std::string infoTitle,
                                                             std::vector<std::pair<std::string, std::string>> infos,
                                                             std::vector<std::shared_ptr<VQSDKDevAction>> actions)
    : infoTitle_(std::move(infoTitle)), infos_(std::move(infos)), actions_(std::move(actions)) {
    title = infoTitle_;
}

std::shared_ptr<TableView> VQSDKDevSupportViewController::tableView() const {
    return std::dynamic_pointer_cast<TableView>(viewIfLoaded());
}

void VQSDKDevSupportViewController::loadView() {
    // The table starts at screen size as the controller's whole view.
    auto table = TableView::create(TableView::Style::grouped, Rect{{0, 0}, kScreenSize});
    table->accessibilityIdentifier = kListIdentifier;
    table->registerCell(kInfoCell, [] { return TableViewCell::create(TableViewCell::CellStyle::value1, kInfoCell); });
    table->registerCell(kActionCell, [] { return TableViewCell::create(TableViewCell::CellStyle::defaultStyle, kActionCell); });
    setView(table);
}

void VQSDKDevSupportViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<VQSDKDevSupportViewController>(shared_from_this());
    if (auto table = tableView()) {
        // The controller serves as both data source and delegate, so the table's callbacks below
        // come back to this object.
        table->setDataSource(self);
        table->setDelegate(self);
    }
}

void VQSDKDevSupportViewController::didFinishCreation() {
    // The bar reads the item when the dialog goes into its navigation controller, before the view loads.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().rightBarButtonItems = {
        BarButtonItem::withTitle(kCloseTitle, BarButtonItem::Style::done, [weak] {
            if (auto dialog = weak.lock()) dialog->dismiss(true);
        })};
}

int VQSDKDevSupportViewController::numberOfSections(TableView& /*tableView*/) { return 2; }

int VQSDKDevSupportViewController::numberOfRows(TableView& /*tableView*/, int section) {
    if (section == kInfoSection) return static_cast<int>(infos_.size());
    if (section == kActionsSection) return static_cast<int>(actions_.size());
    return 0;
}

std::shared_ptr<TableViewCell> VQSDKDevSupportViewController::cellForRow(TableView& tableView,
                                                                         const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == kInfoSection) {
        auto cell = tableView.dequeueReusableCell(kInfoCell, indexPath);
        cell->selectionStyle = TableViewCell::SelectionStyle::none;
        // at() throws for a row past the info list, rather than reading out of range.
        cell->textLabel()->text = infos_.at(row).first;
        cell->detailTextLabel()->text = infos_.at(row).second;
        return cell;
    }
    auto cell = tableView.dequeueReusableCell(kActionCell, indexPath);
    const auto& action = actions_.at(row);
    // A null action shows as an empty row, and the row's accessibility identifier mirrors its
    // title.
    cell->textLabel()->text = action ? action->name() : std::string{};
    cell->accessibilityIdentifier = cell->textLabel()->text;
    return cell;
}

std::optional<std::string> VQSDKDevSupportViewController::titleForHeader(TableView& /*tableView*/, int section) {
    if (section == kInfoSection) return kInfoSectionTitle;
    if (section == kActionsSection) return kActionsSectionTitle;
    return std::nullopt;
}

std::optional<IndexPath> VQSDKDevSupportViewController::willSelectRow(TableView& /*tableView*/,
                                                                      const IndexPath& indexPath) {
    // Info rows are never selectable, and no row is once an action has been tapped.
    if (indexPath.section != kActionsSection || actionTapped_) return std::nullopt;
    return indexPath;
}

void VQSDKDevSupportViewController::didSelectRow(TableView& /*tableView*/, const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section != kActionsSection || row >= actions_.size() || actionTapped_) return;
    // Never reset, so this dialog runs at most one action even if taps arrive during the
    // dismissal.
    actionTapped_ = true;
    // The handler may present over the screen the dialog covered, or end the
    // process: it runs once the dialog has gone.
    dismiss(true, [action = actions_[row]] {
        if (action) action->perform();
    });
}

} // namespace platform::veltrane
