#include "Platform/Foundation/HttpCookie.hpp"

#include "Platform/Foundation/HttpEngine.hpp"
#include "Platform/Foundation/HttpText.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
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
        if (hasControlCharacters(line.domain) || hasControlCharacters(line.path) || hasControlCharacters(line.name) ||
            hasControlCharacters(line.value) || line.domain == "." ||
            // An empty label: libcurl drops one leading dot of it at every
            // read, so the stored domain would change at every launch.
            line.domain.find("..") != std::string::npos) {
            return std::nullopt;
        }
        return line;
    }

    std::string text() const {
        bool subdomains = domain.starts_with('.');
        return std::string(httpOnly ? "#HttpOnly_" : "") + domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" +
               path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" + name + "\t" +
               value;
    }

    bool isExpired(std::int64_t realNow) const { return expires != 0 && expires <= realNow; }

    bool sameCookie(const CookieLine& other) const {
        return name == other.name && path == other.path && equalsIgnoringCase(domain, other.domain);
    }
};

} // namespace

struct HttpCookieStorage::Impl {
    CURLSH* share = nullptr;
    // Recursive, so that one operation may hold the jar across several calls
    // into libcurl (which take the same lock themselves).
    std::array<std::recursive_mutex, CURL_LOCK_DATA_LAST> locks;
    // Real seconds minus clock seconds, fixed when the jar is made.
    std::int64_t clockOffset = 0;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
    }

    std::recursive_mutex& cookieLock() { return locks.at(CURL_LOCK_DATA_COOKIE); }

    /// An easy handle attached to the jar, for one operation.
    class Handle {
    public:
        explicit Handle(CURLSH* share) : easy_(curl_easy_init()) {
            if (easy_ != nullptr) {
                curl_easy_setopt(easy_, CURLOPT_SHARE, share);
            }
        }
        ~Handle() {
            if (easy_ != nullptr) {
                curl_easy_cleanup(easy_);
            }
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        void command(const std::string& text) {
            if (easy_ != nullptr) {
                curl_easy_setopt(easy_, CURLOPT_COOKIELIST, text.c_str());
            }
        }

        std::vector<CookieLine> lines() {
            std::vector<CookieLine> result;
            curl_slist* list = nullptr;
            if (easy_ == nullptr || curl_easy_getinfo(easy_, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
                return result;
            }
            auto realNow = realTimeNow();
            for (auto* item = list; item != nullptr; item = item->next) {
                if (auto line = CookieLine::parse(item->data); line && !line->isExpired(realNow)) {
                    result.push_back(std::move(*line));
                }
            }
            curl_slist_free_all(list);
            return result;
        }

    private:
        CURL* easy_;
    };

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

    /// When a cookie was last set (stored or given a new value) and last
    /// used (set, or sent to its host), on the jar's own count of changes.
    struct Recency {
        std::uint64_t used = 0;
        std::uint64_t set = 0;
        std::size_t valueHash = 0;
    };
    // Guarded by the cookie lock, as the jar is.
    std::map<std::string, Recency> recency; // by keyOf()
    std::uint64_t ticks = 0;

    /// Name, domain and path: what tells one cookie from another.
    static std::string keyOf(const CookieLine& line) {
        return lowercased(line.domain) + '\t' + line.path + '\t' + line.name;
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

    /// Notes what changed since the last look (cookies set, and those sent
    /// to `usedHost` when a transfer to it has ended), then keeps the jar
    /// within its bounds: past a host's bound, its cookies used longest ago
    /// go; past the total, those of the hosts that hold the most, so that a
    /// few hosts that set many never push out a sign-in's handful. Called
    /// with the cookie lock held.
    void keepWithinBounds(Handle& handle, std::optional<std::string_view> usedHost) {
        auto lines = handle.lines();
        const auto used = ++ticks;
        const auto set = ++ticks;
        std::map<std::string, Recency> seen;
        std::vector<Recency> of(lines.size());
        std::map<std::string, std::vector<std::size_t>> byHost;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            auto key = keyOf(line);
            const auto valueHash = std::hash<std::string>{}(line.value);
            const auto known = recency.find(key);
            auto& entry = of[i];
            if (known == recency.end() || known->second.valueHash != valueHash) {
                entry = Recency{set, set, valueHash};
            } else {
                entry = known->second;
                if (usedHost && isSentTo(line, *usedHost)) entry.used = used;
            }
            seen.emplace(std::move(key), entry);
            byHost[hostOf(line)].push_back(i);
        }
        recency = std::move(seen);
        if (lines.size() <= kMaximumCookies &&
            std::ranges::all_of(byHost, [](const auto& host) { return host.second.size() <= kMaximumCookiesPerHost; })) {
            return;
        }
        const auto olderThan = [&of](std::size_t a, std::size_t b) {
            return std::tie(of[a].used, of[a].set) < std::tie(of[b].used, of[b].set);
        };
        // Each host's cookies, used longest ago first, and how many of them go.
        struct Host {
            std::vector<std::size_t> cookies;
            std::size_t dropped = 0;
            std::size_t left() const { return cookies.size() - dropped; }
        };
        std::vector<Host> hosts;
        std::size_t kept = lines.size();
        for (auto& [name, cookies] : byHost) {
            std::ranges::sort(cookies, olderThan);
            Host host{std::move(cookies)};
            host.dropped = host.cookies.size() > kMaximumCookiesPerHost ? host.cookies.size() - kMaximumCookiesPerHost : 0;
            kept -= host.dropped;
            hosts.push_back(std::move(host));
        }
        while (kept > kMaximumCookies) {
            // The host that holds the most; among equals, the one whose next cookie was used longest ago.
            const auto most = std::ranges::max_element(hosts, [&](const Host& a, const Host& b) {
                if (a.left() != b.left()) return a.left() < b.left();
                return olderThan(b.cookies[b.dropped], a.cookies[a.dropped]);
            });
            ++most->dropped;
            --kept;
        }
        std::vector<std::size_t> keptCookies;
        for (const auto& host : hosts) {
            for (std::size_t i = 0; i < host.cookies.size(); ++i) {
                if (i < host.dropped) {
                    recency.erase(keyOf(lines[host.cookies[i]]));
                } else {
                    keptCookies.push_back(host.cookies[i]);
                }
            }
        }
        // Put back oldest first, so that the jar's own order of them holds.
        std::ranges::stable_sort(keptCookies, olderThan);
        handle.command("ALL");
        for (const auto i : keptCookies) handle.command(lines[i].text());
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
};

HttpCookieStorage::HttpCookieStorage() : impl_(std::make_unique<Impl>()) {
    httpengine::ensureCurlInitialized();
    impl_->share = curl_share_init();
    if (impl_->share == nullptr) {
        fatalError("cannot set up a cookie store");
    }
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, static_cast<void*>(impl_.get()));
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    impl_->clockOffset = realTimeNow() - static_cast<std::int64_t>(std::floor(now()));
}

HttpCookieStorage::~HttpCookieStorage() {
    // Every transfer that used the jar has released its handle: a session keeps
    // its jar alive until its tasks are gone.
    curl_share_cleanup(impl_->share);
}

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::create() {
    return std::shared_ptr<HttpCookieStorage>(new HttpCookieStorage());
}

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::shared() {
    static const auto storage = create();
    return storage;
}

std::vector<HttpCookie> HttpCookieStorage::cookies() const {
    Impl::Handle handle(impl_->share);
    std::vector<HttpCookie> result;
    for (const auto& line : handle.lines()) {
        result.push_back(impl_->cookieFor(line));
    }
    std::sort(result.begin(), result.end(), [](const HttpCookie& a, const HttpCookie& b) {
        return std::tie(a.domain(), a.path(), a.name()) < std::tie(b.domain(), b.path(), b.name());
    });
    return result;
}

void HttpCookieStorage::setCookie(const HttpCookie& cookie) {
    auto line = impl_->lineFor(cookie);
    if (line.isExpired(realTimeNow())) {
        deleteCookie(cookie);
        return;
    }
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    handle.command(line.text());
    impl_->keepWithinBounds(handle, std::nullopt);
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    // The jar has no call to drop one cookie: hold it, empty it and put back the others.
    auto doomed = impl_->lineFor(cookie);
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    auto lines = handle.lines();
    auto found = std::find_if(lines.begin(), lines.end(), [&](const CookieLine& line) { return line.sameCookie(doomed); });
    if (found == lines.end()) {
        return;
    }
    handle.command("ALL");
    for (const auto& line : lines) {
        if (!line.sameCookie(doomed)) {
            handle.command(line.text());
        }
    }
}

void HttpCookieStorage::removeAllCookies() {
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    handle.command("ALL");
    impl_->recency.clear();
}

std::string HttpCookieStorage::persistentCookiesText() const {
    Impl::Handle handle(impl_->share);
    auto lines = handle.lines();
    std::sort(lines.begin(), lines.end(), [](const CookieLine& a, const CookieLine& b) {
        return std::tie(a.domain, a.path, a.name) < std::tie(b.domain, b.path, b.name);
    });
    std::string text;
    for (const auto& line : lines) {
        if (line.expires != 0) {
            text += line.text();
            text += "\n";
        }
    }
    return text.empty() ? text : "# Netscape HTTP Cookie File\n" + text;
}

std::size_t HttpCookieStorage::loadCookiesText(std::string_view text) {
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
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
            handle.command(line->text());
        } else if (!line && !raw.empty() && !(raw.starts_with('#') && !raw.starts_with("#HttpOnly_"))) {
            ++malformed;
        }
    }
    impl_->keepWithinBounds(handle, std::nullopt);
    return malformed;
}

void HttpCookieStorage::transferEnded(std::string_view host) {
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    impl_->keepWithinBounds(handle, host);
}

CURLSH* HttpEngine::cookieShare(const HttpCookieStorage& storage) { return storage.impl_->share; }

} // namespace platform
