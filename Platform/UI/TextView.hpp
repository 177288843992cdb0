#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/ScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

/// A scrolling, multi-line text, editable unless turned off. Typing goes
/// through the delegate hooks as in TextField.
class PLATFORM_EXPORT TextView : public ScrollView {
public:
    static std::shared_ptr<TextView> create(Rect frame = {});

    /// Setting the text from code tells no hook.
    std::string text;
    Font font = Font::systemFont(12);
    Color textColor = Color::label();
    TextAlignment textAlignment = TextAlignment::natural;
    bool isEditable = true;
    bool isSelectable = true;
    EdgeInsets textContainerInset{8, 0, 8, 0};

    // Delegate hooks (each optional; a missing hook allows).
    std::function<bool(TextView&)> shouldBeginEditing;
    std::function<void(TextView&)> didBeginEditing;
    std::function<bool(TextView&)> shouldEndEditing;
    std::function<void(TextView&)> didEndEditing;
    std::function<bool(TextView&, TextRange range, const std::string& replacement)> shouldChangeText;
    std::function<void(TextView&)> didChange;
    /// The user moved the cursor or the selection.
    std::function<void(TextView&)> didChangeSelection;

    /// The cursor (length 0) or the selected bytes of the text; the end of the
    /// text until something sets it, and clamped to the text as it is now.
    TextRange selectedRange() const;
    /// Moves the selection from code (no hook is told).
    void setSelectedRange(TextRange range) { selectedRange_ = range; }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    /// A user's typing at the selection, one character at a time: each
    /// replaces the selection and the cursor follows it. False when the view is
    /// not editable or could not begin editing.
    bool simulateTyping(const std::string& typed);
    /// A user's delete key: removes the selection, or the character before the
    /// cursor (nothing at the start). False as for typing.
    bool simulateDeleteBackward();
    /// A user moves the cursor or the selection (clamped to the text); tells
    /// didChangeSelection. False when the text cannot be selected.
    bool simulateSelection(TextRange range);
    /// A tap: begins editing when editable.
    bool simulateTap() override;
    bool acceptsTaps() const override;

    std::string typeName() const override { return "TextView"; }
    std::string displayedText() const override { return text; }
    /// "readonly" when not editable, "editing", "font=...", then the scroll view's parts.
    void describeState(std::vector<std::string>& parts) const override;

protected:
    explicit TextView(Rect frame) : ScrollView(frame) {}

private:
    /// Asks shouldChangeText, then replaces `range` (as it is once the hook
    /// has run) and puts the cursor after the replacement.
    void replace(TextRange range, const std::string& replacement);
    std::optional<TextRange> selectedRange_;
};

} // namespace platform::ui
