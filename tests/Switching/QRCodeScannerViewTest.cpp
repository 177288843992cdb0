/*
 * Tests QRCodeScannerView on its own. setup joins a capture session to the shared fake camera,
 * with a metadata output for four code types and a preview layer that fills its bounds. The view
 * reports the first machine-readable code of a delivery to its delegate on the main thread and
 * then stops the session. Frames come either from Camera::shared().show, which are read on other
 * threads, or straight from output()->deliver. RecordingScanDelegate keeps the codes and failures
 * under a mutex, because the test thread polls reports() while callbacks run. It also tracks
 * whether every report arrived on the main thread.
 */
#include "VellicorApp/Switching/QRCodeScannerView.hpp"

#include "Platform/System/Camera/AVCaptureDevice.hpp"
#include "Platform/System/Camera/Camera.hpp"
#include "tests/support/CameraFrames.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

using namespace vellicor;
using namespace platform::system;
using ZXing::BarcodeFormat;

namespace {

/// Records what the view reports, and on which thread.
class RecordingScanDelegate : public QRCodeScannerViewDelegate {
public:
    void qrCodeScanDidFail(const std::optional<platform::Error>& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(error);
        // onMainThread stays true only while every callback runs on the main thread; a single call
        // off it clears the flag for the rest of the test.
        onMainThread = onMainThread && platform::MainQueue::isMainThread();
    }
    void qrCodeScanDidSucceededWithCode(const std::string& code) override {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        onMainThread = onMainThread && platform::MainQueue::isMainThread();
    }
    // Takes the lock because waitUntil polls this from the test thread while deliveries may be
    // recording.
    std::size_t reports() {
        std::lock_guard lock(mutex);
        return codes.size() + failures.size();
    }

    std::mutex mutex;
    std::vector<std::string> codes;
    std::vector<std::optional<platform::Error>> failures;
    bool onMainThread = true;
};

class QRCodeScannerViewTest : public ::testing::Test {
protected:
    std::shared_ptr<QRCodeScannerView> view = QRCodeScannerView::create();
    std::shared_ptr<RecordingScanDelegate> delegate = std::make_shared<RecordingScanDelegate>();

    void SetUp() override { view->setDelegate(delegate); }
    /// A new view with a new recording delegate.
    void freshView() {
        // Loops need a new view for each case because the first delivery stops the session. They
        // also need a new delegate so each case's recordings start empty.
        view = QRCodeScannerView::create();
        delegate = std::make_shared<RecordingScanDelegate>();
        view->setDelegate(delegate);
    }
    /// Lets every frame shown be read and its delivery run.
    static void settle() {
        // First waits until no background reading is in flight, then pumps so the main-queue
        // deliveries that the reading queued get run.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        testsupport::pump();
    }
    // Takes the session's first output; at throws if setup has added no output.
    std::shared_ptr<AVCaptureMetadataOutput> output() const { return view->captureSession()->outputs().at(0); }
};

TEST_F(QRCodeScannerViewTest, AFrameOfEachFormatIsReportedAsItsTextOnce) {
    struct Case {
        const char* name;
        BarcodeFormat format;
        std::string text;
    };
    // The text is reported exactly as encoded, including its leading and trailing blanks, and a
    // code need not be an address to be reported.
    const Case cases[] = {
        {"QR code", BarcodeFormat::QRCode, "https://community.example.test/s/"},
        {"text that is no address, blanks kept", BarcodeFormat::QRCode, " not an address "},
        {"EAN-8", BarcodeFormat::EAN8, "96385074"},
        {"EAN-13", BarcodeFormat::EAN13, "4006381333931"},
        {"PDF417", BarcodeFormat::PDF417, "community.example.test/s/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshView();
        view->setup();
        ASSERT_TRUE(view->captureSession()->isRunning());
        EXPECT_EQ(view->previewLayer().session, view->captureSession());
        EXPECT_EQ(view->previewLayer().videoGravity, AVLayerVideoGravity::resizeAspectFill);
        // The output asks for these four types, in this order.
        EXPECT_EQ(output()->metadataObjectTypes(),
                  (std::vector<AVMetadataObjectType>{AVMetadataObjectTypes::qr, AVMetadataObjectTypes::ean8,
                                                     AVMetadataObjectTypes::ean13, AVMetadataObjectTypes::pdf417}));
        Camera::shared().show(cameratest::codeFrame(c.format, c.text));
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->reports() == 1; }));
        EXPECT_EQ(delegate->codes, std::vector<std::string>{c.text});
        EXPECT_TRUE(delegate->onMainThread);
        // The first delivery stops the session: later frames are not read.
        EXPECT_FALSE(view->captureSession()->isRunning());
        // show returns 0 here because the stopped session takes no frame; while one session ran,
        // it returned 1.
        EXPECT_EQ(Camera::shared().show(cameratest::codeFrame(c.format, c.text)), 0u);
        settle();
        EXPECT_EQ(delegate->reports(), 1u);
    }
}

TEST_F(QRCodeScannerViewTest, OnlyTheFirstObjectOfADeliveryCounts) {
    // Builds a QR code object; passing nullopt gives a code that has no text.
    const auto code = [](std::optional<std::string> text) {
        return AVMetadataMachineReadableCodeObject::create(AVMetadataObjectTypes::qr, std::move(text));
    };
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<AVMetadataObject>> objects;
        std::vector<std::string> reported;
    };
    // Only the first object of a delivery is looked at. If it is not a code with text, nothing is
    // reported, even when a readable code follows. The session is still stopped in every case, the
    // empty delivery included.
    const Case cases[] = {
        {"two codes: the first", {code("first"), code("second")}, {"first"}},
        {"a face first, then a code: nothing",
         {AVMetadataObject::create(AVMetadataObjectTypes::face), code("behind the face")}, {}},
        {"a code without text: nothing", {code(std::nullopt), code("second")}, {}},
        {"an empty delivery: nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshView();
        view->setup();
        // Delivering straight through the output skips the camera and the reader; the pump runs
        // the handling that the delivery queued on the main queue.
        output()->deliver(c.objects);
        testsupport::pump();
        EXPECT_EQ(delegate->codes, c.reported);
        EXPECT_TRUE(delegate->failures.empty());
        EXPECT_FALSE(view->captureSession()->isRunning());
    }
}

TEST_F(QRCodeScannerViewTest, DeliveriesQueuedBeforeTheSessionStoppedAreDropped) {
    const auto code = [](std::string text) {
        return AVMetadataMachineReadableCodeObject::create(AVMetadataObjectTypes::qr, std::move(text));
    };
    struct Case {
        const char* name;
        std::vector<std::vector<std::shared_ptr<AVMetadataObject>>> deliveries;
        std::vector<std::string> reported;
    };
    // Once the first delivery has been handled, the session is stopped and the second delivery is
    // dropped, even when the first reported nothing, as with the face or the empty list.
    const Case cases[] = {
        {"two codes", {{code("first")}, {code("second")}}, {"first"}},
        {"a face, then a code", {{AVMetadataObject::create(AVMetadataObjectTypes::face)}, {code("second")}}, {}},
        {"an empty delivery, then a code", {{}, {code("second")}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshView();
        view->setup();
        // Both are queued before the first is handled.
        for (const auto& objects : c.deliveries) output()->deliver(objects);
        testsupport::pump();
        EXPECT_EQ(delegate->codes, c.reported);
        EXPECT_FALSE(view->captureSession()->isRunning());
    }
}

// Both frames reach the reader while the session is still running, so two codes are read, yet only
// the first is reported.
TEST_F(QRCodeScannerViewTest, TwoFramesReadBeforeTheFirstIsHandledReportTheFirstOnce) {
    view->setup();
    // Both frames are read while the session runs; their deliveries come
    // after. The second is shown once the first is read: a frame that still
    // waits for the reader gives way to a newer one.
    ASSERT_EQ(Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "https://first.example.test/s/")), 1u);
    ASSERT_TRUE(testsupport::waitForOtherThreads());
    ASSERT_EQ(Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "https://second.example.test/s/")), 1u);
    settle();
    EXPECT_EQ(delegate->codes, std::vector<std::string>{"https://first.example.test/s/"});
}

TEST_F(QRCodeScannerViewTest, TwoCodesInOneFrameReportTheReadersFirst) {
    view->setup();
    auto frame = cameratest::blankFrame(800, 400);
    cameratest::drawCode(frame, BarcodeFormat::QRCode, "left", 0, 0, 400, 400);
    cameratest::drawCode(frame, BarcodeFormat::QRCode, "right", 400, 0, 400, 400);
    // Decodes the same frame with the output's reader to learn which of the two codes it lists
    // first, rather than assuming the left one comes first.
    const auto expected = AVCaptureMetadataOutput::decode(frame, {AVMetadataObjectTypes::qr});
    ASSERT_EQ(expected.size(), 2u);
    Camera::shared().show(frame);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->reports() == 1; }));
    EXPECT_EQ(delegate->codes.at(0),
              dynamic_cast<const AVMetadataMachineReadableCodeObject&>(*expected[0]).stringValue());
}

TEST_F(QRCodeScannerViewTest, SetUpFailuresAreReportedOnceAndNoCameraIsSilent) {
    struct Case {
        const char* name;
        Camera::State state;
        std::string reason;
        std::size_t failures;
        std::optional<long> code; // of the reported error; none: no error object
    };
    // No camera stays silent. An input error gives one failure carrying kAVErrorDeviceNotAvailable
    // and the reason under NSLocalizedFailureReason. A session that refuses the camera gives one
    // failure with no error object. In all three, the session has no inputs and is not running.
    const Case cases[] = {
        {"no camera: nothing", Camera::State::none, "", 0, std::nullopt},
        {"the camera cannot be opened: its error", Camera::State::inputError, "The camera is in use.", 1,
         kAVErrorDeviceNotAvailable},
        {"the session refuses the camera: no error", Camera::State::refuse, "", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared camera's state has to be set before the view is made and set up, because
        // setup is where it is checked.
        Camera::shared().setState(c.state, c.reason);
        freshView();
        view->setup();
        EXPECT_FALSE(view->captureSession()->isRunning());
        EXPECT_TRUE(view->captureSession()->inputs().empty());
        EXPECT_TRUE(delegate->codes.empty());
        ASSERT_EQ(delegate->failures.size(), c.failures);
        if (c.failures == 0) continue;
        ASSERT_EQ(delegate->failures[0].has_value(), c.code.has_value());
        if (c.code) {
            EXPECT_EQ(delegate->failures[0]->code, *c.code);
            EXPECT_EQ(delegate->failures[0]->userInfo["NSLocalizedFailureReason"], c.reason);
        }
    }
}

TEST_F(QRCodeScannerViewTest, AViewReleasedWhileAFrameIsReadReportsNothing) {
    view->setup();
    Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "late"));
    // The fixture's pointer is released while the frame is still being read, and the delivery that
    // follows reaches no delegate.
    view.reset();
    settle();
    EXPECT_EQ(delegate->reports(), 0u);
}

} // namespace
