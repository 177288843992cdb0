#pragma once

#include "Platform/Export.hpp"
#include "Platform/System/Camera/CaptureFrame.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::system {

class AVCaptureSession;

/// The device's camera as scripts and tests drive it: whether there is one,
/// whether opening it fails (with the reason the error carries) or whether
/// a session refuses it, and the frames it sees. A frame goes to every
/// session that is running when it is shown. Thread-safe; sessions are
/// called outside the lock.
class PLATFORM_EXPORT Camera {
public:
    enum class State {
        /// A working video camera.
        available,
        /// No video camera: the default device is none.
        none,
        /// Opening the camera as an input fails with the failure reason.
        inputError,
        /// A session refuses the camera's input (and any metadata output).
        refuse,
    };

    static Camera& shared();

    State state() const;
    /// The failure reason of `inputError`.
    std::string inputErrorReason() const;
    void setState(State state, std::string inputErrorReason = {});

    /// Shows a frame to the running sessions; how many there were.
    std::size_t show(const CaptureFrame& frame);
    /// Whether a session is running.
    bool hasRunningSession() const;

    /// A working camera and no session (between tests).
    void reset();

    /// Called by AVCaptureSession when it starts and stops running.
    void sessionStarted(const std::shared_ptr<AVCaptureSession>& session);
    void sessionStopped(const AVCaptureSession& session);

private:
    Camera() = default;

    mutable std::mutex mutex_;
    State state_ = State::available;
    std::string inputErrorReason_;
    std::vector<std::weak_ptr<AVCaptureSession>> running_;
};

} // namespace platform::system
