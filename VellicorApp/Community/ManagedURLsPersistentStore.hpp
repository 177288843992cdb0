#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Core/WriteResult.hpp"

#include <memory>

namespace vellicor {

/// The preview edition's encrypted copy of its edited rules, the file
/// "ManagedURLsConfigModel.json" in the "URLManagement" folder of
/// Application Support.
class ManagedURLsPersistentStore {
public:
    /// The store's folder under Application Support.
    static constexpr const char* kFolderName = "URLManagement";

    ManagedURLsPersistentStore();

    /// The stored rules; none when the file is missing, unreadable, not
    /// encrypted by the app or not a rule set. Logs nothing.
    std::shared_ptr<RuntimeManagedURLs> managedURLs() const;
    /// Replaces the stored copy whole: kept, or why not (a full or read-only
    /// disk, or rules that cannot be sealed), the earlier copy then staying as
    /// it was. A failure is also logged at error level.
    WriteResult updateManagedURLs(const RuntimeManagedURLs& rules) const;

private:
    ConfigFileCache configFileCache_;
};

} // namespace vellicor
