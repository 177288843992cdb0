/*
 * Builds the native tab bar from the tab-bar model. generateCommunityViewControllers makes one
 * community screen per model tab, generateTabControllers adds the service-provider app list tab
 * and sets the SDK manager's identity-provider switch, and tabBarController puts the start-up
 * screen in the first slot, colours the bar, styles the More tab and logs a marker. Nothing is
 * cached between calls, so each call repeats every step, including the switch and the marker. The
 * start-up screen is held by reference and must outlive the factory's use.
 */
#include "VellicorApp/Interface/NavigationFactory.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/MultiSSOInfoStore.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerManaging.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"
#include "VellicorApp/Interface/CommunityTabBarController.hpp"
#include "VellicorApp/Interface/CommunityTabScreens.hpp"
#include "VellicorApp/Interface/ImageResizing.hpp"

#include "Platform/UI/TableView.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

/// Tab images are scaled to fit inside this box, aspect ratio kept.
constexpr Size kTabIconSize{30, 30};

// Turns an optional colour into title attributes that set only the foreground colour. With no
// colour it gives none, so the model passes nothing for that control state.
std::optional<BarButtonItem::TitleTextAttributes> foreground(const std::optional<Color>& color) {
    if (!color) return std::nullopt;
    return BarButtonItem::TitleTextAttributes{.font = std::nullopt, .foregroundColor = *color};
}

} // namespace

NavigationFactory::NavigationFactory(CommunityViewControllable& defaultViewController, TabBarModel tabBarModel)
    : defaultViewController_(defaultViewController), tabBarModel_(std::move(tabBarModel)) {}

std::shared_ptr<TabBarController> NavigationFactory::tabBarController() const {
    auto tabBarController = CommunityTabBarController::create();
    auto controllers = generateTabControllers();
    // An empty list means neither a model tab nor an app tab was built. Returning here leaves the
    // start-up screen's tab item untouched.
    if (controllers.empty()) return nullptr;

    // The start-up screen keeps its page, title and bar buttons; it takes only
    // the first tab's item. The controller made for that tab goes.
    auto& first = defaultViewController_.viewController();
    // Order matters here. The item is read from the generated controller before its slot is
    // overwritten, and the generated screen is then dropped along with its configuration.
    first.setTabBarItem(controllers.front()->tabBarItem());
    controllers.front() = first.shared_from_this();

    const auto& metadata = tabBarModel_.metadata;
    auto bar = tabBarController->tabBar();
    // The model's bar tint colour is used for both the background and the bar tint.
    bar->backgroundColor = metadata.barTintColor;
    bar->barTintColor = metadata.barTintColor;
    bar->tintColor = metadata.iconTintColor;
    bar->unselectedItemTintColor = metadata.iconTintColorUnselected;
    bar->isTranslucent = metadata.barTransparency;

    // Counted before the move, because setViewControllers takes the vector. The count includes the
    // service-provider tab when there is one.
    const auto tabCount = controllers.size();
    tabBarController->setViewControllers(std::move(controllers));
    // The user cannot rearrange the tabs from the More screen.
    tabBarController->customizableViewControllers.reset();
    configureMoreTabNavigation(*tabBarController->moreNavigationController());

    AppContext::current()->korvaMarkerCenter->logInteraction(
        KORVAMarkerName::nativeTabNavigation,
        platform::Json{{"tabCount", tabCount},
                       {"tabBarColorSpecified", metadata.barTintColor.has_value()},
                       {"tabFontColorSpecified", metadata.textColor.has_value()},
                       {"tabChangedSinceLastSession", tabBarModel_.changedSinceLastSession}});
    return tabBarController;
}

std::vector<std::shared_ptr<ViewController>> NavigationFactory::generateTabControllers() const {
    auto controllers = generateCommunityViewControllers();
    const auto apps = MultiSSOInfoStore().serviceProviderAppInfo();
    // Set on every build: the app acts as identity provider exactly while
    // its configuration names apps to sign in to.
    AppContext::current()->veltraneSDKManager->setIsIdentityProvider(!apps.empty());
    // Without apps the list holds only the community screens, and it may be empty.
    if (apps.empty()) return controllers;
    // Always the last tab.
    controllers.push_back(makeServiceProviderAppListTab(apps));
    return controllers;
}

std::shared_ptr<platform::ui::ViewController> NavigationFactory::makeServiceProviderAppListTab(
    const std::vector<ServiceProviderAppInfo>& apps) {
    // Delegates to the ServiceProviderAppListTabMaking that the app's assembly has installed.
    return ServiceProviderAppListTabMaking::installed()->makeTab(apps);
}

std::vector<std::shared_ptr<ViewController>> NavigationFactory::generateCommunityViewControllers() const {
    const auto context = AppContext::current();
    const auto& metadata = tabBarModel_.metadata;
    std::vector<std::shared_ptr<ViewController>> screens;
    for (const auto& tab : tabBarModel_.tabs) {
        // A new configuration for each tab: each screen keeps its own start page.
        auto config = appConfig(context->appMode());
        // A tab is skipped when there is no configuration for the current app mode, so the bar can
        // have fewer tabs than the model.
        if (!config) continue;
        // Both start pages get the tab's URL, so the screen opens the same page whether or not the
        // user is signed in.
        config->setUnauthenticatedStartPage(tab.targetURL.absoluteString());
        config->setStartPage(tab.targetURL.absoluteString());

        auto screen = makeCommunityTabScreen(std::move(config));
        screen->title = tab.name;
        auto& leftItems = screen->navigationItem().leftBarButtonItems;
        // Only the first left button is tinted. With no bar colour or no left buttons, nothing
        // changes.
        if (const auto navBarColor = context->navBarTrueColor(); navBarColor && !leftItems.empty()) {
            leftItems.front()->tintColor = contrastColor(*navBarColor);
        }

        // A failed or absent icon leaves the item without an image; the tab is still built.
        const auto icon = loadTabBarIcon(tab.icon ? std::optional(tab.icon->payload) : std::nullopt);
        // For example, a 60×40 image fits the 30×30 box as 30×20.
        auto item = TabBarItem::create(tab.name, icon ? resize(*icon, kTabIconSize) : nullptr);
        item->setTitleTextAttributes(foreground(metadata.textColorUnselected), ControlState::normal);
        item->setTitleTextAttributes(foreground(metadata.textColor), ControlState::selected);
        screen->setTabBarItem(std::move(item));
        screens.push_back(std::move(screen));
    }
    return screens;
}

void NavigationFactory::configureMoreTabNavigation(NavigationController& navigationController) const {
    if (const auto navBarColor = AppContext::current()->navBarTrueColor()) {
        auto bar = navigationController.navigationBar();
        bar->barTintColor = *navBarColor;
        // The title takes the colour contrastColor gives for the bar, the same rule used for the
        // community screens' left button.
        bar->titleTextAttributes = TitleTextAttributes{.font = std::nullopt, .foregroundColor = contrastColor(*navBarColor)};
    }
    // The system list of the tabs that do not fit in the bar.
    if (auto top = navigationController.topViewController()) {
        // The tint applies only when the top view is itself a table. Without a model colour, the
        // tint falls back to system gray.
        if (auto table = std::dynamic_pointer_cast<TableView>(top->view())) {
            table->tintColor = tabBarModel_.metadata.iconTintColorUnselected.value_or(Color::systemGray());
        }
    }
}

} // namespace vellicor
