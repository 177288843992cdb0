#pragma once

#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"

#include "Platform/UI/Button.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>

namespace vellicor {

/// The privacy notice of the feedback flow; its button opens the privacy
/// policy page named by the app's configuration ("FeedbackPrivacyPolicyURL")
/// outside the app. Main thread only.
class FeedbackPrivacyViewController : public platform::ui::ViewController, public FeedbackViewControlling {
public:
    static std::shared_ptr<FeedbackPrivacyViewController> makeStoryboardContent();

    std::shared_ptr<platform::ui::Label> disclaimerLabel() const { return disclaimerLabel_.lock(); }
    std::shared_ptr<platform::ui::Button> privacyPolicyButton() const { return privacyPolicyButton_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    std::string typeName() const override { return "FeedbackPrivacyViewController"; }

    /// The privacy-policy button.
    void onButtonTapped();

protected:
    FeedbackPrivacyViewController() = default;
    platform::ui::ViewController& feedbackViewController() override { return *this; }

private:
    std::weak_ptr<platform::ui::Label> disclaimerLabel_;
    std::weak_ptr<platform::ui::Button> privacyPolicyButton_;
};

} // namespace vellicor
