#pragma once

#include "VellicorApp/Community/ManagedURLs.hpp"
#include "VellicorApp/Instrumentation/MailModel.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vellicor {

/// How the last export mail ended: the mail screen's result, or its error.
using ManagedURLsMailResult = std::optional<std::variant<platform::system::MFMailComposeResult, platform::Error>>;

/// The export mail's text: the default behaviour's title and the four lists,
/// each under its fixed heading, patterns joined with ", \n". Without rules
/// the title and the lists are empty.
std::string managedURLsExportBody(const ManagedURLs* rules);
/// The export mail of the running app's rules: one empty To address, the
/// fixed subject and the body above.
MailModel managedURLsExportMail();

/// The mail screen filled with the export mail, shown inside a declarative
/// screen. Its coordinator keeps how the screen ended in `result` and closes
/// the presentation around it; a mail that failed (neither sent nor saved:
/// a full disk, say) is then said on `screen`, the editor (tellNotKept).
class ManagedURLsMailViewController : public platform::ui::ViewControllerRepresentable {
public:
    /// Told when the mail screen closes; created only with both connections.
    class Coordinator : public platform::system::MFMailComposeViewControllerDelegate {
    public:
        Coordinator(std::function<void()> presentation, platform::ui::Binding<ManagedURLsMailResult> result,
                    std::weak_ptr<platform::ui::ViewController> screen = {})
            : presentation_(std::move(presentation)), result_(std::move(result)), screen_(std::move(screen)) {}

        void mailComposeControllerDidFinish(platform::system::MFMailComposeViewController& controller,
                                            platform::system::MFMailComposeResult result,
                                            const std::optional<platform::Error>& error) override;
        void setPresentation(std::function<void()> presentation) { presentation_ = std::move(presentation); }

    private:
        std::function<void()> presentation_;
        platform::ui::Binding<ManagedURLsMailResult> result_;
        std::weak_ptr<platform::ui::ViewController> screen_;
    };

    explicit ManagedURLsMailViewController(platform::ui::Binding<ManagedURLsMailResult> result,
                                           std::weak_ptr<platform::ui::ViewController> screen = {})
        : result_(std::move(result)), screen_(std::move(screen)) {}

    std::shared_ptr<void> makeCoordinator() override;
    /// A mail screen presented over the current context, filled in from
    /// managedURLsExportMail() (plain text), with the coordinator as its
    /// delegate.
    std::shared_ptr<platform::ui::ViewController> makeViewController(const Context& context) override;
    std::string typeName() const override { return "ManagedURLsMailViewController"; }

private:
    platform::ui::Binding<ManagedURLsMailResult> result_;
    /// Where a failed mail is said: the screen the export button is on.
    std::weak_ptr<platform::ui::ViewController> screen_;
};

} // namespace vellicor
