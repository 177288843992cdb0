/*
 * Reads barcodes from camera frames and reports them to a delegate. read() parks only the newest
 * frame in a single waiting slot and starts the serial decoding queue if it is idle.
 * decodeWaitingFrames drains that slot until it is empty and decodes without the lock, so frames
 * arriving during a decode replace each other and only the latest is decoded next. deliver() sends
 * found codes to the delegate on its chosen queue, or on the main queue. Which types may be set
 * depends on the session that attach() records having a video input.
 */
#include "Platform/System/Camera/AVCaptureMetadataOutput.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/System/Camera/AVCaptureSession.hpp"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace platform::system {

namespace {

using platform::ui::Point;

/// The code types the reader knows, with their reader formats.
struct CodeType {
    const AVMetadataObjectType& type;
    ZXing::BarcodeFormat format;
};

// Built once on first use; its order is the order of the code types in
// availableMetadataObjectTypes.
const std::vector<CodeType>& codeTypes() {
    static const std::vector<CodeType> types{
        {AVMetadataObjectTypes::qr, ZXing::BarcodeFormat::QRCode},
        {AVMetadataObjectTypes::ean8, ZXing::BarcodeFormat::EAN8},
        {AVMetadataObjectTypes::ean13, ZXing::BarcodeFormat::EAN13},
        {AVMetadataObjectTypes::pdf417, ZXing::BarcodeFormat::PDF417},
    };
    return types;
}

// A format not in the table yields none, and decode skips such results.
std::optional<AVMetadataObjectType> typeOf(ZXing::BarcodeFormat format) {
    for (const auto& entry : codeTypes()) {
        if (entry.format == format) return entry.type;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<AVCaptureMetadataOutput> AVCaptureMetadataOutput::create() {
    auto output = std::shared_ptr<AVCaptureMetadataOutput>(new AVCaptureMetadataOutput());
    // Serial: a frame that takes long to decode still comes before the ones
    // shown after it.
    output->decodingQueue_ = DispatchQueue::makeSerial("camera.metadata-output", QoS::userInitiated);
    return output;
}

void AVCaptureMetadataOutput::setMetadataObjectsDelegate(
    const std::shared_ptr<AVCaptureMetadataOutputObjectsDelegate>& delegate, std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    queue_ = std::move(queue);
}

std::shared_ptr<AVCaptureMetadataOutputObjectsDelegate> AVCaptureMetadataOutput::metadataObjectsDelegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// Empty until the output is attached to a live session with a video input. Face is added after the
// code types, but decode passes only the code types to the reader.
std::vector<AVMetadataObjectType> AVCaptureMetadataOutput::availableMetadataObjectTypes() const {
    const auto owner = session();
    if (!owner || !owner->hasVideoInput()) return {};
    std::vector<AVMetadataObjectType> types;
    for (const auto& entry : codeTypes()) types.push_back(entry.type);
    types.push_back(AVMetadataObjectTypes::face);
    return types;
}

// Checks against the types available at this moment. Before attaching to a session with video
// input, any non-empty list hits fatalError, while an empty list is always accepted.
void AVCaptureMetadataOutput::setMetadataObjectTypes(std::vector<AVMetadataObjectType> types) {
    const auto available = availableMetadataObjectTypes();
    for (const auto& type : types) {
        if (std::find(available.begin(), available.end(), type) == available.end()) {
            fatalError("*** -[AVCaptureMetadataOutput setMetadataObjectTypes:] Unsupported type found - " + type +
                       ". Use -availableMetadataObjectTypes.");
        }
    }
    std::lock_guard lock(mutex_);
    types_ = std::move(types);
}

std::vector<AVMetadataObjectType> AVCaptureMetadataOutput::metadataObjectTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

std::shared_ptr<AVCaptureSession> AVCaptureMetadataOutput::session() const {
    std::lock_guard lock(mutex_);
    return session_.lock();
}

void AVCaptureMetadataOutput::attach(const std::shared_ptr<AVCaptureSession>& session) {
    std::lock_guard lock(mutex_);
    session_ = session;
}

std::vector<std::shared_ptr<AVMetadataObject>>
AVCaptureMetadataOutput::decode(const CaptureFrame& frame, const std::vector<AVMetadataObjectType>& types) {
    if (!frame.isValid()) return {};
    ZXing::BarcodeFormats formats;
    for (const auto& entry : codeTypes()) {
        // For example, types {qr, face} give only the QRCode format, while {face} alone gives no
        // formats and returns early below.
        if (std::find(types.begin(), types.end(), entry.type) != types.end()) formats |= entry.format;
    }
    if (formats.empty()) return {};

    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    // The frame's luminance bytes are read as a one-channel image of frame.width by frame.height.
    const ZXing::ImageView image(frame.luminance.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
    std::vector<std::shared_ptr<AVMetadataObject>> objects;
    for (const auto& result : ZXing::ReadBarcodes(image, hints)) {
        const auto type = typeOf(result.format());
        if (!result.isValid() || !type) continue;
        std::vector<Point> corners;
        const auto& position = result.position();
        // The reader's four corner points become the object's corners, converted to doubles.
        for (int i = 0; i < 4; ++i) corners.push_back(Point{double(position[i].x), double(position[i].y)});
        auto text = result.text();
        std::optional<std::string> stringValue;
        // An empty text leaves the object without a string value.
        if (!text.empty()) stringValue = std::move(text);
        objects.push_back(AVMetadataMachineReadableCodeObject::create(*type, std::move(stringValue), std::move(corners)));
    }
    return objects;
}

void AVCaptureMetadataOutput::read(const CaptureFrame& frame) {
    // The types are copied with the frame, so a later setMetadataObjectTypes does not change a
    // frame already waiting.
    auto types = metadataObjectTypes();
    // With no types requested, no frame is parked and no activity is begun.
    if (types.empty()) return;
    // The activity ends once the delivery is queued (or nothing was found),
    // or once a newer frame takes this one's place; it is held with the
    // frame, so a frame dropped with the reader ends it too.
    BackgroundActivity::begin();
    // A shared_ptr with a null pointer still runs its deleter when its last copy goes, so the
    // activity ends exactly once, whenever the waiting frame holding it is destroyed.
    std::shared_ptr<void> activity(nullptr, [](void*) { BackgroundActivity::end(); });
    // A frame pushed out of the slot is destroyed here, after mutex_ is released, and its activity
    // ends with it.
    std::optional<WaitingFrame> replaced; // let go outside the lock
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(waiting_, WaitingFrame{frame, std::move(types), std::move(activity)});
        // Only the call that flips decoding_ from false to true schedules a drain; later calls
        // just leave their frame in the slot.
        start = !std::exchange(decoding_, true);
    }
    if (!start) return;
    std::weak_ptr<AVCaptureMetadataOutput> weakSelf = weak_from_this();
    decodingQueue_->async([weakSelf] { decodeWaitingFrames(weakSelf); });
}

void AVCaptureMetadataOutput::decodeWaitingFrames(const std::weak_ptr<AVCaptureMetadataOutput>& weakSelf) {
    while (true) {
        std::optional<WaitingFrame> next;
        {
            // The reader is not held while a frame decodes.
            const auto self = weakSelf.lock();
            // Once the output is gone the drain stops, and the waiting frame is dropped with the
            // output.
            if (!self) return;
            std::lock_guard lock(self->mutex_);
            if (!self->waiting_) {
                // Cleared under the same lock read() takes, so a frame parked after this sees
                // decoding_ false and schedules a new drain.
                self->decoding_ = false;
                return;
            }
            next = std::exchange(self->waiting_, std::nullopt);
        }
        auto objects = decode(next->frame, next->types);
        // Nothing is delivered for an empty result. The frame's activity ends when next is
        // destroyed at the end of the iteration, which comes after any delivery has been queued.
        if (objects.empty()) continue;
        if (const auto self = weakSelf.lock()) self->deliver(std::move(objects));
    }
}

void AVCaptureMetadataOutput::deliver(std::vector<std::shared_ptr<AVMetadataObject>> objects) {
    std::shared_ptr<AVCaptureMetadataOutputObjectsDelegate> delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        delegate = delegate_.lock();
        queue = queue_;
    }
    // Without a live delegate the found objects are dropped.
    if (!delegate) return;
    std::weak_ptr<AVCaptureMetadataOutputObjectsDelegate> weakDelegate = delegate;
    std::weak_ptr<AVCaptureMetadataOutput> weakSelf = weak_from_this();
    auto call = [weakDelegate, weakSelf, objects = std::move(objects)] {
        const auto target = weakDelegate.lock();
        const auto self = weakSelf.lock();
        // Both the delegate and the output must still be alive when the queued call runs, because
        // the output is passed by reference.
        if (target && self) target->metadataOutput(*self, objects);
    };
    // A delegate set with a null queue is called on the main queue.
    if (queue) queue->async(std::move(call));
    else MainQueue::async(std::move(call));
}

} // namespace platform::system
