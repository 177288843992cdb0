#pragma once

#include "VellicorApp/Hybrid/EventHandling.hpp"

#include <memory>

namespace vellicor {

class CommunityViewControllable;

/// Carries out "navigateToExternalURL": hands the absolute URL in the
/// attribute "url" to the community screen's openURL, which opens it the way
/// the URL rules say, and answers an empty dictionary once the link shows (a
/// link that waits, for the web app or a screen coming on top, is answered
/// when it does), NetworkError::transport() when nothing shows it. Without
/// such a URL the page gets NetworkError::transport(missingRequiredAttributes);
/// when the screen is gone, NetworkError::transport(). Main thread.
class ExternalURLEventHandler : public EventHandling {
public:
    /// The screen is held weakly.
    static std::shared_ptr<ExternalURLEventHandler> create(std::weak_ptr<CommunityViewControllable> communityViewController);

    void handle(const NativeEvent& event, NativeEventCompletion completion) override;

private:
    explicit ExternalURLEventHandler(std::weak_ptr<CommunityViewControllable> communityViewController)
        : communityViewController_(std::move(communityViewController)) {}

    std::weak_ptr<CommunityViewControllable> communityViewController_;
};

} // namespace vellicor
