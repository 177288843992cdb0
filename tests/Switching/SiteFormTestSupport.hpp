#pragma once

// Support for the site form's and the scanner's tests: a preview-edition
// context over the sample package (its marketing push manager over a fake
// SDK), the interface files registered, a key window to present over, and
// helpers that show the form and read what it shows.

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/SwitchingResources.hpp"
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"
#include "tests/Push/PushTestSupport.hpp"
#include "tests/Switching/SwitchingTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace switchingtest {

/// Records how a picker ended.
class RecordingPickerDelegate : public vellicor::CommunitySwitchViewControllerDelegate {
public:
    void didFinishSelection(platform::ui::ViewController&, bool shouldSwitch) override {
        outcomes.push_back(shouldSwitch ? "finish(switch)" : "finish(same)");
    }
    void didDismissWithCancel(platform::ui::ViewController&) override { outcomes.push_back("cancel"); }
    std::vector<std::string> outcomes;
};

/// A site: the start page and its flags (the login host follows from them).
inline std::shared_ptr<vellicor::CommunityConfigModel> site(const std::string& startPage, bool slashS = true,
                                                           bool plexa = false,
                                                           std::optional<std::string> label = std::nullopt) {
    return vellicor::CommunityConfigModel::create(std::nullopt, *platform::Url::parse(startPage), std::move(label),
                                                  slashS, plexa);
}

/// The interface files registered and a key window whose root screen the
/// pickers are shown over; background work is awaited at the end.
class SwitchingScreenTest : public SwitchingTest {
public:
    void SetUp() override {
        SwitchingTest::SetUp();
        vellicor::registerInterfaceResources();
        vellicor::registerSwitchingResources();
        window = platform::ui::Window::create();
        root = platform::ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        testsupport::pump();
    }
    void TearDown() override {
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        testsupport::pump();
        context->setMktPushManager(nullptr);
        SwitchingTest::TearDown();
    }

    /// The files under the sandbox (relative paths) and the app's log lines
    /// that hold `text`: where a refused address must not have gone.
    static std::vector<std::string> placesHolding(const std::string& text) {
        std::vector<std::string> places;
        const auto sandbox = testsupport::sandboxRoot();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox)) {
            if (!entry.is_regular_file()) continue;
            const auto data = platform::readFile(entry.path());
            if (data && std::string(data->begin(), data->end()).find(text) != std::string::npos) {
                places.push_back(std::filesystem::relative(entry.path(), sandbox).string());
            }
        }
        for (const auto& line : apptest::appLogLines()) {
            if (line.text.find(text) != std::string::npos) places.push_back("log: " + line.text);
        }
        return places;
    }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
};

class SiteFormTest : public SwitchingScreenTest {
public:
    void SetUp() override {
        SwitchingScreenTest::SetUp();
        auto preview = apptest::FakeBundle::sample();
        preview->info["YarrowinAppType"] = "preSale";
        install(preview);
    }

    /// Gives the context a marketing push manager over the fake SDK.
    void withPushManager() {
        const auto path = testsupport::sandboxRoot() / "provisioning.json";
        EXPECT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(pushtest::entryJson("app", false).dump()))
                        .has_value());
        context->setMktPushManager(vellicor::ZentariPushManager::create(path.string(), sdk));
        sdk->finishSetUp();
        sdk->takeCalls();
    }

    /// Stores a selected community, as an earlier choice did.
    void storeSelected(const std::shared_ptr<vellicor::CommunityConfigModel>& model) {
        EXPECT_TRUE(vellicor::CommunityConfigFilePersistentStore().updateConfigFiles(model));
    }

    /// Shows the form in a navigation controller over the root, with the
    /// recording delegate, and lets the presentation finish.
    std::shared_ptr<vellicor::YarrowinPreSaleViewController> showForm() {
        form = vellicor::viewController(vellicor::YarrowinAppType::preSale);
        form->setDelegate(picker);
        navigation = platform::ui::NavigationController::create(form);
        navigation->modalPresentationStyle = platform::ui::ModalPresentationStyle::fullScreen;
        root->present(navigation, false);
        testsupport::pump();
        return form;
    }

    bool formShown() const { return root->presentedViewController() != nullptr; }
    bool shouldSwitch() const {
        return context->userDefaults->boolForKey(vellicor::CommunitySwitchViewControlling::kShouldSwitchCommunityKey);
    }
    std::string errorText() const { return form->unauthenticatedStartPageErrorMessage()->text; }
    /// The title of the alert shown over the form, if any.
    std::optional<std::string> alertTitle() const {
        const auto alert =
            std::dynamic_pointer_cast<platform::ui::AlertController>(platform::ui::topMostControllerFromRoot(root));
        if (!alert) return std::nullopt;
        return alert->title;
    }
    /// OK on the alert shown over the form.
    void dismissAlert() {
        const auto alert =
            std::dynamic_pointer_cast<platform::ui::AlertController>(platform::ui::topMostControllerFromRoot(root));
        ASSERT_TRUE(alert);
        ASSERT_TRUE(alert->simulateTapAction("OK"));
        testsupport::pump();
        testsupport::advance(1);
    }

    std::shared_ptr<pushtest::FakeZentariSDK> sdk = std::make_shared<pushtest::FakeZentariSDK>();
    std::shared_ptr<RecordingPickerDelegate> picker = std::make_shared<RecordingPickerDelegate>();
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<vellicor::YarrowinPreSaleViewController> form;
};

} // namespace switchingtest
