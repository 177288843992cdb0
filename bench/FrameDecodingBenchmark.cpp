// The camera's code reader on 1280×720 luminance frames: one holding a QR
// code of a community address, and an empty one (what the camera sees most
// of the time). Reports frames decoded per second; compare the two within
// one run.
//
//   FrameDecodingBenchmark

#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "tests/support/CameraFrames.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using platform::system::AVCaptureMetadataOutput;
namespace Types = platform::system::AVMetadataObjectTypes;

const std::vector<platform::system::AVMetadataObjectType> kScannerTypes{Types::qr, Types::ean8, Types::ean13,
                                                                        Types::pdf417};

platform::system::CaptureFrame frameWithCode() {
    auto frame = cameratest::blankFrame(1280, 720);
    // A code of a third of the height, off centre, as a hand-held phone sees it.
    cameratest::drawCode(frame, ZXing::BarcodeFormat::QRCode, "https://community.example.test/s/", 500, 200, 280, 280);
    return frame;
}

void BM_DecodeFrameWithOneQRCode(benchmark::State& state) {
    const auto frame = frameWithCode();
    if (AVCaptureMetadataOutput::decode(frame, kScannerTypes).size() != 1) {
        state.SkipWithError("the frame's code was not read");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(AVCaptureMetadataOutput::decode(frame, kScannerTypes));
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameWithOneQRCode)->Unit(benchmark::kMillisecond);

void BM_DecodeFrameWithoutCode(benchmark::State& state) {
    const auto frame = cameratest::blankFrame(1280, 720);
    for (auto _ : state) benchmark::DoNotOptimize(AVCaptureMetadataOutput::decode(frame, kScannerTypes));
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameWithoutCode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
