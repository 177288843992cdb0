#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class ViewController;

/// What stands between a person and the screen, as a person would say it, and
/// what to do there next.
struct PLATFORM_EXPORT Cover {
    /// `the alert "Update Required" (AlertController)`.
    std::string what;
    /// What to type next: `tap Update`; empty when nothing is known.
    std::string next;
    /// "WHAT. Next: NEXT", or WHAT alone.
    std::string text() const;
};

/// Why a person cannot touch a view now.
struct PLATFORM_EXPORT Obstacle {
    enum class Kind {
        /// Something in front takes the touches: a screen presented over it,
        /// a window in front, a view laid over it, the system's own prompt,
        /// or the app is not in front at all.
        covered,
        /// It is not shown: hidden, transparent, or in no shown window.
        notShown,
    };
    Kind kind = Kind::covered;
    /// For `covered`: what covers it.
    Cover cover;
};

/// A person's reach: the one rule every event that touches the screen asks
/// (tap, long-press, type, pan, scroll, select-tab, a sheet's swipe, the mail
/// screen's buttons, a page's links and forms), and the names "did you mean"
/// offers. A view can be touched now when:
///  - the app is in front (launched, active, not in the background) and
///    nothing the system shows over every window (addSystemCover) is up;
///  - its window is shown, takes touches, and no window in front of it
///    covers the screen and takes touches;
///  - it and every view it lies in are shown (not hidden, not transparent);
///  - no view in front of it covers it: a view covers what lies behind it in
///    its superview (its earlier siblings, and the superview itself) when its
///    frame spans the superview's bounds and it takes touches on its own area.
///    A presentation's container spans its window, so the front-most
///    presentation of a window covers everything it was presented over; a
///    presentation that lets touches through says so
///    (PresentationController::letsTouchesThrough) and its container then
///    takes none on its own area. A dimmed area that closes a sheet is a view
///    of the presentation, in front, and is reached like any other.
/// A view that takes no touches (user interaction off, on it or a view it
/// lies in) is reached all the same, as a person sees it and their finger
/// lands on it, but covers nothing and acts on nothing itself: the touch
/// goes on to what lies behind it (here: the views it lies in). Whether a
/// control is enabled is the control's own answer (a disabled button is
/// reached and refuses the tap). Main thread only.
class PLATFORM_EXPORT Reach {
public:
    /// The views a person can touch now, one list per window, windows
    /// front-most first, each list front-most first (a later subview before an
    /// earlier one, a subview before its superview): the order a touch's hit
    /// test finds them in. Empty when the app is not in front or the system
    /// covers the screen.
    static std::vector<std::vector<std::shared_ptr<View>>> reachableViews();
    /// Whether a person can touch `view` now.
    static bool isReachable(const View& view);
    /// Why a person cannot touch `view` now; none when they can.
    static std::optional<Obstacle> obstacle(const View& view);

    /// What covers every window now: the app not in front, or what the system
    /// shows over the app (addSystemCover); none when nothing does.
    static std::optional<Cover> screenCover();
    /// A part of the platform that shows something over every window (the
    /// device owner's authentication prompt) adds the question once.
    using SystemCover = std::function<std::optional<Cover>()>;
    static void addSystemCover(SystemCover cover);

    /// A screen as a person names it, and what to do there: the program's
    /// namer's answer when it has one, else the platform's (an alert and its
    /// actions; a sheet, whether a swipe closes it and the controls that
    /// close it; a screen presented full screen and those controls).
    static Cover describeScreen(const std::shared_ptr<ViewController>& controller);
    /// A program that knows its screens names them (none: the platform's
    /// description). One namer; a later one replaces it.
    using ScreenNamer = std::function<std::optional<Cover>(const std::shared_ptr<ViewController>&)>;
    static void setScreenNamer(ScreenNamer namer);

    /// The event-language form of a tap on `name`: `tap Update`,
    /// `tap "Not Now"` (quoted when it holds a blank or a quote).
    static std::string tapCommand(const std::string& name);
};

} // namespace platform::ui
