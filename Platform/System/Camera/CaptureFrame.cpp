#include "Platform/System/Camera/CaptureFrame.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace platform::system {

bool CaptureFrame::isValid() const {
    return width > 0 && height > 0 &&
           luminance.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

namespace {

Error frameError(long code, const std::string& path, std::string reason) {
    return Error(std::string(kCocoaErrorDomain), code,
                 {{std::string(kLocalizedDescriptionKey), "The file “" + path + "” couldn’t be opened."},
                  {"NSLocalizedFailureReason", std::move(reason)},
                  {"NSFilePath", path}});
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by a long jump out of its calls; the message is kept
// here for the error we return. Nothing with a destructor lives between the
// setjmp and the calls that may jump.
struct ReadState {
    char message[256] = "not a readable PNG image";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Reads the image after its signature into `frame`; false when libpng gave
// up (its message is in the error pointer's state). The jump target lives in
// this function, which holds nothing with a destructor: the frame and the row
// pointers belong to the caller.
bool decode(png_structp png, png_infop info, std::FILE* file, CaptureFrame& frame, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxFrameSide, kMaxFrameSide);
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const auto colorType = png_get_color_type(png, info);
    const auto bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) || colorType == PNG_COLOR_TYPE_PALETTE) {
        // The weights of the platform's luminance (ITU-R BT.709), in 1/100000.
        png_set_rgb_to_gray_fixed(png, 1, 21260, 71520);
    }
    png_read_update_info(png, info);

    frame.width = static_cast<int>(png_get_image_width(png, info));
    frame.height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(frame.width)) png_error(png, "unsupported pixel layout");
    const auto width = static_cast<std::size_t>(frame.width);
    frame.luminance.resize(width * static_cast<std::size_t>(frame.height));
    rows.resize(static_cast<std::size_t>(frame.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = frame.luminance.data() + y * width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::expected<CaptureFrame, Error> readPNGFrame(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::unexpected(frameError(CocoaError::fileReadNoSuchFile, path, "no such file"));

    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return std::unexpected(frameError(CocoaError::fileReadUnknown, path, "not a PNG image"));
    }

    ReadState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (!png) return std::unexpected(frameError(CocoaError::fileReadUnknown, path, "out of memory"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::unexpected(frameError(CocoaError::fileReadUnknown, path, "out of memory"));
    }

    CaptureFrame frame;
    std::vector<png_bytep> rows;
    const bool read = decode(png, info, file.get(), frame, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return std::unexpected(frameError(CocoaError::fileReadUnknown, path, state.message));
    return frame;
}

} // namespace platform::system
