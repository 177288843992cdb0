#pragma once

#include <filesystem>
#include <vector>

namespace vellicor {

/// The folders in the sandbox where the app's and the platform's stores
/// write their files atomically (each write goes through a hidden temporary
/// file beside its target): the defaults, the keychain, the accounts, the
/// cookies, the analytics events, the mail outbox and drafts, the crash
/// service's files and the community's configuration files. Nothing is read
/// from disk to name them.
std::vector<std::filesystem::path> storeFolders();

/// At launch: removes, on a utility queue, the temporary files that writes
/// of an earlier run left in storeFolders() when that run was killed in the
/// middle of them (platform::removeStaleTemporaryFiles; a write of this run
/// is never touched), and logs how many went. The sweep counts as background
/// work, so a scripted run settles after it.
void removeStaleTemporaryFilesInBackground();

} // namespace vellicor
