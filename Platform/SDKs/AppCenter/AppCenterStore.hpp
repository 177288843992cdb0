#pragma once

// The App Center stand-in's files in the sandbox, shared by its services.
// Not part of the SDK's interface; its folders are exported for the launch's
// sweep of interrupted writes.

#include "Platform/Export.hpp"
#include "Platform/Foundation/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::appcenter::store {

/// "Library/Caches/AppCenter" of the sandbox; none without a sandbox.
PLATFORM_EXPORT std::optional<std::filesystem::path> folder();
/// The folder of the crash records, one "<incident id>.json" each.
PLATFORM_EXPORT std::optional<std::filesystem::path> crashesFolder();

/// The JSON object of a file; none when it is missing or cannot be read now.
/// A file that reads but holds no JSON object is damaged: it is set aside
/// (setAsideDamagedFile) with a warning in the service's log ("AppCenter"),
/// and none is given, so the caller starts afresh.
std::optional<Json> readJson(const std::filesystem::path& path);
/// Writes the JSON text atomically, creating the folder; false on failure.
bool writeJson(const std::filesystem::path& path, const Json& json);

} // namespace platform::appcenter::store
