#pragma once

#include "VellicorApp/Community/CommunityConfigList.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"

#include "VellicorApp/Core/WriteResult.hpp"

#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/ViewController.hpp"

#include <functional>
#include <memory>

namespace vellicor {

/// The normal edition's site picker: the production site, the sandbox site
/// (when one is configured) and the sites the user added, the selection
/// checked; a link to the add-site form; Cancel and Done. It knows nothing of
/// switching: Done stores the list of added sites and hands the selection to
/// doneButtonTapped, Cancel calls cancelButtonTapped; the host does the rest.
/// When the device cannot keep the list or the choice (a full or read-only
/// disk), an alert says so (tellNotKept) and the picker stays, for another
/// try or Cancel.
///
/// A row tap copies its site into the selection (flags included), in memory:
/// the marketing-push provisioning entry a label names is stored with the
/// site when Done commits it, or not at all. Cancel loses the tapped choice
/// and the deletions made since the list was last stored. The selected site cannot be deleted. The production and sandbox
/// rows are made afresh at every rendering from the running configuration,
/// their "/s/" flag from the running boot configuration.
///
/// The picker reports one outcome: after Done or Cancel, later taps of either
/// do nothing (a Done the device could not keep reports none). Main thread only.
struct SwitchCommunityContentView {
    /// The default state: the stored list of added sites (an empty one
    /// without), the stored selection (the production site without; with no
    /// production site either, the app stops).
    SwitchCommunityContentView();

    /// While the add-site form is pushed.
    platform::ui::State<bool> isActive{false};
    std::shared_ptr<CommunityConfigList> communityConfigs;
    std::shared_ptr<CommunityConfigModel> selectedCommunity;
    std::function<void()> cancelButtonTapped;
    /// Commits the selection; the store's failure when the device did not keep it.
    std::function<WriteResult(const std::shared_ptr<CommunityConfigModel>&)> doneButtonTapped;

    platform::ui::Node body() const;

    /// The swipe-delete of added sites at `offsets`: nothing at all when one
    /// of them equals the selection; in memory only.
    void deleteCommunities(const platform::ui::IndexSet& offsets) const;
    /// Stores the list of added sites unless it is stored as it stands,
    /// then doneButtonTapped(selection). Either failing is told on `screen`
    /// and lets a later Done try again.
    void done(const std::weak_ptr<platform::ui::ViewController>& screen = {}) const;
    void cancel() const;

    /// The configured production site, labelled "PRODUCTION_LOGIN_HOST";
    /// none when it makes no site.
    static std::shared_ptr<CommunityConfigModel> productionCommunity();
    /// The configured sandbox site, labelled "SANDBOX_LOGIN_HOST"; none
    /// without a sandbox login host or when it makes no site.
    static std::shared_ptr<CommunityConfigModel> sandboxCommunity();

private:
    /// Shared by the copies the renderings make: set by Done or Cancel.
    std::shared_ptr<bool> outcomeReported_ = std::make_shared<bool>(false);
};

} // namespace vellicor
