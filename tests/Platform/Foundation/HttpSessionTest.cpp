/*
 * Runs HttpSession end to end against a loopback HTTPS server whose handlers the fixture registers
 * in SetUp, with community.example.test routed to it. Most tests go through perform(), which
 * attaches a completion that records into a shared Outcome and then waits for it.
 * expectDeliveredOnce() then settles the session with one more request and checks that the
 * completion ran exactly once, on the delegate queue and off the main thread. RecordingDelegate
 * logs and decides redirects, HeldAnswer pauses a server handler in the middle of a request, and
 * PlainHttpServer answers the plain-HTTP targets of redirects. Process-wide state (cookies, the
 * offline flag, host mappings, the CA file, mapped-hosts-only) is set per test and put back by
 * TearDown or by the test itself.
 */
#include "Platform/Foundation/HttpSession.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "tests/support/LoopbackHttpsServer.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::Data;
using platform::Error;
using platform::HttpCookie;
using platform::HttpCookieStorage;
using platform::HttpDataTask;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpSession;
using platform::HttpSessionConfiguration;
using platform::HttpSessionDelegate;
using platform::Url;
namespace URLError = platform::URLError;

namespace {

// Throws std::invalid_argument when the text does not parse, so a mistyped literal stops the test
// with an exception instead of dereferencing an empty optional.
Url makeUrl(std::string_view text) {
    auto url = Url::parse(text);
    if (!url) {
        throw std::invalid_argument("bad test URL");
    }
    return *url;
}

std::string text(const std::optional<Data>& data) { return data ? std::string(data->begin(), data->end()) : "<none>"; }

/// What a completion received, and where it ran.
struct Outcome {
    // Guards every field below. The completion writes them on the delegate queue while the test
    // thread reads them, so tests lock this before reading anything other than callCount().
    std::mutex mutex;
    // Incremented on each completion call, so expectDeliveredOnce can check that a task completed
    // exactly once rather than merely at least once.
    int calls = 0;
    std::optional<Data> data;
    std::optional<HttpResponse> response;
    std::optional<Error> error;
    // Both flags are sampled inside the completion, so they describe the thread the session
    // actually ran it on.
    bool onMainThread = false;
    bool onDelegateQueue = false;

    // Used as the polling predicate in waits. It takes the lock so it never races the completion's
    // write.
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

/// A completion that records into an Outcome.
platform::HttpCompletion recordInto(const std::shared_ptr<Outcome>& outcome,
                                    std::shared_ptr<platform::DispatchQueue> delegateQueue) {
    // Captures both shared_ptrs by value, so the Outcome and the queue outlive the caller's
    // references until the session runs the completion. TransferOutlivesTheSessionAndTheDelegate
    // depends on this.
    return [outcome, delegateQueue](std::optional<Data> data, std::optional<HttpResponse> response,
                                    std::optional<Error> error) {
        // Holding the lock across all the writes means a reader never sees a new call count paired
        // with the previous call's data.
        std::lock_guard lock(outcome->mutex);
        ++outcome->calls;
        outcome->data = std::move(data);
        outcome->response = std::move(response);
        outcome->error = std::move(error);
        outcome->onMainThread = platform::MainQueue::isMainThread();
        // Records whether the completion runs on the queue the test captured at send time. For a
        // session created with a delegate, that is the queue the delegate is called on.
        outcome->onDelegateQueue = delegateQueue->isCurrent();
    };
}

/// Decides redirects with a function and records each one it was asked about.
class RecordingDelegate : public HttpSessionDelegate {
public:
    // One entry per redirect the session asked about, capturing what the delegate was offered and
    // which thread offered it.
    struct Hop {
        int status = 0;
        std::string from;
        // Optional because response.value returns nothing when the redirect answer carried no
        // Location header.
        std::optional<std::string> location;
        // Left empty when the proposed request has no URL.
        std::string proposed;
        std::string proposedMethod;
        bool onDelegateQueue = false;
        bool onMainThread = false;
    };

    // By default the proposed request is followed unchanged. Tests replace this to refuse a
    // redirect (by returning nullopt) or to edit the request before it goes out.
    std::function<std::optional<HttpRequest>(const HttpResponse&, HttpRequest)> decide =
        [](const HttpResponse&, HttpRequest request) { return std::optional<HttpRequest>(std::move(request)); };

    // Logs the hop under mutex_ and releases the lock before calling decide and the completion
    // handler, so the session continues without this delegate's lock held.
    void willPerformHTTPRedirection(HttpSession& session, HttpDataTask&, const HttpResponse& response,
                                    HttpRequest newRequest,
                                    std::function<void(std::optional<HttpRequest>)> completionHandler) override {
        {
            std::lock_guard lock(mutex_);
            // The queue and thread checks are evaluated here, at the moment the session calls the
            // delegate, which is what the tests assert about redirect delivery.
            hops_.push_back({response.statusCode(), response.url().absoluteString(), response.value("location"),
                             newRequest.url ? newRequest.url->absoluteString() : "", newRequest.httpMethod,
                             session.delegateQueue()->isCurrent(), platform::MainQueue::isMainThread()});
        }
        // The handler receives whatever decide returns. nullopt makes the session hand the 3xx
        // answer itself to the task's completion.
        completionHandler(decide(response, std::move(newRequest)));
    }

    // Returns a copy taken under the lock, so the test can inspect it while the network thread may
    // still be appending.
    std::vector<Hop> hops() {
        std::lock_guard lock(mutex_);
        return hops_;
    }

private:
    // Needed because the session calls the delegate on its own queue while the test thread reads
    // hops().
    std::mutex mutex_;
    std::vector<Hop> hops_;
};

/// An answer held back by its handler until the test releases it, again for
/// each request: the test waits for the request to arrive, acts meanwhile,
/// then lets the answer go. One guard for both sides.
class HeldAnswer {
public:
    /// Handler side: marks the request arrived and waits (at most ten
    /// seconds) for release().
    void arriveAndWait() {
        // Sets arrived_ and notifies before waiting, so waitUntilArrived wakes as soon as the
        // handler runs.
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        // Uses a predicate, so a release() issued before this wait begins is not lost. The
        // ten-second bound frees the server thread even if the test fails before releasing.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    /// Test side: holds the next request's answer.
    void hold() {
        std::lock_guard lock(mutex_);
        // Must run before the request is sent. Otherwise released_ still true from the previous
        // round would let the handler pass straight through without pausing.
        arrived_ = released_ = false;
    }
    /// Test side: whether the request arrived within ten seconds.
    bool waitUntilArrived() {
        std::unique_lock lock(mutex_);
        // Returns the predicate's value, which is false when ten seconds pass without arrival.
        // Callers ASSERT on it.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_; });
    }
    // Sets the flag under the lock and notifies after unlocking. TearDown also calls this, so a
    // handler still waiting is freed before the server is torn down.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

// Base for every path-only request in perform(). SetUp routes this host to the loopback server.
constexpr std::string_view kSessionHost = "https://community.example.test";

class HttpSessionTest : public ::testing::Test {
protected:
    // Registers every shared route before any test sends a request. Some tests add their own
    // routes to the same server afterwards.
    void SetUp() override {
        auto& http = server.server();
        // The route settle() and many tests use as a cheap request known to succeed.
        http.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Reply", "yes");
            res.set_header("X-Echo", req.get_header_value("X-Token"));
            // A mixed-case content type with a quoted charset. GetDeliversStatusHeadersAndBody
            // expects mimeType "text/plain" and encoding "utf-8" from it, so the session must
            // lowercase and unquote these values.
            res.set_content("hello", "Text/Plain; Charset=\"UTF-8\"");
        });
        http.Get("/file", [](const httplib::Request&, httplib::Response& res) {
            // Ten bytes, so HeadReadsNoBody can expect a Content-Length of 10 while no body bytes
            // arrive.
            res.set_content("0123456789", "application/octet-stream");
        });
        // Replies with method, Content-Type and body joined by single spaces. A GET with neither a
        // type nor a body therefore answers "GET  " with two spaces, which is what the redirect
        // cases expect when POST turns into GET.
        auto echoBody = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
        };
        http.Post("/upload", echoBody);
        http.Put("/upload", echoBody);
        http.Patch("/upload", echoBody);
        http.Delete("/upload", echoBody);
        http.Post("/final", echoBody);
        http.Get("/final", echoBody);
        // Blocks in waitForRelease until the test or TearDown releases it. This gives the timeout,
        // cancellation and offline tests a transfer that stays under way.
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            server.waitForRelease();
            res.set_content("late", "text/plain");
        });
        // Every status is answered with the same relative Location, so a redirect that is followed
        // always ends at /final on the same host.
        auto redirect = [](const httplib::Request& req, httplib::Response& res) {
            // /redirect/<status>: answers <status> with Location /final and a small body.
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "/final");
            res.set_content("moved", "text/plain");
        };
        // The GET and POST routes share one handler, so a POST can be redirected as well.
        http.Get(R"(/redirect/(\d+))", redirect);
        http.Post(R"(/redirect/(\d+))", redirect);
        // /hop/1 goes to /hop/2, then /hop/3, then /final?from=hops. That is three redirects and
        // four requests in all.
        http.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int hop = std::stoi(req.matches[1]);
            res.status = 302;
            res.set_header("Location", hop < 3 ? "/hop/" + std::to_string(hop + 1) : "/final?from=hops");
        });
        // Redirects to itself forever, so only the session's redirect limit ends the chain.
        http.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/loop");
        });
        http.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            // Secure is acceptable because every request to this host goes over HTTPS.
            res.set_header("Set-Cookie", "visit=1; Path=/; Secure");
            res.set_content("set", "text/plain");
        });
        http.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            // Echoes the Cookie header, or an empty body when none was sent. The cookie tests read
            // the jar's behavior from this reply.
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Sends this host name to the loopback server so requests to kSessionHost reach the
        // handlers above.
        server.routeHost("community.example.test");
        // The shared jar lives for the whole process, so each test starts it empty. TearDown
        // empties it again afterwards.
        HttpSession::removeAllCookies();
    }

    // Releases both kinds of waiting handler first, so no server thread is still blocked when the
    // server and held are destroyed.
    void TearDown() override {
        held.release();
        server.releaseWaiters();
        // Clears the offline flag in case a test stopped on a failed assertion before clearing it.
        platform::Reachability::setOffline(false);
        HttpSession::removeAllCookies();
    }

    /// Sends the request on the session and waits for its completion. The
    /// wait only catches a hang: a body at the default bound (32 MiB and
    /// more) takes seconds to stream under ThreadSanitizer.
    std::shared_ptr<Outcome> perform(const std::shared_ptr<HttpSession>& session, HttpRequest request) {
        auto outcome = std::make_shared<Outcome>();
        // send both creates and starts the task. The recorded queue is the session's delegate
        // queue, which the delivery checks compare against.
        session->send(std::move(request), recordInto(outcome, session->delegateQueue()));
        // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT. On a
        // timeout the caller still gets the outcome, and its own checks then fail.
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome->callCount() > 0; }, 120.0));
        return outcome;
    }

    std::shared_ptr<Outcome> perform(const std::shared_ptr<HttpSession>& session, std::string_view path) {
        return perform(session, HttpRequest(makeUrl(std::string(kSessionHost) + std::string(path))));
    }

    /// Runs one more request through the session, so that anything the network
    /// thread or the delegate queue still had for earlier tasks has been delivered.
    void settle(const std::shared_ptr<HttpSession>& session) {
        auto outcome = perform(session, "/ok");
        // ASSERTs so that, if the settling request fails, expectDeliveredOnce stops before judging
        // the earlier outcome.
        ASSERT_EQ(outcome->callCount(), 1);
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    }

    /// The completion ran once, off the main thread, on the session's delegate queue.
    void expectDeliveredOnce(const std::shared_ptr<HttpSession>& session, const std::shared_ptr<Outcome>& outcome) {
        // Settles first, so any duplicate or late call of the completion has been counted before
        // calls is checked.
        settle(session);
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->onMainThread);
        EXPECT_TRUE(outcome->onDelegateQueue);
    }

    // Made before the server, whose threads its handlers run on, and gone
    // after it: a handler reaches it through a plain pointer, never through
    // state the test makes once the server runs.
    HeldAnswer held;
    // Its constructor starts the server threads. Declared after held, it is destroyed before held,
    // so no handler can run after held is gone.
    testsupport::LoopbackHttpsServer server;
};

// Checks the fields of a successful GET: status, body, URL with query, case-insensitive header
// lookup, parsed content type and Content-Length.
TEST_F(HttpSessionTest, GetDeliversStatusHeadersAndBody) {
    auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration());
    HttpRequest request(makeUrl("https://community.example.test/echo?q=1"));
    // setValue takes the value first and the field name second. The lowercase name still reaches
    // the handler's lookup of "X-Token", as the X-Echo check shows.
    request.setValue("abc", "x-token");

    auto outcome = perform(session, request);

    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    ASSERT_TRUE(outcome->response);
    const auto& response = *outcome->response;
    EXPECT_EQ(response.statusCode(), 200);
    EXPECT_EQ(text(outcome->data), "hello");
    EXPECT_EQ(response.url().absoluteString(), "https://community.example.test/echo?q=1");
    EXPECT_EQ(response.value("x-reply"), "yes");
    EXPECT_EQ(response.value("X-ECHO"), "abc");
    EXPECT_EQ(response.mimeType(), "text/plain");
    EXPECT_EQ(response.textEncodingName(), "utf-8");
    // Five is the length of "hello", taken from the Content-Length the server sent.
    EXPECT_EQ(response.expectedContentLength(), 5);
    expectDeliveredOnce(session, outcome);
}

// A body read into memory is bounded: one longer than the session allows, by
// its Content-Length or as it arrives, fails the task, and nothing of it is
// handed over; one of exactly that length arrives whole.
TEST_F(HttpSessionTest, BodiesLongerThanTheSessionTakesFailWithDataLengthExceedsMaximum) {
    // The configuration's default bound. The last two cases exceed it by a single byte.
    constexpr std::uint64_t kDefaultBound = HttpSessionConfiguration::kDefaultMaximumBodyBytes;
    constexpr std::uint64_t kSmallBound = 1024;
    auto& http = server.server();
    // set_content announces the full length up front, so the session can refuse the body from
    // Content-Length alone.
    http.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    // Chunked, with no Content-Length, so the session can only enforce the bound by counting bytes
    // as they arrive.
    http.Get(R"(/streamed/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const auto total = std::stoul(req.matches[1]);
        res.set_chunked_content_provider("application/octet-stream",
                                         [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                                             if (sent >= total) {
                                                 sink.done();
                                                 return true;
                                             }
                                             // Writes at most 64 KiB per call and calls done() on
                                             // the first call after everything is sent. For 1025
                                             // bytes that is one write of 1025 bytes, then done().
                                             const auto piece = std::min<std::size_t>(total - sent, 64 * 1024);
                                             const std::string bytes(piece, 'y');
                                             sent += piece;
                                             return sink.write(bytes.data(), bytes.size());
                                         });
    });
    // Builds a session whose only difference from the default is maximumBodyBytes.
    const auto session = [](std::uint64_t bound) {
        auto configuration = HttpSessionConfiguration::defaultConfiguration();
        configuration.maximumBodyBytes = bound;
        return HttpSession::create(std::move(configuration));
    };
    const auto defaultSession = HttpSession::create(HttpSessionConfiguration::defaultConfiguration());
    const auto smallSession = session(kSmallBound);
    struct Case {
        const char* name;
        std::shared_ptr<HttpSession> session;
        std::string method;
        std::string path;
        // The exact size expected when the body is accepted. nullopt means the task must fail with
        // dataLengthExceedsMaximum.
        std::optional<std::uint64_t> arrives; // the body's length; none: refused
    };
    const Case cases[] = {
        {"announced at the bound", smallSession, "GET", "/sized/1024", kSmallBound},
        {"announced past the bound", smallSession, "GET", "/sized/1025", std::nullopt},
        {"streamed at the bound", smallSession, "GET", "/streamed/1024", kSmallBound},
        {"streamed past the bound", smallSession, "GET", "/streamed/1025", std::nullopt},
        {"a HEAD answer announcing more", smallSession, "HEAD", "/sized/4096", 0},
        {"announced past the default bound", defaultSession, "GET", "/sized/" + std::to_string(kDefaultBound + 1),
         std::nullopt},
        {"streamed past the default bound", defaultSession, "GET", "/streamed/" + std::to_string(kDefaultBound + 1),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request(makeUrl(std::string(kSessionHost) + c.path));
        request.httpMethod = c.method;
        // Goes through perform's 120-second wait, which the default-bound cases need because they
        // stream more than 32 MiB.
        const auto outcome = perform(c.session, request);
        // Locked once for all the checks on this case. The completion has already run, so the lock
        // only orders the reads.
        std::lock_guard lock(outcome->mutex);
        if (c.arrives) {
            ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
            ASSERT_TRUE(outcome->data);
            EXPECT_EQ(outcome->data->size(), *c.arrives);
        } else {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->code, platform::URLError::dataLengthExceedsMaximum);
            EXPECT_FALSE(outcome->data);
            // A refused body hands over no response either, not only no data.
            EXPECT_FALSE(outcome->response);
        }
    }
}

TEST_F(HttpSessionTest, HeadReadsNoBody) {
    auto session = HttpSession::ephemeral();
    // The second constructor argument is the request's timeout in seconds. IdleServerTimesOut uses
    // 0.3 and expects timedOut.
    HttpRequest request(makeUrl("https://community.example.test/file"), 3.0);
    request.httpMethod = "HEAD";

    auto outcome = perform(session, request);

    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    EXPECT_EQ(outcome->response->statusCode(), 200);
    // HEAD still hands over data, but empty, not nullopt.
    ASSERT_TRUE(outcome->data);
    EXPECT_TRUE(outcome->data->empty());
    EXPECT_EQ(outcome->response->expectedContentLength(), 10);
    // Confirms the method went out as HEAD, not as a GET whose body was dropped.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
}

TEST_F(HttpSessionTest, MethodsSendTheirBody) {
    auto session = HttpSession::ephemeral();
    // Each method is sent with a JSON body and an explicit Content-Type. The echo reply shows all
    // three arrived, for example "PUT application/json {"a":1}".
    for (std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        HttpRequest request(makeUrl("https://community.example.test/upload"));
        request.httpMethod = method;
        request.httpBody = platform::dataFromString(R"({"a":1})");
        request.setValue("application/json", "Content-Type");

        auto outcome = perform(session, request);

        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        EXPECT_EQ(text(outcome->data), method + R"( application/json {"a":1})");
    }
}

TEST_F(HttpSessionTest, RedirectsAreFollowedByDefault) {
    struct Case {
        const char* name;
        std::string method;
        int status;
        // Compared with the echo handler's reply. "GET  " means the follow-up request carried no
        // Content-Type and no body.
        std::string expectedAtFinal; // what /final saw: method, content type and body
    };
    const Case cases[] = {
        {"302 after GET", "GET", 302, "GET  "},
        {"301 after POST turns into GET", "POST", 301, "GET  "},
        {"302 after POST turns into GET", "POST", 302, "GET  "},
        {"303 after POST turns into GET", "POST", 303, "GET  "},
        {"307 after POST stays POST", "POST", 307, "POST text/plain data"},
        {"308 after POST stays POST", "POST", 308, "POST text/plain data"},
    };
    // The shared session follows redirects because no delegate decides otherwise.
    auto session = HttpSession::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request(makeUrl("https://community.example.test/redirect/" + std::to_string(c.status)));
        request.httpMethod = c.method;
        // Only POST cases get a body, so the cases show whether it is dropped (301, 302, 303) or
        // kept (307, 308) on the follow-up.
        if (c.method == "POST") {
            request.httpBody = platform::dataFromString("data");
            request.setValue("text/plain", "Content-Type");
        }

        auto outcome = perform(session, request);

        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        EXPECT_EQ(outcome->response->statusCode(), 200);
        // The response URL is the final one after the redirect, not the one requested.
        EXPECT_EQ(outcome->response->url().absoluteString(), "https://community.example.test/final");
        EXPECT_EQ(text(outcome->data), c.expectedAtFinal);
    }
}

TEST_F(HttpSessionTest, DelegateThatRefusesGetsTheRedirectResponse) {
    auto delegate = std::make_shared<RecordingDelegate>();
    // Refuses every redirect, so the session must deliver the 3xx answer itself.
    delegate->decide = [](const HttpResponse&, HttpRequest) { return std::nullopt; };
    auto session = HttpSession::create(HttpSessionConfiguration::ephemeralConfiguration(), delegate);
    HttpRequest request(makeUrl("https://community.example.test/redirect/301"), 3.0);
    // HEAD shows that the proposed follow-up keeps the method for a 301. The delegate sees "HEAD"
    // as the proposed method.
    request.httpMethod = "HEAD";

    auto outcome = perform(session, request);

    // A refused redirect is not an error. The completion gets the 301 answer with its Location
    // header and its original URL.
    EXPECT_FALSE(outcome->error);
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode(), 301);
    EXPECT_EQ(outcome->response->value("Location"), "/final");
    EXPECT_EQ(outcome->response->url().absoluteString(), "https://community.example.test/redirect/301");
    auto hops = delegate->hops();
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].status, 301);
    EXPECT_EQ(hops[0].proposed, "https://community.example.test/final");
    EXPECT_EQ(hops[0].proposedMethod, "HEAD");
    EXPECT_TRUE(hops[0].onDelegateQueue);
    EXPECT_FALSE(hops[0].onMainThread);
    // Only the 301 request reached the server, so refusing means the follow-up request is never
    // sent.
    EXPECT_EQ(server.requestCount(), 1u); // /final never asked for
    expectDeliveredOnce(session, outcome);
}

TEST_F(HttpSessionTest, RefusedRedirectHandsOverItsBody) {
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->decide = [](const HttpResponse&, HttpRequest) { return std::nullopt; };
    auto session = HttpSession::create(HttpSessionConfiguration::ephemeralConfiguration(), delegate);

    auto outcome = perform(session, "/redirect/302");

    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->response->statusCode(), 302);
    // The refused 302's own body ("moved") reaches the completion, not an empty one.
    EXPECT_EQ(text(outcome->data), "moved");
}

TEST_F(HttpSessionTest, DelegateSeesEachHopAndMayChangeTheRequest) {
    auto delegate = std::make_shared<RecordingDelegate>();
    // Adds a header to each proposed request. The change must carry over to the next hop.
    delegate->decide = [](const HttpResponse&, HttpRequest request) {
        request.setValue("from-delegate", "X-Token");
        return std::optional<HttpRequest>(std::move(request));
    };
    auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration(), delegate);

    auto outcome = perform(session, "/hop/1");

    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    EXPECT_EQ(outcome->response->url().absoluteString(), "https://community.example.test/final?from=hops");
    auto hops = delegate->hops();
    // Three hops for /hop/1, /hop/2 and /hop/3. The final answer is not a redirect, so the
    // delegate is not asked about it.
    ASSERT_EQ(hops.size(), 3u);
    const char* expected[][2] = {
        {"https://community.example.test/hop/1", "https://community.example.test/hop/2"},
        {"https://community.example.test/hop/2", "https://community.example.test/hop/3"},
        {"https://community.example.test/hop/3", "https://community.example.test/final?from=hops"},
    };
    for (std::size_t i = 0; i < hops.size(); ++i) {
        EXPECT_EQ(hops[i].status, 302);
        EXPECT_EQ(hops[i].from, expected[i][0]);
        EXPECT_EQ(hops[i].proposed, expected[i][1]);
        EXPECT_TRUE(hops[i].onDelegateQueue);
    }
    auto requests = server.requests();
    // Four requests: the three hops and /final. Only the last is checked for the delegate's
    // header.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back().path, "/final");
    auto token = requests.back().headers.find("x-token");
    ASSERT_NE(token, requests.back().headers.end());
    EXPECT_EQ(token->second, "from-delegate");
}

/// A plain-HTTP server on loopback that records the headers of each request to /landing.
class PlainHttpServer {
public:
    PlainHttpServer() {
        // The handler captures this, which is why the type cannot be copied or assigned.
        server_.Get("/landing", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            received_.push_back(req.headers);
            res.set_content("plain", "text/plain");
        });
        // Binding before the thread starts means port() is valid as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The socket listens from here on; stop() needs the accept loop running, so wait for it (bounded).
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        testsupport::waitUntil([this] { return server_.is_running(); });
    }
    // stop() ends the accept loop and join() waits for the serving thread, so no handler touches
    // received_ after destruction.
    ~PlainHttpServer() {
        server_.stop();
        thread_.join();
    }
    PlainHttpServer(const PlainHttpServer&) = delete;
    PlainHttpServer& operator=(const PlainHttpServer&) = delete;

    int port() const { return port_; }
    std::vector<httplib::Headers> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<httplib::Headers> received_;
};

/// Every value a header arrived with, joined with "; ".
std::string headerValues(const httplib::Headers& headers, const std::string& name) {
    std::string joined;
    auto [first, last] = headers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        joined += (joined.empty() ? "" : "; ") + it->second;
    }
    return joined;
}

// Redirects a request carrying Authorization, Proxy-Authorization, Cookie and a neutral header to
// five targets. Credentials may follow only to the same scheme, host and port, and only the
// neutral header always survives.
TEST_F(HttpSessionTest, CredentialsStayWithTheirOriginAcrossRedirects) {
    PlainHttpServer plain;
    const std::string plainTarget = "127.0.0.1:" + std::to_string(plain.port());
    // Sends plain-HTTP requests for this host on port 80 to PlainHttpServer, so the https-to-http
    // case lands somewhere that records its headers.
    HttpSession::setHostMapping("community.example.test:80", plainTarget);
    // Removes the mapping on scope exit, even when an ASSERT ends the test early.
    struct Unmap {
        ~Unmap() { HttpSession::removeHostMapping("community.example.test:80"); }
    } unmap;
    // Routes the other host to the same loopback server, so the "other host" case is served but
    // counts as a different origin.
    server.routeHost("other.example.test");
    // Redirects to the "to" query parameter, so every case goes through the same /bounce with only
    // the Location changed.
    server.server().Get("/bounce", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", req.get_param_value("to"));
    });
    server.server().Get("/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("landed", "text/plain");
    });
    // The jar's own cookie for the other host, which the jar still sends there.
    platform::HttpCookieProperties jarCookie;
    jarCookie.name = "jar";
    jarCookie.value = "other";
    jarCookie.domain = "other.example.test";
    jarCookie.path = "/";
    platform::HttpCookieStorage::shared()->setCookie(*platform::HttpCookie::create(jarCookie));

    // The server's real port. The "other port" case names it explicitly, and since the implied
    // port is 443 (the "written differently" case keeps credentials at :443), that is another
    // origin.
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string location;
        bool keepsCredentials;
        // What headerValues joined for Cookie at /landing. "" means neither the manual header nor
        // any jar cookie was sent.
        std::string cookieAtLanding; // every Cookie value that arrived
    };
    const Case cases[] = {
        {"same origin, relative", "/landing", true, "manual=1"},
        {"same origin, written differently", "HTTPS://Community.Example.TEST:443/landing", true, "manual=1"},
        {"other host", "https://other.example.test/landing", false, "jar=other"},
        {"other port", "https://community.example.test:" + port + "/landing", false, ""},
        {"https to http", "http://community.example.test/landing", false, ""},
    };
    // Runs every case without a delegate and then with one, so credential stripping does not
    // depend on the delegate's handling of the redirect.
    for (bool withDelegate : {false, true}) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration(),
                                           withDelegate ? delegate : nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withDelegate ? ", with a delegate" : ", without a delegate"));
            const bool toPlain = c.location.starts_with("http:");
            // Counts before the request on whichever server will record the landing, so the later
            // size checks cover only this case.
            const auto before = toPlain ? plain.received().size() : server.requestCount();
            HttpRequest request(makeUrl("https://community.example.test/bounce?to=" +
                                        platform::addingPercentEncoding(c.location, platform::UrlCharacterSet::alphanumerics)));
            request.setValue("Bearer secret-token", "Authorization");
            request.setValue("Basic cHJveHk6c2VjcmV0", "Proxy-Authorization");
            request.setValue("manual=1", "Cookie");
            request.setValue("kept", "X-Other");

            auto outcome = perform(session, request);

            ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
            ASSERT_EQ(outcome->response->statusCode(), 200);
            httplib::Headers landed;
            if (toPlain) {
                auto received = plain.received();
                // PlainHttpServer records only /landing, so one new entry is expected. The /bounce
                // request went to the HTTPS server.
                ASSERT_EQ(received.size(), before + 1);
                landed = received.back();
            } else {
                auto requests = server.requests();
                // Both /bounce and /landing hit the HTTPS server, so two new requests are
                // expected.
                ASSERT_EQ(requests.size(), before + 2);
                ASSERT_EQ(requests.back().path, "/landing");
                landed = requests.back().headers;
            }
            EXPECT_EQ(headerValues(landed, "X-Other"), "kept");
            EXPECT_EQ(headerValues(landed, "Authorization"), c.keepsCredentials ? "Bearer secret-token" : "");
            EXPECT_EQ(headerValues(landed, "Proxy-Authorization"), c.keepsCredentials ? "Basic cHJveHk6c2VjcmV0" : "");
            EXPECT_EQ(headerValues(landed, "Cookie"), c.cookieAtLanding);
        }
        // With a delegate, the session asks about each case's single redirect. Without one, the
        // unused delegate object records nothing.
        EXPECT_EQ(delegate->hops().size(), withDelegate ? std::size(cases) : 0u);
    }
}

TEST_F(HttpSessionTest, SessionCredentialsGoOnlyToTheTasksOrigin) {
    server.routeHost("other.example.test");
    server.server().Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "https://other.example.test/final");
    });
    auto configuration = HttpSessionConfiguration::ephemeralConfiguration();
    // Authorization set at session level must also be stripped when a redirect leaves the origin,
    // while X-Session, an ordinary header, follows.
    configuration.httpAdditionalHeaders.setValue("Bearer session-token", "Authorization");
    configuration.httpAdditionalHeaders.setValue("yes", "X-Session");
    auto session = HttpSession::create(configuration);

    auto outcome = perform(session, "/away");

    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    auto requests = server.requests();
    // /away and /final on other.example.test both reach the same loopback server, in that order.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(headerValues(requests[0].headers, "Authorization"), "Bearer session-token");
    EXPECT_EQ(headerValues(requests[1].headers, "Authorization"), "");
    EXPECT_EQ(headerValues(requests[1].headers, "X-Session"), "yes");
}

TEST_F(HttpSessionTest, RedirectLoopFailsWithTooManyRedirects) {
    auto session = HttpSession::ephemeral();

    auto outcome = perform(session, "/loop");

    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain, platform::kURLErrorDomain);
    EXPECT_EQ(outcome->error->code, URLError::httpTooManyRedirects);
    EXPECT_FALSE(outcome->response);
    EXPECT_FALSE(outcome->data);
    // Seventeen requests means the session followed 16 redirects of /loop and failed instead of
    // sending an 18th.
    EXPECT_EQ(server.requestCount(), 17u); // the first request and 16 redirects followed
}

TEST_F(HttpSessionTest, IdleServerTimesOut) {
    auto session = HttpSession::ephemeral();
    // A 0.3-second timeout against /slow, which only answers when TearDown releases it.
    HttpRequest request(makeUrl("https://community.example.test/slow"), 0.3);

    auto outcome = perform(session, request);

    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, URLError::timedOut);
    // The failing URL is also reported in userInfo under kErrorFailingURLStringKey.
    EXPECT_EQ(outcome->error->userInfo.value(std::string(platform::kErrorFailingURLStringKey), ""),
              "https://community.example.test/slow");
    expectDeliveredOnce(session, outcome);
}

TEST_F(HttpSessionTest, OfflineFailsAtOnceWithoutTouchingTheNetwork) {
    auto session = HttpSession::shared();
    // Set before sending, so the task fails without a connection and the server sees no request.
    platform::Reachability::setOffline(true);

    auto outcome = perform(session, "/ok");

    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, URLError::notConnectedToInternet);
    EXPECT_EQ(server.requestCount(), 0u);
    // Cleared before expectDeliveredOnce, whose settling /ok would otherwise fail as well.
    platform::Reachability::setOffline(false);
    expectDeliveredOnce(session, outcome);
}

TEST_F(HttpSessionTest, GoingOfflineEndsTransfersUnderWay) {
    auto session = HttpSession::shared();
    auto outcome = std::make_shared<Outcome>();
    session->send(HttpRequest(makeUrl("https://community.example.test/slow")),
                  recordInto(outcome, session->delegateQueue()));
    // Waits until /slow has reached the server, so going offline hits a transfer that is under way
    // rather than one not yet started.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));

    platform::Reachability::setOffline(true);

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->callCount() > 0; }));
    EXPECT_EQ(outcome->error->code, URLError::notConnectedToInternet);
    // Cleared again before settling, for the same reason as in the previous test.
    platform::Reachability::setOffline(false);
    expectDeliveredOnce(session, outcome);
}

TEST_F(HttpSessionTest, RequestsThatCannotBeSentFailWithTheirUrlError) {
    struct Case {
        const char* name;
        std::optional<std::string> url;
        std::string method;
        long code;
    };
    // Schemes other than http and https, relative URLs and a missing URL give unsupportedURL. An
    // https URL without a host, or a method containing a space, gives badURL.
    const Case cases[] = {
        {"ftp scheme", "ftp://community.example.test/file", "GET", URLError::unsupportedURL},
        {"file scheme", "file:///etc/hostname", "GET", URLError::unsupportedURL},
        {"mail link", "mailto:someone@example.test", "GET", URLError::unsupportedURL},
        {"relative URL", "/relative/path", "GET", URLError::unsupportedURL},
        {"no URL", std::nullopt, "GET", URLError::unsupportedURL},
        {"no host", "https:///path", "GET", URLError::badURL},
        {"method with a space", "https://community.example.test/ok", "GE T", URLError::badURL},
    };
    auto session = HttpSession::ephemeral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        if (c.url) {
            // The "no URL" case skips this, leaving request.url empty.
            request.url = makeUrl(*c.url);
        }
        request.httpMethod = c.method;

        auto outcome = perform(session, request);

        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, c.code);
        // Even requests rejected before any connection complete on the delegate queue, never on
        // the main thread.
        EXPECT_FALSE(outcome->onMainThread);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpSessionTest, CertificateProblemsFailWithTlsErrors) {
    // A second server whose certificate comes from its own CA. routeHost is told not to trust it.
    testsupport::LoopbackHttpsServer stranger; // its own CA, which nobody trusts
    stranger.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("?", "text/plain"); });
    stranger.routeHost("stranger.example.test", /*trustCertificate=*/false);
    // Sends other-name.test to the main server, whose certificate does not name that host.
    HttpSession::setHostMapping("other-name.test:443", "127.0.0.1:" + std::to_string(server.port()));

    struct Case {
        const char* name;
        std::string url;
        bool systemTrustOnly;
    };
    const Case cases[] = {
        {"certificate from an untrusted CA", "https://stranger.example.test/ok", false},
        {"no test CA installed", "https://community.example.test/ok", true},
        {"name not in the certificate", "https://other-name.test/ok", false},
    };
    // Saved so each case can be restored to the test CA after the one that clears it.
    auto testCA = HttpSession::caFile();
    auto session = HttpSession::ephemeral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemTrustOnly) {
            // With the test CA unset, only system trust remains, and the main server's certificate
            // fails verification.
            HttpSession::setCAFile(std::nullopt);
        }

        auto outcome = perform(session, HttpRequest(makeUrl(c.url)));
        // Restored right after the request and before the assertions, so a failing ASSERT does not
        // leave later cases or tests without the test CA.
        HttpSession::setCAFile(testCA);

        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, URLError::serverCertificateUntrusted);
        EXPECT_FALSE(outcome->response);
    }
    HttpSession::removeHostMapping("other-name.test:443");
    // The main server handled no request: its two cases failed in the TLS handshake, before any
    // HTTP request was sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpSessionTest, NothingListeningFailsWithCannotConnect) {
    int closedPort = 0;
    {
        // Destroyed at the end of the block, so nothing listens on its port when the request is
        // made.
        testsupport::LoopbackHttpsServer gone;
        closedPort = gone.port();
    }
    HttpSession::setHostMapping("closed.example.test:443", "127.0.0.1:" + std::to_string(closedPort));

    auto outcome = perform(HttpSession::ephemeral(), HttpRequest(makeUrl("https://closed.example.test/")));
    HttpSession::removeHostMapping("closed.example.test:443");

    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, URLError::cannotConnectToHost);
}

TEST_F(HttpSessionTest, WithMappedHostsOnlyAnUnmappedHostFailsAtOnceWithoutALookup) {
    struct Case {
        const char* name;
        std::string url;
        // The "host:port" the session must name in its error and console line. nullopt means the
        // request is expected to succeed.
        std::optional<std::string> refusedHost; // none: the server answers
    };
    const std::string port = std::to_string(server.port());
    const Case cases[] = {
        {"a mapped host", "https://community.example.test/ok", std::nullopt},
        {"a mapped host in capitals", "https://COMMUNITY.Example.Test/ok", std::nullopt},
        {"a host no mapping names", "https://unmapped.example.test/ok", "unmapped.example.test:443"},
        {"a mapped name on another port", "https://community.example.test:8443/ok", "community.example.test:8443"},
        {"a mapped name over http", "http://community.example.test/ok", "community.example.test:80"},
        // A name the machine would find, with the server behind it.
        {"a name that resolves", "https://localhost:" + port + "/ok", "localhost:" + port},
    };
    // While this is on, a host:port without a mapping fails with cannotFindHost instead of being
    // looked up.
    HttpSession::setMappedHostsOnly(true);
    auto session = HttpSession::ephemeral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so Console::contains finds only the line written for this case.
        platform::Console::clear();
        const auto before = server.requestCount();

        auto outcome = perform(session, HttpRequest(makeUrl(c.url)));

        if (!c.refusedHost) {
            EXPECT_FALSE(outcome->error) << outcome->error->localizedDescription();
            EXPECT_EQ(text(outcome->data), "ok");
            continue;
        }
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, URLError::cannotFindHost);
        const auto line = "HttpSession: no server of this run answers " + *c.refusedHost + "; its name is not looked up";
        EXPECT_EQ(outcome->error->userInfo.value("NSDebugDescription", ""), line);
        EXPECT_TRUE(platform::Console::contains(line));
        // A refused host sends nothing, so the server's count is unchanged.
        EXPECT_EQ(server.requestCount(), before);
    }
    HttpSession::setMappedHostsOnly(false);

    // Off again, the name is looked up and the server answers.
    auto outcome = perform(session, HttpRequest(makeUrl("https://localhost:" + port + "/ok")));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(text(outcome->data), "ok");
}

TEST_F(HttpSessionTest, CancelUnderWayCompletesOnceWithCancelled) {
    auto session = HttpSession::shared();
    auto outcome = std::make_shared<Outcome>();
    auto task = session->dataTask(HttpRequest(makeUrl("https://community.example.test/slow")),
                                  recordInto(outcome, session->delegateQueue()));
    // dataTask creates the task suspended. Nothing is sent until resume().
    EXPECT_EQ(task->state(), HttpDataTask::State::suspended);
    task->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));

    task->cancel();
    // A second cancel must not produce a second completion. expectDeliveredOnce checks the count.
    task->cancel();
    server.releaseWaiters(); // the server answers now; the answer must not reach the completion

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->callCount() > 0; }));
    EXPECT_EQ(outcome->error->code, URLError::cancelled);
    EXPECT_FALSE(outcome->response);
    // After cancellation the task reports completed, not a separate cancelled state.
    EXPECT_EQ(task->state(), HttpDataTask::State::completed);
    expectDeliveredOnce(session, outcome);
}

TEST_F(HttpSessionTest, CancelBeforeResumeOrAfterCompletion) {
    auto session = HttpSession::shared();

    auto never = std::make_shared<Outcome>();
    auto unstarted = session->dataTask(makeUrl("https://community.example.test/ok"),
                                       recordInto(never, session->delegateQueue()));
    // Cancelled before it ever ran. The later resume must not send it, and the completion still
    // reports cancelled.
    unstarted->cancel();
    unstarted->resume();
    ASSERT_TRUE(testsupport::waitUntil([&] { return never->callCount() > 0; }));
    EXPECT_EQ(never->error->code, URLError::cancelled);

    auto done = std::make_shared<Outcome>();
    auto finished = session->send(HttpRequest(makeUrl("https://community.example.test/ok")),
                                  recordInto(done, session->delegateQueue()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->callCount() > 0; }));
    // Cancelling a task that already completed changes neither its result nor its stored response.
    finished->cancel();

    expectDeliveredOnce(session, never);
    expectDeliveredOnce(session, done);
    EXPECT_FALSE(done->error);
    EXPECT_EQ(finished->response()->statusCode(), 200);
    EXPECT_EQ(server.requestCount(), 3u); // /ok finished and two /ok from settling; the cancelled one never went out
}

TEST_F(HttpSessionTest, InvalidatedSessionCancelsItsTasks) {
    auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration());
    auto running = std::make_shared<Outcome>();
    session->send(HttpRequest(makeUrl("https://community.example.test/slow")),
                  recordInto(running, session->delegateQueue()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));

    // Cancels the running /slow transfer, and makes every later send on this session fail at once
    // with cancelled.
    session->invalidateAndCancel();
    auto later = std::make_shared<Outcome>();
    session->send(HttpRequest(makeUrl("https://community.example.test/ok")),
                  recordInto(later, session->delegateQueue()));

    ASSERT_TRUE(testsupport::waitUntil([&] { return running->callCount() > 0 && later->callCount() > 0; }));
    EXPECT_EQ(running->error->code, URLError::cancelled);
    EXPECT_EQ(later->error->code, URLError::cancelled);
}

TEST_F(HttpSessionTest, FinishingSessionLetsItsTasksEndAndRefusesNewOnes) {
    auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration());
    auto running = std::make_shared<Outcome>();
    session->send(HttpRequest(makeUrl("https://community.example.test/slow")),
                  recordInto(running, session->delegateQueue()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount() == 1; }));
    auto madeBefore = std::make_shared<Outcome>();
    auto suspended = session->dataTask(HttpRequest(makeUrl("https://community.example.test/ok")),
                                       recordInto(madeBefore, session->delegateQueue()));
    EXPECT_FALSE(session->isInvalidated());

    session->finishTasksAndInvalidate();
    // The session counts as invalidated as soon as this returns, while its running task continues.
    EXPECT_TRUE(session->isInvalidated());
    auto later = std::make_shared<Outcome>();
    session->send(HttpRequest(makeUrl("https://community.example.test/ok")), recordInto(later, session->delegateQueue()));
    suspended->resume(); // made before the invalidation: still runs
    // Lets /slow answer, so the running task can complete normally after the invalidation.
    server.releaseWaiters();

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return running->callCount() > 0 && madeBefore->callCount() > 0 && later->callCount() > 0; }));
    ASSERT_FALSE(running->error) << running->error->localizedDescription();
    EXPECT_EQ(running->response->statusCode(), 200);
    ASSERT_FALSE(madeBefore->error) << madeBefore->error->localizedDescription();
    EXPECT_EQ(madeBefore->response->statusCode(), 200);
    ASSERT_TRUE(later->error);
    EXPECT_EQ(later->error->code, URLError::cancelled);
    // /slow and the suspended /ok reached the server. The task sent after invalidation never did.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HttpSessionTest, TransferOutlivesTheSessionAndTheDelegate) {
    auto outcome = std::make_shared<Outcome>();
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = HttpSession::create(HttpSessionConfiguration::defaultConfiguration(), delegate);
        HttpRequest request(makeUrl("https://community.example.test/redirect/302"));
        // The completion holds the Outcome and the queue through its captures, so results arrive
        // after both locals here are gone.
        session->send(request, recordInto(outcome, session->delegateQueue()));
        // Session and delegate go away here while the transfer runs; with the
        // delegate gone the redirect is followed.
    }

    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->callCount() > 0; }));
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    EXPECT_EQ(outcome->response->url().absoluteString(), "https://community.example.test/final");
}

TEST_F(HttpSessionTest, SharedSessionKeepsCookiesAndEphemeralOneNeither) {
    auto shared = HttpSession::shared();
    auto ephemeral = HttpSession::ephemeral();

    // An ephemeral session's cookie must not land in the shared jar, which the next request reads
    // back.
    perform(ephemeral, "/set-cookie");
    EXPECT_EQ(text(perform(shared, "/cookie")->data), "") << "the ephemeral session stored a cookie";

    perform(shared, "/set-cookie");
    EXPECT_EQ(text(perform(shared, "/cookie")->data), "visit=1");
    EXPECT_EQ(text(perform(ephemeral, "/cookie")->data), "") << "the ephemeral session sent a cookie";

    HttpRequest withoutCookies(makeUrl("https://community.example.test/cookie"));
    // Turns off the jar for one request only. The shared jar still holds visit=1, yet nothing is
    // sent.
    withoutCookies.httpShouldHandleCookies = false;
    EXPECT_EQ(text(perform(shared, withoutCookies)->data), "");

    HttpSession::removeAllCookies();
    // Removing all cookies through HttpSession empties the shared jar that the shared session
    // reads.
    EXPECT_EQ(text(perform(shared, "/cookie")->data), "");
}

// Answers that set cookies fill a jar up to its bound for their host, no
// further: the cookies set longest ago give way to those of the last answer.
TEST_F(HttpSessionTest, CookiesSetByAnswersStayWithinTheJarsBoundForTheirHost) {
    // Each answer sets 50 cookies named r<answer>_<i>, so the names show which answer a surviving
    // cookie came from.
    server.server().Get(R"(/many-cookies/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // 50 a response: as many as one answer may set.
        for (int i = 0; i < 50; ++i) {
            res.set_header("Set-Cookie", "r" + std::string(req.matches[1]) + "_" + std::to_string(i) + "=v; Path=/");
        }
        res.set_content("set", "text/plain");
    });
    auto configuration = HttpSessionConfiguration::defaultConfiguration();
    // A fresh jar keeps the shared jar's contents out of the count.
    configuration.httpCookieStorage = HttpCookieStorage::create();
    const auto jar = configuration.httpCookieStorage;
    const auto session = HttpSession::create(std::move(configuration));
    for (int answer = 0; answer < 5; ++answer) {
        const auto outcome = perform(session, "/many-cookies/" + std::to_string(answer));
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    }
    const auto cookies = jar->cookies();
    // Five answers set 250 cookies in all, yet only the per-host bound remains.
    EXPECT_EQ(cookies.size(), HttpCookieStorage::kMaximumCookiesPerHost);
    EXPECT_EQ(std::ranges::count_if(cookies, [](const HttpCookie& c) { return c.name().starts_with("r4_"); }), 50)
        << "the last answer's cookies are all kept";
    EXPECT_EQ(std::ranges::count_if(cookies, [](const HttpCookie& c) { return c.name().starts_with("r0_"); }), 0)
        << "the first answer's went first";
}

// What an answer's Set-Cookie does to the jar: a new cookie is added, a
// namesake replaced, an expired one
// removes its namesake, a domain cookie goes to the domain. A hop is handed
// the cookies of its host and of the domains above it only, however full
// the jar is with other hosts' cookies, and never goes through the jar.
TEST_F(HttpSessionTest, AnAnswersCookiesChangeTheJarAndAHopIsHandedOnlyItsHostsCookies) {
    // set_header and the emplace calls add four Set-Cookie fields to one answer: a new cookie, a
    // replacement, an expiry and a domain cookie.
    server.server().Get("/answer", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "fresh=1; Path=/; Secure");
        res.headers.emplace("Set-Cookie", "keep=2; Path=/; Secure");
        // Max-Age=0 makes the cookie already expired, so it removes the stored "gone" instead of
        // being stored.
        res.headers.emplace("Set-Cookie", "gone=x; Max-Age=0; Path=/");
        // Stored under ".example.test", as the valueOf check below shows.
        res.headers.emplace("Set-Cookie", "shared=1; Domain=example.test; Path=/; Secure");
        res.set_content("answered", "text/plain");
    });
    auto configuration = HttpSessionConfiguration::defaultConfiguration();
    configuration.httpCookieStorage = HttpCookieStorage::create();
    const auto jar = configuration.httpCookieStorage;
    const auto session = HttpSession::create(std::move(configuration));
    const auto cookie = [](std::string name, std::string value, std::string domain) {
        platform::HttpCookieProperties properties;
        properties.name = std::move(name);
        properties.value = std::move(value);
        properties.domain = std::move(domain);
        properties.path = "/";
        properties.secure = true;
        return *HttpCookie::create(properties);
    };
    // Preloaded with value 1, so the answer's keep=2 must replace it rather than add a second
    // cookie.
    jar->setCookie(cookie("keep", "1", "community.example.test"));
    jar->setCookie(cookie("gone", "1", "community.example.test"));
    // 19 hosts of 150 cookies each, 2850 in all. None of them may be handed to the request or
    // cause a scan of the whole jar.
    for (int host = 0; host < 19; ++host) {
        for (int i = 0; i < 150; ++i) {
            jar->setCookie(cookie("c" + std::to_string(i), "v", "h" + std::to_string(host) + ".example.test"));
        }
    }
    // Counters read before the request. The differences afterwards isolate what this one request
    // and answer did.
    const auto handed = jar->cookiesHandedForTesting();
    const auto passes = jar->wholeJarPassesForTesting();
    ASSERT_FALSE(perform(session, "/answer")->error);
    // Exactly 2 cookies were handed: the preloaded keep and gone, the only ones for this host or
    // its domains when the request was sent.
    EXPECT_EQ(jar->cookiesHandedForTesting() - handed, 2u) << "handed other hosts' cookies";
    EXPECT_EQ(jar->wholeJarPassesForTesting(), passes);

    const auto cookies = jar->cookies();
    // The 2850 other-host cookies plus fresh, keep and shared. gone was removed, and keep was
    // replaced rather than added.
    EXPECT_EQ(cookies.size(), 19u * 150 + 3);
    const auto valueOf = [&](const std::string& name, const std::string& domain) -> std::optional<std::string> {
        for (const auto& c : cookies) {
            if (c.name() == name && c.domain() == domain) return c.value();
        }
        return std::nullopt;
    };
    EXPECT_EQ(valueOf("keep", "community.example.test"), "2");
    EXPECT_EQ(valueOf("fresh", "community.example.test"), "1");
    EXPECT_EQ(valueOf("gone", "community.example.test"), std::nullopt);
    EXPECT_EQ(valueOf("shared", ".example.test"), "1");
    // In libcurl's order: the longer domain, then the longer name first.
    EXPECT_EQ(text(perform(session, "/cookie")->data), "fresh=1; keep=2; shared=1");
}

// A page of the user who signs out is still loading when the sign-out
// wipes the jar: its answer, which comes after the wipe, must not bring the
// user's session back into the jar. Without a removal, the answer's cookies
// are kept as usual.
TEST_F(HttpSessionTest, AnAnswerToARequestMadeBeforeARemovalOfCookiesStoresNone) {
    // Reaches held through a raw pointer, which the fixture's member order keeps valid for as long
    // as the server runs.
    server.server().Get("/held", [held = &held](const httplib::Request&, httplib::Response& res) {
        held->arriveAndWait();
        res.set_header("Set-Cookie", "sid=of-the-user-who-left; Path=/; Secure");
        // A persistent cookie (Max-Age) alongside the session cookie, so both kinds must be
        // dropped after a removal.
        res.headers.emplace("Set-Cookie", "remember=of-the-user-who-left; Max-Age=86400; Path=/; Secure");
        res.set_content("held", "text/plain");
    });
    const struct Case {
        const char* name;
        std::function<void(HttpCookieStorage&)> remove;
        // Whether the answer's two cookies end up in the jar. In every case but the first, the jar
        // must be empty at the end.
        bool kept;
    } cases[] = {
        {"no removal", [](HttpCookieStorage&) {}, true},
        {"every cookie", [](HttpCookieStorage& jar) { jar.removeAllCookies(); }, false},
        {"every site's cookies", [](HttpCookieStorage& jar) { jar.removeCookies([](const HttpCookie&) { return true; }); },
         false},
        {"the site's cookies",
         [](HttpCookieStorage& jar) {
             jar.removeCookies([](const HttpCookie& cookie) { return cookie.domain() == "community.example.test"; });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arms the hold before sending, so the handler pauses for this case's request.
        held.hold();
        auto configuration = HttpSessionConfiguration::defaultConfiguration();
        configuration.httpCookieStorage = HttpCookieStorage::create();
        const auto jar = configuration.httpCookieStorage;
        platform::HttpCookieProperties before;
        before.name = "sid";
        before.value = "signed-in";
        before.domain = "community.example.test";
        before.path = "/";
        // Preloaded sid=signed-in. With no removal, the answer's sid replaces it, which is why
        // exactly two cookies carry the answer's value.
        jar->setCookie(*HttpCookie::create(before));
        const auto session = HttpSession::create(std::move(configuration));
        auto outcome = std::make_shared<Outcome>();
        session->send(HttpRequest(makeUrl(std::string(kSessionHost) + "/held")),
                      recordInto(outcome, session->delegateQueue()));
        // The request has been sent and its answer is paused. The removal below falls between the
        // two.
        ASSERT_TRUE(held.waitUntilArrived());
        // Runs on the test thread while the handler is blocked, so the answer's Set-Cookie is
        // processed only after the removal.
        c.remove(*jar);
        held.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->callCount() > 0; }));
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        const auto cookies = jar->cookies();
        const auto left = std::ranges::count_if(cookies, [](const HttpCookie& cookie) {
            return cookie.value() == "of-the-user-who-left";
        });
        // Two when kept (sid and remember), none otherwise. The emptiness check shows the
        // preloaded sid was removed too.
        EXPECT_EQ(left, c.kept ? 2 : 0);
        if (!c.kept) {
            EXPECT_TRUE(cookies.empty());
        }
    }
}

TEST(HttpHeadersTest, NamesIgnoreCaseAndKeepOrder) {
    platform::HttpHeaders headers{{"Accept", "a"}, {"X-One", "1"}};
    // addValue keeps a second field under the lowercase name, and value() joins the two as "a, b".
    headers.addValue("b", "accept");
    // setValue matches "X-One" regardless of case and replaces it in place, without adding a
    // field.
    headers.setValue("2", "x-ONE");
    headers.setValue("z", "Zed");

    EXPECT_EQ(headers.value("ACCEPT"), "a, b");
    EXPECT_EQ(headers.value("X-One"), "2");
    EXPECT_FALSE(headers.value("Missing"));
    // Four fields: the two original ones, the added accept and Zed. Zed is appended last.
    ASSERT_EQ(headers.fields().size(), 4u);
    EXPECT_EQ(headers.fields()[3].first, "Zed");

    // Replacing a name with two fields leaves one, in the first field's position and with its
    // original spelling.
    headers.setValue("only", "Accept");
    EXPECT_EQ(headers.value("accept"), "only");
    EXPECT_EQ(headers.fields()[0].first, "Accept");
    // A nullopt value removes every field of that name.
    headers.setValue(std::nullopt, "accept");
    EXPECT_FALSE(headers.contains("Accept"));
}

TEST(HttpResponseTest, ContentHeadersAreReadLeniently) {
    struct Case {
        const char* name;
        platform::HttpHeaders headers;
        std::optional<std::string> mimeType;
        std::optional<std::string> encoding;
        // -1 whenever Content-Length is missing, not a number, or negative.
        long long length;
    };
    const Case cases[] = {
        {"plain", {{"Content-Type", "text/html"}, {"Content-Length", "12"}}, "text/html", std::nullopt, 12},
        {"parameters", {{"content-type", "Application/JSON ; charset=ISO-8859-1"}}, "application/json", "iso-8859-1", -1},
        {"quoted charset", {{"Content-Type", "text/plain; format=flowed; charset=\"UTF-8\""}}, "text/plain", "utf-8", -1},
        {"no type", {{"Content-Length", "abc"}}, std::nullopt, std::nullopt, -1},
        {"negative length", {{"Content-Length", "-5"}}, std::nullopt, std::nullopt, -1},
        {"empty type", {{"Content-Type", "; charset=utf-8"}}, std::nullopt, "utf-8", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly from URL, status and headers, with no network, so only header parsing is
        // exercised.
        HttpResponse response(makeUrl("https://community.example.test/a/b.txt"), 200, c.headers);
        EXPECT_EQ(response.mimeType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
        EXPECT_EQ(response.expectedContentLength(), c.length);
    }
}

TEST(HttpResponseTest, SuggestedFilenameNeverEscapesItsFolder) {
    auto url = makeUrl("https://community.example.test/files/report.pdf");
    // Without Content-Disposition, the last path component of the URL is used.
    EXPECT_EQ(HttpResponse(url, 200, {}).suggestedFilename(), "report.pdf");
    EXPECT_EQ(HttpResponse(url, 200, {{"Content-Disposition", "attachment; filename=\"a b.txt\""}}).suggestedFilename(),
              "a b.txt");
    // Directory parts in a Content-Disposition filename are dropped, leaving only "passwd".
    EXPECT_EQ(HttpResponse(url, 200, {{"Content-Disposition", "attachment; filename=../../etc/passwd"}})
                  .suggestedFilename(),
              "passwd");
    // A URL whose path has no last component falls back to "Unknown".
    EXPECT_EQ(HttpResponse(makeUrl("https://community.example.test/"), 200, {}).suggestedFilename(), "Unknown");
}

} // namespace
