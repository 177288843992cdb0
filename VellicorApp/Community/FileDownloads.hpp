#pragma once

#include "VellicorApp/Core/UserSession.hpp"

#include "Platform/Foundation/Error.hpp"
#include "Platform/SDKs/Veltrane/VQRestAPI.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellicor {

/// The file fetches and downloads under way, each download tied to the
/// user's session it started in (UserSession). At sign-out, once the session
/// has ended, cancelAll() cancels them all, and one that completes afterwards
/// puts nothing in place.
///
/// Bounds: at most kMaximumFetches fetches run at once (a fetch reads a
/// record's metadata, then downloads its file), and a file is downloaded
/// once however many fetches of a session want it at the same time, so the
/// downloads and the completions waiting for them are bounded by the
/// fetches.
///
/// Thread-safe, one guard for the fetches and downloads under way. A
/// download's file is put in place under the session's guard, so a wipe
/// that follows the end of the session never races a late file into the
/// folder.
class FileDownloads {
public:
    /// The process's downloads.
    static FileDownloads& shared();

    /// The most file fetches under way at once. A page asks for a file at a
    /// tap, under an overlay that covers its screen, so one runs at a time;
    /// a few leave room for a page that fetches some attachments together,
    /// and a page that asks in a loop gets no more transfers, overlays or
    /// files than that.
    static constexpr std::size_t kMaximumFetches = 4;

    /// One of the kMaximumFetches places, given back by release() or when it
    /// goes, whichever comes first.
    class FetchSlot {
    public:
        explicit FetchSlot(FileDownloads& owner) : owner_(&owner) {}
        ~FetchSlot() { release(); }
        FetchSlot(const FetchSlot&) = delete;
        FetchSlot& operator=(const FetchSlot&) = delete;
        void release();

    private:
        FileDownloads* owner_;
        std::atomic<bool> released_{false};
    };
    /// A place for one more fetch; none while kMaximumFetches are under way
    /// (the first refusal of a run, and how many there were, are logged).
    std::shared_ptr<FetchSlot> beginFetch();

    struct Ticket {
        UserSession::Token session;
        std::uint64_t id = 0;
        /// Kept by the download's completion: once every copy is gone and
        /// finish() never ran (a completion dropped uncalled), the download
        /// is forgotten and what waited for it is let go unanswered.
        std::shared_ptr<const void> tracking;
    };
    /// Told once of the end of a download: none when its file is in place,
    /// else the error.
    using Completion = std::function<void(std::optional<platform::Error>)>;

    /// Starts tracking the download of `file` (the path it takes once in
    /// place) for the session `session`, whose end `completion` is told of.
    /// When a download of the same file for the same session is under way,
    /// `completion` waits for that one instead and none is returned: the
    /// caller starts nothing. A session that has ended already gets a ticket
    /// that finish() refuses.
    std::optional<Ticket> begin(const UserSession::Token& session, const std::filesystem::path& file,
                                Completion completion);
    /// The download's task, for cancelAll() to cancel; cancelled at once
    /// when the session has already ended. A download that has finished
    /// meanwhile is not tracked again.
    void attach(const Ticket& ticket, std::shared_ptr<platform::veltrane::VQRestTask> task);

    /// How a download ended: whether `place` ran, and the completions to
    /// tell (its own first, then those that waited for it).
    struct Finished {
        bool current = false;
        std::vector<Completion> completions;
    };
    /// Stops tracking the download. When its session is still the current
    /// one, runs `place` (which puts the file in place) under the session's
    /// guard. The caller tells the completions, outside every guard.
    Finished finish(const Ticket& ticket, const std::function<void()>& place = {});
    /// Cancels every download under way (outside the guard); each still
    /// finishes through finish(). Called at sign-out after UserSession::end(),
    /// which refuses whatever they complete with later.
    void cancelAll();

private:
    struct Download {
        std::uint64_t sessionGeneration = 0;
        std::filesystem::path file;
        // Null until attach().
        std::shared_ptr<platform::veltrane::VQRestTask> task;
        std::vector<Completion> completions;
    };
    void endFetch();
    /// Stops tracking a download that will never finish().
    void forget(std::uint64_t id);

    std::mutex mutex_; // guards the fields below
    std::uint64_t nextID_ = 1;
    std::map<std::uint64_t, Download> running_;
    std::size_t fetches_ = 0;
    std::size_t refused_ = 0; // since a fetch last found a place
};

} // namespace vellicor
