#pragma once

#include "Platform/Foundation/Error.hpp"
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "Platform/System/Camera/AVCaptureSession.hpp"
#include "Platform/System/Camera/AVCaptureVideoPreviewLayer.hpp"
#include "Platform/UI/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vellicor {

/// Told what the scanner view found.
class QRCodeScannerViewDelegate {
public:
    virtual ~QRCodeScannerViewDelegate() = default;
    /// Setting the camera up failed: with the error of opening the camera, or
    /// none when the session refused the camera or the code reader.
    virtual void qrCodeScanDidFail(const std::optional<platform::Error>& error) = 0;
    /// The text of the first code read, as read.
    virtual void qrCodeScanDidSucceededWithCode(const std::string& code) = 0;
};

/// The camera's view for reading a code: its layer is the camera's preview;
/// it runs a capture session with a code reader for QR, EAN-8, EAN-13 and
/// PDF417 codes and reports the first code's text, or a failure to set up,
/// to its delegate. It knows nothing of what the text means. Main thread
/// only; the reader's deliveries arrive on the main queue.
class QRCodeScannerView : public platform::ui::View,
                          public platform::system::AVCaptureMetadataOutputObjectsDelegate {
public:
    static std::shared_ptr<QRCodeScannerView> create(platform::ui::Rect frame = {});

    /// Held weakly.
    std::shared_ptr<QRCodeScannerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QRCodeScannerViewDelegate>& delegate) { delegate_ = delegate; }

    /// Made empty with the view; runs from the end of setup() until the first
    /// delivery of recognised objects.
    const std::shared_ptr<platform::system::AVCaptureSession>& captureSession() const { return captureSession_; }
    /// The view's backing layer: the camera preview.
    platform::system::AVCaptureVideoPreviewLayer& previewLayer() { return previewLayer_; }

    /// Adds the camera and a code reader to the session and starts it. Without
    /// a camera it returns at once and reports nothing; a camera that cannot
    /// be opened is reported with its error, a session that refuses the
    /// camera or the reader with none.
    void setup();

    /// The first delivery while the session runs stops it and reports its
    /// first object's text when that is a code with text, nothing otherwise.
    /// Deliveries once the session has stopped (frames read before it
    /// stopped) are dropped: one report per scan.
    void metadataOutput(platform::system::AVCaptureMetadataOutput& output,
                        const std::vector<std::shared_ptr<platform::system::AVMetadataObject>>& objects) override;

    std::string typeName() const override { return "QRCodeScannerView"; }
    /// "running" while the session runs, then the view's parts.
    void describeState(std::vector<std::string>& parts) const override;

protected:
    explicit QRCodeScannerView(platform::ui::Rect frame);

private:
    std::weak_ptr<QRCodeScannerViewDelegate> delegate_;
    std::shared_ptr<platform::system::AVCaptureSession> captureSession_;
    platform::system::AVCaptureVideoPreviewLayer previewLayer_;
};

} // namespace vellicor
