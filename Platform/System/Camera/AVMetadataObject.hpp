#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/Geometry.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {

/// The kind of a recognised object, as the platform names it.
using AVMetadataObjectType = std::string;

namespace AVMetadataObjectTypes {
inline const AVMetadataObjectType qr = "org.iso.QRCode";
inline const AVMetadataObjectType ean8 = "org.gs1.EAN-8";
inline const AVMetadataObjectType ean13 = "org.gs1.EAN-13";
inline const AVMetadataObjectType pdf417 = "org.iso.PDF417";
inline const AVMetadataObjectType face = "face";
} // namespace AVMetadataObjectTypes

/// Something the camera recognised in a frame: its kind and where it lies
/// (in the frame's pixels).
class PLATFORM_EXPORT AVMetadataObject {
public:
    static std::shared_ptr<AVMetadataObject> create(AVMetadataObjectType type, platform::ui::Rect bounds = {});
    virtual ~AVMetadataObject() = default;

    const AVMetadataObjectType& type() const { return type_; }
    platform::ui::Rect bounds() const { return bounds_; }

protected:
    AVMetadataObject(AVMetadataObjectType type, platform::ui::Rect bounds)
        : type_(std::move(type)), bounds_(bounds) {}

private:
    AVMetadataObjectType type_;
    platform::ui::Rect bounds_;
};

/// A machine-readable code: its kind, its corners and its text, none when
/// the code holds no text.
class PLATFORM_EXPORT AVMetadataMachineReadableCodeObject : public AVMetadataObject {
public:
    static std::shared_ptr<AVMetadataMachineReadableCodeObject>
    create(AVMetadataObjectType type, std::optional<std::string> stringValue,
           std::vector<platform::ui::Point> corners = {});

    const std::optional<std::string>& stringValue() const { return stringValue_; }
    const std::vector<platform::ui::Point>& corners() const { return corners_; }

private:
    AVMetadataMachineReadableCodeObject(AVMetadataObjectType type, std::optional<std::string> stringValue,
                                        std::vector<platform::ui::Point> corners, platform::ui::Rect bounds)
        : AVMetadataObject(std::move(type), bounds), stringValue_(std::move(stringValue)),
          corners_(std::move(corners)) {}

    std::optional<std::string> stringValue_;
    std::vector<platform::ui::Point> corners_;
};

} // namespace platform::system
