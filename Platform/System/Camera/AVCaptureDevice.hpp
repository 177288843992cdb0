#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Error.hpp"

#include <expected>
#include <memory>
#include <string>

namespace platform::system {

enum class AVMediaType { video, audio };

/// The error domain of capture and the code of a device that cannot be opened.
inline constexpr const char* kAVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long kAVErrorDeviceNotAvailable = -11814;

/// A capture device (the camera).
class PLATFORM_EXPORT AVCaptureDevice {
public:
    /// The default device of the media type: the camera for video while the
    /// device has one (Camera::shared()), none otherwise and for audio.
    static std::shared_ptr<AVCaptureDevice> defaultDevice(AVMediaType mediaType);

    AVMediaType mediaType() const { return mediaType_; }
    const std::string& localizedName() const { return localizedName_; }

private:
    AVCaptureDevice(AVMediaType mediaType, std::string localizedName)
        : mediaType_(mediaType), localizedName_(std::move(localizedName)) {}

    AVMediaType mediaType_;
    std::string localizedName_;
};

/// A device as a session's input.
class PLATFORM_EXPORT AVCaptureDeviceInput {
public:
    /// The input of a device; an error when the device cannot be opened: of
    /// the capture domain, kAVErrorDeviceNotAvailable, with the camera's
    /// failure reason under "NSLocalizedFailureReason".
    static std::expected<std::shared_ptr<AVCaptureDeviceInput>, Error>
    create(const std::shared_ptr<AVCaptureDevice>& device);

    const std::shared_ptr<AVCaptureDevice>& device() const { return device_; }

private:
    explicit AVCaptureDeviceInput(std::shared_ptr<AVCaptureDevice> device) : device_(std::move(device)) {}

    std::shared_ptr<AVCaptureDevice> device_;
};

} // namespace platform::system
