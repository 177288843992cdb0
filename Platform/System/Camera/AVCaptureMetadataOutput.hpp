#pragma once

#include "Platform/Export.hpp"
#include "Platform/System/Camera/AVMetadataObject.hpp"
#include "Platform/System/Camera/CaptureFrame.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class DispatchQueue;
}

namespace platform::system {

class AVCaptureMetadataOutput;
class AVCaptureSession;

/// Told of the objects an output recognised in one frame.
class PLATFORM_EXPORT AVCaptureMetadataOutputObjectsDelegate {
public:
    virtual ~AVCaptureMetadataOutputObjectsDelegate() = default;
    virtual void metadataOutput(AVCaptureMetadataOutput& output,
                                const std::vector<std::shared_ptr<AVMetadataObject>>& objects) = 0;
};

/// The code reader of a capture session. Each frame the session hands it is
/// decoded on the reader's own serial queue, for the object types asked for
/// only (QR, EAN-8, EAN-13 and PDF417 are read; others are never found); the
/// codes found, one object each in the reader's order, go to the delegate on
/// its queue. Frames are decoded one at a time in the order they were shown,
/// so their deliveries are queued in that order too. A frame without a code
/// delivers nothing.
///
/// A camera shows frames faster than a slow decode takes them: as a capture
/// output that discards late frames, the reader keeps at most one frame
/// waiting while it decodes another, and a newer frame takes the waiting
/// one's place (that one is never decoded). The last frame shown is always
/// decoded.
///
/// Threads: the delegate, its queue, the types and the waiting frame are
/// guarded by one mutex and copied out before any call out; decoding holds
/// no lock. A frame counts as background work (BackgroundActivity) until its
/// delivery is queued, until a newer frame takes its place, or until its
/// decoding is dropped with the reader.
class PLATFORM_EXPORT AVCaptureMetadataOutput : public std::enable_shared_from_this<AVCaptureMetadataOutput> {
public:
    static std::shared_ptr<AVCaptureMetadataOutput> create();

    /// The delegate (held weakly) and the queue its calls run on; a null
    /// queue is the main queue.
    void setMetadataObjectsDelegate(const std::shared_ptr<AVCaptureMetadataOutputObjectsDelegate>& delegate,
                                    std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<AVCaptureMetadataOutputObjectsDelegate> metadataObjectsDelegate() const;

    /// The types the output can recognise: none until it belongs to a session
    /// with a video input, then the code types and faces.
    std::vector<AVMetadataObjectType> availableMetadataObjectTypes() const;
    /// The types to recognise. A type that is not available stops the app,
    /// as on the platform; so set them after the output joined its session.
    void setMetadataObjectTypes(std::vector<AVMetadataObjectType> types);
    std::vector<AVMetadataObjectType> metadataObjectTypes() const;

    /// The session the output was added to, if any.
    std::shared_ptr<AVCaptureSession> session() const;

    /// Decodes a frame on the reader's queue, after the frame being decoded,
    /// and delivers what it found; a frame still waiting for its turn is
    /// dropped for this one.
    void read(const CaptureFrame& frame);
    /// The objects as if recognised in a frame: delivered on the delegate's
    /// queue (tests: objects no frame makes, such as a face or a code without
    /// text). An empty list is delivered too.
    void deliver(std::vector<std::shared_ptr<AVMetadataObject>> objects);

    /// Decodes a frame on the calling thread for the given types (the
    /// reader's own work; benchmarks call it directly).
    static std::vector<std::shared_ptr<AVMetadataObject>> decode(const CaptureFrame& frame,
                                                                 const std::vector<AVMetadataObjectType>& types);

private:
    friend class AVCaptureSession;
    AVCaptureMetadataOutput() = default;
    void attach(const std::shared_ptr<AVCaptureSession>& session);
    /// Decodes the waiting frame, and the one that took its place meanwhile,
    /// until none waits or the reader is gone. Runs on the decoding queue.
    static void decodeWaitingFrames(const std::weak_ptr<AVCaptureMetadataOutput>& weakSelf);

    /// A frame shown and not yet decoded, with the types it is read for and
    /// its share of the background work.
    struct WaitingFrame {
        CaptureFrame frame;
        std::vector<AVMetadataObjectType> types;
        std::shared_ptr<void> activity;
    };

    mutable std::mutex mutex_;
    std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate_;
    std::shared_ptr<DispatchQueue> queue_;
    std::vector<AVMetadataObjectType> types_;
    std::weak_ptr<AVCaptureSession> session_;
    /// The frame next in turn, if any.
    std::optional<WaitingFrame> waiting_;
    /// Whether a pass of decodeWaitingFrames() is queued or running.
    bool decoding_ = false;
    /// Decodes the frames in the order read; set once, at creation.
    std::shared_ptr<DispatchQueue> decodingQueue_;
};

} // namespace platform::system
