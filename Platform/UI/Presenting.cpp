/*
 * Presents a controller over whatever is on top of another controller's tree and reports the
 * outcome through a completion. presentOnTop and presentGateScreen wrap the caller's completion so
 * an empty one is harmless, then hand a Request to attempt. attempt finds the top controller,
 * refuses gate windows unless the request comes from a gate, waits out running transitions up to
 * kTransitionWaits times, dismisses a replaceable top first, and finally calls present. Every
 * retry holds the anchor weakly and ends with noPresenter if it has gone. topMostController climbs
 * parents and presenters to the root, and topMostControllerFromRoot descends through presented,
 * navigation and tab controllers to the one shown.
 */
#include "Platform/UI/Presenting.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/View.hpp"
#include "Platform/UI/Window.hpp"

namespace platform::ui {

namespace {

/// How often a presentation waits for a transition on top to end, one
/// transition time each.
constexpr int kTransitionWaits = 3;

/// The controller whose presentations a controller's present() goes through:
/// its top-most ancestor, as the platform decides.
std::shared_ptr<ViewController> presentationContext(std::shared_ptr<ViewController> controller) {
    while (auto parent = controller->parent()) controller = std::move(parent);
    // For a controller with no parent, the result is that controller itself.
    return controller;
}

bool isInWindow(const ViewController& controller) {
    const auto view = controller.viewIfLoaded();
    // A view that is not loaded counts as not in a window; nothing here loads it.
    return view && view->window() != nullptr;
}

/// The controller is in a gate's window, or in a window in front of one.
bool isInOrOverGate(const ViewController& controller) {
    const auto view = controller.viewIfLoaded();
    const auto window = view ? view->window() : nullptr;
    return window && window->isInOrOverGate();
}

/// A presentation or dismissal still runs where `top` would present.
bool inTransition(const std::shared_ptr<ViewController>& top) {
    const auto context = presentationContext(top);
    // The context's own transition counts, and so does a dismissal of the controller the context
    // has presented.
    if (context->isBeingPresented() || context->isBeingDismissed()) return true;
    const auto presented = context->presentedViewController();
    return presented && presented->isBeingDismissed();
}

struct Request {
    std::shared_ptr<ViewController> controller;
    bool animated = true;
    std::function<void(PresentationResult)> completion;
    std::function<bool(const ViewController&)> replaces;
    /// A gate presenting its own screen.
    bool byGate = false;
};

// Each path ends either in one completion call or in a scheduled step that continues the attempt;
// waitsLeft counts the transition waits still allowed.
void attempt(const std::shared_ptr<ViewController>& anchor, Request request, int waitsLeft) {
    const auto& completion = request.completion;
    const auto top = topMostController(anchor);
    if (!top) return completion(std::unexpected(PresentationRefusal::noPresenter));
    // Decided before any wait or replacement: nothing of a gate's goes for another's screen.
    if (!request.byGate && isInOrOverGate(*presentationContext(top))) {
        return completion(std::unexpected(PresentationRefusal::gate));
    }

    if (inTransition(top)) {
        // Starting with 3 waits, the top is checked at 0, 1, 2 and 3 transition durations, and the
        // fourth check refuses with inTransition.
        if (waitsLeft == 0) return completion(std::unexpected(PresentationRefusal::inTransition));
        std::weak_ptr<ViewController> weakAnchor = anchor;
        MainQueue::asyncAfter(ViewController::kTransitionDuration,
                              [weakAnchor, request = std::move(request), waitsLeft]() mutable {
                                  const auto anchor = weakAnchor.lock();
                                  // An anchor released during the wait ends the request as
                                  // noPresenter.
                                  if (!anchor) return request.completion(std::unexpected(PresentationRefusal::noPresenter));
                                  attempt(anchor, std::move(request), waitsLeft - 1);
                              });
        return;
    }

    // Only a presented top, one with a presenting controller, can be replaced.
    if (request.replaces && top->presentingViewController() && request.replaces(*top)) {
        // Replaced: it goes first, then the new one is presented over what is left.
        std::weak_ptr<ViewController> weakAnchor = anchor;
        // Cleared so that the follow-up attempt cannot dismiss again; the retry keeps the waits it
        // had.
        request.replaces = nullptr;
        // The top is dismissed without animation, and the new presentation restarts from the
        // anchor once that dismissal ends.
        top->dismiss(false, [weakAnchor, request = std::move(request), waitsLeft]() mutable {
            const auto anchor = weakAnchor.lock();
            if (!anchor) return request.completion(std::unexpected(PresentationRefusal::noPresenter));
            attempt(anchor, std::move(request), waitsLeft);
        });
        return;
    }

    // Checked only after the waits and any replacement, on the context that would present.
    if (!isInWindow(*presentationContext(top))) return completion(std::unexpected(PresentationRefusal::notInWindow));
    const auto& controller = request.controller;
    // Success is reported from present's completion; if the controller has no presenting
    // controller right after present returns, the refusal is reported at once.
    top->present(controller, request.animated, [completion] { completion({}); });
    // The platform links a presentation at once; one it refused is not linked.
    if (!controller->presentingViewController()) completion(std::unexpected(PresentationRefusal::refused));
}

} // namespace

std::string localizedDescription(PresentationRefusal refusal) {
    switch (refusal) {
    case PresentationRefusal::noPresenter: return "there is no screen to present over";
    case PresentationRefusal::notInWindow: return "the screen on top is not in a window";
    case PresentationRefusal::inTransition: return "a presentation on top is still in progress";
    case PresentationRefusal::refused: return "the screen on top refused the presentation";
    case PresentationRefusal::gate: return "a gate covers the screen on top";
    }
    // Reached only for a value outside the listed enumerators.
    return "the presentation was refused";
}

std::shared_ptr<ViewController> topMostControllerFromRoot(const std::shared_ptr<ViewController>& root) {
    if (!root) return nullptr;
    // A controller that presents itself, or a presented one being dismissed, stops the descent at
    // this controller.
    if (auto presented = root->presentedViewController();
        presented && presented != root && !presented->isBeingDismissed()) {
        return topMostControllerFromRoot(presented);
    }
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(root)) {
        const auto top = navigation->topViewController();
        return top ? topMostControllerFromRoot(top) : root;
    }
    if (const auto tabs = std::dynamic_pointer_cast<TabBarController>(root)) {
        // A tab under More is shown in the More list's stack, over which a
        // screen may have been pushed since.
        if (tabs->hasMoreTab() && tabs->selectedTabPosition() == TabBarController::kMaxTabs - 1) {
            // The More list's stack is followed when there is a More tab and the selected position
            // is the last slot, kMaxTabs − 1.
            return topMostControllerFromRoot(tabs->moreNavigationController());
        }
        const auto selected = tabs->selectedViewController();
        // Without a selected tab, the tab bar controller itself is the top.
        return selected ? topMostControllerFromRoot(selected) : root;
    }
    return root;
}

std::shared_ptr<ViewController> topMostController(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return nullptr;
    auto root = controller;
    // At each step a parent is taken before a presenter, so a child inside a presented controller
    // climbs to its container and then to whatever presented it.
    for (;;) {
        if (auto parent = root->parent()) {
            root = std::move(parent);
        } else if (auto presenting = root->presentingViewController()) {
            root = std::move(presenting);
        } else {
            break;
        }
    }
    return topMostControllerFromRoot(root);
}

void presentOnTop(const std::shared_ptr<ViewController>& anchor, const std::shared_ptr<ViewController>& controller,
                  bool animated, std::function<void(PresentationResult)> completion,
                  std::function<bool(const ViewController&)> replaces) {
    // Wrapping makes an empty completion harmless, since attempt always calls the one it is given.
    auto report = [completion = std::move(completion)](PresentationResult result) {
        if (completion) completion(result);
    };
    if (!anchor || !controller) return report(std::unexpected(PresentationRefusal::noPresenter));
    attempt(anchor, Request{controller, animated, std::move(report), std::move(replaces)}, kTransitionWaits);
}

void presentGateScreen(const std::shared_ptr<ViewController>& anchor, const std::shared_ptr<ViewController>& controller,
                       bool animated, std::function<void(PresentationResult)> completion) {
    auto report = [completion = std::move(completion)](PresentationResult result) {
        if (completion) completion(result);
    };
    if (!anchor || !controller) return report(std::unexpected(PresentationRefusal::noPresenter));
    // As presentOnTop, but with no replacement and byGate set, which skips the gate refusal.
    attempt(anchor, Request{controller, animated, std::move(report), {}, true}, kTransitionWaits);
}

} // namespace platform::ui
