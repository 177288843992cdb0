/*
 * Simulates a multi-line text view whose edits act at a stored selection. selectedRange clamps
 * that stored range to the text, or falls back to the end of the text. replace asks
 * shouldChangeText, applies the clamped range, moves the cursor after the inserted bytes and tells
 * didChange. Typing and deleting begin editing first and then go through replace, while
 * simulateSelection only moves the selection. Unlike TextField it sends no control events.
 */
#include "Platform/UI/TextView.hpp"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<TextView> TextView::create(Rect frame) { return makeView<TextView>(frame); }

// Only an editable view takes focus; selecting is governed by isSelectable instead.
bool TextView::canBecomeFirstResponder() const { return isEditable && isInteractable(); }

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = shared_from_this();
    if (shouldBeginEditing && !shouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (didBeginEditing) didBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = shared_from_this();
    if (shouldEndEditing && !shouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (didEndEditing) didEndEditing(*this);
    return true;
}

TextRange TextView::selectedRange() const {
    // With nothing set the cursor sits at the end, so typing into a fresh view appends.
    if (!selectedRange_) return TextRange{text.size(), 0};
    // Clamped on read because text may change from code: a stored {10, 5} on a 12-byte text gives
    // {10, 2}.
    const auto location = std::min(selectedRange_->location, text.size());
    return TextRange{location, std::min(selectedRange_->length, text.size() - location)};
}

void TextView::replace(TextRange range, const std::string& replacement) {
    // A veto leaves both text and selection untouched and tells no hook.
    if (shouldChangeText && !shouldChangeText(*this, range, replacement)) return;
    // The hook may have changed the text (a placeholder taken away): the range
    // applies to the text as it is now.
    const auto location = std::min(range.location, text.size());
    const auto length = std::min(range.length, text.size() - location);
    text.replace(location, length, replacement);
    // Replacing {2, 3} with "xy" leaves the cursor at 4 with length 0.
    selectedRange_ = TextRange{location + replacement.size(), 0};
    if (didChange) didChange(*this);
}

bool TextView::simulateTyping(const std::string& typed) {
    if (!becomeFirstResponder()) return false;
    auto self = shared_from_this();
    for (const auto character : characters(typed)) {
        if (!isFirstResponder()) break;
        // The first character overwrites a selection; the rest insert at the moved cursor.
        replace(selectedRange(), std::string(character));
    }
    return true;
}

bool TextView::simulateDeleteBackward() {
    if (!becomeFirstResponder()) return false;
    auto self = shared_from_this();
    auto range = selectedRange();
    if (range.length == 0) {
        // Nothing lies before the cursor, yet the call still counts as handled.
        if (range.location == 0) return true;
        // One character back: over the UTF-8 continuation bytes to its first byte.
        auto start = range.location - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // For "aé" with the cursor at 3, start steps from 2 (a continuation byte) back to 1,
        // giving {1, 2}.
        range = TextRange{start, range.location - start};
    }
    replace(range, {});
    return true;
}

bool TextView::simulateSelection(TextRange range) {
    if (!isSelectable || !isInteractable()) return false;
    auto self = shared_from_this();
    const auto location = std::min(range.location, text.size());
    // Clamped when stored, unlike setSelectedRange, which stores the range as given.
    selectedRange_ = TextRange{location, std::min(range.length, text.size() - location)};
    if (didChangeSelection) didChangeSelection(*this);
    return true;
}

bool TextView::simulateTap() {
    if (canBecomeFirstResponder()) return becomeFirstResponder();
    // A read-only view falls back to View's tap handling.
    return View::simulateTap();
}

bool TextView::acceptsTaps() const { return canBecomeFirstResponder() || View::acceptsTaps(); }

void TextView::describeState(std::vector<std::string>& parts) const {
    if (!isEditable) parts.emplace_back("readonly");
    if (isFirstResponder()) parts.emplace_back("editing");
    parts.push_back("font=" + font.description());
    ScrollView::describeState(parts);
}

} // namespace platform::ui
