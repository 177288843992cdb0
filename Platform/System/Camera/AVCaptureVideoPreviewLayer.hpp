#pragma once

#include "Platform/Export.hpp"

#include <memory>

namespace platform::system {

class AVCaptureSession;

enum class AVLayerVideoGravity { resizeAspect, resizeAspectFill, resize };

/// The layer that shows what a session's camera sees. Holds its session.
class PLATFORM_EXPORT AVCaptureVideoPreviewLayer {
public:
    std::shared_ptr<AVCaptureSession> session;
    AVLayerVideoGravity videoGravity = AVLayerVideoGravity::resizeAspect;
};

} // namespace platform::system
