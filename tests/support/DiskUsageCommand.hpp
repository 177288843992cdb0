#pragma once

// What a folder's contents take on the disk, as the system's `du` reports
// it (allocated blocks, in bytes): the measure a store's bound on disk is
// checked against, taken by a program of its own rather than by the code
// under test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace testsupport {

/// The bytes `du -B1` reports for everything in `folder` (its files and the
/// folders below it), the folder's own entry left out; 0 for a missing folder.
inline std::uint64_t duOfContents(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    std::string quoted = "'";
    for (const char c : folder.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::FILE* pipe = ::popen(("du -B1 -a --max-depth=1 -- " + quoted + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "du could not be run";
        return 0;
    }
    std::uint64_t total = 0;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (text.ends_with('\n')) text.pop_back();
        const auto tab = text.find('\t');
        if (tab == std::string::npos) continue;
        if (std::filesystem::path(text.substr(tab + 1)) == folder) continue;
        total += std::stoull(text.substr(0, tab));
    }
    if (::pclose(pipe) != 0) ADD_FAILURE() << "du failed on " << folder;
    return total;
}

} // namespace testsupport
