/*
 * Builds the lock screen's views in code and wires Retry, Log Out and the app's foreground and
 * background notifications to it, then shows failures on the panel. Every tap and foreground
 * return goes through retry() or logout(), which reach the delegate only while one is set, so a
 * lock already passed ignores them. The status bar follows the brightness of the app's navigation
 * bar colour.
 */
#include "VellicorApp/Shell/Biometrics/BiometricsValidationViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/ColorBrightness.hpp"

#include "Platform/SDKs/Veltrane/ColorAdditions.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Geometry.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kPanelShadowColor = "#9d9d9d";
} // namespace

std::shared_ptr<BiometricsValidationViewController> BiometricsValidationViewController::makeStoryboardContent() {
    return makeController<BiometricsValidationViewController>();
}

void BiometricsValidationViewController::loadView() {
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->backgroundColor = Color::systemBackground();
    auto panel = BiometricsValidationView::create();
    auto retry = Button::create(Button::ButtonType::system);
    retry->accessibilityIdentifier = "Biometrics.retry";
    root->addSubview(panel);
    root->addSubview(retry);

    // Actions capture the controller weakly, so the buttons the view holds do not keep their
    // controller alive.
    std::weak_ptr<BiometricsValidationViewController> weakSelf =
        std::static_pointer_cast<BiometricsValidationViewController>(shared_from_this());
    retry->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto self = weakSelf.lock()) self->retry();
    });
    // A panel without a Log Out button leaves only Retry wired.
    if (auto logoutButton = panel->logoutButton()) {
        logoutButton->addAction(ControlEvent::touchUpInside, [weakSelf] {
            if (auto self = weakSelf.lock()) self->logout();
        });
    }
    setView(root);
    // These fields are weak, so they expire once nothing else holds the panel or the button.
    validationView_ = panel;
    retryButton_ = retry;
}

void BiometricsValidationViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Observed on behalf of the screen: the centre stops calling once it is gone.
    const auto self = std::static_pointer_cast<BiometricsValidationViewController>(shared_from_this());
    const auto center = AppContext::current()->notificationCenter;
    // A trip to the background fades the panel, and each return to the foreground runs retry(),
    // which prompts again through the delegate.
    center->addObserver<BiometricsValidationViewController>(
        self, kApplicationWillEnterForegroundNotification, nullptr,
        [](BiometricsValidationViewController& screen, const platform::Notification&) {
            screen.applicationWillEnterForeground();
        });
    center->addObserver<BiometricsValidationViewController>(
        self, kApplicationDidEnterBackgroundNotification, nullptr,
        [](BiometricsValidationViewController& screen, const platform::Notification&) {
            screen.applicationDidEnterBackground();
        });
    if (auto panel = validationView()) panel->layer().shadowColor = platform::veltrane::colorFromHexValue(kPanelShadowColor);
    if (auto button = retryButton()) {
        // The localized title falls back to "Retry", and word wrapping lets a long translation
        // take more lines instead of being cut.
        button->setTitle(localized("RETRY_BUTTON_TITLE", "Retry"));
        if (auto label = button->titleLabel()) label->lineBreakMode = LineBreakMode::byWordWrapping;
    }
}

StatusBarStyle BiometricsValidationViewController::preferredStatusBarStyle() const {
    const auto color = AppContext::current()->navBarColor();
    // Without a navigation bar colour the system default is used; otherwise a bright bar gets dark
    // text and a dark bar gets light text.
    if (!color) return StatusBarStyle::defaultStyle;
    return isPerceivedBright(*color) ? StatusBarStyle::darkContent : StatusBarStyle::lightContent;
}

void BiometricsValidationViewController::retry() {
    if (auto delegate = delegate_.lock()) delegate->biometricsValidationShouldRevalidate(*this);
}

// Same as a Retry tap, delegate rule included.
void BiometricsValidationViewController::applicationWillEnterForeground() { retry(); }

void BiometricsValidationViewController::applicationDidEnterBackground() {
    if (auto panel = validationView()) panel->animate(true);
}

void BiometricsValidationViewController::logout() {
    // A lock screen already passed (fading out) asks nothing more.
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    // The delegate ends the validation and clears this screen's delegate before the dismissal, so
    // nothing asks again on the way out.
    delegate->biometricsValidationShouldLogUserOut(*this);
    dismiss(true);
}

void BiometricsValidationViewController::updateUI(const std::optional<std::string>& message) {
    auto panel = validationView();
    if (!panel) return;
    // Without a message, only the animation changes and the panel's error text is left as it was.
    panel->animate(false);
    if (message) panel->updateErrorMessage(*message);
}

} // namespace vellicor
