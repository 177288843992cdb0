/*
 * Runs the comment step of the feedback flow: a grouped table of three rows (comment, contact me,
 * privacy), a wrapping header and a Send button. loadView builds the table, registers the three
 * cell kinds and installs Send; viewDidLoad then wires the data source, the delegate, the keyboard
 * observers and a tap that ends editing. Send reads the shown rows into a payload, hands it to
 * MailViewPresenterFactory and raises mailUnderway_. The factory's completion either clears that
 * flag or passes a presenter to presentMail, and the presenter's didDismiss ends the cycle by
 * clearing the flag again and then closing the flow, logging or alerting.
 */
#include "VellicorApp/Feedback/FeedbackTextboxViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxCells.hpp"
#include "VellicorApp/Feedback/MailViewPresenterFactory.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/Presenting.hpp"

namespace vellicor {

using namespace platform::ui;
using platform::system::MFMailComposeResult;

namespace {

constexpr const char* kFeedbackTextboxViewControllerTypeName = "FeedbackTextboxViewController";
// Message of the fatal error raised when a row has no cell, whether its row index lies past the
// identifier list or the table dequeues nothing for it.
constexpr const char* kFeedbackTextboxViewControllerMisconfiguredCell = "tableViewCell is not configured properly!";
constexpr const char* kTableBackgroundColor = "#F3F2F2";
// Height of the header label made in loadView; the label starts 16 points in and is the screen
// width minus 32 wide, so it keeps 16 points clear on each side.
constexpr double kFeedbackTextboxViewControllerHeaderHeight = 88;

} // namespace

// Maps each row kind to the reuse identifier its cell class declares, so the data source's row
// list and the registrations in loadView use the same strings.
std::string rawValue(FeedbackTextboxCellIdentifier identifier) {
    switch (identifier) {
    case FeedbackTextboxCellIdentifier::textView:
        return FeedbackTextViewCell::kReuseIdentifier;
    case FeedbackTextboxCellIdentifier::contactMe:
        return FeedbackContactMeCell::kReuseIdentifier;
    case FeedbackTextboxCellIdentifier::privacy:
        return FeedbackPrivacyCell::kReuseIdentifier;
    }
    // Reached only for a value outside the three enumerators; it returns an empty string, which
    // names none of the three kinds.
    return {};
}

// The rows -----------------------------------------------------------------------------

const std::vector<std::string>& FeedbackTextboxDataSource::feedbackCellsIdentifiers() {
    // Built on first use and kept, so every later call returns a reference to the same vector; row
    // i shows identifiers[i]: 0 is the comment, 1 is contact me and 2 is privacy.
    if (!feedbackCellsIdentifiers_) {
        feedbackCellsIdentifiers_ = std::vector<std::string>{rawValue(FeedbackTextboxCellIdentifier::textView),
                                                             rawValue(FeedbackTextboxCellIdentifier::contactMe),
                                                             rawValue(FeedbackTextboxCellIdentifier::privacy)};
    }
    return *feedbackCellsIdentifiers_;
}

int FeedbackTextboxDataSource::numberOfRows(TableView& /*tableView*/, int /*section*/) {
    // The section is ignored: whichever section the table asks about gets the same three rows.
    return static_cast<int>(feedbackCellsIdentifiers().size());
}

std::shared_ptr<TableViewCell> FeedbackTextboxDataSource::cellForRow(TableView& tableView, const IndexPath& indexPath) {
    const auto& identifiers = feedbackCellsIdentifiers();
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row past the list gets no dequeue attempt and takes the same fatal path as a failed
    // dequeue; row -1, for example, becomes a huge size_t and fails the bounds check.
    auto cell = row < identifiers.size() ? tableView.dequeueReusableCell(identifiers[row], indexPath) : nullptr;
    if (!cell) platform::fatalError(kFeedbackTextboxViewControllerMisconfiguredCell);
    return cell;
}

// The step -----------------------------------------------------------------------------

std::shared_ptr<FeedbackTextboxViewController> FeedbackTextboxViewController::makeStoryboardContent() {
    return makeController<FeedbackTextboxViewController>();
}

void FeedbackTextboxViewController::loadView() {
    // numberOfLines 0 set below lets the localised header text wrap over as many lines as it needs
    // within the 88-point label.
    auto table = TableView::create(TableView::Style::grouped, Rect{{0, 0}, kScreenSize});
    table->accessibilityIdentifier = "Feedback.form";
    auto header = Label::create({}, Rect{{16, 0}, {kScreenSize.width - 32, kFeedbackTextboxViewControllerHeaderHeight}});
    header->numberOfLines = 0;
    table->setTableHeaderView(header);
    // The first two kinds come from their prototype factories, which set each cell up the way its
    // storyboard prototype would be; the privacy cell is built from its type alone.
    table->registerCell(FeedbackTextViewCell::kReuseIdentifier, [] { return FeedbackTextViewCell::makePrototype(); });
    table->registerCell(FeedbackContactMeCell::kReuseIdentifier, [] { return FeedbackContactMeCell::makePrototype(); });
    table->registerCell<FeedbackPrivacyCell>(FeedbackPrivacyCell::kReuseIdentifier);
    // Held weakly, so tableView() and headerViewTitle() return null once nothing else keeps the
    // table or the label.
    tableView_ = table;
    headerViewTitle_ = header;

    // The Send action captures the controller weakly, so the bar button item never keeps the
    // screen alive, and a tap that comes after the screen has gone does nothing.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto send = BarButtonItem::withTitle(localized("FEEDBACK_SEND", "Send button of the feedback"),
                                         BarButtonItem::Style::done, [weakSelf] {
                                             auto self = std::static_pointer_cast<FeedbackTextboxViewController>(
                                                 weakSelf.lock());
                                             if (self) self->sendButtonTapped();
                                         });
    send->accessibilityIdentifier = "Feedback.send";
    navigationItem().rightBarButtonItems = {send};
    setView(table);
}

void FeedbackTextboxViewController::viewDidLoad() {
    // shared_from_this needs the controller to be owned by a shared_ptr by the time its view
    // loads.
    auto self = std::static_pointer_cast<FeedbackTextboxViewController>(shared_from_this());
    if (auto table = tableView()) {
        // The table is handed the same data source object that dataSource_ owns, so didSelectRow
        // and constructPayload read the identifiers that this table shows.
        table->setDataSource(dataSource_);
        table->setDelegate(self);
        // If the hex string does not parse, the table keeps its default background.
        if (auto color = platform::veltrane::colorFromHexValue(kTableBackgroundColor)) table->backgroundColor = *color;
    }
    setNavbarTitle(localized("GIVE_FEEDBACK_TITLE", "Feedback screen title"));
    if (auto header = headerViewTitle()) {
        header->text = localized("FEEDBACK_TEXTBOX_TITLE", "Header of the feedback comment");
    }

    // Observed on behalf of the screen: the centre stops calling once it is gone.
    const auto& center = AppContext::current()->notificationCenter;
    // Bound to the did-show and did-hide notifications: the handlers set the table's bottom insets
    // to the keyboard's height while it is up and back to 0 once it hides.
    center->addObserver<FeedbackTextboxViewController>(
        self, kKeyboardDidShowNotification, nullptr,
        [](FeedbackTextboxViewController& screen, const platform::Notification& n) { screen.keyboardWillShow(n); });
    center->addObserver<FeedbackTextboxViewController>(
        self, kKeyboardDidHideNotification, nullptr,
        [](FeedbackTextboxViewController& screen, const platform::Notification& n) { screen.keyboardWillHide(n); });

    // A tap outside the comment closes the keyboard; the touch still reaches the rows.
    std::weak_ptr<FeedbackTextboxViewController> weakSelf = self;
    auto tap = TapGestureRecognizer::create([weakSelf](GestureRecognizer&) {
        if (auto screen = weakSelf.lock()) screen->dismissKeyboard();
    });
    tap->cancelsTouchesInView = false;
    view()->addGestureRecognizer(tap);
}

// Only the bottom edge changes, and top, left and right are reset to 0 each time; the scroll
// indicators get the same inset so they stay clear of the keyboard too.
void FeedbackTextboxViewController::setInsets(double bottom) {
    auto table = tableView();
    if (!table) return;
    table->contentInset = EdgeInsets{0, 0, bottom, 0};
    table->scrollIndicatorInsets = EdgeInsets{0, 0, bottom, 0};
}

// Reads the keyboard's end frame from the notification's JSON userInfo; a missing key or a height
// that is not a number leaves the insets as they are. Example: a height of 291 under
// kKeyboardFrameEndUserInfoKey sets both bottom insets to 291.
void FeedbackTextboxViewController::keyboardWillShow(const platform::Notification& notification) {
    const auto& info = notification.userInfo;
    if (!info.is_object() || !info.contains(kKeyboardFrameEndUserInfoKey)) return;
    const auto& frame = info[kKeyboardFrameEndUserInfoKey];
    if (!frame.is_object() || !frame.contains("height") || !frame["height"].is_number()) return;
    setInsets(frame["height"].get<double>());
}

void FeedbackTextboxViewController::keyboardWillHide(const platform::Notification& /*notification*/) { setInsets(0); }

void FeedbackTextboxViewController::dismissKeyboard() {
    // endEditing(true) makes the comment view give up the keyboard; before the view has loaded,
    // nothing is done.
    if (auto view = viewIfLoaded()) view->endEditing(true);
}

void FeedbackTextboxViewController::didSelectRow(TableView& tableView, const IndexPath& indexPath) {
    // Deselects first, on every row, so that no row stays highlighted after it is tapped.
    tableView.deselectRow(indexPath, true);
    const auto& identifiers = dataSource_->feedbackCellsIdentifiers();
    const auto row = static_cast<std::size_t>(indexPath.row);
    // One privacy page per tap.
    if (row < identifiers.size() && identifiers[row] == rawValue(FeedbackTextboxCellIdentifier::privacy) &&
        isTopOfStack()) {
        performSegue(FeedbackStoryboard::kPrivacySegue);
    }
}

// Starts from the payload the option step handed over; with no payload or no table, it returns the
// stored payload as it is, or a default FeedbackPayload when none was set.
FeedbackPayload FeedbackTextboxViewController::constructPayload() const {
    auto payload = feedbackPayload;
    auto table = tableView();
    if (!payload || !table) return payload.value_or(FeedbackPayload{});
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRows(section); ++row) {
            // Rows off screen have no cell and are skipped.
            const auto cell = table->cellForRow(IndexPath{section, row});
            // The comment row gives the typed text; text equal to the placeholder means nothing
            // was typed and becomes an empty comment. Example: the hint still shown gives
            // userInput "", while "Crashes on launch" is kept as typed.
            if (auto comment = std::dynamic_pointer_cast<FeedbackTextViewCell>(cell)) {
                const auto textView = comment->textView();
                const auto text = textView ? textView->text : std::string();
                payload->userInput = text == comment->placeholder() ? std::string() : text;
            } else if (auto contact = std::dynamic_pointer_cast<FeedbackContactMeCell>(cell)) {
                // The contact-me row gives the switch state that the cell keeps, which stays true
                // until the user turns the switch off.
                payload->contactMe = contact->contactMe;
            }
        }
    }
    return *payload;
}

void FeedbackTextboxViewController::sendButtonTapped() {
    // One tap, one mail: a tap while the log of the last one goes up or its
    // mail comes up or is shown, or while an alert covers the step, would
    // start a second upload and stack a second mail whose result nobody hears.
    if (mailUnderway_ || presentedViewController()) return;
    // With no active window root there is nowhere to present, so Send does nothing and
    // mailUnderway_ stays false.
    const auto root = activeWindowRootViewController();
    if (!root) return;
    // The mail and any alert come up from the topmost controller above the root, which need not be
    // this step.
    const auto presenting = platform::ui::topMostControllerFromRoot(root);
    const auto payload = constructPayload();
    // The factory returns true when it has started the log upload and will call back later, and
    // false when mail is not set up and it showed an alert instead; that return value becomes the
    // guard flag.
    mailUnderway_ = MailViewPresenterFactory::presenter(
        presenting, payload, [weakSelf = weak_from_this()](std::shared_ptr<MailViewPresenter> presenter) {
            const auto self = std::static_pointer_cast<FeedbackTextboxViewController>(weakSelf.lock());
            if (!self) return;
            // A null presenter means the screen to present from went away during the upload; the
            // flag is cleared so that a later Send can try again.
            if (!presenter) {
                self->mailUnderway_ = false;
                return;
            }
            self->presentMail(std::move(presenter));
        });
    if (!mailUnderway_) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Email has not been configured on this device.", kFeedbackTextboxViewControllerTypeName);
    }
}

void FeedbackTextboxViewController::presentMail(std::shared_ptr<MailViewPresenter> presenter) {
    // Kept here because the presenter's dismissal callback holds it only weakly; if no other
    // reference were kept, didDismiss could be skipped.
    mailViewPresenter_ = std::move(presenter);
    auto self = std::static_pointer_cast<FeedbackTextboxViewController>(shared_from_this());
    // delegate is a weak pointer, so the presenter held in mailViewPresenter_ and this controller
    // do not own each other.
    mailViewPresenter_->delegate = self;
    std::weak_ptr<FeedbackTextboxViewController> weakSelf = self;
    presentOnTop(mailViewPresenter_->presentingViewController(), mailViewPresenter_->mailComposeViewController(), true,
                 [weakSelf](PresentationResult result) {
                     if (result) return;
                     Logger::error("Failed to present the mail: " + localizedDescription(result.error()),
                                   kFeedbackTextboxViewControllerTypeName);
                     // Nothing is shown: the next Send may try again.
                     if (const auto screen = weakSelf.lock()) screen->mailUnderway_ = false;
                 });
}

void FeedbackTextboxViewController::didDismiss(MFMailComposeResult result, const std::optional<platform::Error>& error) {
    // Cleared first, whatever the result, so the next Send works again even after a failure alert.
    mailUnderway_ = false;
    // Log texts read by support tooling; keep verbatim.
    switch (result) {
    // Cancelled and saved leave the feedback screens up and show nothing more, so the user can
    // edit the comment and send again.
    case MFMailComposeResult::cancelled:
    case MFMailComposeResult::saved:
        Logger::info("Feedback email canncelled/saved.", kFeedbackTextboxViewControllerTypeName);
        return;
    case MFMailComposeResult::sent:
        Logger::info("Successfully send feedback.", kFeedbackTextboxViewControllerTypeName);
        // The whole feedback flow goes, from the screen that presented it.
        if (const auto presenting = presentingViewController()) {
            presenting->dismiss(false);
        } else {
            dismiss(false);
        }
        return;
    case MFMailComposeResult::failed:
        break;
    }
    // Only the failed result gets this far; a missing error is logged as N/A and reported with a
    // generic reason.
    Logger::error("Mail compose finished with failure: " + (error ? error->localizedDescription() : std::string("N/A")) +
                      " ",
                  kFeedbackTextboxViewControllerTypeName);
    // Neither in the outbox nor in the drafts (a full disk, say): the user
    // hears it here, where Send tries again.
    tellNotKept(UserWrite::feedbackMail,
                error ? WriteError{*error} : writeError("The mail screen gave no reason."), shared_from_this());
}

} // namespace vellicor
