#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace platform {

/// A record of recent happenings, oldest first, kept within its bounds as it
/// grows: at most `maxCount` entries whose sizes (as the caller gives them)
/// add up to at most `maxBytes`, the oldest dropped first. The newest entry
/// stays however large it is.
///
/// Adding costs the same whatever the record holds, past the entries it
/// drops: the sizes are summed as entries come and go, and the oldest leave
/// from the front. Not thread-safe: its owner guards it.
template <typename T>
class RecentRecord {
public:
    RecentRecord(std::size_t maxCount, std::size_t maxBytes) : maxCount_(maxCount), maxBytes_(maxBytes) {}

    void add(T entry, std::size_t bytes) {
        entries_.push_back(std::move(entry));
        sizes_.push_back(bytes);
        bytes_ += bytes;
        // The newest alone may be past the bytes: then nothing older stays.
        while (entries_.size() > 1 && (entries_.size() > maxCount_ || bytes_ > maxBytes_)) {
            bytes_ -= sizes_.front();
            sizes_.pop_front();
            entries_.pop_front();
        }
    }

    void clear() {
        entries_.clear();
        sizes_.clear();
        bytes_ = 0;
    }

    /// The entries kept, oldest first.
    const std::deque<T>& entries() const { return entries_; }
    /// The sum of their sizes.
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t maxCount_;
    std::size_t maxBytes_;
    std::deque<T> entries_;
    std::deque<std::size_t> sizes_;
    std::size_t bytes_ = 0;
};

} // namespace platform
