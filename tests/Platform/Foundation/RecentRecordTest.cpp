#include "Platform/Foundation/RecentRecord.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        auto entries = c.entries;
        platform::keepRecent(entries, c.maxCount, c.maxBytes, [](const std::string& s) { return s.size(); });
        EXPECT_EQ(entries, c.kept);
    }
}

} // namespace
