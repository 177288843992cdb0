/*
 * Builds the two store addresses, the lookup of an app by bundle id and country and the App Store
 * page of a track id, and turns the lookup's JSON answer into one AppInfo or a network error.
 * decodeITunes checks the answer's shape and decodeAppInfo checks each result's fields; any
 * failure along the way gives noAppResults.
 */
#include "VellicorApp/Shell/AppUpdateLookup.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Shell/CountryCodeProvider.hpp"

#include "Platform/Foundation/Iso8601DateTime.hpp"
#include "Platform/Foundation/Json.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vellicor {

namespace AppUpdate::Endpoint {

std::optional<platform::Url> iTunesURL(const std::optional<std::string>& bundleID,
                                       const std::optional<std::string>& countryCode) {
    const CountryCodeProvider provider;
    // Without a country code the lookup uses the default alpha-3 code, which must still be in the
    // provider's mapping like any other.
    const std::string country = countryCode.value_or("USA");
    if (!bundleID) return std::nullopt;
    const auto mapping = provider.alpha3toAlpha2();
    const auto alpha2 = mapping.find(country);
    // The lookup takes the two-letter code: an alpha-3 code the mapping lacks gives no address
    // rather than a lookup without a country.
    if (alpha2 == mapping.end()) return std::nullopt;

    platform::UrlComponents components;
    components.scheme = "https";
    components.host = kLookupHost;
    components.path = "/lookup";
    components.setQueryItems(std::vector<platform::UrlQueryItem>{{"bundleId", *bundleID}, {"country", alpha2->second}});
    return components.url();
}

// The same lookup for the running app's own bundle identifier; no identifier means no address.
std::optional<platform::Url> iTunesURL(const std::optional<std::string>& countryCode) {
    return iTunesURL(AppContext::current()->mainBundle->bundleIdentifier(), countryCode);
}

std::optional<platform::Url> appStoreURL(std::int64_t trackID) {
    platform::UrlComponents components;
    components.scheme = "itms-apps";
    components.host = kAppLinksHost;
    // Example: track id 42 gives the path "/app/id42".
    components.path = "/app/id" + std::to_string(trackID);
    return components.url();
}

} // namespace AppUpdate::Endpoint

namespace {

std::optional<ITunesAPI::AppInfo> decodeAppInfo(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto trackViewUrl = platform::jsonString(json, "trackViewUrl");
    // Kept as raw JSON, not converted yet, so its integer kind can be checked before it is read.
    const auto trackIdValue = platform::jsonValue(json, "trackId");
    auto minimumOsVersion = platform::jsonString(json, "minimumOsVersion");
    const auto releaseText = platform::jsonString(json, "currentVersionReleaseDate");
    auto version = platform::jsonString(json, "version");
    // The track id is an integer in the answer; 42.0 or 42.5 is not one.
    if (!trackViewUrl || !trackIdValue || !trackIdValue->is_number_integer() || !minimumOsVersion || !releaseText ||
        !version) {
        return std::nullopt;
    }
    // An unsigned integer above the int64 maximum, such as 2^63, would not fit the AppInfo's
    // signed field, so the result is refused instead of read.
    if (trackIdValue->is_number_unsigned() &&
        trackIdValue->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const auto released = platform::parseIso8601DateTime(*releaseText);
    if (!released) return std::nullopt;
    return ITunesAPI::AppInfo{std::move(*trackViewUrl), trackIdValue->get<std::int64_t>(),
                              std::move(*minimumOsVersion), *released, std::move(*version)};
}

} // namespace

AppUpdateLookupResult AppUpdateNetworking::decodeITunes(const platform::Data& data) {
    const auto json = platform::parseJson(data);
    // Unparsable data, a missing "results" array and an empty one all end as the same error.
    if (!json) return std::unexpected(AppUpdate::NetworkError::noAppResults);
    const auto results = platform::jsonArray(*json, "results");
    if (!results) return std::unexpected(AppUpdate::NetworkError::noAppResults);
    if (results->empty()) return std::unexpected(AppUpdate::NetworkError::noAppResults);
    // Every result must decode, not only the first one; only the first is kept.
    auto first = decodeAppInfo(results->front());
    if (!first) return std::unexpected(AppUpdate::NetworkError::noAppResults);
    const bool othersDecode = std::all_of(results->begin() + 1, results->end(),
                                          [](const platform::Json& entry) { return decodeAppInfo(entry).has_value(); });
    if (!othersDecode) return std::unexpected(AppUpdate::NetworkError::noAppResults);
    return std::move(*first);
}

// Runs the completion at once, on the caller's thread, with the same result as the overload above.
void AppUpdateNetworking::decodeITunes(const platform::Data& data, const AppUpdateLookupCompletion& completion) {
    completion(decodeITunes(data));
}

} // namespace vellicor
