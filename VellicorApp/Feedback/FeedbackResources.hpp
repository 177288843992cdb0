#pragma once

namespace vellicor {

/// Registers the feedback screens' storyboard; the program calls it at start.
void registerFeedbackResources();

} // namespace vellicor
