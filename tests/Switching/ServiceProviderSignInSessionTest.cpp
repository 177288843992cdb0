/*
 * Runs a service provider's sign-in end to end over the SDK. The sign-in is begun, then the same
 * user leaves by signing out or by switching site. The test builds the service provider's answer
 * from the state in the last opened URL. After the user leaves, the handler reports stopped. When
 * the next user signs in and the stale answer arrives, the account manager asks for confirmation
 * like any command, the user denies, no URL opens, and a later background finishes nothing. The
 * fixture gives the SDK a key window to present its alert over.
 */
#include "VellicorApp/Switching/ServiceProviderAuthHandler.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Switching/SwitchCommunityCoordinator.hpp"
#include "tests/Shell/AppAccountFixture.hpp"

#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A service provider's sign-in, begun by a user who then signs out or
// switches site before the service provider answers, over the SDK itself:
// the next user is never signed into the service provider unasked.

namespace {

using namespace vellicor;
using platform::veltrane::SPConfig;
using Status = ServiceProviderAuthStatus;

// The answer built below carries this client id and redirect, percent-encoded.
const SPConfig kServiceProviderConfig("sp-app", "spapp://done", {"api", "web", "refresh_token"}, "AB12.com.example.shared");

class ServiceProviderSignInSessionTest : public apptest::AppAccountFixture {
protected:
    void SetUp() override {
        AppAccountFixture::SetUp();
        // Resetting the window manager before registering the new window keeps an earlier test's
        // window from being used.
        platform::veltrane::VQSDKWindowManager::resetForTesting();
        window = platform::ui::Window::create();
        root = platform::ui::ViewController::create();
        window->setRootViewController(root);
        platform::veltrane::VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
        window->makeKeyAndVisible();
        // The window is made key before any test presents over it.
        testsupport::pump();
    }
    void TearDown() override {
        platform::ui::Application::shared().reset();
        AppAccountFixture::TearDown();
    }

    /// The service provider's answer to the latest start request: its own
    /// command with the request's state.
    platform::Url answer() const {
        // The latest opened URL is the start request sent when the sign-in began, and its state
        // ties the answer to that request.
        const auto& opened = platform::ui::Application::shared().openedURLs();
        EXPECT_FALSE(opened.empty());
        // With nothing opened the state is empty; the EXPECT above has already recorded that
        // failure.
        const auto state = opened.empty() ? std::nullopt
                                          : platform::veltrane::valueForParameterName(opened.back().url, "state");
        // The code challenge comes from a fresh Pkce.
        return veltranetest::url("vellicor://idp?vqidp=sp_login&client_id=sp-app&redirect_uri=spapp%3A%2F%2Fdone"
                                 "&state=" + state.value_or("") +
                                 "&code_challenge=" + platform::veltrane::VQOAuthClient::Pkce::make().challenge);
    }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
};

TEST_F(ServiceProviderSignInSessionTest, ASignInBegunByAUserWhoLeftServesNobodyUnasked) {
    enum class Leave { signOut, switchSite };
    const struct {
        const char* name;
        Leave leave;
    } cases[] = {
        {"the user signs out", Leave::signOut},
        {"the user switches site, which signs them out", Leave::switchSite},
    };
    // Each case signs a user in and logs out at its end, so the next case starts signed out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(signIn(), nullptr);
        std::vector<Status> statuses;
        const auto handler = ServiceProviderAuthHandler::create();
        handler->begin(kServiceProviderConfig, [&](Status status) { statuses.push_back(status); });
        testsupport::pump();
        // The answer is built while the first user is still signed in, before leaving.
        const auto command = answer();
        // This count includes the start request, so any later URL, such as one carrying a code,
        // would raise it.
        const auto openedBefore = platform::ui::Application::shared().openedURLs().size();

        if (c.leave == Leave::signOut) {
            context->userAccountManager->logout();
        } else {
            // The flag is set before the coordinator starts, so starting it switches site, which
            // signs the user out.
            context->userDefaults->setBool("shouldSwitchCommunity", true);
            const auto step = SwitchCommunityCoordinator::create(context->appMode());
            step->start([](const std::optional<FlowCoordinatorError>&) {});
        }
        testsupport::pump();
        // Leaving reports stopped only, with no finished.
        EXPECT_EQ(statuses, std::vector<Status>{Status::stopped}) << "the row hears the sign-in stop";

        // Bob signs in; then the service provider answers Alice's request.
        ASSERT_NE(signInBob(), nullptr);
        veltranetest::AuthResults results;
        EXPECT_TRUE(context->userAccountManager->handleIdentityProviderCommand(command, platform::Json::object(),
                                                                               results.completion()));
        testsupport::pump();
        // Bob is asked, as for any command; he did not begin it, and says no.
        const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(root->presentedViewController());
        ASSERT_NE(alert, nullptr) << "served unasked";
        EXPECT_TRUE(alert->simulateTapAction("Deny"));
        // Advancing the clock lets the Deny action finish before the result is awaited.
        testsupport::advance(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return results.count() == 1; }));
        // The command's completion reports failure.
        EXPECT_FALSE(results.first());
        EXPECT_EQ(platform::ui::Application::shared().openedURLs().size(), openedBefore) << "no code went anywhere";

        // The trip to the service provider never comes; a later one finishes nothing.
        platform::NotificationCenter::defaultCenter()->post(platform::ui::kApplicationDidEnterBackgroundNotification);
        testsupport::pump();
        EXPECT_EQ(statuses, std::vector<Status>{Status::stopped});
        // Signs the second user out, ending the case signed out.
        context->userAccountManager->logout();
        testsupport::pump();
    }
}

} // namespace
