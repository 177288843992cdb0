#pragma once

#include "Platform/UI/Label.hpp"
#include "Platform/UI/Switch.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/TextView.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// The comment row. The text view keeps a localised hint as its text until
/// the user types: the cursor stays at the start on the hint, the first
/// change clears it, and emptying the text brings it back.
class FeedbackTextViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TextView";
    /// A new cell, set up as the storyboard's prototype wakes up.
    static std::shared_ptr<FeedbackTextViewCell> makePrototype();

    std::shared_ptr<platform::ui::TextView> textView() const { return textView_.lock(); }
    const std::string& placeholder() const { return placeholder_; }

    /// The text view takes the keyboard at once and the cell hears its edits.
    void awakeFromNib();
    std::string typeName() const override { return "FeedbackTextViewCell"; }

protected:
    FeedbackTextViewCell();

private:
    void moveCursorToStartOnPlaceholder(platform::ui::TextView& textView) const;

    std::string placeholder_;
    std::weak_ptr<platform::ui::TextView> textView_;
};

/// The contact-me row: a switch, on at first, whose state the cell keeps.
class FeedbackContactMeCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ContactMe";
    static std::shared_ptr<FeedbackContactMeCell> makePrototype();

    bool contactMe = true;
    std::shared_ptr<platform::ui::Label> contactMeLabel() const { return contactMeLabel_.lock(); }
    std::shared_ptr<platform::ui::Switch> contactMeSwitch() const { return contactMeSwitch_.lock(); }

    /// The switch's action: keeps its state.
    void onValueChanged(const platform::ui::Switch& sender);
    std::string typeName() const override { return "FeedbackContactMeCell"; }

protected:
    FeedbackContactMeCell();

private:
    std::weak_ptr<platform::ui::Label> contactMeLabel_;
    std::weak_ptr<platform::ui::Switch> contactMeSwitch_;
};

/// The privacy row, which leads to the privacy screen.
class FeedbackPrivacyCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Privacy";

    std::shared_ptr<platform::ui::Label> privacyLabel() const { return privacyLabel_.lock(); }
    std::string typeName() const override { return "FeedbackPrivacyCell"; }

protected:
    FeedbackPrivacyCell();

private:
    std::weak_ptr<platform::ui::Label> privacyLabel_;
};

} // namespace vellicor
