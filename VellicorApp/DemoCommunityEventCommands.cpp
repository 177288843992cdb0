#include "VellicorApp/DemoCommunityEventCommands.hpp"

#include "VellicorApp/Shell/AppUpdateManager.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/HttpText.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Url.hpp"
#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowContainer.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccountManager.hpp"
#include "Platform/System/LocalAuthentication.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/UI/Window.hpp"
#include "Platform/Web/WebEventCommands.hpp"
#include "Platform/Web/WebView.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

using platform::ui::EventDriver;
using platform::ui::EventLine;
using Result = EventDriver::Result;

struct DemoUser {
    const char* name;
    const char* username;
    const char* password;
};

// The demo community's users: the community server's default user.
constexpr std::array kDemoUsers{
    DemoUser{"alice", "alice@example.test", "alice-password"},
};

// The community's login page and the target of its form, below it.
constexpr std::string_view kAuthorizePath = "/vapi/oauth2/authorize";
constexpr std::string_view kLoginFormPath = "/login";
// Where a page of the community shows what went wrong.
constexpr std::string_view kErrorElement = "id=\"error\"";

// The page's message that asks the app to sign the user out.
constexpr const char* kLogoutMessage = "logoutCurrentUser";

// The demo community's site, where its web app runs: its pages under the
// site's path, on its own host and on the sample package's sandbox host
// (the community server plays both).
constexpr std::array<std::string_view, 2> kCommunityHosts{"community.example.test", "sandbox.example.test"};
constexpr std::string_view kSitePath = "/s/";

// What the web app tells the app once it has started on a page for a signed-in
// user: the tabs of its menu, on the page's site, and its colours
// (tools/community-server/demo).
platform::Json bootstrapFor(const std::string& site) {
    const auto tab = [&site](int id, const char* name, const char* path) {
        return platform::Json{{"id", id}, {"position", id}, {"name", name}, {"targetUrl", site + path}};
    };
    return platform::Json{
        {"data",
         {{"menuItems", platform::Json::array({tab(1, "Home", "/s/"), tab(2, "Guides", "/s/guides")})},
          {"branding", {{"iconTintColor", "#0070D2"}, {"barTintColor", "#FFFFFF"}}}}}};
}

// The web app's first step may need several rounds: a tab bar it starts makes
// new pages, where it starts in turn.
constexpr int kWebAppRounds = 4;

bool isSignedIn() { return platform::veltrane::VQUserAccountManager::sharedInstance()->currentUser() != nullptr; }

/// A screen a person may find on top when a step of the sign-in or the
/// sign-out is asked for too early, and what to do there next (with a user
/// signed in, when that differs).
struct ScreenHint {
    const char* type;
    const char* name;
    const char* next;
    const char* nextSignedIn = nullptr;
};
constexpr std::array kScreenHints{
    ScreenHint{"EULAViewController", "the licence window", "tap Agree"},
    ScreenHint{"YarrowinPreSaleViewController", "the site form",
               "type YarrowinPreSale.address https://community.example.test, then tap Continue"},
    ScreenHint{"LoadingViewController", "the loading screen",
               "web-app (the community's web app asks for a sign-in once its page has loaded)",
               "web-app (the community's web app starts on its page, which the app then shows)"},
    ScreenHint{"LoginViewController", "the login screen", "sign-in alice"},
    // The lock's prompt answered (cancelled, failed): its own buttons are next.
    ScreenHint{"BiometricsValidationViewController", "the lock", "tap Biometrics.retry or tap Biometrics.logout"},
    ScreenHint{"ServiceProviderAppListViewController", "the Log In tab", "select-tab 0 (Home, a community page)"},
};

// The controller on top of the key window, as a person sees it.
std::shared_ptr<platform::ui::ViewController> screenOnTop() {
    const auto window = platform::ui::Window::keyWindow();
    if (!window || !window->rootViewController()) return nullptr;
    return platform::ui::topMostControllerFromRoot(window->rootViewController());
}

// The required update's window with its alert gone: the button opened the
// App Store, and the alert comes again when the user comes back from it.
bool isRequiredUpdateWindowWithoutItsAlert(const std::shared_ptr<platform::ui::ViewController>& controller) {
    const auto container =
        platform::veltrane::VQSDKWindowManager::sharedManager()->windowWithName(AppUpdateManager::kRequiredUpdateWindowName);
    return container && container->viewController() == controller && !controller->presentedViewController();
}

// The app's screens as a person names them, with what to do there next: the
// names every description of a screen uses (platform::ui::Reach), the hints
// of refused events and what covers a view included.
std::optional<platform::ui::Cover> nameScreen(const std::shared_ptr<platform::ui::ViewController>& controller) {
    const auto type = controller->typeName();
    for (const auto& hint : kScreenHints) {
        if (type != hint.type) continue;
        std::string next = isSignedIn() && hint.nextSignedIn ? hint.nextSignedIn : hint.next;
        // While the device's prompt waits over the lock, answering it is next.
        if (type == "BiometricsValidationViewController" && !platform::system::LocalAuthentication::shared().pendingReasons().empty()) {
            next = "auth accept (the device recognises its owner)";
        }
        return platform::ui::Cover{std::string(hint.name) + " (" + type + ")", next};
    }
    if (isRequiredUpdateWindowWithoutItsAlert(controller)) {
        return platform::ui::Cover{"the required update's window, empty while the App Store is open (" + type + ")",
                                   "background, then foreground (back from the store, the update's alert comes again)"};
    }
    return std::nullopt;
}

// "the screen on top is NAME (TYPE). Next: WHAT TO DO", as the app names its
// screens, or as the platform describes any other.
std::string describeScreenOnTop() {
    const auto top = screenOnTop();
    if (!top) return "no screen is shown";
    return "the screen on top is " + platform::ui::Reach::describeScreen(top).text();
}

// The line a demo command adds when the app holds what it posted until a
// gate on top is passed (the lock, the required update).
std::string heldBehindTheGate() { return "held until the app lets the page go on: " + describeScreenOnTop(); }

bool isHeld(platform::web::UserContentController::Delivery delivery) {
    return delivery == platform::web::UserContentController::Delivery::held;
}

/// The pages of the demo community's site that its web app has run on, each
/// with the page it showed then: the web app runs once on each page loaded.
class DemoWebApp {
public:
    /// The web views showing a page of the site, loaded and not yet run on.
    std::vector<std::shared_ptr<platform::web::WebView>> pagesToRun() {
        std::erase_if(ran_, [](const auto& entry) { return entry.first.expired(); });
        std::vector<std::shared_ptr<platform::web::WebView>> pages;
        for (const auto& view : platform::web::WebView::liveWebViews()) {
            if (view->isLoading() || !isSitePage(view->url()) || hasRun(*view)) continue;
            pages.push_back(view);
        }
        return pages;
    }

    /// The web app starts on the page of `view`: without a session it asks the
    /// app for a sign-in; with one it reports that it has started, with its
    /// menu, and that its page has loaded. Returns the line that says so, and
    /// that the app holds its messages when it does.
    std::string runOn(platform::web::WebView& view) {
        ran_.emplace_back(view.shared(), view.pageGeneration());
        const auto page = view.url()->percentEncodedPath();
        if (!isSignedIn()) {
            const auto asked = view.postScriptMessage("authenticate", platform::Json::object());
            return "web-app: " + page + " asks for a sign-in" + (isHeld(asked) ? "; " + heldBehindTheGate() : "");
        }
        const auto site = "https://" + *view.url()->host();
        const auto started = view.postScriptMessage("webAppEventBootstrapDone", bootstrapFor(site));
        const auto loaded = view.postScriptMessage("webAppEventPageLoadDone", platform::Json::object());
        return "web-app: " + page + " has started" +
               (isHeld(started) || isHeld(loaded) ? "; " + heldBehindTheGate() : "");
    }

    /// Why no page of the site has come, when a web view's last load failed
    /// before its page came: "ADDRESS did not load: WHY"; none otherwise.
    static std::optional<std::string> failedLoad() {
        for (const auto& view : platform::web::WebView::liveWebViews()) {
            const auto& error = view->lastLoadError();
            if (view->isLoading() || !error || error->domain != platform::kURLErrorDomain) continue;
            const auto address = error->userInfo.value(std::string(platform::kErrorFailingURLStringKey), "");
            auto why = address + " did not load: " + error->localizedDescription();
            const auto url = platform::Url::parse(address);
            if (error->code == platform::URLError::cannotFindHost && url && url->host()) {
                why += " (no server answers " + *url->host() + ")";
            }
            return why;
        }
        return std::nullopt;
    }

private:
    static bool isSitePage(const std::optional<platform::Url>& url) {
        if (!url) return false;
        const auto scheme = url->scheme();
        const auto host = url->host();
        if (!scheme || !host || !platform::httptext::equalsIgnoringCase(*scheme, "https") ||
            std::none_of(kCommunityHosts.begin(), kCommunityHosts.end(), [&](std::string_view site) {
                return platform::httptext::equalsIgnoringCase(*host, site);
            })) {
            return false;
        }
        const auto path = url->percentEncodedPath();
        return path.starts_with(kSitePath) || path == kSitePath.substr(0, kSitePath.size() - 1);
    }

    bool hasRun(const platform::web::WebView& view) const {
        return std::any_of(ran_.begin(), ran_.end(), [&](const auto& entry) {
            return entry.first.lock().get() == &view && entry.second == view.pageGeneration();
        });
    }

    std::vector<std::pair<std::weak_ptr<platform::web::WebView>, std::uint64_t>> ran_;
};

Result runWebApp(DemoWebApp& webApp, EventDriver& driver) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    int ran = 0;
    for (int round = 0; round < kWebAppRounds; ++round) {
        const auto pages = webApp.pagesToRun();
        if (pages.empty()) break;
        for (const auto& view : pages) {
            driver.out() << webApp.runOn(*view) << "\n";
            ++ran;
        }
        EventDriver::settle();
        EventDriver::letTransitionsEnd();
    }
    if (ran == 0) {
        // Behind the loading screen a page that failed to load never comes:
        // waiting for it is no way on.
        const auto top = screenOnTop();
        const auto failed = top && top->typeName() == "LoadingViewController" ? DemoWebApp::failedLoad() : std::nullopt;
        return EventDriver::fail("no page of the community has loaded since the web app last ran: " +
                                 (failed ? *failed : describeScreenOnTop()));
    }
    return {};
}

/// Prints the completion lines. Owned by the driver's command table; the
/// notification centre holds it weakly, so nothing prints once the driver
/// has gone.
struct SignInReporter : std::enable_shared_from_this<SignInReporter> {
    explicit SignInReporter(EventDriver& driver) : driver(driver) {}

    void print(std::string line) {
        // A sign-out may be announced on the thread that asked for it.
        platform::MainQueue::async([weak = weak_from_this(), line = std::move(line)] {
            if (auto self = weak.lock()) self->driver.out() << line << "\n";
        });
    }

    /// The driver that owns this reporter through its command table.
    EventDriver& driver;
};

/// What the device could not keep of a sign-in or sign-out, as the SDK says it.
std::optional<std::string> notKeptText(const platform::Notification& notification) {
    return platform::jsonString(notification.userInfo, platform::veltrane::kVQNotificationUserInfoErrorKey);
}

std::string currentUsername() {
    auto account = platform::veltrane::VQUserAccountManager::sharedInstance()->currentUser();
    auto idData = account ? account->idData() : nullptr;
    return idData && idData->username ? *idData->username : std::string("(unknown user)");
}

/// The error a page of the community shows (its element with the id
/// "error"), as text; none when it shows none.
std::optional<std::string> pageError(const platform::web::WebView& view) {
    const auto& document = view.documentText();
    const auto marker = document.find(kErrorElement);
    if (marker == std::string::npos) return std::nullopt;
    const auto start = document.find('>', marker);
    const auto end = start == std::string::npos ? start : document.find('<', start);
    if (end == std::string::npos) return std::nullopt;
    return document.substr(start + 1, end - start - 1);
}

/// Whom a sign-in may name: the demo's users by their short names when the
/// community served is the demo's (or none is named), else the user names
/// of the community served, a demo user's by its short name.
std::string usersToName(const std::vector<std::string>& served) {
    const auto shortName = [](const std::string& username) {
        const auto* user = std::find_if(kDemoUsers.begin(), kDemoUsers.end(),
                                        [&](const DemoUser& demo) { return username == demo.username; });
        return user == kDemoUsers.end() ? username : std::string(user->name);
    };
    const bool demo = served.empty() || (served.size() == kDemoUsers.size() &&
                                         std::all_of(served.begin(), served.end(), [&](const std::string& username) {
                                             return shortName(username) != username;
                                         }));
    std::string names;
    if (demo) {
        for (const auto& user : kDemoUsers) names += (names.empty() ? "" : ", ") + std::string(user.name);
        return "the demo community has: " + names;
    }
    for (const auto& username : served) names += (names.empty() ? "" : ", ") + shortName(username);
    return "the community served has: " + names;
}

Result signIn(const EventLine& line, EventDriver& driver, const std::vector<std::string>& servedUsers) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    if (isSignedIn()) return EventDriver::fail(currentUsername() + " is signed in (sign-out first)");
    std::string username = line.args[0];
    std::string password = line.args.size() > 1 ? line.args[1] : std::string();
    const auto* user = std::find_if(kDemoUsers.begin(), kDemoUsers.end(),
                                    [&](const DemoUser& demo) { return username == demo.name; });
    if (user != kDemoUsers.end()) {
        username = user->username;
        if (line.args.size() == 1) password = user->password;
    } else if (line.args.size() == 1) {
        return EventDriver::fail("'" + username + "' is no demo user (" + usersToName(servedUsers) +
                                 "); give a user name and its password");
    }
    // The person fills in the form on the page they can touch.
    auto webView = platform::web::reachableWebView();
    if (!webView) {
        if (const auto cover = platform::web::coverOfShownWebView()) {
            return EventDriver::fail("the page shown is covered by " + cover->text());
        }
    }
    auto shown = webView ? webView->url() : std::nullopt;
    auto page = shown ? platform::UrlComponents::fromUrl(*shown) : std::nullopt;
    // The login page, or its form's target, which shows the form again
    // with its error after a refused password.
    const std::string formPath = std::string(kAuthorizePath) + std::string(kLoginFormPath);
    if (!page || !(page->path.ends_with(kAuthorizePath) || page->path.ends_with(formPath))) {
        return EventDriver::fail("no login page is shown: " + describeScreenOnTop());
    }
    if (!page->path.ends_with(formPath)) page->path += kLoginFormPath;
    page->percentEncodedQuery.reset();
    page->fragment.reset();
    auto target = page->url();
    if (!target) return EventDriver::fail("the login page's address gives no form target");
    // Posted as the page's form posts them: in the body, never in the address.
    webView->submitForm(*target, {{"username", username}, {"password", password}});
    EventDriver::settle();
    if (!isSignedIn()) {
        if (const auto error = pageError(*webView)) driver.out() << "sign-in refused: " << *error << "\n";
    }
    return {};
}

Result signOut(EventDriver& driver) {
    if (auto ok = EventDriver::requireLaunched(); !ok) return ok;
    if (!platform::veltrane::VQUserAccountManager::sharedInstance()->currentUser()) {
        return EventDriver::fail("nobody is signed in");
    }
    // The person taps the page's log-out link: on the page they can touch.
    auto webView = platform::web::reachableWebView();
    if (!webView) {
        if (const auto cover = platform::web::coverOfShownWebView()) {
            return EventDriver::fail("the community page shown is covered by " + cover->text());
        }
        return EventDriver::fail("no community page is shown: " + describeScreenOnTop());
    }
    using Delivery = platform::web::UserContentController::Delivery;
    const auto delivery = webView->postScriptMessage(kLogoutMessage, platform::Json::object());
    if (delivery == Delivery::noHandler || delivery == Delivery::refused) {
        return EventDriver::fail("the page shown is no community page (it cannot sign out)");
    }
    if (isHeld(delivery)) driver.out() << "sign-out: " << heldBehindTheGate() << "\n";
    return {};
}

} // namespace

void addDemoCommunityOptions(CLI::App& cli, std::vector<std::string>& servedUsers) {
    cli.add_option("--community-user", servedUsers,
                   "a user name of the community the run's server plays, once for each of its users (scripts/run "
                   "gives them): sign-in names them when it is given no demo user")
        ->type_name("USERNAME");
}

void registerDemoCommunityEventCommands(EventDriver& driver, std::shared_ptr<const std::vector<std::string>> servedUsers) {
    driver.screenGuide = describeScreenOnTop;
    platform::ui::Reach::setScreenNamer(nameScreen);
    auto reporter = std::make_shared<SignInReporter>(driver);
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver<SignInReporter>(reporter, platform::veltrane::kVQNotificationUserDidLogIn, nullptr,
                                        [](SignInReporter& self, const platform::Notification& notification) {
                                            self.print("signed in: " + currentUsername());
                                            if (const auto notKept = notKeptText(notification)) {
                                                self.print("sign-in not kept: " + *notKept);
                                            }
                                        });
    center->addObserver<SignInReporter>(reporter, platform::veltrane::kVQNotificationUserDidLogout, nullptr,
                                        [](SignInReporter& self, const platform::Notification& notification) {
                                            const auto notKept = notKeptText(notification);
                                            self.print(notKept ? "sign-out not kept: " + *notKept : "signed out");
                                        });
    driver.registerCommand(
        "sign-in", EventDriver::Command{"USER [PASSWORD]",
                                        "sign in on the community's login page (a demo user: alice)", 1, 2,
                                        [reporter, servedUsers](const EventLine& line, EventDriver& driver) {
                                            return signIn(line, driver, *servedUsers);
                                        }});
    driver.registerCommand("sign-out",
                           EventDriver::Command{"", "the community page signs the user out", 0, 0,
                                                [reporter](const EventLine&, EventDriver& driver) { return signOut(driver); }});
    auto webApp = std::make_shared<DemoWebApp>();
    driver.registerCommand("web-app", EventDriver::Command{
                                          "", "the community's web app starts on the pages that have loaded", 0, 0,
                                          [webApp](const EventLine&, EventDriver& driver) {
                                              return runWebApp(*webApp, driver);
                                          }});
    driver.listInHelp(EventDriver::kFirstSessionGroup, {"web-app", "sign-in", "sign-out"});
}

} // namespace vellicor
