#include "Platform/Foundation/DiskUsage.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace platform {

std::optional<std::uint64_t> diskBytes(const std::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
    // st_blocks counts units of 512 bytes, whatever the file system's block.
    const auto allocated = static_cast<std::uint64_t>(status.st_blocks) * 512;
    return std::max(allocated, static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)));
}

} // namespace platform
