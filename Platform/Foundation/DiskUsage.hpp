#pragma once

#include "Platform/Export.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// What a store's files take on the disk, counted as the disk counts it: in
// whole blocks, not in the bytes written. A file of a few bytes takes a block
// (4 KiB on most file systems), so a store of many small files takes many
// times the sum of their lengths; a store that states a bound of bytes on
// disk counts each of its files with diskBytes(), and states how many files
// it keeps besides.

/// The bytes of the blocks the file system gave a file (its status's
/// st_blocks × 512, links not followed), or its length when that is more (a
/// sparse file may still be filled); none when the file cannot be looked at
/// (gone). Any thread.
PLATFORM_EXPORT std::optional<std::uint64_t> diskBytes(const std::filesystem::path& file);

} // namespace platform
