#include "Platform/UI/NearestNames.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::ui {

namespace {

constexpr std::size_t kLongestName = 80;
constexpr std::size_t kMostSuggested = 3;

// How many letters `name` is away from `wanted`, case aside (0: they differ
// in case alone), when it is at most `most`; none when it is more.
std::optional<std::size_t> lettersAway(std::string_view wanted, std::string_view name, std::size_t most) {
    const auto longer = std::max(wanted.size(), name.size());
    if (longer - std::min(wanted.size(), name.size()) > most) return std::nullopt;
    // One row of the edit distance at a time.
    std::vector<std::size_t> row(name.size() + 1);
    for (std::size_t j = 0; j <= name.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= wanted.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t least = row[0];
        for (std::size_t j = 1; j <= name.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(wanted[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(name[j - 1]));
            const auto next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
            least = std::min(least, next);
        }
        if (least > most) return std::nullopt;
    }
    if (row.back() > most) return std::nullopt;
    return row.back();
}

} // namespace

NearestNames::NearestNames(std::string typed)
    : typed_(std::move(typed)),
      // A longer name may be further off and still be the one meant.
      most_(typed_.size() >= 6 ? 2 : typed_.size() >= 3 ? 1 : 0),
      nearestAway_(most_ + 1) {}

void NearestNames::consider(std::string name) {
    if (name.size() > kLongestName) return;
    const auto away = lettersAway(typed_, name, most_);
    if (!away || *away > nearestAway_) return;
    if (*away < nearestAway_) nearest_.clear();
    nearestAway_ = *away;
    if (nearest_.size() < kMostSuggested && std::find(nearest_.begin(), nearest_.end(), name) == nearest_.end()) {
        nearest_.push_back(std::move(name));
    }
}

std::string NearestNames::didYouMean(const std::function<std::string(const std::string&)>& quoted) const {
    if (nearest_.empty()) return {};
    std::string text = " (did you mean";
    for (std::size_t i = 0; i < nearest_.size(); ++i) {
        text += (i == 0 ? " " : i + 1 == nearest_.size() ? " or " : ", ") + quoted(nearest_[i]);
    }
    return text + "?)";
}

} // namespace platform::ui
