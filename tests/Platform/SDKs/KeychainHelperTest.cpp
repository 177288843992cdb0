/*
 * Exercises KeychainHelper, a file-backed store of items keyed by service and account and sealed
 * with a separate 32-byte device key. Each call returns an expected-like result whose error()
 * carries a KeychainStatus code. The tests write, read, replace and remove items, and then damage,
 * swap or block reads of the two files. A damaged keychain must be set aside as a .corrupt file
 * and start empty, while one that merely can't be read now is kept as it is. FolderWatch, built on
 * inotify, checks how the key file comes into being and that later calls don't reopen either file.
 * TearDown resets the helper's test state after every test.
 */
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/FolderWatch.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::veltrane;

namespace {

class KeychainHelperTest : public ::testing::Test {
protected:
    void TearDown() override { KeychainHelper::resetStateForTesting(); }

    // Byte-level substring search, used to prove that neither plaintext nor the key bytes appear
    // inside a file.
    static bool contains(const Data& haystack, const Data& needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    }
};

TEST_F(KeychainHelperTest, WritesReadsReplacesAndRemovesItems) {
    // Before any write the store holds nothing, so a read fails with itemNotFound rather than an
    // I/O error.
    EXPECT_EQ(KeychainHelper::read("svc", "acct").error().code, KeychainStatus::itemNotFound);
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("one")));
    ASSERT_TRUE(KeychainHelper::write("svc", "other", dataFromString("two")));
    // Writing to an existing service/account pair replaces its data and leaves the other account
    // under the same service as it was.
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("three")));
    EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("three"));
    EXPECT_EQ(KeychainHelper::read("svc", "other").value(), dataFromString("two"));
    // A lookup must match both parts, so the same account under another service finds nothing.
    EXPECT_EQ(KeychainHelper::read("other-svc", "acct").error().code, KeychainStatus::itemNotFound);

    ASSERT_TRUE(KeychainHelper::remove("svc", "acct"));
    EXPECT_TRUE(KeychainHelper::remove("svc", "acct")) << "removing a missing item is not an error";
    EXPECT_EQ(KeychainHelper::read("svc", "acct").error().code, KeychainStatus::itemNotFound);
    // resetKeychain drops every item, not only those of one service.
    ASSERT_TRUE(KeychainHelper::resetKeychain());
    EXPECT_EQ(KeychainHelper::read("svc", "other").error().code, KeychainStatus::itemNotFound);
}

TEST_F(KeychainHelperTest, RefusesAnItemThatWouldTakeTheFilePastItsBound) {
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("one")));
    const auto before = readFile(KeychainHelper::keychainFilePath());

    // An item as large as the whole file bound can't fit together with the file's other contents,
    // so the write fails with io.
    const auto refused = KeychainHelper::write("svc", "large", Data(KeychainHelper::kMaximumFileBytes, 1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, KeychainStatus::io);
    // The refused write leaves the file byte for byte as it was, and the earlier item stays
    // readable.
    EXPECT_EQ(readFile(KeychainHelper::keychainFilePath()), before);
    EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("one"));
    EXPECT_EQ(KeychainHelper::read("svc", "large").error().code, KeychainStatus::itemNotFound);
}

TEST_F(KeychainHelperTest, RefusesItemsWithoutServiceOrAccount) {
    // An empty service or account is a param error for reads and writes alike, reported in the
    // OSStatus error domain.
    EXPECT_EQ(KeychainHelper::write("", "a", {}).error().code, KeychainStatus::param);
    EXPECT_EQ(KeychainHelper::read("s", "").error().code, KeychainStatus::param);
    EXPECT_EQ(KeychainHelper::read("s", "").error().domain, kOSStatusErrorDomain);
}

TEST_F(KeychainHelperTest, KeepsItemsSealedApartFromTheDeviceKey) {
    const Data secret = dataFromString("a-very-recognisable-secret-value");
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", secret));

    const auto keychain = readFile(KeychainHelper::keychainFilePath());
    const auto deviceKey = readFile(KeychainHelper::deviceKeyFilePath());
    ASSERT_TRUE(keychain && deviceKey);
    EXPECT_NE(KeychainHelper::keychainFilePath(), KeychainHelper::deviceKeyFilePath());
    // 32 bytes is a 256-bit key.
    EXPECT_EQ(deviceKey->size(), 32u);
    EXPECT_FALSE(contains(*keychain, secret));
    // Even the account name is absent from the file, so item attributes are sealed along with the
    // data.
    EXPECT_FALSE(contains(*keychain, dataFromString("acct")));
    const auto perms = std::filesystem::status(KeychainHelper::deviceKeyFilePath()).permissions();
    // The key file must not be readable by others.
    EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

TEST_F(KeychainHelperTest, DamagedOrForeignKeychainIsSetAsideAndStartsEmpty) {
    struct Case {
        const char* name;
        void (*damage)();
    };
    // Each case spoils one of the two files after a good write: a flipped bit, plain text in place
    // of the sealed file, a different key of the right length, a missing key, or a key file too
    // short to be a key.
    const Case cases[] = {
        {"flipped byte",
         [] {
             auto bytes = readFile(KeychainHelper::keychainFilePath()).value();
             // Flipping one bit in the middle of the sealed bytes is enough to make the file fail
             // to open.
             bytes[bytes.size() / 2] ^= 0x01;
             ASSERT_TRUE(writeFileAtomically(KeychainHelper::keychainFilePath(), bytes));
         }},
        {"not sealed at all",
         [] { ASSERT_TRUE(writeFileAtomically(KeychainHelper::keychainFilePath(), dataFromString("{}"))); }},
        {"another device key",
         [] { ASSERT_TRUE(writeFileAtomically(KeychainHelper::deviceKeyFilePath(), Data(32, 0x42))); }},
        {"device key lost",
         [] { ASSERT_TRUE(FileManager::defaultManager().removeItem(KeychainHelper::deviceKeyFilePath())); }},
        {"device key file holds no key",
         [] { ASSERT_TRUE(writeFileAtomically(KeychainHelper::deviceKeyFilePath(), dataFromString("junk"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KeychainHelper::resetKeychain());
        ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("value")));
        c.damage();
        // Every kind of damage reads as an empty keychain rather than an error, and the old file
        // is kept beside it with a .corrupt suffix.
        EXPECT_EQ(KeychainHelper::read("svc", "acct").error().code, KeychainStatus::itemNotFound);
        EXPECT_TRUE(FileManager::defaultManager().fileExists(KeychainHelper::keychainFilePath().string() + ".corrupt"));
        // The keychain recovers, so the next write and read succeed.
        ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("again")));
        EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("again"));
    }
}

TEST_F(KeychainHelperTest, TheDeviceKeyLiesOutsideTheSandbox) {
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("value")));
    const auto deviceKey = readFile(KeychainHelper::deviceKeyFilePath());
    ASSERT_TRUE(deviceKey);
    const auto sandbox = testsupport::sandboxRoot().lexically_normal().string();
    // Compares lexically normalised paths, so a key path reached through ".." segments can't pass
    // for one outside the sandbox.
    EXPECT_FALSE(KeychainHelper::deviceKeyFilePath().lexically_normal().string().starts_with(sandbox));
    // No regular file in the sandbox may hold the key bytes, so no copy of the key lies there
    // either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::sandboxRoot())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_FALSE(contains(readFile(entry.path()).value_or(Data{}), *deviceKey)) << entry.path();
    }
}

TEST_F(KeychainHelperTest, TheDeviceKeyFileIsTheOwnersAloneFromItsFirstByte) {
    namespace fs = std::filesystem;
    const auto folder = KeychainHelper::deviceKeyFolder();
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(folder));
    testsupport::FolderWatch watch({folder}, IN_ATTRIB | IN_CREATE | IN_MOVED_TO);
    ASSERT_TRUE(watch.watching());
    // With a zero umask the process mask can't narrow the mode, so the 0600 checked below must
    // come from the helper itself when it creates the file.
    const mode_t previousMask = ::umask(0);

    // No assertion sits between the two umask calls, so the previous mask is restored before any
    // ASSERT can return early.
    const bool written = KeychainHelper::write("svc", "acct", dataFromString("value")).has_value();

    ::umask(previousMask);
    // Every change of the folder's entries, by name: the key file must arrive
    // under its name with its final mode and never have it changed afterwards.
    const auto changedAfterArrival = watch.names(IN_ATTRIB);
    ASSERT_TRUE(written);
    // An IN_ATTRIB event naming device.key would mean its mode or attributes were changed once it
    // was in place.
    EXPECT_EQ(std::count(changedAfterArrival.begin(), changedAfterArrival.end(), "device.key"), 0)
        << "the key file's mode was changed after it was in place";
    // Masking with perms::all compares only the permission bits, which must be exactly 0600.
    EXPECT_EQ(fs::status(KeychainHelper::deviceKeyFilePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeychainHelperTest, LaterCallsOpenNeitherFileWhileNeitherChanged) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("value")));
    // The watch starts only after the first write has set up both files, so only IN_OPEN events
    // from the later calls are recorded.
    testsupport::FolderWatch watch(
        {KeychainHelper::deviceKeyFilePath().parent_path(), KeychainHelper::keychainFilePath().parent_path()}, IN_OPEN);
    ASSERT_TRUE(watch.watching());

    EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("value"));
    ASSERT_TRUE(KeychainHelper::write("svc", "other", dataFromString("two")));
    EXPECT_EQ(KeychainHelper::read("svc", "other").value(), dataFromString("two"));
    ASSERT_TRUE(KeychainHelper::remove("svc", "acct"));
    EXPECT_EQ(KeychainHelper::read("svc", "acct").error().code, KeychainStatus::itemNotFound);

    // Two writes, two reads and a remove must all complete without opening either file by its
    // name.
    const auto opened = watch.names();
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "device.key"), 0);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "keychain.db"), 0);
}

TEST_F(KeychainHelperTest, AFileThatCannotBeReadNowIsKeptAndNeverReplaced) {
    struct Case {
        const char* name;
        std::filesystem::path (*file)();
    };
    const Case cases[] = {
        {"device key", &KeychainHelper::deviceKeyFilePath},
        {"keychain", &KeychainHelper::keychainFilePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KeychainHelper::resetKeychain());
        ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("value")));
        const auto keyBefore = readFile(KeychainHelper::deviceKeyFilePath()).value();
        const auto keychainBefore = readFile(KeychainHelper::keychainFilePath()).value();
        const auto unreadable = c.file();
        // The injector fails only reads of this one path, and every other operation and path goes
        // through.
        FileManager::defaultManager().setFailureInjector(
            [unreadable](FileManager::Operation operation, const std::filesystem::path& path) -> std::optional<Error> {
                if (operation != FileManager::Operation::read || path != unreadable) return std::nullopt;
                return Error(std::string(kCocoaErrorDomain), CocoaError::fileReadUnknown, {});
            });

        // Both calls run while the file is unreadable, and their results are checked only after
        // the injector is cleared.
        auto read = KeychainHelper::read("svc", "acct");
        auto written = KeychainHelper::write("svc", "other", dataFromString("other"));

        // Cleared before any ASSERT, so a failing check can't leave the injector in place for
        // later cases or tests.
        FileManager::defaultManager().setFailureInjector(nullptr);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, KeychainStatus::io);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code, KeychainStatus::io);
        // An unreadable file is not treated as damage: both files stay unchanged and nothing is
        // set aside as .corrupt.
        EXPECT_EQ(readFile(KeychainHelper::deviceKeyFilePath()), keyBefore);
        EXPECT_EQ(readFile(KeychainHelper::keychainFilePath()), keychainBefore);
        EXPECT_FALSE(FileManager::defaultManager().fileExists(KeychainHelper::keychainFilePath().string() + ".corrupt"));
        // Once reads work again, the original item is still there.
        EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("value"));
    }
}

TEST_F(KeychainHelperTest, LockedDeviceWithholdsItemsAvailableOnlyWhenUnlocked) {
    using A = KeychainHelper::ItemAccessibility;
    ASSERT_TRUE(KeychainHelper::setAccessibleAttribute(A::whenUnlocked));
    ASSERT_TRUE(KeychainHelper::write("svc", "acct", dataFromString("v")));

    // While the device is locked, an item tagged whenUnlocked can't be read, and new writes are
    // refused with interactionNotAllowed.
    KeychainHelper::setDeviceLocked(true);
    EXPECT_EQ(KeychainHelper::read("svc", "acct").error().code, KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(KeychainHelper::write("svc", "new", dataFromString("w")).error().code,
              KeychainStatus::interactionNotAllowed);

    // Re-tagging reaches stored items and makes them usable while locked.
    ASSERT_TRUE(KeychainHelper::setAccessibleAttribute(A::afterFirstUnlock));
    EXPECT_EQ(KeychainHelper::accessibleAttribute(), A::afterFirstUnlock);
    EXPECT_EQ(KeychainHelper::read("svc", "acct").value(), dataFromString("v"));
    EXPECT_TRUE(KeychainHelper::write("svc", "new", dataFromString("w")));

    // Only the two afterFirstUnlock classes stay available while the device is locked.
    const struct {
        A accessibility;
        bool availableWhileLocked;
    } table[] = {{A::whenUnlocked, false},
                 {A::whenUnlockedThisDeviceOnly, false},
                 {A::afterFirstUnlock, true},
                 {A::afterFirstUnlockThisDeviceOnly, true},
                 {A::whenPasscodeSetThisDeviceOnly, false}};
    for (const auto& row : table) {
        EXPECT_EQ(KeychainHelper::isAvailable(row.accessibility), row.availableWhileLocked)
            << static_cast<int>(row.accessibility);
    }
    // After unlocking, even whenUnlocked items are available.
    KeychainHelper::setDeviceLocked(false);
    EXPECT_TRUE(KeychainHelper::isAvailable(A::whenUnlocked));
}

} // namespace
