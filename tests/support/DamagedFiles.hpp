#pragma once

// The ways a stored file is found damaged after a crash, a full disk or a
// bad sector, for the tables of the stores' tests.

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/FileManager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace testsupport {

enum class Damage { empty, cut, zeroed, random };

inline constexpr std::array kAllDamage{Damage::empty, Damage::cut, Damage::zeroed, Damage::random};

inline const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::empty: return "empty";
    case Damage::cut: return "cut in half";
    case Damage::zeroed: return "zeroed";
    case Damage::random: return "random bytes";
    }
    return "?";
}

/// Replaces the file's bytes as the damage says: nothing, its first half,
/// as many zero bytes, or as many random bytes (at least 64).
inline void damageFile(const std::filesystem::path& file, Damage damage) {
    auto& files = platform::FileManager::defaultManager();
    const auto bytes = files.contents(file);
    ASSERT_TRUE(bytes.has_value()) << "no file to damage: " << file;
    platform::Data damaged;
    switch (damage) {
    case Damage::empty: break;
    case Damage::cut: damaged.assign(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / 2)); break;
    case Damage::zeroed: damaged.assign(bytes->size(), 0); break;
    case Damage::random: damaged = platform::randomBytes(std::max<std::size_t>(bytes->size(), 64)); break;
    }
    ASSERT_TRUE(files.write(file, damaged).has_value());
}

/// The path a damaged file is set aside at.
inline std::filesystem::path setAsidePath(const std::filesystem::path& file) { return file.string() + ".corrupt"; }

} // namespace testsupport
