/*
 * Builds the tab that lists the service-provider apps. The controller hosts its root view's body,
 * takes a localized title and observes the view's model. The tab maker wraps a fresh model of the
 * given apps in that controller and gives it a login tab item.
 */
#include "VellicorApp/Switching/ServiceProviderAppListViewController.hpp"

#include "VellicorApp/Core/Localization.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/TabBarController.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kServiceProviderTabImage = "IDPLogin";
} // namespace

std::shared_ptr<ServiceProviderAppListViewController> ServiceProviderAppListViewController::create(
    ServiceProviderAppListView rootView) {
    // Construction goes through makeController because the constructor is protected.
    return makeController<ServiceProviderAppListViewController>(std::move(rootView));
}

std::shared_ptr<ServiceProviderAppListViewController> ServiceProviderAppListViewController::fromArchive() {
    platform::fatalError("init(coder:) has not been implemented");
}

ServiceProviderAppListViewController::ServiceProviderAppListViewController(ServiceProviderAppListView rootView)
    : HostingController([view = rootView] { return view.body(); }), rootView_(std::move(rootView)) {
    title = localized("SUPPORTED_APPS_TITLE", "Title of App List View");
    // A root view without a model is still hosted, but nothing is observed.
    if (rootView_.viewModel) observe(*rootView_.viewModel);
}

std::shared_ptr<ViewController> ServiceProviderAppListTabMaker::makeTab(
    const std::vector<ServiceProviderAppInfo>& apps) const {
    auto viewModel = ServiceProviderAppListViewModel::create(apps);
    auto tab = ServiceProviderAppListViewController::create(ServiceProviderAppListView{std::move(viewModel)});
    // The tab item pairs the localized login text with the image asset named by
    // kServiceProviderTabImage.
    tab->setTabBarItem(TabBarItem::create(localized("LOGIN_BUTTON", "login button text"),
                                          Image::named(kServiceProviderTabImage)));
    return tab;
}

} // namespace vellicor
