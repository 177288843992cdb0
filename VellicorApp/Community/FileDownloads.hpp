#pragma once

#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vellicor {

/// The file downloads under way, each tied to the user's session it started
/// in (UserSession). At sign-out, once the session has ended, cancelAll()
/// cancels them all, and one that completes afterwards puts nothing in place.
///
/// Thread-safe, one guard for the downloads under way. A download's file is
/// put in place under the session's guard, so a wipe that follows the end of
/// the session never races a late file into the folder.
class FileDownloads {
public:
    /// The process's downloads.
    static FileDownloads& shared();

    struct Ticket {
        UserSession::Token session;
        std::uint64_t id = 0;
    };

    /// Starts tracking a download of the session `session`: one that has
    /// ended already gets a ticket that finish() refuses.
    Ticket begin(const UserSession::Token& session);
    /// The download's task, for cancelAll() to cancel; cancelled at once
    /// when the session has already ended. A download that has finished
    /// meanwhile is not tracked again.
    void attach(const Ticket& ticket, std::shared_ptr<platform::veltrane::VQRestTask> task);
    /// Stops tracking the download. When its session is still the current
    /// one, runs `place` (which puts the file in place) under the session's
    /// guard and returns true; else runs nothing and returns false.
    bool finish(const Ticket& ticket, const std::function<void()>& place = {});
    /// Cancels every download under way (outside the guard). Called at
    /// sign-out after UserSession::end(), which refuses whatever they
    /// complete with later.
    void cancelAll();

private:
    std::mutex mutex_; // guards the fields below
    std::uint64_t nextID_ = 1;
    // Downloads under way; a null task until attach().
    std::map<std::uint64_t, std::shared_ptr<platform::veltrane::VQRestTask>> running_;
};

} // namespace vellicor
