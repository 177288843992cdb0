/*
 * Tests the lookup of the app's store listing: building the lookup and store-page addresses,
 * decoding the store's JSON answer, and the network service that turns each transfer into one
 * result. The lookup address needs a bundle identifier and an upper-case alpha-3 storefront code
 * that the packaged country table maps to alpha-2. Answers are decoded by
 * AppUpdateNetworking::decodeITunes. The service runs in two setups: over CannedNetwork, which
 * answers inside send, and end to end against a loopback HTTPS server that plays the lookup host.
 * Each failure is expected as one NetworkError value delivered through the callback.
 */
#include "VellicorApp/Shell/AppUpdateLookup.hpp"
#include "VellicorApp/Shell/Assembly/AppUpdateNetworkService.hpp"

#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"

#include "Platform/Foundation/Reachability.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

using namespace vellicor;

namespace {

// One store result with each field the decoder reads, plus an artistName that kAppInfo shows is
// dropped.
constexpr const char* kApp =
    R"({"trackViewUrl":"https://apps.apple.com/us/app/vellicor/id42","trackId":42,"minimumOsVersion":"15.0",)"
    R"("currentVersionReleaseDate":"2024-03-10T08:30:00Z","version":"2.3.1","artistName":"ignored"})";

// What kApp decodes to: listing URL, track id, minimum OS, the release date as a timestamp, and
// version.
const ITunesAPI::AppInfo kAppInfo{"https://apps.apple.com/us/app/vellicor/id42", 42, "15.0", 1710059400, "2.3.1"};

// Wraps raw entries in the lookup's envelope. resultCount stays 1 even when two entries are
// passed.
std::string resultsOf(const std::string& entries) { return R"({"resultCount":1,"results":[)" + entries + "]}"; }

TEST(AppUpdateLookup, TheLookupAddressFollowsTheStorefrontCountry) {
    apptest::installContext();
    struct Case {
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> country;
        std::optional<std::string> expected;
    };
    // Only an upper-case three-letter code found in the table yields an address, and no storefront
    // falls back to US. The bundle identifier is percent-encoded, so its own & and = cannot add a
    // second country parameter.
    const Case cases[] = {
        {"no storefront asks for USA", "com.vellicor.app", std::nullopt,
         "https://itunes.apple.com/lookup?bundleId=com.vellicor.app&country=US"},
        {"German storefront", "com.vellicor.app", "DEU",
         "https://itunes.apple.com/lookup?bundleId=com.vellicor.app&country=DE"},
        {"Åland", "com.vellicor.app", "ALA", "https://itunes.apple.com/lookup?bundleId=com.vellicor.app&country=AX"},
        {"lower case is no code", "com.vellicor.app", "deu", std::nullopt},
        {"unknown country", "com.vellicor.app", "XYZ", std::nullopt},
        {"alpha-2 is no alpha-3 code", "com.vellicor.app", "DE", std::nullopt},
        {"empty country", "com.vellicor.app", "", std::nullopt},
        {"no bundle identifier", std::nullopt, "USA", std::nullopt},
        {"bundle identifier is encoded", "a b&country=FR", "USA",
         "https://itunes.apple.com/lookup?bundleId=a%20b%26country%3DFR&country=US"},
    };
    for (const auto& c : cases) {
        const auto url = AppUpdate::Endpoint::iTunesURL(c.bundleID, c.country);
        // A missing address is compared as nullopt, so both outcomes fit the one expected column.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected) << c.name;
    }
}

TEST(AppUpdateLookup, TheBundleIdentifierDefaultsToTheContextsBundle) {
    apptest::installContext();
    // Given only a country, the bundle identifier comes from the installed context. Once
    // CFBundleIdentifier is erased, there is no identifier and no address.
    const auto url = AppUpdate::Endpoint::iTunesURL(std::optional<std::string>("GBR"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://itunes.apple.com/lookup?bundleId=com.vellicor.app&country=GB");

    apptest::installContext([](platform::Json& info) { info.erase("CFBundleIdentifier"); });
    EXPECT_EQ(AppUpdate::Endpoint::iTunesURL(std::nullopt), std::nullopt);
}

TEST(AppUpdateLookup, WithoutTheCountryTableThereIsNoLookupAddress) {
    // The test works on a copy of the package, so deleting the country table touches only this
    // context. Without the table even a valid code gives no address.
    const auto package = apptest::copyPackage();
    std::filesystem::remove(package / "isoCountryCodes.json");
    apptest::installContext(package);
    EXPECT_EQ(AppUpdate::Endpoint::iTunesURL("com.vellicor.app", "USA"), std::nullopt);
}

TEST(AppUpdateLookup, TheStorePageAddressCarriesTheTrackID) {
    // The track id goes into the path unchanged, including a value past 32 bits and zero.
    const struct {
        std::int64_t trackID;
        const char* expected;
    } rows[] = {{42, "itms-apps://apps.apple.com/app/id42"},
                {1234567890123, "itms-apps://apps.apple.com/app/id1234567890123"},
                {0, "itms-apps://apps.apple.com/app/id0"}};
    for (const auto& row : rows) {
        const auto url = AppUpdate::Endpoint::appStoreURL(row.trackID);
        ASSERT_TRUE(url) << row.trackID;
        EXPECT_EQ(url->absoluteString(), row.expected);
        EXPECT_EQ(url->path(), "/app/id" + std::to_string(row.trackID));
    }
}

// Decoding returns only the first result, but every result must decode. A later entry missing
// minimumOsVersion, or with fractional seconds, fails the whole answer. So do a track id as text
// or with a fraction, and any body that isn't the expected envelope.
TEST(AppUpdateLookup, DecodesWholeAnswersOnly) {
    const std::string second =
        R"({"trackViewUrl":"https://other","trackId":7,"minimumOsVersion":"16.0",)"
        R"("currentVersionReleaseDate":"2024-01-01T00:00:00Z","version":"9.0"})";
    const std::string withoutMinimumOs =
        R"({"trackViewUrl":"https://other","trackId":7,"currentVersionReleaseDate":"2024-01-01T00:00:00Z","version":"9.0"})";
    const std::string fractionalDate =
        R"({"trackViewUrl":"https://other","trackId":7,"minimumOsVersion":"16.0",)"
        R"("currentVersionReleaseDate":"2024-01-01T00:00:00.5Z","version":"9.0"})";
    // Variants of kApp, each with one field spliced: the track id as a string or a fraction, and
    // the release time rewritten with an offset. 09:30+01:00 names the same instant as 08:30Z, so
    // it decodes to kAppInfo.
    std::string trackIdAsText = kApp;
    trackIdAsText.replace(trackIdAsText.find("42,"), 3, "\"42\",");
    std::string trackIdFraction = kApp;
    trackIdFraction.replace(trackIdFraction.find("42,"), 3, "42.5,");
    std::string offsetDate = kApp;
    offsetDate.replace(offsetDate.find("08:30:00Z"), 9, "09:30:00+01:00");

    struct Case {
        const char* name;
        std::string body;
        AppUpdateLookupResult expected;
    };
    // Every decode failure, whatever its cause, maps to noAppResults.
    const auto noApp = std::unexpected(AppUpdate::NetworkError::noAppResults);
    const Case cases[] = {
        {"one app", resultsOf(kApp), kAppInfo},
        {"only the first of several counts", resultsOf(kApp + ("," + second)), kAppInfo},
        {"release date with an offset", resultsOf(offsetDate), kAppInfo},
        {"a later result without minimumOsVersion", resultsOf(kApp + ("," + withoutMinimumOs)), noApp},
        {"a later result with fractional seconds", resultsOf(kApp + ("," + fractionalDate)), noApp},
        {"track id as text", resultsOf(trackIdAsText), noApp},
        {"track id with a fraction", resultsOf(trackIdFraction), noApp},
        {"no results", R"({"resultCount":0,"results":[]})", noApp},
        {"results not a list", R"({"results":{}})", noApp},
        {"no results key", R"({"resultCount":0})", noApp},
        {"not JSON", "<html>Not Found</html>", noApp},
        {"empty body", "", noApp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUpdateNetworking::decodeITunes(platform::dataFromString(c.body)), c.expected) << c.name;
    }
}

// A network that answers at once with what it was given.
class CannedNetwork : public NetworkProtocol {
public:
    CannedNetwork(std::optional<platform::Data> data, std::optional<platform::Error> error)
        : data_(std::move(data)), error_(std::move(error)) {}
    // Calls the completion before returning, with the canned body and error and no response, so
    // the service's callback has already run when getAppUpdateDetails returns. No task is handed
    // back.
    std::shared_ptr<platform::HttpDataTask> send(platform::HttpRequest request,
                                                 platform::HttpCompletion completion) override {
        ++sent;
        lastRequest = std::move(request);
        completion(data_, std::nullopt, error_);
        return nullptr;
    }
    int sent = 0;
    std::optional<platform::HttpRequest> lastRequest;

private:
    std::optional<platform::Data> data_;
    std::optional<platform::Error> error_;
};

TEST(AppUpdateNetworkService, TurnsEveryTransferOutcomeIntoOneAnswer) {
    const auto url = platform::Url::parse("https://itunes.apple.com/lookup?bundleId=a&country=US");
    struct Case {
        const char* name;
        std::optional<platform::Data> data;
        std::optional<platform::Error> error;
        AppUpdateLookupResult expected;
    };
    // A transport error wins over a body that would decode. No body and no error is noData, and a
    // body with no app is noAppResults.
    const Case cases[] = {
        {"an app", platform::dataFromString(resultsOf(kApp)), std::nullopt, kAppInfo},
        {"an error wins over a body", platform::dataFromString(resultsOf(kApp)),
         platform::Error("NSURLErrorDomain", -1001), std::unexpected(AppUpdate::NetworkError::general)},
        {"no body", std::nullopt, std::nullopt, std::unexpected(AppUpdate::NetworkError::noData)},
        {"no app", platform::dataFromString("{}"), std::nullopt,
         std::unexpected(AppUpdate::NetworkError::noAppResults)},
    };
    for (const auto& c : cases) {
        // A fresh network per case keeps sent and lastRequest from carrying over. Each case must
        // send one GET with a 60-second timeout and call back exactly once.
        const auto network = std::make_shared<CannedNetwork>(c.data, c.error);
        AppUpdateNetworkService service{HTTPClient(network)};
        int calls = 0;
        std::optional<AppUpdateLookupResult> answer;
        service.getAppUpdateDetails(url, [&](AppUpdateLookupResult result) {
            ++calls;
            answer = std::move(result);
        });
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(answer, c.expected) << c.name;
        ASSERT_TRUE(network->lastRequest) << c.name;
        EXPECT_EQ(network->lastRequest->httpMethod, "GET") << c.name;
        EXPECT_EQ(network->lastRequest->timeoutInterval, 60.0) << c.name;
    }

    const auto network = std::make_shared<CannedNetwork>(std::nullopt, std::nullopt);
    AppUpdateNetworkService service{HTTPClient(network)};
    std::optional<AppUpdateLookupResult> answer;
    // With no URL the service answers invalidUrl itself, and nothing reaches the network.
    service.getAppUpdateDetails(std::nullopt, [&](AppUpdateLookupResult result) { answer = std::move(result); });
    EXPECT_EQ(answer, std::unexpected(AppUpdate::NetworkError::invalidUrl)) << "answered at once";
    EXPECT_EQ(network->sent, 0);
}

// The store's lookup host played by the loopback server.
class AppUpdateLookupLoopbackTest : public ::testing::Test {
protected:
    // The handler runs on the server's thread, reading status and body and writing lastQuery, so
    // all three are touched only under mutex.
    AppUpdateLookupLoopbackTest() : server({AppUpdate::kLookupHost}) {
        apptest::installContext();
        server.server().Get("/lookup", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            lastQuery = {request.get_param_value("bundleId"), request.get_param_value("country")};
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.routeHost(AppUpdate::kLookupHost);
    }
    // The offline switch is static, so it is cleared whatever the test set.
    ~AppUpdateLookupLoopbackTest() override { platform::Reachability::setOffline(false); }

    // Builds the address for the country from the context's bundle, runs the real service and
    // waits for a callback that may arrive on another thread. If none comes, the wait's
    // expectation fails and general is returned.
    AppUpdateLookupResult lookUp(const std::optional<std::string>& country) {
        const auto service = AppUpdateNetworkService::create();
        std::mutex answerMutex;
        std::optional<AppUpdateLookupResult> answer;
        service->getAppUpdateDetails(AppUpdate::Endpoint::iTunesURL(country), [&](AppUpdateLookupResult result) {
            std::lock_guard lock(answerMutex);
            answer = std::move(result);
        });
        EXPECT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(answerMutex);
            return answer.has_value();
        }));
        std::lock_guard lock(answerMutex);
        return answer.value_or(std::unexpected(AppUpdate::NetworkError::general));
    }

    testsupport::LoopbackHttpsServer server;
    std::mutex mutex; // guards the fields below, shared with the handler
    int status = 200;
    std::string body = resultsOf(kApp);
    std::pair<std::string, std::string> lastQuery;
};

TEST_F(AppUpdateLookupLoopbackTest, AsksTheStoreForTheAppInTheStorefrontCountry) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        AppUpdateLookupResult expected;
    };
    // The HTTP status is not consulted: a 500 carrying a lookup answer still decodes, and the 404
    // page fails only as undecodable.
    const Case cases[] = {
        {"an app", 200, resultsOf(kApp), kAppInfo},
        {"an error status with a lookup answer counts", 500, resultsOf(kApp), kAppInfo},
        {"an error page", 404, "<html>Not Found</html>", std::unexpected(AppUpdate::NetworkError::noAppResults)},
        {"no app listed", 200, R"({"resultCount":0,"results":[]})",
         std::unexpected(AppUpdate::NetworkError::noAppResults)},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            status = c.status;
            body = c.body;
        }
        EXPECT_EQ(lookUp("DEU"), c.expected) << c.name;
        std::lock_guard lock(mutex);
        // Each request names the context's bundle and the storefront in alpha-2 form.
        EXPECT_EQ(lastQuery, std::make_pair(std::string("com.vellicor.app"), std::string("DE"))) << c.name;
    }
}

TEST_F(AppUpdateLookupLoopbackTest, FailuresBeforeOrDuringTheTransfer) {
    const auto before = server.requestCount();
    // A lower-case country gives no address, so the service fails at once and the server's count
    // is unchanged.
    EXPECT_EQ(lookUp("deu"), std::unexpected(AppUpdate::NetworkError::invalidUrl));
    EXPECT_EQ(server.requestCount(), before) << "nothing is sent without an address";

    // Offline, a well-formed address fails as a general transfer error.
    platform::Reachability::setOffline(true);
    EXPECT_EQ(lookUp(std::nullopt), std::unexpected(AppUpdate::NetworkError::general));
}

/// A lookup answer of exactly `bytes` bytes: the app, then a store
/// description that fills it.
std::string answerOfLength(std::size_t bytes) {
    // Adds an empty description, measures the framed answer, then fills the description with x's
    // to make up the difference. If the frame is 600 bytes and 620 are asked for, 20 x's go in.
    // bytes must be at least the frame's length.
    std::string app = kApp;
    app.insert(app.size() - 1, R"(,"description":"")");
    const auto frame = resultsOf(app);
    app.insert(app.size() - 2, std::string(bytes - frame.size(), 'x'));
    return resultsOf(app);
}

// A store answer is a few KB: the lookup reads one as long as the longest
// real answer and far more, and refuses one past its bound as a failed
// transfer, without decoding it.
TEST_F(AppUpdateLookupLoopbackTest, AnAnswerLongerThanTheLookupReadsFails) {
    struct Case {
        const char* name;
        std::size_t bytes;
        AppUpdateLookupResult expected;
    };
    // 20 KB and exactly kMaximumAnswerBytes both decode. One byte more fails as general, a
    // transfer error, not noAppResults.
    const Case cases[] = {
        {"a real answer's length", 20 * 1024, kAppInfo},
        {"at the bound", AppUpdateNetworkService::kMaximumAnswerBytes, kAppInfo},
        {"one byte past it", AppUpdateNetworkService::kMaximumAnswerBytes + 1,
         std::unexpected(AppUpdate::NetworkError::general)},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            body = answerOfLength(c.bytes);
            // The length is asserted so each case sits exactly where its name says.
            ASSERT_EQ(body.size(), c.bytes) << c.name;
        }
        EXPECT_EQ(lookUp("USA"), c.expected) << c.name;
    }
}

} // namespace
