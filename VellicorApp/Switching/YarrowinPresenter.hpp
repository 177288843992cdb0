#pragma once

#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vellicor {

/// Shows the preview edition's site form in a navigation controller over a
/// screen and turns the form's outcome into one completion: no error for a
/// selection, the cancellation error (domain "SELECTION_CANCELED", code
/// 3072) for a cancel. A presentation the platform refuses completes with
/// an error naming the refusal. The form holds the presenter weakly; its
/// owner (the switch action) keeps it. Main thread only.
class YarrowinPresenter : public CommunitySwitchViewControllerDelegate,
                          public std::enable_shared_from_this<YarrowinPresenter> {
public:
    using Completion = std::function<void(const std::optional<platform::Error>& error)>;

    static constexpr const char* kCancelDomain = "SELECTION_CANCELED";
    static constexpr long kCancelCode = 3072;
    /// The domain of a refused presentation; the code is the refusal's.
    static constexpr const char* kPresentationDomain = "YarrowinPresenter.presentation";

    /// Over `presentingViewController`, held weakly.
    static std::shared_ptr<YarrowinPresenter> create(const std::shared_ptr<platform::ui::ViewController>& presentingViewController,
                                                     YarrowinAppType yarrowinAppType);

    /// Keeps the completion (replacing one kept before), brings the SDK's
    /// main window forward when its sign-in window is the active one and the
    /// presenting screen is not the sign-in screen, sets every navigation
    /// bar made from now on to a bold 24-point large title, and presents the
    /// form full screen over the screen on top.
    void present(bool animated, Completion completion);

    void didFinishSelection(platform::ui::ViewController& viewController, bool shouldSwitch) override;
    void didDismissWithCancel(platform::ui::ViewController& viewController) override;

    /// The error of a cancelled picker.
    static platform::Error selectionCanceledError();

private:
    YarrowinPresenter(const std::shared_ptr<platform::ui::ViewController>& presentingViewController,
                      YarrowinAppType yarrowinAppType)
        : presentingViewController_(presentingViewController), yarrowinAppType_(yarrowinAppType) {}

    std::weak_ptr<platform::ui::ViewController> presentingViewController_;
    YarrowinAppType yarrowinAppType_;
    Completion completionCallBack_;
};

} // namespace vellicor
