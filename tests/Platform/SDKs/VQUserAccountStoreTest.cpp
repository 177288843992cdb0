/*
 * Tests that the user account store survives passing read and decryption failures, removes only
 * unreadable-by-key account files, and reports on the login and logout notifications when the disk
 * refuses to store or remove an account. The fixture switches on process-wide failures (encryptor,
 * key generator, file-read injector, disk condition) and TearDown switches them all off again.
 * relaunch stands in for a new process by dropping the manager singleton and cached keys, so the
 * next sharedInstance reads everything back from disk. The free helpers record notifications and
 * probe the server with a refresh token.
 */
#include "tests/Platform/SDKs/VeltraneAccountFixture.hpp"

#include "Platform/Foundation/Crypto.hpp"
#include "Platform/SDKs/Veltrane/Encryptor.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"

#include <mutex>

using namespace platform;
using namespace platform::veltrane;
using namespace veltranetest;

namespace {

class VQUserAccountStoreTest : public AccountFixture {
protected:
    // Failures are global to the process, so they are cleared here before the fixture's own
    // teardown; an assertion that stops a test mid-loop would otherwise leave them on for the next
    // test.
    void TearDown() override {
        Encryptor::setSimulatedFailure(false);
        KeyGenerator::setSimulatedFailure(false);
        FileManager::defaultManager().setFailureInjector(nullptr);
        AccountFixture::TearDown();
    }

    /// A new launch: nothing in memory, the store read again; the app sets
    /// its OAuth client up again.
    void relaunch() {
        // The local reference is dropped before the singleton is reset, and cached keys are
        // cleared, so the new instance has to load keys and accounts from storage rather than
        // reuse memory.
        manager.reset();
        VQUserAccountManager::resetForTesting();
        KeyGenerator::clearCachedKeys();
        manager = VQUserAccountManager::sharedInstance();
        manager->setOauthClientId(kClientId);
        manager->setOauthCompletionUrl(kRedirectUri);
    }

    /// Makes reads of the files the predicate picks fail as a passing I/O error would.
    static void failReads(std::function<bool(const std::filesystem::path&)> picks) {
        // The injector returns nullopt to let an operation proceed, so only reads of the picked
        // paths fail, each with fileReadUnknown; writes and other files are untouched.
        FileManager::defaultManager().setFailureInjector(
            [picks](FileManager::Operation operation, const std::filesystem::path& path) -> std::optional<Error> {
                if (operation != FileManager::Operation::read || !picks(path)) return std::nullopt;
                return Error(std::string(kCocoaErrorDomain), CocoaError::fileReadUnknown, {});
            });
    }
};

TEST_F(VQUserAccountStoreTest, ALaunchUnderAPassingFailureKeepsTheAccountForTheNextLaunch) {
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"decryption failing", [] { Encryptor::setSimulatedFailure(true); }},
        {"no key to be had", [] { KeyGenerator::setSimulatedFailure(true); }},
        {"device key unreadable",
         [] { failReads([](const std::filesystem::path& path) { return path == KeychainHelper::deviceKeyFilePath(); }); }},
        {"keychain unreadable",
         [] { failReads([](const std::filesystem::path& path) { return path == KeychainHelper::keychainFilePath(); }); }},
        {"account file unreadable",
         [] { failReads([](const std::filesystem::path& path) { return path.extension() == ".account"; }); }},
    };
    // One account is stored once and shared by every case, so a case that deleted it would also
    // make each later case fail its restore check.
    auto account = signIn();
    ASSERT_NE(account, nullptr);
    const auto token = account->credentials()->accessToken;
    // Each case has two launches: the failing one must come up signed out, and the one after, with
    // every failure off, must bring back the same account with the same access token.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        relaunch();
        EXPECT_EQ(manager->currentUser(), nullptr);

        // Cleared here rather than left to TearDown because the second relaunch must read with
        // nothing failing.
        Encryptor::setSimulatedFailure(false);
        KeyGenerator::setSimulatedFailure(false);
        FileManager::defaultManager().setFailureInjector(nullptr);
        relaunch();
        ASSERT_NE(manager->currentUser(), nullptr) << "the stored account was lost";
        EXPECT_EQ(manager->currentUser()->credentials()->accessToken, token);
    }
}

TEST_F(VQUserAccountStoreTest, OnlyAFileSealedUnderAnotherKeyIsRemoved) {
    ASSERT_NE(signIn(), nullptr);
    VQUserAccountStore store;
    // The store's real key, which exists only after the sign-in above created it.
    const auto key = KeyGenerator::encryptionKey(VQUserAccountStore::kEncryptionKeyLabel).value();
    struct Case {
        const char* name;
        std::function<Data()> contents;
        bool removed;
    };
    // Only a blob that the real key cannot open is removed: one sealed under a random 256-bit key,
    // or a real one with a byte altered; a blob the key opens but that holds no account ("[1]"),
    // and data too short to be sealed at all, are left on disk.
    const Case cases[] = {
        {"sealed under another key",
         [] { return Encryptor::encrypt(dataFromString("{}"), SymmetricKey::random(256)).value(); }, true},
        {"sealed and changed",
         [&] {
             auto sealed = Encryptor::encrypt(dataFromString("{}"), key).value();
             // Flipping the low bit of the middle byte, e.g. byte 20 of a 40-byte blob, changes
             // the sealed data without changing its length.
             sealed[sealed.size() / 2] ^= 0x01;
             return sealed;
         },
         true},
        {"sealed but no account inside", [&] { return Encryptor::encrypt(dataFromString("[1]"), key).value(); }, false},
        {"too short to be sealed", [] { return dataFromString("short"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = store.folder() / "stray.account";
        ASSERT_TRUE(writeFileAtomically(path, c.contents()));

        // In every case only the signed-in account loads; the stray file never counts as an
        // account.
        EXPECT_EQ(store.loadAccounts().size(), 1u);

        // The file must exist exactly when the case expects it kept; it is then removed by hand so
        // the next case writes a fresh file at the same path.
        EXPECT_EQ(FileManager::defaultManager().fileExists(path), !c.removed);
        (void)FileManager::defaultManager().removeItem(path);
    }
}

/// The disk of the data folder as the two ways it refuses writes.
struct RefusingDisk {
    const char* name;
    FileManager::DiskCondition condition;
};
constexpr RefusingDisk kRefusingDisks[] = {{"full", FileManager::DiskCondition::full},
                                           {"read-only", FileManager::DiskCondition::readOnly}};

// The condition applies under the sandbox root only; the last test sets it on that root's parent
// instead.
void setDisk(FileManager::DiskCondition condition) {
    FileManager::defaultManager().setDiskCondition(condition, testsupport::sandboxRoot());
}

/// The user info of each notification of that name posted from now on.
std::shared_ptr<std::vector<Json>> recordInfo(const char* name) {
    // Shared ownership lets the list outlive this function, since the observer lambda holds its
    // own reference.
    auto infos = std::make_shared<std::vector<Json>>();
    NotificationCenter::defaultCenter()->addObserver(name, nullptr,
                                                     [infos](const Notification& n) { infos->push_back(n.userInfo); });
    return infos;
}

/// Whether the refresh token still gets new tokens from the server.
bool refreshTokenWorks(const VQOAuthCredentials& credentials) {
    // The answer arrives on another thread, so it is written and read under the mutex while
    // waitUntil polls.
    std::optional<bool> worked;
    std::mutex mutex;
    VQOAuthClient::create()->refresh(kHost, kClientId, credentials.refreshToken.value_or(""), {},
                                     [&](std::expected<Json, Error> answer) {
                                         std::lock_guard lock(mutex);
                                         worked = answer.has_value();
                                     });
    testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return worked.has_value();
    });
    std::lock_guard lock(mutex);
    // If no answer comes before waitUntil gives up, this reports true, so a check that the token
    // stopped working fails instead of passing.
    return worked.value_or(true);
}

TEST_F(VQUserAccountStoreTest, ASignInThatCannotBeStoredSaysSoAndTheNextLaunchIsSignedOut) {
    const auto loggedIn = recordInfo(kVQNotificationUserDidLogIn);
    for (const auto& disk : kRefusingDisks) {
        SCOPED_TRACE(disk.name);
        // Cleared on each pass so the size check counts only this disk's login notification.
        loggedIn->clear();
        setDisk(disk.condition);

        // The account is still signed in for this run; only the notification's error text tells
        // the app it was not stored.
        auto account = signIn();
        ASSERT_NE(account, nullptr) << "signed in for this run all the same";
        EXPECT_EQ(manager->currentUser(), account);
        ASSERT_EQ(loggedIn->size(), 1u);
        const auto said = jsonString(loggedIn->front(), kVQNotificationUserInfoErrorKey);
        ASSERT_TRUE(said.has_value()) << "the sign-in was announced as kept: " << loggedIn->front().dump();
        EXPECT_NE(said->find("cannot be kept on this device"), std::string::npos) << *said;

        // With the disk writable again, the relaunch comes up signed out because nothing was
        // written during the sign-in.
        setDisk(FileManager::DiskCondition::writable);
        relaunch();
        EXPECT_EQ(manager->currentUser(), nullptr);
    }
    // A disk that takes the account: nothing to say.
    loggedIn->clear();
    ASSERT_NE(signIn(), nullptr);
    ASSERT_EQ(loggedIn->size(), 1u);
    EXPECT_FALSE(loggedIn->front().contains(kVQNotificationUserInfoErrorKey));
}

TEST_F(VQUserAccountStoreTest, ASignOutThatCannotRemoveTheAccountSaysWhyAndNoLaunchRestoresIt) {
    const auto loggedOut = recordInfo(kVQNotificationUserDidLogout);
    for (const auto& disk : kRefusingDisks) {
        SCOPED_TRACE(disk.name);
        // Only the full disk is expected to let the sign-out remove the account with no error; the
        // read-only disk is expected to report the error text.
        const bool removable = disk.condition == FileManager::DiskCondition::full;
        ASSERT_NE(signIn(), nullptr);
        // Relaunching makes the account come from disk, so the sign-out has stored files to
        // remove.
        relaunch();
        ASSERT_NE(manager->currentUser(), nullptr);
        // Copied before logout, which clears the current user, so the refresh token can be probed
        // afterwards.
        const auto credentials = *manager->currentUser()->credentials();
        loggedOut->clear();
        setDisk(disk.condition);

        manager->logout();

        EXPECT_EQ(manager->currentUser(), nullptr);
        ASSERT_EQ(loggedOut->size(), 1u);
        const auto said = jsonString(loggedOut->front(), kVQNotificationUserInfoErrorKey);
        EXPECT_EQ(said.has_value(), !removable) << loggedOut->front().dump();
        if (said) {
            EXPECT_NE(said->find("could not be removed"), std::string::npos) << *said;
            EXPECT_NE(said->find("no later launch signs it in again"), std::string::npos) << *said;
            EXPECT_NE(said->find("Its session was ended on the server."), std::string::npos) << *said;
        }
        // The server has ended the session by the time a sign-out that kept
        // something is reported; one that removed everything does not wait
        // for the server, where the session ends soon after.
        if (removable) {
            // A sign-out that removed everything reports before the server ends the session, so
            // this polls until the refresh token stops working.
            EXPECT_TRUE(testsupport::waitUntil([&] { return !refreshTokenWorks(credentials); }));
        } else {
            EXPECT_FALSE(refreshTokenWorks(credentials));
        }

        // The next launch, offline and with the disk as it was, restores nobody;
        // nor does a later one once the disk takes changes again, which
        // removes what the sign-out could not.
        relaunch();
        EXPECT_EQ(manager->currentUser(), nullptr);
        // Once writes are accepted, a launch removes the leftovers: no accounts listed and no
        // current.json in the store's folder.
        setDisk(FileManager::DiskCondition::writable);
        relaunch();
        EXPECT_EQ(manager->currentUser(), nullptr);
        EXPECT_TRUE(manager->allUserAccounts().empty());
        EXPECT_FALSE(FileManager::defaultManager().fileExists(VQUserAccountStore().folder() / "current.json"));
    }
}

// Where nothing can be written, not even beside the device key, the sign-out
// says that a later launch may sign the account in again; its session is
// ended on the server all the same.
TEST_F(VQUserAccountStoreTest, ASignOutThatCanKeepNothingSaysSo) {
    const auto loggedOut = recordInfo(kVQNotificationUserDidLogout);
    ASSERT_NE(signIn(), nullptr);
    relaunch();
    const auto credentials = *manager->currentUser()->credentials();
    // The parent of the sandbox root also holds the device key folder, as the next line checks, so
    // read-only here leaves no place to write anything.
    const auto everything = testsupport::sandboxRoot().parent_path();
    ASSERT_EQ(KeychainHelper::deviceKeyFolder().parent_path(), everything) << "both lie in the same folder";
    FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::readOnly, everything);

    manager->logout();

    ASSERT_EQ(loggedOut->size(), 1u);
    // A missing error key becomes an empty string, so the finds below fail with readable output
    // instead of throwing.
    const auto said = jsonString(loggedOut->front(), kVQNotificationUserInfoErrorKey).value_or("");
    EXPECT_NE(said.find("the next launch may sign it in again"), std::string::npos) << said;
    EXPECT_NE(said.find("Its session was ended on the server."), std::string::npos) << said;
    EXPECT_FALSE(refreshTokenWorks(credentials));
}

} // namespace
