/*
 * Maps each feedback option to its raw text key and back through one shared table, so both
 * directions use the same pairs.
 */
#include "VellicorApp/Feedback/FeedbackOptionModel.hpp"

namespace vellicor {

namespace {

// The mail's "Related Options" line and the localisation tables use these keys.
constexpr std::pair<FeedbackOptionModel, std::string_view> kRawValues[] = {
    {FeedbackOptionModel::appCrashed, "APP_CRASHED"},
    {FeedbackOptionModel::applicationNotResponding, "APPLICATION_NOT_RESPONDING"},
    {FeedbackOptionModel::communityLoadingFailed, "COMMUNITY_LOADING_FAILED"},
    {FeedbackOptionModel::loginFailed, "LOGIN_FAILED"},
    {FeedbackOptionModel::splashScreenNotDismiss, "SPLASH_SCREEN_NOT_DISMISS"},
    {FeedbackOptionModel::whiteScreen, "WHITESCREEN"},
    {FeedbackOptionModel::other, "OTHER"},
};

} // namespace

// Searches the seven-entry table in order. An option with no entry in the table yields an empty
// string.
std::string rawValue(FeedbackOptionModel option) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == option) return std::string(raw);
    }
    return {};
}

// Matching is exact and case-sensitive: "LOGIN_FAILED" gives loginFailed, while "login_failed"
// gives none.
std::optional<FeedbackOptionModel> feedbackOptionModel(std::string_view rawValue) {
    for (const auto& [option, raw] : kRawValues) {
        if (raw == rawValue) return option;
    }
    return std::nullopt;
}

} // namespace vellicor
