/*
 * Implements the option step of the feedback flow: a table of check-box rows, one per feedback
 * option, and a Next button that shows only while at least one row is ticked.
 * FeedbackOptionDataSource supplies the rows and their localised titles, and FeedbackCheckboxCell
 * swaps its box image as its selection changes. The controller is the table's delegate and shows
 * or hides Next. When the segue to the comment step runs, prepare gathers the raw keys of the
 * ticked rows into the payload and assigns it to that step.
 */
#include "VellicorApp/Feedback/FeedbackSelectionViewController.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxViewController.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

constexpr const char* kFeedbackSelectionViewControllerMisconfiguredCell = "tableViewCell is not configured properly!";
// Height of the header label; the table starts directly below it.
constexpr double kFeedbackSelectionViewControllerHeaderHeight = 88;
// Height of the bar holding Next, pinned to the bottom edge of the screen.
constexpr double kNextButtonViewHeight = 80;
// The last row scrolls clear of the Next button's view.
constexpr double kTableBottomInset = 80;

} // namespace

// The cell ---------------------------------------------------------------------------

FeedbackCheckboxCell::FeedbackCheckboxCell() : TableViewCell(CellStyle::defaultStyle, kReuseIdentifier) {
    // The container is inset 16 points on each side and 4 from the top. The title starts 36 points
    // in (the 24-point box plus a 12-point gap), and its width of kScreenSize.width - 68 ends
    // exactly at the container's right edge.
    auto container = View::create(Rect{{16, 4}, {kScreenSize.width - 32, 36}});
    auto image = ImageView::create(Image::systemNamed("square"), Rect{{0, 6}, {24, 24}});
    auto title = Label::create({}, Rect{{36, 0}, {kScreenSize.width - 68, 36}});
    container->addSubview(image);
    container->addSubview(title);
    contentView()->addSubview(container);
    // Taps draw no highlight; the box image alone shows the selection.
    selectionStyle = SelectionStyle::none;
    checkboxTitle_ = title;
    checkboxImage_ = image;
    innerContainer_ = container;
}

void FeedbackCheckboxCell::setSelected(bool selected, bool animated) {
    // The base call keeps the cell's selection state, and the image then follows it.
    TableViewCell::setSelected(selected, animated);
    if (auto image = checkboxImage()) image->image = Image::systemNamed(selected ? "checkmark.square" : "square");
}

// The rows ---------------------------------------------------------------------------

const std::vector<FeedbackOptionModel>& FeedbackOptionDataSource::checkboxes() {
    // Built on first use from kAllFeedbackOptions, so the row order and the row count (seven)
    // follow that array.
    if (!checkboxes_) checkboxes_.emplace(kAllFeedbackOptions.begin(), kAllFeedbackOptions.end());
    return *checkboxes_;
}

int FeedbackOptionDataSource::numberOfRows(TableView& /*tableView*/, int /*section*/) {
    return static_cast<int>(checkboxes().size());
}

std::shared_ptr<TableViewCell> FeedbackOptionDataSource::cellForRow(TableView& tableView, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FeedbackCheckboxCell>(
        tableView.dequeueReusableCell(FeedbackCheckboxCell::kReuseIdentifier, indexPath));
    // A dequeued cell that is not a FeedbackCheckboxCell stops the app. loadView registers that
    // class under "Checkbox" for this reason.
    if (!cell) platform::fatalError(kFeedbackSelectionViewControllerMisconfiguredCell);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row index beyond the options returns the cell without a title or identifier.
    if (row < checkboxes().size()) {
        const auto key = rawValue(checkboxes()[row]);
        cell->accessibilityIdentifier = "Feedback.option." + key;
        // The raw key doubles as the localisation key. For example, LOGIN_FAILED gives the
        // identifier "Feedback.option.LOGIN_FAILED" and the title localised under LOGIN_FAILED.
        if (auto title = cell->checkboxTitle()) title->text = localized(key);
    }
    return cell;
}

// The step ---------------------------------------------------------------------------

std::shared_ptr<FeedbackSelectionViewController> FeedbackSelectionViewController::makeStoryboardContent() {
    return makeController<FeedbackSelectionViewController>();
}

FeedbackPayload& FeedbackSelectionViewController::feedbackPayload() {
    // Default-constructed on first use, so prepare always has a payload to fill.
    if (!feedbackPayload_) feedbackPayload_.emplace();
    return *feedbackPayload_;
}

void FeedbackSelectionViewController::loadView() {
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->accessibilityIdentifier = "Feedback.selection";
    root->backgroundColor = Color::systemBackground();

    auto header = Label::create({}, Rect{{16, 0}, {kScreenSize.width - 32, kFeedbackSelectionViewControllerHeaderHeight}});
    header->numberOfLines = 0;
    // The table fills the screen below the header, so its bottom lies under the Next bar;
    // viewDidLoad adds a bottom inset to compensate.
    auto table = TableView::create(TableView::Style::plain,
                                   Rect{{0, kFeedbackSelectionViewControllerHeaderHeight}, {kScreenSize.width, kScreenSize.height - kFeedbackSelectionViewControllerHeaderHeight}});
    table->accessibilityIdentifier = "Feedback.options";
    // Multiple selection lets the user tick several problems. didSelectRow and didDeselectRow
    // react to each change.
    table->allowsMultipleSelection = true;
    table->registerCell<FeedbackCheckboxCell>(FeedbackCheckboxCell::kReuseIdentifier);

    auto buttonView = View::create(
        Rect{{0, kScreenSize.height - kNextButtonViewHeight}, {kScreenSize.width, kNextButtonViewHeight}});
    // Stays hidden until the first row is ticked.
    buttonView->isHidden = true;
    auto next = Button::create(Button::ButtonType::system, Rect{{16, 16}, {kScreenSize.width - 32, 48}});
    next->accessibilityIdentifier = "Feedback.next";
    next->setTitle(localized("FEEDBACK_NEXT", "Next button of the feedback options"));
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    next->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto self = std::static_pointer_cast<FeedbackSelectionViewController>(weakSelf.lock())) self->onNext();
    });
    buttonView->addSubview(next);

    root->addSubview(header);
    root->addSubview(table);
    root->addSubview(buttonView);
    headerViewTitle_ = header;
    tableView_ = table;
    nextButtonView_ = buttonView;

    // Like the Next action, the close item holds the controller weakly and does nothing once the
    // controller is gone.
    auto close = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::close, [weakSelf] {
        if (auto self = std::static_pointer_cast<FeedbackSelectionViewController>(weakSelf.lock())) self->onDismiss();
    });
    close->accessibilityIdentifier = "Feedback.close";
    navigationItem().leftBarButtonItems = {close};
    setView(root);
}

void FeedbackSelectionViewController::viewDidLoad() {
    setNavbarTitle(localized("GIVE_FEEDBACK_TITLE", "Feedback screen title"));
    if (auto table = tableView()) {
        // The 80-point bottom inset matches the Next bar's height, so the last row can scroll
        // above the bar.
        table->contentInset = EdgeInsets{0, 0, kTableBottomInset, 0};
        // The table gets the data source this controller owns, and this controller as its
        // delegate. shared_from_this requires that a shared_ptr already holds the controller.
        table->setDataSource(dataSource_);
        table->setDelegate(std::static_pointer_cast<FeedbackSelectionViewController>(shared_from_this()));
    }
    if (auto header = headerViewTitle()) {
        header->text = localized("FEEDBACK_SELECTION_TITLE", "Header of the feedback options");
    }
}

void FeedbackSelectionViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (const auto navigation = navigationController()) navigation->navigationBar()->sizeToFit();
}

void FeedbackSelectionViewController::didSelectRow(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
    // Any tick shows Next.
    if (auto view = nextButtonView()) view->isHidden = false;
}

void FeedbackSelectionViewController::didDeselectRow(TableView& tableView, const IndexPath& /*indexPath*/) {
    // Next hides only when the last ticked row is cleared. For example, with two rows ticked,
    // unticking one leaves Next shown.
    if (!tableView.indexPathsForSelectedRows().empty()) return;
    if (auto view = nextButtonView()) view->isHidden = true;
}

void FeedbackSelectionViewController::prepare(StoryboardSegue& segue, const nlohmann::json& /*sender*/) {
    auto textbox = std::dynamic_pointer_cast<FeedbackTextboxViewController>(segue.destination());
    // Only the comment step receives the payload; any other destination returns here untouched.
    if (!textbox) return;
    std::vector<std::string> options;
    if (auto table = tableView()) {
        const auto& all = dataSource_->checkboxes();
        // The options follow the order in which the table reports its selected rows. Rows outside
        // the option list are dropped.
        for (const auto& indexPath : table->indexPathsForSelectedRows()) {
            const auto row = static_cast<std::size_t>(indexPath.row);
            if (row < all.size()) options.push_back(rawValue(all[row]));
        }
    }
    auto& payload = feedbackPayload();
    // Replaces any options from an earlier pass. Going back, changing the ticks and tapping Next
    // again sends only the current ones.
    payload.feedbackOptions = std::move(options);
    textbox->feedbackPayload = payload;
}

void FeedbackSelectionViewController::onDismiss() { dismiss(true); }

void FeedbackSelectionViewController::onNext() {
    // One comment step per tap.
    if (!isTopOfStack()) return;
    // The storyboard defines this segue as a push of the comment step.
    performSegue(FeedbackStoryboard::kTextboxSegue);
}

} // namespace vellicor
