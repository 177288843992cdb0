/*
 * Gives the feedback tests a fixture that starts the app with a key window and drives the feedback
 * flow through its first two steps. SetUp builds on the ingestion server fixture, installs a
 * context, registers the feedback storyboard and makes a window whose root controller presents the
 * screens. TearDown undoes each of these, with the server fixture last because it was set up
 * first. openFeedback presents the navigation controller over the root. selection, textbox and
 * tickAndGoOn read that controller back through the root's presented controller, so they return
 * null until openFeedback has run.
 */
#pragma once

// The feedback screens over a window of the sample app: a running context,
// the feedback storyboard, a key window that is the SDK's main window, a
// mail account, and the loopback server as the log ingestion service.

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Feedback/FeedbackSelectionViewController.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackTextboxViewController.hpp"

#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VeltraneSDKManager.hpp"
#include "Platform/System/Mail/MFMailComposeViewController.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/Instrumentation/IngestionServerFixture.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace feedbacktest {

// SetUp sets this as the device's mail account for each test, and TearDown clears it.
inline constexpr const char* kAccount = "tester@example.test";

class FeedbackFixture : public appcentertest::IngestionServerFixture {
public:
    void SetUp() override {
        IngestionServerFixture::SetUp();
        context = apptest::installContext();
        vellicor::FeedbackStoryboard::registerStoryboard();
        window = platform::ui::Window::create();
        root = platform::ui::ViewController::create();
        window->setRootViewController(root);
        // Registers the window as the SDK's main window before the window is made key.
        platform::veltrane::VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
        window->makeKeyAndVisible();
        // Advances one tick so that work queued by making the window key runs before the test
        // starts.
        testsupport::advance(1);
        platform::system::MFMailComposeViewController::setAccount(kAccount);
    }
    void TearDown() override {
        // Clears the account and resets the shared singletons, so that no state reaches the next
        // test.
        platform::system::MFMailComposeViewController::setAccount(std::nullopt);
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        platform::ui::Window::resetAll();
        vellicor::AppContext::resetForTesting();
        platform::veltrane::VeltraneSDKManager::resetForTesting();
        IngestionServerFixture::TearDown();
    }

    /// The feedback screens, presented over the root.
    std::shared_ptr<platform::ui::NavigationController> openFeedback() {
        auto navigation = vellicor::instantiateFeedbackNavController();
        root->present(navigation, false);
        testsupport::advance(1);
        return navigation;
    }
    std::shared_ptr<vellicor::FeedbackSelectionViewController> selection() const {
        // Returns null when nothing is presented, when the presented controller is not a
        // navigation controller, or when its stack is empty. Otherwise it returns the bottom of
        // the stack, cast to the selection step.
        auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(root->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<vellicor::FeedbackSelectionViewController>(
            navigation->viewControllers().front());
    }
    std::shared_ptr<vellicor::FeedbackTextboxViewController> textbox() const {
        auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(root->presentedViewController());
        // Reads the top of the stack, so the result is non-null only once Next has pushed the
        // textbox step.
        return navigation ? std::dynamic_pointer_cast<vellicor::FeedbackTextboxViewController>(
                                navigation->topViewController())
                          : nullptr;
    }
    /// Ticks the rows in turn (a tap on a ticked row unticks it), then Next.
    std::shared_ptr<vellicor::FeedbackTextboxViewController> tickAndGoOn(const std::vector<int>& rows) {
        auto step = selection();
        if (!step) return nullptr;
        // The rows are in section 0. Ticking the same row twice leaves it unticked, so {1, 1}
        // ticks nothing.
        for (int row : rows) step->tableView()->simulateSelectRow({0, row});
        step->onNext();
        // One tick lets the push finish, so that textbox() sees the new top controller.
        testsupport::advance(1);
        return textbox();
    }

    std::shared_ptr<vellicor::Context> context;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
};

} // namespace feedbacktest
