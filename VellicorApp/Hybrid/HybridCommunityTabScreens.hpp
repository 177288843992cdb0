#pragma once

#include "VellicorApp/Interface/CommunityTabScreens.hpp"

namespace vellicor {

/// The tab bar's community screens as this folder builds them: a community
/// screen of makeCommunityScreen(), its dismiss button, and the credential
/// refresh and reload of a refreshable screen's model. Installed by the app's
/// assembly.
class HybridCommunityTabScreens final : public CommunityTabScreens {
public:
    std::shared_ptr<platform::ui::ViewController> makeScreen(
        std::shared_ptr<platform::veltrane::VQHybridViewConfig> config) const override;
    void showCloseButton(platform::ui::ViewController& screen) const override;
    bool refreshCredentials(platform::ui::ViewController& screen,
                            std::shared_ptr<platform::veltrane::VQOAuthCredentials> credentials,
                            platform::veltrane::VQAuthCompletion completion) const override;
    void reloadWithRefreshedSession(platform::ui::ViewController& screen, const std::optional<platform::Url>& pageURL,
                                    const platform::veltrane::VQAuthResult& result) const override;
};

} // namespace vellicor
