/*
 * Hands out the camera device and its input according to the shared Camera's state. There is no
 * device for audio or when the camera state is none. Creating an input returns an
 * AVFoundation-domain error instead when the device is null or the camera reports an input error.
 */
#include "Platform/System/Camera/AVCaptureDevice.hpp"

#include "Platform/System/Camera/Camera.hpp"

namespace platform::system {

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDevice(AVMediaType mediaType) {
    if (mediaType != AVMediaType::video || Camera::shared().state() == Camera::State::none) return nullptr;
    return std::shared_ptr<AVCaptureDevice>(new AVCaptureDevice(mediaType, "Back Camera"));
}

std::expected<std::shared_ptr<AVCaptureDeviceInput>, Error>
AVCaptureDeviceInput::create(const std::shared_ptr<AVCaptureDevice>& device) {
    auto& camera = Camera::shared();
    if (!device || camera.state() == Camera::State::inputError) {
        return std::unexpected(Error(kAVFoundationErrorDomain, kAVErrorDeviceNotAvailable,
                                     {{std::string(kLocalizedDescriptionKey), "Cannot Record"},
                                      {"NSLocalizedFailureReason", camera.inputErrorReason()}}));
    }
    return std::shared_ptr<AVCaptureDeviceInput>(new AVCaptureDeviceInput(device));
}

} // namespace platform::system
