#pragma once

#include "VellicorApp/Core/Fault.hpp"
#include "VellicorApp/Core/UserSession.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::ui {
class ViewController;
}

namespace vellicor {

/// The faults waiting to be shown, one manager per context. Code that meets a
/// fault adds it; the community screen asks for a presentation each time it
/// comes on screen, which shows the most important fault as a toast and drops
/// the rest.
///
/// A fault may belong to the signed-in user (the API access check's): it is
/// kept only while that user's session (UserSession) runs, and never shown
/// once they have signed out.
///
/// A fault may belong to the screen that met it (a page's splash time-out):
/// it is shown only when that screen comes on screen (a preloaded tab's when
/// the tab is selected), never on another screen's appearance, and it is
/// dropped once that screen is gone (a closed sheet). Faults of no screen
/// (the API access check's) are shown by whichever screen comes next.
///
/// The queue belongs to the main thread. The API access check completes on the
/// thread its REST client answers on and appends its fault through the main
/// queue.
///
/// The context holds one (Context::faultManager), made for it by the app's
/// assembly; the screens of this folder and above feed it.
class FaultManager : public std::enable_shared_from_this<FaultManager> {
public:
    static std::shared_ptr<FaultManager> create();
    virtual ~FaultManager() = default;

    /// The most faults queued at once. One fault per screen and priority
    /// is kept, and a handful of screens wait with one, so no real queue
    /// comes near it.
    static constexpr std::size_t kMaximumFaults = 64;

    /// The queue, in the order the faults were added (until a presentation
    /// sorts it), without the faults of screens that are gone or of sessions
    /// that have ended.
    virtual std::vector<std::shared_ptr<const Fault>> faults() const;
    /// Asks the REST API whether the signed-in user may use it; a 403 answer
    /// queues an AccessAPIFault, unless the user has signed out by then.
    /// Nothing happens when nobody is signed in.
    virtual void performAPIAccessCheck();
    /// Appends a fault of no particular screen (see the other overload).
    virtual void addFault(std::shared_ptr<const Fault> fault);
    /// Appends a fault of the signed-in user's, of no particular screen: it
    /// is dropped, never shown, once the session it came in has ended.
    virtual void addUserFault(std::shared_ptr<const Fault> fault);
    /// Drops the faults of sessions that have ended (at a sign-out).
    void dropFaultsOfEndedSessions();
    /// Appends a fault that belongs to `screen` (held weakly); a null screen
    /// makes it a fault of no particular screen. The queue keeps the first
    /// fault of a screen and priority only: a presentation shows it before
    /// any later one of the same screen and priority and drops those with
    /// it, so a later one is dropped at once (a page that fails to load again
    /// and again while its screen is away). Faults of screens that are gone
    /// are dropped when met (a queued one of the same screen and priority,
    /// the one a full queue would drop) or at a presentation. Past
    /// kMaximumFaults the fault of lowest priority added last is dropped, with
    /// a warning (once until the queue has room again). An add costs the same with the queue full as nearly empty:
    /// it looks its screen and priority up, and never goes through the queue.
    virtual void addFault(std::shared_ptr<const Fault> fault,
                          const std::shared_ptr<const platform::ui::ViewController>& screen);
    /// Shows the fault of highest priority (the first added among equals) as
    /// a toast at the bottom of the controller's view and empties the queue.
    /// Returns the fault shown; none (and no toast) when the queue is empty.
    /// Faults whose screen is gone are dropped first.
    virtual std::shared_ptr<const Fault> presentFault(const std::shared_ptr<platform::ui::ViewController>& viewController);
    /// The same for `appeared`, the screen that has just come on screen: only
    /// its own faults and those of no screen are shown or dropped; faults of
    /// other screens that still exist stay queued for their own appearance.
    virtual std::shared_ptr<const Fault> presentFault(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                                      const platform::ui::ViewController& appeared);

protected:
    FaultManager() = default;

private:
    struct QueuedFault {
        std::shared_ptr<const Fault> fault;
        /// The screen the fault belongs to; none for a fault of no screen.
        std::optional<std::weak_ptr<const platform::ui::ViewController>> screen;
        /// The session of the user the fault belongs to; none for nobody's.
        std::optional<UserSession::Token> session;
        /// The fault's priority when it was added, and its place in the adds.
        int priority = 0;
        std::uint64_t order = 0;
        /// Its screen is gone or its user's session has ended.
        bool gone() const;
    };
    using Queue = std::list<QueuedFault>;
    /// A fault's screen (none for no screen, compared by owner, so a gone
    /// screen's key stays its own) and priority: the queue keeps one of each.
    using ScreenKey = std::pair<std::optional<std::weak_ptr<const platform::ui::ViewController>>, int>;
    struct ScreenKeyLess {
        bool operator()(const ScreenKey& a, const ScreenKey& b) const;
    };
    /// Priority, then the adds newest first: the first is the one a full queue drops.
    using RankKey = std::pair<int, std::uint64_t>;
    static ScreenKey screenKey(const QueuedFault& entry) { return {entry.screen, entry.priority}; }
    static RankKey rankKey(const QueuedFault& entry) { return {entry.priority, UINT64_MAX - entry.order}; }

    void add(QueuedFault entry);
    /// Takes a fault out of the queue and its indexes.
    void erase(Queue::iterator queued);
    /// Warns of a drop from the full queue, once until it has room again.
    void warnFull();
    void eraseWhere(const std::function<bool(const QueuedFault&)>& condition);
    /// Drops the faults whose screen is gone or whose user's session has ended.
    void dropGone();
    std::shared_ptr<const Fault> present(const std::shared_ptr<platform::ui::ViewController>& viewController,
                                         const platform::ui::ViewController* appeared);

    Queue faults_;
    std::map<ScreenKey, Queue::iterator, ScreenKeyLess> byScreen_;
    std::map<RankKey, Queue::iterator> byRank_;
    std::uint64_t nextOrder_ = 0;
    bool warnedFull_ = false;
};

} // namespace vellicor
