#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace platform::system {

/// One picture of the camera as the code reader sees it: 8-bit luminance,
/// one byte a pixel, rows one after another without padding.
struct PLATFORM_EXPORT CaptureFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> luminance;

    /// Whether the pixels fill the frame exactly (width × height bytes, both positive).
    bool isValid() const;
};

/// Reads a PNG file into a luminance frame: colour is turned to grey,
/// transparency dropped, palettes and low bit depths expanded, 16-bit
/// samples cut to 8. Files larger than kMaxFrameSide on either side are
/// refused. An unreadable or malformed file is an error of the Cocoa domain
/// (fileReadNoSuchFile, fileReadUnknown) with its reason in the user info
/// ("NSLocalizedFailureReason"). Thread-safe.
PLATFORM_EXPORT std::expected<CaptureFrame, Error> readPNGFrame(const std::string& path);

/// The largest side of a frame read from a file, in pixels.
inline constexpr int kMaxFrameSide = 8192;

} // namespace platform::system
