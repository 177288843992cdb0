#include "VellicorApp/Switching/SwitchCommunityContentView.hpp"

#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "tests/Switching/SitePickerTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/ViewDump.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vellicor;
using switchingtest::site;
using Pages = std::vector<std::string>;

namespace {

constexpr const char* kSwitchCommunityContentViewTestProduction = "https://community.example.test/s/";
constexpr const char* kSandbox = "https://sandbox.example.test/s/";
constexpr const char* kSwitchCommunityContentViewTestFirst = "https://first.example.test/s/";
constexpr const char* kSecond = "https://second.example.test/s/";
constexpr const char* kThird = "https://third.example.test/s/";

class SwitchCommunityContentViewTest : public switchingtest::SitePickerTest {
protected:
    /// The picker's selection, as the screen holds it.
    std::string selectedPage() const {
        return picker->rootView().selectedCommunity->unauthenticatedStartPage.get().absoluteString();
    }
    /// The alert that the device cannot keep the site is on top; OK closes it.
    void dismissNotKeptAlert() {
        const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(
            platform::ui::topMostControllerFromRoot(root));
        ASSERT_NE(alert, nullptr) << platform::ui::ScreenDump::render();
        EXPECT_EQ(alert->title, "This site cannot be kept on this device: its storage is full or cannot be written.");
        tap("OK");
    }
    /// The swipe-delete of the added site at `index`.
    void deleteRow(std::size_t index) {
        const auto deleted = topHost()->deleteRow("site.custom." + std::to_string(index));
        ASSERT_TRUE(deleted.has_value()) << deleted.error();
        testsupport::advance(1);
    }
};

TEST_F(SwitchCommunityContentViewTest, ListsProductionSandboxAndAddedSitesWithTheSelectionChecked) {
    storeList({site(kSwitchCommunityContentViewTestFirst, true, false, "First"), site(kSecond)});
    showPicker();
    const auto host = topHost();
    ASSERT_NE(host, nullptr);
    const auto screen = platform::ui::ScreenDump::render();
    EXPECT_THAT(screen, ::testing::HasSubstr("NavigationBar \"Select Site\""));
    struct Row {
        const char* id;
        const char* label;
        const char* page;
    };
    const Row rows[] = {{"site.production", "Production", kSwitchCommunityContentViewTestProduction},
                        {"site.sandbox", "Sandbox", kSandbox},
                        {"site.custom.0", "First", kSwitchCommunityContentViewTestFirst},
                        {"site.custom.1", "--", kSecond}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto* node = host->findNode(row.id);
        ASSERT_NE(node, nullptr);
        const auto dump = platform::ui::dumpNodes(*node);
        EXPECT_THAT(dump, ::testing::HasSubstr(std::string("\"") + row.label + "\""));
        EXPECT_THAT(dump, ::testing::HasSubstr(std::string("\"") + row.page + "\""));
    }
    // Without a stored selection the production site is the one.
    EXPECT_TRUE(isChecked("site.production"));
    EXPECT_FALSE(isChecked("site.sandbox"));
    EXPECT_FALSE(isChecked("site.custom.0"));
    // The two configured sites are not deletable and not in the added sites' section.
    EXPECT_FALSE(host->deleteRow("site.production").has_value());
    EXPECT_EQ(host->findNode("site.custom.2"), nullptr);
}

TEST_F(SwitchCommunityContentViewTest, WithoutASandboxHostThereIsNoSandboxRow) {
    bundle->info.erase("SandboxLoginHost");
    showPicker();
    EXPECT_NE(topHost()->findNode("site.production"), nullptr);
    EXPECT_EQ(topHost()->findNode("site.sandbox"), nullptr);
}

TEST_F(SwitchCommunityContentViewTest, ConfiguredRowsTakeSlashSFromTheRunningBootConfiguration) {
    // The running boot configuration's start page is outside "/s/".
    const auto folder = platform::Sandbox::applicationSupportDirectory();
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(folder));
    ASSERT_TRUE(platform::writeFileAtomically(
        folder / "normalBootConfig.json",
        platform::dataFromString(R"({"unauthenticatedStartPage": "https://plain.example.test/"})")));
    showPicker();
    tap("site.sandbox");
    EXPECT_EQ(selectedPage(), "https://sandbox.example.test/");
    EXPECT_FALSE(picker->rootView().selectedCommunity->isSlashSCommunity.get());
    EXPECT_TRUE(isChecked("site.sandbox"));
}

TEST_F(SwitchCommunityContentViewTest, APickCopiesTheWholeSiteSoTheCheckmarkMoves) {
    // Each pick differs from the selection in one flag or in both.
    storeSelected(site(kSwitchCommunityContentViewTestFirst));
    storeList({site(kSwitchCommunityContentViewTestFirst), site("https://plexa.example.test/s/", true, true, "Plexa"),
               site("https://plain.example.test/", false, false, "Plain")});
    showPicker();
    ASSERT_TRUE(isChecked("site.custom.0"));
    struct Case {
        const char* row;
        const char* page;
        bool slashS;
        bool plexa;
    };
    const Case cases[] = {{"site.custom.1", "https://plexa.example.test/s/", true, true},
                          {"site.custom.2", "https://plain.example.test/", false, false},
                          {"site.sandbox", kSandbox, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        tap(c.row);
        const auto& selection = *picker->rootView().selectedCommunity;
        EXPECT_EQ(selectedPage(), c.page);
        EXPECT_EQ(selection.isSlashSCommunity.get(), c.slashS);
        EXPECT_EQ(selection.isPlexaCommunity.get(), c.plexa);
        EXPECT_TRUE(isChecked(c.row));
        EXPECT_FALSE(isChecked("site.custom.0"));
    }
    // Done stores what the screen showed checked.
    tap("sitePicker.done");
    const auto stored = CommunityConfigFilePersistentStore().getSelectedCommunity();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unauthenticatedStartPage.get().absoluteString(), kSandbox);
    EXPECT_TRUE(stored->isSlashSCommunity.get());
}

TEST_F(SwitchCommunityContentViewTest, DeletingNeverTakesTheSelectedSite) {
    struct Case {
        const char* name;
        std::vector<std::size_t> swiped; // one swipe each, in order
        Pages shown;
    };
    const Case cases[] = {
        {"another site", {1}, {kSwitchCommunityContentViewTestFirst, kThird}},
        {"the selected site", {0}, {kSwitchCommunityContentViewTestFirst, kSecond, kThird}},
        {"two in turn", {2, 1}, {kSwitchCommunityContentViewTestFirst}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        storeSelected(site(kSwitchCommunityContentViewTestFirst));
        storeList({site(kSwitchCommunityContentViewTestFirst), site(kSecond), site(kThird)});
        showPicker();
        for (const auto index : c.swiped) deleteRow(index);
        Pages shown;
        for (const auto& each : picker->rootView().communityConfigs->communities.get()) {
            shown.push_back(each->unauthenticatedStartPage.get().absoluteString());
        }
        EXPECT_EQ(shown, c.shown);
        // Deletions stay in memory until Done.
        EXPECT_EQ(storedList(), (Pages{kSwitchCommunityContentViewTestFirst, kSecond, kThird}));
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(SwitchCommunityContentViewTest, ARequestThatIncludesTheSelectedSiteDeletesNothing) {
    storeSelected(site(kSwitchCommunityContentViewTestFirst));
    storeList({site(kSwitchCommunityContentViewTestFirst), site(kSecond), site(kThird)});
    showPicker();
    picker->rootView().deleteCommunities({0, 2});
    EXPECT_EQ(picker->rootView().communityConfigs->communities.get().size(), 3u);
    picker->rootView().deleteCommunities({1, 2, 7});
    EXPECT_EQ(picker->rootView().communityConfigs->communities.get().size(), 1u);
}

TEST_F(SwitchCommunityContentViewTest, DoneStoresTheListAndTheProvisioningAndCancelLosesBoth) {
    struct Case {
        const char* button;
        Pages stored;
        const char* outcome;
        const char* selected;     // the stored selection afterwards
        const char* provisioning; // the marketing push's entry afterwards
    };
    const Case cases[] = {
        {"sitePicker.done", {kSwitchCommunityContentViewTestFirst, kThird}, "finish(switch)", "https://third.example.test/s/",
         "Sandbox Community"},
        {"sitePicker.cancel", {kSwitchCommunityContentViewTestFirst, kSecond, kThird}, "cancel",
         kSwitchCommunityContentViewTestFirst, "production"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        testsupport::freshSandbox();
        storeSelected(site(kSwitchCommunityContentViewTestFirst));
        storeList({site(kSwitchCommunityContentViewTestFirst), site(kSecond), site(kThird, true, false, "sandbox community")});
        recorder->outcomes.clear();
        ASSERT_EQ(ZentariProvisionSelectionStore().selection()->name, "production");
        showPicker();
        deleteRow(1);
        tap("site.custom.1"); // the third site, now second
        tap(c.button);
        EXPECT_EQ(storedList(), c.stored);
        EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{c.outcome}));
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->unauthenticatedStartPage.get().absoluteString(),
                  c.selected);
        // The tapped site's entry for the marketing push goes with the site.
        EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, c.provisioning);
        EXPECT_FALSE(pickerShown());
    }
}

// A row tap only moves the checkmark: the marketing push's entry of a
// labelled site is stored with the site, by Done, as one write. A disk that
// refuses it (the whole disk, or only the entry's folder) leaves both the
// site and the entry as they were, and says so; Cancel then changes nothing.
TEST_F(SwitchCommunityContentViewTest, TheProvisioningOfATappedSiteIsKeptOnlyWithTheSite) {
    using platform::FileManager;
    struct Case {
        const char* name;
        bool wholeDisk; // else only the entry's folder refuses writes
        bool refusedBeforeTheTap;
    };
    const Case cases[] = {
        {"the disk fills after the tap", true, false},
        {"the entry's folder refuses writes from the start", false, true},
        {"the entry's folder refuses writes after the tap", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        storeSelected(site(kSwitchCommunityContentViewTestFirst));
        storeList({site(kSwitchCommunityContentViewTestFirst), site(kThird, true, false, "sandbox community")});
        (void)ZentariProvisionSelectionStore().selection(); // its folder is made
        const auto provisioningFolder =
            platform::Sandbox::applicationSupportDirectory() / ZentariProvisionSelectionStore::kFolderName;
        recorder->outcomes.clear();
        showPicker();
        const auto refuse = [&] {
            FileManager::defaultManager().setDiskCondition(
                FileManager::DiskCondition::readOnly, c.wholeDisk ? testsupport::sandboxRoot() : provisioningFolder);
        };
        if (c.refusedBeforeTheTap) refuse();
        tap("site.custom.1");
        EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "production") << "stored by a row tap";
        refuse();
        tap("sitePicker.done");
        ASSERT_NO_FATAL_FAILURE(dismissNotKeptAlert());
        EXPECT_TRUE(recorder->outcomes.empty()) << "reported as chosen";
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->unauthenticatedStartPage.get().absoluteString(),
                  kSwitchCommunityContentViewTestFirst);
        EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "production");

        tap("sitePicker.cancel");
        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
        EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{"cancel"}));
        EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "production") << "kept for a site not chosen";
    }
}

TEST_F(SwitchCommunityContentViewTest, ThePickerReportsOneOutcome) {
    struct Case {
        const char* name;
        std::vector<const char*> taps; // the later ones while the picker closes
        const char* outcome;
    };
    const Case cases[] = {
        {"done twice", {"sitePicker.done", "sitePicker.done"}, "finish(switch)"},
        {"done then cancel", {"sitePicker.done", "sitePicker.cancel"}, "finish(switch)"},
        {"cancel then done", {"sitePicker.cancel", "sitePicker.done"}, "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        recorder->outcomes.clear();
        showPicker();
        tap("site.sandbox");
        ASSERT_TRUE(platform::ui::ScreenDump::tap(c.taps.front()).has_value());
        // While the picker closes a person's finger reaches none of its
        // buttons: the later taps are refused. Should one reach a button all
        // the same, the picker still reports one outcome.
        for (std::size_t later = 1; later < c.taps.size(); ++later) {
            EXPECT_FALSE(platform::ui::ScreenDump::tap(c.taps[later]).has_value()) << "taken while the picker closes";
            const auto button = platform::ui::findTappable(picker->view(), c.taps[later]);
            ASSERT_NE(button, nullptr);
            button->simulateTap();
        }
        testsupport::advance(1);
        EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{c.outcome}));
        EXPECT_FALSE(pickerShown());
    }
}

TEST_F(SwitchCommunityContentViewTest, DoneOnTheSelectedSiteRewritesTheListAndReportsNoSwitch) {
    storeSelected(site(kSwitchCommunityContentViewTestFirst));
    storeList({site(kSwitchCommunityContentViewTestFirst)});
    showPicker();
    storeList({}); // the stored list changes behind the picker's back
    tap("sitePicker.done");
    EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{"finish(same)"}));
    EXPECT_EQ(storedList(), (Pages{kSwitchCommunityContentViewTestFirst}));
    EXPECT_FALSE(context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey));
}

// On a disk that cannot keep the choice (full or read-only), Done used to
// switch for the session and only log the failed writes: at the next launch
// the site was gone. The picker now says so once, reports and marks nothing,
// and stays; once the disk takes writes again, Done commits the choice.
TEST_F(SwitchCommunityContentViewTest, DoneOnADiskThatCannotKeepTheChoiceSaysSoAndSwitchesNothing) {
    using platform::FileManager;
    struct Case {
        const char* name;
        FileManager::DiskCondition condition;
        std::optional<std::size_t> deleted; // an added site swiped away first
        const char* picked;                 // the row tapped before Done
        Pages storedAfter;                  // the list once Done has gone through
        const char* selectedAfter;
    };
    const Case cases[] = {
        {"full disk, another site", FileManager::DiskCondition::full, std::nullopt, "site.custom.1",
         {kSwitchCommunityContentViewTestFirst, kSecond}, kSecond},
        {"read-only disk, another site", FileManager::DiskCondition::readOnly, std::nullopt, "site.sandbox",
         {kSwitchCommunityContentViewTestFirst, kSecond}, kSandbox},
        {"full disk, the same site with a site deleted", FileManager::DiskCondition::full, 1, "site.custom.0",
         {kSwitchCommunityContentViewTestFirst}, kSwitchCommunityContentViewTestFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        storeSelected(site(kSwitchCommunityContentViewTestFirst));
        storeList({site(kSwitchCommunityContentViewTestFirst), site(kSecond)});
        recorder->outcomes.clear();
        markers->interactions.clear();
        showPicker();
        if (c.deleted) deleteRow(*c.deleted);
        tap(c.picked);
        FileManager::defaultManager().setDiskCondition(c.condition, testsupport::sandboxRoot());
        tap("sitePicker.done");
        ASSERT_NO_FATAL_FAILURE(dismissNotKeptAlert());
        EXPECT_EQ(std::dynamic_pointer_cast<platform::ui::AlertController>(platform::ui::topMostControllerFromRoot(root)),
                  nullptr)
            << "said once";
        EXPECT_TRUE(recorder->outcomes.empty()) << "nothing reported chosen";
        EXPECT_TRUE(markers->names().empty()) << "nothing logged as selected";
        EXPECT_FALSE(context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey));
        EXPECT_TRUE(pickerShown());
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->unauthenticatedStartPage.get().absoluteString(),
                  kSwitchCommunityContentViewTestFirst);
        EXPECT_EQ(storedList(), (Pages{kSwitchCommunityContentViewTestFirst, kSecond}));

        // Another try once the disk takes writes again.
        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
        tap("sitePicker.done");
        const bool switched = std::string(c.selectedAfter) != kSwitchCommunityContentViewTestFirst;
        EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{switched ? "finish(switch)" : "finish(same)"}));
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity()->unauthenticatedStartPage.get().absoluteString(),
                  c.selectedAfter);
        EXPECT_EQ(storedList(), c.storedAfter);
        EXPECT_FALSE(pickerShown());
    }
}

// With nothing to write (the selection and the list as stored), Done on a
// full disk closes the picker as usual.
TEST_F(SwitchCommunityContentViewTest, DoneWithNothingToKeepClosesOnAFullDisk) {
    using platform::FileManager;
    storeSelected(site(kSwitchCommunityContentViewTestFirst));
    storeList({site(kSwitchCommunityContentViewTestFirst), site(kSecond)});
    showPicker();
    FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::full, testsupport::sandboxRoot());
    tap("sitePicker.done");
    FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
    EXPECT_EQ(recorder->outcomes, (std::vector<std::string>{"finish(same)"}));
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(storedList(), (Pages{kSwitchCommunityContentViewTestFirst, kSecond}));
}

} // namespace
