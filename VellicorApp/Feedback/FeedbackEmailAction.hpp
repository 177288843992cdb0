#pragma once

#include "VellicorApp/Core/LaunchActionable.hpp"

#include <memory>

namespace vellicor {

/// The launch action of the event-log shortcut: opens the feedback screens
/// over whatever the app shows, once the web app has loaded. It leaves a mail
/// screen or the feedback screens already on top alone. Main thread only.
class FeedbackEmailAction : public LaunchActionable {
public:
    static std::shared_ptr<FeedbackEmailAction> create() { return std::make_shared<FeedbackEmailAction>(); }

    bool requiresWebAppBootstrap() const override { return true; }
    /// Calls the completion once on every road: shown once the screens are
    /// shown or when they or a mail screen are on top already, refused for
    /// now when their presentation was refused (it stays queued), refused
    /// without a window to show them in.
    void execute(Completion completion) override;
};

} // namespace vellicor
