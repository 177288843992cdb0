// A PNG frame shown to the camera, read into luminance and decoded by the
// code reader. Property: a frame read is one byte a pixel within the size
// limit, and the reader finds only codes of the types asked for, each with
// its four corners.

#include "fuzz/support/FuzzSupport.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "Platform/System/Camera/CaptureFrame.hpp"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpPlatform();
    const auto path = fuzzsupport::scratchFolder() / "frame.png";
    if (!platform::writeFileAtomically(path, platform::dataFromString(fuzzsupport::text(data, size)))) return 0;
    const auto frame = platform::system::readPNGFrame(path.string());
    if (!frame) return 0;
    FUZZ_CHECK(frame->isValid());
    FUZZ_CHECK(frame->width <= platform::system::kMaxFrameSide && frame->height <= platform::system::kMaxFrameSide);
    // Large frames read in seconds; the reader's own inputs stay small.
    if (static_cast<long>(frame->width) * frame->height > 1'000'000) return 0;
    namespace Types = platform::system::AVMetadataObjectTypes;
    const std::vector<platform::system::AVMetadataObjectType> types{Types::qr, Types::ean13};
    for (const auto& object : platform::system::AVCaptureMetadataOutput::decode(*frame, types)) {
        FUZZ_CHECK(std::ranges::find(types, object->type()) != types.end());
        const auto* code = dynamic_cast<const platform::system::AVMetadataMachineReadableCodeObject*>(object.get());
        FUZZ_CHECK(code != nullptr && code->corners().size() == 4);
    }
    return 0;
}
