/*
 * Keeps the process-wide count of file fetches and the map of downloads under way, all guarded by
 * one mutex. A fetch takes a slot from beginFetch() and gives it back through FetchSlot. A
 * download is registered by begin(), gets its task from attach(), and leaves the map through
 * finish() or, when every copy of its ticket goes first, through forget(). cancelAll() only
 * cancels the attached tasks; their completions still come back through finish().
 */
#include "VellicorApp/Community/FileDownloads.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace vellicor {

namespace {
constexpr const char* kFileDownloadsLogType = "FileDownloads";
} // namespace

FileDownloads& FileDownloads::shared() {
    static FileDownloads downloads;
    return downloads;
}

// The exchange makes the call idempotent: release() and the destructor both run it, but endFetch()
// is reached once per slot.
void FileDownloads::FetchSlot::release() {
    if (!released_.exchange(true)) owner_->endFetch();
}

std::shared_ptr<FileDownloads::FetchSlot> FileDownloads::beginFetch() {
    bool found = false;
    std::size_t refused = 0;
    {
        std::lock_guard lock(mutex_);
        // refused_ counts refusals since a slot was last granted, and a grant resets it. For
        // example, with 4 under way, three refused calls log once, at the first (refused is 1),
        // and the next granted call logs "Refused 3".
        found = fetches_ < kMaximumFetches;
        if (found) {
            ++fetches_;
            refused = std::exchange(refused_, 0);
        } else {
            refused = ++refused_;
        }
    }
    const auto limit = std::to_string(kMaximumFetches);
    if (!found) {
        if (refused == 1) Logger::warning("Refused a file fetch: " + limit + " are under way.", kFileDownloadsLogType);
        return nullptr;
    }
    if (refused > 0) {
        Logger::warning("Refused " + std::to_string(refused) + " file fetches while " + limit + " were under way.",
                        kFileDownloadsLogType);
    }
    return std::make_shared<FetchSlot>(*this);
}

void FileDownloads::endFetch() {
    std::lock_guard lock(mutex_);
    if (fetches_ > 0) --fetches_;
}

std::optional<FileDownloads::Ticket> FileDownloads::begin(const UserSession::Token& session,
                                                          const std::filesystem::path& file, Completion completion) {
    std::lock_guard lock(mutex_);
    // A download of the same target in the same session generation is merged: the new completion
    // joins the existing entry and no ticket is returned, so only one request goes out.
    const auto same = std::ranges::find_if(running_, [&](const auto& entry) {
        return entry.second.sessionGeneration == session.generation && entry.second.file == file;
    });
    if (same != running_.end()) {
        same->second.completions.push_back(std::move(completion));
        return std::nullopt;
    }
    const auto id = nextID_++;
    // The tracking pointer owns no object; its deleter runs forget(id) when the last ticket copy
    // is destroyed. If finish() already erased the entry, forget finds nothing.
    const Ticket ticket{session, id, std::shared_ptr<const void>(nullptr, [this, id](const void*) { forget(id); })};
    Download download{session.generation, file, nullptr, {}};
    download.completions.push_back(std::move(completion));
    running_.emplace(ticket.id, std::move(download));
    return ticket;
}

void FileDownloads::attach(const Ticket& ticket, std::shared_ptr<platform::veltrane::VQRestTask> task) {
    if (!task) return;
    {
        // Checked under the guard: cancelAll() either finds the task or runs
        // before this, after the session has ended.
        std::lock_guard lock(mutex_);
        if (UserSession::isCurrent(ticket.session)) {
            if (const auto found = running_.find(ticket.id); found != running_.end()) found->second.task = task;
            return;
        }
    }
    task->cancel(); // the session ended before the task was known
}

FileDownloads::Finished FileDownloads::finish(const Ticket& ticket, const std::function<void()>& place) {
    Finished finished;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = running_.find(ticket.id); found != running_.end()) {
            finished.completions = std::move(found->second.completions);
            running_.erase(found);
        }
    }
    // place runs after this mutex is released and the entry is erased; runIfCurrent reports
    // whether it ran.
    finished.current = UserSession::runIfCurrent(ticket.session, place);
    return finished;
}

void FileDownloads::forget(std::uint64_t id) {
    // Declared before the lock, so it is destroyed after the mutex is unlocked.
    std::vector<Completion> dropped; // let go outside the guard
    std::lock_guard lock(mutex_);
    if (const auto found = running_.find(id); found != running_.end()) {
        dropped = std::move(found->second.completions);
        running_.erase(found);
    }
}

void FileDownloads::cancelAll() {
    std::vector<std::shared_ptr<platform::veltrane::VQRestTask>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Entries not yet attached have no task and are skipped; attach() cancels such a task
        // itself once the session has ended.
        for (const auto& [id, download] : running_) {
            if (download.task) tasks.push_back(download.task);
        }
    }
    // Their completions take the guard; cancel outside it.
    for (const auto& task : tasks) task->cancel();
}

} // namespace vellicor
