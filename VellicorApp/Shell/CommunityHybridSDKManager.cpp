/*
 * Supplies the SDK's developer dialog and the floating-button menu with this app's actions and
 * support info. getDevActions wraps the SDK's own actions as CommunitiesDevActions and restyles
 * those named in the style table. It then stacks the app's own actions in front: first "Crash
 * App", then each optional group, each inserted at the front. Handlers hold the presenter and
 * managers weakly and read the app context again when tapped. A tap that outlives its screen
 * therefore does nothing, or reports a failed write over the active window's root.
 */
#include "VellicorApp/Shell/CommunityHybridSDKManager.hpp"

#include "VellicorApp/Community/ManagedURLs.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/FloatingActionButtonProviding.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"
#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"
#include "VellicorApp/Interface/ActiveWindowRoot.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Shell/LoginViewController.hpp"
#include "VellicorApp/Push/ZentariInfoView.hpp"
#include "VellicorApp/Push/ZentariPushManager.hpp"
#include "VellicorApp/Shell/AppCoordinator.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/YarrowinCommunitySwitchAction.hpp"

#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"
#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/UI/ViewController.hpp"

#include <string_view>

namespace vellicor {

using platform::ui::Image;
using platform::ui::ViewController;
using platform::veltrane::VQSDKDevAction;

namespace {

// Passed as the log type of every line this file logs.
constexpr const char* kCommunityHybridSDKManagerTypeName = "CommunityHybridSDKManager";

/// How the SDK's own actions look in the app's menu, by their exact names.
struct SDKActionStyle {
    // Compared exactly with the SDK action's name; a name that differs in any character gets no
    // styling.
    std::string_view name;
    // Hex color text, parsed by colorFromHexValue when the style is applied.
    const char* color;
    const char* icon;
};
// An SDK action whose name matches no entry keeps the SDK's own look. The three names are
// distinct, so at most one entry matches an action.
constexpr SDKActionStyle kSDKActionStyles[] = {
    {"Show dev info", "#679bdf", "DevInfo"},
    {"Logout", "#34af5d", "Logout"},
    {"Switch user", "#ed6e93", "SwitchUser"},
};

void style(CommunitiesDevAction& action, const char* color, std::shared_ptr<Image> icon) {
    // A color that fails to parse leaves the background unchanged, but the icon is still set.
    if (auto parsed = platform::veltrane::colorFromHexValue(color)) action.iconBackgroundColor = *parsed;
    action.icon = std::move(icon);
}

std::shared_ptr<CommunitiesDevAction> makeAction(std::string title, const char* color, std::shared_ptr<Image> icon,
                                                 std::function<void()> handler) {
    auto action = CommunitiesDevAction::create(std::move(title), std::move(handler));
    style(*action, color, std::move(icon));
    return action;
}

/// Where a developer action tells what it could not keep: the screen the
/// menu was opened on, else what the active window shows.
std::shared_ptr<ViewController> screenToTellOn(const std::weak_ptr<ViewController>& presenter) {
    // The screen the menu was opened on wins while it is alive; only after it is gone does the
    // active window's root get the message.
    if (auto screen = presenter.lock()) return screen;
    return activeWindowRootViewController();
}

/// Puts `group` in front of `list`, keeping the group's order.
template <class List>
void insertAtFront(List& list, const List& group) {
    // Inserting the range at begin keeps its order. For example, list [Crash, SDK…] with group [A,
    // B] becomes [A, B, Crash, SDK…].
    list.insert(list.begin(), group.begin(), group.end());
}

// A site picker on top has its own way back: the preview edition's actions
// are left out over it.
bool isCommunityPicker(const ViewController& controller) {
    // True for any controller that implements the community-switch interface, whatever its
    // concrete type.
    return dynamic_cast<const CommunitySwitchViewControlling*>(&controller) != nullptr;
}

bool isFeedbackScreen(const ViewController& controller) { return isFeedbackViewController(controller); }

// Presents the feedback screens over `presenter` (or what is on top of it), animated.
void presentFeedbackScreens(ViewController& presenter) {
    // Presentation failures are only logged; the tap gets no other reply.
    platform::ui::presentOnTop(presenter.shared_from_this(), instantiateFeedbackNavController(), true,
                               [](platform::ui::PresentationResult result) {
                                   if (!result) {
                                       Logger::error("Failed to present the feedback screens: " +
                                                         platform::ui::localizedDescription(result.error()),
                                                     kCommunityHybridSDKManagerTypeName);
                                   }
                               });
}

} // namespace

std::shared_ptr<CommunityHybridSDKManager> CommunityHybridSDKManager::create() {
    return std::shared_ptr<CommunityHybridSDKManager>(new CommunityHybridSDKManager());
}

bool CommunityHybridSDKManager::initializeSDK() {
    // The template argument makes the SDK create its shared manager as this class, so the
    // overrides below are the ones it calls.
    return VeltraneSDKManager::initializeSDK<CommunityHybridSDKManager>();
}

std::vector<std::string> CommunityHybridSDKManager::getDevSupportInfos() {
    auto infos = VeltraneHybridSDKManager::getDevSupportInfos();
    // The flat list gets the two strings in front of every SDK entry.
    infos.insert(infos.begin(), {"BuildNumber", AppContext::current()->communityIdentifier()});
    return infos;
}

std::string CommunityHybridSDKManager::devInfoTitleString() { return appDisplayName(); }

std::vector<std::shared_ptr<VQSDKDevAction>> CommunityHybridSDKManager::getDevActions(
    const std::shared_ptr<ViewController>& presentedViewController) {
    // Null SDK actions are dropped here, so every entry after this is non-null.
    auto list = convert(VeltraneHybridSDKManager::getDevActions(presentedViewController));
    list.insert(list.begin(), createCrashAppAction());
    // Each group goes in front of everything built so far: the last built ends on top.
    for (const auto& group : {createShowsNavigationBarActions(presentedViewController),
                              createMktDebugLoggingActions(presentedViewController),
                              createSendFeedbackActions(presentedViewController),
                              createYarrowinModeActions(presentedViewController),
                              createShowZentariInfoAction(presentedViewController)}) {
        // A group that is nullopt is skipped, and an empty one adds nothing. Because each group
        // goes to the front, the final order from the top is Zentari Info, the community-switch
        // group, Send Feedback, debug logging, login bar, Crash App, then the SDK's own actions.
        if (group) insertAtFront(list, *group);
    }
    // Rebuilds the vector with the base action type that the SDK's interface expects.
    return {list.begin(), list.end()};
}

CommunityHybridSDKManager::Actions CommunityHybridSDKManager::convert(
    const std::vector<std::shared_ptr<VQSDKDevAction>>& actions) {
    Actions converted;
    for (const auto& action : actions) {
        if (!action) continue;
        auto appAction = CommunitiesDevAction::create(*action);
        for (const auto& entry : kSDKActionStyles) {
            if (action->name() == entry.name) style(*appAction, entry.color, Image::named(entry.icon));
        }
        converted.push_back(std::move(appAction));
    }
    return converted;
}

std::shared_ptr<CommunitiesDevAction> CommunityHybridSDKManager::createCrashAppAction() {
    return makeAction("Crash App", "#e9696f", Image::named("CrashApp"),
                      [] { platform::appcenter::MSACCrashes::generateTestCrash(); });
}

std::optional<CommunityHybridSDKManager::Actions> CommunityHybridSDKManager::createShowsNavigationBarActions(
    const std::shared_ptr<ViewController>& presentedViewController) {
    const auto context = AppContext::current();
    // Without a community app type the login-bar switch is left out entirely.
    if (!context->yarrowinAppType()) return std::nullopt;
    // The switch flips the state shown in the title, read now, not whatever is
    // stored by the time of the tap.
    const bool enabled = isLoginNavBarEnabled(context->appMode());
    auto title = enabled ? localized("HIDE_LOGIN_BAR", "Hide Login Bar") : localized("SHOW_LOGIN_BAR", "Show Login Bar");
    std::weak_ptr<ViewController> weakPresenter = presentedViewController;
    // enabled is captured by value, so a second tap on the same menu writes the same value again
    // rather than toggling back.
    return Actions{makeAction(std::move(title), "#9050E9", Image::systemNamed("eye.slash.fill"), [enabled, weakPresenter] {
        // The bar changes only once the device has kept the choice; a tap
        // while it is written starts nothing.
        (void)AppContext::current()->userDefaults->keepBool("enableNavBar", !enabled, [weakPresenter](WriteResult kept) {
            // A failed write skips the notification below, so the login view never shows a state
            // the device did not keep.
            if (!kept) return tellNotKept(UserWrite::loginBar, kept.error(), screenToTellOn(weakPresenter));
            AppContext::current()->notificationCenter->post(kLoginViewNavBarDidChangeNotification, nullptr);
        });
    })};
}

std::optional<CommunityHybridSDKManager::Actions> CommunityHybridSDKManager::createMktDebugLoggingActions(
    const std::shared_ptr<ViewController>& presentedViewController) {
    const auto context = AppContext::current();
    const auto manager = context->mktPushManager();
    // A missing manager or a TestFlight build gives an empty group. In getDevActions that has the
    // same effect as nullopt.
    if (!manager || context->mainBundle->isTestFlightBuild()) return Actions{};
    // The switch flips the state shown in the title, read now.
    const bool enabled = manager->debugLoggingEnabled();
    auto title = enabled ? localized("DISABLE_ZENTARI_DEBUG_LOGGING", "Disable Zentari Debug Logging")
                         : localized("ENABLE_ZENTARI_DEBUG_LOGGING", "Enable Zentari Debug Logging");
    std::weak_ptr<ZentariPushManager> weakManager = manager;
    std::weak_ptr<ViewController> weakPresenter = presentedViewController;
    // Built without makeAction, so this action gets no icon or background color.
    return Actions{CommunitiesDevAction::create(std::move(title), [weakManager, weakPresenter, enabled] {
        const auto current = weakManager.lock();
        // If the push manager is gone by the time of the tap, the tap does nothing.
        if (!current) return;
        current->setDebugLoggingEnabled(!enabled, [weakPresenter](WriteResult kept) {
            // Only a failure is reported; a kept value shows up the next time the menu is built.
            if (!kept) tellNotKept(UserWrite::marketingDebugLogging, kept.error(), screenToTellOn(weakPresenter));
        });
    })};
}

std::optional<CommunityHybridSDKManager::Actions> CommunityHybridSDKManager::createSendFeedbackActions(
    const std::shared_ptr<ViewController>& presentedViewController) {
    std::weak_ptr<ViewController> weakPresenter = presentedViewController;
    return Actions{makeAction(localized("SEND_FEEDBACK_FAB", "Send Feedback"), "#A86403", Image::named("SendLogs"),
                              [weakPresenter] {
                                  auto presenter = weakPresenter.lock();
                                  if (!presenter) return;
                                  // The check looks only at the screen the menu was opened on.
                                  // Feedback screens already shown there are not stacked a second
                                  // time.
                                  if (isFeedbackScreen(*presenter)) {
                                      Logger::warning(
                                          "Feedback view ha presented on top. Ignoring feedback email action.",
                                          kCommunityHybridSDKManagerTypeName);
                                      return;
                                  }
                                  presentFeedbackScreens(*presenter);
                              })};
}

std::optional<CommunityHybridSDKManager::Actions> CommunityHybridSDKManager::createYarrowinModeActions(
    const std::shared_ptr<ViewController>& presentedViewController) {
    const auto context = AppContext::current();
    if (!context->yarrowinAppType()) return std::nullopt;
    // Over the community picker the whole group is left out, including the hide-button and URL
    // actions.
    if (presentedViewController && isCommunityPicker(*presentedViewController)) return std::nullopt;

    Actions group;
    // The URL-rule editor, under the switch; its badge counts the rules.
    if (const auto rules = context->managedURLs()) {
        auto configure = makeAction(localized("CONFIGURE_HOW_URLS_OPEN", "Configure how URLs open button text"),
                                    "#5866e8", Image::systemNamed("link"), [] {
                                        if (auto provider = AppContext::current()->floatingActionButtonProvider()) {
                                            provider->presentManagedURLsContentView();
                                        }
                                    });
        // Unlike the other actions, this one sets shouldDismissPresenter to false.
        configure->shouldDismissPresenter = false;
        configure->counter = static_cast<long>(rules->totalCount());
        group.push_back(std::move(configure));
    }

    // Switching the community is a launch action queued with the app
    // coordinator; without a coordinator the action does nothing.
    insertAtFront(group, Actions{makeAction(localized("YARROWIN_MODE", "Yarrowin Mode: Switch Community"), "#47b46c",
                                            Image::named("SwitchCommunity"), [] {
                                                // The coordinator is looked up at tap time; if there
                                                // is none, the tap starts nothing.
                                                if (const auto coordinator = AppContext::current()->appCoordinator()) {
                                                    coordinator->launchActionFlow(
                                                        YarrowinCommunitySwitchAction::create());
                                                }
                                            })});

    // The hide action appears only while a provider exists and its button is visible. Going to the
    // front, it gives the group the order hide, switch, configure.
    if (const auto provider = context->floatingActionButtonProvider();
        provider && !provider->isFloatingActionButtonHidden()) {
        auto hide = makeAction(localized("HIDE_FAB_BUTTON", "Hide FAB button text"), "#d41515", Image::named("HideFAB"), [] {
            // The provider is read again when tapped, so one that is gone by then makes the tap a
            // no-op.
            if (auto current = AppContext::current()->floatingActionButtonProvider()) current->hideFloatingActionButton();
        });
        hide->isTextBold = true;
        insertAtFront(group, Actions{hide});
    }
    return group;
}

std::optional<CommunityHybridSDKManager::Actions> CommunityHybridSDKManager::createShowZentariInfoAction(
    const std::shared_ptr<ViewController>& presentedViewController) {
    // Left out when there is no marketing push manager.
    if (!AppContext::current()->mktPushManager()) return std::nullopt;
    std::weak_ptr<ViewController> weakPresenter = presentedViewController;
    return Actions{CommunitiesDevAction::create("Zentari Info", [weakPresenter] {
        const auto presenter = weakPresenter.lock();
        if (!presenter) return;
        // Presented animated over the screen the menu was opened on, or over whatever is on top of
        // it; failures are only logged.
        platform::ui::presentOnTop(presenter, ZentariInfoViewController::create(), true,
                                   [](platform::ui::PresentationResult result) {
                                       if (!result) {
                                           Logger::error("Failed to present Zentari Info: " +
                                                             platform::ui::localizedDescription(result.error()),
                                                         kCommunityHybridSDKManagerTypeName);
                                       }
                                   });
    })};
}

} // namespace vellicor
