/*
 * Builds recognised objects through factory functions, the only way to make them since their
 * constructors are not public; a code object takes its bounds from its corners.
 */
#include "Platform/System/Camera/AVMetadataObject.hpp"

#include <algorithm>

namespace platform::system {

using platform::ui::Point;
using platform::ui::Rect;

std::shared_ptr<AVMetadataObject> AVMetadataObject::create(AVMetadataObjectType type, Rect bounds) {
    return std::shared_ptr<AVMetadataObject>(new AVMetadataObject(std::move(type), bounds));
}

std::shared_ptr<AVMetadataMachineReadableCodeObject>
AVMetadataMachineReadableCodeObject::create(AVMetadataObjectType type, std::optional<std::string> stringValue,
                                            std::vector<Point> corners) {
    // The bounds are the smallest rectangle around the corners.
    Rect bounds;
    // With no corners the bounds stay a default Rect. Otherwise, for corners (2,5), (10,1), (8,9)
    // and (1,4), x spans 1 to 10 and y spans 1 to 9, which gives origin (1,1) and size (9,8).
    if (!corners.empty()) {
        const auto [minX, maxX] = std::minmax_element(corners.begin(), corners.end(),
                                                      [](const Point& a, const Point& b) { return a.x < b.x; });
        const auto [minY, maxY] = std::minmax_element(corners.begin(), corners.end(),
                                                      [](const Point& a, const Point& b) { return a.y < b.y; });
        bounds = Rect{{minX->x, minY->y}, {maxX->x - minX->x, maxY->y - minY->y}};
    }
    return std::shared_ptr<AVMetadataMachineReadableCodeObject>(
        new AVMetadataMachineReadableCodeObject(std::move(type), std::move(stringValue), std::move(corners), bounds));
}

} // namespace platform::system
