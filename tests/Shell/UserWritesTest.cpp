// Every road where a user's action writes to the device, driven on a disk
// that refuses the write (full, then read-only): each says so on the screen
// that made it, in its own words, and shows nothing as kept that the device
// did not keep. The roads are the code's own list (kUserWrites): a road added
// there without a drive here fails.

#include "tests/Shell/UserWritesTestSupport.hpp"

using namespace vellicor;
using platform::FileManager;
using platform::system::MFMailComposeViewController;
using platform::ui::HostingController;

namespace {

using Condition = FileManager::DiskCondition;
using userwritestest::UserWritesTest;

/// How a road is driven: `act` shows its screen, lets `refuse` make the disk
/// refuse writes and acts as the user; `nothingKept` checks, once the road has
/// said so, that nothing is shown or stored as kept.
struct Drive {
    // Runs until the disk refuses writes and the user has made the road's final action. An ASSERT
    // failing inside it only leaves the lambda, so the test body checks HasFatalFailure before
    // going on.
    std::function<void(UserWritesTest&)> act;
    std::function<void(UserWritesTest&)> nothingKept;
};

// The typed URL. The editor's menu node id is built from it too, so the check after the add can
// look for a row carrying this exact URL.
const std::string kOffers = "https://outside.example.test/offers";
const std::string kAdded = "https://added.example.test/s/";

// A function-local static, so the map is built once, on the first call. It is keyed by road, so a
// road of kUserWrites with no entry here is caught by the lookup in the test body.
const std::map<UserWrite, Drive>& drives() {
    static const std::map<UserWrite, Drive> all{
        {UserWrite::urlRules,
         {[](UserWritesTest& t) {
              t.install(true);
              t.showEditor();
              ASSERT_TRUE(t.editor->type("managedURLs.entry", kOffers));
              // Refusal comes after the typing and before the menu choice, so only the add itself
              // meets the refusing disk.
              t.refuse();
              ASSERT_TRUE(t.editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
              // Lets queued work and the writes under way on other threads answer before the alert
              // and the state are checked.
              t.settle();
          },
          [](UserWritesTest& t) {
              EXPECT_TRUE(t.rules->externalBrowser().empty()) << "links follow a rule the device did not keep";
              EXPECT_EQ(t.editor->findNode("managedURLs.menu.4." + kOffers), nullptr);
              EXPECT_EQ(t.editor->findNode("managedURLs.entry")->textBinding->get(), kOffers) << "the typed URL stays";
              // A fresh store reads back what is on disk, so a null here means the refused rule
              // was not stored.
              EXPECT_EQ(ManagedURLsPersistentStore().managedURLs(), nullptr);
          }}},
        {UserWrite::addedSite,
         {[](UserWritesTest& t) {
              t.install(false);
              t.showPicker();
              t.tap("sitePicker.add");
              ASSERT_TRUE(platform::ui::ScreenDump::type("addSite.name", "Added").has_value());
              ASSERT_TRUE(platform::ui::ScreenDump::type("addSite.url", kAdded).has_value());
              // Work queued by the typing runs while the disk still takes writes, so only the save
              // meets the refusal.
              t.settle();
              t.refuse();
              t.tap("addSite.save");
          },
          [](UserWritesTest& t) {
              EXPECT_TRUE(t.picker->rootView().communityConfigs->communities.get().empty()) << "listed as kept";
              EXPECT_TRUE(platform::ui::ScreenDump::render().find("addSite.save") != std::string::npos)
                  << "the form stays";
              EXPECT_EQ(CommunityConfigFilePersistentStore().getCustomCommunitiesList(), nullptr);
          }}},
        {UserWrite::chosenSite,
         {[](UserWritesTest& t) {
              t.install(false);
              t.showPicker();
              // Choosing a site is not the write; Done is, so the disk refuses only between the
              // two.
              t.tap("site.sandbox");
              t.refuse();
              t.tap("sitePicker.done");
          },
          [](UserWritesTest& t) {
              EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity(), nullptr);
              // The defaults flag that a site switch would set stays false.
              EXPECT_FALSE(t.context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey));
              EXPECT_EQ(t.root->presentedViewController(), t.picker) << "the picker stays";
          }}},
        {UserWrite::licence,
         {[](UserWritesTest& t) {
              t.install(true);
              t.licence = EULACoordinator::create();
              // The gate's completion counts each pass, whatever error it carries. It captures the
              // fixture by reference, and the fixture holds the coordinator.
              t.licence->start([&t](const std::optional<FlowCoordinatorError>&) { ++t.licencePassed; });
              t.settle();
              t.refuse();
              t.tap("EULA.agree");
          },
          [](UserWritesTest& t) {
              EXPECT_EQ(t.licencePassed, 0) << "the gate passed on an agreement the next launch will not know";
              EXPECT_FALSE(t.context->userDefaults->boolForKey(EULACoordinator::kAcceptedKey));
              EXPECT_TRUE(platform::ui::ScreenDump::render().find("EULA.agree") != std::string::npos)
                  << "the licence stays";
          }}},
        {UserWrite::loginBar,
         {[](UserWritesTest& t) {
              t.install(true);
              // Counts each nav-bar change announced, so the check can require that none was.
              t.context->notificationCenter->addObserver(kLoginViewNavBarDidChangeNotification, nullptr,
                                                         [&t](const platform::Notification&) { ++t.navBarChanges; });
              // performDevAction refuses the disk itself before running the action, so this road
              // does not call refuse.
              t.performDevAction(localized("SHOW_LOGIN_BAR"));
          },
          [](UserWritesTest& t) {
              EXPECT_FALSE(isLoginNavBarEnabled(t.context->appMode()));
              EXPECT_EQ(t.navBarChanges, 0) << "the bar changed for a choice the device did not keep";
          }}},
        {UserWrite::marketingDebugLogging,
         {[](UserWritesTest& t) {
              t.install(true);
              // installPushManager's own ASSERT only returns from that helper. Wrapping it here
              // stops this lambda too.
              ASSERT_NO_FATAL_FAILURE(t.installPushManager());
              t.performDevAction(localized("ENABLE_ZENTARI_DEBUG_LOGGING"));
          },
          [](UserWritesTest& t) {
              EXPECT_FALSE(t.context->mktPushManager()->debugLoggingEnabled());
              // installPushManager drains the fake SDK's calls, so any call found here came from
              // the refused action.
              EXPECT_TRUE(t.sdk->takeCalls().empty()) << "the SDK's logging changed for a choice not kept";
          }}},
        {UserWrite::feedbackMail,
         {[](UserWritesTest& t) {
              t.openFeedback();
              const auto step = t.tickAndGoOn({1});
              ASSERT_TRUE(step);
              step->sendButtonTapped();
              // Sending starts background work, and the mail composer appears once it has all
              // finished.
              ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
              t.settle();
              t.mail = std::dynamic_pointer_cast<MFMailComposeViewController>(
                  platform::ui::topMostControllerFromRoot(t.root));
              ASSERT_TRUE(t.mail);
              // Refusal starts only once the composer is shown, so only the user's send meets the
              // refusing disk.
              t.refuse();
              (void)t.mail->userSends();
              t.settle();
          },
          [](UserWritesTest& t) {
              // mailsIn counts the files under the sandbox's Mail/Outbox, and 0 when the folder
              // does not exist.
              EXPECT_EQ(UserWritesTest::mailsIn("Outbox"), 0u);
              EXPECT_TRUE(t.textbox()) << "the feedback screens stay, for another Send";
          }}},
        {UserWrite::rulesExportMail,
         {[](UserWritesTest& t) {
              t.install(true);
              t.showEditor();
              ASSERT_TRUE(t.editor->tap("managedURLs.export"));
              t.settle();
              // Walks the chain of presented controllers from the editor, looking for the composer
              // among each one's children. It stops once one is found or the chain ends.
              for (auto shown = t.editor->presentedViewController(); shown && !t.mail;
                   shown = shown->presentedViewController()) {
                  for (const auto& child : shown->children()) {
                      if (auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(child)) t.mail = composer;
                  }
              }
              ASSERT_TRUE(t.mail);
              t.refuse();
              (void)t.mail->userSaves();
              t.settle();
          },
          [](UserWritesTest& t) {
              // A refused save leaves no file in the Drafts folder.
              EXPECT_EQ(UserWritesTest::mailsIn("Drafts"), 0u);
              EXPECT_TRUE(t.editor->viewIfLoaded() && t.editor->viewIfLoaded()->window()) << "the editor stays";
          }}},
        {UserWrite::signIn,
         {[](UserWritesTest& t) {
              t.install(false);
              t.refuse();
              // What the SDK announces of a sign-in whose account it could not store.
              t.context->notificationCenter->post(
                  platform::veltrane::kVQNotificationUserDidLogIn, nullptr,
                  platform::Json{{platform::veltrane::kVQNotificationUserInfoErrorKey,
                                  "This sign-in cannot be kept on this device (The key cannot be kept.); the next "
                                  "launch asks to sign in again."},
                                 {platform::veltrane::kVQNotificationUserInfoAccountKey,
                                  {{"userId", "u1"}, {"orgId", "o1"}}}});
              // The alert is raised from queued work, so it appears only after this settle.
              t.settle();
          },
          [](UserWritesTest& t) {
              // Said once, over what the app shows.
              UserWritesTest::tap(localized("LABEL_OK"));
              // After OK, no alert is left, and nothing is presented over the root.
              EXPECT_EQ(UserWritesTest::alertTitle(), std::nullopt);
              EXPECT_EQ(platform::ui::topMostControllerFromRoot(t.root), t.root);
          }}},
    };
    return all;
}

// Runs once for each pair of road and disk condition. refuse() reads the condition from the same
// parameter.
TEST_P(UserWritesTest, ARoadTheDeviceRefusesSaysSoAndShowsNothingAsKept) {
    const auto road = std::get<0>(GetParam());
    const auto drive = drives().find(road);
    ASSERT_NE(drive, drives().end()) << "no drive for " << description(road) << ": add one to drives()";
    drive->second.act(*this);
    // Stops here when act hit a fatal assertion, rather than checking a screen that was never
    // reached.
    if (HasFatalFailure()) return;
    // The alert must carry the road's own message. On a mismatch, the whole screen dump is
    // printed.
    EXPECT_EQ(alertTitle(), std::optional<std::string>(notKeptMessage(road))) << platform::ui::ScreenDump::render();
    drive->second.nothingKept(*this);
}

// Any condition other than full gets "_readOnly". For example, the road named "theURLrules" on a
// full disk becomes "theURLrules_full".
std::string roadName(const ::testing::TestParamInfo<std::tuple<UserWrite, Condition>>& info) {
    return userwritestest::testName(std::get<0>(info.param)) +
           (std::get<1>(info.param) == Condition::full ? "_full" : "_readOnly");
}

// Combine pairs every road in kUserWrites with both conditions, giving twice as many tests as
// roads.
INSTANTIATE_TEST_SUITE_P(EveryRoad, UserWritesTest,
                         ::testing::Combine(::testing::ValuesIn(kUserWrites),
                                            ::testing::Values(Condition::full, Condition::readOnly)),
                         roadName);

} // namespace
