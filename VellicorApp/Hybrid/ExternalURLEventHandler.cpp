#include "VellicorApp/Hybrid/ExternalURLEventHandler.hpp"

#include "VellicorApp/Interface/CommunityViewControllable.hpp"

namespace vellicor {

std::shared_ptr<ExternalURLEventHandler> ExternalURLEventHandler::create(
    std::weak_ptr<CommunityViewControllable> communityViewController) {
    return std::shared_ptr<ExternalURLEventHandler>(new ExternalURLEventHandler(std::move(communityViewController)));
}

void ExternalURLEventHandler::handle(const NativeEvent& event, NativeEventCompletion completion) {
    const auto text = platform::jsonString(event.attributes, "url");
    auto url = text ? platform::Url::parse(*text) : std::nullopt;
    // A relative reference names no place to open.
    if (!url || !url->scheme()) {
        completion(std::unexpected(NetworkError::transport(ParseableError::missingRequiredAttributes())));
        return;
    }
    const auto screen = communityViewController_.lock();
    if (!screen) {
        completion(std::unexpected(NetworkError::transport()));
        return;
    }
    // The page hears that the link opened only once it shows: a link that
    // waits (for the web app, say) is answered when it comes, and one nothing
    // shows is answered with an error.
    screen->openURL(*url, [completion = std::move(completion)](Outcome outcome) {
        whenSettled(std::move(outcome), [completion](const FinalOutcome& settled) {
            settled.match([&completion] { completion(platform::Json::object()); },
                          [&completion](const Refusal&) { completion(std::unexpected(NetworkError::transport())); });
        });
    });
}

} // namespace vellicor
