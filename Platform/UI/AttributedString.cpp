/*
 * Keeps a text as a list of runs, each plain text with an optional font and colour, or a single
 * image attachment. append joins the run lists, string() concatenates every run's text, and
 * description() writes each attachment as a bracketed image name instead.
 */
#include "Platform/UI/AttributedString.hpp"

namespace platform::ui {

namespace {
constexpr const char* kObjectReplacementCharacter = "\xEF\xBF\xBC";
}

AttributedString::AttributedString(std::string text, TextAttributes attributes) {
    // An empty text adds no run, so AttributedString("") has no runs, like a default-constructed
    // one.
    if (!text.empty()) runs_.push_back(Run{std::move(text), std::move(attributes), std::nullopt});
}

AttributedString AttributedString::withAttachment(TextAttachment attachment) {
    AttributedString result;
    result.runs_.push_back(Run{kObjectReplacementCharacter, {}, std::move(attachment)});
    return result;
}

AttributedString& AttributedString::append(const AttributedString& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
    return *this;
}

std::string AttributedString::string() const {
    std::string text;
    for (const auto& run : runs_) text += run.text;
    return text;
}

std::string AttributedString::description() const {
    std::string text;
    for (const auto& run : runs_) {
        if (run.attachment) {
            // An attachment without an image shows as "[image]".
            text += "[" + (run.attachment->image ? run.attachment->image->description() : std::string("image")) + "]";
        } else {
            text += run.text;
        }
    }
    return text;
}

} // namespace platform::ui
