#pragma once

// Frames for the camera's tests, drawn with the code library's writer.

#include "Platform/System/Camera/CaptureFrame.hpp"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <string>

namespace cameratest {

/// A white frame of the size.
inline platform::system::CaptureFrame blankFrame(int width, int height) {
    platform::system::CaptureFrame frame;
    frame.width = width;
    frame.height = height;
    frame.luminance.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xff);
    return frame;
}

/// Draws a code of the format holding `text` into `frame`, its top-left
/// corner at (x, y), at most `width` × `height` pixels (quiet zone included).
inline void drawCode(platform::system::CaptureFrame& frame, ZXing::BarcodeFormat format, const std::string& text,
                     int x, int y, int width, int height) {
    const auto matrix = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, width, height);
    for (int row = 0; row < matrix.height() && y + row < frame.height; ++row) {
        for (int column = 0; column < matrix.width() && x + column < frame.width; ++column) {
            frame.luminance[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(frame.width) +
                            static_cast<std::size_t>(x + column)] = matrix.get(column, row) ? 0x00 : 0xff;
        }
    }
}

/// A frame holding one code and nothing else.
inline platform::system::CaptureFrame codeFrame(ZXing::BarcodeFormat format, const std::string& text,
                                                int width = 400, int height = 400) {
    auto frame = blankFrame(width, height);
    const bool linear = format == ZXing::BarcodeFormat::EAN8 || format == ZXing::BarcodeFormat::EAN13;
    drawCode(frame, format, text, 0, 0, width, linear ? std::min(height, 120) : height);
    return frame;
}

} // namespace cameratest
