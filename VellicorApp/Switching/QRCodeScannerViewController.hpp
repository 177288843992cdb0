#pragma once

#include "VellicorApp/Switching/QRCodeScannerView.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vellicor {

class QRCodeScannerViewController;

/// Told how a scan ended; the site form implements it.
class QRCodeScannerViewControllerDelegate {
public:
    virtual ~QRCodeScannerViewControllerDelegate() = default;
    virtual void qrCodeScannerDidFailToScan(QRCodeScannerViewController& viewController,
                                            const std::optional<platform::Error>& error) = 0;
    virtual void qrCodeScannerDidFinishScanningWithCode(QRCodeScannerViewController& viewController,
                                                        const std::string& value) = 0;
};

/// The camera screen the site form's scan button opens (a segue of the
/// storyboard "YarrowinCommunityList"): a title, the scanner view, an error
/// label and a close button. A code read closes the screen and hands its
/// text, once, to the delegate; a failure to set the camera up shows its
/// reason and leaves the screen open. Main thread only.
class QRCodeScannerViewController : public platform::ui::ViewController, public QRCodeScannerViewDelegate {
public:
    static constexpr const char* kIdentifier = "QRCodeScannerViewController";

    static std::shared_ptr<QRCodeScannerViewController> makeStoryboardContent();

    /// Held weakly; set by the form as the segue opens the screen.
    std::shared_ptr<QRCodeScannerViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QRCodeScannerViewControllerDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<platform::ui::Label> qrCodeScannerTitle() const { return qrCodeScannerTitle_.lock(); }
    std::shared_ptr<QRCodeScannerView> qrCodeScannerView() const { return qrCodeScannerView_.lock(); }
    std::shared_ptr<platform::ui::Label> errorLabel() const { return errorLabel_.lock(); }

    void loadView() override;
    /// Sets the camera up and starts it.
    void viewDidLoad() override;
    /// The close button: closes the screen, telling no one.
    void closeButtonTapped();

    void qrCodeScanDidSucceededWithCode(const std::string& code) override;
    void qrCodeScanDidFail(const std::optional<platform::Error>& error) override;

    std::string typeName() const override { return "QRCodeScannerViewController"; }

protected:
    QRCodeScannerViewController() = default;

private:
    /// Connects the scanner view: it reports to this screen.
    void setQRCodeScannerView(const std::shared_ptr<QRCodeScannerView>& view);

    std::weak_ptr<QRCodeScannerViewControllerDelegate> delegate_;
    std::weak_ptr<platform::ui::Label> qrCodeScannerTitle_;
    std::weak_ptr<QRCodeScannerView> qrCodeScannerView_;
    std::weak_ptr<platform::ui::Label> errorLabel_;
};

} // namespace vellicor
