/*
 * Lists the folders where interrupted writes may leave temporary files and sweeps them once on a
 * utility-priority background queue. storeFolders() builds the list from fixed sandbox locations
 * and from paths the platform stores report, adding the crash service's folders only when its
 * store returns them. removeStaleTemporaryFilesInBackground() takes that list, does the removal
 * off the calling thread and logs how many files went. A background activity scope stays alive
 * with the queued block, so the work is counted until the block finishes.
 */
#include "VellicorApp/Shell/StaleTemporaryFiles.hpp"

#include "VellicorApp/Community/FileCache.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Community/TabBarPersistentStore.hpp"
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/StoreFiles.hpp"
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"

#include <memory>
#include <string>

namespace vellicor {

namespace {

constexpr const char* kStaleTemporaryFilesLogType = "StaleTemporaryFiles";

} // namespace

std::vector<std::filesystem::path> storeFolders() {
    using platform::Sandbox;
    const auto root = Sandbox::root();
    // With no sandbox root, no folder is listed at all and the sweep below is skipped.
    if (!root) return {};
    const auto support = Sandbox::applicationSupportDirectory();
    std::vector<std::filesystem::path> folders = {
        Sandbox::preferencesDirectory(),
        platform::veltrane::KeychainHelper::keychainFilePath().parent_path(),
        platform::veltrane::VQUserAccountStore::defaultFolder(),
        platform::web::WebsiteDataStore::cookieFilePath().parent_path(),
        platform::veltrane::VQSDKEventStoreManager::sharedInstance()->storeFolder(),
        // The mail screen's folders, as its header names them.
        *root / "Mail" / "Outbox",
        *root / "Mail" / "Drafts",
        support,
        support / TabBarPersistentStore::kFolderName,
        support / ManagedURLsPersistentStore::kFolderName,
        support / ZentariProvisionSelectionStore::kFolderName,
        // Where downloads write their partial files.
        FileCache(platform::FileManager::defaultManager()).directory(),
    };
    // Both folders are optional, so each is added only when the store returns one.
    for (const auto& folder : {platform::appcenter::store::folder(), platform::appcenter::store::crashesFolder()}) {
        if (folder) folders.push_back(*folder);
    }
    return folders;
}

void removeStaleTemporaryFilesInBackground() {
    auto folders = storeFolders();
    // Nothing to sweep, so no activity scope is opened and no work is queued.
    if (folders.empty()) return;
    // Shared and captured by the block, so the scope lasts exactly as long as the queued work.
    auto activity = std::make_shared<platform::BackgroundActivity::Scope>();
    platform::DispatchQueue::global(platform::QoS::utility)->async([folders = std::move(folders), activity] {
        // Logged only when at least one file was removed; a clean sandbox logs nothing.
        if (const auto removed = platform::removeStaleTemporaryFiles(folders); removed > 0) {
            Logger::info("Removed " + std::to_string(removed) + " temporary files of interrupted writes.",
                         kStaleTemporaryFilesLogType);
        }
    });
}

} // namespace vellicor
