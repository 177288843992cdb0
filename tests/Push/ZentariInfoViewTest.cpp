/*
 * Tests the marketing SDK's info screen. The tests cover decoding and re-encoding the identity
 * JSON the SDK reports, the text each row shows, and that the permission button acts only with an
 * installed manager. They also check the controller's layout nodes. identity() builds a complete
 * identity, which the cases then strip or alter one member at a time.
 */
#include "VellicorApp/Push/ZentariInfoView.hpp"

#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "Platform/SDKs/Zentari/VQZTSdk.hpp"
#include "Platform/UI/Application.hpp"
#include "tests/Push/PushTestSupport.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Json;

namespace {

// A full identity with every member the decoder needs, plus the optional profileId.
Json identity() {
    return Json{{"registrationId", "registration-1"},
                {"platformType", "iOS"},
                {"moduleIdentities",
                 {{"push",
                   {{"profileId", "003contact"},
                    {"applicationId", "app"},
                    {"installationId", "install"},
                    {"customProperties", {{"deviceId", "device"}, {"tags", Json::array({"a"})}}}}}}}};
}

TEST(ZentariInfoViewModelFactory, DecodesTheIdentityOnlyWhenEveryRequiredMemberIsThere) {
    // Walks to the parent of the last key and erases that key. For example, {"moduleIdentities",
    // "push", "profileId"} steps through moduleIdentities and push, then erases profileId; a
    // one-element path erases at the top level.
    const auto without = [](std::vector<std::string> path) {
        auto json = identity();
        Json* node = &json;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) node = &(*node)[path[i]];
        node->erase(path.back());
        return json.dump();
    };
    auto nullProfile = identity();
    nullProfile["moduleIdentities"]["push"]["profileId"] = nullptr;
    auto numberTag = identity();
    numberTag["moduleIdentities"]["push"]["customProperties"]["tags"] = Json::array({1});
    // Only profileId may be missing or null and still decode. A missing registrationId, tags or
    // installationId, a non-string tag, broken JSON, an invalid UTF-8 byte, or a top-level array
    // each make model return nullopt.
    const struct {
        const char* name;
        std::string text;
        bool decodes;
        std::optional<std::string> profileId;
    } cases[] = {
        {"everything", identity().dump(), true, "003contact"},
        {"no profileId", without({"moduleIdentities", "push", "profileId"}), true, std::nullopt},
        {"a null profileId", nullProfile.dump(), true, std::nullopt},
        {"no registrationId", without({"registrationId"}), false, std::nullopt},
        {"no tags", without({"moduleIdentities", "push", "customProperties", "tags"}), false, std::nullopt},
        {"a tag that is a number", numberTag.dump(), false, std::nullopt},
        {"no installationId", without({"moduleIdentities", "push", "installationId"}), false, std::nullopt},
        {"not JSON", "{registrationId", false, std::nullopt},
        {"not UTF-8", std::string("{\"registrationId\": \"\xff\"}"), false, std::nullopt},
        {"an array", "[]", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = ZentariInfoViewModelFactory().model(c.text);
        ASSERT_EQ(model.has_value(), c.decodes);
        if (!model) continue;
        EXPECT_EQ(model->moduleIdentities.push.profileId, c.profileId);
        // Encoding gives the same model back, "profileId" left out without one.
        const auto encoded = model->encode();
        EXPECT_EQ(encoded["moduleIdentities"]["push"].contains("profileId"), c.profileId.has_value());
        EXPECT_EQ(ZentariInfoViewModelFactory().model(encoded.dump()), model);
    }
}

class ZentariInfoViewTest : public pushtest::PushTest {};

TEST_F(ZentariInfoViewTest, TheRowsShowWhatTheSDKKnowsOrThatItIsNotSet) {
    // Before the SDK holds any value, every row shows the same placeholder text.
    EXPECT_EQ(ZentariInfoView::deviceTokenText(), "Not Set On Zentari Yet");
    EXPECT_EQ(ZentariInfoView::deviceIdText(), "Not Set On Zentari Yet");
    EXPECT_EQ(ZentariInfoView::contactKeyText(), "Not Set On Zentari Yet");
    platform::zentari::VQZTSdk::identity()->setProfileId("003contact");
    EXPECT_EQ(ZentariInfoView::contactKeyText(), "003contact");
    // Registering for remote notifications gives the SDK a token; only its length is checked.
    platform::ui::Application::shared().registerForRemoteNotifications();
    EXPECT_EQ(ZentariInfoView::deviceTokenText().size(), 64u);

    // The sample package's default entry, with its access token.
    const auto configuration = ZentariInfoView::configurationText();
    // The search strings expect a space on both sides of the colon and slashes written as \/, so
    // they depend on how the configuration is serialized.
    EXPECT_NE(configuration.find("\"accesstoken\" : \"production-access-token\""), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("https:\\/\\/marketing.example.test\\/"), std::string::npos) << configuration;

    // A bundle with the sample's info but rooted in the sandbox leaves the configuration
    // unreadable, and the row says so.
    auto bundle = std::make_shared<apptest::FakeBundle>(apptest::FakeBundle::sample()->info, testsupport::sandboxRoot());
    install(bundle);
    EXPECT_EQ(ZentariInfoView::configurationText(), "Invalid Configuration");
}

TEST_F(ZentariInfoViewTest, TriggerPushPermissionRunsTheInAppRoadOnlyWithAManager) {
    ZentariInfoView::triggerPushPermission();
    // Waits for background work so a late write of the flag would be seen before the check.
    testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
    EXPECT_FALSE(context->userDefaults->boolForKey(ZentariPushManager::kInAppPushCompletedKey));

    // With a manager installed, the same button does run the in-app permission road, which sets
    // the flag.
    context->setMktPushManager(ZentariPushManager::create(writeProvisioning(pushtest::entryJson("app", true)), sdk));
    ZentariInfoView::triggerPushPermission();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return context->userDefaults->boolForKey(ZentariPushManager::kInAppPushCompletedKey); }));
    context->setMktPushManager(nullptr);
}

TEST_F(ZentariInfoViewTest, TheScreenListsItsRowsAndButtons) {
    const auto controller = ZentariInfoViewController::create();
    controller->loadViewIfNeeded();
    for (const char* text : {"Dismiss", "Device Token:", "Device ID:", "Configuration:", "Contact Key:",
                             "Trigger Push Permission"}) {
        // Each row label and button is found by its text.
        EXPECT_NE(controller->findNode(text), nullptr) << text;
    }
    EXPECT_EQ(controller->typeName(), "ZentariInfoViewController");
}

TEST_F(ZentariInfoViewTest, RowTitlesSpanTheRowLeadingAlignedAboveTheirValues) {
    const auto controller = ZentariInfoViewController::create();
    controller->loadViewIfNeeded();
    for (const char* title : {"Device Token:", "Device ID:", "Configuration:", "Contact Key:"}) {
        SCOPED_TRACE(title);
        const auto* node = controller->findNode(title);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->flexibleFrame);
        // Title nodes take unbounded width and no height limit, sit leading-aligned, have 16-point
        // padding on every side, and use a bold system font at title1's point size.
        EXPECT_EQ(node->flexibleFrame->maxWidth, platform::ui::kUnbounded);
        EXPECT_EQ(node->flexibleFrame->maxHeight, std::nullopt);
        EXPECT_EQ(node->flexibleFrame->alignment, platform::ui::HorizontalAlignment::leading);
        EXPECT_EQ(node->paddingInsets, (platform::ui::EdgeInsets{16, 16, 16, 16}));
        const auto title1 = platform::ui::Font::preferredFont(platform::ui::TextStyle::title1);
        EXPECT_EQ(node->textFont, platform::ui::Font::systemFont(title1.pointSize, platform::ui::FontWeight::bold));
    }
    // The two spacers stretch across the screen, as wide as it offers.
    std::size_t spacers = 0;
    // Counts only the root's direct children, of which exactly two are spacers.
    for (const auto& child : controller->rootNode().children) {
        if (child.kind != platform::ui::Node::Kind::spacer) continue;
        ++spacers;
        ASSERT_TRUE(child.flexibleFrame);
        EXPECT_EQ(child.flexibleFrame->maxWidth, platform::ui::kUnbounded);
    }
    EXPECT_EQ(spacers, 2u);
}

} // namespace
