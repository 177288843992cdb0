/*
 * Tests the website data store against a loopback HTTPS site whose home page sets one session
 * cookie and one lasting cookie. Each test drives either the default store, which is persistent
 * and tied to the sandbox, or a store kept only in memory. It works through web view loads or the
 * cookie store's calls, then pumps the main queue and waits for other threads before it reads the
 * jar or the cookie file. A relaunch is simulated by setting the sandbox root again: after that,
 * defaultDataStore gives a new store that reads the cookie file back from disk.
 */
#include "Platform/Web/WebsiteDataStore.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/Platform/Web/WebTestSupport.hpp"
#include "tests/support/HeldFileWrites.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace platform::web;
using platform::HttpCookie;
using platform::HttpCookieProperties;
using webtest::url;

namespace {

// The host that every test page is loaded from. The cookies' domains below
// (community.example.test, .example.test) are written against it.
const std::string kDataStoreBase = "https://community.example.test";

// Without a lifetime the cookie has no expiry, so it is a session cookie that stays in memory and
// never reaches the file. With one, it expires that many seconds from now: for example, 3600 gives
// an hour. The result of create is dereferenced, so the properties set here must always make a
// valid cookie.
HttpCookie makeCookie(std::string name, std::string domain, std::optional<double> lifetime = std::nullopt) {
    HttpCookieProperties properties;
    properties.name = std::move(name);
    properties.value = "v";
    properties.domain = std::move(domain);
    properties.path = "/";
    if (lifetime) {
        properties.expires = platform::now() + *lifetime;
    }
    return *HttpCookie::create(properties);
}

/// The file's text once the writes queued before are done.
std::string fileText(const std::filesystem::path& path) {
    // Waiting first means writes queued on background threads have landed. A missing file reads as
    // an empty string, the same as an empty file.
    testsupport::waitForOtherThreads();
    auto data = platform::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

/// Whether the file is there once the writes queued before are done.
bool fileExists(const std::filesystem::path& path) {
    testsupport::waitForOtherThreads();
    return platform::FileManager::defaultManager().fileExists(path);
}

std::vector<HttpCookie> allCookies(const WebsiteDataStore& store) {
    std::optional<std::vector<HttpCookie>> cookies;
    // The completion runs on the main queue, not during the call, so the pump is what fills
    // cookies. If it never ran, the result is an empty vector.
    store.httpCookieStore()->getAllCookies([&](std::vector<HttpCookie> all) { cookies = std::move(all); });
    testsupport::pump();
    return cookies.value_or(std::vector<HttpCookie>{});
}

std::vector<std::string> names(const std::vector<HttpCookie>& cookies) {
    std::vector<std::string> result;
    for (const auto& cookie : cookies) result.push_back(cookie.name());
    return result;
}

/// A loopback site whose pages set a session cookie and a lasting one.
class WebsiteDataStoreTest : public ::testing::Test {
protected:
    testsupport::LoopbackHttpsServer server;

    WebsiteDataStoreTest() {
        // sid has no expiry and so is a session cookie. remember lasts a day and is set for
        // Domain=example.test, which the jar keeps as ".example.test".
        server.server().Get("/s/", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "sid=session-value; Path=/; Secure");
            response.headers.emplace("Set-Cookie", "remember=yes; Max-Age=86400; Path=/; Domain=example.test");
            response.set_content("<title>Home</title>", "text/html");
        });
        server.routeHost();
    }

    /// Loads the home page in a web view of the store.
    void visit(const std::shared_ptr<WebsiteDataStore>& store) {
        auto configuration = WebViewConfiguration::create();
        configuration->websiteDataStore = store;
        auto webView = WebView::create({}, configuration);
        webView->load(platform::HttpRequest(url(kDataStoreBase + "/s/")));
        // Waiting for the title and the end of loading ensures the page's Set-Cookie headers are
        // in the store before the test reads it. A failure here only returns from this helper, so
        // the calling test goes on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return webView->title() == "Home" && !webView->isLoading(); }));
    }
};

TEST_F(WebsiteDataStoreTest, TheDefaultStoreKeepsLastingCookiesOnDiskForTheNextLaunch) {
    auto store = WebsiteDataStore::defaultDataStore();
    EXPECT_TRUE(store->isPersistent());
    // The default store is one shared instance for as long as the sandbox root is unchanged.
    EXPECT_EQ(WebsiteDataStore::defaultDataStore(), store);
    visit(store);

    auto file = WebsiteDataStore::cookieFilePath();
    // The file holds one tab-separated line per lasting cookie: domain, flag, path, secure,
    // expiry, name, value. That is why the checks below search for "name\tvalue".
    EXPECT_EQ(file, testsupport::sandboxRoot() / "Library" / "Cookies" / "Cookies.txt");
    auto text = fileText(file);
    EXPECT_NE(text.find("remember\tyes"), std::string::npos) << text;
    EXPECT_EQ(text.find("sid"), std::string::npos) << "session cookies stay in memory";

    // A relaunch on the same sandbox reads the lasting cookie back.
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    // Setting the root again, even to the same path, drops the shared store, so this one must load
    // the file rather than reuse memory.
    auto relaunched = WebsiteDataStore::defaultDataStore();
    ASSERT_NE(relaunched, store);
    auto cookies = allCookies(*relaunched);
    ASSERT_EQ(names(cookies), (std::vector<std::string>{"remember"}));
    EXPECT_EQ(cookies[0].domain(), ".example.test");
    ASSERT_TRUE(cookies[0].expiresDate());
    // The expiry is read back from whole seconds, so it is checked within 5 seconds of a day from
    // now.
    EXPECT_NEAR(*cookies[0].expiresDate(), platform::now() + 86400, 5);
}

TEST_F(WebsiteDataStoreTest, AWipeOfAllWebsiteDataLeavesNoCookieOnDisk) {
    auto store = WebsiteDataStore::defaultDataStore();
    visit(store);
    // The pump lets the set complete, so its write is queued before fileExists waits for it.
    store->httpCookieStore()->setCookie(makeCookie("tracking", "community.example.test", 3600));
    testsupport::pump();
    ASSERT_TRUE(fileExists(WebsiteDataStore::cookieFilePath()));

    // As the app's logout does: fetch the cookie records, then remove them all.
    bool removed = false;
    // The records are grouped by site: community.example.test (sid, tracking) and example.test
    // (remember), hence 2. The removal is started from inside the fetch completion, as a caller
    // chaining the two would do.
    store->fetchDataRecords({kWebsiteDataTypeCookies}, [&](std::vector<WebsiteDataRecord> records) {
        EXPECT_EQ(records.size(), 2u);
        store->removeData({kWebsiteDataTypeCookies}, records, [&] { removed = true; });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return removed; }));

    EXPECT_TRUE(allCookies(*store).empty());
    // A wipe deletes the file rather than leaving it empty.
    EXPECT_FALSE(fileExists(WebsiteDataStore::cookieFilePath()));
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    EXPECT_TRUE(allCookies(*WebsiteDataStore::defaultDataStore()).empty());
}

TEST_F(WebsiteDataStoreTest, RecordsAreFetchedAndRemovedBySiteAndType) {
    // This store is kept in memory only, which the last check of this test relies on.
    auto store = WebsiteDataStore::nonPersistent();
    visit(store);
    store->httpCookieStore()->setCookie(makeCookie("other", ".other.example", 3600));
    testsupport::pump();

    std::vector<WebsiteDataRecord> records;
    store->fetchDataRecords(WebsiteDataStore::allWebsiteDataTypes(),
                            [&](std::vector<WebsiteDataRecord> all) { records = std::move(all); });
    testsupport::pump();
    // The records are sorted by site name. The leading dot of .example.test and .other.example
    // does not appear in displayName.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].displayName, "community.example.test");
    EXPECT_EQ(records[1].displayName, "example.test");
    EXPECT_EQ(records[2].displayName, "other.example");
    EXPECT_EQ(records[2].dataTypes, (std::set<std::string>{kWebsiteDataTypeCookies}));

    std::vector<WebsiteDataRecord> none;
    // No disk cache is held, so this fetch gives nothing. Removing only the disk cache type for
    // every record leaves all cookies in place, and removing cookies for records[2] takes only
    // "other".
    store->fetchDataRecords({kWebsiteDataTypeDiskCache}, [&](std::vector<WebsiteDataRecord> all) { none = all; });
    store->removeData({kWebsiteDataTypeDiskCache}, records);
    store->removeData({kWebsiteDataTypeCookies}, {records[2]});
    testsupport::pump();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(names(allCookies(*store)), (std::vector<std::string>{"remember", "sid"}));

    // This overload removes by time rather than by record; 0.0 covers every cookie, so the jar
    // ends up empty.
    store->removeData({kWebsiteDataTypeCookies}, 0.0);
    EXPECT_TRUE(allCookies(*store).empty());
    EXPECT_FALSE(fileExists(WebsiteDataStore::cookieFilePath()))
        << "a store in memory writes nothing";
}

/// A full jar's cookie file text: 20 hosts of 150 lasting cookies, "h<n>.example.test", named "c<n>".
std::string fullJarText() {
    // Builds one line per cookie up to the jar's maximum. The "no site" case expects 3000 cookies,
    // which gives 20 hosts of 150 each. For example, i = 451 gives host h3 and name c1. Each
    // cookie expires a day from now, so all of them are lasting and none is dropped as expired on
    // load.
    constexpr std::size_t kPerHost = 150;
    const auto expires = std::to_string(static_cast<long long>(std::time(nullptr)) + 86400);
    std::string text;
    for (std::size_t i = 0; i < platform::HttpCookieStorage::kMaximumCookies; ++i) {
        text += "h" + std::to_string(i / kPerHost) + ".example.test\tFALSE\t/\tTRUE\t" + expires + "\tc" +
                std::to_string(i % kPerHost) + "\tv\n";
    }
    return text;
}

// A sign-out removes every site's cookies from a full jar. Removing any set
// of sites goes through the jar a few times in all, not once per cookie; the
// cookies that stay keep their order of use (the host's bound then drops the
// one read first) and the file written is the one a relaunch reads.
TEST_F(WebsiteDataStoreTest, RemovingSitesFromAFullJarGoesThroughItAFewTimesAndKeepsTheOrderOfUse) {
    // left is 3000 minus 150 per removed host: one host gives 2850, and all but h7 gives 150.
    const struct Case {
        const char* name;
        std::function<bool(const std::string& site)> removed;
        std::size_t left;
    } cases[] = {
        {"every site", [](const std::string&) { return true; }, 0},
        {"one site of twenty", [](const std::string& site) { return site == "h3.example.test"; }, 2850},
        {"all sites but one", [](const std::string& site) { return site != "h7.example.test"; }, 150},
        {"no site", [](const std::string&) { return false; }, 3000},
    };
    for (const auto& c : cases) {
        // Each case starts on an empty sandbox, so it gets its own default store, jar and file.
        testsupport::freshSandbox();
        auto store = WebsiteDataStore::defaultDataStore();
        const auto& jar = store->httpCookieStore()->storage();
        ASSERT_EQ(jar->loadCookiesText(fullJarText()), 0u);
        store->httpCookieStore()->synchronize();
        std::vector<WebsiteDataRecord> records;
        store->fetchDataRecords({kWebsiteDataTypeCookies}, [&](std::vector<WebsiteDataRecord> all) {
            // Only the records of the sites this case removes are kept. Up to 20 records are then
            // passed in one call.
            std::erase_if(all, [&](const WebsiteDataRecord& record) { return !c.removed(record.displayName); });
            records = std::move(all);
        });
        testsupport::pump();

        // The counter is read after loading and fetching, so the bound of 3 counts only the passes
        // made by removeData, whatever the number of sites.
        const auto passes = jar->wholeJarPassesForTesting();
        bool removed = false;
        store->removeData({kWebsiteDataTypeCookies}, records, [&] { removed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return removed; })) << c.name;
        EXPECT_LE(jar->wholeJarPassesForTesting() - passes, 3u) << c.name;

        auto cookies = allCookies(*store);
        EXPECT_EQ(cookies.size(), c.left) << c.name;
        // The file written after removal must be exactly the jar's lasting cookies, which the
        // relaunch below then reads.
        EXPECT_EQ(fileText(WebsiteDataStore::cookieFilePath()), jar->persistentCookiesText()) << c.name;
        platform::Sandbox::setRoot(testsupport::sandboxRoot());
        EXPECT_EQ(allCookies(*WebsiteDataStore::defaultDataStore()).size(), c.left) << c.name << ", relaunched";
        // With nothing left there is no h7 host to check.
        if (c.left == 0) continue;
        // Past the host's bound of 180, the cookie of h7 read first goes, not one put back last.
        for (int i = 0; i < 31; ++i) jar->setCookie(makeCookie("n" + std::to_string(i), "h7.example.test", 3600));
        const auto h7 = [&](const std::string& name) {
            return std::ranges::count_if(jar->cookies(), [&](const HttpCookie& cookie) {
                return cookie.domain() == "h7.example.test" && cookie.name() == name;
            });
        };
        EXPECT_EQ(h7("c0"), 0) << c.name;
        EXPECT_EQ(h7("c1"), 1) << c.name;
        EXPECT_EQ(h7("c149"), 1) << c.name;
    }
}

// The file of lasting cookies is kept in step at every page load, but a
// load that changed no cookie does not read the jar (a full one holds
// thousands); the next change is written as before.
TEST_F(WebsiteDataStoreTest, APageLoadThatChangesNoCookieDoesNotReadTheJar) {
    // These pages set no cookie, so the loads below change nothing in the jar.
    server.server().Get(R"(/s/plain/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<title>Plain " + request.matches[1].str() + "</title>", "text/html");
    });
    auto store = WebsiteDataStore::defaultDataStore();
    visit(store);
    const auto& jar = store->httpCookieStore()->storage();
    const auto written = fileText(WebsiteDataStore::cookieFilePath());
    ASSERT_NE(written.find("remember\tyes"), std::string::npos);

    auto configuration = WebViewConfiguration::create();
    configuration->websiteDataStore = store;
    auto webView = WebView::create({}, configuration);
    // The snapshot is taken after the first visit has been written, so only the three plain loads
    // are measured.
    const auto passes = jar->wholeJarPassesForTesting();
    for (int i = 0; i < 3; ++i) {
        const auto page = std::to_string(i);
        webView->load(platform::HttpRequest(url(kDataStoreBase + "/s/plain/" + page)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return webView->title() == "Plain " + page && !webView->isLoading(); }));
    }
    EXPECT_EQ(jar->wholeJarPassesForTesting(), passes);
    EXPECT_EQ(fileText(WebsiteDataStore::cookieFilePath()), written);

    // A change after cookie-free loads must still reach the file, so skipping the jar on those
    // loads cannot leave the file stale.
    store->httpCookieStore()->setCookie(makeCookie("later", "community.example.test", 3600));
    testsupport::pump();
    EXPECT_NE(fileText(WebsiteDataStore::cookieFilePath()).find("later\tv"), std::string::npos);
}

/// Holds the writes of the cookie file made off the main thread.
class CookieFileWrites : public testsupport::HeldFileWrites {
public:
    // Binds the held writes to the cookie file, so only writes of that file are counted and held.
    CookieFileWrites() : HeldFileWrites(WebsiteDataStore::cookieFilePath()) {}
};

// A page that sets a lasting cookie at every load, loaded again and again
// while the disk is slow: the main thread never writes the cookie file (nor
// waits for it), and the loads made while a write is under way are written
// together by one more write, which holds the last value.
TEST_F(WebsiteDataStoreTest, PageLoadsThatSetCookiesLeaveTheFileToOneBackgroundWriteABurst) {
    server.server().Get(R"(/s/visit/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const auto visit = request.matches[1].str();
        // Each visit replaces the same lasting cookie, visit, with that visit's number.
        response.set_header("Set-Cookie", "visit=" + visit + "; Max-Age=86400; Path=/; Secure");
        response.set_content("<title>Visit " + visit + "</title>", "text/html");
    });
    auto store = WebsiteDataStore::defaultDataStore();
    auto configuration = WebViewConfiguration::create();
    configuration->websiteDataStore = store;
    auto webView = WebView::create({}, configuration);
    const auto visit = [&](int visit) {
        const auto page = std::to_string(visit);
        webView->load(platform::HttpRequest(url(kDataStoreBase + "/s/visit/" + page)));
        return testsupport::waitUntil([&] { return webView->title() == "Visit " + page && !webView->isLoading(); });
    };
    {
        CookieFileWrites writes;
        ASSERT_TRUE(visit(1));
        // Computed right after visit 1, so it shows that visit's write went off the main thread
        // and is now held.
        const bool held = writes.onMainThread() == 0 && writes.waitUntilHeld();
        // Visits 2 to 6 happen while visit 1's write is still held, so their changes pile up
        // behind it.
        for (int i = 2; i <= 6; ++i) ASSERT_TRUE(visit(i)) << "visit " << i;
        writes.release();
        testsupport::waitForOtherThreads();
        EXPECT_EQ(writes.onMainThread(), 0) << "the main thread wrote the cookie file";
        EXPECT_TRUE(held) << "no write of the cookie file off the main thread";
        // At most 2 writes: the held one, plus one more that carries visits 2 to 6 together.
        EXPECT_LE(writes.offMainThread(), 2) << "the loads made while a write was under way took a write each";
    }
    EXPECT_NE(fileText(WebsiteDataStore::cookieFilePath()).find("visit\t6"), std::string::npos);
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    const auto cookies = allCookies(*WebsiteDataStore::defaultDataStore());
    // The six visits set one name, domain and path, so a single cookie holding the last value
    // remains.
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].value(), "6");
}

// A sign-out's wipe while a write of the signed-in jar is still under way
// on a slow disk: the wipe is said done only once the file is gone, and the
// write under way (which read the jar before the wipe) never lands after it,
// so a relaunch finds none of the user's cookies.
TEST_F(WebsiteDataStoreTest, AWipeIsNeverUndoneByAWriteOfTheJarBeforeIt) {
    auto store = WebsiteDataStore::defaultDataStore();
    std::vector<WebsiteDataRecord> records;
    bool removed = false;
    {
        CookieFileWrites writes;
        // This write is held, so the file still holds token when the wipe below starts.
        store->httpCookieStore()->setCookie(makeCookie("token", "community.example.test", 3600));
        ASSERT_TRUE(writes.waitUntilHeld());
        store->fetchDataRecords({kWebsiteDataTypeCookies}, [&](std::vector<WebsiteDataRecord> all) { records = all; });
        testsupport::pump();
        ASSERT_EQ(records.size(), 1u);
        store->removeData({kWebsiteDataTypeCookies}, records, [&] { removed = true; });
        testsupport::pump();
        // The removal must not complete while the held write could still put token back into the
        // file.
        EXPECT_FALSE(removed) << "said done while the file still held the cookie";
        writes.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return removed; }));
        // This is checked straight away, without waiting for other threads, so the file must
        // already be gone when the completion runs.
        EXPECT_FALSE(platform::FileManager::defaultManager().fileExists(WebsiteDataStore::cookieFilePath()));
    }
    // After the held writes end, nothing written later brings the file back.
    EXPECT_FALSE(fileExists(WebsiteDataStore::cookieFilePath()));
    platform::Sandbox::setRoot(testsupport::sandboxRoot());
    EXPECT_TRUE(allCookies(*WebsiteDataStore::defaultDataStore()).empty());
}

// A write of the cookie file that ends midway (the process ended, the disk
// failed) leaves the file as it was, whole; the next change is written.
TEST_F(WebsiteDataStoreTest, AWriteEndedMidwayLeavesTheOldFileWhole) {
    auto store = WebsiteDataStore::defaultDataStore();
    store->httpCookieStore()->setCookie(makeCookie("kept", "community.example.test", 3600));
    // fileText waits for the write of kept, so before is the complete earlier file.
    const auto before = fileText(WebsiteDataStore::cookieFilePath());
    ASSERT_NE(before.find("kept\tv"), std::string::npos);

    // Only a write of the cookie file that ends midway fails, with a POSIX-domain error. Every
    // other operation and path passes.
    platform::FileManager::defaultManager().setFailureInjector(
        [](platform::FileManager::Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
            if (op != platform::FileManager::Operation::writeMidway || path != WebsiteDataStore::cookieFilePath()) {
                return std::nullopt;
            }
            return platform::Error(std::string(platform::kPOSIXErrorDomain), 28);
        });
    store->httpCookieStore()->setCookie(makeCookie("lost", "community.example.test", 3600));
    // The failed write leaves the earlier file whole, not cut short.
    EXPECT_EQ(fileText(WebsiteDataStore::cookieFilePath()), before);
    // The injector is cleared so that the next write can succeed.
    platform::FileManager::defaultManager().setFailureInjector(nullptr);

    store->httpCookieStore()->setCookie(makeCookie("later", "community.example.test", 3600));
    const auto after = fileText(WebsiteDataStore::cookieFilePath());
    // lost stays in the jar after its write failed, and the next write puts the whole jar to disk,
    // so both cookies appear.
    EXPECT_NE(after.find("lost\tv"), std::string::npos) << after;
    EXPECT_NE(after.find("later\tv"), std::string::npos) << after;
}

TEST_F(WebsiteDataStoreTest, CookieStoreChangesCompleteOnTheMainQueueInOrder) {
    auto cookies = WebsiteDataStore::nonPersistent()->httpCookieStore();
    std::vector<std::string> steps;
    cookies->setCookie(makeCookie("a", "community.example.test"), [&] { steps.push_back("set a"); });
    cookies->setCookie(makeCookie("b", "community.example.test", 60), [&] { steps.push_back("set b"); });
    cookies->deleteCookie(makeCookie("a", "community.example.test"), [&] { steps.push_back("deleted a"); });
    cookies->getAllCookies([&](std::vector<HttpCookie> all) {
        // After a is deleted only b is left, so at(0) names b and the count is 1.
        steps.push_back("all " + std::to_string(all.size()) + " " + all.at(0).name());
    });
    cookies->deleteAllCookies([&] { steps.push_back("deleted all"); });
    cookies->getAllCookies([&](std::vector<HttpCookie> all) { steps.push_back("all " + std::to_string(all.size())); });
    // No completion runs during the calls themselves; they all wait for the main queue.
    EXPECT_TRUE(steps.empty());
    testsupport::pump();
    EXPECT_EQ(steps, (std::vector<std::string>{"set a", "set b", "deleted a", "all 1 b", "deleted all", "all 0"}));
}

TEST_F(WebsiteDataStoreTest, ACookieSetByTheAppIsSentWithTheStoresRequests) {
    server.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        // The page echoes the request's Cookie header as its title, so the title shows exactly
        // which cookies were sent.
        response.set_content("<title>" + request.get_header_value("Cookie") + "</title>", "text/html");
    });
    auto store = WebsiteDataStore::nonPersistent();
    store->httpCookieStore()->setCookie(makeCookie("ATT", "community.example.test", 3600));
    auto configuration = WebViewConfiguration::create();
    configuration->websiteDataStore = store;
    auto webView = WebView::create({}, configuration);
    webView->load(platform::HttpRequest(url(kDataStoreBase + "/echo")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !webView->title().empty(); }));
    // ATT is the only cookie in this store, and its value is makeCookie's "v".
    EXPECT_EQ(webView->title(), "ATT=v");
}

TEST_F(WebsiteDataStoreTest, AFreshSandboxGetsAFreshDefaultStore) {
    auto store = WebsiteDataStore::defaultDataStore();
    store->httpCookieStore()->setCookie(makeCookie("kept", "community.example.test", 3600));
    testsupport::pump();
    // A new sandbox gives a new default store that shares no cookies with the one before.
    testsupport::freshSandbox();
    auto fresh = WebsiteDataStore::defaultDataStore();
    EXPECT_NE(fresh, store);
    EXPECT_TRUE(allCookies(*fresh).empty());
}

TEST_F(WebsiteDataStoreTest, ABrokenCookieFileIsReadAsFarAsItMakesSense) {
    auto file = WebsiteDataStore::cookieFilePath();
    // The directory must exist before the file can be written straight to it.
    ASSERT_TRUE(platform::FileManager::defaultManager().createDirectory(file.parent_path()));
    auto future = std::to_string(static_cast<long long>(std::time(nullptr)) + 3600);
    // The lines are a good cookie ending in CRLF, a line with no tabs, a non-numeric expiry, an
    // expiry long past, a #HttpOnly_ line for .example.test, and trailing bytes that are not a
    // cookie line. Only good and httponly may survive.
    std::string text = "# Netscape HTTP Cookie File\n"
                       "community.example.test\tFALSE\t/\tTRUE\t" + future + "\tgood\tone\r\n"
                       "garbage line without tabs\n"
                       "community.example.test\tFALSE\t/\tTRUE\tnot-a-number\tbad\tx\n"
                       "community.example.test\tFALSE\t/\tTRUE\t1000\texpired\tx\n"
                       "#HttpOnly_.example.test\tTRUE\t/\tFALSE\t" + future + "\thttponly\ttwo\n"
                       "\xff\xfe\x00\x01";
    ASSERT_TRUE(platform::writeFileAtomically(file, platform::Data(text.begin(), text.end())));

    auto cookies = allCookies(*WebsiteDataStore::defaultDataStore());
    ASSERT_EQ(names(cookies), (std::vector<std::string>{"httponly", "good"}));
    EXPECT_TRUE(cookies[0].isHTTPOnly());
    // good was written with its secure field TRUE.
    EXPECT_TRUE(cookies[1].isSecure());
    // Once read, the store writes the file again from the jar, so the lines it could not use are
    // gone.
    EXPECT_EQ(fileText(file).find("garbage"), std::string::npos) << "the file is rewritten clean";
}

} // namespace
