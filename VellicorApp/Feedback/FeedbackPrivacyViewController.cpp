/*
 * Builds the feedback privacy screen in code. loadView creates the views and keeps weak references
 * to the label and button, and viewDidLoad fills in their localised texts. A tap on the button
 * reads the policy address from the main bundle's info dictionary and asks the application to open
 * it. The view hierarchy owns the subviews; the controller only reaches them through its weak
 * pointers.
 */
#include "VellicorApp/Feedback/FeedbackPrivacyViewController.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Url.hpp"
#include "Platform/UI/Application.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {
constexpr const char* kPrivacyPolicyKey = "FeedbackPrivacyPolicyURL";
} // namespace

std::shared_ptr<FeedbackPrivacyViewController> FeedbackPrivacyViewController::makeStoryboardContent() {
    return makeController<FeedbackPrivacyViewController>();
}

void FeedbackPrivacyViewController::loadView() {
    auto root = View::create(Rect{{0, 0}, kScreenSize});
    root->accessibilityIdentifier = "Feedback.privacy";
    root->backgroundColor = Color::systemBackground();
    // The label spans the screen width less 16 points on each side. numberOfLines 0 lets the
    // disclaimer wrap onto as many lines as its 400-point height holds.
    auto label = Label::create({}, Rect{{16, 120}, {kScreenSize.width - 32, 400}});
    label->numberOfLines = 0;
    auto button = Button::create(Button::ButtonType::system, Rect{{16, 540}, {kScreenSize.width - 32, 44}});
    button->accessibilityIdentifier = "Feedback.privacyPolicy";
    // The button's action captures only a weak reference, so the button does not keep its
    // controller alive. A tap after the controller is gone does nothing.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    button->addAction(ControlEvent::touchUpInside, [weakSelf] {
        if (auto self = std::static_pointer_cast<FeedbackPrivacyViewController>(weakSelf.lock())) self->onButtonTapped();
    });
    root->addSubview(label);
    root->addSubview(button);
    disclaimerLabel_ = label;
    privacyPolicyButton_ = button;
    setView(root);
}

void FeedbackPrivacyViewController::viewDidLoad() {
    setNavbarTitle(localized("PRIVACY_TITLE", "Title of the feedback privacy screen"));
    // The accessors lock weak references, so a view that is gone is skipped rather than
    // dereferenced.
    if (auto label = disclaimerLabel()) label->text = localized("DISCLAIMER", "Feedback privacy disclaimer");
    if (auto button = privacyPolicyButton()) {
        button->setTitle(localized("PRIVACY_POLICY", "Privacy policy button"), ControlState::normal);
    }
}

void FeedbackPrivacyViewController::onButtonTapped() {
    const auto value = AppContext::current()->mainBundle->objectForInfoDictionaryKey(kPrivacyPolicyKey);
    // Only a string entry that parses as a URL is used. A missing key, a non-string value and
    // unparseable text all take the error branch below.
    const auto url = value && value->is_string() ? platform::Url::parse(value->get<std::string>()) : std::nullopt;
    if (!url) {
        Logger::error("No FeedbackPrivacyPolicyURL found in Info.plist!", "FeedbackPrivacyViewController");
        // Nothing opens and the user sees no message; only the log records the failure.
        return;
    }
    Application::shared().open(*url);
}

} // namespace vellicor
