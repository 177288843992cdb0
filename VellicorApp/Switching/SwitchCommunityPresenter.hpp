#pragma once

#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vellicor {

/// Shows the normal edition's site picker (production, sandbox and added
/// sites) full screen over a screen and turns its outcome into one
/// completion: no error for a confirmed choice, the cancellation error
/// (domain "SELECTION_CANCELED", code 3072) for a cancel. A presentation the
/// platform refuses completes with an error of kPresentationDomain naming
/// the refusal. The picker holds the presenter weakly; its owner (the
/// sandbox switch action) keeps it. Main thread only.
class SwitchCommunityPresenter : public CommunitySwitchViewControllerDelegate,
                                 public std::enable_shared_from_this<SwitchCommunityPresenter> {
public:
    using Completion = std::function<void(const std::optional<platform::Error>& error)>;

    /// The domain of a refused presentation; the code is the refusal's.
    static constexpr const char* kPresentationDomain = "SwitchCommunityPresenter.presentation";

    /// Over `presentingViewController`, held weakly.
    static std::shared_ptr<SwitchCommunityPresenter> create(
        const std::shared_ptr<platform::ui::ViewController>& presentingViewController);

    /// Keeps the completion (replacing one kept before), brings the SDK's
    /// main window forward when its sign-in window is the active one and the
    /// presenting screen is not the sign-in screen, and presents a new picker
    /// from the storyboard "SwitchCommunity" full screen over the screen on top.
    void present(bool animated, Completion completion);

    void didFinishSelection(platform::ui::ViewController& viewController, bool shouldSwitch) override;
    void didDismissWithCancel(platform::ui::ViewController& viewController) override;

private:
    explicit SwitchCommunityPresenter(const std::shared_ptr<platform::ui::ViewController>& presentingViewController)
        : presentingViewController_(presentingViewController) {}

    std::weak_ptr<platform::ui::ViewController> presentingViewController_;
    Completion completionCallBack_;
};

} // namespace vellicor
