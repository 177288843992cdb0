#pragma once

#include "VellicorApp/Core/LaunchActionable.hpp"
#include "VellicorApp/Switching/YarrowinPresenter.hpp"

#include "Platform/UI/ViewController.hpp"

#include <memory>

namespace vellicor {

/// The preview edition's launch action that opens the site form over the
/// screen on top of the active window (closing a site picker shown there
/// first) and, when the user chose a site other than the current one, runs
/// the start-up chain again so that its switch step switches. Needs no web
/// app. In the normal edition it completes at once, refused. Its completion
/// is shown once the picker was shown and closed, refused for now when the
/// picker could not be shown (it stays queued), refused without a window; it
/// comes on every road but one: an action released while a picker on top is
/// being closed presents nothing and never completes.
/// Main thread only.
class YarrowinCommunitySwitchAction : public LaunchActionable,
                                      public std::enable_shared_from_this<YarrowinCommunitySwitchAction> {
public:
    static std::shared_ptr<YarrowinCommunitySwitchAction> create();

    bool requiresWebAppBootstrap() const override { return false; }
    void execute(Completion completion) override;

    /// The presenter of the form shown last; kept after it closes.
    const std::shared_ptr<YarrowinPresenter>& yarrowinPresenter() const { return yarrowinPresenter_; }

private:
    YarrowinCommunitySwitchAction() = default;
    void presentForm(const std::shared_ptr<platform::ui::ViewController>& top, YarrowinAppType type,
                     Completion completion);

    std::shared_ptr<YarrowinPresenter> yarrowinPresenter_;
};

} // namespace vellicor
