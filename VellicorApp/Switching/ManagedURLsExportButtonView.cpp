/*
 * Builds the export button row and the state behind its two presentations. Three states keyed
 * under "managedURLs.export" hold the mail result, the alert flag and the composer flag. A tap
 * raises the composer flag when the device can send mail and the alert flag otherwise. Those flags
 * drive a full-screen cover and an alert through their bindings. The cover's content closure makes
 * a new ManagedURLsMailViewController, giving it the result binding and the screen rendering the
 * editor.
 */
#include "VellicorApp/Switching/ManagedURLsExportButtonView.hpp"

#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Switching/BrandFont.hpp"

#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"

#include <memory>

namespace vellicor {

using platform::ui::Color;
using platform::ui::Node;

platform::ui::State<ManagedURLsMailResult> ManagedURLsExportButtonView::result() const {
    // Starts with no result: no mail has been finished yet.
    return platform::ui::useState<ManagedURLsMailResult>("managedURLs.export.result", std::nullopt);
}

platform::ui::State<bool> ManagedURLsExportButtonView::shouldNotifyFailure() const {
    return platform::ui::useState("managedURLs.export.failure", false);
}

platform::ui::State<bool> ManagedURLsExportButtonView::canSendMail() const {
    return platform::ui::useState("managedURLs.export.composer", false);
}

namespace {

/// The button's action: the composer when the device sends mail, else the
/// alert. Both flags are false whenever the button can be tapped.
void exportTapped(const platform::ui::State<bool>& failure, const platform::ui::State<bool>& composer) {
    const auto& flag = platform::system::MFMailComposeViewController::canSendMail() ? composer : failure;
    // Flipping acts as setting true, since the flag is false whenever the button can be tapped.
    flag.set(!flag.get());
}

} // namespace

Node ManagedURLsExportButtonView::body() const {
    // Read here, while the editor renders, so the action flips the same states.
    const auto mailResult = result();
    const auto failure = shouldNotifyFailure();
    const auto composer = canSendMail();

    auto button = Node::button(localized("EXPORT_URLS", "Export URLs"),
                               [failure, composer] { exportTapped(failure, composer); });
    button.font(brandFont("VeltraneSans-Bold", 16))
        .foregroundColor(Color::white())
        .padding()
        .frame(std::nullopt, 44)
        .background(platform::veltrane::veltraneBlueColor())
        .cornerRadius(4)
        .accessibilityIdentifier("managedURLs.export")
        .fullScreenCover(composer.binding(),
                         [resultBinding = mailResult.binding(), screen = renderingScreen()] {
                             // Each call of this closure makes a fresh controller; the binding and
                             // screen were captured when body ran.
                             return Node::representable(
                                 std::make_shared<ManagedURLsMailViewController>(resultBinding, screen));
                         })
        .alert(localized("EMAIL_NOT_ENABLED", "Email not configured"), failure.binding());

    auto row = Node::hstack({Node::spacer(), std::move(button), Node::spacer()});
    auto stack = Node::vstack({std::move(row), Node::spacer(20)});
    auto section = Node::section({std::move(stack)});
    section.attribute("listRowSeparator", "hidden");
    return section;
}

} // namespace vellicor
