#include "VellicorApp/Community/CommunityConfigModel.hpp"

#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/HttpText.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

using namespace vellicor;
using platform::Json;
using platform::Url;

namespace {

class CommunityConfigModelTest : public apptest::AppTest {
protected:
    void SetUp() override { apptest::installContext(apptest::sampleResources()); }

    static std::shared_ptr<CommunityConfigModel> make(const std::string& startPage, bool slashS,
                                                      std::optional<std::string> loginHost = std::nullopt,
                                                      std::optional<std::string> label = std::nullopt, bool plexa = false) {
        const auto start = Url::parse(startPage);
        if (!start) return nullptr;
        return CommunityConfigModel::create(loginHost ? Url::parse(*loginHost) : std::nullopt, *start, std::move(label),
                                            slashS, plexa);
    }
};

TEST_F(CommunityConfigModelTest, CreatingFromUserInput) {
    struct Case {
        const char* name;
        std::string startPage;
        bool slashS;
        std::optional<std::string> loginHost;
        std::optional<std::string> expectedLoginHost; // none: no model
    };
    const Case cases[] = {
        {"slash-s site derives its host", "https://community.example.test/s/", true, {}, "community.example.test"},
        {"slash-s page on a site that is not", "https://community.example.test/s/", false, {}, std::nullopt},
        {"site root keeps its trailing slash", "https://community.example.test/", false, {}, "community.example.test/"},
        {"/s without the final slash is no slash-s site", "https://community.example.test/s", true, {}, std::nullopt},
        {"/s without the final slash on a plain site", "https://community.example.test/s", false, {},
         "community.example.test/s"},
        // The derived login host is the start page's host and port, with its
        // path less the final "/s/": no "/s/" inside the path is removed.
        {"only the final /s/ is removed", "https://h.example.test/s/x/s/", true, {}, "h.example.test/s/x"},
        {"a /s/ before a dot keeps the host", "https://community.example.test/s/.evil.example.test/s/", true, {},
         "community.example.test/s/.evil.example.test"},
        {"a /s/ before a dot on a plain site", "https://community.example.test/s/.evil.example.test/", false, {},
         "community.example.test/s/.evil.example.test/"},
        {"an @ in the path stays in the path", "https://x.example.test/s/@community.example.test/s/", true, {},
         "x.example.test/s/@community.example.test"},
        {"a port and a path", "https://community.example.test:8443/group/s/", true, {},
         "community.example.test:8443/group"},
        {"upper-case host as written", "https://Community.Example.TEST/s/", true, {}, "Community.Example.TEST"},
        // Read as a login host ("https://" and the text), these would name a
        // host other than the start page's.
        {"a second scheme after an empty port", "https://x.example.test://community.example.test/s/", true, {},
         std::nullopt},
        {"a second scheme on a plain site", "https://x.example.test://community.example.test/", false, {},
         std::nullopt},
        // Only a host, a port and a path: nothing that reads as a second
        // address, an empty port, or a path that begins as an authority.
        {"a second scheme in the path", "https://community.example.test/a://evil.example.test/s/", true, {},
         std::nullopt},
        {"an empty port", "https://community.example.test:/s/", true, {}, std::nullopt},
        {"a scheme typed as the host, before an empty port", "https://https:/community.example.test/s/", true, {},
         std::nullopt},
        {"a path that begins with //", "https://community.example.test//evil.example.test/s/", true, {}, std::nullopt},
        {"a path that begins with // after a port", "https://https:443//evil.example.test/s/", true, {},
         std::nullopt},
        {"a host with a trailing dot", "https://community.example.test./s/", true, {}, std::nullopt},
        {"a colon and slashes inside the path stay", "https://community.example.test/a:b/c//d/s/", true, {},
         "community.example.test/a:b/c//d"},
        {"plain http", "http://community.example.test/s/", true, {}, std::nullopt},
        {"scheme in capitals", "HTTPS://community.example.test/s/", true, {}, std::nullopt},
        {"no scheme", "community.example.test/s/", true, {}, std::nullopt},
        {"given login host", "https://community.example.test/s/", true, "login.example.test", "login.example.test"},
        {"given full login URL", "https://community.example.test/s/", true, "https://login.example.test/path",
         "https://login.example.test/path"},
        {"empty login host is derived", "https://community.example.test/s/", true, "", "community.example.test"},
        {"a port", "https://community.example.test:8443/s/", true, {}, "community.example.test:8443"},
        {"a path", "https://community.example.test/group/s/", true, {}, "community.example.test/group"},
        {"an IDN host in its ASCII form", "https://xn--bcher-kva.example.test/s/", true, {},
         "xn--bcher-kva.example.test"},
        {"given login host with a port and a path", "https://community.example.test/s/", true,
         "login.example.test:8443/portal", "login.example.test:8443/portal"},
        // Only an address makes a site: user info would reach every file and
        // log the site is written to, and a query or fragment gives a login
        // host that cannot sign in.
        {"user and password", "https://user:secret@community.example.test/s/", true, {}, std::nullopt},
        {"password only", "https://:secret@community.example.test/s/", true, {}, std::nullopt},
        {"user name only", "https://user@community.example.test/s/", true, {}, std::nullopt},
        {"empty user info", "https://@community.example.test/", false, {}, std::nullopt},
        {"user info that does not decode", "https://%FF@community.example.test/s/", true, {}, std::nullopt},
        {"/s/ in the query", "https://community.example.test/ok?from=/s/", true, {}, std::nullopt},
        {"/s/ in the fragment", "https://community.example.test/ok#/s/", true, {}, std::nullopt},
        {"an empty query", "https://community.example.test/?", false, {}, std::nullopt},
        {"an empty fragment", "https://community.example.test/#", false, {}, std::nullopt},
        {"no host", "https:/s/", true, {}, std::nullopt},
        {"given login host with user info", "https://community.example.test/s/", true, "user:secret@login.example.test",
         std::nullopt},
        {"given login URL with user info", "https://community.example.test/s/", true,
         "https://user:secret@login.example.test/", std::nullopt},
        {"given login host with a query", "https://community.example.test/s/", true, "login.example.test/?next=/s/",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = make(c.startPage, c.slashS, c.loginHost, "Label", true);
        const auto loginHost = model ? std::optional(model->loginHost.get().absoluteString()) : std::nullopt;
        EXPECT_EQ(loginHost, c.expectedLoginHost);
        if (!model || !c.expectedLoginHost) continue;
        EXPECT_EQ(model->unauthenticatedStartPage.get().absoluteString(), c.startPage);
        EXPECT_EQ(model->label.get(), "Label");
        EXPECT_EQ(model->isSlashSCommunity.get(), c.slashS);
        EXPECT_TRUE(model->isPlexaCommunity.get());
    }
    EXPECT_TRUE(apptest::appLogLines().empty());
}

// Addresses typed or scanned into the first-launch form, hostile ones among
// them. For each the form accepts, the host the sign-in goes to (the
// authorization URL built from the stored login host, as the SDK builds it)
// and the origin the community's pages are recognised by are the host and
// port the field shows.
TEST_F(CommunityConfigModelTest, EveryAcceptedAddressSignsInToTheHostTheFieldShows) {
    const char* inputs[] = {
        "https://community.example.test/s/",
        "HTTPS://COMMUNITY.EXAMPLE.TEST/s/",
        "https://community.example.test./s/",
        "https://community.example.test:/s/",
        "https://community.example.test:443/s/",
        "https://community.example.test:0443/s/",
        "https://community.example.test:65535/s/",
        "https://community.example.test:8443x/s/",
        "https://community%2Eexample.test/s/",
        "https://community.example.test%2F.evil.example.test/s/",
        "https://community.example.test%40evil.example.test/s/",
        "https://community.example.test%3A443@evil.example.test/s/",
        "https://xn--cmmunity-x2a.example.test/s/",
        "https://c\xC3\xB6mmunity.example.test/s/",
        "https://community.example.test\\@evil.example.test/s/",
        "https://community.example.test\\.evil.example.test/s/",
        "https://evil.example.test\\community.example.test/s/",
        "https://[::1]/s/",
        "https://[::ffff:127.0.0.1]/s/",
        "https://[v1.x]/s/",
        "https://127.0.0.1/s/",
        "https://0x7f.1/s/",
        "https://community.example.test//evil.example.test/s/",
        "https://community.example.test/s//evil.example.test/s/",
        "https://community.example.test/%2F%2Fevil.example.test/s/",
        "https://community.example.test/..//evil.example.test/s/",
        "https://community.example.test/./s/",
        "https://community.example.test/a://evil.example.test/s/",
        "https://community.example.test/@evil.example.test/s/",
        "https://community.example.test@evil.example.test/s/",
        "https://a@b@community.example.test/s/",
        "https://community.example.test\t/s/",
        "https://community.example.test/s/\t",
        "https://comm\tunity.example.test/s/",
        "https://comm\nunity.example.test/s/",
        "https://community.example.test\r\n/s/",
        "https://community.example.test%09/s/",
        "https://community.example.test%00.evil.example.test/s/",
        " https://community.example.test/s/ ",
        "\xC2\xA0https://community.example.test/s/",
        "https://community.example.test/s/\xE2\x80\x8B",
        "https:community.example.test/s/",
        "https:/community.example.test/s/",
        "https:///community.example.test/s/",
        "//community.example.test/s/",
        "community.example.test/s/",
        "community.example.test:8443/s/",
        "evil.example.test:@community.example.test/s/",
        "https://https://evil.example.test/s/",
        "https://https:443//evil.example.test/s/",
        "https://http:443//evil.example.test/s/",
        "https://community.example.test:443//evil.example.test/s/",
        "https://community.example.test/s/%2e%2e/%2e%2e/s/",
        "https://community.example.test/x/s/?",
        "https://community.example.test/x/s/#",
        "https://community.example.test/x;evil.example.test/s/",
        "https://community.example.test/x%3F/s/",
        "https://community.example.test/x%23/s/",
        "https://community.example.test/x%3A%2F%2Fevil.example.test/s/",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(std::string("input: ") + input);
        const auto field = validatedURL(input);
        if (!field) continue;
        for (const bool slashS : {true, false}) {
            const auto model = CommunityConfigModel::create(std::nullopt, *field, std::nullopt, slashS, false);
            if (!model) continue;
            const auto shown = field->host();
            const auto loginHost = model->loginHost.get().absoluteString();
            const auto signIn = platform::veltrane::VQOAuthClient::authorizationUrl(loginHost, "client", "app://done",
                                                                                    "challenge", "state", {});
            ASSERT_TRUE(shown);
            ASSERT_TRUE(signIn && signIn->host()) << "no sign-in URL from login host " << loginHost;
            EXPECT_EQ(platform::lowercased(*signIn->host()), platform::lowercased(*shown)) << "login host " << loginHost;
            EXPECT_EQ(signIn->port(), field->port()) << "login host " << loginHost;
            EXPECT_TRUE(isCommunityOrigin(*field, loginHost))
                << "the start page is not the community's own origin for login host " << loginHost;
        }
    }
}


TEST_F(CommunityConfigModelTest, JSONRoundTrip) {
    const auto model = make("https://community.example.test/s/", true, std::nullopt, "Main", true);
    ASSERT_NE(model, nullptr);
    const auto json = model->encode();
    EXPECT_EQ(json, (Json{{"loginHost", "community.example.test"},
                          {"unauthenticatedStartPage", "https://community.example.test/s/"},
                          {"label", "Main"},
                          {"isSlashSCommunity", true},
                          {"isPlexaCommunity", true}}));
    const auto decoded = CommunityConfigModel::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(**decoded, *model);
    EXPECT_EQ((*decoded)->label.get(), "Main");

    const auto unlabelled = make("https://community.example.test/", false);
    ASSERT_NE(unlabelled, nullptr);
    EXPECT_FALSE(unlabelled->encode().contains("label"));
}

TEST_F(CommunityConfigModelTest, DecodingDefaultsAndFailures) {
    const auto minimal = CommunityConfigModel::decode(
        Json{{"loginHost", "h.example.test"}, {"unauthenticatedStartPage", "https://h.example.test/"}});
    ASSERT_TRUE(minimal);
    EXPECT_TRUE((*minimal)->isSlashSCommunity.get());
    EXPECT_FALSE((*minimal)->isPlexaCommunity.get());
    EXPECT_EQ((*minimal)->label.get(), std::nullopt);

    // Sites stored before addresses were checked read as they were written.
    const auto stored = CommunityConfigModel::decode(Json{{"loginHost", "user:secret@h.example.test"},
                                                          {"unauthenticatedStartPage", "https://user:secret@h.example.test/s/"}});
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->loginHost.get().absoluteString(), "user:secret@h.example.test");
    EXPECT_EQ((*stored)->unauthenticatedStartPage.get().absoluteString(), "https://user:secret@h.example.test/s/");

    const Json good{{"loginHost", "h"}, {"unauthenticatedStartPage", "https://h/"}};
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
    };
    const Case failures[] = {
        {"no login host", [](Json& j) { j.erase("loginHost"); }},
        {"no start page", [](Json& j) { j.erase("unauthenticatedStartPage"); }},
        {"login host that is no URL", [](Json& j) { j["loginHost"] = "has space"; }},
        {"start page that is no URL", [](Json& j) { j["unauthenticatedStartPage"] = "https://h/%zz"; }},
        {"login host that is no string", [](Json& j) { j["loginHost"] = 1; }},
        {"flag that is no Boolean", [](Json& j) { j["isSlashSCommunity"] = "true"; }},
        {"label that is no string", [](Json& j) { j["label"] = 3; }},
        {"not an object", [](Json& j) { j = Json::array(); }},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        auto json = good;
        c.spoil(json);
        const auto decoded = CommunityConfigModel::decode(json);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, platform::kCocoaErrorDomain);
    }
}

TEST_F(CommunityConfigModelTest, IdentityIgnoresTheLabel) {
    const auto a = make("https://community.example.test/s/", true, std::nullopt, "One");
    const auto b = make("https://community.example.test/s/", true, std::nullopt, "Two");
    const auto otherFlag = make("https://community.example.test/s/", true, std::nullopt, "One", true);
    const auto otherHost = make("https://community.example.test/s/", true, "login.example.test", "One");
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hashValue(), b->hashValue());
    EXPECT_FALSE(*a == *otherFlag);
    EXPECT_FALSE(*a == *otherHost);
    // No normalisation: a trailing slash makes another site.
    EXPECT_FALSE(*make("https://community.example.test/", false, "h") == *make("https://community.example.test/", false, "h/"));
}

TEST_F(CommunityConfigModelTest, UpdateTakesTheWholeSiteFlagsIncluded) {
    const auto model = make("https://community.example.test/s/", true, std::nullopt, "Old", false);
    const auto other = make("https://other.example.test/", false, std::nullopt, std::nullopt, true);
    int changes = 0;
    model->objectWillChange().subscribe([&changes] { ++changes; });

    model->update(*other);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(model->loginHost.get(), other->loginHost.get());
    EXPECT_EQ(model->unauthenticatedStartPage.get(), other->unauthenticatedStartPage.get());
    EXPECT_EQ(model->label.get(), std::nullopt);
    EXPECT_FALSE(model->isSlashSCommunity.get());
    EXPECT_TRUE(model->isPlexaCommunity.get());
    EXPECT_TRUE(*model == *other);
}

// A picker's selection changes in memory as rows are tapped: the push
// provisioning entry a label names is stored only with a site that is kept.
TEST_F(CommunityConfigModelTest, UpdateStoresNothingAndAStoredLabelledSiteSelectsItsPushProvisioningEntry) {
    const auto model = make("https://community.example.test/s/", true);
    const auto sandbox = make("https://sandbox.example.test/s/", true, std::nullopt, "sandbox community");
    ASSERT_EQ(ZentariProvisionSelectionStore().selection()->name, "production");
    model->update(*sandbox);
    EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "production");

    ASSERT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(model));
    EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "Sandbox Community");
    // Without a label, or with one no entry has, the selection stays.
    ASSERT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(make("https://third.example.test/s/", true)));
    ASSERT_TRUE(CommunityConfigFilePersistentStore().updateConfigFiles(
        make("https://fourth.example.test/s/", true, std::nullopt, "no such entry")));
    EXPECT_EQ(ZentariProvisionSelectionStore().selection()->name, "Sandbox Community");
}

TEST_F(CommunityConfigModelTest, WritesAnnounceThemselvesBeforeTheChange) {
    const auto model = make("https://community.example.test/s/", true);
    std::vector<std::string> seen;
    model->objectWillChange().subscribe([&] { seen.push_back(model->label.get().value_or("<none>")); });
    model->label = "New";
    model->isPlexaCommunity = true;
    EXPECT_THAT(seen, ::testing::ElementsAre("<none>", "New"));
}

} // namespace
