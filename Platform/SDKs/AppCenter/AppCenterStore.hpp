#pragma once

// The App Center stand-in's files in the sandbox, shared by its services.
// Not part of the SDK's interface; its folders are exported for the launch's
// sweep of interrupted writes.

#include "Platform/Export.hpp"
#include "Platform/Foundation/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::appcenter::store {

/// "Library/Caches/AppCenter" of the sandbox; none without a sandbox.
PLATFORM_EXPORT std::optional<std::filesystem::path> folder();
/// The folder of the crash records, one "<incident id>.json" each.
PLATFORM_EXPORT std::optional<std::filesystem::path> crashesFolder();

/// The most bytes of the service's small files (its session's state, the
/// install id): each is one short JSON object of under a hundred bytes.
inline constexpr std::uint64_t kMaximumStateFileBytes = 1024;

/// The JSON object of a file; none when it is missing or cannot be read now.
/// A file past `maxBytes` (the most the service writes there), or one that
/// reads but holds no JSON object, is damaged: it is set aside
/// (platform::readKeptFile, setAsideDamagedFile) with a warning in the
/// service's log ("AppCenter") ending in `consequence`, and none is given,
/// so the caller starts afresh.
std::optional<Json> readJson(const std::filesystem::path& path, std::uint64_t maxBytes = kMaximumStateFileBytes,
                             std::string_view consequence = "it starts afresh");
/// Writes the JSON text atomically, creating the folder; false on failure.
bool writeJson(const std::filesystem::path& path, const Json& json);

} // namespace platform::appcenter::store
