#include "VellicorApp/Hybrid/TarnixBridge.hpp"

#include "VellicorApp/Instrumentation/AnalyticsUser.hpp"

#include "TarnixKORVAInstrumentation/TarnixKORVALogger.hpp"

#include "Platform/SDKs/Tarnix/AppReviewService.hpp"
#include "Platform/SDKs/Tarnix/BarcodeScannerPlugin.hpp"
#include "Platform/SDKs/Tarnix/BridgeBuilder.hpp"
#include "Platform/SDKs/Tarnix/CalendarService.hpp"
#include "Platform/SDKs/Tarnix/ContactsService.hpp"
#include "Platform/SDKs/Tarnix/LocationService.hpp"
#include "Platform/System/CLLocationManager.hpp"

namespace vellicor {

namespace {

/// The plug-in logger of a community web view: each event goes to the
/// manager of the user signed in as it is recorded, whoever was signed in
/// when the screen was made.
class SignedInUserKORVALogger : public tarnix::TarnixKORVALogger {
public:
    static std::shared_ptr<SignedInUserKORVALogger> create() {
        return std::shared_ptr<SignedInUserKORVALogger>(new SignedInUserKORVALogger());
    }
    std::shared_ptr<AnalyticsManager> analyticsManager() const override { return TarnixBridge::analyticsManager(); }

private:
    SignedInUserKORVALogger() : TarnixKORVALogger(nullptr, tarnix::TarnixLogLevel::INFO) {}
};

} // namespace

std::shared_ptr<TarnixBridge::AnalyticsManager> TarnixBridge::analyticsManager() {
    using Manager = TarnixBridge::AnalyticsManager;
    if (const auto user = analyticsUser()) {
        // A user without ids has no manager of their own; their plug-in
        // events then go with the unauthenticated ones rather than nowhere.
        if (auto manager = Manager::sharedInstanceWithUser(user->accountIdentity())) return manager;
    }
    return Manager::sharedUnauthenticatedInstance();
}

void TarnixBridge::create(const std::shared_ptr<platform::web::WebView>& webView, Presenter presenter) const {
    using namespace platform::tarnixbridge;
    std::shared_ptr<tarnix::TarnixLogger> logger = SignedInUserKORVALogger::create();

    auto barcodeScanner = BarcodeScannerPlugin::create(presenter, logger);
    auto location = LocationService::create(logger, LocationServiceCore(platform::system::CLLocationManager::create()));
    auto calendar = CalendarService::create(logger);
    auto appReview = AppReviewService::create(logger);
    auto contacts = ContactsService::create(
        [presenter](const std::shared_ptr<platform::ui::ViewController>& screen, std::function<void(bool)> presented) {
            if (presenter) return presenter(screen, true, std::move(presented));
            presented(false);
        },
        logger);

    // The plug-ins reach the camera, contacts, calendar and location: the web
    // view's sender policy keeps every page but the community's away from them.
    BridgeBuilder::createBridge(webView, {barcodeScanner, location, contacts, calendar, appReview}, true);
}

} // namespace vellicor
