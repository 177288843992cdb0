#pragma once

#include "Platform/Foundation/Url.hpp"

#include <ostream>

namespace platform {
// Failures show the URL's text.
inline void PrintTo(const Url& url, std::ostream* out) {
    *out << url.relativeString();
    if (const auto base = url.baseURL()) *out << " relative to " << base->absoluteString();
}
} // namespace platform
