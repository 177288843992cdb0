/*
 * Checks outside input against the outside-URL bound: finds the longest string or key anywhere in
 * a JSON value, reports a URL's length only when it is over kMaxOutsideURLLength, and words the
 * log line for a refused link, which takes the length that check returns.
 */
#include "VellicorApp/Core/OutsideURLBound.hpp"

#include <algorithm>
#include <vector>

namespace vellicor {

std::size_t longestText(const platform::Json& value) {
    std::size_t longest = 0;
    // A list of what is still to visit rather than recursion: the nesting is the sender's.
    std::vector<const platform::Json*> pending{&value};
    // Items come off the back, so the walk goes depth first; order does not matter, since only the
    // maximum is kept.
    while (!pending.empty()) {
        const auto* item = pending.back();
        pending.pop_back();
        if (item->is_string()) {
            longest = std::max(longest, item->get_ref<const std::string&>().size());
        } else if (item->is_object()) {
            for (auto member = item->begin(); member != item->end(); ++member) {
                // Keys count as texts too, so an overlong key is caught like a value.
                longest = std::max(longest, member.key().size());
                pending.push_back(&member.value());
            }
        } else if (item->is_array()) {
            for (const auto& member : *item) pending.push_back(&member);
        }
    }
    return longest;
}

std::optional<std::size_t> overlongURLLength(const platform::Url& url) {
    const auto length = url.absoluteString().size();
    // The bound is inclusive: 32768 bytes passes and gives none, while 32769 returns 32769.
    if (length <= kMaxOutsideURLLength) return std::nullopt;
    return length;
}

std::string overlongLinkMessage(std::size_t length) {
    return "Refused a link of " + std::to_string(length) + " characters: longer than the " +
           std::to_string(kMaxOutsideURLLength) + " the app takes.";
}

} // namespace vellicor
