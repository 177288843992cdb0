#pragma once

#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/Foundation/Url.hpp"
#include "Platform/UI/Declarative.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace vellicor {

/// One community site the app can show: the login host handed to the SDK,
/// the page opened before sign-in, an optional label, and whether the site's
/// pages live under "/s/" and whether it runs on the newer web runtime.
///
/// Observable: every write of a property sends objectWillChange() before the
/// value changes. Main thread only.
class CommunityConfigModel : public platform::ui::ObservableObject {
public:
    /// A site from user input; null when the start page is not "https", is
    /// no site address (a host, perhaps a port and a path, and no user info,
    /// query or fragment: isSiteAddress), or when its ending disagrees with
    /// `isSlashSCommunity` (a "/s/" site must end in "/s/", any other must
    /// not). Without a login host (or with an empty one) the login host is
    /// the start page's host and port with its path, less the final "/s/" of
    /// a "/s/" site ("https://h/group/s/" gives "h/group"); no "/s/" inside
    /// the path is removed. Null when the login host, given or derived, is no
    /// host with an optional port and path (isLoginHost), or when the derived
    /// one would name another host than the start page's.
    /// Decoded sites are not checked: stored ones read as they were written.
    static std::shared_ptr<CommunityConfigModel> create(const std::optional<platform::Url>& loginHostURL,
                                                        const platform::Url& unauthenticatedStartPage,
                                                        std::optional<std::string> label, bool isSlashSCommunity,
                                                        bool isPlexaCommunity);

    /// The model of its JSON object; a decoding error (Cocoa domain) when a
    /// required key is missing, a value has the wrong type or a URL does not
    /// parse. "isSlashSCommunity" defaults to true, "isPlexaCommunity" to false.
    static std::expected<std::shared_ptr<CommunityConfigModel>, platform::Error> decode(const platform::Json& json);
    /// The JSON object; "label" only when there is one.
    platform::Json encode() const;

    /// Shows another site: takes its login host, start page, label (also an
    /// absent one) and both flags, so the model then equals it. In memory
    /// only: the marketing-push provisioning entry named by a label is kept
    /// with the site once it is chosen
    /// (CommunityConfigFilePersistentStore::updateConfigFiles).
    void update(const CommunityConfigModel& other);

    /// Equal login hosts, start pages (as written) and flags; the label takes no part.
    bool operator==(const CommunityConfigModel& other) const;
    /// Equal models hash alike.
    std::size_t hashValue() const;

    platform::ui::Published<platform::Url> loginHost;
    platform::ui::Published<platform::Url> unauthenticatedStartPage;
    platform::ui::Published<std::optional<std::string>> label;
    platform::ui::Published<bool> isSlashSCommunity;
    platform::ui::Published<bool> isPlexaCommunity;

private:
    CommunityConfigModel(platform::Url loginHost, platform::Url unauthenticatedStartPage,
                         std::optional<std::string> label, bool isSlashSCommunity, bool isPlexaCommunity);
};

} // namespace vellicor
