/*
 * Hosts the content view in the developer menu and manages the scene around it. Construction
 * renders the root view through a closure over a copy of it and observes its observation object,
 * so rule changes re-render the list. loadView adds a hidden drag bar and an empty title label;
 * configure reveals and fills them once the view has loaded. Inside the menu's half sheet, the
 * sheet's drag is turned off as the view appears and back on as it disappears, and after it has
 * gone the running rules are written to the store again.
 */
#include "VellicorApp/Switching/ManagedURLsHostingController.hpp"

#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionsHalfSheetViewController.hpp"
#include "VellicorApp/Interface/ViewControllerStyling.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/UI/NavigationController.hpp"

namespace vellicor {

using namespace platform::ui;

std::shared_ptr<ManagedURLsHostingController> ManagedURLsHostingController::makeStoryboardContent() {
    // A fresh content view stops the app if the context's rules are not editable.
    return makeController<ManagedURLsHostingController>(ManagedURLsContentView());
}

std::shared_ptr<ManagedURLsHostingController> ManagedURLsHostingController::create(ManagedURLsContentView) {
    platform::fatalError("init(rootView:) has not been implemented");
}

ManagedURLsHostingController::ManagedURLsHostingController(ManagedURLsContentView rootView)
    : HostingController([view = rootView] { return view.body(); }), rootView_(std::move(rootView)) {
    // rootView_ is set before the constructor body runs, so its observation already exists here.
    observe(*rootView_.observation);
}

void ManagedURLsHostingController::loadView() {
    HostingController::loadView();
    // The scene: a drag handle and a title above the hosted list.
    topBar_ = View::create(Rect{{0, 0}, {36, 5}});
    // Stays hidden until configure runs after the view has loaded.
    topBar_->isHidden = true;
    titleLabel_ = Label::create("");
    auto root = viewIfLoaded();
    root->addSubview(topBar_);
    root->addSubview(titleLabel_);
    // The public members are weak; topBar_ and titleLabel_ keep these views alive.
    slideIndicationTopBar = topBar_;
    customTitle = titleLabel_;
}

void ManagedURLsHostingController::viewDidLoad() {
    HostingController::viewDidLoad();
    configure();
}

void ManagedURLsHostingController::configure() {
    if (auto label = customTitle.lock()) label->text = localized("URL_MANAGEMENT", "URL Management title text");
    if (auto bar = slideIndicationTopBar.lock()) bar->isHidden = false;
}

void ManagedURLsHostingController::setSheetDragDisabled(bool disabled) {
    const auto navigation = navigationController();
    if (!navigation) return;
    // Only a navigation controller inside the menu's half sheet is touched; any other parent, or
    // none, is left alone.
    if (auto sheet = std::dynamic_pointer_cast<MenuActionsHalfSheetViewController>(navigation->parent())) {
        sheet->isDragDisabled = disabled;
    }
}

void ManagedURLsHostingController::viewWillAppear(bool animated) {
    HostingController::viewWillAppear(animated);
    // The menu list below hides its empty bar; the editor's back item needs it.
    hideNavigationBarWhenEmpty(*this, animated);
    setSheetDragDisabled(true);
}

void ManagedURLsHostingController::viewWillDisappear(bool animated) {
    HostingController::viewWillDisappear(animated);
    // Turned back on before the view goes, so the sheet can be dragged again.
    setSheetDragDisabled(false);
}

void ManagedURLsHostingController::viewDidDisappear(bool animated) {
    HostingController::viewDidDisappear(animated);
    // Runs after every disappearance, whether or not anything was edited.
    storeManagedURLs();
}

void ManagedURLsHostingController::storeManagedURLs() {
    const auto rules = std::dynamic_pointer_cast<RuntimeManagedURLs>(AppContext::current()->managedURLs());
    // A missing or non-editable rule set means there is nothing to store.
    if (!rules) return;
    // Every edit made in the editor was kept, or refused and said, as it was
    // made: a refusal here loses nothing of the user's, and is logged.
    (void)ManagedURLsPersistentStore().updateManagedURLs(*rules);
}

} // namespace vellicor
