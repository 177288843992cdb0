#pragma once

#include "VellicorApp/Interface/CommunityViewControllable.hpp"

#include "Platform/Foundation/Url.hpp"

#include <string>

namespace platform::ui {
class ViewController;
}

namespace vellicor {

// Where a link or a record goes when the community screen that would show it
// is covered by another screen (a page opened as a sheet, a browser, a
// plug-in's screen): loaded there, it would stay hidden until that screen
// closes, so it comes on top instead, in a new community screen presented
// over whatever is on top, with its close button (the user's only way back).
// A record comes on top the same way while the screen's web view shows
// another site, whose page cannot open it. The tab bar and a community
// screen shown alone both use these. A refused
// presentation is logged under the anchor's type name ("Failed to open
// <address>: <reason>"). Main thread only.

/// Whether another screen is shown over `screen` in its tree: one presented
/// over it or over what holds it, one pushed over it, or another tab
/// selected. A screen with nothing over it, in a window or not, is not covered.
bool isCoveredByAnotherScreen(platform::ui::ViewController& screen);

/// Presents a new community screen on the link over whatever is on top of
/// `anchor`'s tree. `answer` hears shown once it is presented, refused when
/// there is no community configuration or the presentation was refused.
void presentCommunityScreenOnTop(platform::ui::ViewController& anchor, const platform::Url& url,
                                 OutcomeHandler answer);

/// Presents a new community screen at the community's start page over
/// whatever is on top of `anchor`'s tree and opens the record there (once its
/// web app has loaded). `answer` hears held at once; that settles as the new
/// screen's record does, or as refused when there is no community
/// configuration or the screen could not be presented. When the screen on top
/// of the tree is a community screen other than `anchor` (one that came on
/// top for an earlier record, say), the record opens in it instead, as its
/// openRecord says, taking the place of one that waits there.
void openRecordOnTop(platform::ui::ViewController& anchor, const std::string& recordId, OutcomeHandler answer);

} // namespace vellicor
