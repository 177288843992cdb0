#include "Platform/Foundation/Url.hpp"
#include "tests/Platform/Foundation/UrlPrinting.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::Url;
using platform::UrlComponents;
using platform::UrlQueryItem;

namespace {

using OptString = std::optional<std::string>;
using Items = std::vector<UrlQueryItem>;

UrlComponents components(std::string_view text) {
    auto parsed = UrlComponents::parse(text);
    if (!parsed) ADD_FAILURE() << "does not parse: " << text;
    return parsed.value_or(UrlComponents());
}

TEST(UrlComponentsTest, ReadsDecodedParts) {
    const UrlComponents c = components("https://u%20s:p%40@h.com:8443/a%20b/c/?x=1%202&y#fr%20ag");
    EXPECT_EQ(c.scheme, "https");
    EXPECT_EQ(c.user, "u s");
    EXPECT_EQ(c.password, "p@");
    EXPECT_EQ(c.host, "h.com");
    EXPECT_EQ(c.port, 8443);
    EXPECT_EQ(c.path, "/a b/c/");
    EXPECT_EQ(c.percentEncodedQuery, "x=1%202&y");
    EXPECT_EQ(c.query(), "x=1 2&y");
    EXPECT_EQ(c.fragment, "fr ag");

    EXPECT_EQ(components("file:///tmp").host, "");
    EXPECT_EQ(components("http://[::1]:80/").host, "::1");
    EXPECT_EQ(components("mailto:a@b.c").host, std::nullopt);
    EXPECT_EQ(components("http://a").percentEncodedQuery, std::nullopt);
    EXPECT_EQ(components("http://a?").percentEncodedQuery, "");
}

TEST(UrlComponentsTest, RejectsWhatIsNoUrlReference) {
    for (const char* text : {"a b", "http://a/%zz", "http://a:99999", "http://a:x", "http://a/#b#c"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UrlComponents::parse(text).has_value());
    }
    // The empty reference is valid: no parts at all.
    const auto empty = UrlComponents::parse("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->string(), "");
}

TEST(UrlComponentsTest, RebuildsTheTextItParsed) {
    const std::vector<std::string> texts = {
        "https://example.com/a/b?x=1#top",
        "HTTPS://Example.COM/",
        "http://u:p%40ss@h:1/p",
        "http://[::1]:8080/x",
        "http://[v1.x]/",
        "http://a/a%2Fb/%7E",
        "http://a/b;p?q=a+b%2B#f%20",
        "file:///tmp/x",
        "mailto:a@b.c",
        "tel:+123",
        "tnx:foo",
        "http://a?",
        "http://a#",
        "?q",
        "#f",
        "../x",
        "./a:b",
        "//host/p",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(components(text).string(), text);
    }
}

TEST(UrlComponentsTest, EncodesChangedFields) {
    UrlComponents c = components("http://h/a%2Fb");
    c.path = "/x y/\xC3\xBC";
    EXPECT_EQ(c.string(), "http://h/x%20y/%C3%BC");

    UrlComponents fresh;
    fresh.scheme = "https";
    fresh.host = "::1";
    fresh.port = 8443;
    fresh.user = "a@b";
    fresh.password = "c:d";
    fresh.path = "/p;q";
    fresh.fragment = "a b#";
    EXPECT_EQ(fresh.string(), "https://a%40b:c%3Ad@[::1]:8443/p%3Bq#a%20b%23");
    const auto built = fresh.url();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->host(), "::1");
    EXPECT_EQ(built->port(), 8443);
    EXPECT_EQ(built->user(), "a@b");
    EXPECT_EQ(built->password(), "c:d");
    EXPECT_EQ(built->path(), "/p;q");

    // A ":" in the first segment of a relative path would read as a scheme.
    UrlComponents relative;
    relative.path = "a:b:c/d:e";
    EXPECT_EQ(relative.string(), "a%3Ab%3Ac/d:e");
}

TEST(UrlComponentsTest, GivesNoneForPartsThatFormNoUrl) {
    struct Case {
        const char* name;
        void (*change)(UrlComponents&);
    };
    const std::vector<Case> cases = {
        {"relative path beside a host", [](UrlComponents& c) { c.path = "rel"; }},
        {"scheme starting with a digit", [](UrlComponents& c) { c.scheme = "1x"; }},
        {"scheme with a space", [](UrlComponents& c) { c.scheme = "a b"; }},
        {"empty scheme", [](UrlComponents& c) { c.scheme = ""; }},
        {"port too big", [](UrlComponents& c) { c.port = 70000; }},
        {"negative port", [](UrlComponents& c) { c.port = -1; }},
        {"query with a space", [](UrlComponents& c) { c.percentEncodedQuery = "a b"; }},
        {"query with a bad escape", [](UrlComponents& c) { c.percentEncodedQuery = "%zz"; }},
        {"query with a #", [](UrlComponents& c) { c.percentEncodedQuery = "a#b"; }},
        {"no authority, path starting //", [](UrlComponents& c) {
             c.host.reset();
             c.path = "//x";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UrlComponents parts = components("http://h/p");
        c.change(parts);
        EXPECT_EQ(parts.string(), std::nullopt);
        EXPECT_EQ(parts.url(), std::nullopt);
    }
}

TEST(UrlComponentsTest, ReadsQueryItems) {
    struct Case {
        const char* text;
        std::optional<Items> items;
    };
    const std::vector<Case> cases = {
        {"http://a/p", std::nullopt},
        {"http://a/p?", Items{}},
        {"http://a/p?a=1&b=2", Items{{"a", "1"}, {"b", "2"}}},
        {"http://a/p?a", Items{{"a", std::nullopt}}},
        {"http://a/p?a=", Items{{"a", ""}}},
        {"http://a/p?=v", Items{{"", "v"}}},
        {"http://a/p?a=b=c", Items{{"a", "b=c"}}},
        {"http://a/p?a&&b", Items{{"a", std::nullopt}, {"", std::nullopt}, {"b", std::nullopt}}},
        {"http://a/p?q=a+b%2Bc%20d", Items{{"q", "a+b+c d"}}},
        {"http://a/p?%26=%3D&k%20y=%C3%A9", Items{{"&", "="}, {"k y", "\xC3\xA9"}}},
        {"http://a/p?x=1#frag=2", Items{{"x", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(components(c.text).queryItems(), c.items);
    }
}

TEST(UrlComponentsTest, WritesQueryItems) {
    struct Case {
        const char* name;
        Items items;
        const char* query;
    };
    const std::vector<Case> cases = {
        {"plain", {{"a", "1"}, {"b", std::nullopt}}, "a=1&b"},
        {"empty value", {{"a", ""}}, "a="},
        // "&" and "=" would split the item; "+" is left alone.
        {"delimiters inside", {{"q", "a b&c=d+e"}}, "q=a%20b%26c%3Dd+e"},
        {"delimiters in the name", {{"a=b&c", "1"}}, "a%3Db%26c=1"},
        {"query characters kept", {{"k y", "\xC3\xA9/?:@"}}, "k%20y=%C3%A9/?:@"},
        {"escapes", {{"#", "%"}}, "%23=%25"},
        {"empty list", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UrlComponents parts = components("https://h/p?old=1#f");
        parts.setQueryItems(c.items);
        EXPECT_EQ(parts.percentEncodedQuery, c.query);
        EXPECT_EQ(parts.string(), std::string("https://h/p?") + c.query + "#f");
        // What was written reads back the same.
        EXPECT_EQ(parts.queryItems(), c.items);
    }

    UrlComponents parts = components("https://h/p?old=1");
    parts.setQueryItems(std::nullopt);
    EXPECT_EQ(parts.percentEncodedQuery, std::nullopt);
    EXPECT_EQ(parts.string(), "https://h/p");
}

TEST(UrlComponentsTest, SetsTheDecodedQuery) {
    UrlComponents parts = components("https://h/p");
    parts.setQuery("a b&c=100%");
    EXPECT_EQ(parts.percentEncodedQuery, "a%20b&c=100%25");
    EXPECT_EQ(parts.query(), "a b&c=100%");
    EXPECT_EQ(parts.url(), Url::parse("https://h/p?a%20b&c=100%25"));
    parts.setQuery(std::nullopt);
    EXPECT_EQ(parts.string(), "https://h/p");
}

TEST(UrlComponentsTest, FromUrlResolvesOnlyWhenAsked) {
    const auto base = Url::parse("https://a/b/");
    ASSERT_TRUE(base.has_value());
    const auto relative = Url::parse("c/d?x=1", *base);
    ASSERT_TRUE(relative.has_value());

    const auto resolved = UrlComponents::fromUrl(*relative);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->host, "a");
    EXPECT_EQ(resolved->path, "/b/c/d");
    EXPECT_EQ(resolved->string(), "https://a/b/c/d?x=1");

    const auto asWritten = UrlComponents::fromUrl(*relative, false);
    ASSERT_TRUE(asWritten.has_value());
    EXPECT_EQ(asWritten->scheme, std::nullopt);
    EXPECT_EQ(asWritten->host, std::nullopt);
    EXPECT_EQ(asWritten->path, "c/d");
    EXPECT_EQ(asWritten->percentEncodedQuery, "x=1");
}

} // namespace
