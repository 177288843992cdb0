#include "VellicorApp/Shell/DeeplinkAction.hpp"

#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Push/PushNotificationManager.hpp"

#include "tests/Core/OutcomeTestSupport.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"
#include "tests/Shell/FlowTestSupport.hpp"

#include "Platform/UI/NavigationController.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellicor;
using flowtest::FakeCommunityScreen;
using platform::Json;

namespace {

class DeeplinkActionTest : public apptest::AppTest {
protected:
    void SetUp() override {
        context = apptest::installContext(apptest::sampleResources());
        context->userAccountManager->setLoginHost("community.example.test");
        Logger::configureLogLevel();
    }

    /// The error lines logged since `before` lines.
    static std::vector<std::string> errorsSince(std::size_t before) {
        const auto errors = apptest::appLogTexts("ERROR");
        return {errors.begin() + static_cast<long>(before), errors.end()};
    }

    std::shared_ptr<Context> context;
};

TEST_F(DeeplinkActionTest, ReadsItsTargetFromTheNotificationPayload) {
    const auto navigation = platform::ui::NavigationController::create(FakeCommunityScreen::make());
    const auto full = DeeplinkAction::create(
        Json{{"sid", "s/detail/a01"}, {"targetPageRef", "{\"type\":\"standard__recordPage\"}"}, {"nid", "0ML1"}},
        navigation);
    ASSERT_TRUE(full->url());
    EXPECT_EQ(full->url()->absoluteString(), "https://community.example.test/s/detail/a01");
    EXPECT_EQ(full->pageRef(), "{\"type\":\"standard__recordPage\"}");
    EXPECT_EQ(full->notificationID(), "0ML1");
    EXPECT_EQ(full->navigationController(), navigation);
    EXPECT_TRUE(full->requiresWebAppBootstrap());

    const auto empty = DeeplinkAction::create(Json::object(), navigation);
    EXPECT_FALSE(empty->url());
    EXPECT_FALSE(empty->pageRef());
    EXPECT_FALSE(empty->notificationID());
}

TEST_F(DeeplinkActionTest, OpensTheRecordElseTheURLAndCompletesOnce) {
    struct Case {
        const char* name;
        Json payload;
        bool communityOnTop;
        std::vector<std::string> calls;
        std::vector<std::string> errors; // beyond the parser's own lines
        const char* completion;
    };
    const Case cases[] = {
        {"record and URL: the record only",
         {{"sid", "s/a"}, {"targetPageRef", "a01"}, {"nid", "n1"}},
         true,
         {"openRecord a01"},
         {},
         "shown"},
        {"URL only", {{"sid", "s/a"}, {"nid", "n1"}}, true, {"openURL https://community.example.test/s/a"}, {}, "shown"},
        {"record only", {{"targetPageRef", "a01"}}, true, {"openRecord a01"}, {}, "shown"},
        {"neither: nothing to show",
         {{"nid", "n1"}},
         true,
         {},
         {"URLLinkAction: Failed to handle link-action flow!",
          "DeeplinkAction: The link was not shown; its notification stays unread."},
         "refused"},
        {"no community screen on top: it stays queued",
         {{"sid", "s/a"}, {"targetPageRef", "a01"}},
         false,
         {},
         {"DeeplinkAction: Top view controller is not a CommunityViewControllable. Failed to perform deeplink "
          "action."},
         "refused for now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto community = FakeCommunityScreen::make(State::pageLoaded);
        const auto navigation = platform::ui::NavigationController::create(
            c.communityOnTop ? std::shared_ptr<platform::ui::ViewController>(community)
                             : platform::ui::makeController<interfacetest::Screen>());
        const auto action = DeeplinkAction::create(c.payload, navigation);
        const auto before = apptest::appLogTexts("ERROR").size();

        outcometest::Answers completions;
        action->execute(completions.handler());
        testsupport::pump();

        EXPECT_EQ(completions.heard, std::vector<std::string>{c.completion});
        // Nobody is signed in, so there is no push manager: no read mark is
        // sent and the screen's notifications are left alone.
        EXPECT_EQ(community->calls, c.calls);
        EXPECT_EQ(errorsSince(before), c.errors);
    }
}

TEST_F(DeeplinkActionTest, WithAPushManagerTheScreenIsRefreshedWhateverTheReadMarkGives) {
    // Signed out, marking read fails at once (-1013); without "nid" it fails
    // as an invalid ID: either way the screen refreshes its notifications.
    context->setPushNotificationManager(PushNotificationManager::create(nullptr));
    for (const auto& payload : {Json{{"targetPageRef", "a01"}, {"nid", "n1"}}, Json{{"targetPageRef", "a01"}}}) {
        SCOPED_TRACE(payload.dump());
        const auto community = FakeCommunityScreen::make(State::pageLoaded);
        const auto navigation = platform::ui::NavigationController::create(community);
        const auto action = DeeplinkAction::create(payload, navigation);
        outcometest::Answers completions;
        action->execute(completions.handler());
        testsupport::pump();
        EXPECT_EQ(completions.heard, std::vector<std::string>{"shown"});
        EXPECT_EQ(community->calls, (std::vector<std::string>{"openRecord a01", "refreshNotifications"}));
    }
    context->setPushNotificationManager(nullptr);
    testsupport::pump();
}

// A target that waits to show (a record for a page still loading, a screen
// coming on top) is no reason to keep the launch queue waiting: the action
// completes as held, and marks the notification read only once (if ever)
// its target shows. The same for a link and for a record.
TEST_F(DeeplinkActionTest, TheNotificationIsMarkedReadOnlyOnceItsTargetHasShown) {
    context->setPushNotificationManager(PushNotificationManager::create(nullptr));
    const struct {
        const char* name;
        Json payload;
        const char* call;
        bool shows;
    } cases[] = {
        {"a record that shows", {{"targetPageRef", "a01"}, {"nid", "n1"}}, "openRecord a01", true},
        {"a record nothing shows", {{"targetPageRef", "a01"}, {"nid", "n1"}}, "openRecord a01", false},
        {"a link that shows", {{"sid", "s/a"}, {"nid", "n1"}}, "openURL https://community.example.test/s/a", true},
        {"a link nothing shows", {{"sid", "s/a"}, {"nid", "n1"}}, "openURL https://community.example.test/s/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto community = FakeCommunityScreen::make(State::pageLoaded);
        community->holdAnswers = true;
        const auto navigation = platform::ui::NavigationController::create(community);
        const auto action = DeeplinkAction::create(c.payload, navigation);
        const auto errorsBefore = apptest::appLogTexts("ERROR").size();
        outcometest::Answers completions;
        action->execute(completions.handler());
        ASSERT_EQ(community->heldAnswers.size(), 1u);
        std::optional<Hold> target;
        target.emplace("The target");
        community->heldAnswers.front()(target->outcome());
        testsupport::pump();
        EXPECT_EQ(community->calls, std::vector<std::string>{c.call}) << "nothing marked while it comes up";
        EXPECT_EQ(completions.heard, std::vector<std::string>{"held"}) << "done with the queue, not shown";

        if (c.shows) {
            target->settle(Outcome::shown());
        } else {
            target.reset(); // what held it went away
        }
        testsupport::pump();
        const std::string kind = std::string(c.call).starts_with("openRecord") ? "record" : "link";
        if (c.shows) {
            // Marked read (the mark fails signed out), then the screen refreshes.
            EXPECT_EQ(community->calls, (std::vector<std::string>{c.call, "refreshNotifications"}));
            EXPECT_EQ(errorsSince(errorsBefore), std::vector<std::string>{});
            EXPECT_EQ(completions.heard, (std::vector<std::string>{"held", "then shown"}));
        } else {
            EXPECT_EQ(community->calls, std::vector<std::string>{c.call});
            EXPECT_EQ(errorsSince(errorsBefore),
                      std::vector<std::string>{"DeeplinkAction: The " + kind + " was not shown; its notification stays unread."});
            EXPECT_EQ(completions.heard, (std::vector<std::string>{"held", "then refused"}));
        }
    }
    context->setPushNotificationManager(nullptr);
    testsupport::pump();
}

TEST_F(DeeplinkActionTest, ARecordThatShowsAfterItsUserSignedOutMarksNothingForTheNext) {
    // The record waits for its screen; meanwhile the user signs out and the
    // next one signs in with a push manager of their own.
    context->setPushNotificationManager(PushNotificationManager::create(nullptr));
    const auto community = FakeCommunityScreen::make(State::pageLoaded);
    community->holdAnswers = true;
    const auto navigation = platform::ui::NavigationController::create(community);
    const auto action = DeeplinkAction::create(Json{{"targetPageRef", "a01"}, {"nid", "n1"}}, navigation);
    outcometest::Answers completions;
    action->execute(completions.handler());
    testsupport::pump();
    ASSERT_EQ(community->heldAnswers.size(), 1u);

    UserSession::end();
    context->setPushNotificationManager(PushNotificationManager::create(nullptr));
    community->heldAnswers.front()(Outcome::shown());
    testsupport::pump();

    EXPECT_EQ(completions.heard, std::vector<std::string>{"shown"});
    EXPECT_EQ(community->calls, std::vector<std::string>{"openRecord a01"}) << "nothing marked, nothing refreshed";
    context->setPushNotificationManager(nullptr);
    testsupport::pump();
}

} // namespace
