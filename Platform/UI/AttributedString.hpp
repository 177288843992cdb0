#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/Color.hpp"
#include "Platform/UI/Font.hpp"
#include "Platform/UI/Image.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

/// What a run of text is drawn with; an absent value is the showing view's own.
struct PLATFORM_EXPORT TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    bool operator==(const TextAttributes&) const = default;
};

/// An image drawn inside a text, tinted when a colour is given.
struct PLATFORM_EXPORT TextAttachment {
    std::shared_ptr<Image> image;
    std::optional<Color> tintColor;
};

/// A text whose runs carry their own font and colour, or stand for an image.
class PLATFORM_EXPORT AttributedString {
public:
    struct Run {
        /// An attachment's text is the object replacement character (U+FFFC).
        std::string text;
        TextAttributes attributes;
        std::optional<TextAttachment> attachment;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});
    /// A text of one attachment.
    static AttributedString withAttachment(TextAttachment attachment);

    /// Adds the other text's runs at the end.
    AttributedString& append(const AttributedString& other);

    /// The plain text, attachments as U+FFFC.
    std::string string() const;
    /// The text for screen dumps: attachments as "[<image description>]".
    std::string description() const;
    const std::vector<Run>& runs() const { return runs_; }

private:
    std::vector<Run> runs_;
};

} // namespace platform::ui
