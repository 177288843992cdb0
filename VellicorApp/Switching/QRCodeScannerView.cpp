#include "VellicorApp/Switching/QRCodeScannerView.hpp"

#include "Platform/System/Camera/AVCaptureDevice.hpp"

namespace vellicor {

using namespace platform::system;

std::shared_ptr<QRCodeScannerView> QRCodeScannerView::create(platform::ui::Rect frame) {
    return platform::ui::makeView<QRCodeScannerView>(frame);
}

QRCodeScannerView::QRCodeScannerView(platform::ui::Rect frame)
    : View(frame), captureSession_(AVCaptureSession::create()) {}

void QRCodeScannerView::setup() {
    // A device without a camera shows an empty preview and says nothing.
    const auto device = AVCaptureDevice::defaultDevice(AVMediaType::video);
    if (!device) return;
    auto input = AVCaptureDeviceInput::create(device);
    if (!input) {
        if (const auto target = delegate()) target->qrCodeScanDidFail(input.error());
        return;
    }
    const auto output = AVCaptureMetadataOutput::create();
    if (!captureSession_->canAddInput(*input) || !captureSession_->canAddOutput(output)) {
        if (const auto target = delegate()) target->qrCodeScanDidFail(std::nullopt);
        return;
    }
    captureSession_->addInput(*input);
    captureSession_->addOutput(output);
    // Deliveries on the main queue; the output holds this view weakly.
    output->setMetadataObjectsDelegate(std::static_pointer_cast<QRCodeScannerView>(shared_from_this()), nullptr);
    // The types are available only once the output belongs to the session.
    output->setMetadataObjectTypes({AVMetadataObjectTypes::qr, AVMetadataObjectTypes::ean8,
                                    AVMetadataObjectTypes::ean13, AVMetadataObjectTypes::pdf417});
    previewLayer_.session = captureSession_;
    previewLayer_.videoGravity = AVLayerVideoGravity::resizeAspectFill;
    captureSession_->startRunning();
}

void QRCodeScannerView::metadataOutput(AVCaptureMetadataOutput& /*output*/,
                                       const std::vector<std::shared_ptr<AVMetadataObject>>& objects) {
    // One scan, one report: the first delivery stops the session, and those
    // read before it stopped but delivered after are dropped.
    if (!captureSession_->isRunning()) return;
    captureSession_->stopRunning();
    if (objects.empty()) return;
    // Only the first object counts, even when a later one is a code.
    const auto* code = dynamic_cast<const AVMetadataMachineReadableCodeObject*>(objects.front().get());
    if (!code || !code->stringValue()) return;
    if (const auto target = delegate()) target->qrCodeScanDidSucceededWithCode(*code->stringValue());
}

void QRCodeScannerView::describeState(std::vector<std::string>& parts) const {
    if (captureSession_->isRunning()) parts.push_back("running");
    View::describeState(parts);
}

} // namespace vellicor
