/*
 * Parses "#RRGGBB" text into an opaque colour and supplies the SDK's fixed brand blue.
 */
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"

#include <charconv>
#include <cstdint>

namespace platform::veltrane {

std::optional<platform::ui::Color> colorFromHexValue(std::string_view hexValue) {
    if (hexValue.size() != 7 || hexValue.front() != '#') return std::nullopt;
    const std::string_view digits = hexValue.substr(1);
    for (char c : digits) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return std::nullopt;
    }
    std::uint32_t rgb = 0;
    // The checks above leave exactly six hex digits, so the parse always consumes them all, and
    // the value, at most 0xFFFFFF, fits in 32 bits.
    std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    // Each byte is scaled to 0–1. For "#0070D2", rgb is 0x0070D2, giving red 0, green 112/255 and
    // blue 210/255, the same values veltraneBlueColor uses.
    const auto component = [rgb](int shift) { return static_cast<double>((rgb >> shift) & 0xFF) / 255.0; };
    return platform::ui::Color::rgba(component(16), component(8), component(0), 1.0);
}

platform::ui::Color veltraneBlueColor() { return platform::ui::Color::rgba(0, 112.0 / 255, 210.0 / 255, 1); }

} // namespace platform::veltrane
