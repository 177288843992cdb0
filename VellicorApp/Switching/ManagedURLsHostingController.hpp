#pragma once

#include "VellicorApp/Switching/ManagedURLsContentView.hpp"

#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/Label.hpp"

#include <memory>
#include <string>

namespace vellicor {

/// The URL-rule editor of the developer menu, made by its storyboard scene
/// inside the menu's navigation controller. Inside the menu's half sheet it
/// stops the sheet's drag while shown. Each edit made in it is stored, and
/// said when the device cannot keep it, as it is made (keepManagedURLsEdit);
/// each time it has disappeared it stores the whole running rules again,
/// encrypted, changed or not.
class ManagedURLsHostingController : public platform::ui::HostingController {
public:
    /// The storyboard scene's controller, its root view a new content view.
    static std::shared_ptr<ManagedURLsHostingController> makeStoryboardContent();
    /// Making it with a root view of the caller's is not supported: stops the
    /// app as an unimplemented initialiser.
    [[noreturn]] static std::shared_ptr<ManagedURLsHostingController> create(ManagedURLsContentView rootView);

    /// The scene's drag-handle bar and title label (connected by loadView).
    std::weak_ptr<platform::ui::View> slideIndicationTopBar;
    std::weak_ptr<platform::ui::Label> customTitle;

    const ManagedURLsContentView& rootView() const { return rootView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::string typeName() const override { return "ManagedURLsHostingController"; }

    /// Stores the running rules when they are editable; else nothing. Nothing
    /// the user did in the editor rides on this write (each edit was kept, or
    /// refused and said, as it was made), so a refusal is only logged (by
    /// the store).
    static void storeManagedURLs();

protected:
    explicit ManagedURLsHostingController(ManagedURLsContentView rootView);

private:
    void configure();
    void setSheetDragDisabled(bool disabled);

    const ManagedURLsContentView rootView_;
    // The scene's views, owned here until the root view holds them.
    std::shared_ptr<platform::ui::View> topBar_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
};

} // namespace vellicor
