/*
 * Tests the push-notification observer and the badge recount it starts. The tests cover how a
 * notification's userInfo marks it as the marketing SDK's, which presentation options a foreground
 * arrival gets, and where a tap goes. They also cover refusing an oversized payload text before
 * any handler reads it, and how resigning active recounts the badge under a background task.
 * Fixture tests build on pushtest::PushTest, whose context, sdk, rest, accounts and markers
 * members each test uses. Tests that install a marketing manager set it back to null at their end,
 * so the next test starts without one.
 */
#include "VellicorApp/Push/PushNotificationObserver.hpp"

#include "VellicorApp/Push/BadgeCountUpdater.hpp"
#include "VellicorApp/Push/UserNotificationCenter.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "Platform/UI/Application.hpp"
#include "tests/Push/PushTestSupport.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::Json;
using platform::system::UNNotification;
using platform::system::UNUserNotificationCenter;
using platform::ui::Application;

namespace {

// The identifier is what the SDK's call log reports for a tap, e.g. "setNotificationRequest
// marketing-1".
UNNotification notification(Json userInfo, std::string identifier = "n-1") {
    return UNNotification{{std::move(identifier), {std::move(userInfo)}}, 0};
}

// The cases pin the marketing check down as a case-sensitive substring search for VQZT in a
// string-valued _sid. Lower case, the key sid instead of _sid, a number under _sid, and an empty
// payload are all not marketing.
TEST(MarketingPush, IsTheMarketingSDKsByItsSid) {
    const struct {
        const char* name;
        Json userInfo;
        bool marketing;
    } cases[] = {
        {"VQZT alone", {{"_sid", "VQZT"}}, true},
        {"VQZT between other letters", {{"_sid", "abcVQZTdef"}}, true},
        {"lower case", {{"_sid", "vqzt"}}, false},
        {"no _sid", {{"sid", "VQZT"}}, false},
        {"a number", {{"_sid", 7}}, false},
        {"an empty payload", Json::object(), false},
    };
    for (const auto& c : cases) {
        // The case name is streamed so a failing row names itself.
        EXPECT_EQ(isMarketingPush(notification(c.userInfo)), c.marketing) << c.name;
    }
}

class PushNotificationObserverTest : public pushtest::PushTest {};

TEST_F(PushNotificationObserverTest, TheContextsObserverIsTheCentresDelegate) {
    // Compares pointers, so the context's own observer must be the one installed as the centre's
    // delegate.
    EXPECT_EQ(UNUserNotificationCenter::current()->delegate(), context->pushNotificationObserver);
}

TEST_F(PushNotificationObserverTest, ForegroundArrivalsShowAsBannerAndListWithSoundAndBadge) {
    // Launching first puts the application in the foreground before the payloads arrive.
    Application::shared().launch();
    for (const auto& payload : {Json{{"_sid", "VQZT"}}, Json{{"nid", "1"}}}) {
        UNUserNotificationCenter::current()->arrive(payload);
        // The whole options value is compared at once, so marketing and non-marketing payloads
        // must get identical options, and any option added or dropped fails both rows.
        EXPECT_EQ(UNUserNotificationCenter::current()->lastPresentationOptions(), 27u) << payload.dump();
    }
}

TEST_F(PushNotificationObserverTest, ATappedMarketingNotificationGoesBackToTheSDK) {
    // A provisioning entry makes create return a manager; the takeCalls below drains its set-up
    // calls so only the tap's call is checked.
    const auto path = writeProvisioning(pushtest::entryJson("app", true));
    context->setMktPushManager(ZentariPushManager::create(path, sdk));
    sdk->takeCalls();
    bool completed = false;
    // VQZT sits in the middle of _sid, so the substring rule marks this tap as marketing.
    platform::system::UNNotificationResponse response{notification(Json{{"_sid", "xVQZTx"}}, "marketing-1")};
    context->pushNotificationObserver->didReceive(*UNUserNotificationCenter::current(), response,
                                                  [&] { completed = true; });
    // Checked straight after the call, with no pump, so the observer must run the completion
    // before didReceive returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setNotificationRequest marketing-1"});

    // A community notification is not the SDK's; without the app's own
    // delegate it is dropped silently, and the completion still runs.
    completed = false;
    // The same response is reused with a non-marketing payload and a new identifier.
    response.notification = notification(Json{{"nid", "1"}}, "community-1");
    context->pushNotificationObserver->didReceive(*UNUserNotificationCenter::current(), response,
                                                  [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(sdk->takeCalls().empty());
    EXPECT_TRUE(markers->interactions.empty());
    // Removes the manager so later tests on the shared context start without one.
    context->setMktPushManager(nullptr);
}

TEST_F(PushNotificationObserverTest, ATapOnAPayloadHoldingAnOverlongTextIsRefusedBeforeAnyoneReadsIt) {
    const auto path = writeProvisioning(pushtest::entryJson("app", true));
    const auto manager = ZentariPushManager::create(path, sdk);
    context->setMktPushManager(manager);
    sdk->takeCalls();
    // 32 * 1024 = 32768, the limit quoted in the warning text.
    constexpr std::size_t kBound = 32 * 1024;
    // Exactly kBound characters is taken and kBound + 1 is refused. The limit holds for any text
    // member, not only the marketing _od: a community sid and a targetPageRef are refused too.
    const struct {
        const char* name;
        Json userInfo;
        bool taken;
    } cases[] = {
        {"a marketing payload at the bound", {{"_sid", "VQZT"}, {"_od", std::string(kBound, 'a')}}, true},
        {"a marketing payload past the bound", {{"_sid", "VQZT"}, {"_od", std::string(kBound + 1, 'a')}}, false},
        {"a community link of 8 MiB", {{"nid", "1"}, {"sid", std::string(8 * 1024 * 1024, 'a')}}, false},
        {"a page reference past the bound", {{"nid", "1"}, {"targetPageRef", std::string(kBound + 1, '1')}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The app log accumulates across cases, so counts are taken first and later checks compare
        // against them.
        const auto before = apptest::appLogTexts("WARNING").size();
        const auto errors = apptest::appLogTexts("ERROR").size();
        bool completed = false;
        platform::system::UNNotificationResponse response{notification(c.userInfo, "n-1")};
        context->pushNotificationObserver->didReceive(*UNUserNotificationCenter::current(), response,
                                                      [&] { completed = true; });
        EXPECT_TRUE(completed) << "the tap is answered either way";
        const auto calls = sdk->takeCalls();
        const auto warnings = apptest::appLogTexts("WARNING");
        if (c.taken) {
            EXPECT_EQ(calls, std::vector<std::string>{"setNotificationRequest n-1"});
            EXPECT_EQ(warnings.size(), before);
            continue;
        }
        EXPECT_TRUE(calls.empty());
        // An unchanged ERROR count shows the refusal happened before any payload parser that would
        // log an error ran.
        EXPECT_EQ(apptest::appLogTexts("ERROR").size(), errors) << "no reader of the payload ran";
        ASSERT_EQ(warnings.size(), before + 1);
        // The length in the middle differs per case, so only the fixed start and end of the
        // warning are checked.
        EXPECT_TRUE(warnings.back().starts_with("PushNotificationObserver: Refused a notification: its payload holds a "
                                                "text of "))
            << warnings.back();
        EXPECT_TRUE(warnings.back().ends_with(" characters, more than the 32768 the app takes.")) << warnings.back();
    }

    // A URL the marketing SDK hands over from a message of its own.
    const auto before = apptest::appLogTexts("WARNING").size();
    const auto infos = apptest::appLogTexts("INFO").size();
    // The URL is a 31-character scheme-and-host prefix plus kBound letters, 32768 + 31 = 32799
    // characters, one past the limit; it is refused with a warning and no INFO line.
    manager->vqzt_handleURL(*platform::Url::parse("https://marketing.example.test/" + std::string(kBound, 'a')), "URL");
    EXPECT_EQ(apptest::appLogTexts("INFO").size(), infos) << "not logged";
    const auto warnings = apptest::appLogTexts("WARNING");
    ASSERT_EQ(warnings.size(), before + 1);
    EXPECT_EQ(warnings.back(), "ZentariPushManager: Refused a link of " + std::to_string(kBound + 31) +
                                   " characters: longer than the 32768 the app takes.");
    context->setMktPushManager(nullptr);
}

TEST_F(PushNotificationObserverTest, ResigningActiveRecountsTheBadge) {
    Application::shared().launch();
    Application::shared().applicationIconBadgeNumber = 4;
    // Resign-active begins exactly one background task for the recount; the pump lets the recount
    // finish and end it.
    context->notificationCenter->post(platform::ui::kApplicationWillResignActiveNotification, nullptr);
    EXPECT_EQ(Application::shared().backgroundTaskCount(), 1u);
    testsupport::pump();
    // With no signed-in user the badge becomes -1 rather than the preset 4.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber, -1) << "nothing to count, signed out";
    EXPECT_EQ(Application::shared().backgroundTaskCount(), 0u);
}

TEST_F(PushNotificationObserverTest, ARecountWhoseTaskExpiresFirstEndsItOnce) {
    accounts->user = hybridtest::makeAccount();
    // hold keeps the unread-count request unanswered, so advancing the clock by
    // kBackgroundTaskTime expires the recount's task first.
    rest->hold = true;
    rest->answer = Json{{"unreadCount", 2}};
    auto& application = Application::shared();
    BadgeCountUpdater().resetAppIconBadgeCount();
    testsupport::advance(Application::kBackgroundTaskTime);
    EXPECT_EQ(application.backgroundTaskCount(), 0u);
    EXPECT_TRUE(pushtest::logged("WARNING", "PushNotificationObserver: PushNotification background task may get "
                                            "killed by OS before complition."));
    // Another task begun meanwhile is not ended by the late answer.
    const auto other = application.beginBackgroundTask({});
    rest->release();
    testsupport::pump();
    // The late answer still sets the badge, here to the 2 in the held reply.
    EXPECT_EQ(application.applicationIconBadgeNumber, 2);
    EXPECT_EQ(application.backgroundTaskCount(), 1u);
    application.endBackgroundTask(other);
    // Only one request went out, to the community's notification status path.
    const auto requests = rest->takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].baseURL, "https://community.example.test/s/");
    EXPECT_EQ(requests[0].path, "/vapi/data/v60.0/connect/notifications/status");
}

TEST_F(PushNotificationObserverTest, AReplyWithoutAnIntegerUnreadCountCountsZero) {
    accounts->user = hybridtest::makeAccount();
    // Each reply lacks an integer unreadCount: missing, the string "3", the fraction 2.5. Each one
    // moves the badge from the preset 9 to -1.
    for (const auto& answer : {Json::object(), Json{{"unreadCount", "3"}}, Json{{"unreadCount", 2.5}}}) {
        SCOPED_TRACE(answer.dump());
        rest->answer = answer;
        auto& application = Application::shared();
        application.applicationIconBadgeNumber = 9;
        BadgeCountUpdater().resetAppIconBadgeCount();
        // Pumping inside the wait lets queued main-queue work run. The recount is over once its
        // background task count is back to zero, and ASSERT stops the case on timeout.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            testsupport::pump();
            return application.backgroundTaskCount() == 0;
        }));
        EXPECT_EQ(application.applicationIconBadgeNumber, -1);
    }
}

} // namespace
