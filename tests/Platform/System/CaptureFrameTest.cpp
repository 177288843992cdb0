/*
 * Tests reading PNG files into capture frames, and the text commands that drive the shared camera.
 * writePng and writeBytes put test files under the sandbox root. readPNGFrame must reduce each PNG
 * layout to one luminance byte per pixel, and must turn unreadable files into Cocoa errors that
 * keep a string reason. The fixture registers the camera commands on an EventDriver, whose execute
 * yields a value on success and an error message otherwise. The frame command needs both a running
 * session and an app in the foreground.
 */
#include "Platform/System/Camera/CaptureFrame.hpp"
#include "Platform/System/Camera/Camera.hpp"
#include "Platform/System/Camera/CameraEventCommands.hpp"
#include "Platform/System/Camera/AVCaptureDevice.hpp"
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "Platform/System/Camera/AVCaptureSession.hpp"

#include "Platform/UI/Application.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "tests/support/CameraFrames.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fstream>

using namespace platform::system;

namespace {

/// Writes `pixels` (rows of `format`'s samples) as a PNG file.
std::string writePng(const std::string& name, int width, int height, png_uint_32 format,
                     const std::vector<std::uint8_t>& pixels) {
    const auto path = (testsupport::sandboxRoot() / name).string();
    // Zero-initialised with its version set, as libpng's simplified write API requires before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    // Passes a row stride of 0, meaning packed rows of width times the format's channels, and no
    // colormap.
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << image.message;
    return path;
}

std::string writeBytes(const std::string& name, const std::string& bytes) {
    const auto path = (testsupport::sandboxRoot() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(CaptureFrameTest, PNGLayoutsBecomeOneLuminanceBytePerPixel) {
    // A 2×1 image: a black pixel, then a white one, in each layout.
    struct Case {
        const char* name;
        png_uint_32 format;
        std::vector<std::uint8_t> pixels;
    };
    // The white pixel's alpha is 0 in the grey-with-alpha case and 128 in RGBA, so these pass only
    // if transparency does not darken it. Both bytes of the 16-bit white sample are 255, which
    // gives 65535 in either byte order.
    const Case cases[] = {
        {"8-bit grey", PNG_FORMAT_GRAY, {0, 255}},
        {"grey with alpha", PNG_FORMAT_GA, {0, 255, 255, 0}},
        {"RGB", PNG_FORMAT_RGB, {0, 0, 0, 255, 255, 255}},
        {"RGBA", PNG_FORMAT_RGBA, {0, 0, 0, 255, 255, 255, 255, 128}},
        {"16-bit grey", PNG_FORMAT_LINEAR_Y, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = readPNGFrame(writePng("frame.png", 2, 1, c.format, c.pixels));
        ASSERT_TRUE(frame.has_value()) << frame.error().localizedDescription();
        EXPECT_EQ(frame->width, 2);
        EXPECT_EQ(frame->height, 1);
        ASSERT_TRUE(frame->isValid());
        // Loose bounds leave room for rounding in the conversion: black must stay below 16 and
        // white above 239.
        EXPECT_LT(frame->luminance[0], 16);
        EXPECT_GT(frame->luminance[1], 239);
    }
}

TEST(CaptureFrameTest, FilesThatAreNoReadablePNGAreErrorsThatKeepTheirReason) {
    const auto good = writePng("good.png", 4, 4, PNG_FORMAT_GRAY, std::vector<std::uint8_t>(16, 128));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // An IHDR claiming 100000 × 1 pixels, with a valid CRC for it.
    std::string huge = bytes.substr(0, 33);
    // The width 0x000186a0, written big-endian, is 100000.
    huge[16] = 0; huge[17] = 0x01; huge[18] = static_cast<char>(0x86); huge[19] = static_cast<char>(0xa0);
    // The CRC covers the chunk type and data, which are the 17 bytes from offset 12 to 28.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    // Stored big-endian, most significant byte first, as PNG requires.
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    // The rest of the original file is kept, so only the claimed size makes this file unreadable.
    huge += bytes.substr(33);

    struct Case {
        const char* name;
        std::string path;
        long code;
    };
    const Case cases[] = {
        {"missing file", (testsupport::sandboxRoot() / "absent.png").string(), platform::CocoaError::fileReadNoSuchFile},
        {"empty file", writeBytes("empty.png", ""), platform::CocoaError::fileReadUnknown},
        {"text, not an image", writeBytes("text.png", "https://community.example.test/s/\n"),
         platform::CocoaError::fileReadUnknown},
        {"truncated image", writeBytes("cut.png", bytes.substr(0, bytes.size() / 2)), platform::CocoaError::fileReadUnknown},
        {"wider than any frame", writeBytes("huge.png", huge), platform::CocoaError::fileReadUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = readPNGFrame(c.path);
        ASSERT_FALSE(frame.has_value());
        EXPECT_EQ(frame.error().code, c.code);
        // Each failure, whatever its code, must carry a string reason.
        EXPECT_TRUE(frame.error().userInfo["NSLocalizedFailureReason"].is_string());
    }
}

class CameraEventCommandsTest : public ::testing::Test {
protected:
    // Each test gets a fresh driver with the camera commands registered on it.
    void SetUp() override { registerCameraEventCommands(driver); }
    platform::ui::EventDriver driver;
};

TEST_F(CameraEventCommandsTest, StatesAreSetByTheirCommands) {
    ASSERT_TRUE(driver.execute("camera none"));
    EXPECT_EQ(Camera::shared().state(), Camera::State::none);
    ASSERT_TRUE(driver.execute("camera input-error \"The camera is in use.\""));
    EXPECT_EQ(Camera::shared().state(), Camera::State::inputError);
    EXPECT_EQ(Camera::shared().inputErrorReason(), "The camera is in use.");
    ASSERT_TRUE(driver.execute("camera refuse"));
    EXPECT_EQ(Camera::shared().state(), Camera::State::refuse);
}

TEST_F(CameraEventCommandsTest, BadUsesFailWithAMessage) {
    // Rejected in turn: no subcommand, an unknown state, an extra argument, input-error without a
    // reason, frame without a path, and frame with a missing file.
    const char* lines[] = {"camera", "camera on", "camera none now", "camera input-error", "camera frame",
                           "camera frame /no/such/file.png"};
    for (const auto* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(driver.execute(line).has_value());
    }
}

TEST_F(CameraEventCommandsTest, AFrameGoesToTheRunningSessionAndNeedsOne) {
    const auto frame = cameratest::codeFrame(ZXing::BarcodeFormat::QRCode, "https://community.example.test/s/");
    // Re-encodes the generated frame's luminance as an 8-bit grey PNG, so the command reads back
    // the same pixels.
    const auto path = writePng("qr.png", frame.width, frame.height, PNG_FORMAT_GRAY, frame.luminance);
    const auto result = driver.execute("camera frame " + path);
    // Fails because no session has been created yet.
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("no capture session is running"), std::string::npos);

    const auto session = AVCaptureSession::create();
    session->addInput(*AVCaptureDeviceInput::create(AVCaptureDevice::defaultDevice(AVMediaType::video)));
    const auto output = AVCaptureMetadataOutput::create();
    session->addOutput(output);
    output->setMetadataObjectTypes({AVMetadataObjectTypes::qr});
    struct Delegate : AVCaptureMetadataOutputObjectsDelegate {
        std::optional<std::string> text;
        void metadataOutput(AVCaptureMetadataOutput&, const std::vector<std::shared_ptr<AVMetadataObject>>& objects) override {
            text = dynamic_cast<const AVMetadataMachineReadableCodeObject&>(*objects.at(0)).stringValue();
        }
    };
    const auto delegate = std::make_shared<Delegate>();
    output->setMetadataObjectsDelegate(delegate, nullptr);
    session->startRunning();
    // The system interrupts the camera of an app in the background.
    platform::ui::Application::shared().launch();
    // Launching first puts the application in a state from which it can enter the background.
    platform::ui::Application::shared().enterBackground();
    const auto interrupted = driver.execute("camera frame " + path);
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_NE(interrupted.error().find("the app is in the background"), std::string::npos) << interrupted.error();
    platform::ui::Application::shared().enterForeground();
    // Succeeds once the app is back in the foreground with the session still running.
    ASSERT_TRUE(driver.execute("camera frame " + path));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->text.has_value(); }));
    EXPECT_EQ(delegate->text, "https://community.example.test/s/");
    // Reset so that later tests start from a fresh application state.
    platform::ui::Application::shared().reset();
}

} // namespace
