#include "VellicorApp/Switching/SwitchCommunityAddNewContentView.hpp"

#include "tests/Switching/SitePickerTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/AlertController.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using switchingtest::site;
using Pages = std::vector<std::string>;

namespace {

constexpr const char* kSwitchCommunityAddNewContentViewTestFirst = "https://first.example.test/s/";

class SwitchCommunityAddNewContentViewTest : public switchingtest::SitePickerTest {
protected:
    /// Opens the picker and its add-site form.
    void openForm() {
        showPicker();
        tap("sitePicker.add");
        ASSERT_NE(topHost(), nullptr);
        ASSERT_NE(topHost()->findNode("addSite.save"), nullptr);
    }
    /// Fills the form and taps Save.
    void save(const std::string& name, const std::string& address, bool slashS) {
        const auto form = topHost();
        if (!name.empty()) {
            ASSERT_TRUE(form->type("addSite.name", name).has_value());
        }
        if (!address.empty()) {
            ASSERT_TRUE(form->type("addSite.url", address).has_value());
        }
        ASSERT_TRUE(form->setToggle("addSite.isSlashS", slashS).has_value());
        testsupport::advance(1);
        tap("addSite.save");
    }
    /// The title of the alert on screen, if one is.
    std::optional<std::string> alertTitle() const {
        const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(
            platform::ui::topMostControllerFromRoot(root));
        if (!alert) return std::nullopt;
        return alert->title;
    }
    bool formShown() const { return topHost() && topHost()->findNode("addSite.save") != nullptr; }
    std::vector<std::string> listed() const {
        std::vector<std::string> pages;
        for (const auto& each : picker->rootView().communityConfigs->communities.get()) {
            pages.push_back(each->label.get().value_or("") + " " + each->unauthenticatedStartPage.get().absoluteString());
        }
        return pages;
    }
};

TEST_F(SwitchCommunityAddNewContentViewTest, SaveRefusesInputInOrderAndKeepsTheForm) {
    struct Case {
        const char* name;
        std::string siteName;
        std::string address;
        bool slashS;
        std::string alert;
    };
    const Case cases[] = {
        {"nothing typed: the name comes first", "", "", true, "Enter a name for the site."},
        {"no address", "Site", "", true, "Enter the site's URL."},
        {"three letters, no scheme", "Site", "abc", true, "Enter the site's URL."},
        {"plain http, slash-s on", "Site", "http://plain.example.test/s/", true,
         "Enter a secure (https) URL that ends in /s/."},
        {"plain http, slash-s off", "Site", "http://plain.example.test/", false,
         "Enter a secure (https) URL that does not end in /s/."},
        {"slash-s address with the switch off", "Site", kSwitchCommunityAddNewContentViewTestFirst, false,
         "Enter a secure (https) URL that does not end in /s/."},
        {"address outside slash-s with the switch on", "Site", "https://first.example.test/", true,
         "Enter a secure (https) URL that ends in /s/."},
        {"a path, not an address", "Site", "/s/", true, "Enter a secure (https) URL that ends in /s/."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        openForm();
        save(c.siteName, c.address, c.slashS);
        EXPECT_EQ(alertTitle(), c.alert);
        ASSERT_TRUE(platform::ui::ScreenDump::tap("OK").has_value());
        testsupport::advance(1);
        EXPECT_EQ(alertTitle(), std::nullopt);
        // The form stays with what was typed; nothing was added or stored.
        EXPECT_TRUE(formShown());
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(storedList(), std::nullopt);
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(SwitchCommunityAddNewContentViewTest, ASavedSiteIsAddedStoredSelectedAndTheFormCloses) {
    struct Case {
        const char* name;
        std::string siteName;
        std::string address;
        bool slashS;
    };
    const Case cases[] = {
        {"a slash-s site", "First", kSwitchCommunityAddNewContentViewTestFirst, true},
        {"a site outside slash-s", "Plain", "https://plain.example.test/", false},
        {"a name of blanks", "   ", kSwitchCommunityAddNewContentViewTestFirst, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        openForm();
        save(c.siteName, c.address, c.slashS);
        EXPECT_EQ(alertTitle(), std::nullopt);
        EXPECT_FALSE(formShown());
        EXPECT_EQ(listed(), (Pages{c.siteName + " " + c.address}));
        EXPECT_EQ(storedList(), (Pages{c.address}));
        const auto& selection = *picker->rootView().selectedCommunity;
        EXPECT_EQ(selection.unauthenticatedStartPage.get().absoluteString(), c.address);
        EXPECT_EQ(selection.isSlashSCommunity.get(), c.slashS);
        EXPECT_TRUE(isChecked("site.custom.0"));
        EXPECT_FALSE(isChecked("site.production"));
        // Saving neither stores the selection nor marks a switch: Done does.
        EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity(), nullptr);
        EXPECT_FALSE(context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey));
        EXPECT_TRUE(recorder->outcomes.empty());
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

// A site the disk cannot keep is not listed as if kept: the form says so
// once and stays; once the disk takes writes again, Save lists and stores it.
TEST_F(SwitchCommunityAddNewContentViewTest, ASiteTheDiskCannotKeepIsNotListedAndTheFormSaysSo) {
    using platform::FileManager;
    for (const auto condition : {FileManager::DiskCondition::full, FileManager::DiskCondition::readOnly}) {
        SCOPED_TRACE(condition == FileManager::DiskCondition::full ? "full disk" : "read-only disk");
        testsupport::freshSandbox();
        openForm();
        FileManager::defaultManager().setDiskCondition(condition, testsupport::sandboxRoot());
        save("First", kSwitchCommunityAddNewContentViewTestFirst, true);
        EXPECT_EQ(alertTitle(), "This site cannot be kept on this device: its storage is full or cannot be written.");
        ASSERT_TRUE(platform::ui::ScreenDump::tap("OK").has_value());
        testsupport::advance(1);
        EXPECT_EQ(alertTitle(), std::nullopt) << "said once";
        EXPECT_TRUE(formShown());
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(storedList(), std::nullopt);
        EXPECT_NE(picker->rootView().selectedCommunity->unauthenticatedStartPage.get().absoluteString(),
                  kSwitchCommunityAddNewContentViewTestFirst);

        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
        tap("addSite.save");
        EXPECT_EQ(alertTitle(), std::nullopt);
        EXPECT_FALSE(formShown());
        EXPECT_EQ(listed(), (Pages{std::string("First ") + kSwitchCommunityAddNewContentViewTestFirst}));
        EXPECT_EQ(storedList(), (Pages{kSwitchCommunityAddNewContentViewTestFirst}));
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(SwitchCommunityAddNewContentViewTest, AnAddressWithMoreThanAHostAPortAndAPathIsRefused) {
    struct Case {
        const char* name;
        std::string address;
        bool slashS;
        /// The login host of the site added; none when refused with `alert`.
        std::optional<std::string> loginHost;
        std::string alert;
    };
    const std::string notAnAddress = "Enter the site's URL.";
    // Every refused address holds "secret", which must not reach any file or log.
    const Case cases[] = {
        {"user and password", "https://user:secret@first.example.test/s/", true, std::nullopt, notAnAddress},
        {"password only", "https://:secret@first.example.test/s/", true, std::nullopt, notAnAddress},
        {"user name only", "https://secret@first.example.test/s/", true, std::nullopt, notAnAddress},
        {"/s/ in the query", "https://first.example.test/ok?secret=/s/", true, std::nullopt, notAnAddress},
        {"/s/ in the fragment", "https://first.example.test/ok#secret/s/", true, std::nullopt, notAnAddress},
        {"a query on a site outside /s/", "https://first.example.test/?secret", false, std::nullopt, notAnAddress},
        {"another site's address in the query", "https://first.example.test/s/?from=https://secret.example.test/s/", true,
         std::nullopt, notAnAddress},
        {"another site's address in the fragment", "https://first.example.test/s/#https://secret.example.test/s/", true,
         std::nullopt, notAnAddress},
        {"a second scheme after an empty port", "https://secret.example.test://first.example.test/s/", true,
         std::nullopt, "Enter a secure (https) URL that ends in /s/."},
        // Nothing but a host, a port and a path.
        {"a second scheme in the path", "https://first.example.test/a://secret.example.test/s/", true, std::nullopt,
         "Enter a secure (https) URL that ends in /s/."},
        {"one slash after the scheme", "https:/secret.example.test/s/", true, std::nullopt, notAnAddress},
        {"a scheme twice, then a path that begins with //", "https://https:443//secret.example.test/s/", true,
         std::nullopt, "Enter a secure (https) URL that ends in /s/."},
        {"a host with a trailing dot", "https://secret.example.test./s/", true, std::nullopt,
         "Enter a secure (https) URL that ends in /s/."},
        // The login host is the start page's host, with its path less the
        // final "/s/": a "/s/" or an "@" inside the path stays there.
        {"a /s/ before a dot in the path", "https://first.example.test/s/.secret.example.test/s/", true,
         "first.example.test/s/.secret.example.test", ""},
        {"an @ in the path", "https://first.example.test/s/@secret.example.test/s/", true,
         "first.example.test/s/@secret.example.test", ""},
        {"a port", "https://first.example.test:8443/s/", true, "first.example.test:8443", ""},
        {"a path", "https://first.example.test/group/s/", true, "first.example.test/group", ""},
        {"an IDN host in its ASCII form", "https://xn--bcher-kva.example.test/s/", true, "xn--bcher-kva.example.test",
         ""},
        // The form takes the address as typed: these were never addresses to it.
        {"an IDN host", "https://b\u00fccher.example.test/s/", true, std::nullopt, notAnAddress},
        {"a scheme in capitals", "HTTPS://first.example.test/s/", true, std::nullopt, notAnAddress},
        {"surrounding blanks", " https://first.example.test/s/ ", true, std::nullopt, notAnAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::freshSandbox();
        openForm();
        save("Site", c.address, c.slashS);
        const auto alert = alertTitle();
        if (alert) {
            ASSERT_TRUE(platform::ui::ScreenDump::tap("OK").has_value());
        }
        testsupport::advance(1);
        if (c.loginHost) {
            EXPECT_EQ(alert, std::nullopt);
            EXPECT_EQ(storedList(), (Pages{c.address}));
            EXPECT_EQ(picker->rootView().selectedCommunity->loginHost.get().absoluteString(), *c.loginHost);
        } else {
            EXPECT_EQ(alert, c.alert);
            EXPECT_TRUE(formShown());
            EXPECT_TRUE(listed().empty());
            EXPECT_EQ(storedList(), std::nullopt);
            EXPECT_EQ(placesHolding("secret"), std::vector<std::string>{});
        }
        picker->dismiss(false);
        testsupport::advance(1);
    }
}

TEST_F(SwitchCommunityAddNewContentViewTest, TheSameSiteTwiceIsListedTwiceAndTheFormStartsAfreshEachTime) {
    openForm();
    save("First", kSwitchCommunityAddNewContentViewTestFirst, true);
    tap("sitePicker.add");
    ASSERT_TRUE(formShown());
    // A new form: nothing typed, the switch on.
    const auto* name = topHost()->findNode("addSite.name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textBinding->get(), "");
    EXPECT_TRUE(topHost()->findNode("addSite.isSlashS")->boolBinding->get());
    save("First again", kSwitchCommunityAddNewContentViewTestFirst, true);
    EXPECT_EQ(listed(), (Pages{std::string("First ") + kSwitchCommunityAddNewContentViewTestFirst, std::string("First again ") + kSwitchCommunityAddNewContentViewTestFirst}));
    EXPECT_EQ(storedList(), (Pages{kSwitchCommunityAddNewContentViewTestFirst, kSwitchCommunityAddNewContentViewTestFirst}));
}

} // namespace
