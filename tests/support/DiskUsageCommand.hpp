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
#include <vector>

namespace testsupport {

/// Runs `du -B1 <options> -- <paths>` and adds up the sizes of the lines
/// `counts` accepts (given the path each names).
template <class Counts>
std::uint64_t runDu(const std::string& options, const std::vector<std::filesystem::path>& paths, Counts counts) {
    std::string command = "du -B1 " + options + " --";
    for (const auto& path : paths) {
        command += " '";
        for (const char c : path.string()) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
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
        if (tab == std::string::npos || !counts(std::filesystem::path(text.substr(tab + 1)))) continue;
        total += std::stoull(text.substr(0, tab));
    }
    if (::pclose(pipe) != 0) ADD_FAILURE() << "du failed: " << command;
    return total;
}

/// The bytes `du -B1` reports for everything in `folder` (its files and the
/// folders below it), the folder's own entry left out; 0 for a missing folder.
inline std::uint64_t duOfContents(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    return runDu("-a --max-depth=1", {folder}, [&](const std::filesystem::path& path) { return path != folder; });
}

/// The bytes `du -B1` reports for the files, together.
inline std::uint64_t duOfFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return 0;
    return runDu("-c", files, [](const std::filesystem::path& path) { return path == "total"; });
}

} // namespace testsupport
