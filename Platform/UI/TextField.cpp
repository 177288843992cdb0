/*
 * Simulates a one-line text field's editing. Becoming and resigning first responder run the
 * delegate hooks and control events in a fixed order. Typing and delete route each edit through
 * replace, which checks the range, asks shouldChangeCharacters, applies the edit and sends
 * editingChanged. Most methods that run hooks first hold a shared_ptr to the field, so it outlives
 * a hook that drops its last owner. Secure entry changes only displayedText; text keeps the real
 * bytes.
 */
#include "Platform/UI/TextField.hpp"

#include "Platform/UI/ViewDump.hpp"

namespace platform::ui {

std::shared_ptr<TextField> TextField::create(Rect frame) { return makeView<TextField>(frame); }

bool TextField::canBecomeFirstResponder() const { return isEnabled && isInteractable(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = shared_from_this();
    if (shouldBeginEditing && !shouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    // The text is cleared silently: no editingChanged is sent for it.
    if (clearsOnBeginEditing) text.clear();
    if (didBeginEditing) didBeginEditing(*this);
    sendActions(ControlEvent::editingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = shared_from_this();
    if (shouldEndEditing && !shouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    sendActions(ControlEvent::editingDidEnd);
    if (didEndEditing) didEndEditing(*this);
    return true;
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    // Written as length > size - location so location + length cannot overflow; with a 5-byte
    // text, {3, 4} fails because 4 > 2.
    if (range.location > text.size() || range.length > text.size() - range.location) return false;
    if (shouldChangeCharacters && !shouldChangeCharacters(*this, range, replacement)) return false;
    // The hook may have changed the text itself; keep the range inside it.
    if (range.location > text.size()) range.location = text.size();
    // A text the hook shrank from 5 to 2 bytes turns {3, 1} into {2, 0}, an insertion at the end.
    range.length = std::min(range.length, text.size() - range.location);
    text.replace(range.location, range.length, replacement);
    sendActions(ControlEvent::editingChanged);
    // The caret is taken to be at the end after any edit, so only an editing field reports a
    // selection change.
    if (didChangeSelection && isFirstResponder()) didChangeSelection(*this);
    return true;
}

bool TextField::simulateTyping(const std::string& typed) {
    if (!becomeFirstResponder()) return false;
    auto self = shared_from_this();
    for (const auto character : characters(typed)) {
        if (!isFirstResponder()) break; // a hook ended editing
        // A vetoed character makes replace return false and is skipped; each one goes at the
        // current end, so edits a hook made are kept.
        replace(TextRange{text.size(), 0}, std::string(character));
    }
    return true;
}

bool TextField::simulateDeleteBackward() {
    // An empty text returns false even though editing has begun.
    if (!becomeFirstResponder() || text.empty()) return false;
    const auto chars = characters(text);
    const auto last = chars.back();
    // The offset comes from pointer subtraction, which holds because the character views point
    // into text itself; "aé" gives location 1, length 2.
    const auto location = static_cast<std::size_t>(last.data() - text.data());
    return replace(TextRange{location, last.size()}, "");
}

bool TextField::simulateClear() {
    // Needs no focus: unlike typing, clearing does not begin editing.
    if (!isEnabled || !isInteractable()) return false;
    auto self = shared_from_this();
    if (shouldClear && !shouldClear(*this)) return false;
    text.clear();
    sendActions(ControlEvent::editingChanged);
    if (didChangeSelection && isFirstResponder()) didChangeSelection(*this);
    return true;
}

bool TextField::simulateReturn() {
    if (!isFirstResponder()) return false;
    auto self = shared_from_this();
    // A missing shouldReturn allows; the field stays first responder either way.
    const bool allowed = !shouldReturn || shouldReturn(*this);
    if (allowed) {
        sendActions(ControlEvent::editingDidEndOnExit);
        sendActions(ControlEvent::primaryActionTriggered);
    }
    return allowed;
}

bool TextField::simulateTap() { return becomeFirstResponder(); }

std::string TextField::displayedText() const {
    if (!isSecureTextEntry) return text;
    std::string bullets;
    // Counts characters, not bytes: "aé" (3 bytes) shows two bullets.
    for (std::size_t i = 0; i < characterCount(text); ++i) bullets += "\u2022";
    return bullets;
}

void TextField::describeState(std::vector<std::string>& parts) const {
    // The placeholder is listed only while the text is empty.
    if (text.empty() && !placeholder.empty()) parts.push_back("placeholder=" + dumpQuoted(placeholder));
    if (isSecureTextEntry) parts.emplace_back("secure");
    if (isFirstResponder()) parts.emplace_back("editing");
    parts.push_back("font=" + font.description());
    Control::describeState(parts);
}

} // namespace platform::ui
