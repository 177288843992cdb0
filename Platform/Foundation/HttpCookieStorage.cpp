#include "Platform/Foundation/HttpCookie.hpp"

#include "Platform/Foundation/HttpText.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

using namespace httptext;

namespace {

std::int64_t realTimeNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line = line.substr(tab + 1);
    }
}

/// One line of a Netscape cookie file, the format libcurl reads and lists
/// cookies in: domain, subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry
/// (real seconds since 1970, 0 for a session cookie), name, value; an
/// HTTP-only cookie's domain carries the prefix "#HttpOnly_".
struct CookieLine {
    std::string domain; // with a leading "." when subdomains match
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    std::int64_t expires = 0;
    std::string name;
    std::string value;

    static std::optional<CookieLine> parse(std::string_view text) {
        constexpr std::string_view httpOnlyPrefix = "#HttpOnly_";
        CookieLine line;
        if (text.starts_with(httpOnlyPrefix)) {
            line.httpOnly = true;
            text.remove_prefix(httpOnlyPrefix.size());
        } else if (text.starts_with("#")) {
            return std::nullopt;
        }
        auto fields = splitTabs(text);
        if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) {
            return std::nullopt;
        }
        bool subdomains = fields[1] == "TRUE";
        line.domain = std::string(fields[0]);
        if (subdomains && !line.domain.starts_with('.')) {
            line.domain.insert(line.domain.begin(), '.');
        } else if (!subdomains && line.domain.starts_with('.')) {
            line.domain.erase(line.domain.begin());
        }
        line.path = std::string(fields[2]);
        // libcurl reads an empty path as "/" but keeps such a cookie beside
        // one of the same name stored with "/", so the file would hold two
        // that the next read folds into one. Read it as "/" here, where a
        // later line replaces an earlier one.
        if (line.path.empty()) line.path = "/";
        line.secure = fields[3] == "TRUE";
        auto [end, ec] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), line.expires);
        if (ec != std::errc() || end != fields[4].data() + fields[4].size() || line.expires < 0) {
            return std::nullopt;
        }
        line.name = std::string(fields[5]);
        line.value = std::string(fields[6]);
        if (!line.isValid()) {
            return std::nullopt;
        }
        return line;
    }

    /// Whether the line is one the file format holds and reads back the same.
    bool isValid() const {
        return !domain.empty() && domain != "." && !name.empty() && !path.empty() && expires >= 0 &&
               !hasControlCharacters(domain) && !hasControlCharacters(path) && !hasControlCharacters(name) &&
               !hasControlCharacters(value) &&
               // An empty label: libcurl drops one leading dot of it at every
               // read, so the stored domain would change at every launch.
               domain.find("..") == std::string::npos;
    }

    bool operator==(const CookieLine&) const = default;

    std::string text() const {
        bool subdomains = domain.starts_with('.');
        return std::string(httpOnly ? "#HttpOnly_" : "") + domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" +
               path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" + name + "\t" +
               value;
    }

    bool isExpired(std::int64_t realNow) const { return expires != 0 && expires <= realNow; }
};

} // namespace

/// What a hop's engine was handed, by key, as the jar last knew it.
struct HttpCookieStorage::HopCookies {
    std::unordered_map<std::string, CookieLine> handed;
    /// The jar's count of removals when the cookies were handed.
    std::uint64_t removals = 0;
};

struct HttpCookieStorage::Impl {
    // Real seconds minus clock seconds, fixed when the jar is made.
    std::int64_t clockOffset = 0;

    /// A cookie of the jar: its line, the host it counts against, when it
    /// was first stored (libcurl sends the older first among equals) and when
    /// it was last set or used (sent to its host), on the jar's own counts.
    struct Entry {
        CookieLine line;
        std::string host;
        std::uint64_t created = 0;
        std::uint64_t used = 0;
    };
    using Entries = std::unordered_map<std::string, Entry>; // by keyOf()
    using ByUse = std::map<std::uint64_t, Entries::value_type*>;

    /// Guards everything below but the counters.
    mutable std::mutex mutex;
    Entries entries;
    ByUse byUse;
    std::unordered_map<std::string, ByUse> byHost;
    /// Lasting cookies by expiry, so that those past it go without a look at the others.
    std::set<std::pair<std::int64_t, Entries::value_type*>> byExpiry;
    std::uint64_t ticks = 0;
    std::uint64_t creations = 0;
    // Counted without the lock, for readers that do not take it.
    mutable std::atomic<std::uint64_t> wholeJarPasses = 0;
    std::atomic<std::uint64_t> cookiesHanded = 0;
    // Every change made to the jar, so that its readers see when it has none.
    std::atomic<std::uint64_t> changes = 0;
    // Every removal asked for (removeCookies, removeAllCookies).
    std::uint64_t removals = 0;

    /// What tells one cookie from another, as libcurl's engine tells them
    /// apart: the name, the domain (with its leading dot, which makes it a
    /// domain cookie) and the path without a trailing slash, each ignoring case.
    static std::string keyOf(const CookieLine& line) {
        std::string_view path = line.path;
        if (path.starts_with('"')) path.remove_prefix(1);
        if (path.ends_with('"')) path.remove_suffix(1);
        if (!path.starts_with('/')) path = "/";
        if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
        return lowercased(line.domain) + '\t' + lowercased(path) + '\t' + lowercased(line.name);
    }

    /// The host a cookie's domain names (without the leading dot of a domain cookie).
    static std::string hostOf(const CookieLine& line) {
        std::string_view domain = line.domain;
        if (domain.starts_with('.')) domain.remove_prefix(1);
        return lowercased(domain);
    }

    /// Whether a request to `host` sends the cookie (as far as its domain goes).
    static bool isSentTo(const CookieLine& line, std::string_view host) {
        if (!line.domain.starts_with('.')) return equalsIgnoringCase(line.domain, host);
        const std::string_view domain = std::string_view(line.domain).substr(1);
        return equalsIgnoringCase(domain, host) ||
               (host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
                equalsIgnoringCase(host.substr(host.size() - domain.size()), domain));
    }

    /// Calls `each` with every cookie of `host` and of the domains above it.
    template <class Each>
    void forEachOfHostAndAbove(std::string_view host, Each each) {
        for (std::string_view domain = host; !domain.empty();) {
            if (const auto cookies = byHost.find(lowercased(domain)); cookies != byHost.end()) {
                for (const auto& [used, cookie] : cookies->second) each(*cookie);
            }
            const auto dot = domain.find('.');
            domain = dot == std::string_view::npos ? std::string_view{} : domain.substr(dot + 1);
        }
    }

    void unlink(Entries::value_type& cookie) {
        byUse.erase(cookie.second.used);
        const auto host = byHost.find(cookie.second.host);
        host->second.erase(cookie.second.used);
        if (host->second.empty()) byHost.erase(host);
    }

    void link(Entries::value_type& cookie) {
        cookie.second.used = ++ticks;
        byUse.emplace(cookie.second.used, &cookie);
        byHost[cookie.second.host].emplace(cookie.second.used, &cookie);
    }

    void forget(Entries::iterator cookie) {
        unlink(*cookie);
        if (cookie->second.line.expires != 0) byExpiry.erase({cookie->second.line.expires, &*cookie});
        entries.erase(cookie);
    }

    /// Drops the cookies whose expiry has passed (no change to the jar: they
    /// were gone already for every reader).
    void dropExpired() {
        const auto realNow = realTimeNow();
        while (!byExpiry.empty() && byExpiry.begin()->first <= realNow) {
            forget(entries.find(byExpiry.begin()->second->first));
        }
    }

    /// Stores the line's cookie, replacing its namesake (which keeps its
    /// age), or removes the namesake when the line has expired; then keeps
    /// the bounds.
    void store(const CookieLine& line) {
        auto key = keyOf(line);
        auto found = entries.find(key);
        if (line.isExpired(realTimeNow())) {
            if (found != entries.end()) {
                forget(found);
                ++changes;
            }
            return;
        }
        if (found == entries.end()) {
            found = entries.emplace(std::move(key), Entry{line, hostOf(line), ++creations, 0}).first;
        } else {
            unlink(*found);
            if (found->second.line.expires != 0) byExpiry.erase({found->second.line.expires, &*found});
            found->second.line = line;
            found->second.host = hostOf(line);
        }
        if (line.expires != 0) byExpiry.emplace(line.expires, &*found);
        link(*found);
        ++changes;
        keepWithinBounds(found->second.host);
    }

    /// Keeps `host` and the jar within their bounds: past the host's, its
    /// cookies used longest ago go; past the total, those used longest ago
    /// across the jar, whichever host holds them.
    void keepWithinBounds(const std::string& host) {
        while (true) {
            const auto cookies = byHost.find(host);
            if (cookies == byHost.end() || cookies->second.size() <= kMaximumCookiesPerHost) break;
            forget(entries.find(cookies->second.begin()->second->first));
        }
        while (entries.size() > kMaximumCookies) forget(entries.find(byUse.begin()->second->first));
    }

    /// Notes the cookies a request to `host` sent.
    void usedBy(std::string_view host) {
        std::vector<Entries::value_type*> sent;
        forEachOfHostAndAbove(host, [&](Entries::value_type& cookie) {
            if (isSentTo(cookie.second.line, host)) sent.push_back(&cookie);
        });
        for (auto* cookie : sent) {
            unlink(*cookie);
            link(*cookie);
        }
    }

    HttpCookie cookieFor(const CookieLine& line) const {
        HttpCookie cookie;
        cookie.name_ = line.name;
        cookie.value_ = line.value;
        cookie.domain_ = lowercased(line.domain);
        cookie.path_ = line.path;
        cookie.secure_ = line.secure;
        cookie.httpOnly_ = line.httpOnly;
        if (line.expires != 0) {
            cookie.expires_ = static_cast<TimeInterval>(line.expires - clockOffset);
        }
        return cookie;
    }

    CookieLine lineFor(const HttpCookie& cookie) const {
        CookieLine line;
        line.domain = cookie.domain();
        line.path = cookie.path();
        line.secure = cookie.isSecure();
        line.httpOnly = cookie.isHTTPOnly();
        line.name = cookie.name();
        line.value = cookie.value();
        if (auto expires = cookie.expiresDate()) {
            // An expiry at or before 1970 in real time would read as a session cookie.
            line.expires = std::max<std::int64_t>(1, static_cast<std::int64_t>(*expires) + clockOffset);
        }
        return line;
    }
};

HttpCookieStorage::HttpCookieStorage() : impl_(std::make_unique<Impl>()) {
    impl_->clockOffset = realTimeNow() - static_cast<std::int64_t>(std::floor(now()));
}

HttpCookieStorage::~HttpCookieStorage() = default;

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::create() {
    return std::shared_ptr<HttpCookieStorage>(new HttpCookieStorage());
}

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::shared() {
    static const auto storage = create();
    return storage;
}

std::vector<HttpCookie> HttpCookieStorage::cookies() const {
    std::vector<HttpCookie> result;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->dropExpired();
        ++impl_->wholeJarPasses;
        result.reserve(impl_->entries.size());
        for (const auto& [key, entry] : impl_->entries) result.push_back(impl_->cookieFor(entry.line));
    }
    std::sort(result.begin(), result.end(), [](const HttpCookie& a, const HttpCookie& b) {
        return std::tie(a.domain(), a.path(), a.name()) < std::tie(b.domain(), b.path(), b.name());
    });
    return result;
}

void HttpCookieStorage::setCookie(const HttpCookie& cookie) {
    const auto line = impl_->lineFor(cookie);
    if (!line.isValid()) return;
    std::lock_guard lock(impl_->mutex);
    impl_->dropExpired();
    impl_->store(line);
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    const auto key = Impl::keyOf(impl_->lineFor(cookie));
    std::lock_guard lock(impl_->mutex);
    if (const auto known = impl_->entries.find(key); known != impl_->entries.end()) {
        impl_->forget(known);
        ++impl_->changes;
    }
}

std::size_t HttpCookieStorage::removeCookies(const std::function<bool(const HttpCookie&)>& doomed) {
    std::lock_guard lock(impl_->mutex);
    impl_->dropExpired();
    ++impl_->wholeJarPasses;
    ++impl_->removals;
    std::vector<Impl::Entries::iterator> gone;
    for (auto cookie = impl_->entries.begin(); cookie != impl_->entries.end(); ++cookie) {
        if (doomed(impl_->cookieFor(cookie->second.line))) gone.push_back(cookie);
    }
    for (const auto& cookie : gone) impl_->forget(cookie);
    if (!gone.empty()) ++impl_->changes;
    return gone.size();
}

void HttpCookieStorage::removeAllCookies() {
    std::lock_guard lock(impl_->mutex);
    ++impl_->removals;
    ++impl_->changes;
    impl_->entries.clear();
    impl_->byUse.clear();
    impl_->byHost.clear();
    impl_->byExpiry.clear();
}

std::string HttpCookieStorage::persistentCookiesText() const {
    // Copied out, so that transfers wait for the copy only.
    std::vector<CookieLine> lines;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->dropExpired();
        ++impl_->wholeJarPasses;
        lines.reserve(impl_->byExpiry.size());
        for (const auto& [expires, cookie] : impl_->byExpiry) lines.push_back(cookie->second.line);
    }
    std::sort(lines.begin(), lines.end(), [](const CookieLine& a, const CookieLine& b) {
        return std::tie(a.domain, a.path, a.name) < std::tie(b.domain, b.path, b.name);
    });
    std::string text;
    for (const auto& line : lines) {
        text += line.text();
        text += "\n";
    }
    return text.empty() ? text : "# Netscape HTTP Cookie File\n" + text;
}

std::size_t HttpCookieStorage::loadCookiesText(std::string_view text) {
    std::lock_guard lock(impl_->mutex);
    impl_->dropExpired();
    auto realNow = realTimeNow();
    std::size_t malformed = 0;
    while (!text.empty()) {
        auto newline = text.find('\n');
        auto raw = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (raw.ends_with('\r')) {
            raw.remove_suffix(1);
        }
        auto line = CookieLine::parse(raw);
        if (line && !line->isExpired(realNow)) {
            impl_->store(*line);
        } else if (!line && !raw.empty() && !(raw.starts_with('#') && !raw.starts_with("#HttpOnly_"))) {
            ++malformed;
        }
    }
    return malformed;
}

std::shared_ptr<HttpCookieStorage::HopCookies> HttpCookieStorage::handTo(void* easy, std::string_view host) {
    auto hop = std::make_shared<HopCookies>();
    std::vector<std::pair<std::uint64_t, std::string>> handed;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->dropExpired();
        hop->removals = impl_->removals;
        impl_->forEachOfHostAndAbove(host, [&](Impl::Entries::value_type& cookie) {
            handed.emplace_back(cookie.second.created, cookie.second.line.text());
            hop->handed.emplace(cookie.first, cookie.second.line);
        });
    }
    // In the order they were first stored: libcurl sends the older first
    // among cookies of paths of one length.
    std::sort(handed.begin(), handed.end());
    for (const auto& [created, line] : handed) {
        curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_COOKIELIST, line.c_str());
    }
    impl_->cookiesHanded += handed.size();
    return hop;
}

void HttpCookieStorage::takeFrom(void* easy, HopCookies& hop) {
    // What the hop's engine holds: those it was handed, and those the answer set.
    std::unordered_map<std::string, CookieLine> held;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    for (auto* item = list; item != nullptr; item = item->next) {
        if (auto line = CookieLine::parse(item->data)) held.emplace(Impl::keyOf(*line), std::move(*line));
    }
    curl_slist_free_all(list);

    std::lock_guard lock(impl_->mutex);
    // A removal since the hop got its cookies (a sign-out's wipe): what its
    // answer sets belongs to what was removed.
    if (hop.removals != impl_->removals) return;
    impl_->dropExpired();
    for (const auto& [key, line] : held) {
        const auto handed = hop.handed.find(key);
        if (handed == hop.handed.end() || !(handed->second == line)) impl_->store(line);
    }
    // Those the answer removed (set expired), unless the jar changed them since.
    for (const auto& [key, line] : hop.handed) {
        if (held.contains(key)) continue;
        if (const auto cookie = impl_->entries.find(key); cookie != impl_->entries.end() && cookie->second.line == line) {
            impl_->forget(cookie);
            ++impl_->changes;
        }
    }
    hop.handed = std::move(held);
}

void HttpCookieStorage::transferEnded(std::string_view host) {
    std::lock_guard lock(impl_->mutex);
    impl_->usedBy(host);
}

std::uint64_t HttpCookieStorage::changeCount() const { return impl_->changes.load(); }

std::uint64_t HttpCookieStorage::wholeJarPassesForTesting() const { return impl_->wholeJarPasses.load(); }

std::uint64_t HttpCookieStorage::cookiesHandedForTesting() const { return impl_->cookiesHanded.load(); }

} // namespace platform
