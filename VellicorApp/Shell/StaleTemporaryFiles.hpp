#pragma once

#include <filesystem>
#include <vector>

namespace vellicor {

/// The folders in the sandbox where the app's and the platform's stores
/// write files through a hidden file of the write under way
/// (platform::isUnfinishedWriteName): those written atomically (a temporary
/// file beside the target) by the defaults, the keychain, the accounts, the
/// cookies, the analytics events, the mail outbox and drafts, the crash
/// service's files and the community's configuration files, and the
/// downloaded files' folder, where each download writes a partial file until
/// its body is whole. Nothing is read from disk to name them.
std::vector<std::filesystem::path> storeFolders();

/// At launch: removes, on a utility queue, the files that writes of an
/// earlier run left in storeFolders() when that run was killed in the middle
/// of them (platform::removeStaleTemporaryFiles; a write or download of this
/// run is never touched), and logs how many went. The sweep counts as
/// background work, so a scripted run settles after it.
void removeStaleTemporaryFilesInBackground();

} // namespace vellicor
