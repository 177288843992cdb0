/*
 * Builds and checks community site models. `create` validates user input: the "https" scheme, a
 * site address, and a "/s/" ending that agrees with the flag. It then takes the given login host
 * or derives one from the start page. `decode` and `encode` move models to and from JSON without
 * those checks, and `update` copies another model's properties through their published setters.
 * Equality and hashing both cover the login host, start page and both flags but not the label, so
 * equal models hash alike.
 */
#include "VellicorApp/Community/CommunityConfigModel.hpp"

#include "VellicorApp/Community/CommunityAddress.hpp"
#include "VellicorApp/Core/DecodingError.hpp"

#include "Platform/Foundation/Text.hpp"

#include <functional>

namespace vellicor {

namespace {

// The ending of a "/s/" site: compared with the start page's last three characters, and cut from a
// login host derived for such a site.
constexpr const char* kSlashSEnding = "/s/";

/// The login host of a site address whose scheme is "https" (isSiteAddress):
/// its host and port with its path, less the final "/s/" of a "/s/" site
/// ("https://h:8443/group/s/" gives "h:8443/group"). None when that text,
/// read as a login host is ("https://" and the text), would not be the start
/// page's host and port: after an empty port, a path that begins with "//"
/// makes the text an address of its own ("https://a://b/s/" gives "a://b").
std::optional<platform::Url> derivedLoginHost(const platform::Url& startPage, bool isSlashSCommunity) {
    constexpr std::string_view kHttpsPrefix = "https://";
    const auto text = startPage.absoluteString();
    // The prefix is cut from the text itself, so the text, not only the scheme, must begin with
    // it.
    if (!text.starts_with(kHttpsPrefix)) return std::nullopt;
    std::string_view derived = text;
    derived.remove_prefix(kHttpsPrefix.size());
    // Callers must already know the text ends in "/s/" when the flag is set (create checks this
    // first): "h:8443/group/s/" becomes "h:8443/group".
    if (isSlashSCommunity) derived.remove_suffix(std::string_view(kSlashSEnding).size());
    // Nothing left, or text isLoginHost rejects, derives no login host.
    if (derived.empty() || !isLoginHost(derived)) return std::nullopt;
    const auto parts = platform::UrlComponents::parse(derived);
    if (!parts || parts->host) return std::nullopt;
    const auto readBack = platform::Url::parse(std::string(kHttpsPrefix) + std::string(derived));
    if (!readBack || !platform::isSameOrigin(*readBack, startPage)) return std::nullopt;
    // The login host is kept as the bare text, with no scheme.
    return platform::Url::parse(derived);
}

/// The last three user-perceived characters (the whole text when shorter).
std::string lastThreeCharacters(std::string_view text) {
    const auto characters = platform::characters(text);
    // With three characters or fewer the whole text is the ending.
    if (characters.size() <= 3) return std::string(text);
    const auto first = characters[characters.size() - 3];
    // The characters are views into `text`, so their pointer difference is the byte offset where
    // the last three begin; counting characters rather than bytes keeps a multi-byte character
    // whole.
    return std::string(text.substr(static_cast<std::size_t>(first.data() - text.data())));
}

std::expected<platform::Url, platform::Error> decodeURL(const platform::Json& json, const char* key) {
    const auto* value = platform::jsonValue(json, key);
    // A missing key and a JSON null are both valueNotFound.
    if (value == nullptr || value->is_null()) {
        return std::unexpected(decodingError(DecodingErrorCode::valueNotFound, std::string("No value for key \"") + key + "\"."));
    }
    const auto text = platform::asString(*value);
    if (!text) {
        return std::unexpected(
            decodingError(DecodingErrorCode::dataCorrupted, std::string("Expected a string for key \"") + key + "\"."));
    }
    auto url = platform::Url::parse(*text);
    // An empty string is refused even when the parser accepts it.
    if (!url || text->empty()) {
        return std::unexpected(decodingError(DecodingErrorCode::dataCorrupted, "Invalid URL string: " + *text));
    }
    return std::move(*url);
}

std::expected<std::optional<bool>, platform::Error> decodeOptionalBool(const platform::Json& json, const char* key) {
    const auto* value = platform::jsonValue(json, key);
    // Absent or null gives an empty optional so the caller picks the default; any other
    // non-Boolean value is dataCorrupted.
    if (value == nullptr || value->is_null()) return std::optional<bool>();
    const auto flag = platform::asBool(*value);
    if (!flag) {
        return std::unexpected(
            decodingError(DecodingErrorCode::dataCorrupted, std::string("Expected a Boolean for key \"") + key + "\"."));
    }
    return flag;
}

} // namespace

// Each published property gets the model as its owner, through which its writes announce the
// change.
CommunityConfigModel::CommunityConfigModel(platform::Url loginHost, platform::Url unauthenticatedStartPage,
                                           std::optional<std::string> label, bool isSlashSCommunity,
                                           bool isPlexaCommunity)
    : loginHost(*this, std::move(loginHost)),
      unauthenticatedStartPage(*this, std::move(unauthenticatedStartPage)),
      label(*this, std::move(label)),
      isSlashSCommunity(*this, isSlashSCommunity),
      isPlexaCommunity(*this, isPlexaCommunity) {}

std::shared_ptr<CommunityConfigModel> CommunityConfigModel::create(const std::optional<platform::Url>& loginHostURL,
                                                                   const platform::Url& unauthenticatedStartPage,
                                                                   std::optional<std::string> label,
                                                                   bool isSlashSCommunity, bool isPlexaCommunity) {
    // Any scheme other than "https", including "http", gives null.
    if (unauthenticatedStartPage.scheme() != "https") return nullptr;
    // An address and nothing more, before anything is derived from it.
    if (!isSiteAddress(unauthenticatedStartPage)) return nullptr;

    const auto startPageText = unauthenticatedStartPage.absoluteString();
    const bool endsInSlashS = lastThreeCharacters(startPageText) == kSlashSEnding;
    if (isSlashSCommunity != endsInSlashS) return nullptr;

    std::optional<platform::Url> loginHost;
    // An empty given login host counts as absent, so one is derived instead.
    if (loginHostURL && !loginHostURL->absoluteString().empty()) {
        // A given login host is only checked for form; it is not compared with the start page's
        // host.
        if (!isLoginHost(loginHostURL->absoluteString())) return nullptr;
        loginHost = loginHostURL;
    } else {
        loginHost = derivedLoginHost(unauthenticatedStartPage, isSlashSCommunity);
        if (!loginHost) return nullptr;
    }
    // The constructor is private, so the model is made with new rather than make_shared.
    return std::shared_ptr<CommunityConfigModel>(new CommunityConfigModel(
        std::move(*loginHost), unauthenticatedStartPage, std::move(label), isSlashSCommunity, isPlexaCommunity));
}

std::expected<std::shared_ptr<CommunityConfigModel>, platform::Error> CommunityConfigModel::decode(
    const platform::Json& json) {
    if (!json.is_object()) {
        return std::unexpected(decodingError(DecodingErrorCode::dataCorrupted, "Expected a dictionary."));
    }
    // Keys are read in order and the first failure is returned; stored URLs get none of create's
    // checks.
    auto loginHost = decodeURL(json, "loginHost");
    if (!loginHost) return std::unexpected(loginHost.error());
    auto startPage = decodeURL(json, "unauthenticatedStartPage");
    if (!startPage) return std::unexpected(startPage.error());

    std::optional<std::string> label;
    // A null label reads as no label; any other non-string value is an error.
    if (const auto* value = platform::jsonValue(json, "label"); value != nullptr && !value->is_null()) {
        label = platform::asString(*value);
        if (!label) return std::unexpected(decodingError(DecodingErrorCode::dataCorrupted, "Expected a string for key \"label\"."));
    }
    const auto slashS = decodeOptionalBool(json, "isSlashSCommunity");
    if (!slashS) return std::unexpected(slashS.error());
    const auto plexa = decodeOptionalBool(json, "isPlexaCommunity");
    if (!plexa) return std::unexpected(plexa.error());

    // Missing flags read as a "/s/" site (true) and false for isPlexaCommunity.
    return std::shared_ptr<CommunityConfigModel>(new CommunityConfigModel(
        std::move(*loginHost), std::move(*startPage), std::move(label), slashS->value_or(true), plexa->value_or(false)));
}

platform::Json CommunityConfigModel::encode() const {
    auto json = platform::Json::object();
    // URLs are written as their absoluteString text, which decode parses back.
    json["loginHost"] = loginHost.get().absoluteString();
    json["unauthenticatedStartPage"] = unauthenticatedStartPage.get().absoluteString();
    // An absent label is left out rather than written as null; decode accepts both.
    if (label.get()) json["label"] = *label.get();
    json["isSlashSCommunity"] = isSlashSCommunity.get();
    json["isPlexaCommunity"] = isPlexaCommunity.get();
    return json;
}

void CommunityConfigModel::update(const CommunityConfigModel& other) {
    // Each assignment is a write of a published property, so observers are told once per property;
    // an absent label is copied too, clearing the current one.
    loginHost = other.loginHost.get();
    unauthenticatedStartPage = other.unauthenticatedStartPage.get();
    label = other.label.get();
    isSlashSCommunity = other.isSlashSCommunity.get();
    isPlexaCommunity = other.isPlexaCommunity.get();
}

bool CommunityConfigModel::operator==(const CommunityConfigModel& other) const {
    // The label takes no part, so two models that differ only in label are equal.
    return loginHost.get() == other.loginHost.get() &&
           unauthenticatedStartPage.get() == other.unauthenticatedStartPage.get() &&
           isSlashSCommunity.get() == other.isSlashSCommunity.get() &&
           isPlexaCommunity.get() == other.isPlexaCommunity.get();
}

// Hashes the same four fields that equality compares, mixed in turn with the well-known
// hash_combine step.
std::size_t CommunityConfigModel::hashValue() const {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(loginHost.get().absoluteString()));
    combine(std::hash<std::string>{}(unauthenticatedStartPage.get().absoluteString()));
    combine(std::hash<bool>{}(isSlashSCommunity.get()));
    combine(std::hash<bool>{}(isPlexaCommunity.get()));
    return seed;
}

} // namespace vellicor
