#pragma once

#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"
#include "VellicorApp/Feedback/MailViewPresenter.hpp"
#include "VellicorApp/Instrumentation/FeedbackPayload.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

/// The comment step's rows, by reuse identifier.
enum class FeedbackTextboxCellIdentifier { textView, contactMe, privacy };

std::string rawValue(FeedbackTextboxCellIdentifier identifier);

/// The comment step's three rows: comment, contact me, privacy.
class FeedbackTextboxDataSource : public platform::ui::TableViewDataSource {
public:
    /// The reuse identifiers, in row order.
    const std::vector<std::string>& feedbackCellsIdentifiers();

    int numberOfRows(platform::ui::TableView& tableView, int section) override;
    /// A row whose cell cannot be made is a fatal configuration error.
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& tableView,
                                                            const platform::ui::IndexPath& indexPath) override;

private:
    std::optional<std::vector<std::string>> feedbackCellsIdentifiers_;
};

/// The second feedback step: a comment, whether the makers may contact the
/// user, and the privacy notice. Send builds the payload from what the rows
/// show and asks the presenter factory for the feedback mail, which it shows
/// once the log upload under the mail's contact UUID has ended; a sent mail
/// closes the feedback screens, a cancelled, saved or failed one leaves them
/// so the user can try again; a failed one (neither sent nor saved: a full
/// disk, say) is said there in an alert (tellNotKept). One Send, one mail: from a Send until its mail
/// screen has closed (the log going up, the mail coming up or shown), or
/// until the mail could not be made or shown, and while anything else is
/// shown over the step, Send does nothing. The table's insets make room for
/// the keyboard while it is up. Main thread only.
class FeedbackTextboxViewController : public platform::ui::ViewController,
                                      public platform::ui::TableViewDelegate,
                                      public FeedbackViewControlling,
                                      public MailViewPresenterDelegate {
public:
    static std::shared_ptr<FeedbackTextboxViewController> makeStoryboardContent();

    /// Set by the option step.
    std::optional<FeedbackPayload> feedbackPayload;
    FeedbackTextboxDataSource& dataSource() { return *dataSource_; }
    /// The presenter of the last mail, kept from its showing on.
    const std::shared_ptr<MailViewPresenter>& mailViewPresenter() const { return mailViewPresenter_; }

    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::ui::Label> headerViewTitle() const { return headerViewTitle_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    std::string typeName() const override { return "FeedbackTextboxViewController"; }

    /// The Send control.
    void sendButtonTapped();
    /// Whether the mail of an earlier Send is being made, coming up or shown.
    bool isMailUnderway() const { return mailUnderway_; }
    /// The payload handed over, with the comment and the contact-me choice of
    /// the rows shown; the default payload when none was handed over.
    FeedbackPayload constructPayload() const;

    void didDismiss(platform::system::MFMailComposeResult result,
                    const std::optional<platform::Error>& error) override;

    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);
    void dismissKeyboard();

    void didSelectRow(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

protected:
    FeedbackTextboxViewController() = default;
    platform::ui::ViewController& feedbackViewController() override { return *this; }

private:
    void setInsets(double bottom);
    void presentMail(std::shared_ptr<MailViewPresenter> presenter);

    std::shared_ptr<FeedbackTextboxDataSource> dataSource_ = std::make_shared<FeedbackTextboxDataSource>();
    std::shared_ptr<MailViewPresenter> mailViewPresenter_;
    /// From Send until its mail screen has closed, or until the mail could
    /// not be made or shown.
    bool mailUnderway_ = false;
    std::weak_ptr<platform::ui::TableView> tableView_;
    std::weak_ptr<platform::ui::Label> headerViewTitle_;
};

} // namespace vellicor
