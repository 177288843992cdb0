#pragma once

#include "Platform/Foundation/Url.hpp"
#include "Platform/UI/Geometry.hpp"
#include "Platform/UI/PreviewController.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>

namespace vellicor {

/// Shows one local file in the system's file preview, from which the user can
/// share it, and reports when the preview has gone. Main thread.
class FileShareSheetPresenter : public platform::ui::PreviewControllerDataSource,
                                public platform::ui::PreviewControllerDelegate,
                                public std::enable_shared_from_this<FileShareSheetPresenter> {
public:
    /// The preview's data source and delegate are this presenter. The
    /// presenting screen is held weakly.
    static std::shared_ptr<FileShareSheetPresenter> create(platform::Url previewItem,
                                                           const std::shared_ptr<platform::ui::ViewController>& presentingViewController);

    /// The preview comes over whatever is on top of the presenting screen (a
    /// preview or an alert shown already; one still coming in is waited for:
    /// platform::ui::presentOnTop). `completion` runs once: with true when
    /// the preview has been dismissed, with false when it could not be shown
    /// (the screen is gone, its view is in no window, or the presentation
    /// was refused). `sourceRect` is not used by the modal presentation.
    void present(platform::ui::Rect sourceRect, bool animated, std::function<void(bool)> completion);

    const std::shared_ptr<platform::ui::PreviewController>& previewController() const { return previewController_; }
    const platform::Url& previewItem() const { return previewItem_; }

    long numberOfPreviewItems(platform::ui::PreviewController& controller) override;
    platform::Url previewItemAt(platform::ui::PreviewController& controller, long index) override;
    void previewControllerDidDismiss(platform::ui::PreviewController& controller) override;

private:
    FileShareSheetPresenter(platform::Url previewItem,
                            const std::shared_ptr<platform::ui::ViewController>& presentingViewController);

    std::shared_ptr<platform::ui::PreviewController> previewController_;
    platform::Url previewItem_;
    std::weak_ptr<platform::ui::ViewController> presentingViewController_;
    void finish(bool dismissed);

    std::function<void(bool)> completionHandler_;
};

} // namespace vellicor
