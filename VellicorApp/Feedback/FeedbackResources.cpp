/*
 * Registers the feedback storyboard by forwarding to FeedbackStoryboard, so that its screens can
 * later be looked up by name.
 */
#include "VellicorApp/Feedback/FeedbackResources.hpp"

#include "VellicorApp/Feedback/FeedbackStoryboard.hpp"

namespace vellicor {

void registerFeedbackResources() { FeedbackStoryboard::registerStoryboard(); }

} // namespace vellicor
