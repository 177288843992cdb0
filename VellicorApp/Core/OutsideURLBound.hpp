#pragma once

#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace vellicor {

// The bound on URLs that come from outside: page messages, links and
// notification payloads. Work on a URL (parsing, classifying by the rules,
// logging, loading) costs many times its length, and no address the app
// opens comes near the bound, so a longer one is refused where it enters,
// once, before any of that: the web views' sender policy (every text of a
// page message, but for the bootstrap, whose tab icons are longer: its handler
// bounds each of its texts, URLs among them, the same way), the app
// delegate's link entries, the notification observer (every text of a tapped
// notification's payload) and the marketing SDK's URL delegate.

/// The longest URL, in bytes, the app takes from outside.
inline constexpr std::size_t kMaxOutsideURLLength = 32 * 1024;

/// The length of the longest text (a string value or an object's key)
/// anywhere in the value. Walks it once and copies nothing.
std::size_t longestText(const platform::Json& value);

/// The URL's length when it is longer than the bound; none when it is not.
std::optional<std::size_t> overlongURLLength(const platform::Url& url);

/// The log line of a refused link: "Refused a link of <length> characters:
/// longer than the 32768 the app takes."
std::string overlongLinkMessage(std::size_t length);

} // namespace vellicor
