/*
 * Tests the scanner screen loaded from the storyboard: its title, its scanner view wired to the
 * screen as delegate, its running camera session, and what it passes to its own delegate. Frames
 * reach the screen through the shared fake Camera, and RecordingScannerDelegate keeps every value
 * and failure in order. A code dismisses the screen and is passed on once. A failure shows its
 * text in the error label and leaves the screen presented. The close button dismisses the screen
 * without telling the delegate anything.
 */
#include "VellicorApp/Switching/QRCodeScannerViewController.hpp"

#include "Platform/System/Camera/AVCaptureDevice.hpp"
#include "Platform/System/Camera/Camera.hpp"
#include "tests/Switching/SiteFormTestSupport.hpp"
#include "tests/support/CameraFrames.hpp"

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

/// Records what the scanner screen tells its delegate.
class RecordingScannerDelegate : public QRCodeScannerViewControllerDelegate {
public:
    void qrCodeScannerDidFailToScan(QRCodeScannerViewController&, const std::optional<platform::Error>& error) override {
        failures.push_back(error);
    }
    void qrCodeScannerDidFinishScanningWithCode(QRCodeScannerViewController&, const std::string& value) override {
        values.push_back(value);
    }
    std::vector<std::optional<platform::Error>> failures;
    std::vector<std::string> values;
};

class QRCodeScannerViewControllerTest : public switchingtest::SiteFormTest {
protected:
    /// The scanner screen over the root, loaded (its camera set up).
    std::shared_ptr<QRCodeScannerViewController> showScanner() {
        // The screen is instantiated from the pre-sale storyboard by its identifier and presented
        // over the root without animation. The pump lets it load, which is when its camera is set
        // up.
        scanner = std::dynamic_pointer_cast<QRCodeScannerViewController>(
            platform::ui::Storyboard::named(YarrowinPreSaleViewController::kStoryboardName)
                ->instantiateViewController(QRCodeScannerViewController::kIdentifier));
        scanner->setDelegate(delegate);
        root->present(scanner, false);
        testsupport::pump();
        return scanner;
    }

    std::shared_ptr<RecordingScannerDelegate> delegate = std::make_shared<RecordingScannerDelegate>();
    std::shared_ptr<QRCodeScannerViewController> scanner;
};

TEST_F(QRCodeScannerViewControllerTest, ACodeClosesTheScreenAndIsHandedOnOnce) {
    showScanner();
    EXPECT_EQ(scanner->qrCodeScannerTitle()->text, "Scan QR Code");
    EXPECT_EQ(scanner->qrCodeScannerView()->delegate().get(), scanner.get());
    ASSERT_TRUE(scanner->qrCodeScannerView()->captureSession()->isRunning());
    // A second code in view right after the first is read too, but only the
    // first is handed on. (It comes once the first is read: a frame that
    // still waits for the reader gives way to a newer one.)
    platform::system::Camera::shared().show(
        cameratest::codeFrame(ZXing::BarcodeFormat::QRCode, "https://community.example.test/s/"));
    // Waiting for the reader threads to take the first frame keeps the second frame from replacing
    // the first while it is still queued.
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    platform::system::Camera::shared().show(
        cameratest::codeFrame(ZXing::BarcodeFormat::QRCode, "https://second.example.test/s/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate->values.empty(); }));
    // Lets the reading of the second code run to its end, then moves the clock on by one so the
    // dismissal finishes before the checks.
    testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
    testsupport::advance(1);
    EXPECT_EQ(delegate->values, std::vector<std::string>{"https://community.example.test/s/"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(scanner->errorLabel()->isHidden);
}

TEST_F(QRCodeScannerViewControllerTest, AFailureShowsItsReasonOrDescriptionAndLeavesTheScreenOpen) {
    struct Case {
        const char* name;
        std::optional<platform::Error> error;
        std::string shown;
    };
    // The label text is chosen in this order: the failure reason when it is text, otherwise the
    // localized description, otherwise a fixed message when there is no error object. The reason 7
    // is not text, so "Cannot Record" is shown.
    const Case cases[] = {
        {"a failure reason wins over the description",
         platform::Error("AVFoundationErrorDomain", -11814,
                         {{"NSLocalizedDescription", "Cannot Record"}, {"NSLocalizedFailureReason", "In use."}}),
         "In use."},
        {"a reason that is no text: the description",
         platform::Error("AVFoundationErrorDomain", -11814,
                         {{"NSLocalizedDescription", "Cannot Record"}, {"NSLocalizedFailureReason", 7}}),
         "Cannot Record"},
        {"no error object", std::nullopt, "The QR code could not be scanned."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same delegate, so its failures are cleared before a new screen is
        // shown.
        delegate->failures.clear();
        showScanner();
        ASSERT_TRUE(scanner->errorLabel()->isHidden);
        scanner->qrCodeScanDidFail(c.error);
        EXPECT_EQ(scanner->errorLabel()->text, c.shown);
        EXPECT_FALSE(scanner->errorLabel()->isHidden);
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->failures[0], c.error);
        EXPECT_EQ(root->presentedViewController(), scanner);
        // Closing the screen and moving the clock on empties the root, so the next case can
        // present a new screen.
        scanner->closeButtonTapped();
        testsupport::advance(1);
    }
}

TEST_F(QRCodeScannerViewControllerTest, ACameraThatCannotBeOpenedShowsItsReasonAsTheScreenLoads) {
    // The camera state is set before the screen loads, so setup fails on load and the reason
    // appears without any frame being shown.
    platform::system::Camera::shared().setState(platform::system::Camera::State::inputError, "Camera busy.");
    showScanner();
    EXPECT_EQ(scanner->errorLabel()->text, "Camera busy.");
    EXPECT_FALSE(scanner->errorLabel()->isHidden);
}

TEST_F(QRCodeScannerViewControllerTest, TheCloseButtonClosesTheScreenAndTellsNoOne) {
    showScanner();
    scanner->closeButtonTapped();
    testsupport::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(delegate->values.empty());
    EXPECT_TRUE(delegate->failures.empty());
}

} // namespace
