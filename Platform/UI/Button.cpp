/*
 * Stores a button's titles, attributed titles, title colours, images and background images in one
 * map per control state. Every reader goes through lookup, which falls back to the normal state's
 * entry when the asked state has none. The title label is kept in step on demand: titleLabel()
 * copies the current title and colour into it each time it is handed out, and describeState
 * reports its font.
 */
#include "Platform/UI/Button.hpp"

namespace platform::ui {

std::shared_ptr<Button> Button::create(ButtonType type, Rect frame) { return makeView<Button>(type, frame); }

Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type), titleLabel_(Label::create()) {
    titleLabel_->font = Font::systemFont(15);
    // A system button starts with a blue normal title colour, and a close button with a normal
    // image; other types start with neither.
    if (type == ButtonType::system) titleColors_[ControlState::normal] = Color::systemBlue();
    if (type == ButtonType::close) images_[ControlState::normal] = Image::systemNamed("xmark");
}

template <class T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
    // Tries the exact state, then normal: with only titles_[normal] = "OK", title(highlighted)
    // gives "OK"; with neither entry it gives nullopt.
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlState::normal); it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    // A nullopt title erases the state's entry, so the state falls back to normal again instead of
    // showing an empty title.
    if (title) {
        titles_[state] = std::move(*title);
    } else {
        titles_.erase(state);
    }
}

std::optional<std::string> Button::title(ControlState state) const { return lookup(titles_, state); }

std::optional<std::string> Button::currentTitle() const { return lookup(titles_, state()); }

void Button::setAttributedTitle(std::optional<AttributedString> title, ControlState state) {
    if (title) {
        attributedTitles_[state] = std::move(*title);
    } else {
        attributedTitles_.erase(state);
    }
}

std::optional<AttributedString> Button::attributedTitle(ControlState state) const {
    return lookup(attributedTitles_, state);
}

std::optional<AttributedString> Button::currentAttributedTitle() const { return lookup(attributedTitles_, state()); }

std::string Button::displayedText() const {
    // An attributed title wins over a plain one, and a button with neither shows an empty text.
    if (const auto attributed = currentAttributedTitle()) return attributed->description();
    return currentTitle().value_or("");
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    if (color) {
        titleColors_[state] = *color;
    } else {
        titleColors_.erase(state);
    }
}

std::optional<Color> Button::titleColor(ControlState state) const { return lookup(titleColors_, state); }

std::optional<Color> Button::currentTitleColor() const { return lookup(titleColors_, state()); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        images_.erase(state);
    }
}

std::shared_ptr<Image> Button::image(ControlState state) const { return lookup(images_, state).value_or(nullptr); }

std::shared_ptr<Image> Button::currentImage() const { return image(state()); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) {
        backgroundImages_[state] = std::move(image);
    } else {
        backgroundImages_.erase(state);
    }
}

std::shared_ptr<Image> Button::backgroundImage(ControlState state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

std::shared_ptr<Label> Button::titleLabel() const {
    // Refreshed on each call, so the label follows the title only when read through here; with no
    // colour for the state, the label keeps its previous colour.
    titleLabel_->text = currentTitle().value_or("");
    if (auto color = currentTitleColor()) titleLabel_->textColor = *color;
    return titleLabel_;
}

void Button::describeState(std::vector<std::string>& parts) const {
    // The font is reported only for a plain title that is actually shown, not when an attributed
    // title replaces it.
    if (currentTitle() && !currentAttributedTitle()) parts.push_back("font=" + titleLabel_->font.description());
    if (auto img = currentImage()) parts.push_back("image=" + img->description());
    Control::describeState(parts);
}

} // namespace platform::ui
