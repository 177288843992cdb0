/*
 * Holds the single process-wide camera: its state, the failure reason, and weak pointers to the
 * running sessions, all under one mutex. Sessions add and remove themselves as they start and
 * stop. show copies the live sessions and calls each one outside the lock.
 */
#include "Platform/System/Camera/Camera.hpp"

#include "Platform/System/Camera/AVCaptureSession.hpp"

#include <algorithm>

namespace platform::system {

Camera& Camera::shared() {
    static Camera camera;
    return camera;
}

Camera::State Camera::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string Camera::inputErrorReason() const {
    std::lock_guard lock(mutex_);
    return inputErrorReason_;
}

void Camera::setState(State state, std::string inputErrorReason) {
    std::lock_guard lock(mutex_);
    state_ = state;
    inputErrorReason_ = std::move(inputErrorReason);
}

std::size_t Camera::show(const CaptureFrame& frame) {
    std::vector<std::shared_ptr<AVCaptureSession>> sessions;
    {
        std::lock_guard lock(mutex_);
        // Expired entries are pruned here, and the survivors are locked into strong pointers so
        // that no session is destroyed while it receives the frame.
        std::erase_if(running_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : running_) {
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        }
    }
    for (const auto& session : sessions) session->captureFrame(frame);
    // The count is of sessions listed, each of which still checks its own running flag; the camera
    // command fails when it is zero.
    return sessions.size();
}

bool Camera::hasRunningSession() const {
    std::lock_guard lock(mutex_);
    return std::any_of(running_.begin(), running_.end(), [](const auto& weak) { return !weak.expired(); });
}

void Camera::reset() {
    std::lock_guard lock(mutex_);
    state_ = State::available;
    inputErrorReason_.clear();
    // The sessions are not told, but show reaches none of them from here on.
    running_.clear();
}

void Camera::sessionStarted(const std::shared_ptr<AVCaptureSession>& session) {
    std::lock_guard lock(mutex_);
    running_.push_back(session);
}

void Camera::sessionStopped(const AVCaptureSession& session) {
    std::lock_guard lock(mutex_);
    // Matches by address and drops expired entries on the way, which is how a session's destructor
    // removes itself.
    std::erase_if(running_, [&](const auto& weak) {
        const auto held = weak.lock();
        return !held || held.get() == &session;
    });
}

} // namespace platform::system
