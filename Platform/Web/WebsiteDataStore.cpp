/*
 * Keeps the cookies of websites for web views, and lists and removes them grouped by site. The
 * shared default store is rebuilt whenever the sandbox generation changes, and it is backed by a
 * cookie file when the sandbox has a root. A non-persistent store starts with a cookie store
 * created without a file. Records name a site by its cookie domain with any leading dot removed,
 * and removal matches on those same names. Completions are either posted to the main queue or
 * handed to the cookie store's synchronize after cookies are removed.
 */
#include "Platform/Web/WebsiteDataStore.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"

#include <map>
#include <mutex>

namespace platform::web {

namespace {

/// The site a cookie belongs to: its domain without the leading ".".
std::string displayName(const HttpCookie& cookie) {
    // Both ".example.com" and "example.com" give "example.com", so their cookies fall into one
    // record.
    std::string_view domain = cookie.domain();
    if (domain.starts_with('.')) {
        domain.remove_prefix(1);
    }
    return std::string(domain);
}

// A null completion is dropped rather than posted.
void dataStoreCompleteOnMain(std::function<void()> completion) {
    if (completion) {
        MainQueue::async(std::move(completion));
    }
}

} // namespace

WebsiteDataStore::WebsiteDataStore(bool persistent, std::shared_ptr<HttpCookieStore> cookieStore)
    : persistent_(persistent), cookieStore_(std::move(cookieStore)) {}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore() {
    static std::mutex mutex;
    static std::shared_ptr<WebsiteDataStore> store;
    static std::uint64_t generation = 0;
    // The lock makes concurrent callers see one store per generation, never two built side by
    // side.
    std::lock_guard lock(mutex);
    const auto current = Sandbox::generation();
    if (!store || generation != current) {
        // As after a process that ended: what the last one wrote is on disk.
        if (store) HttpCookieStore::waitForWrites();
        std::optional<std::filesystem::path> file;
        // With no sandbox root, file stays empty and the cookie store gets no file.
        if (Sandbox::root()) {
            file = cookieFilePath();
        }
        store.reset(new WebsiteDataStore(true, HttpCookieStore::create(std::move(file))));
        generation = current;
    }
    return store;
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::nonPersistent() {
    return std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(false, HttpCookieStore::create()));
}

std::set<std::string> WebsiteDataStore::allWebsiteDataTypes() {
    // Only the cookie type is acted on by fetchDataRecords and removeData below; the other types
    // are accepted but match nothing.
    return {kWebsiteDataTypeCookies,
            kWebsiteDataTypeDiskCache,
            kWebsiteDataTypeMemoryCache,
            kWebsiteDataTypeFetchCache,
            kWebsiteDataTypeOfflineWebApplicationCache,
            kWebsiteDataTypeLocalStorage,
            kWebsiteDataTypeSessionStorage,
            kWebsiteDataTypeIndexedDBDatabases,
            kWebsiteDataTypeWebSQLDatabases,
            kWebsiteDataTypeServiceWorkerRegistrations};
}

std::filesystem::path WebsiteDataStore::cookieFilePath() {
    return Sandbox::libraryDirectory() / "Cookies" / "Cookies.txt";
}

void WebsiteDataStore::fetchDataRecords(const std::set<std::string>& dataTypes,
                                        std::function<void(std::vector<WebsiteDataRecord>)> completion) const {
    // Keyed by display name, so each site appears once however many cookies it has, and records
    // come out sorted by name.
    std::map<std::string, WebsiteDataRecord> sites;
    if (dataTypes.contains(kWebsiteDataTypeCookies)) {
        for (const auto& cookie : cookieStore_->storage()->cookies()) {
            auto name = displayName(cookie);
            auto& record = sites[name];
            record.displayName = name;
            record.dataTypes.insert(kWebsiteDataTypeCookies);
        }
    }
    // With no completion, the cookies are still read but nothing is reported.
    if (!completion) {
        return;
    }
    std::vector<WebsiteDataRecord> records;
    for (auto& [name, record] : sites) {
        records.push_back(std::move(record));
    }
    MainQueue::async([completion = std::move(completion), records = std::move(records)] { completion(records); });
}

void WebsiteDataStore::removeData(const std::set<std::string>& dataTypes, const std::vector<WebsiteDataRecord>& records,
                                  std::function<void()> completion) {
    if (dataTypes.contains(kWebsiteDataTypeCookies)) {
        std::set<std::string> sites;
        for (const auto& record : records) {
            if (record.dataTypes.contains(kWebsiteDataTypeCookies)) {
                sites.insert(record.displayName);
            }
        }
        // When no record carries cookies, nothing is removed, but the store is still synchronized
        // and the completion still runs.
        if (!sites.empty()) {
            cookieStore_->storage()->removeCookies(
                [&sites](const HttpCookie& cookie) { return sites.contains(displayName(cookie)); });
        }
        // Done once the file holds it too.
        cookieStore_->synchronize(std::move(completion));
        return;
    }
    // Without the cookie type nothing is removed; the completion is only posted.
    dataStoreCompleteOnMain(std::move(completion));
}

void WebsiteDataStore::removeData(const std::set<std::string>& dataTypes, TimeInterval /*modifiedSince*/,
                                  std::function<void()> completion) {
    if (dataTypes.contains(kWebsiteDataTypeCookies)) {
        // Every cookie goes, whatever its site.
        cookieStore_->storage()->removeAllCookies();
        cookieStore_->synchronize(std::move(completion));
        return;
    }
    dataStoreCompleteOnMain(std::move(completion));
}

} // namespace platform::web
