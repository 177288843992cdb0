/*
 * Tests that resetAppIconBadgeCount runs under one background task and sets the app icon badge to
 * the delivered marketing notifications plus the community's unread notification count. The unread
 * count is fetched through the notifications status request. The fixture signs in against a fake
 * community server, delivers notifications to the notification center, and may install a marketing
 * push manager built from a provisioning file in the sandbox. Each test then runs a recount to its
 * end and compares the badge, the server's requests and the log.
 */
#include "VellicorApp/Push/BadgeCountUpdater.hpp"

#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Core/AppContext.hpp"

#include "Platform/System/UserNotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "tests/Push/PushTestSupport.hpp"
#include "tests/Shell/AppAccountFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellicor;
using platform::Json;
using platform::ui::Application;

namespace {

class BadgeCountUpdaterTest : public apptest::AppAccountFixture {
protected:
    void TearDown() override {
        // The context's marketing manager is cleared so that no later test inherits it.
        context->setMktPushManager(nullptr);
        AppAccountFixture::TearDown();
    }

    void deliver(int marketing, int others) {
        const auto center = platform::system::UNUserNotificationCenter::current();
        // Marketing notifications carry a "_sid" key and the others an "nid" key. Only the "_sid"
        // ones are expected in the badge.
        for (int i = 0; i < marketing; ++i) center->arrive(Json{{"_sid", "SFVQZT" + std::to_string(i)}});
        for (int i = 0; i < others; ++i) center->arrive(Json{{"nid", std::to_string(i)}});
    }
    /// Adds `count` unread notifications to the user's; gives how many are unread then.
    int unread(int count) {
        for (int i = 0; i < count; ++i) {
            server.addNotification(communityserver::CommunityServer::defaultUser().userId,
                                   {"n" + std::to_string(i), "message", false});
        }
        const auto all = server.notifications(communityserver::CommunityServer::defaultUser().userId);
        // Counts every unread notification of the default user, including any added before this
        // call.
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& n) { return !n.read; }));
    }
    void withMarketingManager() {
        // The manager is built from a provisioning file written into the sandbox and from a fake
        // SDK, so no real push service is reached.
        const auto path = testsupport::sandboxRoot() / "provisioning.json";
        ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(pushtest::entryJson("app", true).dump()))
                        .has_value());
        context->setMktPushManager(ZentariPushManager::create(path.string(), std::make_shared<pushtest::FakeZentariSDK>()));
        ASSERT_NE(context->mktPushManager(), nullptr);
    }

    /// Runs a recount to its end and gives the badge it wrote.
    long recount() {
        auto& application = Application::shared();
        // Starting from 99 means a recount that never wrote the badge cannot pass for one that
        // did.
        application.applicationIconBadgeNumber = 99;
        BadgeCountUpdater().resetAppIconBadgeCount();
        // Exactly one background task is open right after the call. The pump inside the wait lets
        // the main-queue completions run until that task ends.
        EXPECT_EQ(application.backgroundTaskCount(), 1u);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            testsupport::pump();
            return application.backgroundTaskCount() == 0;
        }));
        return application.applicationIconBadgeNumber;
    }
};

TEST_F(BadgeCountUpdaterTest, TheBadgeIsTheMarketingNotificationsPlusTheUnreadCount) {
    signIn();
    withMarketingManager();
    deliver(2, 1);
    EXPECT_EQ(recount(), 2 + unread(3));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/vapi/data/v60.0/connect/notifications/status");
}

TEST_F(BadgeCountUpdaterTest, SignedOutOnlyMarketingNotificationsCount) {
    withMarketingManager();
    deliver(1, 0);
    const auto before = server.requests().size();
    // Signed out, only the one marketing notification counts, and no request reaches the server.
    EXPECT_EQ(recount(), 1);
    EXPECT_EQ(server.requests().size(), before) << "nothing asked of the community";
}

TEST_F(BadgeCountUpdaterTest, WithoutAMarketingManagerOnlyTheCommunityCounts) {
    signIn();
    deliver(2, 0);
    // Without a manager, the two delivered marketing notifications add nothing.
    EXPECT_EQ(recount(), unread(2));
}

TEST_F(BadgeCountUpdaterTest, AFailedStatusRequestCountsZero) {
    signIn();
    withMarketingManager();
    deliver(1, 0);
    unread(4);
    // The next /vapi/data request fails with status 500, so the unread count counts zero and only
    // the marketing notification is left in the badge.
    server.failNextRequests(1, 500, "SERVER_ERROR", "The status is down.", "/vapi/data");
    EXPECT_EQ(recount(), 1);
    EXPECT_TRUE(pushtest::logged("ERROR", "PushNotificationObserver: Failed to retrieve user notifications status "
                                          "with error: The status is down."));
}

TEST_F(BadgeCountUpdaterTest, WithoutACommunityURLTheInstanceURLIsAsked) {
    const auto account = signIn();
    ASSERT_NE(account, nullptr);
    // The copy drops the community URL and sets the instance URL, and the count must still reach
    // the server through the instance URL.
    auto credentials = std::make_shared<platform::veltrane::VQOAuthCredentials>(*account->credentials());
    credentials->communityUrl.reset();
    credentials->instanceUrl = platform::Url::parse("https://community.example.test");
    account->setCredentials(credentials);
    EXPECT_EQ(recount(), unread(1));
    EXPECT_TRUE(pushtest::logged("ERROR", "PushNotificationObserver: No community URL avalible for notification "
                                          "status request"));
}

TEST_F(BadgeCountUpdaterTest, AnUnreadCountThatArrivesAfterItsUserSignedOutCountsZero) {
    signIn();
    withMarketingManager();
    deliver(1, 0);
    unread(3);
    // The community holds the count until the user has signed out.
    const auto held = holdRequests([](const communityserver::RecordedRequest& request) {
        return request.path.ends_with("/connect/notifications/status");
    });

    auto& application = Application::shared();
    application.applicationIconBadgeNumber = 99;
    BadgeCountUpdater().resetAppIconBadgeCount();
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->arrived.load(); }));
    manager->logout();
    held->release();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        testsupport::pump();
        return application.backgroundTaskCount() == 0;
    }));
    // The unread count arrives for a user who is no longer signed in and counts zero.
    EXPECT_EQ(application.applicationIconBadgeNumber, 1) << "only the marketing notification counts";
}

} // namespace
