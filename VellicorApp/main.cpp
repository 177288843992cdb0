// The Vellicor app program: the platform's application main with the app's
// delegate, resources, HTTPS and device options. Run it with scripts/run, which
// starts the loopback community beside it.

#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/DemoCommunityEventCommands.hpp"
#include "VellicorApp/Feedback/FeedbackResources.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Shell/AppDelegate.hpp"
#include "VellicorApp/Shell/Assembly/AppAssembly.hpp"
#include "VellicorApp/Shell/ShellResources.hpp"
#include "VellicorApp/Switching/SwitchingResources.hpp"
#include "VellicorApp/Switching/ManagedURLsHostingController.hpp"

#include "Platform/UI/ApplicationMain.hpp"
#include "Platform/SDKs/Veltrane/DeviceOptions.hpp"
#include "Platform/System/Mail/MailEventCommands.hpp"
#include "Platform/UI/HttpsOptions.hpp"

namespace {

/// What the app takes besides the events' own words, listed by `help`: the
/// types of its home-screen quick actions and the addresses it opens.
void describeTheAppsArguments(platform::ui::EventDriver& driver) {
    const std::string prefix = std::string("shortcut ") + vellicor::AppConstants::kReverseDNSPrefix;
    driver.addHelpSection(
        "The app's shortcuts and addresses",
        {
            {prefix + ".sendEventLog", "the feedback screens, to mail the event log (once a community page shows)"},
            {prefix + ".communitySwitching", "the preview edition's site form, to switch to another community"},
            {prefix + ".sandboxSwitching", "the normal edition's site picker, to switch to the sandbox community"},
            {"open-url vellicor://idp?vqidp=sp_login&...",
             "the app's scheme: a companion app asks it to sign its user in there (what sp answer sends "
             "after the Log In tab's Log In)"},
            {"universal-link https://community.example.test/s/...",
             "a link to the community's pages, tapped in another app, opens in the app"},
        });
}

} // namespace

int main(int argc, char** argv) {
    vellicor::assembleApp();
    vellicor::registerShellResources();
    vellicor::registerHybridResources();
    // The developer menu's URL-rule editor is built above the menu's folder.
    vellicor::registerInterfaceResources([] { return vellicor::ManagedURLsHostingController::makeStoryboardContent(); });
    vellicor::registerFeedbackResources();
    vellicor::registerSwitchingResources();

    platform::ui::ApplicationMainOptions options;
    // Built beside the program (see VellicorApp/CMakeLists.txt); the preview
    // edition's package is VellicorAppPreview.package, given with --package.
    options.defaultPackage = "VellicorApp.package";
    // Every area of the platform the app uses puts its commands into the
    // platform's registry; the program adds the demo community's sign-in and
    // sign-out, and lists the app's shortcuts and addresses in the help.
    // The users of the community served, named by an option, read by sign-in.
    auto servedUsers = std::make_shared<std::vector<std::string>>();
    options.registerCommands = [servedUsers](platform::ui::EventDriver& driver) {
        vellicor::registerDemoCommunityEventCommands(driver, servedUsers);
        describeTheAppsArguments(driver);
    };
    options.addOptions = [servedUsers](CLI::App& cli) {
        platform::ui::addHttpsOptions(cli);
        platform::veltrane::addDeviceOptions(cli);
        platform::system::addMailOptions(cli);
        vellicor::addDemoCommunityOptions(cli, *servedUsers);
    };
    return platform::ui::applicationMain(argc, argv, [] { return vellicor::AppDelegate::create(); }, options);
}
