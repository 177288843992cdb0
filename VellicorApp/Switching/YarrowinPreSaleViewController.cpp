/*
 * Runs the preview edition's site form. viewDidLoad fills the form from the stored community and
 * wires the keyboard observers and a tap that ends editing. Continue (done) leads to
 * loadSavedCommunity, which checks the text and builds a CommunityConfigModel. It then has
 * validateConnectivity send one HEAD probe; the answer, handled on the main queue, either commits
 * through loadCommunity or shows an error through showAlert. Cancel leads to onDismiss. Probe
 * answers, Continue and Cancel all check outcomeReported_, so once the form has decided it ignores
 * the rest. The field handlers hide the scan button while the field has text and normalise the
 * address when editing ends.
 */
#include "VellicorApp/Switching/YarrowinPreSaleViewController.hpp"

#include "VellicorApp/Community/HTTPClient.hpp"
#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ColdStartMarking.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"

namespace vellicor {

using namespace platform::ui;

namespace {

constexpr const char* kYarrowinPreSaleViewControllerLogType = "YarrowinPreSaleViewController";

/// The failure text for an HTTP status: the localized format with its one
/// integer argument ("%d") replaced by the status. The format comes from the
/// localization files, so it is never handed to printf.
std::string requestFailedMessage(int statusCode) {
    auto format = localized("COMMUNITY_REQUEST_FAILED_ERROR_CODE",
                            "Error shown when the community address answers with another status than 200.");
    const auto position = format.find("%d");
    // With a format such as "Failed (%d)" and status 404 the result is "Failed (404)". A
    // translation that lacks "%d" keeps its text and gets " (404)" appended. Only the first "%d"
    // is replaced.
    if (position == std::string::npos) return format + " (" + std::to_string(statusCode) + ")";
    return format.replace(position, 2, std::to_string(statusCode));
}

/// The address typed or scanned, as it stands but for blanks around it and
/// its scheme (validatedURL); a blank field is no text (not "https://").
std::optional<platform::Url> enteredAddress(const std::string& text) {
    // The trimmed text is used only to test for blankness. validatedURL receives the untrimmed
    // text and may itself return no address.
    return platform::trimmingWhitespace(text).empty() ? std::nullopt : validatedURL(text);
}

} // namespace

std::shared_ptr<YarrowinPreSaleViewController> viewController(YarrowinAppType /*type*/) {
    // The form is made through the registered storyboard, so it comes from the factory set up in
    // registerSwitchingResources. The cast fails when that identifier yields another controller
    // type.
    auto controller = std::dynamic_pointer_cast<YarrowinPreSaleViewController>(
        Storyboard::named(YarrowinPreSaleViewController::kStoryboardName)
            ->instantiateViewController(YarrowinPreSaleViewController::kIdentifier));
    if (!controller) platform::fatalError("Storyboard is not configured properly!");
    return controller;
}

std::shared_ptr<YarrowinPreSaleViewController> YarrowinPreSaleViewController::makeStoryboardContent() {
    return makeController<YarrowinPreSaleViewController>();
}

YarrowinPreSaleViewController::~YarrowinPreSaleViewController() {
    // The centre was recorded in viewDidLoad and is held weakly. Observers are therefore removed
    // from the centre they were added to, even if the context's centre has changed since. A form
    // whose view never loaded, or whose centre is gone, removes nothing.
    if (const auto center = keyboardCenter_.lock()) center->removeObservers(this);
}

std::shared_ptr<YarrowinPreSaleViewController> YarrowinPreSaleViewController::self() {
    // shared_from_this works only while the form is already owned by a shared_ptr.
    return std::static_pointer_cast<YarrowinPreSaleViewController>(shared_from_this());
}

// Appearance ------------------------------------------------------------------

void YarrowinPreSaleViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // With the form as scroll delegate, scrollViewDidScroll can move the header.
    scrollView()->setDelegate(self());
    // A stored community fills the field and both switches, so the form opens on the current site.
    // Without one, the field stays empty.
    currentCommunity_ = persistentStore_.getSelectedCommunity();
    if (currentCommunity_) {
        unauthenticatedStartPageTextField()->text = currentCommunity_->unauthenticatedStartPage.get().absoluteString();
        isSlashSToggleButton()->isSelected = currentCommunity_->isSlashSCommunity;
        isPlexaToggleButton()->isSelected = currentCommunity_->isPlexaCommunity;
    }
    // Without a first community there is nothing to go back to: no bar, no Cancel.
    if (const auto navigation = navigationController()) navigation->setNavigationBarHidden(!currentCommunity_, true);

    const auto center = AppContext::current()->notificationCenter;
    // Remembered so the destructor removes the observers from this same centre.
    keyboardCenter_ = center;
    center->addObserver<YarrowinPreSaleViewController>(
        self(), kKeyboardWillShowNotification, nullptr,
        [](YarrowinPreSaleViewController& form, const platform::Notification& note) { form.keyboardWillShow(note); });
    center->addObserver<YarrowinPreSaleViewController>(
        self(), kKeyboardWillHideNotification, nullptr,
        [](YarrowinPreSaleViewController& form, const platform::Notification& note) { form.keyboardWillHide(note); });

    // The recognizer's closures capture the form weakly, so the recognizer does not keep the form
    // alive.
    std::weak_ptr<YarrowinPreSaleViewController> weakSelf = self();
    auto tap = TapGestureRecognizer::create([weakSelf](GestureRecognizer&) {
        if (const auto strong = weakSelf.lock()) strong->dismissKeyboard();
    });
    // Touches still reach the views under the recognizer, so a tap on a field or a switch works
    // while the keyboard is up.
    tap->cancelsTouchesInView = false;
    // Returns false for a button, and when the form is gone, so a button tap does not end editing
    // first.
    tap->shouldReceiveTouch = [weakSelf](GestureRecognizer&, const std::shared_ptr<View>& touched) {
        const auto strong = weakSelf.lock();
        return strong && strong->gestureRecognizerShouldReceive(touched);
    };
    view()->addGestureRecognizer(tap);
    // The form keeps only a weak reference to the recognizer it added.
    dismissKeyboardRecognizer_ = tap;
}

void YarrowinPreSaleViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    endApplicationColdStartMarker(false);
}

void YarrowinPreSaleViewController::prepare(StoryboardSegue& segue, const nlohmann::json& /*sender*/) {
    // Only a scanner destination is touched; any other segue is left alone. The scanned code then
    // comes back through qrCodeScannerDidFinishScanningWithCode.
    if (const auto scanner = std::dynamic_pointer_cast<QRCodeScannerViewController>(segue.destination())) {
        scanner->setDelegate(self());
    }
}

// Actions ---------------------------------------------------------------------

void YarrowinPreSaleViewController::done() { loadSavedCommunity(); }

void YarrowinPreSaleViewController::onDismiss() {
    // One outcome per presentation: a site committed, or one cancel.
    if (outcomeReported_) return;
    // Set before dismissing, so a second Cancel, a Continue or a late probe answer does nothing.
    outcomeReported_ = true;
    // Keeps the form alive through dismiss(), which may drop another owner's reference, so the
    // delegate still gets a live *this.
    const auto keep = self();
    dismiss(true);
    // The delegate is held weakly; if it is gone, no one is told.
    if (const auto presenter = delegate()) presenter->didDismissWithCancel(*this);
}

void YarrowinPreSaleViewController::slashSToggleButtonTapped() {
    // The selected state is the switch value. It swaps the check-box image, and it is read on
    // Continue and by invalidURLErrorMessage.
    isSlashSToggleButton()->isSelected = !isSlashSToggleButton()->isSelected;
}

void YarrowinPreSaleViewController::plexaButtonTapped() {
    isPlexaToggleButton()->isSelected = !isPlexaToggleButton()->isSelected;
}

void YarrowinPreSaleViewController::aboutURLInfoButtonTapped() {
    // The help address comes from the bundle's configuration under kHelpURLKey. A missing key, a
    // non-string value, an unparsable string or any scheme other than https is logged, and nothing
    // opens.
    const auto value = AppContext::current()->mainBundle->objectForInfoDictionaryKey(kHelpURLKey);
    const auto address = value && value->is_string() ? platform::Url::parse(value->get<std::string>()) : std::nullopt;
    if (!address || address->scheme() != "https") {
        Logger::error(std::string("No help page address in the configuration (") + kHelpURLKey + ").", kYarrowinPreSaleViewControllerLogType);
        return;
    }
    Application::shared().open(*address);
}

void YarrowinPreSaleViewController::dismissKeyboard() { view()->endEditing(true); }

void YarrowinPreSaleViewController::keyboardWillShow(const platform::Notification& notification) {
    const auto frame = notification.userInfo.find(kKeyboardFrameEndUserInfoKey);
    // The end frame must be an object with a numeric "height"; any other shape leaves the insets
    // untouched.
    if (frame == notification.userInfo.end() || !frame->is_object() || !frame->contains("height") ||
        !(*frame)["height"].is_number()) {
        return;
    }
    const double height = (*frame)["height"].get<double>();
    const auto scroll = scrollView();
    // With a keyboard 300 points tall, both bottom insets become 300, so content can scroll clear
    // of it.
    scroll->contentInset = EdgeInsets{0, 0, height, 0};
    scroll->scrollIndicatorInsets = EdgeInsets{0, 0, height, 0};
    const auto button = continueButton();
    // Continue's origin is converted from its superview's coordinates into the scroll view's
    // before it is scrolled into view.
    scroll->scrollRectToVisible(Rect{button->superview()->convert(button->frame.origin, scroll.get()), button->frame.size},
                                true);
}

void YarrowinPreSaleViewController::keyboardWillHide(const platform::Notification& /*notification*/) {
    const auto scroll = scrollView();
    // Both insets go back to zero, whatever the notification carries.
    scroll->contentInset = EdgeInsets{};
    scroll->scrollIndicatorInsets = EdgeInsets{};
}

// Continue --------------------------------------------------------------------

void YarrowinPreSaleViewController::loadSavedCommunity() {
    // A form that has committed a site or been cancelled ignores further Continue taps.
    if (outcomeReported_) return;
    const auto& text = unauthenticatedStartPageTextField()->text;
    // A blank field is no text.
    const auto address = enteredAddress(text);
    if (!address) {
        showAlert(localized("REQUIRED_FIELD", "Error shown when the community address is missing."));
        return;
    }
    // The site is judged on the address as typed or scanned, as the add-site
    // form's is: anything but a host, a port and a path refuses it before
    // anything is probed, stored or logged.
    const auto model = CommunityConfigModel::create(std::nullopt, *address, std::nullopt,
                                                    isSlashSToggleButton()->isSelected,
                                                    isPlexaToggleButton()->isSelected);
    // A null model means the address makes no site. The refusal text follows the "/s/" switch.
    if (!model) {
        showAlert(invalidURLErrorMessage());
        return;
    }
    std::weak_ptr<YarrowinPreSaleViewController> weakSelf = self();
    // The model is captured here, so the commit uses the switches as they stood at this tap, not
    // at the answer.
    validateConnectivity(model->unauthenticatedStartPage, [weakSelf, model] {
        const auto strong = weakSelf.lock();
        // Checked again in case an earlier probe, or Cancel, decided the form while this probe was
        // out.
        if (!strong || strong->outcomeReported_) return;
        // Marked before loadCommunity so nothing re-enters while the site is committed. The mark
        // is cleared only when the store could not keep the site.
        strong->outcomeReported_ = true;
        if (auto kept = strong->loadCommunity(model); !kept) {
            // Not kept (the store logged why): the form stays, to try again or cancel.
            strong->outcomeReported_ = false;
            // This failure goes to an alert, not to the red line under the field, and the entered
            // address stays.
            tellNotKept(UserWrite::chosenSite, kept.error(), strong);
        }
    });
}

void YarrowinPreSaleViewController::validateConnectivity(const platform::Url& url, std::function<void()> onSuccess) {
    std::weak_ptr<YarrowinPreSaleViewController> weakSelf = self();
    // Sends a HEAD request with the kProbeTimeout limit of 3 seconds. The body is ignored; only
    // the status or the error counts.
    HTTPClient().send(url, "HEAD", kProbeTimeout,
                      [weakSelf, onSuccess = std::move(onSuccess)](std::optional<platform::Data> /*data*/,
                                                                   std::optional<platform::HttpResponse> response,
                                                                   std::optional<platform::Error> error) {
                          // Answers are handled on the main queue, where outcomeReported_ is read
                          // and written. A form already released skips that hop.
                          if (weakSelf.expired()) return;
                          platform::MainQueue::async([weakSelf, onSuccess, response = std::move(response),
                                                      error = std::move(error)] {
                              const auto strong = weakSelf.lock();
                              // A form that was closed or has decided takes no more answers.
                              if (!strong || strong->outcomeReported_) return;
                              // A response wins over an error. Only status 200 succeeds; 204 or
                              // 301 shows the failure text with that number. With no response, the
                              // error's description is shown; with neither, the invalid-address
                              // text.
                              if (response) {
                                  if (response->statusCode() == 200) {
                                      if (onSuccess) onSuccess();
                                  } else {
                                      strong->showAlert(requestFailedMessage(response->statusCode()));
                                  }
                              } else if (error) {
                                  strong->showAlert(error->localizedDescription());
                              } else {
                                  strong->showAlert(strong->invalidURLErrorMessage());
                              }
                          });
                      });
}

void YarrowinPreSaleViewController::showAlert(const std::string& message) {
    const auto red = Color::systemRed();
    unauthenticatedStartPageLabel()->textColor = red;
    const auto error = unauthenticatedStartPageErrorMessage();
    // Each failure overwrites the previous message; this method is the only place the error line's
    // text is set.
    error->text = message;
    error->textColor = red;
    auto& layer = unauthenticatedStartPageTextField()->layer();
    layer.borderColor = red;
    layer.borderWidth = 1.0;
}

std::string YarrowinPreSaleViewController::invalidURLErrorMessage() const {
    // Reads the switch as it is now. For a late probe answer, that may differ from the value the
    // model was built with.
    return isSlashSToggleButton()->isSelected
               ? localized("INVALID_VALUE", "Error shown when a /s/ community address does not end in /s/.")
               : localized("INVALID_VALUE_WITHOUT_S_SUFFIX", "Error shown when a community address ends in /s/.");
}

// Field, gestures, scrolling and the scanner ------------------------------------

void YarrowinPreSaleViewController::normaliseStartPage() {
    const auto field = unauthenticatedStartPageTextField();
    const auto address = enteredAddress(field->text);
    // An address validatedURL refuses empties the field, so such text is cleared rather than kept
    // for editing. A good address is rewritten as its absoluteString.
    field->text = address ? address->absoluteString() : std::string();
}

void YarrowinPreSaleViewController::updateScanButtonVisibility(const TextField& textField) {
    // Only the field tagged kStartPageFieldTag in connectOutlets moves the scan button.
    if (textField.tag != kStartPageFieldTag) return;
    // Hidden while the field has any text, even blanks; shown again when it is empty.
    qrCodeScanButton()->isHidden = !textField.text.empty();
}

void YarrowinPreSaleViewController::textFieldDidBeginEditing(TextField& textField) {
    updateScanButtonVisibility(textField);
}

void YarrowinPreSaleViewController::textFieldDidChangeSelection(TextField& textField) {
    updateScanButtonVisibility(textField);
}

void YarrowinPreSaleViewController::textFieldDidEndEditing(TextField& textField) {
    if (textField.tag != kStartPageFieldTag) return;
    // The scan button comes back whatever the text, then the address is normalised.
    qrCodeScanButton()->isHidden = false;
    normaliseStartPage();
}

bool YarrowinPreSaleViewController::textFieldShouldReturn(TextField& textField) {
    // Return normalises only the start-page field, but it closes the keyboard for any field.
    if (textField.tag == kStartPageFieldTag) normaliseStartPage();
    textField.resignFirstResponder();
    return true;
}

bool YarrowinPreSaleViewController::gestureRecognizerShouldReceive(const std::shared_ptr<View>& touchedView) const {
    // Any Button subclass counts. A tap on any other view ends editing.
    return !std::dynamic_pointer_cast<Button>(touchedView);
}

void YarrowinPreSaleViewController::scrollViewDidScroll(ScrollView& scrollView) {
    // A header that is gone is skipped; otherwise it adjusts to the scroll view's offset.
    if (const auto header = headerView()) header->transform(scrollView);
}

void YarrowinPreSaleViewController::qrCodeScannerDidFailToScan(QRCodeScannerViewController& /*viewController*/,
                                                               const std::optional<platform::Error>& /*error*/) {
    // The scanner screen shows the failure itself.
}

void YarrowinPreSaleViewController::qrCodeScannerDidFinishScanningWithCode(
    QRCodeScannerViewController& /*viewController*/, const std::string& value) {
    // Verbatim: normalised only when editing ends, Return is pressed or on Continue.
    unauthenticatedStartPageTextField()->text = value;
}

} // namespace vellicor
