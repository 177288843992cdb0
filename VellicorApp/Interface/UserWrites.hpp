#pragma once

#include "VellicorApp/Core/WriteResult.hpp"

#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/ViewController.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vellicor {

/// Every road where a user's action writes to the device. A road writes
/// through a store whose write returns a WriteResult (a choice kept in the
/// defaults is written off the main thread and answers later:
/// KeyValueStore::keepObject), shows what it wrote only once the device has
/// kept it, and when the device refuses it (a full or read-only disk) says
/// so with tellNotKept on the screen that made it, leaving what the user
/// typed or chose there for another try. kUserWrites lists them all, and a
/// test drives each one on a refusing disk; a new road takes its place in
/// both.
enum class UserWrite {
    /// The URL-rule editor: a URL added, moved or deleted, the default behaviour.
    urlRules,
    /// Save in the site picker's add-site form: the list of added sites.
    addedSite,
    /// The site a picker commits, with the push provisioning entry its label
    /// names: Done in the normal edition's picker (from the developer menu or
    /// the sandbox shortcut), Continue in the preview edition's site form.
    chosenSite,
    /// Agree on the licence.
    licence,
    /// Show or Hide Login Bar in the developer menu.
    loginBar,
    /// Enable or Disable the marketing debug logging in the developer menu.
    marketingDebugLogging,
    /// Send or Save of the feedback mail (the outbox, the drafts).
    feedbackMail,
    /// Send or Save of the URL rules' export mail.
    rulesExportMail,
    /// A sign-in: the account the SDK stores. The user stays signed in for
    /// the run; what the device could not keep is the next launch's sign-in.
    signIn,
};

inline constexpr std::array kUserWrites{UserWrite::urlRules,         UserWrite::addedSite,
                                        UserWrite::chosenSite,       UserWrite::licence,
                                        UserWrite::loginBar,         UserWrite::marketingDebugLogging,
                                        UserWrite::feedbackMail,     UserWrite::rulesExportMail,
                                        UserWrite::signIn};

/// What the road writes, for log lines ("the URL rules").
std::string_view description(UserWrite road);
/// The app's words for a write of the road that the device did not keep.
std::string notKeptMessage(UserWrite road);

/// Tells the user, on `screen`, that what the road wrote was not kept: an
/// alert titled with the road's message, with OK, over what the screen's
/// tree shows on top (in a gate's window as the gate's own screen: the
/// licence), and a warning in the log with the cause. A screen that is gone,
/// or an alert that cannot be shown, is logged at error level. `completion`
/// (if any) hears the presentation's outcome, once. Main thread only.
void tellNotKept(UserWrite road, const WriteError& error, const std::shared_ptr<platform::ui::ViewController>& screen,
                 std::function<void(platform::ui::PresentationResult)> completion = {});

/// The screen a declarative view is being rendered on (its hosting
/// controller), held weakly, for the view's actions to tell on; none outside
/// a rendering.
std::weak_ptr<platform::ui::ViewController> renderingScreen();

} // namespace vellicor
