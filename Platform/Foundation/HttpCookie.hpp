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
/// store into. Thread-safe.
///
/// The jar keeps its cookies itself, indexed by what tells one from another
/// (name, domain and path, compared as libcurl's cookie engine compares
/// them), by host and by order of use. A transfer's hop gets an engine of its
/// own (libcurl's) holding the cookies of its host and of the domains above
/// it, which picks those it sends and parses what the answer sets; once the
/// answer's header has come, what that engine holds differently goes back
/// to the jar. So what a hop costs depends on the cookies of its host, never
/// on the whole jar, and no operation goes through the jar once per cookie.
/// A hop handed its cookies before a removal of cookies (removeCookies,
/// removeAllCookies: a sign-out's wipe) gives back nothing: what a page of
/// the user who left sets afterwards does not come back.
///
/// The jar keeps what a platform's does: at most kMaximumCookiesPerHost
/// cookies of a host (the domain a cookie names) and kMaximumCookies in all,
/// each of at most 4 KiB of name and value when set by an answer (libcurl
/// refuses longer ones, and more than 50 cookies from one answer). Past a
/// host's bound its cookies used longest ago go (set, or sent to the host);
/// past the total, those used longest ago across the jar, so that cookies
/// just set (a sign-in's few dozen) stay.
///
/// Expiry times are kept relative to the current clock: a cookie that expires
/// in an hour on the app's (possibly manual) clock is stored to expire in an
/// hour of real time, and read back on the app's clock. The jar drops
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
    /// Removes the cookie of the same name, domain and path.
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
    /// How many cookies the jar has handed to transfers' engines in all, for
    /// checks of what a transfer costs.
    std::uint64_t cookiesHandedForTesting() const;

    /// What the jar handed a hop's engine (HttpEngine's).
    struct HopCookies;

private:
    friend class HttpEngine;
    struct Impl;
    HttpCookieStorage();
    /// Gives the hop's engine (an easy handle whose own cookie engine is on)
    /// the cookies of `host` and of the domains above it, oldest first.
    std::shared_ptr<HopCookies> handTo(void* easy, std::string_view host);
    /// The answer's header has come: takes into the jar what the hop's
    /// engine holds differently from what it was handed (set, changed or
    /// removed by the answer), and keeps the bounds.
    void takeFrom(void* easy, HopCookies& hop);
    /// A transfer to `host` with this jar has ended: notes the cookies it sent.
    void transferEnded(std::string_view host);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
