// The app's configuration stores, each with its file damaged as a crash, a
// full disk or a bad sector leaves it: the store starts from its default,
// logs a warning naming the file and sets the file aside beside it; a loss
// the user will see (the stored site) is said once on the console. A file
// past the bound of configuration files, whatever it holds, is damaged too.

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Community/TabBarPersistentStore.hpp"
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "VellicorApp/Core/DataEncryption.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/DamagedFiles.hpp"

#include "Platform/Foundation/Console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace vellicor;

namespace {

fs::path supportFile(const std::string& name) { return platform::Sandbox::applicationSupportDirectory() / name; }

struct StoreCase {
    const char* name;
    /// The store's file, under Application Support.
    const char* file;
    std::function<void()> write;
    std::function<bool()> readsDefault;
    bool visible;
};

class DamagedConfigFilesTest : public apptest::AppTest {
protected:
    void SetUp() override { install(); }

    static void install() { apptest::installContext(apptest::sampleResources(), apptest::FakeBundle::sample()); }

    static std::shared_ptr<CommunityConfigModel> site() {
        return CommunityConfigModel::create(platform::Url::parse("https://other.example.test"),
                                            platform::Url::parse("https://other.example.test/s/").value(), "Other", true,
                                            false);
    }

    static std::vector<StoreCase> stores() {
        return {
            {"stored site", "normalConfigModel.json",
             [] { EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site())); },
             [] { return CommunityConfigFilePersistentStore().getSelectedCommunity() == nullptr; }, true},
            {"added sites", "normalConfigModelList.json",
             [] { EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site())); },
             [] { return CommunityConfigFilePersistentStore().getCustomCommunitiesList() == nullptr; }, false},
            {"boot configuration", "normalBootConfig.json",
             [] { EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site())); },
             [] {
                 const auto config = CommunityConfigFilePersistentStore().getConfigFile();
                 const auto fallback = platform::veltrane::VQHybridViewConfig::fromDefaultConfigFile();
                 return config && fallback && config->configDict() == fallback->configDict();
             },
             false},
            {"tab bar", "NativeNavigation/TabBarConfigModel.json",
             [] {
                 TabBarPersistentStore().updateTabBarConfig(platform::Json{
                     {"menuItems", platform::Json::array({{{"id", 1}, {"name", "Home"}}})}});
             },
             [] { return !TabBarPersistentStore().tabBarConfig().has_value(); }, false},
            {"URL rules", "URLManagement/ManagedURLsConfigModel.json",
             [] {
                 auto rules = RuntimeManagedURLs::empty();
                 rules->add("https://outside.example.test", ManagedURLType::externalBrowser);
                 EXPECT_TRUE(ManagedURLsPersistentStore().updateManagedURLs(*rules));
             },
             [] { return ManagedURLsPersistentStore().managedURLs() == nullptr; }, false},
        };
    }

    static std::size_t countNaming(const std::vector<std::string>& lines, const std::string& name) {
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(name) != std::string::npos; }));
    }
};

/// White space enough to take a JSON text of `size` bytes one byte past the bound.
std::string paddingPastTheBound(std::size_t size) {
    return std::string(static_cast<std::size_t>(ConfigFileCache::kMaximumFileBytes + 1 - size), ' ');
}

/// Pads a plain JSON file past the bound: it still reads as it did.
void padPast(const fs::path& file) {
    std::ofstream(file, std::ios::app) << paddingPastTheBound(static_cast<std::size_t>(fs::file_size(file)));
}

/// Writes `json`, padded past the bound, sealed as the app seals its stored
/// configuration: it still opens and reads as `json`.
void writeSealedPastTheBound(const fs::path& file, const platform::Json& json) {
    const auto text = json.dump();
    const auto sealed = encrypted(platform::dataFromString(text + paddingPastTheBound(text.size())));
    ASSERT_TRUE(sealed.has_value());
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::FileManager::defaultManager().write(file, *sealed));
}

TEST_F(DamagedConfigFilesTest, EachStoreSetsAsideAFilePastTheBoundAndStartsFromItsDefault) {
    const auto sitePastTheBound = [](const char* file) {
        return [file] {
            EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site()));
            padPast(supportFile(file));
        };
    };
    const platform::Json provision{{"name", "production"},
                                   {"appid", "app"},
                                   {"accesstoken", "token"},
                                   {"applicationcontrolsbadging", true},
                                   {"zentari_server_url", "https://m.example.test/"},
                                   {"mid", "1"},
                                   {"location", false},
                                   {"inbox", false},
                                   {"delayregistrationuntilcontactkeyisset", false}};
    const auto sameAsDamaged = [](const char* name) {
        for (const auto& store : stores()) {
            if (std::string(store.name) == name) return store.readsDefault;
        }
        return std::function<bool()>();
    };
    const StoreCase cases[] = {
        {"stored site", "normalConfigModel.json", sitePastTheBound("normalConfigModel.json"),
         sameAsDamaged("stored site"), true},
        {"added sites", "normalConfigModelList.json", sitePastTheBound("normalConfigModelList.json"),
         sameAsDamaged("added sites"), false},
        {"boot configuration", "normalBootConfig.json", sitePastTheBound("normalBootConfig.json"),
         sameAsDamaged("boot configuration"), false},
        {"tab bar", "NativeNavigation/TabBarConfigModel.json",
         [] {
             writeSealedPastTheBound(supportFile("NativeNavigation/TabBarConfigModel.json"),
                                     platform::Json{{"menuItems", platform::Json::array({{{"id", 1}, {"name", "Home"}}})}});
         },
         sameAsDamaged("tab bar"), false},
        {"URL rules", "URLManagement/ManagedURLsConfigModel.json",
         [] {
             auto rules = RuntimeManagedURLs::empty();
             rules->add("https://outside.example.test", ManagedURLType::externalBrowser);
             writeSealedPastTheBound(supportFile("URLManagement/ManagedURLsConfigModel.json"), rules->encode());
         },
         sameAsDamaged("URL rules"), false},
        {"provisioning selection", "ZentariProvisionSelectionStore/ZentariProvisionSelection.json",
         [provision] {
             writeSealedPastTheBound(supportFile("ZentariProvisionSelectionStore/ZentariProvisionSelection.json"),
                                     provision);
         },
         [] { return !ZentariProvisionSelectionStore(std::nullopt).selection().has_value(); }, false},
    };
    for (const auto& store : cases) {
        SCOPED_TRACE(std::string(store.name) + ", past the bound");
        testsupport::freshSandbox();
        install();
        platform::Console::clear();
        store.write();
        const auto file = supportFile(store.file);
        const auto size = fs::file_size(file);
        ASSERT_GT(size, ConfigFileCache::kMaximumFileBytes);

        EXPECT_TRUE(store.readsDefault()) << "the file past the bound was read as the store's";

        EXPECT_EQ(fs::exists(testsupport::setAsidePath(file)) ? fs::file_size(testsupport::setAsidePath(file)) : 0, size)
            << "not set aside whole";
        const auto shown = file.lexically_relative(testsupport::sandboxRoot()).string();
        EXPECT_EQ(countNaming(apptest::appLogTexts("WARNING"), shown), 1u) << "no one warning names " << shown;
        EXPECT_EQ(countNaming(platform::Console::lines(), shown), store.visible ? 1u : 0u);
    }
}

TEST_F(DamagedConfigFilesTest, EachStoreSetsItsDamagedFileAsideWithAWarningAndStartsFromItsDefault) {
    for (const auto& store : stores()) {
        for (const auto damage : testsupport::kAllDamage) {
            SCOPED_TRACE(std::string(store.name) + ", " + testsupport::damageName(damage));
            testsupport::freshSandbox();
            install();
            platform::Console::clear();
            store.write();
            const auto file = supportFile(store.file);
            testsupport::damageFile(file, damage);
            const auto damaged = platform::FileManager::defaultManager().contents(file);
            ASSERT_TRUE(damaged.has_value());

            EXPECT_TRUE(store.readsDefault()) << "the damaged file was not read as the default";

            const auto aside = testsupport::setAsidePath(file);
            EXPECT_EQ(platform::FileManager::defaultManager().contents(aside), *damaged) << "not set aside as " << aside;
            const auto shown = file.lexically_relative(testsupport::sandboxRoot()).string();
            EXPECT_EQ(countNaming(apptest::appLogTexts("WARNING"), shown), 1u) << "no one warning names " << shown;
            EXPECT_EQ(countNaming(platform::Console::lines(), shown), store.visible ? 1u : 0u);

            // Said once: a later read finds nothing to set aside.
            EXPECT_TRUE(store.readsDefault());
            EXPECT_EQ(countNaming(apptest::appLogTexts("WARNING"), shown), 1u);
            EXPECT_EQ(countNaming(platform::Console::lines(), shown), store.visible ? 1u : 0u);
        }
    }
}

} // namespace
