// The platform's stores read at launch, each with its file damaged as a
// crash, a full disk or a bad sector leaves it: the store starts from its
// default, logs a warning naming the file and sets the file aside beside
// it; a loss the user will see is said once on the console. A file past the
// store's bound, whatever it holds, is damaged too.

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Crypto.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Foundation/Uuid.hpp"
#include "Platform/SDKs/AppCenter/AppCenterStore.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"
#include "Platform/SDKs/Veltrane/KeychainHelper.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"
#include "tests/support/DamagedFiles.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace platform;
using testsupport::Damage;

namespace {

/// Starts the app again on the same sandbox: every store reads its file anew.
void relaunch() {
    UserDefaults::standard()->synchronize();
    LogSink::closeAll();
    Sandbox::setRoot(testsupport::sandboxRoot());
}

std::vector<HttpCookie> allCookies() {
    std::optional<std::vector<HttpCookie>> cookies;
    web::WebsiteDataStore::defaultDataStore()->httpCookieStore()->getAllCookies(
        [&](std::vector<HttpCookie> all) { cookies = std::move(all); });
    testsupport::pump();
    return cookies.value_or(std::vector<HttpCookie>{});
}

const veltrane::VQUserAccountIdentity kIdentity{"005000000000001AAA", "00D000000000001AAA"};

struct StoreCase {
    const char* name;
    /// The store's file, and the store writing it with something in it.
    std::function<fs::path()> file;
    std::function<void()> write;
    /// After a relaunch on the damaged file: whether the store reads its default.
    std::function<bool()> readsDefault;
    /// The log component its warning goes to.
    const char* component;
    /// Whether the user sees the loss (then it is said on the console).
    bool visible;
};

class DamagedStoreFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A main bundle without an identifier: the defaults file is "vellicor.plist".
        const fs::path app = testsupport::sandboxRoot() / "App.app";
        fs::create_directories(app);
        Bundle::setMainBundlePath(app);
    }

    static std::vector<StoreCase> stores() {
        return {
            {"defaults", [] { return Sandbox::preferencesDirectory() / "vellicor.plist"; },
             [] {
                 UserDefaults::standard()->set("UserAcceptedEULA", true);
                 ASSERT_TRUE(UserDefaults::standard()->synchronize());
             },
             [] { return UserDefaults::standard()->dictionaryRepresentation().empty(); }, "Foundation", true},
            {"current account", [] { return veltrane::VQUserAccountStore().folder() / "current.json"; },
             [] {
                 veltrane::VQUserAccountStore store;
                 store.saveCurrentIdentity(kIdentity);
                 ASSERT_TRUE(FileManager::defaultManager().fileExists(store.folder() / "current.json"));
             },
             [] { return !veltrane::VQUserAccountStore().loadCurrentIdentity().has_value(); },
             veltrane::kVQCoreComponentName, true},
            {"cookies", [] { return web::WebsiteDataStore::cookieFilePath(); },
             [] {
                 HttpCookieProperties properties;
                 properties.name = "remember";
                 properties.value = "yes";
                 properties.domain = "community.example.test";
                 properties.path = "/";
                 properties.expires = now() + 86400;
                 web::WebsiteDataStore::defaultDataStore()->httpCookieStore()->setCookie(*HttpCookie::create(properties));
                 testsupport::pump();
                 web::HttpCookieStore::waitForWrites();
                 ASSERT_EQ(allCookies().size(), 1u);
             },
             [] { return allCookies().empty(); }, "Foundation", false},
            {"crash service session", [] { return Sandbox::cachesDirectory() / "AppCenter" / "session.json"; },
             [] { appcenter::MSACCrashes::receivedMemoryWarning(); },
             [] { return !appcenter::MSACCrashes::hasReceivedMemoryWarningInLastSession(); }, "AppCenter", false},
        };
    }

    static std::size_t consoleLinesNaming(const std::string& name) {
        const auto lines = Console::lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(name) != std::string::npos; }));
    }
};

TEST_F(DamagedStoreFilesTest, EachStoreSetsItsDamagedFileAsideWithAWarningAndStartsFromItsDefault) {
    for (const auto& store : stores()) {
        for (const auto damage : testsupport::kAllDamage) {
            SCOPED_TRACE(std::string(store.name) + ", " + testsupport::damageName(damage));
            testsupport::freshSandbox();
            Console::clear();
            store.write();
            const auto file = store.file();
            testsupport::damageFile(file, damage);
            const auto damaged = FileManager::defaultManager().contents(file);
            ASSERT_TRUE(damaged.has_value());

            relaunch();
            EXPECT_TRUE(store.readsDefault()) << "the damaged file was not read as the default";

            const auto aside = testsupport::setAsidePath(file);
            EXPECT_EQ(FileManager::defaultManager().contents(aside), *damaged) << "not set aside as " << aside;
            const auto log = LogSink::readAll(store.component).value_or("");
            const auto shown = file.lexically_relative(testsupport::sandboxRoot()).string();
            EXPECT_NE(log.find(shown), std::string::npos) << "no warning names " << shown << " in:\n" << log;
            EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
            EXPECT_EQ(consoleLinesNaming(shown), store.visible ? 1u : 0u);

            // Said once: the next launch finds nothing to set aside.
            relaunch();
            EXPECT_TRUE(store.readsDefault());
            EXPECT_EQ(consoleLinesNaming(shown), store.visible ? 1u : 0u);
        }
    }
}

/// Appends white space to a file until it is one byte past `bound`: what it
/// holds still reads as before, but it is no file its store wrote.
void padPast(const fs::path& file, std::uint64_t bound) {
    const auto size = fs::file_size(file);
    ASSERT_LE(size, bound);
    std::ofstream(file, std::ios::app) << std::string(static_cast<std::size_t>(bound + 1 - size), ' ');
}

/// A cookie of its own host, lasting a day, as the cookie file has it.
std::string cookieLine(std::size_t i) {
    return "c" + std::to_string(i) + ".example.test\tFALSE\t/\tTRUE\t" +
           std::to_string(static_cast<long long>(std::time(nullptr)) + 86400) + "\tn\tv" + std::to_string(i) + "\n";
}

struct PastBoundCase {
    const char* name;
    std::function<fs::path()> file;
    /// Leaves the file as the store reads it today, and past its bound.
    std::function<void()> writePastBound;
    /// After a relaunch: whether the store holds what it must (its default,
    /// or what lay within its bound).
    std::function<bool()> readsWithinBound;
    /// The log component of its warning, and whether the warning names the file.
    const char* component;
    bool namesFile;
};

TEST_F(DamagedStoreFilesTest, EachStoreSetsAsideAFilePastItsBoundAndReadsOnlyWithinIt) {
    const auto accountStore = [] { return veltrane::VQUserAccountStore(); };
    const PastBoundCase cases[] = {
        {"defaults", [] { return Sandbox::preferencesDirectory() / "vellicor.plist"; },
         [] {
             // A binary property list, as the defaults write it, with one value past the bound.
             fs::create_directories(Sandbox::preferencesDirectory());
             ASSERT_TRUE(PropertyList::write(
                 Sandbox::preferencesDirectory() / "vellicor.plist",
                 Json{{"UserAcceptedEULA", true},
                      {"blob", Json::binary(Data(UserDefaults::kMaximumSettingsFileBytes, 0x5a))}},
                 PropertyListFormat::binary));
         },
         [] { return UserDefaults::standard()->dictionaryRepresentation().empty(); }, "Foundation", true},
        {"defaults, 100,000 of them", [] { return Sandbox::preferencesDirectory() / "vellicor.plist"; },
         [] {
             Json values = Json::object();
             for (int i = 0; i < 100'000; ++i) values["key" + std::to_string(i)] = i;
             fs::create_directories(Sandbox::preferencesDirectory());
             ASSERT_TRUE(PropertyList::write(Sandbox::preferencesDirectory() / "vellicor.plist", values,
                                             PropertyListFormat::binary));
         },
         [] { return UserDefaults::standard()->dictionaryRepresentation().empty(); }, "Foundation", true},
        {"current account", [accountStore] { return accountStore().folder() / "current.json"; },
         [accountStore] {
             ASSERT_TRUE(accountStore().saveCurrentIdentity(kIdentity));
             padPast(accountStore().folder() / "current.json", veltrane::VQUserAccountStore::kMaximumFileBytes);
         },
         [accountStore] { return !accountStore().loadCurrentIdentity().has_value(); }, veltrane::kVQCoreComponentName,
         true},
        {"account", [accountStore] {
             for (const auto& entry : fs::directory_iterator(accountStore().folder())) {
                 if (entry.path().extension() == ".account") return entry.path();
             }
             return fs::path();
         },
         [accountStore] {
             // An access token past anything a token answer can hold, sealed as the store seals it.
             auto credentials = std::make_shared<veltrane::VQOAuthCredentials>("00D-005", "client");
             credentials->accessToken = std::string(veltrane::VQUserAccountStore::kMaximumFileBytes, 't');
             credentials->userId = kIdentity.userId;
             credentials->organizationId = kIdentity.orgId;
             ASSERT_TRUE(accountStore().save(*veltrane::VQUserAccount::create(credentials, nullptr)));
         },
         [accountStore] { return accountStore().loadAccounts().empty(); }, veltrane::kVQCoreComponentName, true},
        {"cookies, 100,000 of them", [] { return web::WebsiteDataStore::cookieFilePath(); },
         [] {
             std::string text = "# Netscape HTTP Cookie File\n";
             for (std::size_t i = 0; i < 100'000; ++i) text += cookieLine(i);
             const auto file = web::WebsiteDataStore::cookieFilePath();
             fs::create_directories(file.parent_path());
             ASSERT_TRUE(FileManager::defaultManager().write(file, dataFromString(text)));
         },
         [] {
             // The first lines, as many as the jar keeps, and no more.
             const auto cookies = allCookies();
             return cookies.size() == HttpCookieStorage::kMaximumCookies &&
                    std::any_of(cookies.begin(), cookies.end(), [](const auto& c) { return c.value() == "v0"; }) &&
                    std::none_of(cookies.begin(), cookies.end(), [](const auto& c) { return c.value() == "v3000"; });
         },
         "Foundation", true},
        {"crash service session", [] { return Sandbox::cachesDirectory() / "AppCenter" / "session.json"; },
         [] {
             appcenter::MSACCrashes::receivedMemoryWarning();
             padPast(Sandbox::cachesDirectory() / "AppCenter" / "session.json", appcenter::store::kMaximumStateFileBytes);
         },
         [] { return !appcenter::MSACCrashes::hasReceivedMemoryWarningInLastSession(); }, "AppCenter", true},
        {"crash service install id", [] { return Sandbox::cachesDirectory() / "AppCenter" / "install.json"; },
         [] {
             (void)appcenter::MSACAppCenter::installId();
             padPast(Sandbox::cachesDirectory() / "AppCenter" / "install.json", appcenter::store::kMaximumStateFileBytes);
         },
         [] {
             const auto file = Sandbox::cachesDirectory() / "AppCenter" / "install.json";
             const auto id = appcenter::MSACAppCenter::installId();
             return Uuid::fromString(id).has_value() && fs::file_size(file) < 100;
         },
         "AppCenter", true},
        {"keychain", [] { return veltrane::KeychainHelper::keychainFilePath(); },
         [] {
             // Its items' JSON sealed with the device key, as the keychain writes it.
             ASSERT_TRUE(veltrane::KeychainHelper::write("svc", "acct", dataFromString("secret")));
             const auto key = readFile(veltrane::KeychainHelper::deviceKeyFilePath());
             ASSERT_TRUE(key.has_value());
             const Json items{{"version", 1},
                              {"items", Json::array({{{"service", "svc"},
                                                      {"account", "acct"},
                                                      {"accessibility", 0},
                                                      {"data", base64Encode(Data(veltrane::KeychainHelper::kMaximumFileBytes, 1))}}})}};
             const auto sealed = aesGcmSeal(dataFromString(items.dump()), SymmetricKey(*key));
             ASSERT_TRUE(sealed.has_value());
             ASSERT_TRUE(FileManager::defaultManager().write(veltrane::KeychainHelper::keychainFilePath(), *sealed));
         },
         [] {
             const auto item = veltrane::KeychainHelper::read("svc", "acct");
             return !item && item.error().code == veltrane::KeychainStatus::itemNotFound;
         },
         veltrane::kVQCoreComponentName, false},
    };
    for (const auto& store : cases) {
        SCOPED_TRACE(store.name);
        testsupport::freshSandbox();
        store.writePastBound();
        const auto file = store.file();
        const auto size = fs::file_size(file);

        relaunch();
        appcenter::MSACAppCenter::resetForTesting();
        EXPECT_TRUE(store.readsWithinBound()) << "the file past the bound was read as the store's";

        const auto aside = testsupport::setAsidePath(file);
        EXPECT_TRUE(fs::exists(aside)) << "not set aside as " << aside;
        if (fs::exists(aside)) {
            EXPECT_EQ(fs::file_size(aside), size) << "not set aside whole";
        }
        const auto log = LogSink::readAll(store.component).value_or("");
        const auto shown = file.lexically_relative(testsupport::sandboxRoot()).string();
        if (store.namesFile) {
            EXPECT_NE(log.find(shown), std::string::npos) << "no warning names " << shown << ":\n" << log;
        }
    }
}

} // namespace
