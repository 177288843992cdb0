#pragma once

// Support for the site picker's tests: a normal-edition context over the
// sample package (production host community.example.test, sandbox host
// sandbox.example.test), the interface files registered, a key window to
// present over, and helpers that show the picker and work its screens.

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Switching/SwitchCommunityHostingViewController.hpp"
#include "VellicorApp/Switching/SwitchingResources.hpp"
#include "tests/Switching/SiteFormTestSupport.hpp"
#include "tests/Switching/SwitchingTestSupport.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace switchingtest {

/// The normal edition over the sample package.
class SitePickerTest : public SwitchingScreenTest {
public:
    /// Stores a selected community, as an earlier choice did.
    static void storeSelected(const std::shared_ptr<vellicor::CommunityConfigModel>& model) {
        EXPECT_TRUE(vellicor::CommunityConfigFilePersistentStore().updateConfigFiles(model));
    }
    /// Stores the list of added sites.
    static void storeList(const std::vector<std::shared_ptr<vellicor::CommunityConfigModel>>& sites) {
        const auto list = vellicor::CommunityConfigList::create();
        for (const auto& each : sites) list->add(each);
        EXPECT_TRUE(vellicor::CommunityConfigFilePersistentStore().updateCustomCommunitiesList(*list));
    }
    /// The start pages of the stored list of added sites (none: no file).
    static std::optional<std::vector<std::string>> storedList() {
        const auto list = vellicor::CommunityConfigFilePersistentStore().getCustomCommunitiesList();
        if (!list) return std::nullopt;
        std::vector<std::string> pages;
        for (const auto& each : list->communities.get()) pages.push_back(each->unauthenticatedStartPage.get().absoluteString());
        return pages;
    }

    /// Shows a picker from the storyboard over the root, with the recording
    /// delegate, and lets the presentation finish.
    std::shared_ptr<vellicor::SwitchCommunityHostingViewController> showPicker() {
        picker = vellicor::instantiateSwitchCommunityHostingViewController();
        picker->setDelegate(recorder);
        picker->modalPresentationStyle = platform::ui::ModalPresentationStyle::fullScreen;
        root->present(picker, false);
        testsupport::advance(1);
        return picker;
    }
    bool pickerShown() const {
        return std::dynamic_pointer_cast<vellicor::SwitchCommunityHostingViewController>(
                   platform::ui::topMostControllerFromRoot(root)) != nullptr ||
               topHost() != nullptr;
    }
    /// The picker's navigation stack (its own, under its bar).
    std::shared_ptr<platform::ui::NavigationController> pickerNavigation() const {
        if (!picker || picker->children().empty()) return nullptr;
        return std::dynamic_pointer_cast<platform::ui::NavigationController>(picker->children().front());
    }
    /// The screen on top of the picker's stack: the list, or the add-site form.
    std::shared_ptr<platform::ui::HostingController> topHost() const {
        const auto navigation = pickerNavigation();
        if (!navigation || root->presentedViewController() != picker) return nullptr;
        return std::dynamic_pointer_cast<platform::ui::HostingController>(navigation->topViewController());
    }
    /// A tap as a user's, anywhere on screen; the queued work runs.
    static void tap(const std::string& idOrText) {
        const auto tapped = platform::ui::ScreenDump::tap(idOrText);
        ASSERT_TRUE(tapped.has_value()) << tapped.error() << "\n" << platform::ui::ScreenDump::render();
        testsupport::advance(1);
    }
    /// Whether the row of that identifier shows the checkmark.
    bool isChecked(const std::string& rowId) const {
        const auto host = topHost();
        const auto* row = host ? host->findNode(rowId) : nullptr;
        return row && platform::ui::dumpNodes(*row).find("checkmark") != std::string::npos;
    }

    std::shared_ptr<RecordingPickerDelegate> recorder = std::make_shared<RecordingPickerDelegate>();
    std::shared_ptr<vellicor::SwitchCommunityHostingViewController> picker;
};

} // namespace switchingtest
