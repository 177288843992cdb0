/*
 * Supplies the tab bar's community screens. makeScreen defers to makeCommunityScreen. The other
 * methods act only on screens that dynamic_cast shows to be HybridViewControllers, and for the
 * credential work also WebViewOAuthRefreshable with a model. A refresh goes through the screen's
 * model. The later reload asks the screen which URL to report, hands that with the auth result to
 * the model, and loads the request the model returns in the screen's web view.
 */
#include "VellicorApp/Hybrid/HybridCommunityTabScreens.hpp"

#include "VellicorApp/Hybrid/CommunityScreenMaking.hpp"
#include "VellicorApp/Hybrid/HybridViewController.hpp"
#include "VellicorApp/Hybrid/HybridViewModel.hpp"
#include "VellicorApp/Hybrid/WebViewOAuthRefreshable.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/Web/WebView.hpp"

namespace vellicor {

namespace {

/// A screen whose session can be refreshed: a refreshable community screen
/// and the model it reloads through.
struct RefreshableTab {
    WebViewOAuthRefreshable* screen = nullptr;
    std::shared_ptr<HybridViewModel> model;
};

RefreshableTab refreshableTab(platform::ui::ViewController& tab) {
    auto* screen = dynamic_cast<WebViewOAuthRefreshable*>(&tab);
    auto* hybrid = dynamic_cast<HybridViewController*>(&tab);
    // Both casts must succeed on the same object and the model must exist; otherwise the empty
    // result, with its null screen, tells callers to do nothing.
    if (!screen || !hybrid || !hybrid->hybridViewModel()) return {};
    return {screen, hybrid->hybridViewModel()};
}

} // namespace

std::shared_ptr<platform::ui::ViewController> HybridCommunityTabScreens::makeScreen(
    std::shared_ptr<platform::veltrane::VQHybridViewConfig> config) const {
    return makeCommunityScreen(std::move(config));
}

void HybridCommunityTabScreens::showCloseButton(platform::ui::ViewController& screen) const {
    if (auto* hybrid = dynamic_cast<HybridViewController*>(&screen)) hybrid->dismissButton()->isHidden = false;
}

bool HybridCommunityTabScreens::refreshCredentials(platform::ui::ViewController& screen,
                                                   std::shared_ptr<platform::veltrane::VQOAuthCredentials> credentials,
                                                   platform::veltrane::VQAuthCompletion completion) const {
    const auto tab = refreshableTab(screen);
    // False tells the caller this screen cannot refresh; the completion is not called here.
    if (!tab.screen) return false;
    tab.model->refreshCredentials(std::move(credentials), std::move(completion));
    return true;
}

void HybridCommunityTabScreens::reloadWithRefreshedSession(platform::ui::ViewController& screen,
                                                           const std::optional<platform::Url>& pageURL,
                                                           const platform::veltrane::VQAuthResult& result) const {
    const auto tab = refreshableTab(screen);
    if (!tab.screen) return;
    // The screen picks the URL the model is told about; when it gives none, the model receives
    // nullopt.
    const auto url = tab.screen->responseURLForRefreshCredentials(pageURL);
    const auto [request, error] =
        tab.model->handleOAuthResults(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, result);
    auto webView = tab.screen->hybridAppWebView();
    // A failed result yields no request, so the current page stays as it is; the returned error is
    // not used here.
    if (request && webView) webView->load(*request);
}

} // namespace vellicor
