#pragma once

#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/CommunityConfigModel.hpp"
#include "VellicorApp/Switching/CommunitySwitchViewControlling.hpp"
#include "VellicorApp/Switching/SwitchCommunityContentView.hpp"

#include "Platform/UI/DeclarativeHosting.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vellicor {

/// The screen of the normal edition's site picker: hosts the picker and
/// commits its choice. Done commits through loadCommunity() (which closes
/// the screen and tells the delegate, or leaves it for the picker to say that
/// the device cannot keep the choice); Cancel closes the screen, then tells
/// the delegate. Made by the storyboard "SwitchCommunity"; lives until it
/// has closed itself. Main thread only.
class SwitchCommunityHostingViewController : public platform::ui::HostingController,
                                             public CommunitySwitchViewControlling {
public:
    static constexpr const char* kStoryboardName = "SwitchCommunity";
    static constexpr const char* kIdentifier = "SwitchCommunityHostingViewController";

    /// The storyboard scene's controller, its root view the picker's default state.
    static std::shared_ptr<SwitchCommunityHostingViewController> makeStoryboardContent();
    /// Making it with a root view of the caller's is not supported: stops the
    /// app as an unimplemented initialiser.
    [[noreturn]] static std::shared_ptr<SwitchCommunityHostingViewController> create(SwitchCommunityContentView rootView);

    // CommunitySwitchViewControlling
    std::shared_ptr<CommunitySwitchViewControllerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CommunitySwitchViewControllerDelegate>& delegate) override {
        delegate_ = delegate;
    }
    const CommunityConfigFilePersistentStore& persistentStore() const override { return persistentStore_; }
    std::shared_ptr<CommunityConfigModel> currentCommunity() const override { return currentCommunity_; }
    platform::ui::ViewController& switchViewController() override { return *this; }

    const SwitchCommunityContentView& rootView() const { return rootView_; }

    void onCancel();
    /// loadCommunity(config): the store's failure when the device did not keep it.
    WriteResult onDone(const std::shared_ptr<CommunityConfigModel>& config);

    void viewDidLoad() override;
    /// Wires the picker's Cancel and Done to onCancel and onDone.
    void didFinishCreation() override;
    std::string typeName() const override { return "SwitchCommunityHostingViewController"; }

protected:
    explicit SwitchCommunityHostingViewController(SwitchCommunityContentView rootView);

private:
    SwitchCommunityContentView rootView_;
    std::weak_ptr<CommunitySwitchViewControllerDelegate> delegate_;
    CommunityConfigFilePersistentStore persistentStore_;
    std::shared_ptr<CommunityConfigModel> currentCommunity_;
};

/// A new picker screen from the storyboard "SwitchCommunity"; a storyboard
/// without it stops the app.
std::shared_ptr<SwitchCommunityHostingViewController> instantiateSwitchCommunityHostingViewController();

} // namespace vellicor
