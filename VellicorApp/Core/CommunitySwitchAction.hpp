#pragma once

#include <memory>

namespace vellicor {

class LaunchActionable;

/// The preview edition's launch action that opens the site form and, once a
/// new site is chosen, runs the start-up chain again; for the code below the
/// switching screens (the bootstrap fault's Go Back). Defined with the action
/// (Switching/YarrowinCommunitySwitchAction.cpp).
std::shared_ptr<LaunchActionable> makeYarrowinCommunitySwitchAction();

} // namespace vellicor
