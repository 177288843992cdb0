#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HttpEngine;

/// What a cookie is made of (the platform's cookie properties). `name`, `value`
/// and `path` are required, and a domain or an origin URL to take the host from.
struct PLATFORM_EXPORT HttpCookieProperties {
    std::string name;
    std::string value;
    /// ".example.com" for a cookie sent to the domain and its subdomains,
    /// "www.example.com" for that host only.
    std::optional<std::string> domain;
    /// Gives the domain (its host, host-only) when `domain` is not set.
    std::optional<Url> originURL;
    std::optional<std::string> path;
    /// Seconds since 1970 on the current clock; none (and no maximum age): a session cookie.
    std::optional<TimeInterval> expires;
    /// Seconds from now; wins over `expires`.
    std::optional<double> maximumAge;
    bool secure = false;
    bool httpOnly = false;
    /// "lax" or "strict"; kept as data (the store does not enforce it).
    std::optional<std::string> sameSitePolicy;
    /// A session cookie even when an expiry is given.
    bool discard = false;
};

/// An HTTP cookie (the platform's HTTPCookie): an immutable value.
class PLATFORM_EXPORT HttpCookie {
public:
    /// None when a required property is missing or a value cannot be sent in a
    /// header (control characters, ";" in the name or value, "=" in the name,
    /// white space in the domain or path), as the platform refuses such cookies.
    static std::optional<HttpCookie> create(const HttpCookieProperties& properties);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }
    /// With a leading "." for a domain cookie; the bare host for a host-only one.
    const std::string& domain() const { return domain_; }
    const std::string& path() const { return path_; }
    /// Seconds since 1970 on the current clock; none for a session cookie.
    std::optional<TimeInterval> expiresDate() const { return expires_; }
    bool isSessionOnly() const { return !expires_.has_value(); }
    bool isSecure() const { return secure_; }
    bool isHTTPOnly() const { return httpOnly_; }
    const std::optional<std::string>& sameSitePolicy() const { return sameSite_; }

    /// Name, value, domain, path, expiry and flags all equal.
    bool operator==(const HttpCookie&) const = default;

private:
    friend class HttpCookieStorage;
    HttpCookie() = default;
    std::string name_;
    std::string value_;
    std::string domain_;
    std::string path_;
    std::optional<TimeInterval> expires_;
    bool secure_ = false;
    bool httpOnly_ = false;
    std::optional<std::string> sameSite_;
};

/// A cookie jar (the platform's HTTPCookieStorage) that sessions send from and
/// store into. Transfers parse and match cookies with libcurl's cookie engine;
/// this class reads and changes the same jar. Thread-safe.
///
/// The jar keeps what a platform's does: at most kMaximumCookiesPerHost
/// cookies of a host (the domain a cookie names) and kMaximumCookies in all,
/// each of at most 4 KiB of name and value (libcurl refuses longer ones, and
/// more than 50 cookies from one answer). Past a host's bound its cookies
/// used longest ago go (set, or sent to the host); past the total, those
/// used longest ago across the jar, so that cookies just set (a sign-in's
/// few dozen) stay.
///
/// Expiry times are kept relative to the current clock: a cookie that expires
/// in an hour on the app's (possibly manual) clock is stored to expire in an
/// hour of real time, and read back on the app's clock. The jar itself drops
/// cookies as real time passes.
class PLATFORM_EXPORT HttpCookieStorage {
public:
    /// The most cookies a jar keeps, and the most of one host.
    static constexpr std::size_t kMaximumCookies = 3000;
    static constexpr std::size_t kMaximumCookiesPerHost = 180;

    /// A new, empty jar.
    static std::shared_ptr<HttpCookieStorage> create();
    /// The process-wide jar of sessions whose configuration names none.
    static std::shared_ptr<HttpCookieStorage> shared();

    ~HttpCookieStorage();
    HttpCookieStorage(const HttpCookieStorage&) = delete;
    HttpCookieStorage& operator=(const HttpCookieStorage&) = delete;

    /// Every cookie not yet expired, sorted by domain, path and name.
    std::vector<HttpCookie> cookies() const;
    /// Stores a cookie, replacing one of the same name, domain and path. A
    /// cookie that has already expired removes that one instead.
    void setCookie(const HttpCookie& cookie);
    /// Removes the cookie of the same name, domain and path, without going
    /// through the jar.
    void deleteCookie(const HttpCookie& cookie);
    /// Removes every cookie `doomed` picks, going through the jar once
    /// however many it picks; the cookies that stay keep their order of use.
    /// `doomed` is called once for each cookie, holding the jar: it must not
    /// call the jar. Returns how many cookies went.
    std::size_t removeCookies(const std::function<bool(const HttpCookie&)>& doomed);
    void removeAllCookies();

    /// The cookies that outlive the session (those with an expiry) in the
    /// Netscape cookie-file format, for persisting the jar.
    std::string persistentCookiesText() const;
    /// Adds the cookies of a Netscape cookie-file text; malformed and expired
    /// lines are skipped. Returns how many lines were malformed (neither
    /// blank, a comment nor a cookie).
    std::size_t loadCookiesText(std::string_view text);

    /// Grows with every change to the jar (a cookie set, stored by a
    /// transfer, removed): a reader that saw one count has nothing new to
    /// read until it grows. Cookies the jar drops as they expire change nothing.
    std::uint64_t changeCount() const;

    /// How many times the jar has been gone through whole (every cookie
    /// read), for checks of what a change costs.
    std::uint64_t wholeJarPassesForTesting() const;

private:
    friend class HttpEngine;
    struct Impl;
    HttpCookieStorage();
    /// A transfer to `host` with this jar has ended: notes the cookies it
    /// sent and, when its answer set some, keeps those within the bounds.
    void transferEnded(std::string_view host, bool storedCookies);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
