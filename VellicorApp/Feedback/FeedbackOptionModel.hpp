#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

/// The problems a user can tick on the first feedback step. The raw values
/// are also the localisation keys of the rows' titles.
enum class FeedbackOptionModel {
    appCrashed,
    applicationNotResponding,
    communityLoadingFailed,
    loginFailed,
    splashScreenNotDismiss,
    whiteScreen,
    other,
};

/// Every option, in the order the rows show them.
inline constexpr std::array<FeedbackOptionModel, 7> kAllFeedbackOptions{
    FeedbackOptionModel::appCrashed,          FeedbackOptionModel::applicationNotResponding,
    FeedbackOptionModel::communityLoadingFailed, FeedbackOptionModel::loginFailed,
    FeedbackOptionModel::splashScreenNotDismiss, FeedbackOptionModel::whiteScreen,
    FeedbackOptionModel::other,
};

std::string rawValue(FeedbackOptionModel option);
/// The option of a raw value; none for any other text.
std::optional<FeedbackOptionModel> feedbackOptionModel(std::string_view rawValue);

} // namespace vellicor
