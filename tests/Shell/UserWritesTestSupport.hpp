#pragma once

// The fixture of the tests that drive the roads where a user's action writes
// to the device (Interface/UserWrites.hpp): each road's screen over a key
// window, on a disk that refuses writes as the test's condition says.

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
inline void PrintTo(UserWrite road, std::ostream* out) { *out << description(road); }
} // namespace vellicor

namespace platform {
inline void PrintTo(FileManager::DiskCondition condition, std::ostream* out) {
    *out << (condition == FileManager::DiskCondition::full       ? "full disk"
             : condition == FileManager::DiskCondition::readOnly ? "read-only disk"
                                                                  : "writable disk");
}
} // namespace platform

namespace userwritestest {

using namespace vellicor;
using platform::FileManager;
using platform::system::MFMailComposeViewController;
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
    /// A marketing push manager over a fake SDK whose set-up has finished.
    void installPushManager() {
        sdk = std::make_shared<pushtest::FakeZentariSDK>();
        const auto path = testsupport::sandboxRoot() / "provisioning.json";
        ASSERT_TRUE(platform::writeFileAtomically(
            path, platform::dataFromString(pushtest::entryJson("app", false).dump())));
        context->setMktPushManager(ZentariPushManager::create(path.string(), sdk));
        sdk->finishSetUp();
        sdk->takeCalls();
    }
    /// A tap as a user's, anywhere on screen; the queued work runs.
    static void tap(const std::string& idOrText) {
        const auto tapped = platform::ui::ScreenDump::tap(idOrText);
        ASSERT_TRUE(tapped.has_value()) << tapped.error() << "\n" << platform::ui::ScreenDump::render();
        settle();
    }
    /// The queued work runs, and the writes under way on other threads
    /// (a choice kept in the defaults) answer.
    static void settle() {
        testsupport::pump();
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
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
        const auto action = devAction(title);
        ASSERT_TRUE(action) << "no developer action " << title;
        refuse();
        action->perform();
        settle();
    }
    /// The developer menu's action of that title, as the menu lists it over
    /// the root; none when it lists no such action.
    std::shared_ptr<platform::veltrane::VQSDKDevAction> devAction(const std::string& title) {
        platform::veltrane::VeltraneSDKManager::resetForTesting();
        if (!CommunityHybridSDKManager::initializeSDK()) return nullptr;
        const auto manager =
            std::dynamic_pointer_cast<CommunityHybridSDKManager>(platform::veltrane::VeltraneSDKManager::sharedManager());
        for (const auto& action : manager->getDevActions(root)) {
            if (action->name() == title) return action;
        }
        return nullptr;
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

/// The road's description as a test name ("theURLrules").
inline std::string testName(UserWrite road) {
    std::string name;
    for (const char c : description(road)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

} // namespace userwritestest
