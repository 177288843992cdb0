/*
 * Tests the OAuth client against the local community server's routes. Each test sends one request,
 * catches the completion in a local guarded by an atomic or a mutex, and polls with waitUntil
 * until it arrives. The tests check three things. A refused authorization keeps the server's error
 * text decoded exactly once. A token-bearing identity request treats a redirect as a failure and
 * never follows it, whether or not the client still exists. Token answers are read only up to
 * kMaximumAnswerBytes.
 */
#include "tests/Platform/SDKs/VeltraneAccountFixture.hpp"

#include "Platform/SDKs/Veltrane/VQOAuthClient.hpp"
#include "Platform/SDKs/Veltrane/VQOAuthError.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace platform;
using namespace platform::veltrane;
using namespace veltranetest;

namespace {

using VQOAuthClientTest = AccountFixture;

TEST_F(VQOAuthClientTest, ARefusedCodeRequestKeepsTheServersTextDecodedOnce) {
    // The authorize endpoint refuses with an escaped "%" in its description.
    server.addRoute("GET", "(.*)/vapi/oauth2/authorize", [](const httplib::Request&, httplib::Response& res,
                                                            const std::smatch&) {
        // The 302 carries the refusal in the redirect's query, as an authorize endpoint does, so
        // the client must parse the Location rather than a body.
        res.status = 302;
        // "%2541" decodes once to "%41" and twice to "A", so the expected "a%41" proves exactly
        // one decoding pass.
        res.set_header("Location", "spapp://done?error=access_denied&error_description=a%2541&state=s");
    });
    std::optional<std::expected<Url, Error>> answer;
    std::atomic<bool> answered{false};
    auto client = VQOAuthClient::create();
    client->requestCode(kHost, "token", "sp-app", "spapp://done", VQOAuthClient::Pkce::make().challenge, "s", {},
                        [&](std::expected<Url, Error> redirect) {
                            answer = std::move(redirect);
                            answered = true;
                        });
    // waitUntil is false on timeout, and ASSERT stops here so the optional is never dereferenced
    // empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load(); }));
    ASSERT_FALSE(answer->has_value());
    const auto& error = answer->error();
    EXPECT_EQ(error.domain, kVQOAuthErrorDomain);
    EXPECT_EQ(error.code, VQOAuthErrorCode::accessDenied);
    EXPECT_EQ(error.userInfo.value("error_description", Json()), "a%41");
}

TEST_F(VQOAuthClientTest, ARequestWithATokenNeverFollowsARedirectEvenWhenTheClientIsGone) {
    // The identity URL redirects to another origin (the same server under
    // another name); the answer is held until the test has decided whether the
    // client lives on.
    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    const std::string elsewhere = "https://localhost:" + std::to_string(server.port()) + "/s/";
    server.addRoute("GET", "/vapi/identity/moved", [&](const httplib::Request&, httplib::Response& res, const std::smatch&) {
        std::unique_lock lock(mutex);
        // The handler blocks until the test releases it, or for at most 10 seconds, so the answer
        // arrives only after the client has or hasn't been reset.
        released.wait_for(lock, std::chrono::seconds(10), [&] { return isReleased; });
        res.status = 302;
        res.set_header("Location", elsewhere);
    });

    // The first pass keeps the client alive and the second destroys it while the request is in
    // flight. In both, the completion must still run once with an error.
    for (bool clientGoesFirst : {false, true}) {
        SCOPED_TRACE(clientGoesFirst ? "client gone before the answer" : "client alive");
        // Requests are recorded across passes, so clearing them lets each pass count from zero.
        server.clearRequests();
        {
            std::lock_guard lock(mutex);
            // The flag is reset under the mutex, so the handler of this pass blocks again.
            isReleased = false;
        }
        std::mutex resultMutex;
        std::optional<std::expected<VQIdData, Error>> result;
        auto client = VQOAuthClient::create();
        client->fetchIdentity(url(std::string("https://") + kHost + "/vapi/identity/moved"), "secret-token",
                              [&](std::expected<VQIdData, Error> answer) {
                                  std::lock_guard lock(resultMutex);
                                  result = std::move(answer);
                              });
        // This waits until the server holds the request, so the reset below happens mid-request
        // and not before sending.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
        if (clientGoesFirst) client.reset();
        {
            std::lock_guard lock(mutex);
            isReleased = true;
        }
        released.notify_all();

        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(resultMutex);
            return result.has_value();
        }));
        std::lock_guard lock(resultMutex);
        // A 302 has to arrive as an error, not as decoded identity data.
        EXPECT_FALSE(*result) << "a redirect counted as identity data";
        // One recorded request means the redirect target "/s/" was never fetched.
        EXPECT_EQ(server.requestCount(), 1u) << "the redirect was followed";
    }
}

// The service's answers are small JSON (a token answer is under 2 KiB): one
// longer than the client reads fails as the session fails it, and nothing of
// it is decoded; one of the bound's length is read.
TEST_F(VQOAuthClientTest, AnAnswerLongerThanTheClientReadsFails) {
    std::atomic<std::size_t> answerBytes{0};
    server.addRoute("POST", "(.*)/vapi/oauth2/token", [&](const httplib::Request&, httplib::Response& res,
                                                          const std::smatch&) {
        const std::string frame = R"({"access_token":"a","padding":""})";
        // The padding length is answerBytes minus the frame with empty padding, so the dumped body
        // is exactly answerBytes long. For example, a bound of 2048 minus the frame's size gives
        // the number of 'x's.
        auto body = Json{{"access_token", "a"}, {"padding", std::string(answerBytes - frame.size(), 'x')}}.dump();
        res.set_content(body, "application/json");
    });
    struct Case {
        const char* name;
        std::uint64_t bytes;
        bool read;
    };
    // The two cases sit on either side of the bound: exactly kMaximumAnswerBytes must be read, and
    // one more byte must fail.
    const Case cases[] = {
        {"at the bound", VQOAuthClient::kMaximumAnswerBytes, true},
        {"one byte past it", VQOAuthClient::kMaximumAnswerBytes + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerBytes = c.bytes;
        std::mutex mutex;
        std::optional<std::expected<Json, Error>> answer;
        auto client = VQOAuthClient::create();
        client->refresh(kHost, "client", "refresh-token", {}, [&](std::expected<Json, Error> result) {
            std::lock_guard lock(mutex);
            answer = std::move(result);
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        }));
        std::lock_guard lock(mutex);
        if (c.read) {
            ASSERT_TRUE(*answer) << answer->error().localizedDescription();
            EXPECT_EQ((**answer)["access_token"], "a");
        } else {
            ASSERT_FALSE(*answer);
            // The overlong answer fails with the URL error domain, as a session-level length
            // failure, and not as a token-decoding error.
            EXPECT_EQ(answer->error().domain, kURLErrorDomain);
            EXPECT_EQ(answer->error().code, URLError::dataLengthExceedsMaximum);
        }
    }
}

} // namespace
