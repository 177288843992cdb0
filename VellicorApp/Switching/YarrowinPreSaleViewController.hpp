#pragma once

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Interface/ParallaxHeaderView.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/QRCodeScannerViewController.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Url.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/StackView.hpp"
#include "Platform/UI/TextField.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vellicor {

/// The preview edition's site form: the community's start-page address
/// (typed, or read from a code by the scanner screen), the "/s/" and Plexa
/// switches, a help link, Continue and Cancel. Continue checks the address,
/// makes a site of it and probes it with one HEAD request; only an answer of
/// exactly 200 commits the site (loadCommunity), which closes the form
/// once the site is stored. Failures show in red under the field and stay
/// until the form closes; a site the device cannot keep is told in an alert
/// (tellNotKept), and the form stays for another try.
///
/// The form reports one outcome per presentation: once it has committed a
/// site or been cancelled, later probe answers and taps are ignored. Each
/// Continue that passes the checks sends its own probe. Made by the
/// storyboard "YarrowinCommunityList". Main thread only; the probe's answer
/// comes back to the main queue and finds a closed form gone.
class YarrowinPreSaleViewController : public platform::ui::ViewController,
                                      public CommunitySwitchViewControlling,
                                      public QRCodeScannerViewControllerDelegate,
                                      public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kStoryboardName = "YarrowinCommunityList";
    static constexpr const char* kIdentifier = "YarrowinPreSaleViewController";
    /// The segue of the scan button to the scanner screen.
    static constexpr const char* kQRCodeScanSegue = "QRCodeScanSegue";
    /// The tag of the start-page field, which the field's handlers test.
    static constexpr int kStartPageFieldTag = 1;
    /// The probe's time-out, in seconds.
    static constexpr double kProbeTimeout = 3.0;
    /// The configuration key of the help page about site addresses.
    static constexpr const char* kHelpURLKey = "CommunityAddressHelpURL";

    static std::shared_ptr<YarrowinPreSaleViewController> makeStoryboardContent();
    ~YarrowinPreSaleViewController() override;

    // CommunitySwitchViewControlling
    std::shared_ptr<CommunitySwitchViewControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CommunitySwitchViewControllerDelegate>& delegate) override {
        delegate_ = delegate;
    }
    const CommunityConfigFilePersistentStore& persistentStore() const override { return persistentStore_; }
    std::shared_ptr<CommunityConfigModel> currentCommunity() const override { return currentCommunity_; }
    platform::ui::ViewController& switchViewController() override { return *this; }

    // Outlets (connected as the view loads).
    std::shared_ptr<ParallaxHeaderView> headerView() const { return headerView_.lock(); }
    std::shared_ptr<platform::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    std::shared_ptr<platform::ui::StackView> communityURLStackView() const { return communityURLStackView_.lock(); }
    std::shared_ptr<platform::ui::Label> unauthenticatedStartPageLabel() const {
        return unauthenticatedStartPageLabel_.lock();
    }
    std::shared_ptr<platform::ui::TextField> unauthenticatedStartPageTextField() const {
        return unauthenticatedStartPageTextField_.lock();
    }
    std::shared_ptr<platform::ui::Label> unauthenticatedStartPageErrorMessage() const {
        return unauthenticatedStartPageErrorMessage_.lock();
    }
    std::shared_ptr<platform::ui::Button> continueButton() const { return continueButton_.lock(); }
    std::shared_ptr<platform::ui::BarButtonItem> cancelButton() const { return cancelButton_.lock(); }
    std::shared_ptr<platform::ui::Label> infoLabel() const { return infoLabel_.lock(); }
    std::shared_ptr<platform::ui::Label> infoDetailLabel() const { return infoDetailLabel_.lock(); }
    std::shared_ptr<platform::ui::Button> qrCodeScanButton() const { return qrCodeScanButton_.lock(); }
    std::shared_ptr<platform::ui::Button> isSlashSToggleButton() const { return isSlashSToggleButton_.lock(); }
    std::shared_ptr<platform::ui::Label> isSlashSToggleLabel() const { return isSlashSToggleLabel_.lock(); }
    std::shared_ptr<platform::ui::Button> isPlexaToggleButton() const { return isPlexaToggleButton_.lock(); }
    std::shared_ptr<platform::ui::Label> isPlexaToggleLabel() const { return isPlexaToggleLabel_.lock(); }
    std::shared_ptr<platform::ui::Button> aboutURLInfoButton() const { return aboutURLInfoButton_.lock(); }
    /// The root view's tap recognizer that ends editing.
    std::shared_ptr<platform::ui::TapGestureRecognizer> dismissKeyboardRecognizer() const {
        return dismissKeyboardRecognizer_.lock();
    }

    void loadView() override;
    void viewDidLoad() override;
    /// Ends the app's cold-start marker each time the form shows.
    void viewDidAppear(bool animated) override;
    /// Makes the form the scanner screen's delegate.
    void prepare(platform::ui::StoryboardSegue& segue, const nlohmann::json& sender) override;

    // Actions.
    /// Continue.
    void done();
    /// Cancel: closes the form and tells the delegate.
    void onDismiss();
    void slashSToggleButtonTapped();
    void plexaButtonTapped();
    void aboutURLInfoButtonTapped();
    void dismissKeyboard();
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);

    /// Validates, builds, probes and commits.
    void loadSavedCommunity();
    /// One HEAD request to `url`; `onSuccess` runs on the main queue when it
    /// answers 200 while the form is still open and undecided.
    void validateConnectivity(const platform::Url& url, std::function<void()> onSuccess);
    /// The error display: the field's title, the message and the field's border turn red.
    void showAlert(const std::string& message);
    /// The refusal text for an address that makes no site, by the "/s/" switch.
    std::string invalidURLErrorMessage() const;

    // Text field delegate.
    void textFieldDidBeginEditing(platform::ui::TextField& textField);
    void textFieldDidChangeSelection(platform::ui::TextField& textField);
    void textFieldDidEndEditing(platform::ui::TextField& textField);
    bool textFieldShouldReturn(platform::ui::TextField& textField);
    /// Gesture filter: a touch on a button does not end editing.
    bool gestureRecognizerShouldReceive(const std::shared_ptr<platform::ui::View>& touchedView) const;

    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

    void qrCodeScannerDidFailToScan(QRCodeScannerViewController& viewController,
                                    const std::optional<platform::Error>& error) override;
    void qrCodeScannerDidFinishScanningWithCode(QRCodeScannerViewController& viewController,
                                                const std::string& value) override;

    std::string typeName() const override { return "YarrowinPreSaleViewController"; }

protected:
    YarrowinPreSaleViewController() = default;

private:
    std::shared_ptr<YarrowinPreSaleViewController> self();
    /// Builds the scene's views; connectOutlets() then sets each one up.
    void connectOutlets();
    /// The start-page field's text through validatedURL, written back.
    void normaliseStartPage();
    /// The QR button hides while the field has text.
    void updateScanButtonVisibility(const platform::ui::TextField& textField);

    std::weak_ptr<CommunitySwitchViewControllerDelegate> delegate_;
    CommunityConfigFilePersistentStore persistentStore_;
    std::shared_ptr<CommunityConfigModel> currentCommunity_;
    /// Set once the form has committed a site or been cancelled.
    bool outcomeReported_ = false;
    /// The centre the keyboard observers were added to (the context's at view loading).
    std::weak_ptr<platform::NotificationCenter> keyboardCenter_;

    std::weak_ptr<ParallaxHeaderView> headerView_;
    std::weak_ptr<platform::ui::ScrollView> scrollView_;
    std::weak_ptr<platform::ui::StackView> communityURLStackView_;
    std::weak_ptr<platform::ui::Label> unauthenticatedStartPageLabel_;
    std::weak_ptr<platform::ui::TextField> unauthenticatedStartPageTextField_;
    std::weak_ptr<platform::ui::Label> unauthenticatedStartPageErrorMessage_;
    std::weak_ptr<platform::ui::Button> continueButton_;
    std::weak_ptr<platform::ui::BarButtonItem> cancelButton_;
    std::weak_ptr<platform::ui::Label> infoLabel_;
    std::weak_ptr<platform::ui::Label> infoDetailLabel_;
    std::weak_ptr<platform::ui::Button> qrCodeScanButton_;
    std::weak_ptr<platform::ui::Button> isSlashSToggleButton_;
    std::weak_ptr<platform::ui::Label> isSlashSToggleLabel_;
    std::weak_ptr<platform::ui::Button> isPlexaToggleButton_;
    std::weak_ptr<platform::ui::Label> isPlexaToggleLabel_;
    std::weak_ptr<platform::ui::Button> aboutURLInfoButton_;
    std::weak_ptr<platform::ui::TapGestureRecognizer> dismissKeyboardRecognizer_;
};

/// The type's site form: a new "YarrowinPreSaleViewController" of the
/// storyboard "YarrowinCommunityList"; a storyboard that makes another kind
/// of controller stops the app.
std::shared_ptr<YarrowinPreSaleViewController> viewController(YarrowinAppType type);

} // namespace vellicor
