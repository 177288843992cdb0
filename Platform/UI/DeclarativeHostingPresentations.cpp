/*
 * Turns the last rendering's presentation requests into shown controllers and takes them down when
 * their binding turns false or the request is gone. Sheets and full-screen covers become child
 * hosting controllers, while alerts and confirmation dialogs become alert controllers. Each
 * presentation shares an `over` flag with its dismissal closure, and `Shown::live` reads that
 * flag, so a new presentation opens only once the old one has closed. Menus and pickers open an
 * action sheet directly, outside reconciliation.
 */
#include "Platform/UI/DeclarativeHostingImpl.hpp"

#include "Platform/UI/AlertController.hpp"

// Alerts, sheets, full-screen covers and confirmation dialogs shown while their binding is true,
// and the action sheet a menu or picker tap opens.

namespace platform::ui {

using namespace hosting;

namespace {

/// An alert that reports its dismissal.
class HostedAlertController : public AlertController {
public:
    HostedAlertController(std::optional<std::string> title, std::optional<std::string> message, Style style)
        : AlertController(std::move(title), std::move(message), style) {}
    std::function<void()> onDismissed;

    // Runs only on a real dismissal, not when something covers the alert; the callback is moved
    // out and cleared first so it runs at most once.
    void viewDidDisappear(bool animated) override {
        AlertController::viewDidDisappear(animated);
        if (isBeingDismissed() && onDismissed) {
            auto run = std::move(onDismissed);
            onDismissed = nullptr;
            run();
        }
    }
};

// Only the first cancel-role button gets cancel style, and later ones fall back to default; for
// example [Delete(destructive), Keep(cancel), Stay(cancel)] gives destructive, cancel, default. A
// "Cancel" action is added only when asked for and no button had that role.
void addActions(AlertController& alert, const std::vector<const Node*>& buttons, bool addCancel) {
    bool hasCancel = false;
    for (const auto* button : buttons) {
        auto style = AlertAction::Style::defaultStyle;
        if (button->buttonRole == ButtonRole::destructive) style = AlertAction::Style::destructive;
        if (button->buttonRole == ButtonRole::cancel && !hasCancel) {
            style = AlertAction::Style::cancel;
            hasCancel = true;
        }
        // The closure holds a copy of the action, not the node pointer, since the node belongs to
        // a rendering.
        auto action = button->action;
        auto alertAction = AlertAction::create(button->displayedText(), style, [action] {
            if (action) action();
        });
        alertAction->setEnabled(!button->isDisabled);
        alert.addAction(alertAction);
    }
    if (addCancel && !hasCancel) alert.addAction(AlertAction::create("Cancel", AlertAction::Style::cancel));
}

} // namespace

void HostingController::Impl::reconcilePresentations() {
    auto view = host.viewIfLoaded();
    // Nothing is presented off screen; the requests stay in currentPresentations and are
    // reconciled again at appearance.
    if (!view || !view->window()) return;
    auto keep = self();
    // Copied because presenting or dismissing may run code that renders again and replaces
    // currentPresentations while this loop reads it.
    const auto requests = currentPresentations;
    std::set<std::string> keys;
    for (const auto& request : requests) {
        keys.insert(request.key);
        auto& entry = presented[request.key];
        auto shown = entry.live();
        // The requests are the last rendering's; a binding set false since
        // (a presentation that has just closed, whose rendering is still to
        // come) must not open it again.
        if (request.wanted && request.spec.isPresented.get() && !shown) {
            // Each presentation gets its own flag, so a late dismissal of an earlier one cannot
            // mark this one over.
            entry.over = std::make_shared<bool>(false);
            auto controller = makePresentation(request.spec, entry.over);
            entry.controller = controller;
            host.present(controller, true);
        } else if (!request.wanted && shown && shown->presentingViewController() && !shown->isBeingDismissed()) {
            shown->dismiss(true);
        }
    }
    // Drops entries with no request in this rendering (dismissing them first) and entries whose
    // presentation has ended, including ones the loop above created for unwanted requests.
    for (auto it = presented.begin(); it != presented.end();) {
        auto shown = it->second.live();
        if (!keys.contains(it->first)) {
            if (shown && shown->presentingViewController() && !shown->isBeingDismissed()) shown->dismiss(true);
            it = presented.erase(it);
        } else if (!shown) {
            it = presented.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<ViewController> HostingController::Impl::makePresentation(const NodePresentation& spec,
                                                                          std::shared_ptr<bool> over) {
    const auto isPresented = spec.isPresented;
    const auto onDismiss = spec.onDismiss;
    // Marks the presentation over, writes false to the binding only while it is still true, then
    // runs the node's onDismiss.
    auto dismissed = [isPresented, onDismiss, over] {
        *over = true;
        if (isPresented.get()) isPresented.set(false);
        if (onDismiss) onDismiss();
    };
    if (spec.kind == NodePresentation::Kind::sheet || spec.kind == NodePresentation::Kind::fullScreenCover) {
        auto sheet = HostingController::create(spec.content);
        if (spec.kind == NodePresentation::Kind::fullScreenCover) {
            sheet->modalPresentationStyle = ModalPresentationStyle::fullScreen;
        }
        sheet->impl_->adoptObservations(*this);
        sheet->impl_->onDismissed = std::move(dismissed);
        return sheet;
    }
    const bool dialog = spec.kind == NodePresentation::Kind::confirmationDialog;
    auto alert = makeController<HostedAlertController>(
        std::optional<std::string>(spec.title), spec.message,
        dialog ? AlertController::Style::actionSheet : AlertController::Style::alert);
    std::vector<const Node*> buttons;
    menuEntries(spec.buttons, buttons);
    addActions(*alert, buttons, dialog);
    // A plain alert with no buttons gets an "OK" action so it can be closed; a dialog already gets
    // "Cancel" from addActions.
    if (buttons.empty() && !dialog) alert->addAction(AlertAction::create("OK"));
    if (dialog) alert->popoverPresentation().sourceView = host.viewIfLoaded();
    alert->onDismissed = std::move(dismissed);
    return alert;
}

void HostingController::Impl::openMenu(const Node& menu, const std::shared_ptr<View>& source) {
    auto sheet = makeController<HostedAlertController>(std::nullopt, std::nullopt,
                                                       AlertController::Style::actionSheet);
    // Each option writes its tag into the picker's binding, for example tapping an option tagged
    // "b" sets the selection to "b".
    if (menu.kind == Node::Kind::picker) {
        const auto selection = menu.textBinding.value_or(Binding<std::string>{});
        for (const auto* option : pickerOptions(menu)) {
            const auto tag = option->tagValue;
            sheet->addAction(AlertAction::create(option->displayedText(), AlertAction::Style::defaultStyle,
                                                 [selection, tag] { selection.set(tag); }));
        }
        sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::cancel));
    } else {
        std::vector<const Node*> entries;
        menuEntries(menu.children, entries);
        addActions(*sheet, entries, true);
    }
    // The sheet is anchored to the tapped view when one is given, otherwise to the host's view.
    sheet->popoverPresentation().sourceView = source ? source : host.viewIfLoaded();
    host.present(sheet, true);
}

} // namespace platform::ui
