#include "Platform/Foundation/HttpSession.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

using platform::HttpCookie;
using platform::HttpCookieProperties;
using platform::HttpCookieStorage;

namespace {

HttpCookieProperties properties(std::string name = "sid", std::string value = "abc") {
    HttpCookieProperties p;
    p.name = std::move(name);
    p.value = std::move(value);
    p.domain = "community.example.test";
    p.path = "/";
    return p;
}

/// The jar's stored text, read into a new jar, is written the same: a file
/// read at every launch does not drift.
void expectStoredTextSettles(const HttpCookieStorage& jar) {
    const auto text = jar.persistentCookiesText();
    auto reloaded = HttpCookieStorage::create();
    reloaded->loadCookiesText(text);
    EXPECT_EQ(reloaded->persistentCookiesText(), text);
}

TEST(HttpCookieTest, CookiesThatCannotBeSentAreRefused) {
    struct Case {
        std::string name;
        std::function<void(HttpCookieProperties&)> change;
        bool made;
    } cases[] = {
        {"complete", [](HttpCookieProperties&) {}, true},
        {"empty value", [](HttpCookieProperties& p) { p.value.clear(); }, true},
        {"no name", [](HttpCookieProperties& p) { p.name.clear(); }, false},
        {"no path", [](HttpCookieProperties& p) { p.path.reset(); }, false},
        {"no domain nor origin", [](HttpCookieProperties& p) { p.domain.reset(); }, false},
        {"origin gives the host", [](HttpCookieProperties& p) {
             p.domain.reset();
             p.originURL = platform::Url::parse("https://Community.Example.Test/s/");
         }, true},
        {"'=' in the name", [](HttpCookieProperties& p) { p.name = "a=b"; }, false},
        {"';' in the value", [](HttpCookieProperties& p) { p.value = "a;b"; }, false},
        {"tab in the value", [](HttpCookieProperties& p) { p.value = "a\tb"; }, false},
        {"line break in the name", [](HttpCookieProperties& p) { p.name = "a\nb"; }, false},
        {"space in the domain", [](HttpCookieProperties& p) { p.domain = "a b.test"; }, false},
        {"only a dot as domain", [](HttpCookieProperties& p) { p.domain = "."; }, false},
    };
    for (const auto& c : cases) {
        auto p = properties();
        c.change(p);
        auto cookie = HttpCookie::create(p);
        EXPECT_EQ(cookie.has_value(), c.made) << c.name;
        if (c.name == "origin gives the host") {
            EXPECT_EQ(cookie->domain(), "community.example.test");
        }
    }
}

TEST(HttpCookieTest, ExpiryComesFromTheDateOrTheMaximumAge) {
    auto session = *HttpCookie::create(properties());
    EXPECT_TRUE(session.isSessionOnly());

    auto p = properties();
    p.expires = platform::now() + 100.75;
    EXPECT_EQ(HttpCookie::create(p)->expiresDate(), platform::now() + 100) << "whole seconds";
    p.maximumAge = 60;
    EXPECT_EQ(HttpCookie::create(p)->expiresDate(), platform::now() + 60);
    p.discard = true;
    EXPECT_TRUE(HttpCookie::create(p)->isSessionOnly());
}

TEST(HttpCookieStorageTest, CookiesAreStoredReplacedAndDeletedByNameDomainAndPath) {
    auto jar = HttpCookieStorage::create();
    auto lasting = properties("remember", "1");
    lasting.domain = ".example.test";
    lasting.expires = platform::now() + 3600;
    lasting.httpOnly = true;
    auto otherPath = properties("sid", "path");
    otherPath.path = "/s";

    jar->setCookie(*HttpCookie::create(properties("sid", "first")));
    jar->setCookie(*HttpCookie::create(properties("sid", "second")));
    jar->setCookie(*HttpCookie::create(otherPath));
    jar->setCookie(*HttpCookie::create(lasting));
    auto cookies = jar->cookies();
    ASSERT_EQ(cookies.size(), 3u);
    EXPECT_EQ(cookies[0], *HttpCookie::create(lasting)) << "expiry and flags read back as set";
    EXPECT_EQ(cookies[1].value(), "second");
    EXPECT_EQ(cookies[2].path(), "/s");

    jar->deleteCookie(*HttpCookie::create(properties("sid", "any value")));
    auto left = jar->cookies();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name(), "remember");
    EXPECT_EQ(left[1].path(), "/s");

    auto expired = properties("remember", "gone");
    expired.domain = ".example.test";
    expired.expires = platform::now() - 10;
    jar->setCookie(*HttpCookie::create(expired));
    EXPECT_EQ(jar->cookies().size(), 1u) << "an expired cookie removes its namesake";
}

/// `count` lines of a cookie file for `domain`, named "<prefix><n>", lasting a day.
std::string cookieLines(const std::string& domain, const std::string& prefix, std::size_t count) {
    const auto expires = std::to_string(static_cast<long long>(std::time(nullptr)) + 86400);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += domain + "\tFALSE\t/\tTRUE\t" + expires + "\t" + prefix + std::to_string(i) + "\tv\n";
    }
    return text;
}

std::size_t countOf(const std::vector<HttpCookie>& cookies, std::string_view domain, std::string_view prefix = {}) {
    return static_cast<std::size_t>(std::ranges::count_if(cookies, [&](const HttpCookie& cookie) {
        return cookie.domain() == domain && cookie.name().starts_with(prefix);
    }));
}

// A jar keeps what a platform's does: at most 180 cookies of a host and
// 3,000 in all. Past a host's bound its cookies set or sent longest ago go
// first; past the total, those used longest ago across the jar, whichever
// host holds them.
TEST(HttpCookieStorageTest, TheJarKeepsItsBoundsDroppingTheLeastRecentlyUsedFirst) {
    constexpr std::size_t kPerHost = HttpCookieStorage::kMaximumCookiesPerHost;
    constexpr std::size_t kTotal = HttpCookieStorage::kMaximumCookies;
    const char* signIn[] = {"sid", "oid", "inst", "clientSrc", "cookieSettings", "renderCtx", "BrowserId"};
    auto jar = HttpCookieStorage::create();
    // A real sign-in's cookies: its session, its user's, a few of the site's.
    for (const auto* name : signIn) {
        jar->setCookie(*HttpCookie::create(properties(name, std::string(300, 'x'))));
    }
    ASSERT_EQ(jar->cookies().size(), 7u);

    // Another host sets more than it may keep, one by one: its first ones go.
    auto flood = properties();
    flood.domain = "ads.example.test";
    for (std::size_t i = 0; i < kPerHost + 20; ++i) {
        flood.name = "f" + std::to_string(i);
        jar->setCookie(*HttpCookie::create(flood));
    }
    auto cookies = jar->cookies();
    EXPECT_EQ(countOf(cookies, "ads.example.test"), kPerHost);
    EXPECT_EQ(countOf(cookies, "ads.example.test", "f0"), 0u) << "the first set went first";
    EXPECT_EQ(std::ranges::count_if(cookies, [](const HttpCookie& c) { return c.name() == "f199"; }), 1);
    EXPECT_EQ(countOf(cookies, "community.example.test"), 7u) << "another host's flood takes none of the sign-in's";

    // The user signs in again; then many hosts together pass the total: the
    // flooding host's cookies, used longest ago, give way, oldest first.
    for (const auto* name : signIn) {
        jar->setCookie(*HttpCookie::create(properties(name, std::string(300, 'y'))));
    }
    std::string lines;
    const std::size_t hosts = 16;
    for (std::size_t host = 0; host < hosts; ++host) {
        lines += cookieLines("h" + std::to_string(host) + ".example.test", "c", kPerHost);
    }
    EXPECT_EQ(jar->loadCookiesText(lines), 0u);
    const std::size_t over = 7 + kPerHost + hosts * kPerHost - kTotal;
    cookies = jar->cookies();
    EXPECT_EQ(cookies.size(), kTotal);
    EXPECT_EQ(countOf(cookies, "community.example.test"), 7u) << "the sign-in's cookies stay";
    EXPECT_EQ(countOf(cookies, "ads.example.test"), kPerHost - over);
    EXPECT_EQ(countOf(cookies, "ads.example.test", "f20"), 0u) << "the flood's oldest went first";
    EXPECT_EQ(std::ranges::count_if(cookies, [](const HttpCookie& c) { return c.name() == "f199"; }), 1);
    for (std::size_t host = 0; host < hosts; ++host) {
        EXPECT_EQ(countOf(cookies, "h" + std::to_string(host) + ".example.test"), kPerHost);
    }
    expectStoredTextSettles(*jar);
}

// Many hosts that each hold a few cookies fill the jar (as a page that sends
// the browser through many hosts of one domain does); then the user signs
// in. The sign-in's cookies, set last, stay: those of the host read longest
// ago go.
TEST(HttpCookieStorageTest, AFreshSignInStaysWhenManySmallHostsFillTheJar) {
    constexpr std::size_t kTotal = HttpCookieStorage::kMaximumCookies;
    constexpr std::size_t kEach = 5;
    const std::size_t hosts = kTotal / kEach - 1;
    auto jar = HttpCookieStorage::create();
    for (std::size_t host = 0; host < hosts; ++host) {
        jar->loadCookiesText(cookieLines("h" + std::to_string(host) + ".tracker.example.test", "c", kEach));
    }
    ASSERT_EQ(jar->cookies().size(), hosts * kEach);

    const char* signIn[] = {"sid", "oid", "inst", "clientSrc", "cookieSettings", "renderCtx", "BrowserId"};
    for (const auto* name : signIn) {
        jar->setCookie(*HttpCookie::create(properties(name, std::string(40, 'x'))));
    }
    const auto cookies = jar->cookies();
    EXPECT_EQ(cookies.size(), kTotal);
    for (const auto* name : signIn) {
        EXPECT_EQ(countOf(cookies, "community.example.test", name), 1u) << name << " was dropped just after it was set";
    }
    EXPECT_EQ(countOf(cookies, "h0.tracker.example.test"), kEach - 2) << "the host read first gives way";
    EXPECT_EQ(countOf(cookies, "h0.tracker.example.test", "c0"), 0u);
    EXPECT_EQ(countOf(cookies, "h1.tracker.example.test"), kEach);
}

// A full jar is looked after at each cookie set, under the lock every
// transfer waits on: a set that passes the total drops the cookie used
// longest ago without going through the whole jar.
TEST(HttpCookieStorageTest, ACookieSetInAFullJarDoesNotGoThroughTheWholeJar) {
    constexpr std::size_t kTotal = HttpCookieStorage::kMaximumCookies;
    constexpr std::size_t kEach = 150;
    auto jar = HttpCookieStorage::create();
    std::string lines;
    for (std::size_t host = 0; host < kTotal / kEach; ++host) {
        lines += cookieLines("h" + std::to_string(host) + ".example.test", "c", kEach);
    }
    jar->loadCookiesText(lines);
    ASSERT_EQ(jar->cookies().size(), kTotal);

    const auto passes = jar->wholeJarPassesForTesting();
    for (int i = 0; i < 20; ++i) {
        jar->setCookie(*HttpCookie::create(properties("n" + std::to_string(i), "v")));
        jar->setCookie(*HttpCookie::create(properties("sid", "v" + std::to_string(i))));
    }
    EXPECT_EQ(jar->wholeJarPassesForTesting(), passes);
    const auto cookies = jar->cookies();
    EXPECT_EQ(cookies.size(), kTotal);
    EXPECT_EQ(countOf(cookies, "community.example.test"), 21u);
    EXPECT_EQ(countOf(cookies, "h0.example.test"), kEach - 21) << "the cookies read first made room";
    EXPECT_EQ(countOf(cookies, "h0.example.test", "c149"), 1u);
}

// Cookies leave a full jar (20 hosts of 150) without a read of it per
// cookie: one cookie goes without reading the jar, any set of them with one
// read. Those that stay keep their order of use: past its host's bound, the
// cookie of h7 read first goes, not one put back last.
TEST(HttpCookieStorageTest, CookiesLeaveAFullJarWithAtMostOneReadOfIt) {
    constexpr std::size_t kEach = 150;
    const auto onHost = [](std::string domain) {
        return [domain](const HttpCookie& cookie) { return cookie.domain() == domain; };
    };
    const auto named = [](std::string domain, std::string name) {
        auto p = properties(std::move(name), "any value");
        p.domain = std::move(domain);
        return *HttpCookie::create(p);
    };
    const struct Case {
        const char* name;
        std::function<void(HttpCookieStorage&)> remove;
        std::uint64_t passes;
        std::size_t left;
    } cases[] = {
        {"one cookie", [&](HttpCookieStorage& jar) { jar.deleteCookie(named("h7.example.test", "c5")); }, 0, 2999},
        {"a cookie the jar does not hold",
         [&](HttpCookieStorage& jar) { jar.deleteCookie(named("h7.example.test", "c999")); }, 0, 3000},
        {"one host", [&](HttpCookieStorage& jar) { EXPECT_EQ(jar.removeCookies(onHost("h3.example.test")), kEach); },
         1, 2850},
        {"all hosts but one",
         [&](HttpCookieStorage& jar) {
             EXPECT_EQ(jar.removeCookies(std::not_fn(onHost("h7.example.test"))), 2850u);
         },
         1, kEach},
        {"nothing", [](HttpCookieStorage& jar) { EXPECT_EQ(jar.removeCookies([](const HttpCookie&) { return false; }), 0u); },
         1, 3000},
        {"everything", [](HttpCookieStorage& jar) { jar.removeCookies([](const HttpCookie&) { return true; }); }, 1, 0},
    };
    for (const auto& c : cases) {
        auto jar = HttpCookieStorage::create();
        std::string lines;
        for (std::size_t host = 0; host < HttpCookieStorage::kMaximumCookies / kEach; ++host) {
            lines += cookieLines("h" + std::to_string(host) + ".example.test", "c", kEach);
        }
        jar->loadCookiesText(lines);
        const auto passes = jar->wholeJarPassesForTesting();
        c.remove(*jar);
        EXPECT_EQ(jar->wholeJarPassesForTesting() - passes, c.passes) << c.name;
        auto cookies = jar->cookies();
        EXPECT_EQ(cookies.size(), c.left) << c.name;
        const auto holds = [&cookies](std::string_view name) {
            return std::ranges::any_of(cookies, [&](const HttpCookie& cookie) {
                return cookie.domain() == "h7.example.test" && cookie.name() == name;
            });
        };
        EXPECT_EQ(holds("c5"), c.left > 0 && c.name != std::string_view("one cookie")) << c.name;
        if (c.left == 0) continue;

        const auto held = countOf(cookies, "h7.example.test");
        for (std::size_t i = held; i <= HttpCookieStorage::kMaximumCookiesPerHost; ++i) {
            auto added = properties("n" + std::to_string(i), "v");
            added.domain = "h7.example.test";
            jar->setCookie(*HttpCookie::create(added));
        }
        cookies = jar->cookies();
        EXPECT_FALSE(holds("c0")) << c.name;
        EXPECT_TRUE(holds("c1")) << c.name;
        EXPECT_TRUE(holds("c149")) << c.name;
        expectStoredTextSettles(*jar);
    }
}

TEST(HttpCookieStorageTest, OnlyLastingCookiesAreWrittenAndReadBack) {
    auto jar = HttpCookieStorage::create();
    auto lasting = properties("remember", "1");
    lasting.expires = platform::now() + 3600;
    jar->setCookie(*HttpCookie::create(properties()));
    jar->setCookie(*HttpCookie::create(lasting));
    auto text = jar->persistentCookiesText();
    EXPECT_TRUE(text.starts_with("# Netscape HTTP Cookie File\n")) << text;
    EXPECT_EQ(text.find("sid"), std::string::npos);

    // The app's clock may run anywhere; a jar made later on it reads the same expiry.
    testsupport::advance(600);
    auto reloaded = HttpCookieStorage::create();
    reloaded->loadCookiesText(text);
    auto cookies = reloaded->cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name(), "remember");
    EXPECT_NEAR(*cookies[0].expiresDate(), *HttpCookie::create(lasting)->expiresDate(), 601);

    EXPECT_TRUE(HttpCookieStorage::create()->persistentCookiesText().empty());
}

// Damaged lines of a stored cookie file are skipped, the rest read. A domain
// with an empty label would lose a dot at every read and never settle.
TEST(HttpCookieStorageTest, AStoredFileKeepsItsGoodLinesAndSkipsDamagedOnes) {
    const std::string good = ".community.example.test\tTRUE\t/\tTRUE\t4102444800\tsid\tabc\n";
    auto jar = HttpCookieStorage::create();
    jar->loadCookiesText("# Netscape HTTP Cookie File\n" + good +
                         "..community.example.test\tTRUE\t/\tTRUE\t4102444800\tdots\tx\n"
                         "community..example.test\tFALSE\t/\tTRUE\t4102444800\tinner\tx\n"
                         ".\tTRUE\t/\tFALSE\t4102444800\tdot\tx\n"
                         "too\tfew\tfields\n");
    const auto cookies = jar->cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name(), "sid");
    EXPECT_EQ(cookies[0].domain(), ".community.example.test");
    expectStoredTextSettles(*jar);
}

TEST(HttpCookieStorageTest, AStoredLineWithAnEmptyPathIsReadAsTheRootPathAndReplacesItsTwin) {
    auto jar = HttpCookieStorage::create();
    jar->loadCookiesText("community.example.test\tFALSE\t/\tTRUE\t4102444800\tsid\told\n"
                         "community.example.test\tFALSE\t\tTRUE\t4102444800\tsid\tnew\n");
    const auto cookies = jar->cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].path(), "/");
    EXPECT_EQ(cookies[0].value(), "new");
    expectStoredTextSettles(*jar);
}

} // namespace
