/*
 * Each function forwards its arguments, moving the owning pointers and the completion, to whatever
 * CommunityTabScreens is installed at the time of the call, and returns that object's answer
 * unchanged.
 */
#include "VellicorApp/Interface/CommunityTabScreens.hpp"

#include <utility>

namespace vellicor {

std::shared_ptr<platform::ui::ViewController> makeCommunityTabScreen(
    std::shared_ptr<platform::veltrane::VQHybridViewConfig> config) {
    return CommunityTabScreens::installed()->makeScreen(std::move(config));
}

void showCommunityScreenCloseButton(platform::ui::ViewController& screen) {
    CommunityTabScreens::installed()->showCloseButton(screen);
}

bool refreshCommunityCredentials(platform::ui::ViewController& screen,
                                 std::shared_ptr<platform::veltrane::VQOAuthCredentials> credentials,
                                 platform::veltrane::VQAuthCompletion completion) {
    // The completion moves into the installed implementation, so a false result leaves the caller
    // with nothing pending and no callback to wait for.
    return CommunityTabScreens::installed()->refreshCredentials(screen, std::move(credentials), std::move(completion));
}

void reloadWithRefreshedSession(platform::ui::ViewController& screen, const std::optional<platform::Url>& pageURL,
                                const platform::veltrane::VQAuthResult& result) {
    CommunityTabScreens::installed()->reloadWithRefreshedSession(screen, pageURL, result);
}

} // namespace vellicor
