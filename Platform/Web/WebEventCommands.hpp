#pragma once

#include "Platform/Export.hpp"
#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/Reach.hpp"
#include "Platform/Web/WebView.hpp"

#include <memory>
#include <optional>

namespace platform::web {

/// Adds the `page` command to the event driver: what the page of the
/// front-most visible web view does by itself (posts a script message), what
/// a person does on the front-most one they can touch (follows a link,
/// submits a form),
/// what calls into pages answer, and what the journal and the cookies hold.
/// The application main gets it through the EventCommandRegistry.
PLATFORM_EXPORT void registerEventCommands(ui::EventDriver& driver);

/// The front-most visible web view of the shown windows, if any: the page
/// whose own scripts `page post` stands in for (they run under whatever
/// covers it), and whose journal and cookies `page` prints.
PLATFORM_EXPORT std::shared_ptr<WebView> frontMostWebView();

/// The front-most web view a person can touch now (ui::Reach), if any: the
/// page whose links and forms a person's hands follow.
PLATFORM_EXPORT std::shared_ptr<WebView> reachableWebView();
/// What keeps a person from the front-most visible web view, when one is
/// shown and covered: what covers it, and what to do next.
PLATFORM_EXPORT std::optional<ui::Cover> coverOfShownWebView();

} // namespace platform::web
