#pragma once

#include "VellicorApp/Feedback/FeedbackOptionModel.hpp"
#include "VellicorApp/Feedback/FeedbackViewControlling.hpp"
#include "VellicorApp/Instrumentation/FeedbackPayload.hpp"

#include "Platform/UI/ImageView.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/TableView.hpp"
#include "Platform/UI/ViewController.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace vellicor {

/// A row of the option step: a check box and the option's title.
class FeedbackCheckboxCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "Checkbox";

    std::shared_ptr<platform::ui::Label> checkboxTitle() const { return checkboxTitle_.lock(); }
    std::shared_ptr<platform::ui::ImageView> checkboxImage() const { return checkboxImage_.lock(); }
    std::shared_ptr<platform::ui::View> innerContainer() const { return innerContainer_.lock(); }

    /// The box shows "checkmark.square" when ticked, "square" when not.
    void setSelected(bool selected, bool animated) override;
    std::string typeName() const override { return "FeedbackCheckboxCell"; }

protected:
    FeedbackCheckboxCell();

private:
    std::weak_ptr<platform::ui::Label> checkboxTitle_;
    std::weak_ptr<platform::ui::ImageView> checkboxImage_;
    std::weak_ptr<platform::ui::View> innerContainer_;
};

/// The option step's rows: one "Checkbox" cell per option, titled by the
/// option's localised text.
class FeedbackOptionDataSource : public platform::ui::TableViewDataSource {
public:
    /// Every option, in row order.
    const std::vector<FeedbackOptionModel>& checkboxes();

    int numberOfRows(platform::ui::TableView& tableView, int section) override;
    /// A cell of another class is a fatal configuration error.
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& tableView,
                                                            const platform::ui::IndexPath& indexPath) override;

private:
    std::optional<std::vector<FeedbackOptionModel>> checkboxes_;
};

/// The first feedback step: the user ticks one or more problems; Next (shown
/// once something is ticked) leads to the comment step with the ticked
/// options in the payload; the close control closes the feedback screens.
/// Main thread only.
class FeedbackSelectionViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDelegate,
                                        public FeedbackViewControlling {
public:
    static std::shared_ptr<FeedbackSelectionViewController> makeStoryboardContent();

    /// Made as the default payload on first use.
    FeedbackPayload& feedbackPayload();
    FeedbackOptionDataSource& dataSource() { return *dataSource_; }

    std::shared_ptr<platform::ui::View> nextButtonView() const { return nextButtonView_.lock(); }
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::ui::Label> headerViewTitle() const { return headerViewTitle_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    /// Sizes the navigation bar to fit its title (large or not).
    void viewWillAppear(bool animated) override;
    void prepare(platform::ui::StoryboardSegue& segue, const nlohmann::json& sender) override;
    std::string typeName() const override { return "FeedbackSelectionViewController"; }

    void didSelectRow(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void didDeselectRow(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    /// The close control: closes the feedback screens, animated.
    void onDismiss();
    /// The Next button: on to the comment step.
    void onNext();

protected:
    FeedbackSelectionViewController() = default;
    platform::ui::ViewController& feedbackViewController() override { return *this; }

private:
    std::optional<FeedbackPayload> feedbackPayload_;
    std::shared_ptr<FeedbackOptionDataSource> dataSource_ = std::make_shared<FeedbackOptionDataSource>();
    std::weak_ptr<platform::ui::View> nextButtonView_;
    std::weak_ptr<platform::ui::TableView> tableView_;
    std::weak_ptr<platform::ui::Label> headerViewTitle_;
};

} // namespace vellicor
