#pragma once

namespace vellicor {

/// Registers the interface files of community switching: the storyboard
/// "YarrowinCommunityList" (the site form, the scanner screen and the segue
/// of the form's scan button to it) and the storyboard "SwitchCommunity" (the
/// normal edition's site picker).
void registerSwitchingResources();

} // namespace vellicor
