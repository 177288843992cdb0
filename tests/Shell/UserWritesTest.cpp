// Every road where a user's action writes to the device, driven on a disk
// that refuses the write (full, then read-only): each says so on the screen
// that made it, in its own words, and shows nothing as kept that the device
// did not keep. The roads are the code's own list (kUserWrites): a road added
// there without a drive here fails.

#include "VellicorApp/Interface/UserWrites.hpp"

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/CommunityHybridSDKManager.hpp"
#include "VellicorApp/Shell/EULA/EULACoordinator.hpp"
#include "VellicorApp/Shell/LoginViewController.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/ManagedURLsHostingController.hpp"
#include "VellicorApp/Switching/SwitchCommunityHostingViewController.hpp"
#include "VellicorApp/Switching/SwitchingResources.hpp"
#include "tests/Feedback/FeedbackTestSupport.hpp"
#include "tests/Push/PushTestSupport.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/ScreenDump.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

namespace vellicor {
void PrintTo(UserWrite road, std::ostream* out) { *out << description(road); }
} // namespace vellicor

namespace platform {
void PrintTo(FileManager::DiskCondition condition, std::ostream* out) {
    *out << (condition == FileManager::DiskCondition::full ? "full disk" : "read-only disk");
}
} // namespace platform

using namespace vellicor;
using platform::FileManager;
using platform::system::MFMailComposeViewController;
using platform::ui::HostingController;

namespace {

using Condition = FileManager::DiskCondition;

class UserWritesTest : public feedbacktest::FeedbackFixture,
                       public ::testing::WithParamInterface<std::tuple<UserWrite, Condition>> {
public:
    void SetUp() override {
        FeedbackFixture::SetUp();
        registerInterfaceResources();
        registerSwitchingResources();
        registerShellResources();
        window->windowScene = platform::ui::WindowScene::create();
    }
    void TearDown() override {
        FileManager::defaultManager().setDiskCondition(Condition::writable);
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        testsupport::pump();
        if (context) context->setMktPushManager(nullptr);
        FeedbackFixture::TearDown();
    }

    /// A context of the preview edition, or of the normal one.
    void install(bool preview) {
        context = apptest::installContext([preview](platform::Json& info) {
            if (preview) info["YarrowinAppType"] = "preSale";
        });
    }
    /// The disk refuses writes from now on, as the test's condition says.
    void refuse() const {
        FileManager::defaultManager().setDiskCondition(std::get<1>(GetParam()), testsupport::sandboxRoot());
    }
    /// A tap as a user's, anywhere on screen; the queued work runs.
    static void tap(const std::string& idOrText) {
        const auto tapped = platform::ui::ScreenDump::tap(idOrText);
        ASSERT_TRUE(tapped.has_value()) << tapped.error() << "\n" << platform::ui::ScreenDump::render();
        settle();
    }
    static void settle() {
        testsupport::pump();
        testsupport::advance(1);
        testsupport::pump();
    }
    /// The title of the alert on top of any window shown, front first.
    static std::optional<std::string> alertTitle() {
        const auto windows = platform::ui::Window::visibleWindows();
        for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
            const auto top = platform::ui::topMostControllerFromRoot((*window)->rootViewController());
            if (const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(top)) return alert->title;
        }
        return std::nullopt;
    }
    /// The mails written to a folder of the mail screen ("Outbox", "Drafts").
    static std::size_t mailsIn(const char* folder) {
        const auto path = testsupport::sandboxRoot() / "Mail" / folder;
        if (!std::filesystem::exists(path)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path), {}));
    }

    /// The URL-rule editor over the root, on running rules of its own.
    void showEditor() {
        rules = RuntimeManagedURLs::empty();
        context->setManagedURLs(rules);
        editor = ManagedURLsHostingController::makeStoryboardContent();
        root->present(platform::ui::NavigationController::create(editor), false);
        settle();
    }
    /// The normal edition's site picker over the root.
    void showPicker() {
        picker = instantiateSwitchCommunityHostingViewController();
        picker->modalPresentationStyle = platform::ui::ModalPresentationStyle::fullScreen;
        root->present(picker, false);
        settle();
    }
    /// Runs the developer menu's action of that title, as the menu lists it
    /// over the root, on a disk that refuses writes.
    void performDevAction(const std::string& title) {
        platform::veltrane::VeltraneSDKManager::resetForTesting();
        ASSERT_TRUE(CommunityHybridSDKManager::initializeSDK());
        const auto manager =
            std::dynamic_pointer_cast<CommunityHybridSDKManager>(platform::veltrane::VeltraneSDKManager::sharedManager());
        for (const auto& action : manager->getDevActions(root)) {
            if (action->name() != title) continue;
            refuse();
            action->perform();
            settle();
            return;
        }
        FAIL() << "no developer action " << title;
    }

    std::shared_ptr<RuntimeManagedURLs> rules;
    std::shared_ptr<ManagedURLsHostingController> editor;
    std::shared_ptr<SwitchCommunityHostingViewController> picker;
    std::shared_ptr<EULACoordinator> licence;
    int licencePassed = 0;
    int navBarChanges = 0;
    std::shared_ptr<pushtest::FakeZentariSDK> sdk;
    std::shared_ptr<MFMailComposeViewController> mail;
};

/// How a road is driven: `act` shows its screen, lets `refuse` make the disk
/// refuse writes and acts as the user; `nothingKept` checks, once the road has
/// said so, that nothing is shown or stored as kept.
struct Drive {
    std::function<void(UserWritesTest&)> act;
    std::function<void(UserWritesTest&)> nothingKept;
};

const std::string kOffers = "https://outside.example.test/offers";
const std::string kAdded = "https://added.example.test/s/";

const std::map<UserWrite, Drive>& drives() {
    static const std::map<UserWrite, Drive> all{
        {UserWrite::urlRules,
         {[](UserWritesTest& t) {
              t.install(true);
              t.showEditor();
              ASSERT_TRUE(t.editor->type("managedURLs.entry", kOffers));
              t.refuse();
              ASSERT_TRUE(t.editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
              t.settle();
          },
          [](UserWritesTest& t) {
              EXPECT_TRUE(t.rules->externalBrowser().empty()) << "links follow a rule the device did not keep";
              EXPECT_EQ(t.editor->findNode("managedURLs.menu.4." + kOffers), nullptr);
              EXPECT_EQ(t.editor->findNode("managedURLs.entry")->textBinding->get(), kOffers) << "the typed URL stays";
              EXPECT_EQ(ManagedURLsPersistentStore().managedURLs(), nullptr);
          }}},
        {UserWrite::addedSite,
         {[](UserWritesTest& t) {
              t.install(false);
              t.showPicker();
              t.tap("sitePicker.add");
              ASSERT_TRUE(platform::ui::ScreenDump::type("addSite.name", "Added").has_value());
              ASSERT_TRUE(platform::ui::ScreenDump::type("addSite.url", kAdded).has_value());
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
              t.tap("site.sandbox");
              t.refuse();
              t.tap("sitePicker.done");
          },
          [](UserWritesTest& t) {
              EXPECT_EQ(CommunityConfigFilePersistentStore().getSelectedCommunity(), nullptr);
              EXPECT_FALSE(t.context->userDefaults->boolForKey(CommunitySwitchViewControlling::kShouldSwitchCommunityKey));
              EXPECT_EQ(t.root->presentedViewController(), t.picker) << "the picker stays";
          }}},
        {UserWrite::licence,
         {[](UserWritesTest& t) {
              t.install(true);
              t.licence = EULACoordinator::create();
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
              t.context->notificationCenter->addObserver(kLoginViewNavBarDidChangeNotification, nullptr,
                                                         [&t](const platform::Notification&) { ++t.navBarChanges; });
              t.performDevAction(localized("SHOW_LOGIN_BAR"));
          },
          [](UserWritesTest& t) {
              EXPECT_FALSE(isLoginNavBarEnabled(t.context->appMode()));
              EXPECT_EQ(t.navBarChanges, 0) << "the bar changed for a choice the device did not keep";
          }}},
        {UserWrite::marketingDebugLogging,
         {[](UserWritesTest& t) {
              t.install(true);
              t.sdk = std::make_shared<pushtest::FakeZentariSDK>();
              const auto path = testsupport::sandboxRoot() / "provisioning.json";
              ASSERT_TRUE(platform::writeFileAtomically(
                  path, platform::dataFromString(pushtest::entryJson("app", false).dump())));
              t.context->setMktPushManager(ZentariPushManager::create(path.string(), t.sdk));
              t.sdk->finishSetUp();
              t.sdk->takeCalls();
              t.performDevAction(localized("ENABLE_ZENTARI_DEBUG_LOGGING"));
          },
          [](UserWritesTest& t) {
              EXPECT_FALSE(t.context->mktPushManager()->debugLoggingEnabled());
              EXPECT_TRUE(t.sdk->takeCalls().empty()) << "the SDK's logging changed for a choice not kept";
          }}},
        {UserWrite::feedbackMail,
         {[](UserWritesTest& t) {
              t.openFeedback();
              const auto step = t.tickAndGoOn({1});
              ASSERT_TRUE(step);
              step->sendButtonTapped();
              ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
              t.settle();
              t.mail = std::dynamic_pointer_cast<MFMailComposeViewController>(
                  platform::ui::topMostControllerFromRoot(t.root));
              ASSERT_TRUE(t.mail);
              t.refuse();
              (void)t.mail->userSends();
              t.settle();
          },
          [](UserWritesTest& t) {
              EXPECT_EQ(UserWritesTest::mailsIn("Outbox"), 0u);
              EXPECT_TRUE(t.textbox()) << "the feedback screens stay, for another Send";
          }}},
        {UserWrite::rulesExportMail,
         {[](UserWritesTest& t) {
              t.install(true);
              t.showEditor();
              ASSERT_TRUE(t.editor->tap("managedURLs.export"));
              t.settle();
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
              t.settle();
          },
          [](UserWritesTest& t) {
              // Said once, over what the app shows.
              UserWritesTest::tap(localized("LABEL_OK"));
              EXPECT_EQ(UserWritesTest::alertTitle(), std::nullopt);
              EXPECT_EQ(platform::ui::topMostControllerFromRoot(t.root), t.root);
          }}},
    };
    return all;
}

TEST_P(UserWritesTest, ARoadTheDeviceRefusesSaysSoAndShowsNothingAsKept) {
    const auto road = std::get<0>(GetParam());
    const auto drive = drives().find(road);
    ASSERT_NE(drive, drives().end()) << "no drive for " << description(road) << ": add one to drives()";
    drive->second.act(*this);
    if (HasFatalFailure()) return;
    EXPECT_EQ(alertTitle(), std::optional<std::string>(notKeptMessage(road))) << platform::ui::ScreenDump::render();
    drive->second.nothingKept(*this);
}

std::string roadName(const ::testing::TestParamInfo<std::tuple<UserWrite, Condition>>& info) {
    std::string name;
    for (const char c : description(std::get<0>(info.param))) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name + (std::get<1>(info.param) == Condition::full ? "_full" : "_readOnly");
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, UserWritesTest,
                         ::testing::Combine(::testing::ValuesIn(kUserWrites),
                                            ::testing::Values(Condition::full, Condition::readOnly)),
                         roadName);

} // namespace
