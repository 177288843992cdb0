/*
 * Checks RecentRecord, which keeps the newest entries within a maximum count and a maximum byte
 * total, drops the oldest first and tracks the bytes it holds.
 */
#include "Platform/Foundation/RecentRecord.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In the edge cases, an entry that lands exactly on maxBytes is kept. A newest entry larger than
// maxBytes is still kept on its own, so the newest entry always stays.
TEST(RecentRecordTest, KeepsTheNewestEntriesWithinBothBounds) {
    const struct {
        const char* name;
        std::vector<std::string> entries;
        std::size_t maxCount;
        std::size_t maxBytes;
        std::vector<std::string> kept;
    } cases[] = {
        {"within both", {"a", "b"}, 3, 10, {"a", "b"}},
        {"past the count", {"a", "b", "c", "d"}, 2, 10, {"c", "d"}},
        {"past the bytes", {"aaaa", "bbbb", "cccc"}, 10, 9, {"bbbb", "cccc"}},
        {"at the bytes", {"aaa", "bbb", "ccc"}, 10, 9, {"aaa", "bbb", "ccc"}},
        {"the newest alone past the bytes", {"a", "b", "c", "xxxxxxxxxx"}, 10, 5, {"xxxxxxxxxx"}},
        {"the newest fills the bytes", {"a", "b", "xxxxx"}, 10, 5, {"xxxxx"}},
        {"nothing", {}, 2, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::RecentRecord<std::string> record(c.maxCount, c.maxBytes);
        std::size_t keptBytes = 0;
        // The caller gives each entry's byte size; here it is simply the string length.
        for (const auto& entry : c.entries) record.add(entry, entry.size());
        for (const auto& entry : c.kept) keptBytes += entry.size();
        EXPECT_EQ(std::vector<std::string>(record.entries().begin(), record.entries().end()), c.kept);
        EXPECT_EQ(record.bytes(), keptBytes);
    }
}

// A record filled far past its bounds keeps them at every step, its sizes
// counted as entries come and go, and starts afresh when cleared.
TEST(RecentRecordTest, StaysWithinItsBoundsAsItGrowsAndClears) {
    platform::RecentRecord<std::string> record(100, 1000);
    for (int i = 0; i < 1000; ++i) {
        // Lengths vary with i % 23, so evictions happen by count at some steps and by bytes at
        // others. For example, i = 22 gives 22 x's plus "22", which is 24 bytes.
        const auto entry = std::string(static_cast<std::size_t>(i % 23), 'x') + std::to_string(i);
        record.add(entry, entry.size());
        std::size_t bytes = 0;
        for (const auto& kept : record.entries()) bytes += kept.size();
        // bytes() must match a sum recomputed from the kept entries, so the running total has to
        // be adjusted on every eviction.
        ASSERT_EQ(record.bytes(), bytes) << i;
        ASSERT_LE(record.entries().size(), 100u) << i;
        ASSERT_LE(bytes, 1000u) << i;
        ASSERT_EQ(record.entries().back(), entry) << i;
    }
    // Clearing must reset both the entries and the byte total.
    record.clear();
    EXPECT_TRUE(record.entries().empty());
    EXPECT_EQ(record.bytes(), 0u);
}

} // namespace
