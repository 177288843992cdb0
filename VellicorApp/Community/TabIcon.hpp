#pragma once

#include "VellicorApp/Core/ParseableError.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace vellicor {

/// The icon of a tab as the web app sends it: where it lives and its bytes.
struct TabIcon {
    /// The bound on an icon's image. A tab shows its icon in a 30-point box,
    /// 90 pixels at the largest screen scale; the icons communities send are
    /// 80x80 PNGs of up to about 25 KB. The bound takes those with room to
    /// spare, up to a 512x512 image of 128 KiB, and refuses what would cost
    /// far more to keep, store and draw than the box shows.
    static constexpr std::size_t kMaxBytes = 128 * 1024;
    static constexpr double kMaxPixels = 512;

    platform::Url url;
    platform::Data payload;
    std::string mimeType;

    /// "url" (a string forming a URL), "payload" (standard Base64) and
    /// "mimeType" (a string) are required: missingRequiredAttributes otherwise.
    static std::expected<TabIcon, ParseableError> parseObject(const platform::Json& dict);

    /// Why the image of an "iconDetails" dictionary is over the bound ("an
    /// image of 1024x1024 pixels, more than the 512x512 the app takes"); none
    /// when it is within it, and when the payload is no Base64 text (which
    /// parseObject refuses) or its bytes no image whose size can be read
    /// (which the tab shows as its default icon). A payload whose Base64
    /// text is longer than that of kMaxBytes bytes is judged by its length
    /// alone, without decoding it.
    static std::optional<std::string> oversize(const platform::Json& dict);
};

} // namespace vellicor
