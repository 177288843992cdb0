#pragma once

#include "VellicorApp/Switching/ManagedURLsMailViewController.hpp"

#include "Platform/UI/Declarative.hpp"

namespace vellicor {

/// The editor's last row: a button that opens the mail screen, full screen,
/// with the running rules written out, or an alert when the device cannot
/// send mail. The mail is built anew on each tap. A mail that was neither
/// sent nor saved is said on the editor once the mail screen has gone.
struct ManagedURLsExportButtonView {
    platform::ui::Node body() const;

    // The row's state, kept across renderings of the editor.
    platform::ui::State<ManagedURLsMailResult> result() const;
    platform::ui::State<bool> shouldNotifyFailure() const;
    platform::ui::State<bool> canSendMail() const;
};

} // namespace vellicor
