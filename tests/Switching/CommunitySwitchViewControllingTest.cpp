/*
 * Tests loadCommunity on the community picker form from CommunitySwitchViewControlling: a site is
 * chosen while the form is shown, and the test then checks the selected community on disk, the
 * should-switch flag in user defaults, the SDK calls, the logged marker, the outcome reported to
 * the picker and whether the form has closed. The table test resets the sandbox, the flag, the
 * recorded markers and the picker outcomes before every case, so nothing one case stores can show
 * up in the next. The two short tests check the marker's attribute values and a load made after
 * the picker is gone.
 */
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"

#include "tests/Switching/SiteFormTestSupport.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using switchingtest::site;

namespace {

// Adds nothing: site, storeSelected, showForm, formShown, shouldSwitch and the recorders markers,
// picker and sdk all come from SiteFormTest.
class CommunitySwitchViewControllingTest : public switchingtest::SiteFormTest {};

// A choice the store cannot write counts for nothing: it is not marked,
// logged as selected or reported, and the picker stays to say so.
TEST_F(CommunitySwitchViewControllingTest, LoadCommunityStoresOnlyAChangedChoiceAndReportsAndClosesOnlyAKeptOne) {
    const std::string current = "https://current.example.test/s/";
    struct Case {
        const char* name;
        std::shared_ptr<CommunityConfigModel> stored; // selected before the form opened
        std::shared_ptr<CommunityConfigModel> chosen;
        bool pushManager;
        bool failingWrites;
        bool expectSwitch;
    };
    // Only the label differs in the "Renamed" case, and it still expects no switch; the case with
    // a different last flag expects a switch, so that flag takes part in deciding whether two
    // sites are the same.
    const Case cases[] = {
        {"the current site: nothing stored, no switch", site(current), site(current), true, false, false},
        {"the current site under another label", site(current), site(current, true, false, "Renamed"), true, false,
         false},
        {"another flag is another site", site(current), site(current, true, true), true, false, true},
        {"a new site", site(current), site("https://new.example.test/s/"), true, false, true},
        {"none selected before", nullptr, site("https://new.example.test/s/"), true, false, true},
        {"no marketing push manager", nullptr, site("https://new.example.test/s/"), false, false, true},
        {"a store that cannot write", site(current), site("https://new.example.test/s/"), true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the stored files, so a selection left by the previous case cannot be read back as
        // this case's result.
        testsupport::freshSandbox();
        // Starts the flag at false, so that shouldSwitch() afterwards reflects this load alone.
        context->userDefaults->setBool(CommunitySwitchViewControlling::kShouldSwitchCommunityKey, false);
        if (c.stored) storeSelected(c.stored);
        // With no push manager a switch still happens, but the check on the SDK calls then expects
        // none.
        if (c.pushManager) withPushManager();
        else context->setMktPushManager(nullptr);
        // Empties both recorders, so the single-marker and single-outcome checks below count only
        // this load.
        markers->interactions.clear();
        picker->outcomes.clear();
        showForm();
        ASSERT_TRUE(formShown());
        {
            // The failing write lives only in this block around loadCommunity, so the read of the
            // selected community below does not run under it.
            std::optional<apptest::FailingFileOperation> failing;
            if (c.failingWrites) failing.emplace(platform::FileManager::Operation::write);
            // A result is returned even when the site is unchanged and nothing is written; it is
            // missing only in the case whose writes fail.
            EXPECT_EQ(form->loadCommunity(c.chosen).has_value(), !c.failingWrites);
        }
        // Lets the animated dismissal finish before formShown() is checked.
        testsupport::advance(1); // the animated dismissal

        const auto selected = CommunityConfigFilePersistentStore().getSelectedCommunity();
        if (c.expectSwitch) {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(*selected, *c.chosen);
        } else if (c.stored) {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(*selected, *c.stored); // untouched
        } else {
            EXPECT_EQ(selected, nullptr);
        }
        EXPECT_EQ(shouldSwitch(), c.expectSwitch);
        const auto calls = sdk->takeCalls();
        // SDK calls are expected only when the choice switches sites and a push manager was
        // installed; the printed calls explain a mismatch.
        EXPECT_EQ(!calls.empty(), c.expectSwitch && c.pushManager) << ::testing::PrintToString(calls);

        if (c.failingWrites) {
            EXPECT_TRUE(markers->interactions.empty());
            EXPECT_TRUE(picker->outcomes.empty());
            EXPECT_TRUE(formShown());
            continue;
        }
        ASSERT_EQ(markers->interactions.size(), 1u);
        EXPECT_EQ(markers->interactions[0].name, KORVAMarkerName::communitySelected);
        // An unchanged choice is still logged as a selection, with isCommunitySelected false; the
        // flag copies expectSwitch.
        EXPECT_EQ(markers->interactions[0].attributes,
                  (platform::Json{{"communityURL", c.chosen->unauthenticatedStartPage.get().absoluteString()},
                                  {"loginURL", c.chosen->loginHost.get().absoluteString()},
                                  {"isCommunitySelected", c.expectSwitch}}));
        EXPECT_EQ(picker->outcomes, std::vector<std::string>{c.expectSwitch ? "finish(switch)" : "finish(same)"});
        EXPECT_FALSE(formShown());
    }
}

TEST_F(CommunitySwitchViewControllingTest, TheMarkerNamesTheStartPageAndTheLoginHostEachInItsPlace) {
    showForm();
    EXPECT_TRUE(form->loadCommunity(site("https://acme.example.test/s/")));
    ASSERT_EQ(markers->interactions.size(), 1u);
    const auto& attributes = *markers->interactions[0].attributes;
    EXPECT_EQ(attributes["communityURL"], "https://acme.example.test/s/");
    EXPECT_EQ(attributes["loginURL"], "acme.example.test");
}

// Resets the fixture's picker before the load, so loadCommunity runs with no delegate to report
// to; it must still close the form and set the switch flag.
TEST_F(CommunitySwitchViewControllingTest, AReleasedDelegateIsSkippedAndThePickerStillCloses) {
    showForm();
    picker.reset();
    EXPECT_TRUE(form->loadCommunity(site("https://acme.example.test/s/")));
    testsupport::advance(1);
    EXPECT_FALSE(formShown());
    EXPECT_TRUE(shouldSwitch());
}

} // namespace
