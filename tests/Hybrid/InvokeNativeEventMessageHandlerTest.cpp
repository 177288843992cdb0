/*
 * Tests the handler that turns a named script message from a web page into a native event for a
 * delegate, and checks that it answers the page exactly once. NativeEvent::parseObject is tested
 * on its own: only a JSON object with a known action string, matched exactly, and a "data" object
 * gives an event, and that event keeps only the attributes its handler reads.
 * nativeEventErrorReply is tested on how each NetworkError becomes a JSON reply whose type is one
 * the page knows, otherwise "OTHER". The fixture posts messages through the handler to a fake
 * delegate and reads the handler's error log lines to check what was logged. The fake records each
 * event and then completes it at once, keeps the completion for later or drops it.
 */
#include "VellicorApp/Hybrid/InvokeNativeEventMessageHandler.hpp"

#include "tests/Hybrid/HybridTestSupport.hpp"

#include "Platform/Web/UserContentController.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using hybridtest::Replies;
using platform::Json;

namespace {

// The rejection JSON sent when a body does not parse as a native event. Replies are compared as
// exact strings, so key order and wording both matter.
constexpr const char* kUnknownAction = R"({"message":"This action isn't supported.","type":"OTHER"})";
// The rejection JSON for messages nothing answered. That covers no delegate, a delegate that drops
// its completion, a message name this handler doesn't serve, and an error with no payload to
// describe.
constexpr const char* kNothingDone = R"({"message":"UNKNOWN","type":"OTHER"})";

/// Answers every event with the result it is given, or keeps the completion.
class FakeDelegate : public InvokeNativeEventMessageHandlerDelegate {
public:
    // When set, each event is completed at once with this value, either success JSON or an
    // unexpected NetworkError. When empty, the completion goes into `kept`.
    std::optional<NativeEventResult> result;
    // Checked before `result`. The completion is neither called nor stored, so it is destroyed
    // when this method returns. EveryMessageIsAnsweredOnce still expects one kNothingDone
    // rejection in that case.
    bool dropsCompletion = false;
    // Filled even when the completion is dropped, so a test can tell whether parsing let the
    // message through to the delegate.
    std::vector<NativeEvent> events;
    // Held completions let a test answer after post() has returned, as
    // ALaterResultIsTheReplyWhenItComes does.
    std::vector<NativeEventCompletion> kept;

    void shouldHandleNativeEvent(InvokeNativeEventMessageHandler&, const NativeEvent& event,
                                 NativeEventCompletion completion) override {
        events.push_back(event);
        if (dropsCompletion) return;
        if (result) {
            completion(*result);
        } else {
            kept.push_back(std::move(completion));
        }
    }
};

class InvokeNativeEventMessageHandlerTest : public hybridtest::HybridTest {
protected:
    void SetUp() override {
        HybridTest::SetUp();
        // Set after the base SetUp. EveryMessageIsAnsweredOnce replaces it per case, sometimes
        // with nullptr.
        handler->setDelegate(delegate);
    }

    Replies post(const platform::web::ScriptMessage& message) {
        Replies replies;
        // Replies collects whatever reaches the reply callback. Because the fake may complete
        // synchronously, the returned object can already hold the reply, or hold none yet if the
        // completion was kept.
        handler->didReceiveScriptMessage(*controller, message, replies.handler());
        return replies;
    }
    Replies postBody(Json body) {
        return post(hybridtest::message(InvokeNativeEventMessageHandler::kMessageName, std::move(body)));
    }

    // Keeps only log lines with this handler's prefix, so log lines from other components don't
    // change the counts.
    std::vector<std::string> handlerLogLines(const std::string& level) const {
        std::vector<std::string> lines;
        for (const auto& text : apptest::appLogTexts(level)) {
            if (text.starts_with("InvokeNativeEventMessageHandler: ")) lines.push_back(text);
        }
        return lines;
    }

    // A fresh handler, delegate and controller for each test. The controller is only the argument
    // that didReceiveScriptMessage takes.
    std::shared_ptr<InvokeNativeEventMessageHandler> handler = InvokeNativeEventMessageHandler::create();
    std::shared_ptr<FakeDelegate> delegate = std::make_shared<FakeDelegate>();
    std::shared_ptr<platform::web::UserContentController> controller = platform::web::UserContentController::create();
};

TEST(NativeEventParse, OnlyAKnownActionWithADataObjectIsAnEvent) {
    struct Case {
        const char* name;
        Json body;
        std::optional<NativeEventType> type; // none: unknownNativeAction
    };
    const Case cases[] = {
        {"download", {{"action", "downloadFile"}, {"data", {{"recordId", "091000000000001AAA"}}}},
         NativeEventType::downloadFile},
        {"external URL with empty data", {{"action", "navigateToExternalURL"}, {"data", Json::object()}},
         NativeEventType::navigateToExternalURL},
        {"extra keys", {{"action", "downloadFile"}, {"data", Json::object()}, {"id", 7}}, NativeEventType::downloadFile},
        {"unknown action", {{"action", "deleteFile"}, {"data", Json::object()}}, std::nullopt},
        {"action in another case", {{"action", "DownloadFile"}, {"data", Json::object()}}, std::nullopt},
        {"action with a blank", {{"action", "downloadFile "}, {"data", Json::object()}}, std::nullopt},
        {"action not text", {{"action", 1}, {"data", Json::object()}}, std::nullopt},
        {"no action", {{"data", Json::object()}}, std::nullopt},
        {"no data", {{"action", "downloadFile"}}, std::nullopt},
        {"data null", {{"action", "downloadFile"}, {"data", nullptr}}, std::nullopt},
        {"data an array", {{"action", "downloadFile"}, {"data", Json::array({1})}}, std::nullopt},
        {"data a text", {{"action", "downloadFile"}, {"data", "{\"recordId\":\"x\"}"}}, std::nullopt},
        {"body an array", Json::array({"downloadFile"}), std::nullopt},
        {"body a text", "downloadFile", std::nullopt},
        {"body null", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parseObject gives either an event or a ParseableError. Every rejected shape must give
        // the same unknownNativeAction error, whether the action is wrong, its case or spacing
        // differs, data is missing or not an object, or the body is not an object.
        const auto event = NativeEvent::parseObject(c.body);
        ASSERT_EQ(event.has_value(), c.type.has_value());
        if (event) {
            EXPECT_EQ(event->type, *c.type);
            // Each data object here holds only keys the handler reads, or none, so the kept
            // attributes equal it. The next test covers trimming.
            EXPECT_EQ(event->attributes, c.body.at("data"));
        } else {
            EXPECT_EQ(event.error(), ParseableError::unknownNativeAction());
        }
    }
}

// An event keeps of the page's data only what its handler reads, however
// much else the page sent: the event lives as long as its download.
TEST(NativeEventParse, AnEventKeepsOnlyTheAttributesItsHandlerReads) {
    // The keys each action's handler reads: recordId and fieldId for a download, and url for a
    // link. These must come back unchanged.
    Json download = {{"recordId", "kV0000000000001AAA"}, {"fieldId", "Guide"}};
    Json link = {{"url", "https://example.org/"}};
    auto extra = Json::object();
    // 1000 keys of 100 characters each add about 100 KB of unread data to every body.
    for (int i = 0; i < 1000; ++i) extra["k" + std::to_string(i)] = std::string(100, 'x');
    for (auto* data : {&download, &link}) {
        auto sent = *data;
        // update merges in keys "k0" to "k999". None of them clashes with a read key, so the read
        // values stay as they were.
        sent.update(extra);
        sent["nested"] = {{"list", Json::array({1, 2, 3})}};
        // The pointer comparison picks the action that matches the data under test.
        const auto action = data == &download ? "downloadFile" : "navigateToExternalURL";
        const auto event = NativeEvent::parseObject(Json{{"action", action}, {"data", sent}});
        ASSERT_TRUE(event) << action;
        EXPECT_EQ(event->attributes, *data) << action;
    }
}

TEST_F(InvokeNativeEventMessageHandlerTest, AnErrorReplyCarriesATypeThePageKnowsElseOther) {
    struct Case {
        const char* name;
        NetworkError error;
        const char* reply;
    };
    // A domain becomes the type only when it equals a page type's raw value exactly;
    // "unauthorized" shows that case matters. The message comes from the first entry of the
    // payload's error list when there is one, otherwise from the platform error's description. A
    // transport or legacy error with no payload gives kNothingDone.
    const Case cases[] = {
        {"missing record id", NetworkError::missionRecordID(),
         R"({"message":"The record ID is missing from the request.","type":"INVALID_RECORD_ID"})"},
        {"missing login request", NetworkError::missingLoginRequest(),
         R"({"message":"Log in to download this file.","type":"OTHER"})"},
        // "N/A" is no type a page knows.
        {"transport without payload", NetworkError::transport(), kNothingDone},
        {"unknown content type", NetworkError::transport(ParseableError::unknownContentType()),
         R"({"message":"This type of content isn't supported.","type":"INVALID_RECORD_ID"})"},
        {"missing attributes", NetworkError::transport(ParseableError::missingRequiredAttributes()),
         R"({"message":"Some required information is missing.","type":"OTHER"})"},
        {"server error domain", NetworkError::transport(ParseableError::legacy(platform::Error("VQRestAPIErrorDomain", 500))),
         R"j({"message":"The operation couldn’t be completed. (VQRestAPIErrorDomain error 500.)","type":"OTHER"})j"},
        {"domain that is a page type",
         NetworkError::transport(ParseableError::legacy(platform::Error("FILE_NOT_FOUND", 404,
                                                                        {{"error", Json::array({{{"errorCode", "NOT_FOUND"}, {"message", "Gone \"x\""}}})}}))),
         R"({"message":"Gone \"x\"","type":"FILE_NOT_FOUND"})"},
        {"domain in another case", NetworkError::transport(ParseableError::legacy(platform::Error("unauthorized", 1))),
         R"j({"message":"The operation couldn’t be completed. (unauthorized error 1.)","type":"OTHER"})j"},
        {"legacy without error", NetworkError::transport(ParseableError::legacy()), kNothingDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is a JSON string. The second check confirms that it parses, which matters for
        // the message with escaped quotes.
        const auto reply = nativeEventErrorReply(c.error);
        EXPECT_EQ(reply, c.reply);
        EXPECT_TRUE(platform::parseJson(reply)) << reply;
    }
    std::vector<std::string> raw;
    // Pins the raw strings and their order in kAllErrorTypes, since the page matches on these
    // exact values.
    for (const auto type : kAllErrorTypes) raw.emplace_back(rawValue(type));
    EXPECT_EQ(raw, (std::vector<std::string>{"UNAUTHORIZED", "LAST_NAME_MISSING", "INVALID_RECORD_ID", "FILE_NOT_FOUND",
                                             "OTHER"}));
}

TEST_F(InvokeNativeEventMessageHandlerTest, AnEventReachesTheDelegateAndItsResultIsTheReply) {
    // An empty object is still a value, so the page gets a success reply, not a rejection.
    delegate->result = Json::object();
    const auto replies = postBody({{"action", "navigateToExternalURL"}, {"data", {{"url", "https://example.org/"}}}});
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].type, NativeEventType::navigateToExternalURL);
    EXPECT_EQ(delegate->events[0].attributes, (Json{{"url", "https://example.org/"}}));
    const auto& reply = replies.only();
    EXPECT_EQ(reply.value, Json::object());
    EXPECT_FALSE(reply.error);
    // onMainThread records that the reply callback ran on the main thread.
    EXPECT_TRUE(reply.onMainThread);
    EXPECT_TRUE(handlerLogLines("ERROR").empty());
}

TEST_F(InvokeNativeEventMessageHandlerTest, AFailureIsRejectedWithItsJSONAndLogged) {
    // std::unexpected makes the result a failure. The reply is the same JSON that
    // nativeEventErrorReply gives, and its message is logged as one error line.
    delegate->result = std::unexpected(NetworkError::transport(ParseableError::missingRequiredAttributes()));
    const auto replies = postBody({{"action", "navigateToExternalURL"}, {"data", Json::object()}});
    const auto& reply = replies.only();
    EXPECT_FALSE(reply.value);
    EXPECT_EQ(reply.error, R"({"message":"Some required information is missing.","type":"OTHER"})");
    EXPECT_EQ(handlerLogLines("ERROR"),
              std::vector<std::string>{
                  "InvokeNativeEventMessageHandler: Failed with response JSON error: Some required information is missing."});
}

TEST_F(InvokeNativeEventMessageHandlerTest, ALaterResultIsTheReplyWhenItComes) {
    const auto replies = postBody({{"action", "downloadFile"}, {"data", {{"recordId", "091000000000001AAA"}}}});
    // With no result set, the delegate keeps the completion, so nothing is answered yet.
    EXPECT_EQ(replies.count(), 0u);
    ASSERT_EQ(delegate->kept.size(), 1u);
    // Calling the kept completion after post() returned gives the single reply, so the reply
    // callback stays usable after the message call ends.
    delegate->kept[0](Json{{"message", "Success"}});
    EXPECT_EQ(replies.only().value, (Json{{"message", "Success"}}));
}

TEST_F(InvokeNativeEventMessageHandlerTest, EveryMessageIsAnsweredOnce) {
    struct Case {
        const char* name;
        platform::web::ScriptMessage message;
        bool withDelegate;
        bool dropsCompletion;
        const char* reply;
        bool parseFailureLogged;
        bool reachesDelegate;
    };
    const Json download = {{"action", "downloadFile"}, {"data", {{"recordId", "091000000000001AAA"}}}};
    const auto name = InvokeNativeEventMessageHandler::kMessageName;
    // A parse failure rejects with kUnknownAction and logs once. A missing delegate, a dropped
    // completion or another message name rejects with kNothingDone and logs no parse failure.
    const Case cases[] = {
        {"unknown action", hybridtest::message(name, {{"action", "shareFile"}, {"data", Json::object()}}), true, false,
         kUnknownAction, true, false},
        {"no data", hybridtest::message(name, {{"action", "downloadFile"}}), true, false, kUnknownAction, true, false},
        {"body not a dictionary", hybridtest::message(name, "downloadFile"), true, false, kUnknownAction, true, false},
        {"no delegate", hybridtest::message(name, download), false, false, kNothingDone, false, false},
        {"delegate drops the completion", hybridtest::message(name, download), true, true, kNothingDone, false, true},
        {"another name", hybridtest::message("invokeNativeEvents", download), true, false, kNothingDone, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler and delegate are shared across cases, so each case's state is reset first.
        delegate->events.clear();
        delegate->dropsCompletion = c.dropsCompletion;
        handler->setDelegate(c.withDelegate ? delegate : nullptr);
        // Counting the earlier lines lets each case check only the lines it added.
        const auto before = handlerLogLines("ERROR").size();
        const auto replies = post(c.message);
        // only() fails unless exactly one reply came, which is what makes "answered once" hold
        // even when the completion was dropped.
        const auto& reply = replies.only();
        EXPECT_FALSE(reply.value);
        EXPECT_EQ(reply.error, c.reply);
        EXPECT_EQ(delegate->events.size(), c.reachesDelegate ? 1u : 0u);
        const auto errors = handlerLogLines("ERROR");
        ASSERT_EQ(errors.size(), before + (c.parseFailureLogged ? 1 : 0));
        if (c.parseFailureLogged) {
            EXPECT_EQ(errors.back(),
                      "InvokeNativeEventMessageHandler: Failed to parse native action with error: This action isn't "
                      "supported.");
        }
    }
}

} // namespace
