#pragma once

#include "Platform/Export.hpp"
#include "Platform/System/Camera/CaptureFrame.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::system {

class AVCaptureDeviceInput;
class AVCaptureMetadataOutput;

/// A capture session: inputs (the camera), outputs (the code reader), and
/// whether it runs. While it runs it receives the camera's frames
/// (Camera::show) and hands each to its metadata outputs. A session refuses
/// inputs and outputs while the camera is set to refuse them. Configured and
/// started on the main thread; frames may arrive on any thread.
class PLATFORM_EXPORT AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
public:
    static std::shared_ptr<AVCaptureSession> create();
    ~AVCaptureSession();

    bool canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const;
    bool canAddOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) const;
    /// Adding what canAdd… refuses stops the app, as on the platform.
    void addInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
    void addOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output);

    std::vector<std::shared_ptr<AVCaptureDeviceInput>> inputs() const;
    std::vector<std::shared_ptr<AVCaptureMetadataOutput>> outputs() const;
    /// Whether a video input is attached.
    bool hasVideoInput() const;

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    /// A frame of the camera (called by Camera::show): each output reads it
    /// while the session runs.
    void captureFrame(const CaptureFrame& frame);

private:
    AVCaptureSession() = default;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AVCaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<AVCaptureMetadataOutput>> outputs_;
    bool running_ = false;
};

} // namespace platform::system
