/*
 * Tests the managed URL rules. BundleManagedURLs::decode turns a JSON dictionary into four pattern
 * lists and a default behaviour name, and encode turns them back. managedURLs() picks the rules
 * for the installed context: from its info dictionary in the normal edition, or from
 * ManagedURLsPersistentStore when YarrowinAppType is "preSale". RuntimeManagedURLs adds editing
 * with per-list limits, a will-change listener, and free helpers that read the rules set on the
 * context.
 */
#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"

#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// Adds nothing to AppTest, so every test here gets its setup and teardown unchanged.
class BundleManagedURLsTest : public apptest::AppTest {};

using Strings = std::vector<std::string>;

// One non-string element empties its whole list while the other lists survive, and duplicates
// stay. DefaultBehavior counts only with exact case, otherwise falling back to "InAppBrowser". A
// value that is not a dictionary still decodes to empty rules rather than failing.
TEST_F(BundleManagedURLsTest, DecodingTakesWhatIsWellFormed) {
    struct Case {
        const char* name;
        platform::Json value;
        Strings external;
        Strings within;
        std::string defaultBehavior;
    };
    const Case cases[] = {
        {"only WithinApp", {{"WithinApp", {"/a", "/a"}}}, {}, {"/a", "/a"}, "InAppBrowser"},
        {"empty dictionary", platform::Json::object(), {}, {}, "InAppBrowser"},
        {"number among strings", {{"ExternalBrowser", {"https://a.example", 3}}, {"WithinApp", {"/b"}}}, {}, {"/b"},
         "InAppBrowser"},
        {"behaviour in other case", {{"DefaultBehavior", "externalbrowser"}}, {}, {}, "InAppBrowser"},
        {"behaviour kept", {{"DefaultBehavior", "ExternalBrowser"}}, {}, {}, "ExternalBrowser"},
        {"behaviour not a string", {{"DefaultBehavior", 1}}, {}, {}, "InAppBrowser"},
        {"not a dictionary", platform::Json::array({1, 2}), {}, {}, "InAppBrowser"},
    };
    for (const auto& c : cases) {
        const auto rules = BundleManagedURLs::decode(c.value);
        EXPECT_EQ(rules->externalBrowser(), c.external) << c.name;
        EXPECT_EQ(rules->withinApp(), c.within) << c.name;
        // No case gives an InAppBrowser key, so that list is expected empty in every one.
        EXPECT_TRUE(rules->inAppBrowser().empty()) << c.name;
        EXPECT_EQ(rules->defaultBehavior(), c.defaultBehavior) << c.name;
    }
}

// The second encode must equal the first, so decode reads back all four lists and the default.
// totalCount sums the patterns of the four lists, one each here, giving 4.
TEST_F(BundleManagedURLsTest, EncodingRoundTrips) {
    const BundleManagedURLs rules({"https://e.example"}, {"https://b.example"}, {"https://c.example"}, {"/w"},
                                  "WithinApp");
    const auto again = BundleManagedURLs::decode(rules.encode());
    EXPECT_EQ(again->encode(), rules.encode());
    EXPECT_EQ(again->totalCount(), 4u);
}

// managedURLs() follows the URLManagement entry of whichever context was installed last. Unlike
// decode, it gives null for a non-dictionary entry and logs one error.
TEST_F(BundleManagedURLsTest, NormalEditionReadsTheInfoDictionary) {
    apptest::installContext(apptest::sampleResources());
    ASSERT_TRUE(BundleManagedURLs::managedURLs());
    EXPECT_EQ(BundleManagedURLs::managedURLs()->withinApp(), Strings{"/topic"});

    apptest::installContext([](platform::Json& info) {
        info["URLManagement"] = {{"ExternalBrowser", {"https://shop.example.net/"}}, {"DefaultBehavior", "WithinApp"}};
    });
    const auto rules = BundleManagedURLs::managedURLs();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->externalBrowser(), Strings{"https://shop.example.net/"});
    EXPECT_EQ(rules->defaultBehavior(), "WithinApp");

    apptest::installContext([](platform::Json& info) { info["URLManagement"] = "not a dictionary"; });
    EXPECT_FALSE(BundleManagedURLs::managedURLs());
    EXPECT_EQ(apptest::appLogTexts("ERROR").back(), "Context: Managed URLs are either configured incorrect or unavailable.");
}

// setManagedURLs must come before hasReachedLimit and isExisting, which read the rules on the
// context. add returns no error on success. The internalWebApp list takes 20 patterns, so /p0 to
// /p19 pass and /p20 is refused.
TEST_F(BundleManagedURLsTest, EditingRespectsTheLimitOfTheRunningRules) {
    const auto context = apptest::installContext(apptest::sampleResources());
    const auto rules = RuntimeManagedURLs::empty();
    context->setManagedURLs(rules);
    int changes = 0;
    rules->setWillChangeListener([&] { ++changes; });

    for (int i = 0; i < 19; ++i) ASSERT_FALSE(rules->add("/p" + std::to_string(i), ManagedURLType::internalWebApp));
    EXPECT_FALSE(rules->add("/p19", ManagedURLType::internalWebApp)); // the 20th
    EXPECT_TRUE(hasReachedLimit(ManagedURLType::internalWebApp));
    EXPECT_EQ(rules->add("/p20", ManagedURLType::internalWebApp), ManagedURLInputError::reachedLimit);
    EXPECT_EQ(rules->add("/x", ManagedURLType::unknown), ManagedURLInputError::invalidType);
    // The listener ran once per accepted add, and not for the reachedLimit or invalidType
    // refusals.
    EXPECT_EQ(changes, 20);

    // A move into a full list keeps the pattern where it was.
    ASSERT_FALSE(rules->add("/moving", ManagedURLType::externalBrowser));
    // replace checks the target list's limit first, so a refusal leaves the pattern in its source
    // list.
    EXPECT_EQ(rules->replace("/moving", ManagedURLType::externalBrowser, ManagedURLType::internalWebApp),
              ManagedURLInputError::reachedLimit);
    EXPECT_EQ(rules->externalBrowser(), Strings{"/moving"});
    EXPECT_FALSE(rules->replace("/moving", ManagedURLType::externalBrowser, ManagedURLType::internalBrowser));
    EXPECT_TRUE(rules->externalBrowser().empty());
    EXPECT_TRUE(isExisting(ManagedURLType::internalBrowser, "/moving"));

    // Duplicates: remove takes the first only.
    ASSERT_FALSE(rules->add("/moving", ManagedURLType::internalBrowser));
    // internalBrowser is the list read by inAppBrowser(). After the move and the add it holds
    // "/moving" twice, and one remove leaves one copy.
    rules->remove("/moving", ManagedURLType::internalBrowser);
    EXPECT_EQ(rules->inAppBrowser(), Strings{"/moving"});

    // The unknown type stores "InAppBrowser", the same text description gives it, and urls() has
    // no list for it.
    rules->updateDefaultBehavior(ManagedURLType::unknown);
    EXPECT_EQ(rules->defaultBehavior(), "InAppBrowser");
    rules->updateDefaultBehavior(ManagedURLType::externalBrowser);
    EXPECT_EQ(rules->defaultBehavior(), "ExternalBrowser");
    EXPECT_FALSE(rules->urls(ManagedURLType::unknown));

    auto copy = RuntimeManagedURLs::decode(rules->encode());
    copy->updateDefaultBehavior(ManagedURLType::internalWebApp);
    EXPECT_TRUE(*copy == *rules); // the default behaviour is not compared
}

// With no stored copy, the preview edition gets empty RuntimeManagedURLs with the "InAppBrowser"
// default. The store then round-trips the lists and the default, which == alone would not show.
TEST_F(BundleManagedURLsTest, StoredCopyRoundTripsAndRejectsForeignFiles) {
    apptest::installContext([](platform::Json& info) { info["YarrowinAppType"] = "preSale"; });
    // No stored copy: empty rules.
    auto rules = std::dynamic_pointer_cast<RuntimeManagedURLs>(BundleManagedURLs::managedURLs());
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->totalCount(), 0u);
    EXPECT_EQ(rules->defaultBehavior(), "InAppBrowser");

    const RuntimeManagedURLs edited({"https://e.example"}, {}, {}, {"/topic"}, "WithinApp");
    EXPECT_TRUE(ManagedURLsPersistentStore().updateManagedURLs(edited));
    const auto stored = ManagedURLsPersistentStore().managedURLs();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == edited);
    EXPECT_EQ(stored->defaultBehavior(), "WithinApp");

    // A plain (unencrypted) file reads as no stored copy.
    const auto file = platform::Sandbox::applicationSupportDirectory() / "URLManagement" / "ManagedURLsConfigModel.json";
    // This is the path the store reads, and a readable JSON dump there is refused, so the store's
    // own format is not plain JSON.
    ASSERT_TRUE(platform::writeFileAtomically(file, platform::dataFromString(edited.encode().dump())));
    EXPECT_FALSE(ManagedURLsPersistentStore().managedURLs());
}

// A write refused at once and one failing partway must both make updateManagedURLs return false.
// Each must log exactly one error and leave the first stored copy readable.
TEST_F(BundleManagedURLsTest, AFailedWriteIsLoggedAndKeepsTheStoredCopy) {
    using Operation = platform::FileManager::Operation;
    const RuntimeManagedURLs first({"https://e.example"}, {}, {}, {"/topic"}, "WithinApp");
    const RuntimeManagedURLs second({}, {"https://i.example"}, {}, {}, "InAppBrowser");
    for (const auto operation : {Operation::write, Operation::writeMidway}) {
        SCOPED_TRACE(operation == Operation::write ? "write refused" : "write failing midway");
        testsupport::freshSandbox();
        apptest::installContext([](platform::Json& info) { info["YarrowinAppType"] = "preSale"; });
        EXPECT_TRUE(ManagedURLsPersistentStore().updateManagedURLs(first));
        {
            apptest::FailingFileOperation failing(operation);
            EXPECT_FALSE(ManagedURLsPersistentStore().updateManagedURLs(second));
        }
        const auto stored = ManagedURLsPersistentStore().managedURLs();
        ASSERT_TRUE(stored);
        EXPECT_TRUE(*stored == first);
        EXPECT_EQ(apptest::appLogTexts("ERROR"),
                  std::vector<std::string>{"ManagedURLsPersistentStore: Failed to write Managed URLs configuration."});
    }
}

// localizedTitle gives "UNKNOWN" for the unknown type, and the other localized texts need
// sampleResources installed. Raw value 4 maps to externalBrowser and 5 to nothing.
TEST_F(BundleManagedURLsTest, TypeStrings) {
    EXPECT_EQ(description(ManagedURLType::unknown), "InAppBrowser");
    EXPECT_EQ(description(ManagedURLType::internalCookieBrowser), "InAppSharedCookieBrowser");
    EXPECT_EQ(localizedTitle(ManagedURLType::unknown), "UNKNOWN");
    apptest::installContext(apptest::sampleResources());
    EXPECT_EQ(localizedTitle(ManagedURLType::internalWebApp), "Open in App");
    EXPECT_EQ(localizedReason(ManagedURLInputError::reachedLimit), "This list can't hold more URLs.");
    EXPECT_FALSE(managedURLTypeFromRawValue(5));
    EXPECT_EQ(managedURLTypeFromRawValue(4), ManagedURLType::externalBrowser);
    EXPECT_LT(ManagedURLType::internalWebApp, ManagedURLType::internalBrowser);
}

} // namespace
