/*
 * Implements the update side of HostingController::Impl. observeSignal subscribes to each model's
 * change signal once, keyed by the signal's address, and a change calls schedule; schedule and
 * render share the scheduled and rendering flags so one rendering at a time is queued and none
 * starts inside another. render asks body for a new node tree and builds it, and install swaps the
 * new views in for the current ones, retiring the old pass until the next queue turn. The
 * lifecycles, presentations and links the pass recorded are then applied through updateLifecycles
 * and reconcile.
 */
#include "Platform/UI/DeclarativeHostingImpl.hpp"

#include "Platform/Foundation/Dispatch.hpp"

#include <algorithm>

// Keeping a hosting controller's screen up to date: the models a rendering
// read are observed, a change schedules one rendering on the next turn of the
// main queue, the new views take the old ones' place (keeping the keyboard
// focus), and nodes that come and go hear onAppear and onDisappear.

namespace platform::ui {

using namespace hosting;

// Only signals still alive are unsubscribed; each subscription's callback captures this, so none
// may outlast the Impl.
HostingController::Impl::~Impl() {
    for (auto& [key, subscription] : subscriptions) {
        if (auto signal = subscription.signal.lock()) signal->unsubscribe(subscription.token);
    }
}

// A null signal is ignored and a live one already in the map is kept, so each signal is subscribed
// at most once however often a rendering reads its model.
void HostingController::Impl::observeSignal(const std::shared_ptr<ChangeSignal>& signal) {
    if (!signal) return;
    if (auto it = subscriptions.find(signal.get()); it != subscriptions.end()) {
        if (it->second.signal.lock() == signal) return;
        subscriptions.erase(it); // a dead signal's address, reused
    }
    const auto token = signal->subscribe([this] { schedule(); });
    subscriptions[signal.get()] = Subscription{signal, token};
}

// Subscribes this Impl to every signal the other still observes; expired ones lock to null and
// observeSignal skips them.
void HostingController::Impl::adoptObservations(const Impl& other) {
    for (const auto& [key, subscription] : other.subscriptions) observeSignal(subscription.signal.lock());
}

// The scheduled flag keeps at most one rendering queued, however many changes arrive before it
// runs.
void HostingController::Impl::schedule() {
    // Without a view there is nothing to update: loading renders.
    if (scheduled || !host.isViewLoaded()) return;
    scheduled = true;
    std::weak_ptr<ViewController> weak = host.weak_from_this();
    // The queued work holds the controller weakly, and does nothing if it is gone or if a render
    // has run meanwhile and cleared scheduled.
    MainQueue::async([weak] {
        auto controller = std::static_pointer_cast<HostingController>(weak.lock());
        if (!controller || !controller->impl_->scheduled) return;
        controller->impl_->scheduled = false;
        controller->impl_->render();
    });
}

// A call while a rendering is under way is put off to a later turn rather than nested.
void HostingController::Impl::render() {
    if (rendering) {
        schedule();
        return;
    }
    auto container = host.viewIfLoaded();
    if (!container) return;
    auto keep = self();
    rendering = true;
    scheduled = false;
    ++renderCount;
    // Subscriptions to signals destroyed since the last rendering are dropped before new ones are
    // made.
    std::erase_if(subscriptions, [](const auto& entry) { return entry.second.signal.expired(); });

    Pass pass;
    // currentHost() points at this host while body and build run, and its earlier value is put
    // back afterwards.
    auto* outer = currentHost();
    currentHost() = &host;
    // Both sets are refilled by this build, so what it does not reach is dropped afterwards:
    // states just below, representables in dropUnusedRepresentables.
    statesUsed.clear();
    representablesUsed.clear();
    {
        // Every model read while the scope is open, in body or in build, has its signal observed.
        ObservationScope scope([this](const ObservableObject& model) { observeSignal(model.changeSignal()); });
        // With no body an empty node is rendered.
        root = body ? body() : Node::empty();
        pass.view = build(root, "", Context{}, pass);
    }
    currentHost() = outer;
    std::erase_if(states, [this](const auto& entry) { return !statesUsed.contains(entry.first); });

    install(container, pass);
    dropUnusedRepresentables();
    applyNavigationItem(pass);
    rendering = false;
    // The presentations and links are stored before reconcile reads them.
    currentPresentations = std::move(pass.presentations);
    currentLinks = std::move(pass.links);
    updateLifecycles(std::move(pass.lifecycles));
    reconcile();
}

// Puts pass's view in current's place: it is inserted at the old view's index among the
// container's subviews (index 0 if the old one is not there), the old view is removed, and the
// field that had keyboard focus hands it to the field under the same key in the new tree. With the
// field at "/0/#name" focused, the new field at "/0/#name" becomes first responder; if no field
// has that key, focus is not restored.
void HostingController::Impl::install(const std::shared_ptr<View>& container, Pass& pass) {
    std::string focusedKey;
    if (auto responder = View::currentFirstResponder()) {
        for (const auto& [key, field] : current.fields) {
            if (field.lock() == responder) focusedKey = key;
        }
    }
    pass.view->frame = container->bounds();
    const auto& subviews = container->subviews();
    auto at = std::find(subviews.begin(), subviews.end(), current.view);
    container->insertSubview(pass.view, at == subviews.end() ? 0 : static_cast<std::size_t>(at - subviews.begin()));

    // The embedded navigation controller moves to the new tree while both
    // trees are in the same window, so it sees no disappearance.
    bool navigationAdded = false;
    if (pass.navigationSlot && navigation) {
        auto navigationView = navigation->view();
        // navigationAdded is true only when the navigation view was in no superview, so didMove is
        // sent once, after the old tree has gone.
        navigationAdded = navigationView->superview() == nullptr;
        navigationView->frame = pass.navigationSlot->bounds();
        pass.navigationSlot->addSubview(navigationView);
    }
    if (current.view && current.view != pass.view) current.view->removeFromSuperview();
    if (navigationAdded) navigation->didMove(self());
    // A rendering with no navigation slot detaches the navigation controller and forgets it and
    // its root.
    if (!pass.navigationSlot && navigation) {
        navigation->willMove(nullptr);
        navigation->view()->removeFromSuperview();
        navigation->removeFromParent();
        navigation.reset();
        navigationRoot.reset();
    }

    // The old pass is retired before current is overwritten.
    retire(std::move(current));
    current.view = pass.view;
    current.keepAlive = std::move(pass.keepAlive);
    current.fields = std::move(pass.fields);
    if (!focusedKey.empty()) {
        if (auto it = current.fields.find(focusedKey); it != current.fields.end()) {
            if (auto field = it->second.lock()) field->becomeFirstResponder();
        }
    }
}

// Keeps the old pass's views and keepAlive referenced until a queued clear on the next main-queue
// turn; a pass without a view, as before the first rendering, is not kept.
void HostingController::Impl::retire(Pass old) {
    if (!old.view) return;
    retired.push_back(std::move(old));
    std::weak_ptr<ViewController> weak = host.weak_from_this();
    MainQueue::async([weak] {
        if (auto controller = std::static_pointer_cast<HostingController>(weak.lock())) {
            controller->impl_->retired.clear();
        }
    });
}

// The new list replaces the old even while the host is not visible; only when it is visible do
// keys that left the list and had appeared hear onDisappear, and new ones onAppear through
// appearAll.
void HostingController::Impl::updateLifecycles(std::vector<std::pair<std::string, Lifecycle>> next) {
    auto previous = std::move(lifecycles);
    lifecycles = std::move(next);
    if (!host.isVisible()) return;
    std::set<std::string> nextKeys;
    for (const auto& [key, lifecycle] : lifecycles) nextKeys.insert(key);
    for (const auto& [key, lifecycle] : previous) {
        if (!nextKeys.contains(key) && appeared.erase(key) && lifecycle.onDisappear) {
            auto run = lifecycle.onDisappear;
            run();
        }
    }
    appearAll();
}

// Iterates a copy, so an action that changes lifecycles does not disturb the loop; insert succeeds
// only for a key not yet appeared, so each appearance runs onAppear once.
void HostingController::Impl::appearAll() {
    const auto shown = lifecycles;
    for (const auto& [key, lifecycle] : shown) {
        if (appeared.insert(key).second && lifecycle.onAppear) lifecycle.onAppear();
    }
}

// onDisappear runs only for keys that had appeared; appeared is emptied afterwards in any case.
void HostingController::Impl::disappearAll() {
    const auto shown = lifecycles;
    for (const auto& [key, lifecycle] : shown) {
        if (appeared.erase(key) && lifecycle.onDisappear) lifecycle.onDisappear();
    }
    appeared.clear();
}

void HostingController::Impl::reconcile() {
    // A rendering records what it asks for; the passes of earlier renderings are gone.
    reconcilePresentations();
    reconcileLinks();
}

} // namespace platform::ui
