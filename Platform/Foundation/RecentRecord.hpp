#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

namespace platform {

/// Keeps a record of recent happenings (oldest first) within its bounds:
/// drops the oldest entries until at most `maxCount` remain and their sizes,
/// as `sizeOf` gives them, add up to at most `maxBytes`. The newest entry
/// stays however large it is.
template <typename T, typename SizeOf>
void keepRecent(std::vector<T>& entries, std::size_t maxCount, std::size_t maxBytes, SizeOf sizeOf) {
    std::size_t kept = 0;
    std::size_t bytes = 0;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::size_t size = sizeOf(*entry);
        // The newest alone may be past the bytes: then nothing older fits.
        if (kept > 0 && (kept == maxCount || bytes > maxBytes || size > maxBytes - bytes)) break;
        bytes += size;
        ++kept;
    }
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kept));
}

} // namespace platform
