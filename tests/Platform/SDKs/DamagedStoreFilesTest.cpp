// The platform's stores read at launch, each with its file damaged as a
// crash, a full disk or a bad sector leaves it: the store starts from its
// default, logs a warning naming the file and sets the file aside beside
// it; a loss the user will see is said once on the console.

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountStore.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"
#include "tests/support/DamagedFiles.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
