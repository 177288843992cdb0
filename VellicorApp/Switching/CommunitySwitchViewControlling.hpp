#pragma once

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"
#include "VellicorApp/Core/WriteResult.hpp"

#include "Platform/UI/ViewController.hpp"

#include <memory>

namespace vellicor {

/// Told how a site picker ended; implemented by the presenters that open
/// the pickers. Main thread only.
class CommunitySwitchViewControllerDelegate {
public:
    virtual ~CommunitySwitchViewControllerDelegate() = default;
    /// The user confirmed a community; `shouldSwitch` says whether it differs
    /// from the one selected when the picker opened.
    virtual void didFinishSelection(platform::ui::ViewController& viewController, bool shouldSwitch) = 0;
    /// The user left the picker without choosing.
    virtual void didDismissWithCancel(platform::ui::ViewController& viewController) = 0;
};

/// A site picker: a view controller that commits the user's choice through
/// loadCommunity(). Only view controllers adopt it. Main thread only.
class CommunitySwitchViewControlling {
public:
    /// The key-value default that marks a switch as pending until the
    /// start-up chain's switch step performs it.
    static constexpr const char* kShouldSwitchCommunityKey = "shouldSwitchCommunity";

    virtual ~CommunitySwitchViewControlling() = default;

    /// The presenter; held weakly.
    virtual std::shared_ptr<CommunitySwitchViewControllerDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<CommunitySwitchViewControllerDelegate>& delegate) = 0;
    /// The picker's own store of the selected community and the added sites.
    virtual const CommunityConfigFilePersistentStore& persistentStore() const = 0;
    /// The community selected when the picker's view loaded; null before, or
    /// when none was selected yet.
    virtual std::shared_ptr<CommunityConfigModel> currentCommunity() const = 0;
    /// The picker as the view controller it is.
    virtual platform::ui::ViewController& switchViewController() = 0;

    /// Commits a choice: a community other than the current one (the label
    /// aside) is stored, marked as a pending switch and the marketing push
    /// is set up for it again; in every case the "CommunitySelected" marker
    /// is logged, the delegate hears didFinishSelection with whether the
    /// choice differs, and the picker closes (animated) with whatever it
    /// presents (a scanner still open over it). A choice the store cannot
    /// write (a full or read-only disk) counts for nothing: nothing is
    /// marked, logged as selected or reported, the picker stays, and the
    /// store's failure (logged by the store) is returned for the picker to
    /// tell the user (tellNotKept, UserWrite::chosenSite).
    WriteResult loadCommunity(const std::shared_ptr<CommunityConfigModel>& config);

private:
    /// Whether the choice is the community selected when the picker opened (the label aside).
    bool isCurrentCommunity(const CommunityConfigModel& config) const;
    /// Marks the switch (unless `unchanged`), logs and reports the choice, and closes the picker.
    void commitCommunity(const CommunityConfigModel& config, bool unchanged);
};

} // namespace vellicor
