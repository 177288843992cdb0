#pragma once

// Outcomes as text, for tables of what a caller heard: "shown", "held",
// "refused" or "refused for now"; a held outcome's final one follows as
// "then shown" or "then refused" once it comes.

#include "VellicorApp/Core/Outcome.hpp"

#include <string>
#include <vector>

namespace outcometest {

inline std::string describe(const vellicor::Refusal& refusal) {
    return refusal.retryLater ? "refused for now" : "refused";
}

inline std::string describe(const vellicor::FinalOutcome& settled) {
    return settled.match([] { return std::string("shown"); },
                         [](const vellicor::Refusal& refusal) { return describe(refusal); });
}

inline std::string describe(vellicor::Outcome outcome) {
    return std::move(outcome).match([] { return std::string("shown"); },
                                    [](vellicor::HeldOutcome) { return std::string("held"); },
                                    [](const vellicor::Refusal& refusal) { return describe(refusal); });
}

/// What a caller hears, in order; `prefix` ("first: ") names the request.
class Answers {
public:
    /// A handler that records the outcome, and a held one's final outcome when it comes.
    vellicor::OutcomeHandler handler(std::string prefix = {}) {
        return [this, prefix](vellicor::Outcome outcome) {
            std::move(outcome).match([&] { heard.push_back(prefix + "shown"); },
                                     [&](vellicor::HeldOutcome later) {
                                         heard.push_back(prefix + "held");
                                         std::move(later).whenSettled([this, prefix](vellicor::FinalOutcome settled) {
                                             heard.push_back(prefix + "then " + describe(settled));
                                         });
                                     },
                                     [&](const vellicor::Refusal& refusal) { heard.push_back(prefix + describe(refusal)); });
        };
    }

    std::vector<std::string> heard;
};

} // namespace outcometest
