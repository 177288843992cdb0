/*
 * Builds the three rows of the feedback comment step in code. The comment row fakes a placeholder
 * by putting the hint itself into its text view. Its callbacks keep the cursor at the start while
 * the hint shows, clear the hint on the first edit, and restore it when the text becomes empty.
 * The contact-me row mirrors its switch into the contactMe flag, and the privacy row is a plain
 * disclosure row. The comment and contact-me cells come from makePrototype, which wires up their
 * callbacks once a shared pointer owns the cell.
 */
#include "VellicorApp/Feedback/FeedbackTextboxCells.hpp"

#include "VellicorApp/Core/Localization.hpp"

#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kCommentTextColor = "#969492";
} // namespace

// The comment row ----------------------------------------------------------------------

FeedbackTextViewCell::FeedbackTextViewCell()
    : TableViewCell(CellStyle::defaultStyle, kReuseIdentifier),
      placeholder_(localized("TEXT_VIEW_PLACEHOLDER", "Placeholder of the feedback comment")) {
    auto textView = TextView::create(Rect{{16, 8}, {kScreenSize.width - 32, 160}});
    textView->accessibilityIdentifier = "Feedback.comment";
    // The view starts out holding the hint as real text. The callbacks treat text equal to
    // placeholder_ as the hint showing.
    textView->text = placeholder_;
    // Typed text keeps the hint's colour.
    if (auto color = platform::veltrane::colorFromHexValue(kCommentTextColor)) textView->textColor = *color;
    contentView()->addSubview(textView);
    selectionStyle = SelectionStyle::none;
    textView_ = textView;
}

std::shared_ptr<FeedbackTextViewCell> FeedbackTextViewCell::makePrototype() {
    auto cell = makeView<FeedbackTextViewCell>();
    // awakeFromNib is called here to attach the text-view callbacks. It uses shared_from_this, so
    // it cannot run inside the constructor.
    cell->awakeFromNib();
    return cell;
}

void FeedbackTextViewCell::moveCursorToStartOnPlaceholder(TextView& textView) const {
    // Collapses the selection to offset 0 whenever the hint shows, so the cursor never sits inside
    // the hint.
    if (textView.text == placeholder_) textView.setSelectedRange(platform::TextRange{0, 0});
}

void FeedbackTextViewCell::awakeFromNib() {
    auto textView = this->textView();
    if (!textView) return;
    // The callbacks hold the cell weakly: the cell owns the text view that stores them, and a
    // strong capture would keep the cell alive through its own subview.
    std::weak_ptr<FeedbackTextViewCell> weakSelf = std::static_pointer_cast<FeedbackTextViewCell>(shared_from_this());
    textView->didBeginEditing = [weakSelf](TextView& view) {
        if (auto self = weakSelf.lock()) self->moveCursorToStartOnPlaceholder(view);
    };
    textView->didChangeSelection = [weakSelf](TextView& view) {
        if (auto self = weakSelf.lock()) self->moveCursorToStartOnPlaceholder(view);
    };
    textView->shouldChangeText = [weakSelf](TextView& view, platform::TextRange, const std::string&) {
        // The first change takes the hint away; every change is allowed.
        if (auto self = weakSelf.lock(); self && view.text == self->placeholder_) view.text.clear();
        return true;
    };
    textView->didChange = [weakSelf](TextView& view) {
        auto self = weakSelf.lock();
        // Only an emptied view gets the hint back, with the cursor moved to the start. For
        // example, deleting the last typed character restores the hint.
        if (!self || !view.text.empty()) return;
        view.text = self->placeholder_;
        view.setSelectedRange(platform::TextRange{0, 0});
    };
    // The keyboard opens as soon as the step shows.
    textView->becomeFirstResponder();
}

// The contact-me row -------------------------------------------------------------------

FeedbackContactMeCell::FeedbackContactMeCell() : TableViewCell(CellStyle::defaultStyle, kReuseIdentifier) {
    // The label ends 84 points from the right edge, leaving room for the 60-point switch placed 76
    // points in from that edge.
    auto label = Label::create(localized("CONTACT_ME", "Contact-me switch of the feedback"),
                               Rect{{16, 0}, {kScreenSize.width - 100, 44}});
    label->numberOfLines = 0;
    auto toggle = Switch::create(Rect{{kScreenSize.width - 76, 6}, {60, 32}});
    toggle->accessibilityIdentifier = "Feedback.contactMe";
    // The switch starts from contactMe's initial value, so the flag and the switch agree before
    // any tap.
    toggle->setOn(contactMe);
    contentView()->addSubview(label);
    contentView()->addSubview(toggle);
    selectionStyle = SelectionStyle::none;
    contactMeLabel_ = label;
    contactMeSwitch_ = toggle;
}

std::shared_ptr<FeedbackContactMeCell> FeedbackContactMeCell::makePrototype() {
    auto cell = makeView<FeedbackContactMeCell>();
    // The action captures the cell and the switch weakly, so the switch's action list keeps
    // neither of them alive.
    std::weak_ptr<FeedbackContactMeCell> weakCell = cell;
    if (auto toggle = cell->contactMeSwitch()) {
        std::weak_ptr<Switch> weakSwitch = toggle;
        toggle->addAction(ControlEvent::valueChanged, [weakCell, weakSwitch] {
            auto self = weakCell.lock();
            auto sender = weakSwitch.lock();
            if (self && sender) self->onValueChanged(*sender);
        });
    }
    return cell;
}

// After each change, contactMe holds the switch's current state.
void FeedbackContactMeCell::onValueChanged(const Switch& sender) { contactMe = sender.isOn(); }

// The privacy row ----------------------------------------------------------------------

FeedbackPrivacyCell::FeedbackPrivacyCell() : TableViewCell(CellStyle::defaultStyle, kReuseIdentifier) {
    auto label = Label::create(localized("COMMUNITY_PRIVACY", "Privacy row of the feedback"),
                               Rect{{16, 0}, {kScreenSize.width - 56, 44}});
    label->numberOfLines = 0;
    contentView()->addSubview(label);
    // The disclosure indicator marks this row as one that leads on to another screen.
    accessoryType = AccessoryType::disclosureIndicator;
    accessibilityIdentifier = "Feedback.privacyRow";
    privacyLabel_ = label;
}

} // namespace vellicor
