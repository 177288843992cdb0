#include "Platform/Foundation/HttpCookie.hpp"

#include "Platform/Foundation/HttpEngine.hpp"
#include "Platform/Foundation/HttpText.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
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
            std::size_t count = 0;
            for (auto* item = list; item != nullptr; item = item->next) ++count;
            result.reserve(count);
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

    /// A cookie the jar holds, as its bounds see it: what names it, the host
    /// it counts against, and when it was last set or used (sent to its
    /// host), on the jar's own count of changes.
    struct Entry {
        CookieLine line; // without its value
        std::string host;
        std::size_t valueHash = 0;
        std::uint64_t used = 0;
    };
    using Entries = std::unordered_map<std::string, Entry>; // by keyOf()
    using ByUse = std::map<std::uint64_t, Entries::value_type*>;
    // Kept as cookies change, guarded by the cookie lock as the jar is. A
    // cookie the jar drops on its own as it expires stays here until the
    // next whole look at the jar or its turn to go.
    Entries entries;
    ByUse byUse;
    std::unordered_map<std::string, ByUse> byHost;
    std::uint64_t ticks = 0;
    // Counted without the lock: reading the jar does not take it.
    std::atomic<std::uint64_t> wholeJarPasses = 0;
    // Every change made to the jar, so that its readers see when it has none.
    std::atomic<std::uint64_t> changes = 0;

    /// Every cookie of the jar not yet expired: a pass through the whole jar.
    std::vector<CookieLine> readJar(Handle& handle) {
        ++wholeJarPasses;
        return handle.lines();
    }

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
        entries.erase(cookie);
    }

    /// Notes that a cookie was set or used just now; returns its host.
    const std::string& touch(const CookieLine& line) {
        auto key = keyOf(line);
        auto found = entries.find(key);
        if (found == entries.end()) {
            Entry entry{line, hostOf(line)};
            entry.line.value.clear();
            found = entries.emplace(std::move(key), std::move(entry)).first;
        } else {
            unlink(*found);
        }
        found->second.valueHash = std::hash<std::string>{}(line.value);
        link(*found);
        return found->second.host;
    }

    /// Takes the line's cookie out of the jar: a line for it that has
    /// expired replaces it, and the jar sweeps that away.
    void expire(Handle& handle, CookieLine line) {
        line.value = "-";
        line.expires = 1;
        handle.command(line.text());
        ++changes;
        if (const auto known = entries.find(keyOf(line)); known != entries.end()) forget(known);
    }

    void drop(Handle& handle, Entries::value_type& cookie) { expire(handle, cookie.second.line); }

    /// Empties the jar and puts back `kept` as they were: their order of use stays.
    void refill(Handle& handle, const std::vector<CookieLine>& kept) {
        handle.command("ALL");
        ++changes;
        std::unordered_set<std::string> keys;
        for (const auto& line : kept) {
            handle.command(line.text());
            keys.insert(keyOf(line));
        }
        for (auto cookie = entries.begin(); cookie != entries.end();) {
            const auto next = std::next(cookie);
            if (!keys.contains(cookie->first)) forget(cookie);
            cookie = next;
        }
    }

    /// Keeps `host` and the jar within their bounds: past the host's, its
    /// cookies used longest ago go; past the total, those used longest ago
    /// across the jar, whichever host holds them.
    void keepWithinBounds(Handle& handle, const std::string& host) {
        while (true) {
            const auto cookies = byHost.find(host);
            if (cookies == byHost.end() || cookies->second.size() <= kMaximumCookiesPerHost) break;
            drop(handle, *cookies->second.begin()->second);
        }
        while (entries.size() > kMaximumCookies) drop(handle, *byUse.begin()->second);
    }

    /// Notes a cookie just stored in the jar and keeps the bounds.
    void stored(Handle& handle, const CookieLine& line) {
        ++changes;
        const auto host = touch(line);
        keepWithinBounds(handle, host);
    }

    /// Notes the cookies a request to `host` sent.
    void usedBy(std::string_view host) {
        std::vector<Entries::value_type*> sent;
        // The cookies of the host and of the domains above it.
        for (std::string_view domain = host; !domain.empty();) {
            if (const auto cookies = byHost.find(lowercased(domain)); cookies != byHost.end()) {
                for (const auto& [used, cookie] : cookies->second) {
                    if (isSentTo(cookie->second.line, host)) sent.push_back(cookie);
                }
            }
            const auto dot = domain.find('.');
            domain = dot == std::string_view::npos ? std::string_view{} : domain.substr(dot + 1);
        }
        for (auto* cookie : sent) {
            unlink(*cookie);
            link(*cookie);
        }
    }

    /// Reads the whole jar back after a transfer stored cookies in it:
    /// those new or given a new value were set just now, those gone are
    /// forgotten. Then keeps the bounds.
    void relearn(Handle& handle) {
        std::unordered_set<std::string> held;
        std::set<std::string> hosts;
        for (const auto& line : readJar(handle)) {
            auto key = keyOf(line);
            const auto found = entries.find(key);
            if (found == entries.end() || found->second.valueHash != std::hash<std::string>{}(line.value)) {
                hosts.insert(touch(line));
            }
            held.insert(std::move(key));
        }
        for (auto cookie = entries.begin(); cookie != entries.end();) {
            const auto next = std::next(cookie);
            if (!held.contains(cookie->first)) forget(cookie);
            cookie = next;
        }
        for (const auto& host : hosts) keepWithinBounds(handle, host);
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
    for (const auto& line : impl_->readJar(handle)) {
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
    impl_->stored(handle, line);
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie) {
    const auto key = Impl::keyOf(impl_->lineFor(cookie));
    std::lock_guard lock(impl_->cookieLock());
    // Every cookie of the jar is known by its key, so the jar need not be read.
    const auto known = impl_->entries.find(key);
    if (known == impl_->entries.end()) return;
    Impl::Handle handle(impl_->share);
    impl_->drop(handle, *known);
}

std::size_t HttpCookieStorage::removeCookies(const std::function<bool(const HttpCookie&)>& doomed) {
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    std::vector<CookieLine> kept;
    std::vector<CookieLine> gone;
    for (auto& line : impl_->readJar(handle)) {
        (doomed(impl_->cookieFor(line)) ? gone : kept).push_back(std::move(line));
    }
    // The jar has no call to drop cookies: each that goes costs a line, and
    // so does each put back after the jar is emptied. Whichever are fewer.
    if (kept.size() < gone.size()) {
        impl_->refill(handle, kept);
    } else {
        for (auto& line : gone) impl_->expire(handle, std::move(line));
    }
    return gone.size();
}

void HttpCookieStorage::removeAllCookies() {
    std::lock_guard lock(impl_->cookieLock());
    Impl::Handle handle(impl_->share);
    handle.command("ALL");
    ++impl_->changes;
    impl_->entries.clear();
    impl_->byUse.clear();
    impl_->byHost.clear();
}

std::string HttpCookieStorage::persistentCookiesText() const {
    Impl::Handle handle(impl_->share);
    auto lines = impl_->readJar(handle);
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
            impl_->stored(handle, *line);
        } else if (!line && !raw.empty() && !(raw.starts_with('#') && !raw.starts_with("#HttpOnly_"))) {
            ++malformed;
        }
    }
    return malformed;
}

void HttpCookieStorage::transferEnded(std::string_view host, bool storedCookies) {
    std::lock_guard lock(impl_->cookieLock());
    impl_->usedBy(host);
    if (storedCookies) {
        ++impl_->changes;
        Impl::Handle handle(impl_->share);
        impl_->relearn(handle);
    }
}

std::uint64_t HttpCookieStorage::changeCount() const { return impl_->changes.load(); }

std::uint64_t HttpCookieStorage::wholeJarPassesForTesting() const { return impl_->wholeJarPasses.load(); }

CURLSH* HttpEngine::cookieShare(const HttpCookieStorage& storage) { return storage.impl_->share; }

} // namespace platform
