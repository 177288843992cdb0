// A host app for the community screen: a loopback community server in the
// program, a screen that signs the user in through the SDK (the "sign-in"
// event stands for the user's work on the login page), then the community
// screen over its model. The app's flow is played by the host, which logs
// what the screen tells it. Driven by an event script.

#include "VellicorApp/Community/BundleManagedURLs.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Hybrid/CommunityHybridViewController.hpp"
#include "VellicorApp/Hybrid/HybridResources.hpp"
#include "VellicorApp/Interface/CommunityViewControllerDelegate.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Shell/Assembly/AppAssembly.hpp"
#include "tools/community-server/CommunityServer.hpp"

#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/SDKs/Veltrane/UrlAdditions.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/UI/ApplicationMain.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

using namespace platform::ui;
namespace veltrane = platform::veltrane;

namespace {

// One host serves as the SDK's login host, as the mapped server address and as the base of every
// community URL.
constexpr const char* kHost = "community.example.test";
// The client id and redirect are registered with the server and given to the SDK, and the two
// registrations must match for a code to be issued and accepted.
constexpr const char* kClientId = "vellicor-scenario-client";
constexpr const char* kRedirectUri = "vellicor://auth/success";
// The document record names kVersion as its latest published version, and kVersion's content is a
// small PDF.
constexpr const char* kDocument = "091000000000001AAA";
constexpr const char* kVersion = "092000000000001AAA";

communityserver::CommunityServer& server() {
    // Allocated on first call and never deleted, so the server is never destroyed during static
    // teardown; main stops it explicitly instead.
    static auto* community = new communityserver::CommunityServer();
    return *community;
}

void log(const std::string& line) { platform::LogSink::write("CommunityHost", platform::LogLevel::info, line); }

/// The app's flow behind the community screen.
class HostFlow : public vellicor::CommunityViewControllerDelegate {
public:
    void webAppDidBootstrap(const std::shared_ptr<vellicor::CommunityViewControllable>&,
                            const std::optional<platform::Json>& response) override {
        log("bootstrapped with " + (response ? platform::serializeJson(*response) : std::string("no response")));
    }
    void webAppDidLoadPage(const std::shared_ptr<vellicor::CommunityViewControllable>&) override { log("page loaded"); }
};

std::shared_ptr<HostFlow>& flow() {
    // One flow object, created on first call, is the delegate of every community screen shown.
    static auto* shared = new std::shared_ptr<HostFlow>(std::make_shared<HostFlow>());
    return *shared;
}

std::weak_ptr<vellicor::CommunityHybridViewController>& communityScreen() {
    // Holds only a weak reference to the latest community screen, whose owner is the navigation
    // stack. It stays empty until a sign-in succeeds, which is why credentials fails with "no
    // community screen" before that.
    static auto* screen = new std::weak_ptr<vellicor::CommunityHybridViewController>();
    return *screen;
}

class SignedOutViewController : public ViewController {
public:
    std::string typeName() const override { return "SignedOutViewController"; }

protected:
    void viewDidLoad() override {
        title = "Welcome";
        view()->addSubview(Label::create("Signed out"));
    }
};

/// The community screen over a new model of the community's start page, at
/// the root of the key window's navigation stack.
void showCommunity() {
    // The model's configuration starts from an empty JSON object. Its start page is the relative
    // "/s/", while the unauthenticated start page is the absolute address on the community host.
    auto config = veltrane::VQHybridViewConfig::create(platform::Json::object());
    config->setStartPage("/s/");
    config->setUnauthenticatedStartPage(std::string("https://") + kHost + "/s/");
    auto screen = vellicor::CommunityHybridViewController::create(vellicor::CommunityHybridViewModel::create(config));
    screen->setHybridAppDelegate(flow());
    communityScreen() = screen;
    // Replacing the key window's root drops the signed-out screen entirely instead of pushing onto
    // it.
    Window::keyWindow()->setRootViewController(NavigationController::create(screen));
}

/// The user signs in on the SDK's login page: the page's form is stood in
/// for by a code the server issues for the sign-in's challenge.
EventDriver::Result signIn(const EventLine&, EventDriver& driver) {
    // Sign-in needs a running app, so the command fails before launch.
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    const auto manager = veltrane::VQUserAccountManager::sharedInstance();
    // The result arrives later on an unspecified thread, so it hops to the main queue and carries
    // along only whether sign-in succeeded. On success, the app context is updated with the
    // current user before the community screen is built, so the screen sees the signed-in user.
    manager->login([&driver](veltrane::VQAuthResult result) {
        platform::MainQueue::async([&driver, signedIn = result.has_value()] {
            driver.out() << "sign-in: " << (signedIn ? "signed in" : "failed") << "\n";
            if (!signedIn) return;
            vellicor::AppContext::updateWithCurrentUser();
            showCommunity();
        });
    });
    // There is an authorization address only while the login started above is running.
    const auto authorize = manager->authorizationURL();
    if (!authorize) return EventDriver::fail("no sign-in is running");
    // The server issues a code for its default user, bound to the client, the redirect and the
    // code challenge taken from the authorization address (empty if absent). This stands in for
    // the user filling in the login form.
    const auto code = server().issueAuthorizationCode(
        communityserver::CommunityServer::defaultUser().username, kClientId, kRedirectUri,
        veltrane::valueForParameterName(*authorize, "code_challenge").value_or(""));
    if (!code) return EventDriver::fail("the server issued no code");
    // The redirect echoes the state from the authorization address, as the login page would. If
    // parsing or handling the redirect fails, the command fails; otherwise it returns at once, and
    // the sign-in line is printed later by the callback above.
    const auto redirect = platform::Url::parse(std::string(kRedirectUri) + "?code=" + *code + "&state=" +
                                               veltrane::valueForParameterName(*authorize, "state").value_or(""));
    if (!redirect || !manager->handleAuthorizationRedirect(*redirect)) return EventDriver::fail("the redirect was refused");
    return {};
}

/// The community page asks for the credentials, from the main frame or, with
/// "--frame sub --origin URL", from another site's sub-frame. Prints whether
/// the reply holds the signed-in user's token (never the token itself).
EventDriver::Result credentials(const EventLine& line, EventDriver& driver) {
    const auto screen = communityScreen().lock();
    if (!screen) return EventDriver::fail("no community screen");
    platform::web::PageMessageOptions options;
    // Arguments are read in flag-value pairs, and an odd trailing argument is ignored. For
    // example, "--frame sub --origin" followed by a URL sets isMainFrame to false and frameURL to
    // that URL. Any value other than "sub" selects the main frame.
    for (std::size_t i = 0; i + 1 < line.args.size(); i += 2) {
        if (line.args[i] == "--frame") options.isMainFrame = line.args[i + 1] != "sub";
        else if (line.args[i] == "--origin") options.frameURL = platform::Url::parse(line.args[i + 1]);
        else return EventDriver::fail("usage: credentials [--frame main|sub] [--origin URL]");
    }
    screen->webView()->postScriptMessage(
        "getAuthCredentials", platform::Json::object(), options,
        [&driver](std::optional<platform::Json> value, std::optional<std::string> error) {
            // The token is read when the reply arrives, not when the message was sent. An error is
            // reported first. A missing value, no signed-in token or a different token all print
            // "someone else's". Only the outcome of the comparison is printed.
            const auto account = vellicor::AppContext::current()->userAccount();
            const auto token = account && account->credentials() ? account->credentials()->accessToken : std::nullopt;
            if (error) {
                driver.out() << "credentials: error \"" << *error << "\"\n";
            } else if (value && token && value->value("accessToken", std::string()) == *token) {
                driver.out() << "credentials: the signed-in user's\n";
            } else {
                driver.out() << "credentials: someone else's\n";
            }
        });
    return {};
}

/// Fails when a log file holds a token the server issued.
EventDriver::Result logHoldsNoToken(const EventLine&, EventDriver& driver) {
    // Buffered lines are flushed first so that every file on disk holds all the logged text.
    platform::LogSink::flush();
    // Every file in the folder holding this app's log is scanned, not only the host's own file.
    const auto folder = platform::LogSink::fileFor("CommunityHost").parent_path();
    const auto tokens = server().issuedTokens();
    // With no token issued, the scan could not show anything, so this counts as a failure.
    if (tokens.empty()) return EventDriver::fail("no token was issued");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const auto& token : tokens) {
            if (text.find(token) != std::string::npos) {
                // The first file holding any issued token fails the command, and only its name is
                // printed.
                return EventDriver::fail("a token is in " + entry.path().filename().string());
            }
        }
    }
    driver.out() << "log: no token\n";
    return {};
}

class HostAppDelegate : public ApplicationDelegate {
public:
    std::shared_ptr<Window> window() const override { return window_; }
    void setWindow(std::shared_ptr<Window> window) override { window_ = std::move(window); }
    bool didFinishLaunching(Application&, const nlohmann::json&) override {
        // Resources and the log level are set up before the SDK is configured. The login host,
        // client id and completion address match what startCommunity registers on the server.
        vellicor::registerInterfaceResources();
        vellicor::registerHybridResources();
        vellicor::Logger::configureLogLevel();
        const auto manager = veltrane::VQUserAccountManager::sharedInstance();
        manager->setLoginHost(kHost);
        manager->setOauthClientId(kClientId);
        manager->setOauthCompletionUrl(kRedirectUri);
        // Links under "/s/shared" open in the shared-cookie browser; every
        // other link stays in the app unless the site says otherwise.
        vellicor::AppContext::current()->setManagedURLs(std::make_shared<vellicor::BundleManagedURLs>(
            std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{"/shared"},
            std::vector<std::string>{}, "WithinApp"));
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<Window> window_;
};

// The client is registered before the server starts, and the server is started before its port is
// read for the host mapping. The mapping sends requests for the community host on port 443 to the
// loopback port, and the CA file lets that server's certificate be verified.
void startCommunity() {
    auto& community = server();
    community.registerClient(kClientId, {kRedirectUri});
    community.start();
    community.setPage("/s/", {"Home", "<p>Welcome to the community.</p>", true});
    community.setPage("/s/shared/guide", {"Shared guide", "<p>Read with the community's session.</p>", true});
    community.putRecord("fileDocument", kDocument,
                        {{"Title", "guide"}, {"FileType", "PDF"}, {"FileExtension", "pdf"},
                         {"LatestPublishedVersionId", kVersion}, {"LastModifiedDate", "2026-01-01T00:00:00.000Z"}});
    community.putRecordContent("fileVersion", kVersion, "VersionData", "%PDF-1.4 guide", "application/pdf");
    platform::HttpSession::setHostMapping(std::string(kHost) + ":443", "127.0.0.1:" + std::to_string(community.port()));
    platform::HttpSession::setCAFile(community.caFile());
}

} // namespace

int main(int argc, char** argv) {
    // The server is started before the app launches, so it is already up for the first sign-in. It
    // is stopped only after applicationMain returns.
    vellicor::assembleApp();
    startCommunity();
    Storyboard::registerStoryboard(
        "Main",
        StoryboardDefinition{[] { return NavigationController::create(makeController<SignedOutViewController>()); },
                             {},
                             {}});
    ApplicationMainOptions options;
    options.defaultPackage = VELLICOR_SCENARIO_PACKAGE;
    options.registerCommands = [](EventDriver& driver) {
        driver.registerCommand("sign-in", EventDriver::Command{"", "sign the user in on the SDK's login page", 0, 0, signIn});
        // Unlike the other two commands, credentials is registered with 0 and 4 rather than 0 and
        // 0, matching its up to two flag-value pairs.
        driver.registerCommand("credentials",
                               EventDriver::Command{"[--frame main|sub] [--origin URL]",
                                                    "the page asks for the credentials", 0, 4, credentials});
        driver.registerCommand("log-holds-no-token",
                               EventDriver::Command{"", "fail when a log file holds an issued token", 0, 0, logHoldsNoToken});
    };
    const int status = applicationMain(argc, argv, [] { return std::make_shared<HostAppDelegate>(); }, options);
    server().stop();
    return status;
}
