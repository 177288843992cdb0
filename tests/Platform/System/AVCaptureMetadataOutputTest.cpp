/*
 * Tests how a capture session's metadata output turns frames shown to the shared camera into code
 * objects for a delegate. Each test builds a Rig (session, camera input, metadata output and
 * recording delegate), shows frames through Camera::shared(), then waits with waitUntil or
 * settled() before reading what the delegate recorded. The ordering tests compare the delivered
 * texts with the list of shown texts through isInOrderWithin: frames may be dropped, but never
 * reordered. BackgroundActivity::inFlight() serves both as the idle signal and as the measure of
 * pending frames. The remaining tests cover direct delivery on a custom queue, a released
 * delegate, concurrent showing, the camera states and setting types before the output joins a
 * session.
 */
#include "Platform/System/Camera/AVCaptureDevice.hpp"
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "Platform/System/Camera/AVCaptureSession.hpp"
#include "Platform/System/Camera/Camera.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "tests/support/CameraFrames.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

using namespace platform::system;
using ZXing::BarcodeFormat;

namespace {

/// Records each delivery with the thread it came on.
class RecordingMetadataDelegate : public AVCaptureMetadataOutputObjectsDelegate {
public:
    // Runs on whatever queue the delegate was set with. Both vectors are appended under the mutex,
    // so entry i of onMainThread always belongs to entry i of deliveries.
    void metadataOutput(AVCaptureMetadataOutput&, const std::vector<std::shared_ptr<AVMetadataObject>>& objects) override {
        std::lock_guard lock(mutex);
        deliveries.push_back(objects);
        onMainThread.push_back(platform::MainQueue::isMainThread());
    }
    // Locked so that waitUntil can poll from the test thread while deliveries arrive on another
    // thread.
    std::size_t count() {
        std::lock_guard lock(mutex);
        return deliveries.size();
    }

    // Guards both vectors; readers outside the class, such as deliveredTexts, take it themselves.
    std::mutex mutex;
    // One entry per delegate call, holding the complete object list of that call.
    std::vector<std::vector<std::shared_ptr<AVMetadataObject>>> deliveries;
    std::vector<bool> onMainThread;
};

// The default types of a Rig, covering the four barcode formats that the first test draws.
const std::vector<AVMetadataObjectType> kScannerTypes{AVMetadataObjectTypes::qr, AVMetadataObjectTypes::ean8,
                                                      AVMetadataObjectTypes::ean13, AVMetadataObjectTypes::pdf417};

/// A running session with the camera's input and a metadata output for
/// `types`, delivering to `delegate` on the main queue.
struct Rig {
    std::shared_ptr<AVCaptureSession> session = AVCaptureSession::create();
    std::shared_ptr<AVCaptureMetadataOutput> output = AVCaptureMetadataOutput::create();
    std::shared_ptr<RecordingMetadataDelegate> delegate = std::make_shared<RecordingMetadataDelegate>();

    // Adds the input and output before setting types, since the death test at the end shows that
    // setting types on an output outside a session stops the app.
    explicit Rig(const std::vector<AVMetadataObjectType>& types = kScannerTypes) {
        auto input = AVCaptureDeviceInput::create(AVCaptureDevice::defaultDevice(AVMediaType::video));
        EXPECT_TRUE(input.has_value());
        session->addInput(*input);
        session->addOutput(output);
        // A null queue means deliveries arrive on the main queue, which the first test checks
        // through onMainThread.
        output->setMetadataObjectsDelegate(delegate, nullptr);
        output->setMetadataObjectTypes(types);
        // Only a running session receives frames, as OnlyRunningSessionsSeeFrames checks.
        session->startRunning();
    }
};

/// Waits until no frame is being read any more and the main queue is idle.
bool settled() {
    // The wait result is returned so callers can assert that reading finished; pump then runs the
    // queued main-queue deliveries, so count() afterwards includes them all.
    const bool idle = testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
    testsupport::pump();
    return idle;
}

// Yields null for objects that are not machine-readable codes, such as the face object in the
// direct-delivery test.
const AVMetadataMachineReadableCodeObject* code(const std::shared_ptr<AVMetadataObject>& object) {
    return dynamic_cast<const AVMetadataMachineReadableCodeObject*>(object.get());
}

TEST(AVCaptureMetadataOutputTest, AFrameOfEachFormatDecodesToItsTextOnTheMainQueue) {
    struct Case {
        const char* name;
        BarcodeFormat format;
        std::string text;
        AVMetadataObjectType type;
    };
    const Case cases[] = {
        {"QR code with an address", BarcodeFormat::QRCode, "https://community.example.test/s/", AVMetadataObjectTypes::qr},
        {"QR code with text that is no address", BarcodeFormat::QRCode, "  hello, wörld  ", AVMetadataObjectTypes::qr},
        {"EAN-8", BarcodeFormat::EAN8, "96385074", AVMetadataObjectTypes::ean8},
        {"EAN-13", BarcodeFormat::EAN13, "4006381333931", AVMetadataObjectTypes::ean13},
        {"PDF417", BarcodeFormat::PDF417, "community.example.test", AVMetadataObjectTypes::pdf417},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // show reports 1 here, with the Rig's session running, and 0 once no session runs.
        ASSERT_EQ(Camera::shared().show(cameratest::codeFrame(c.format, c.text)), 1u);
        ASSERT_TRUE(testsupport::waitUntil([&] { return rig.delegate->count() == 1; }));
        const auto& objects = rig.delegate->deliveries[0];
        ASSERT_EQ(objects.size(), 1u);
        ASSERT_NE(code(objects[0]), nullptr);
        EXPECT_EQ(objects[0]->type(), c.type);
        EXPECT_EQ(code(objects[0])->stringValue(), c.text);
        EXPECT_TRUE(rig.delegate->onMainThread[0]);
        // Stopped so that the next case's Rig is the only running session that receives frames.
        rig.session->stopRunning();
    }
}

TEST(AVCaptureMetadataOutputTest, TwoCodesInOneFrameComeAsOneDeliveryOfTwoObjects) {
    Rig rig;
    // Two 400×400 QR codes side by side in one 800×400 frame; the texts are sorted below because
    // the test does not fix their order within the delivery.
    auto frame = cameratest::blankFrame(800, 400);
    cameratest::drawCode(frame, BarcodeFormat::QRCode, "first", 0, 0, 400, 400);
    cameratest::drawCode(frame, BarcodeFormat::QRCode, "second", 400, 0, 400, 400);
    Camera::shared().show(frame);
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.delegate->count() == 1; }));
    const auto& objects = rig.delegate->deliveries[0];
    ASSERT_EQ(objects.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& object : objects) texts.push_back(code(object)->stringValue().value_or(""));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST(AVCaptureMetadataOutputTest, NothingIsDeliveredWithoutACodeOfTheTypesAskedFor) {
    struct Case {
        const char* name;
        std::vector<AVMetadataObjectType> types;
        platform::system::CaptureFrame frame;
    };
    // The third frame claims 100×100 pixels but holds only 3 luminance bytes; the last case asks
    // only for faces, so its QR code must be ignored.
    const Case cases[] = {
        {"a blank frame", kScannerTypes, cameratest::blankFrame(320, 240)},
        {"a QR code when only EAN-13 is read", {AVMetadataObjectTypes::ean13},
         cameratest::codeFrame(BarcodeFormat::QRCode, "https://community.example.test/")},
        {"a frame whose pixels do not fill it", kScannerTypes, platform::system::CaptureFrame{100, 100, {0, 1, 2}}},
        {"faces only", {AVMetadataObjectTypes::face}, cameratest::codeFrame(BarcodeFormat::QRCode, "x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.types);
        Camera::shared().show(c.frame);
        // Uses settled() rather than waiting on count(), because a wait for a count of zero would
        // succeed at once.
        ASSERT_TRUE(settled());
        EXPECT_EQ(rig.delegate->count(), 0u);
        rig.session->stopRunning();
    }
}

TEST(AVCaptureMetadataOutputTest, OnlyRunningSessionsSeeFrames) {
    Rig rig;
    rig.session->stopRunning();
    EXPECT_FALSE(Camera::shared().hasRunningSession());
    EXPECT_EQ(Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "late")), 0u);
    ASSERT_TRUE(settled());
    EXPECT_EQ(rig.delegate->count(), 0u);
}

/// The texts of the first code of each delivery, in the order delivered.
std::vector<std::string> deliveredTexts(RecordingMetadataDelegate& delegate) {
    // Holds the delegate's lock while copying; at(0) requires every delivery to hold at least one
    // object.
    std::lock_guard lock(delegate.mutex);
    std::vector<std::string> delivered;
    for (const auto& delivery : delegate.deliveries) delivered.push_back(code(delivery.at(0))->stringValue().value_or(""));
    return delivered;
}

/// Whether `part` holds entries of `whole` in the order they stand there.
bool isInOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    // Each entry must be found after the previous match. For example, {"frame 0","frame 4"} in
    // frames 0 to 4 matches at 0 and then at 4, giving true, while {"frame 2","frame 1"} finds
    // frame 2 at 2 and then no frame 1 after it, giving false.
    auto at = whole.begin();
    for (const auto& entry : part) {
        at = std::find(at, whole.end(), entry);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

TEST(AVCaptureMetadataOutputTest, FramesAreDeliveredInTheOrderShown) {
    Rig rig;
    // A large frame takes longer to read than the small ones shown after it;
    // a frame still waiting for its turn may give way to a newer one (the
    // large one too, when the reader has not taken it yet), but none
    // overtakes another.
    std::vector<std::string> shown;
    // Drawn at 1600×1600 against 160×160 for the later frames, so its decode outlasts the showing
    // of the rest.
    Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "frame 0", 1600, 1600));
    shown.push_back("frame 0");
    for (int i = 1; i <= 4; ++i) {
        shown.push_back("frame " + std::to_string(i));
        Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, shown.back(), 160, 160));
    }
    ASSERT_TRUE(settled());
    const auto delivered = deliveredTexts(*rig.delegate);
    ASSERT_FALSE(delivered.empty());
    // Dropping may only remove frames that a newer frame replaced, so the newest frame is always
    // read.
    EXPECT_EQ(delivered.back(), "frame 4") << "the last frame shown is read";
    EXPECT_TRUE(isInOrderWithin(delivered, shown)) << testing::PrintToString(delivered);
}

// A camera shows frames faster than a slow decode takes them: one frame
// waits while another decodes, and each newer frame takes its place, so
// frames do not pile up in memory however long a decode takes.
TEST(AVCaptureMetadataOutputTest, AtMostOneFrameWaitsWhileAnotherDecodes) {
    Rig rig;
    constexpr int kFrames = 100;
    std::vector<std::string> shown{"slow"};
    Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "slow", 1600, 1600));
    std::size_t mostInFlight = 0;
    for (int i = 1; i <= kFrames; ++i) {
        shown.push_back("frame " + std::to_string(i));
        Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, shown.back(), 160, 160));
        // Sampled after every show; a bound of 2 allows one frame decoding plus one frame waiting.
        mostInFlight = std::max(mostInFlight, platform::BackgroundActivity::inFlight());
    }
    EXPECT_LE(mostInFlight, 2u) << "one frame decoding and one waiting";
    ASSERT_TRUE(settled());
    const auto delivered = deliveredTexts(*rig.delegate);
    ASSERT_FALSE(delivered.empty());
    // With 101 frames shown and at most one waiting at a time, some must be replaced, so there are
    // fewer deliveries than frames shown.
    EXPECT_LT(delivered.size(), shown.size()) << "frames that waited gave way";
    EXPECT_EQ(delivered.back(), shown.back());
    EXPECT_TRUE(isInOrderWithin(delivered, shown)) << testing::PrintToString(delivered);
}

TEST(AVCaptureMetadataOutputTest, ObjectsDeliveredDirectlyReachTheDelegateOnItsQueue) {
    Rig rig;
    const auto queue = platform::DispatchQueue::makeSerial("camera.delegate");
    rig.output->setMetadataObjectsDelegate(rig.delegate, queue);
    // deliver bypasses the camera and decoding: the first object is a face, not a code, and the QR
    // object carries no string.
    rig.output->deliver({AVMetadataObject::create(AVMetadataObjectTypes::face),
                         AVMetadataMachineReadableCodeObject::create(AVMetadataObjectTypes::qr, std::nullopt)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return rig.delegate->count() == 1; }));
    // Taken because the delegate runs on the serial background queue rather than on the main
    // queue.
    std::lock_guard lock(rig.delegate->mutex);
    EXPECT_FALSE(rig.delegate->onMainThread[0]);
    ASSERT_EQ(rig.delegate->deliveries[0].size(), 2u);
    EXPECT_EQ(code(rig.delegate->deliveries[0][0]), nullptr);
    EXPECT_EQ(code(rig.delegate->deliveries[0][1])->stringValue(), std::nullopt);
}

TEST(AVCaptureMetadataOutputTest, AReleasedDelegateHearsNothingAndNothingBreaks) {
    Rig rig;
    Camera::shared().show(cameratest::codeFrame(BarcodeFormat::QRCode, "gone"));
    // Drops the test's delegate reference while the frame may still be decoding; the test passes
    // if settling and pumping then finish without a crash.
    rig.delegate.reset();
    ASSERT_TRUE(settled());
    testsupport::pump();
}

TEST(AVCaptureMetadataOutputTest, FramesFromManyThreadsAreDecodedAtMostOnceEach) {
    Rig rig;
    const auto frame = cameratest::codeFrame(BarcodeFormat::QRCode, "threads", 200, 200);
    std::vector<std::thread> threads;
    // Four threads show the same frame at once; each captures frame by reference, which outlives
    // the joins below.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { Camera::shared().show(frame); });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(settled());
    // Frames that waited may have given way to a newer one; the last is read.
    const auto delivered = deliveredTexts(*rig.delegate);
    // Between 1 and 4 deliveries: waiting frames may be replaced, but no frame is read twice.
    EXPECT_GE(delivered.size(), 1u);
    EXPECT_LE(delivered.size(), 4u);
    for (const auto& text : delivered) EXPECT_EQ(text, "threads");
}

TEST(AVCaptureDeviceTest, TheCameraStatesDecideDeviceInputAndSession) {
    EXPECT_NE(AVCaptureDevice::defaultDevice(AVMediaType::video), nullptr);
    EXPECT_EQ(AVCaptureDevice::defaultDevice(AVMediaType::audio), nullptr);

    // Each state changes a different step: none removes the video device, inputError makes input
    // creation fail with the given reason, and refuse lets the input be created but makes the
    // session reject it and any output.
    Camera::shared().setState(Camera::State::none);
    EXPECT_EQ(AVCaptureDevice::defaultDevice(AVMediaType::video), nullptr);

    Camera::shared().setState(Camera::State::inputError, "The camera is in use by another app.");
    const auto device = AVCaptureDevice::defaultDevice(AVMediaType::video);
    ASSERT_NE(device, nullptr);
    const auto input = AVCaptureDeviceInput::create(device);
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(input.error().domain, kAVFoundationErrorDomain);
    EXPECT_EQ(input.error().userInfo["NSLocalizedFailureReason"], "The camera is in use by another app.");

    Camera::shared().setState(Camera::State::refuse);
    const auto refused = AVCaptureDeviceInput::create(AVCaptureDevice::defaultDevice(AVMediaType::video));
    ASSERT_TRUE(refused.has_value());
    const auto session = AVCaptureSession::create();
    EXPECT_FALSE(session->canAddInput(*refused));
    EXPECT_FALSE(session->canAddOutput(AVCaptureMetadataOutput::create()));
}

TEST(AVCaptureMetadataOutputDeathTest, TypesSetBeforeTheOutputJoinsASessionStopTheApp) {
    // Dies because the new output has joined no session, so even the QR type is reported as
    // unsupported.
    EXPECT_DEATH(AVCaptureMetadataOutput::create()->setMetadataObjectTypes({AVMetadataObjectTypes::qr}),
                 "Unsupported type found - org.iso.QRCode");
}

} // namespace
