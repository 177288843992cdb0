/*
 * Tests clearCookies on a website data store. A wipe removes cookies from memory and from the
 * cookie file. Each finished wipe logs one info line, on the main queue, even when nothing was
 * there, and a wipe asked for from another thread still runs. A store released before the wipe
 * runs, or a null store, is left alone without logging. Helpers build cookies, count them through
 * the store's callback, read the cookie file once background writes finish, and count the logged
 * lines.
 */
#include "VellicorApp/Hybrid/WebsiteDataStoreCookies.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Web/WebsiteDataStore.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vellicor;
using platform::HttpCookie;
using platform::HttpCookieProperties;
using platform::web::WebsiteDataStore;

namespace {

// Each finished wipe logs this exact line, so its count tells how many wipes completed.
const std::string kClearedLine = "WKWebsiteDataStore: Cleared web cookies for all domains.";

// No lifetime gives a session cookie with no expiry. The "secret-" value lets the file search find
// each cookie by name.
HttpCookie makeCookie(std::string name, std::string domain, std::optional<double> lifetime) {
    HttpCookieProperties properties;
    properties.name = std::move(name);
    properties.value = "secret-" + properties.name;
    properties.domain = std::move(domain);
    properties.path = "/";
    if (lifetime) properties.expires = platform::now() + *lifetime;
    return *HttpCookie::create(properties);
}

std::size_t cookieCount(const WebsiteDataStore& store) {
    std::size_t count = 0;
    // The count comes through a callback; pumping runs it before the count is read, and it stays 0
    // if no answer arrives.
    store.httpCookieStore()->getAllCookies([&](std::vector<HttpCookie> all) { count = all.size(); });
    testsupport::pump();
    return count;
}

/// The cookie file's text once the writes queued before are done.
std::string cookieFileText() {
    testsupport::waitForOtherThreads();
    const auto data = platform::readFile(WebsiteDataStore::cookieFilePath());
    // A missing file reads as empty text, so a gone file passes the "no secret" checks.
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::size_t clearedLines() {
    const auto texts = apptest::appLogTexts("INFO");
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), kClearedLine));
}

TEST(WebsiteDataStoreCookies, AWipeLeavesNoCookieOnDiskOrInMemoryAndLogsOnce) {
    const auto store = WebsiteDataStore::defaultDataStore();
    const auto& cookies = store->httpCookieStore();
    cookies->setCookie(makeCookie("sid", "community.example.test", std::nullopt));
    cookies->setCookie(makeCookie("remember", ".example.test", 86400));
    cookies->setCookie(makeCookie("tracking", "other.example.org", 3600));
    testsupport::pump();
    ASSERT_EQ(cookieCount(*store), 3u);
    // The session cookie (the front door's kind) never reaches the disk.
    const auto before = cookieFileText();
    // The persistent cookies are written, while the session cookie "sid" is not.
    EXPECT_NE(before.find("secret-remember"), std::string::npos) << before;
    EXPECT_NE(before.find("secret-tracking"), std::string::npos) << before;
    EXPECT_EQ(before.find("secret-sid"), std::string::npos) << before;

    clearCookies(store);
    // No line yet right after the call, because the wipe completes later on the main queue.
    EXPECT_EQ(clearedLines(), 0u) << "the wipe finishes on the main queue";
    ASSERT_TRUE(testsupport::waitUntil([] { return clearedLines() > 0; }));
    // Checked as soon as the line appears, so the file must already be gone when the wipe reports
    // done.
    EXPECT_FALSE(platform::FileManager::defaultManager().fileExists(WebsiteDataStore::cookieFilePath()))
        << "the wipe was said done before the file was gone";

    EXPECT_EQ(cookieCount(*store), 0u);
    EXPECT_EQ(cookieFileText().find("secret-"), std::string::npos);
    EXPECT_EQ(clearedLines(), 1u);
    // A relaunch finds no cookie either.
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    // A default store made from the same sandbox root must load no cookie from disk.
    EXPECT_EQ(cookieCount(*WebsiteDataStore::defaultDataStore()), 0u);
}

TEST(WebsiteDataStoreCookies, AWipeThatFindsNothingStillLogsOnce) {
    const auto store = WebsiteDataStore::nonPersistent();
    clearCookies(store);
    testsupport::pump();
    EXPECT_EQ(clearedLines(), 1u);
    // A second wipe of an empty store logs a second line: one line per call, not per cookie found.
    clearCookies(store);
    testsupport::pump();
    EXPECT_EQ(clearedLines(), 2u);
}

TEST(WebsiteDataStoreCookies, AWipeAskedForOffTheMainThreadRunsOnIt) {
    const auto store = WebsiteDataStore::nonPersistent();
    store->httpCookieStore()->setCookie(makeCookie("sid", "community.example.test", std::nullopt));
    testsupport::pump();
    // Joining before pumping means the wipe can only complete through work queued for the main
    // thread.
    std::thread worker([&] { clearCookies(store); });
    worker.join();
    testsupport::pump();
    EXPECT_EQ(cookieCount(*store), 0u);
    EXPECT_EQ(clearedLines(), 1u);
}

TEST(WebsiteDataStoreCookies, AStoreGoneBeforeTheRemovalIsLeftAlone) {
    auto store = WebsiteDataStore::nonPersistent();
    const auto cookieStore = store->httpCookieStore();
    cookieStore->setCookie(makeCookie("sid", "community.example.test", std::nullopt));
    testsupport::pump();
    clearCookies(store);
    // The store is released before the queued wipe runs, so it finds nothing to act on and logs no
    // line. The cookie store is kept alive separately.
    store.reset();
    testsupport::pump();
    EXPECT_EQ(clearedLines(), 0u);
    clearCookies(nullptr);
    testsupport::pump();
    EXPECT_EQ(clearedLines(), 0u);
}

} // namespace
