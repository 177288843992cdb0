#pragma once

#include "Platform/Foundation/Url.hpp"

#include <string>
#include <string_view>

namespace vellicor {

class Context;

// Community addresses: what makes one, and string operations on them.

/// Whether the URL holds more than an address: user info (even an empty
/// one), a query or a fragment, as the URL parser reads them. A user name or
/// a password in a site's address would be written wherever the site is,
/// and a query or fragment leaves text in a login host that cannot sign in.
bool holdsMoreThanAnAddress(const platform::Url& url);

/// Whether the URL is a site's address and nothing more: a scheme, a host,
/// perhaps a port and a path (not holdsMoreThanAnAddress), as written. Not
/// one: an empty port ("https://h:/s/", which a typed "https:/h/s/" gives),
/// a path that begins with "//" or holds "://" (a second address in it), a
/// host with a trailing dot (a name of the same host in another form, which
/// the community's pages do not use).
bool isSiteAddress(const platform::Url& url);

/// Whether the text names a login host: a host with an optional port and
/// path ("h.example.test", "h.example.test:8443/portal"), read as the address
/// "https://" followed by the text, or the address of one with its scheme
/// ("https://h.example.test/portal"); either way isSiteAddress.
bool isLoginHost(std::string_view text);

/// The text itself when it ends in "/", else the text followed by "/"
/// ("" gives "/").
std::string withTrailingSlash(std::string_view text);

/// The start page of the community of a login host (a host name, perhaps with
/// a path, without a scheme): "https://<host>/s/" when the running app mode's
/// community lives under "/s/", else "https://" and the host with a trailing
/// slash.
std::string communityStartPage(std::string_view loginHost);

/// Whether the community of the running account manager's login host is the
/// one community that takes donations: its start page contains the address
/// (host and path) in the context's Info.plist string
/// "DonationCommunityAddress"; false without such an address.
bool supportsDonation(const Context& context);

} // namespace vellicor
