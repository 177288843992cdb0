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
    /// Calls the completion once on every road: with true once the screens
    /// are shown or when nothing is to be done, with false when their
    /// presentation was refused.
    void execute(Completion completion) override;
};

} // namespace vellicor
