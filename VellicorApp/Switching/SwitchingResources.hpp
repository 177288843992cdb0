#pragma once

namespace vellicor {

/// Registers the interface files of community switching: the storyboard
/// "YarrowinCommunityList" (the site form, the scanner screen and the segue
/// of the form's scan button to it).
void registerSwitchingResources();

} // namespace vellicor
