/*
 * Renders the URL entry row and files a typed URL under one of the lists. Three keyed states hold
 * the typed text, the last refusal and the checkmark flag; each menu entry, an AddURLActionButton,
 * gets bindings to all three plus the rules and its type. A tap checks the text for that type,
 * then stores the add through keepManagedURLsEdit. Unless the device did not keep the rules, the
 * error becomes the add's own refusal or none, the field clears and the checkmark shows until a
 * delayed main-queue call turns it off. The error state also colours the field's border and adds a
 * reason line.
 */
#include "VellicorApp/Switching/ManagedURLsListAddURLRow.hpp"

#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"
#include "VellicorApp/Switching/ManagedURLsEdit.hpp"
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/View.hpp"

#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::EdgeInsets;
using platform::ui::HorizontalAlignment;
using platform::ui::Node;

platform::ui::State<std::string> ManagedURLsListAddURLRow::managedURL() const {
    // Starts empty, so the placeholder shows on first render.
    return platform::ui::useState<std::string>("managedURLs.add.text", "");
}

platform::ui::State<std::optional<ManagedURLInputError>> ManagedURLsListAddURLRow::error() const {
    return platform::ui::useState<std::optional<ManagedURLInputError>>("managedURLs.add.error", std::nullopt);
}

platform::ui::State<bool> ManagedURLsListAddURLRow::addEventState() const {
    return platform::ui::useState("managedURLs.add.confirming", false);
}

// The placeholder is a separate text layer pushed before the field in a leading-aligned z-stack,
// and exists only while the flag is true; callers pass whether the text is empty.
Node placeholderStyle(Node field, bool showPlaceHolder, const std::string& placeholder, const platform::ui::Font& font,
                      const Color& textColor) {
    std::vector<Node> layers;
    if (showPlaceHolder) {
        auto text = Node::text(placeholder);
        text.font(font).foregroundColor(textColor).padding(EdgeInsets{0, 15, 0, 15}).lineLimit(1);
        layers.push_back(std::move(text));
    }
    field.font(font).foregroundColor(textColor).padding(5);
    layers.push_back(std::move(field));
    return Node::zstack(std::move(layers), HorizontalAlignment::leading);
}

Node ManagedURLsListAddURLRow::body() const {
    const auto text = managedURL();
    const auto failure = error();
    const auto confirming = addEventState();
    const auto font = brandFont("Veltrane Sans", 14);

    auto label = Node::text(localized("ENTER_A_URL_EXCEPTIONS", "Enter a URL label"));
    label.font(font);

    // The field's own placeholder is empty; placeholderStyle draws the localized one instead.
    auto field = Node::textField("", text.binding());
    field.accessibilityIdentifier("managedURLs.entry")
        .keyboardType(platform::ui::KeyboardType::url)
        .autocapitalization(platform::ui::TextAutocapitalizationType::none)
        .autocorrectionDisabled()
        .background(Color::clear())
        .attribute("padding.horizontal", "12");
    auto entry = placeholderStyle(std::move(field), text.get().empty(),
                                  localized("ENTER_A_URL_PLACEHOLDER", "Add another URL textfield placeholder"), font,
                                  Accessibility::veltraneGray());
    // Any stored refusal keeps the border red until a later add clears or replaces it; typing
    // alone does not.
    entry.border(failure.get() ? Color::systemRed() : Accessibility::veltraneGray(), 1).cornerRadius(4).attribute("minHeight", "38");

    std::vector<Node> entries;
    for (const auto type : kManagedURLEditorOrder) {
        entries.push_back(
            AddURLActionButton{managedURLs, type, text.binding(), failure.binding(), confirming.binding()}.body());
    }
    const bool done = confirming.get();
    // While confirming is true, for two seconds after an add, the icon is a green checkmark;
    // otherwise it is a grey plus.
    auto icon = Node::systemImage(done ? "checkmark.circle" : "plus.circle");
    icon.frame(32, 32)
        .font(platform::ui::Font::systemFont(16))
        .foregroundColor(done ? Color::systemGreen() : Accessibility::veltraneGray())
        .attribute("weight", done ? "light" : "thin");
    auto menu = Node::menu(std::move(icon), {Node::section(std::move(entries))});
    menu.accessibilityIdentifier("managedURLs.add");

    std::vector<Node> line;
    line.push_back(std::move(entry));
    line.push_back(std::move(menu));
    std::vector<Node> rows;
    rows.push_back(Node::spacer(10));
    rows.push_back(std::move(label));
    rows.push_back(Node::spacer(10));
    rows.push_back(Node::hstack(std::move(line)));
    // The reason line exists only while an error is stored, so a refusal adds one line to the row.
    if (const auto shown = failure.get()) {
        auto message = Node::text(localizedReason(*shown));
        message.font(font).foregroundColor(Color::systemRed()).accessibilityIdentifier("managedURLs.error");
        rows.push_back(std::move(message));
    }
    auto end = Node::spacer(10);
    end.frame(std::nullopt, 22);
    rows.push_back(std::move(end));

    auto stack = Node::vstack(std::move(rows), HorizontalAlignment::leading);
    stack.background(Color::systemBackground())
        .padding(EdgeInsets{0, 16, 0, 16})
        .attribute("listRowInsets", "0")
        .attribute("listSectionSeparator", "hidden");
    return stack;
}

Node AddURLActionButton::body() const {
    return Node::button(Node::label(localizedTitle(managedURLType), "link"),
                        [entry = *this, screen = renderingScreen()] { entry.add(screen); });
}

void AddURLActionButton::add(const std::weak_ptr<platform::ui::ViewController>& screen) const {
    // The edit lambda below takes this copy by reference, which holds only because
    // keepManagedURLsEdit runs the edit before it returns.
    const auto text = managedURL.get();
    // The limit comes first: a full list says so whatever was typed.
    if (hasReachedLimit(managedURLType)) return error.set(ManagedURLInputError::reachedLimit);
    if (!isValidURL(text)) return error.set(ManagedURLInputError::invalidInput);
    // Each failed check returns after setting the error, leaving the text, keyboard and checkmark
    // as they were.
    if (isExisting(managedURLType, text)) return error.set(ManagedURLInputError::alreadyExist);

    // The keyboard goes away only once the three checks have passed.
    if (auto responder = platform::ui::View::currentFirstResponder()) responder->resignFirstResponder();
    std::optional<ManagedURLInputError> refused;
    // With no rules nothing is stored, and the steps below still run with no refusal.
    if (managedURLs) {
        const auto type = managedURLType;
        const auto kept = keepManagedURLsEdit(
            *managedURLs, [&text, type](RuntimeManagedURLs& rules) { return rules.add(text, type); }, screen);
        if (!kept) {
            // A WriteError means the device refused the write, which tellNotKept has already shown
            // on the screen.
            const auto* own = std::get_if<ManagedURLInputError>(&kept.error());
            // Not kept (said on the screen): the text stays for another try.
            if (!own) return error.set(std::nullopt);
            // The rules' own refusal came from the copy, before anything was stored, and still
            // leads to the field clearing below.
            refused = *own;
        }
    }
    error.set(refused);
    managedURL.set("");
    updateAddEventState();
}

void AddURLActionButton::updateAddEventState() const {
    addEventState.set(true);
    // Each add schedules its own reset: with adds at t=0 and t=1 s, the first reset at t=2 s
    // clears the checkmark the second add showed, one second early.
    platform::MainQueue::asyncAfter(ManagedURLsListAddURLRow::kConfirmationSeconds,
                                    [confirming = addEventState] { confirming.set(false); });
}

} // namespace vellicor
