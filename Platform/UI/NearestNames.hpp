#pragma once

#include "Platform/Export.hpp"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

/// The names nearest to one a person typed that nothing has, for the "did
/// you mean" of a failed event: those that differ from it in case alone, or
/// by a letter (from three letters on) or two (from six on), the nearest
/// only, at most three, in the order they were offered. Names longer than 80
/// characters (a paragraph of text) are no one's typo.
class PLATFORM_EXPORT NearestNames {
public:
    explicit NearestNames(std::string typed);

    /// Offers a name that exists.
    void consider(std::string name);
    const std::vector<std::string>& names() const { return nearest_; }
    /// " (did you mean A, B or C?)" with each name as `quoted` writes it;
    /// empty when no name is near.
    std::string didYouMean(const std::function<std::string(const std::string&)>& quoted) const;

private:
    std::string typed_;
    std::size_t most_;
    std::size_t nearestAway_;
    std::vector<std::string> nearest_;
};

} // namespace platform::ui
