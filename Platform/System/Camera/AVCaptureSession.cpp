/*
 * Keeps a capture session's inputs, outputs and running flag under one mutex, and links the
 * session to the shared Camera. startRunning and stopRunning register and unregister it there, and
 * Camera::show then calls captureFrame, which hands the frame to each output's read. Any method
 * that calls the Camera or an output first does its own bookkeeping under the lock and makes the
 * call after releasing it.
 */
#include "Platform/System/Camera/AVCaptureSession.hpp"

#include "Platform/System/Camera/AVCaptureDevice.hpp"
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"
#include "Platform/System/Camera/Camera.hpp"

#include <algorithm>

namespace platform::system {

std::shared_ptr<AVCaptureSession> AVCaptureSession::create() {
    return std::shared_ptr<AVCaptureSession>(new AVCaptureSession());
}

// By the time the destructor runs, no weak pointer to this session can be locked, so
// sessionStopped drops its entry as an expired one.
AVCaptureSession::~AVCaptureSession() { Camera::shared().sessionStopped(*this); }

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const {
    if (!input || Camera::shared().state() == Camera::State::refuse) return false;
    std::lock_guard lock(mutex_);
    return std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end();
}

bool AVCaptureSession::canAddOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) const {
    if (!output || Camera::shared().state() == Camera::State::refuse) return false;
    // The output is asked before the session's mutex is taken, and an output already attached to
    // this or any other session is refused.
    if (output->session()) return false; // an output belongs to one session
    std::lock_guard lock(mutex_);
    return std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void AVCaptureSession::addInput(const std::shared_ptr<AVCaptureDeviceInput>& input) {
    if (!canAddInput(input)) fatalError("*** -[AVCaptureSession addInput:] Can't add an input that the session refuses");
    std::lock_guard lock(mutex_);
    inputs_.push_back(input);
}

void AVCaptureSession::addOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) {
    if (!canAddOutput(output)) fatalError("*** -[AVCaptureSession addOutput:] Can't add an output that the session refuses");
    {
        std::lock_guard lock(mutex_);
        outputs_.push_back(output);
    }
    // attach runs outside the lock; shared_from_this works because create is the only way to make
    // a session, so each one is owned by a shared_ptr.
    output->attach(shared_from_this());
}

std::vector<std::shared_ptr<AVCaptureDeviceInput>> AVCaptureSession::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

std::vector<std::shared_ptr<AVCaptureMetadataOutput>> AVCaptureSession::outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

bool AVCaptureSession::hasVideoInput() const {
    std::lock_guard lock(mutex_);
    return std::any_of(inputs_.begin(), inputs_.end(), [](const auto& input) {
        return input->device() && input->device()->mediaType() == AVMediaType::video;
    });
}

void AVCaptureSession::startRunning() {
    {
        std::lock_guard lock(mutex_);
        // A second start returns here, so the Camera never lists the same running session twice.
        if (running_) return;
        running_ = true;
    }
    Camera::shared().sessionStarted(shared_from_this());
}

void AVCaptureSession::stopRunning() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        running_ = false;
    }
    Camera::shared().sessionStopped(*this);
}

bool AVCaptureSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void AVCaptureSession::captureFrame(const CaptureFrame& frame) {
    std::vector<std::shared_ptr<AVCaptureMetadataOutput>> outputs;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        // Outputs are copied so their read calls run without the session's lock; an output added
        // meanwhile does not see this frame.
        outputs = outputs_;
    }
    for (const auto& output : outputs) output->read(frame);
}

} // namespace platform::system
