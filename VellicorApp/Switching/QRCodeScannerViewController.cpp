/*
 * Builds and runs the code-scanning screen. loadView creates the views in code, keeps weak
 * references to the title, scanner and error label, and makes this controller the scanner's
 * delegate. viewDidLoad then starts the camera through setup(). The scanner's two callbacks are
 * passed on to this screen's delegate: a code also closes the screen, while a failure also fills
 * the error label and leaves the screen open. The fields hold the views weakly, so the views live
 * only as long as the root view keeps them as subviews.
 */
#include "VellicorApp/Switching/QRCodeScannerViewController.hpp"

#include "VellicorApp/Core/Localization.hpp"

#include "Platform/UI/Geometry.hpp"

namespace vellicor {

using namespace platform::ui;

std::shared_ptr<QRCodeScannerViewController> QRCodeScannerViewController::makeStoryboardContent() {
    return makeController<QRCodeScannerViewController>();
}

// The storyboard's scene: the title over the camera, the error label under
// it (hidden until a failure) and a close button.
void QRCodeScannerViewController::loadView() {
    // The root covers the whole screen on a black background.
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->backgroundColor = Color::black();

    auto title = Label::create();
    title->accessibilityIdentifier = "QRCodeScanner.title";
    title->textColor = Color::white();
    title->text = localized("SCAN_QR_CODE", "Title of the screen that scans a community's QR code.");
    // A square as wide as the screen, 120 points from the top.
    auto scanner = QRCodeScannerView::create(Rect{{0, 120}, {kScreenSize.width, kScreenSize.width}});
    scanner->accessibilityIdentifier = "QRCodeScanner.camera";
    auto error = Label::create();
    error->accessibilityIdentifier = "QRCodeScanner.error";
    error->textColor = Color::systemRed();
    error->numberOfLines = 0;
    // Stays hidden until qrCodeScanDidFail fills it.
    error->isHidden = true;
    auto close = Button::create(Button::ButtonType::close);
    close->accessibilityIdentifier = "QRCodeScanner.close";
    close->accessibilityLabel = "Close";
    // The button's action holds the controller weakly, so the view tree does not keep the screen
    // alive.
    std::weak_ptr<QRCodeScannerViewController> weakSelf =
        std::static_pointer_cast<QRCodeScannerViewController>(shared_from_this());
    close->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (const auto self = weakSelf.lock()) self->closeButtonTapped();
    });

    for (const auto& view : {std::static_pointer_cast<View>(title), std::static_pointer_cast<View>(scanner),
                             std::static_pointer_cast<View>(error), std::static_pointer_cast<View>(close)}) {
        root->addSubview(view);
    }
    qrCodeScannerTitle_ = title;
    errorLabel_ = error;
    // Also makes this controller the scanner's delegate; this relies on shared_from_this, so the
    // controller must already be owned by a shared pointer.
    setQRCodeScannerView(scanner);
    setView(root);
}

void QRCodeScannerViewController::setQRCodeScannerView(const std::shared_ptr<QRCodeScannerView>& view) {
    qrCodeScannerView_ = view;
    if (view) view->setDelegate(std::static_pointer_cast<QRCodeScannerViewController>(shared_from_this()));
}

void QRCodeScannerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // If the scanner view is gone, nothing starts and nothing is reported.
    if (const auto scanner = qrCodeScannerView()) scanner->setup();
}

void QRCodeScannerViewController::closeButtonTapped() { dismiss(true); }

void QRCodeScannerViewController::qrCodeScanDidSucceededWithCode(const std::string& code) {
    // The session has stopped: this is the one code the screen reports.
    const auto keep = shared_from_this();
    dismiss(true);
    if (const auto target = delegate()) target->qrCodeScannerDidFinishScanningWithCode(*this, code);
}

void QRCodeScannerViewController::qrCodeScanDidFail(const std::optional<platform::Error>& error) {
    std::string text;
    // No error means the session refused the camera or the reader, so the generic message is
    // shown.
    if (!error) {
        text = localized("QR_CODE_SCAN_FAILED", "Generic error message for QR code scan failure.");
    } else if (const auto reason = error->userInfo.find("NSLocalizedFailureReason");
               reason != error->userInfo.end() && reason->is_string()) {
        text = reason->get<std::string>();
    } else {
        text = error->localizedDescription();
    }
    if (const auto label = errorLabel()) {
        label->text = std::move(text);
        label->isHidden = false;
    }
    // The delegate is told even when the error label no longer exists.
    if (const auto target = delegate()) target->qrCodeScannerDidFailToScan(*this, error);
}

} // namespace vellicor
