#pragma once

// PNG images for the tests of what pages send (tab icons), written with
// libpng in memory. A program that includes this links PNG::PNG.

#include "Platform/Foundation/Data.hpp"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testsupport {

/// A width × height RGBA PNG. Noisy pixels (a fixed pseudo-random sequence)
/// do not compress: the file holds about four bytes a pixel, as a detailed
/// icon does; otherwise every pixel has one colour and the file is small
/// whatever its size.
inline platform::Data pngImage(int width, int height, bool noisy = true) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0x40);
    std::uint32_t state = 0x2545F491;
    if (noisy) {
        for (auto& byte : pixels) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<std::uint8_t>(state);
        }
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(image.message);
    }
    platform::Data bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(image.message);
    }
    bytes.resize(size);
    return bytes;
}

} // namespace testsupport
