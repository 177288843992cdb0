#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/HttpCookie.hpp"
#include "Platform/Foundation/HttpSession.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

/// The cookies of one website data store: what its web views send and what
/// their pages' responses set. Main thread.
///
/// A persistent store keeps its lasting cookies (those with an expiry) in its
/// file; session cookies stay in memory, as on the platform. The file is
/// written on one background queue that every store shares, once for a burst
/// of changes: each write reads the jar when it runs, and replaces the file
/// atomically (a process ended in the middle of one leaves the file as it
/// was), so the file always ends as the jar was after its last change, and no
/// write of what the jar held before a removal lands after it. Completions
/// run on the main queue once the change is made; a removal's, for a
/// persistent store, once the file holds it too: a cookie removed (a
/// sign-out's wipe) is gone from the disk when its completion runs.
///
/// The file holds a header line and a line a lasting cookie, at most the
/// jar's bound of them (HttpCookieStorage::kMaximumCookies), each within
/// kMaximumLineBytes. A file with more lines or bytes is no file the store
/// wrote: it is read no further than the bounds (platform::readKeptFile),
/// set aside as any damaged cookie file is, and the cookies within the
/// bounds are kept and written afresh.
class PLATFORM_EXPORT HttpCookieStore {
public:
    /// The longest line of a cookie: its name and value within the 4 KiB an
    /// answer may set, and its domain, path, expiry and flags within as much
    /// again (an answer's whole cookie is within 5,000 bytes).
    static constexpr std::uint64_t kMaximumLineBytes = 8 * 1024;
    /// The file's bounds: the header and a line a cookie the jar keeps.
    static constexpr std::size_t kMaximumFileLines = HttpCookieStorage::kMaximumCookies + 1;
    static constexpr std::uint64_t kMaximumFileBytes = kMaximumFileLines * kMaximumLineBytes;

    /// A store kept in memory, or one read from and written to `file`.
    static std::shared_ptr<HttpCookieStore> create(std::optional<std::filesystem::path> file = std::nullopt);

    void getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) const;
    /// Stores a cookie, replacing the one of the same name, domain and path.
    void setCookie(const HttpCookie& cookie, std::function<void()> completion = {});
    void deleteCookie(const HttpCookie& cookie, std::function<void()> completion = {});
    void deleteAllCookies(std::function<void()> completion = {});

    /// The jar the store's web views fetch with.
    const std::shared_ptr<HttpCookieStorage>& storage() const { return storage_; }
    /// The file of a persistent store.
    const std::optional<std::filesystem::path>& file() const { return file_; }
    /// Has the lasting cookies written to the file when they changed (a page
    /// load stored some, or the jar was changed directly); the completion
    /// runs on the main queue once the file holds them. Costs the caller no
    /// read of the jar and no disk: the write is queued, and a write already
    /// queued takes the change with it.
    void synchronize(std::function<void()> completion = {});
    /// Waits until every store's queued writes are done (a relaunch on the
    /// same sandbox, tests before they look at the file or remove it). The
    /// waiting thread may run them itself.
    static void waitForWrites();

private:
    struct Writer;
    explicit HttpCookieStore(std::optional<std::filesystem::path> file);
    std::shared_ptr<HttpCookieStorage> storage_;
    std::optional<std::filesystem::path> file_;
    std::shared_ptr<Writer> writer_; // a persistent store's
};

} // namespace platform::web
