/*
 * Tests CommunityConfigFilePersistentStore, which keeps three JSON files in the application
 * support directory: the selected site, the list of custom sites and the boot configuration. Their
 * names begin with "normal", or with "yarrowin" when YarrowinAppType is "preSale".
 * updateConfigFiles writes all three for one chosen site, updateCustomCommunitiesList writes the
 * list alone, and the getters read the files back. The tests make new store objects before
 * reading, so what they check comes from the files. The later tests inject failures, or end a
 * forked child partway, to show that a refused or interrupted save leaves the earlier files
 * intact.
 */
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace vellicor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Operation = platform::FileManager::Operation;

namespace {

class CommunityConfigFilePersistentStoreTest : public apptest::AppTest {
protected:
    // Every test starts in the normal edition, and tests call install again to switch edition or
    // change info keys.
    void SetUp() override { install(false); }

    // The edit runs after the preview key is set, so it may change any info key, that one
    // included. installContext then replaces the context the store reads.
    void install(bool preview, const std::function<void(platform::Json&)>& edit = {}) {
        auto bundle = apptest::FakeBundle::sample();
        if (preview) bundle->info["YarrowinAppType"] = "preSale";
        if (edit) edit(bundle->info);
        apptest::installContext(apptest::sampleResources(), bundle);
    }

    static std::shared_ptr<CommunityConfigModel> site(const std::string& startPage, bool slashS,
                                                      std::optional<std::string> label = std::nullopt,
                                                      std::optional<std::string> loginHost = std::nullopt) {
        auto model = CommunityConfigModel::create(loginHost ? platform::Url::parse(*loginHost) : std::nullopt,
                                                  platform::Url::parse(startPage).value(), std::move(label), slashS, false);
        EXPECT_NE(model, nullptr);
        return model;
    }

    static std::filesystem::path supportFile(const std::string& name) {
        return platform::Sandbox::applicationSupportDirectory() / (name + ".json");
    }

    // nullopt when the file is absent or when parseJson yields none.
    static std::optional<platform::Json> readJson(const std::string& name) {
        const auto data = platform::readFile(supportFile(name));
        return data ? platform::parseJson(*data) : std::nullopt;
    }

    // The directory is created first so the write has a parent. A failed ASSERT here returns only
    // from this helper, and the calling test goes on.
    static void writeText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(supportFile(name).parent_path()));
        ASSERT_TRUE(platform::writeFileAtomically(supportFile(name), platform::dataFromString(text)));
    }

    // No list file (a null list) gives an empty vector; otherwise it gives each listed site's
    // login host in stored order.
    static std::vector<std::string> listedHosts() {
        const auto list = CommunityConfigFilePersistentStore().getCustomCommunitiesList();
        std::vector<std::string> hosts;
        if (!list) return hosts;
        for (const auto& model : list->communities.get()) hosts.push_back(model->loginHost.get().absoluteString());
        return hosts;
    }
};

// A first launch finds nothing selected, no list, and no boot file until getConfigFile is called.
// That call returns the default configuration and writes it out, logging nothing.
TEST_F(CommunityConfigFilePersistentStoreTest, FirstLaunch) {
    const CommunityConfigFilePersistentStore store;
    EXPECT_EQ(store.getSelectedCommunity(), nullptr);
    EXPECT_FALSE(store.isCommunitySelected());
    EXPECT_EQ(store.getCustomCommunitiesList(), nullptr);
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExists(supportFile("normalBootConfig")));

    const auto config = store.getConfigFile();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->unauthenticatedStartPage(), "https://community.example.test/s/");
    // The default was written out, pretty-printed.
    const auto text = platform::readFile(supportFile("normalBootConfig"));
    ASSERT_TRUE(text);
    EXPECT_THAT(std::string(text->begin(), text->end()), HasSubstr("\n  \"remoteAccessConsumerKey\""));
    EXPECT_EQ(readJson("normalBootConfig"), config->configDict());
    EXPECT_THAT(apptest::appLogLines(), IsEmpty());
}

// One updateConfigFiles call writes the selection, the list and the boot configuration. The boot
// configuration takes the site's start page, startPage "/" because the site is not slash-S, and
// the default's consumer key.
TEST_F(CommunityConfigFilePersistentStoreTest, ARelaunchReadsBackWhatWasStored) {
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://custom.example.test/", false, "Custom")));

    // New store objects, as a new launch makes them.
    const CommunityConfigFilePersistentStore store;
    const auto selected = store.getSelectedCommunity();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->loginHost.get().absoluteString(), "custom.example.test/");
    EXPECT_EQ(selected->label.get(), "Custom");
    EXPECT_FALSE(selected->isSlashSCommunity.get());
    EXPECT_TRUE(store.isCommunitySelected());
    EXPECT_THAT(listedHosts(), ElementsAre("custom.example.test/"));
    const auto config = store.getConfigFile();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->unauthenticatedStartPage(), "https://custom.example.test/");
    EXPECT_EQ(config->startPage(), "/");
    EXPECT_EQ(config->remoteAccessConsumerKey(), "vellicor-community-client");
    EXPECT_EQ(readJson("normalConfigModel"), selected->encode());
    EXPECT_THAT(apptest::appLogLines(), IsEmpty());
}

TEST_F(CommunityConfigFilePersistentStoreTest, SitesStoredWithALoginHostDerivedTheOldWayStillLoad) {
    // Written when the login host was the start page without every "https://"
    // and every "/s/": it reads as it was written, as the selection and in the list.
    const std::string stored = R"({"loginHost":"h.example.testx","unauthenticatedStartPage":"https://h.example.test/s/x/s/",)"
                               R"("isSlashSCommunity":true,"isPlexaCommunity":false})";
    // Both files hold the same model, and loginHost(AppMode::normal) must also return the stored
    // host unchanged.
    writeText("normalConfigModel", stored);
    writeText("normalConfigModelList", R"({"communities":[)" + stored + "]}");

    const CommunityConfigFilePersistentStore store;
    const auto selected = store.getSelectedCommunity();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->loginHost.get().absoluteString(), "h.example.testx");
    EXPECT_EQ(selected->unauthenticatedStartPage.get().absoluteString(), "https://h.example.test/s/x/s/");
    EXPECT_THAT(listedHosts(), ElementsAre("h.example.testx"));
    EXPECT_EQ(loginHost(AppMode::normal), "h.example.testx");
}

// Compare startPage "/" for the non-slash-S site in the relaunch test.
TEST_F(CommunityConfigFilePersistentStoreTest, SlashSSitesStartAtSlashS) {
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://custom.example.test/s/", true)));
    EXPECT_EQ(CommunityConfigFilePersistentStore().getConfigFile()->startPage(), "/s/");
}

// The production host is the TOVKOAuthLoginHost info value. A site whose host equals it, with a
// trailing slash on either side, is kept out of the list, and so is the sandbox host. The
// comparison is case-sensitive. The selection and boot configuration are written in every case.
TEST_F(CommunityConfigFilePersistentStoreTest, TheConfiguredLoginHostsAreNeverListed) {
    struct Case {
        const char* name;
        const char* productionHost; // the Info.plist value
        std::string startPage;
        bool slashS;
        std::optional<std::string> loginHost;
        bool listed;
    };
    const Case cases[] = {
        {"production host", "community.example.test", "https://community.example.test/s/", true, {}, false},
        {"production host with a slash in the plist", "community.example.test/", "https://community.example.test/s/", true,
         {}, false},
        {"production host with a slash in the model", "community.example.test", "https://community.example.test/", false,
         {}, false},
        {"sandbox host", "community.example.test", "https://sandbox.example.test/s/", true, {}, false},
        {"another host", "community.example.test", "https://other.example.test/s/", true, {}, true},
        {"same host in another case", "community.example.test", "https://x.example.test/s/", true,
         "Community.Example.Test", true},
        {"empty production host", "", "https://other.example.test/s/", true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sandbox per case keeps one case's list from carrying into the next.
        testsupport::freshSandbox();
        install(false, [&c](platform::Json& info) { info["TOVKOAuthLoginHost"] = c.productionHost; });
        const auto model = site(c.startPage, c.slashS, "Label", c.loginHost);
        EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(model));
        const CommunityConfigFilePersistentStore store;
        ASSERT_NE(store.getSelectedCommunity(), nullptr);
        EXPECT_EQ(*store.getSelectedCommunity(), *model);
        EXPECT_EQ(store.getConfigFile()->unauthenticatedStartPage(), c.startPage);
        if (c.listed) {
            EXPECT_THAT(listedHosts(), ElementsAre(model->loginHost.get().absoluteString()));
        } else {
            EXPECT_EQ(store.getCustomCommunitiesList(), nullptr);
        }
    }
}

// Listing compares sites without their labels. The second save finds the site already listed and
// keeps the "First" entry, while the selection takes "Second".
TEST_F(CommunityConfigFilePersistentStoreTest, EqualSitesAreListedOnceWithTheFirstLabel) {
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://other.example.test/s/", true, "First")));
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://other.example.test/s/", true, "Second")));
    const auto list = CommunityConfigFilePersistentStore().getCustomCommunitiesList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->communities.get().size(), 1u);
    EXPECT_EQ(list->communities.get()[0]->label.get(), "First");
    EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->label.get(), "Second");
}

// Neither text reads as a list; in the second, one entry lacks a login host. updateConfigFiles
// then writes a list of only the new site, dropping the readable first entry, rather than failing.
TEST_F(CommunityConfigFilePersistentStoreTest, AnUnreadableListIsReplacedByTheNewSite) {
    const std::string spoiled[] = {
        "{ not json",
        R"({"communities": [{"loginHost": "a", "unauthenticatedStartPage": "https://a/s/"}, {"label": "no host"}]})",
    };
    for (const auto& text : spoiled) {
        SCOPED_TRACE(text);
        writeText("normalConfigModelList", text);
        EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://other.example.test/s/", true)));
        EXPECT_THAT(listedHosts(), ElementsAre("other.example.test"));
    }
}

// Valid JSON that is not a dictionary reads as an empty list, while text that is not JSON reads as
// no list at all.
TEST_F(CommunityConfigFilePersistentStoreTest, ListFileOfTheWrongShapeReadsAsAnEmptyList) {
    writeText("normalConfigModelList", "[1, 2]");
    const auto list = CommunityConfigFilePersistentStore().getCustomCommunitiesList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->communities.get().empty());
    writeText("normalConfigModelList", "not json");
    EXPECT_EQ(CommunityConfigFilePersistentStore().getCustomCommunitiesList(), nullptr);
}

// The list is written as given and in order. The production host, which updateConfigFiles keeps
// out, stays listed here.
TEST_F(CommunityConfigFilePersistentStoreTest, UpdatingTheListStoresItAsIs) {
    const auto list = CommunityConfigList::create();
    list->add(site("https://a.example.test/s/", true));
    list->add(site("https://community.example.test/s/", true));
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateCustomCommunitiesList(*list));
    EXPECT_THAT(listedHosts(), ElementsAre("a.example.test", "community.example.test"));
}

// An unparsable file and a JSON array are both moved aside unchanged to
// normalBootConfig.json.corrupt. getConfigFile then writes the default in their place.
TEST_F(CommunityConfigFilePersistentStoreTest, ABootConfigurationThatIsNoJSONObjectIsSetAsideForTheSDKDefault) {
    for (const char* damaged : {"{ broken", "[1, 2]"}) {
        SCOPED_TRACE(damaged);
        writeText("normalBootConfig", damaged);
        const auto config = CommunityConfigFilePersistentStore().getConfigFile();
        // The SDK's default boot configuration, written in its place.
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->remoteAccessConsumerKey(), "vellicor-community-client");
        EXPECT_EQ(readJson("normalBootConfig"), config->configDict());
        const auto aside = platform::readFile(supportFile("normalBootConfig").string() + ".corrupt");
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(std::string(aside->begin(), aside->end()), damaged);
    }
}

// A readable dictionary is used as it is. No default keys are merged in, so the consumer key stays
// absent, and unknown keys are kept.
TEST_F(CommunityConfigFilePersistentStoreTest, ABootConfigurationFileIsReadAsItIs) {
    writeText("normalBootConfig", R"({"startPage": "/custom/", "extra": {"kept": true}})");
    const auto config = CommunityConfigFilePersistentStore().getConfigFile();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->startPage(), "/custom/");
    EXPECT_EQ(config->remoteAccessConsumerKey(), std::nullopt);
    EXPECT_EQ(config->configDict()["extra"], (platform::Json{{"kept", true}}));
}

// Switching edition with install switches the file set. The preview edition starts with no
// selection, no list and the default boot configuration, and it writes yarrowin files. Back in the
// normal edition, the normal files are found unchanged.
TEST_F(CommunityConfigFilePersistentStoreTest, TheTwoEditionsNeverShareFiles) {
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://normal.example.test/s/", true)));
    install(true);
    EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity(), nullptr);
    EXPECT_EQ(CommunityConfigFilePersistentStore().getCustomCommunitiesList(), nullptr);
    EXPECT_EQ(CommunityConfigFilePersistentStore().getConfigFile()->unauthenticatedStartPage(),
              "https://community.example.test/s/");
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://preview.example.test/", false)));
    EXPECT_EQ(readJson("yarrowinConfigModel").value()["loginHost"], "preview.example.test/");
    EXPECT_EQ(readJson("yarrowinBootConfig").value()["unauthenticatedStartPage"], "https://preview.example.test/");
    EXPECT_THAT(listedHosts(), ElementsAre("preview.example.test/"));

    install(false);
    EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->loginHost.get().absoluteString(),
              "normal.example.test");
    EXPECT_EQ(readJson("normalBootConfig").value()["unauthenticatedStartPage"], "https://normal.example.test/s/");
    EXPECT_THAT(listedHosts(), ElementsAre("normal.example.test"));
}

TEST_F(CommunityConfigFilePersistentStoreTest, FailedWritesAreLoggedAndLeaveTheEarlierFilesWhole) {
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://first.example.test/s/", true, "First")));
    // The three files' bytes after the first save, to compare with after the refused one.
    const auto earlier = [] {
        std::vector<std::optional<platform::Data>> files;
        for (const char* name : {"normalConfigModel", "normalConfigModelList", "normalBootConfig"}) {
            files.push_back(platform::readFile(supportFile(name)));
        }
        return files;
    }();

    auto& files = platform::FileManager::defaultManager();
    // Every write is refused with a disk-full error, while other operations pass.
    files.setFailureInjector([](Operation op, const std::filesystem::path&) -> std::optional<platform::Error> {
        if (op != Operation::write) return std::nullopt;
        return platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteOutOfSpace,
                               {{"NSLocalizedDescription", "The disk is full."}});
    });
    // The caller hears that the device did not keep the choice.
    const auto failure =
        CommunityConfigFilePersistentStore().updateConfigFiles(site("https://second.example.test/", false, "Second"));
    ASSERT_FALSE(failure);
    // The returned error keeps the injected error as its cause.
    EXPECT_EQ(failure.error().cause.code, platform::CocoaError::fileWriteOutOfSpace);
    files.setFailureInjector(nullptr);

    // The files are written as one: the first refused ends the write, and is logged.
    EXPECT_THAT(apptest::appLogTexts("ERROR"),
                ElementsAre("CommunityConfigFilePersistentStore: Failed to save config file data with error: The disk is full."));
    // Every logged line, not only the error, is tagged with this class.
    for (const auto& line : apptest::appLogLines()) EXPECT_EQ(line.className, "CommunityConfigFilePersistentStore");
    std::size_t index = 0;
    for (const char* name : {"normalConfigModel", "normalConfigModelList", "normalBootConfig"}) {
        EXPECT_EQ(platform::readFile(supportFile(name)), earlier[index++]) << name;
    }
    // Only the three files remain, so nothing of the refused write is left in the directory.
    EXPECT_THAT(files.contentsOfDirectory(platform::Sandbox::applicationSupportDirectory()).value(),
                ElementsAre("normalBootConfig.json", "normalConfigModel.json", "normalConfigModelList.json"));
    EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->label.get(), "First");

    // A read-only sandbox root refuses the list write, and once the root is writable again the
    // same list saves.
    files.setDiskCondition(platform::FileManager::DiskCondition::readOnly, testsupport::sandboxRoot());
    const auto list = CommunityConfigList::create();
    list->add(site("https://third.example.test/s/", true, "Third"));
    EXPECT_FALSE(CommunityConfigFilePersistentStore().updateCustomCommunitiesList(*list));
    files.setDiskCondition(platform::FileManager::DiskCondition::writable);
    EXPECT_TRUE(CommunityConfigFilePersistentStore().updateCustomCommunitiesList(*list));
    EXPECT_EQ(listedHosts(), std::vector<std::string>{"third.example.test"});
}

// The disk fills, or a rename fails, between the files that keep a site: the
// site is kept whole or not at all, and the caller hears the failure.
TEST_F(CommunityConfigFilePersistentStoreTest, ASiteTheDiskRefusesPartwayLeavesEveryFileAsItWas) {
    // Each case refuses one operation on one file: an outright write, a write failing midway, or
    // the rename that puts the file in place. The log names the part that failed: config file data
    // for the boot file, community data for the model, and community list data for the list.
    struct Case {
        const char* file;
        Operation op;
        const char* logged;
    };
    const Case cases[] = {
        {"normalBootConfig.json", Operation::write, "Failed to save config file data with error: The disk is full."},
        {"normalConfigModel.json", Operation::write, "Failed to save community data with error: The disk is full."},
        {"normalConfigModel.json", Operation::writeMidway, "Failed to save community data with error: The disk is full."},
        {"normalConfigModelList.json", Operation::write,
         "Failed to save community list data with error: The disk is full."},
        {"normalConfigModel.json", Operation::move, "Failed to save community data with error: The disk is full."},
        {"normalConfigModelList.json", Operation::move,
         "Failed to save community list data with error: The disk is full."},
    };
    const std::vector<std::string> names = {"normalBootConfig", "normalConfigModel", "normalConfigModelList"};
    auto& files = platform::FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.op == Operation::move ? " renamed" : " written"));
        testsupport::freshSandbox();
        ASSERT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://first.example.test/s/", true, "First")));
        std::vector<std::optional<platform::Data>> earlier;
        for (const auto& name : names) earlier.push_back(platform::readFile(supportFile(name)));

        // The injector matches both operation and file name, so every other file's writes and
        // renames go through. It is cleared before the checks so they read normally.
        files.setFailureInjector([&c](Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
            if (op != c.op || path.filename() != c.file) return std::nullopt;
            return platform::Error(std::string(platform::kCocoaErrorDomain), platform::CocoaError::fileWriteOutOfSpace,
                                   {{"NSLocalizedDescription", "The disk is full."}});
        });
        const auto failure =
            CommunityConfigFilePersistentStore().updateConfigFiles(site("https://second.example.test/", false, "Second"));
        files.setFailureInjector(nullptr);

        ASSERT_FALSE(failure);
        EXPECT_EQ(failure.error().cause.code, platform::CocoaError::fileWriteOutOfSpace);
        EXPECT_THAT(apptest::appLogTexts("ERROR"), ElementsAre(std::string("CommunityConfigFilePersistentStore: ") + c.logged));
        // All three files compare byte for byte with the first save, whichever file or step
        // failed.
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(platform::readFile(supportFile(names[i])), earlier[i]) << names[i] << " changed";
        }
        EXPECT_THAT(files.contentsOfDirectory(platform::Sandbox::applicationSupportDirectory()).value(),
                    ElementsAre("normalBootConfig.json", "normalConfigModel.json", "normalConfigModelList.json"))
            << "nothing of the write is left beside the files";
        const CommunityConfigFilePersistentStore store;
        EXPECT_EQ(store.getSelectedCommunity()->label.get(), "First");
        EXPECT_EQ(store.getConfigFile()->unauthenticatedStartPage(), "https://first.example.test/s/");
        EXPECT_THAT(listedHosts(), ElementsAre("first.example.test"));
    }
}

// The user chooses a second site and the app is killed while its files are
// put in place, between two renames. The next launch reads one site whole:
// the boot configuration starts at the chosen site, which is listed.
TEST_F(CommunityConfigFilePersistentStoreTest, AnAppKilledWhileASiteIsKeptFindsOneSiteWholeAtTheNextLaunch) {
    // The child exits with status 0 on reaching the rename of killedAt, midway through the save.
    // It exits with 3 if the save ends without reaching that rename. Only the child's memory holds
    // that injector, so the parent reads normally. _exit skips exit handlers and static
    // destructors in the forked test process.
    for (const char* killedAt : {"normalConfigModel.json", "normalConfigModelList.json"}) {
        SCOPED_TRACE(std::string("killed before renaming ") + killedAt);
        testsupport::freshSandbox();
        ASSERT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(site("https://first.example.test/s/", true, "First")));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::FileManager::defaultManager().setFailureInjector(
                [killedAt](Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
                    if (op == Operation::move && path.filename() == killedAt) ::_exit(0);
                    return std::nullopt;
                });
            (void)CommunityConfigFilePersistentStore().updateConfigFiles(site("https://second.example.test/", false, "Second"));
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child was to end between the renames";

        // The next launch.
        const CommunityConfigFilePersistentStore store;
        const auto selected = store.getSelectedCommunity();
        const auto boot = store.getConfigFile();
        // Either site may be the one found. The test requires only that the selection, the boot
        // start page and the list agree.
        ASSERT_TRUE(selected && boot);
        EXPECT_EQ(boot->unauthenticatedStartPage(), selected->unauthenticatedStartPage.get().absoluteString())
            << "the boot configuration starts at one site, the chosen site is " << selected->label.get().value_or("?");
        EXPECT_THAT(listedHosts(), Contains(selected->loginHost.get().absoluteString()));
        EXPECT_THAT(platform::FileManager::defaultManager()
                        .contentsOfDirectory(platform::Sandbox::applicationSupportDirectory())
                        .value(),
                    ElementsAre("normalBootConfig.json", "normalConfigModel.json", "normalConfigModelList.json"))
            << "nothing of the write is left beside the files";
    }
}

} // namespace
