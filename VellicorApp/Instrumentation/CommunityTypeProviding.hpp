#pragma once

#include "VellicorApp/Core/Installed.hpp"

namespace vellicor {

/// What the instrumentation asks of the running community, whose stores lie
/// above it: whether it is a web-runtime community (the events'
/// "communityType"). The community's stores answer it; the app's assembly
/// installs that answer. Callable from any thread.
class CommunityTypeProviding : public Installed<CommunityTypeProviding> {
public:
    virtual ~CommunityTypeProviding() = default;

    /// Whether the running context's community is a web-runtime community,
    /// read afresh at each call.
    virtual bool isPlexaCommunity() const = 0;
};

} // namespace vellicor
