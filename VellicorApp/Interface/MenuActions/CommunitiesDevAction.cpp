#include "VellicorApp/Interface/MenuActions/CommunitiesDevAction.hpp"

#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/InboundCommands.hpp"

namespace vellicor {

namespace {

/// The handler as a developer action that enters the app's one path of
/// commands: it runs at once, or once a gate it came under has gone, for the
/// user it came for.
std::function<void()> throughInboundCommands(std::function<void()> handler) {
    if (!handler) return handler;
    return [handler = std::move(handler)] {
        (void)submitInboundCommand(InboundCommandKind::developerAction, {handler, {}});
    };
}

} // namespace

CommunitiesDevAction::CommunitiesDevAction(std::string name, std::function<void()> handler)
    : VQSDKDevAction(std::move(name), throughInboundCommands(std::move(handler))),
      iconBackgroundColor(Accessibility::veltraneGray()) {}

std::shared_ptr<CommunitiesDevAction> CommunitiesDevAction::create(std::string name, std::function<void()> handler) {
    return std::shared_ptr<CommunitiesDevAction>(new CommunitiesDevAction(std::move(name), std::move(handler)));
}

std::shared_ptr<CommunitiesDevAction> CommunitiesDevAction::create(const platform::veltrane::VQSDKDevAction& action) {
    auto handler = action.handler();
    return create(action.name(), [handler] {
        if (handler) handler();
    });
}

} // namespace vellicor
