/*
 * Tests AppCenterLogUploader. constructPayload builds the JSON document for App Center ingestion:
 * an error report followed by a log attachment, both tied to one contact UUID. sendLog posts that
 * document and reports once whether the service kept it. AppCenterLogDocumentTest pins the clock
 * and the preferred languages so the payload is fixed. AppCenterLogUploaderTest runs against an
 * ingestion server fixture and checks that each way an upload ends writes its own log line and
 * calls the completion once, on the main thread.
 */
#include "VellicorApp/Instrumentation/AppCenterLogUploader.hpp"

#include "VellicorApp/Community/HTTPClient.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"
#include "tests/Instrumentation/IngestionServerFixture.hpp"
#include "tests/Instrumentation/InstrumentationTestSupport.hpp"
#include "tests/Shell/AppTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace vellicor;
using platform::Json;
using platform::veltrane::UIDevice;

namespace {

// The same value serves as the install id, the report id, the report's user id and the
// attachment's errorId.
constexpr const char* kUUID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
// 2024-05-01 13:07:45 UTC.
constexpr platform::TimeInterval kUploadTime = 1'714'568'865.0;

// Collects only the top-level keys, so the tests can compare the exact shape of an object
// regardless of key order.
std::set<std::string> keys(const Json& object) {
    std::set<std::string> names;
    for (const auto& [key, value] : object.items()) names.insert(key);
    return names;
}

class AppCenterLogDocumentTest : public ::testing::Test {
protected:
    // The fixed clock makes all three timestamps the same minute; the first preferred language
    // becomes the device locale.
    void SetUp() override {
        apptest::installContext();
        testsupport::clock()->set(kUploadTime);
        UIDevice::setPreferredLanguages({"de-CH", "en-US"});
    }
    void TearDown() override { UIDevice::resetForTesting(); }

    // If no payload is built, the EXPECT fails and "{}" is parsed instead, so the test goes on to
    // fail on the missing keys rather than on a parse error.
    Json document(std::string_view log) const {
        const auto text = AppCenterLogUploader(kUUID, std::make_shared<HTTPClient>()).constructPayload(log);
        EXPECT_TRUE(text);
        return Json::parse(text.value_or("{}"));
    }
};

TEST_F(AppCenterLogDocumentTest, HoldsTheErrorReportThenTheLogAttachment) {
    const auto json = document("line one\nline two é\n");
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(keys(json), std::set<std::string>{"logs"});
    const auto& logs = json["logs"];
    ASSERT_EQ(logs.size(), 2u);
    const auto& error = logs[0];
    const auto& attachment = logs[1];

    EXPECT_EQ(keys(error), (std::set<std::string>{"type", "timestamp", "device", "appLaunchTimestamp", "id",
                                                  "applicationPath", "osExceptionType", "osExceptionCode",
                                                  "osExceptionAddress", "processName", "fatal", "isTestMessage",
                                                  "userId", "threads", "binaries"}));
    EXPECT_EQ(keys(attachment),
              (std::set<std::string>{"type", "timestamp", "device", "contentType", "data", "errorId"}));

    EXPECT_EQ(error["type"], "appleError");
    EXPECT_EQ(error["applicationPath"], "Kessmire/Kessmire-Phone");
    EXPECT_EQ(error["osExceptionType"], "Customer Manual Logs");
    EXPECT_EQ(error["osExceptionCode"], "0");
    EXPECT_EQ(error["osExceptionAddress"], "0x00");
    EXPECT_EQ(error["processName"], "veltrane");
    EXPECT_EQ(error["fatal"], true);
    EXPECT_EQ(error["isTestMessage"], false);
    EXPECT_EQ(error["threads"], Json::array());
    EXPECT_EQ(error["binaries"], Json::array());
    EXPECT_EQ(attachment["type"], "errorAttachment");
    EXPECT_EQ(attachment["contentType"], "text/plain");
    // The data is the base64 of the log's UTF-8 bytes, including the two-byte é.
    EXPECT_EQ(platform::base64Decode(attachment["data"].get<std::string>()),
              platform::dataFromString("line one\nline two é\n"));

    // One contact UUID ties the report, its user and the attachment together.
    EXPECT_EQ(error["id"], kUUID);
    EXPECT_EQ(error["userId"], kUUID);
    EXPECT_EQ(attachment["errorId"], kUUID);
    // One time, in UTC to the minute, on the 24-hour clock.
    EXPECT_EQ(error["timestamp"], "2024-05-01 13:07");
    EXPECT_EQ(error["appLaunchTimestamp"], "2024-05-01 13:07");
    EXPECT_EQ(attachment["timestamp"], "2024-05-01 13:07");

    // The same device object appears in both entries; sdkVersion and model are read from the
    // platform rather than fixed here.
    const Json device = {{"appVersion", "1.0.0"},   {"appBuild", "1.0.0"}, {"sdkName", "appcenter.ios"},
                         {"sdkVersion", platform::appcenter::MSACAppCenter::sdkVersion()},
                         {"osName", "iOS"},         {"osVersion", "17.0"},
                         {"model", UIDevice::platformString()}, {"locale", "de-CH"}};
    EXPECT_EQ(error["device"], device);
    EXPECT_EQ(attachment["device"], device);
}

TEST_F(AppCenterLogDocumentTest, AnEmptyLogGivesEmptyData) {
    // The base64 of zero bytes is the empty string.
    EXPECT_EQ(document("")["logs"][1]["data"], "");
}

TEST_F(AppCenterLogDocumentTest, NoPreferredLanguageGivesAnEmptyLocale) {
    // With an empty language list the locale is "" rather than a default language.
    UIDevice::setPreferredLanguages({});
    EXPECT_EQ(document("x")["logs"][0]["device"]["locale"], "");
}

TEST_F(AppCenterLogDocumentTest, ALogThatIsNotUtf8IsNotSent) {
    // Byte 0xff is never valid UTF-8, so no payload is returned and one error line is logged.
    const auto text = AppCenterLogUploader(kUUID, std::make_shared<HTTPClient>()).constructPayload("bad \xff byte");
    EXPECT_FALSE(text);
    EXPECT_EQ(instrtest::logTexts("ERROR", "AppCenterLogUploader"),
              std::vector<std::string>{"Error encoding device logs."});
}

class AppCenterLogUploaderTest : public appcentertest::IngestionServerFixture {
protected:
    // Device, reachability and the server are reset so that no setting leaks into the next test.
    void TearDown() override {
        UIDevice::resetForTesting();
        platform::Reachability::setOffline(false);
        IngestionServerFixture::TearDown();
    }
    static void send(AppCenterLogUploader::Completion completion = {}) {
        // The uploaded data comes from the app's log file, which is what the tests check, not from
        // the "ignored" argument.
        AppCenterLogUploader(kUUID, std::make_shared<HTTPClient>()).sendLog("ignored", std::move(completion));
    }
    static std::vector<std::string> lines(const std::string& level) {
        return instrtest::logTexts(level, "AppCenterLogUploader");
    }
};

TEST_F(AppCenterLogUploaderTest, UploadsTheLogUnderTheContactUUID) {
    apptest::installContext();
    Logger::info("Signed in as 005ab0cdef12345", "Test");
    send();
    // The upload runs asynchronously; the INFO line marks that it has finished.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lines("INFO").empty(); }));

    const auto received = server->ingestedLogs();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].installId, kUUID);
    EXPECT_EQ(received[0].appSecret, "00000000-0000-4000-8000-000000000000");
    const auto& logs = received[0].document["logs"];
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["id"], kUUID);
    EXPECT_EQ(logs[1]["errorId"], kUUID);
    // The attachment starts with an 80-character rule and the app banner, and contains the line
    // written through Logger before sending.
    const auto log = platform::utf8String(platform::base64Decode(logs[1]["data"].get<std::string>()).value());
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->starts_with(std::string(80, '=') + "\n Vellicor App\n")) << *log;
    EXPECT_NE(log->find("Test: Signed in as 005ab0cdef12345"), std::string::npos);

    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/logs");
    EXPECT_EQ(request.param("Api-Version"), "1.0.0");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(lines("INFO"), std::vector<std::string>{"Upload logs to AppCenter successful response: { URL: "
                                                      "https://in.appcenter.example.test/logs?Api-Version=1.0.0 } "
                                                      "{ Status Code: 200 }"});
}

// Each row is one way the upload can end. uploads is 0 when it stops before any request and 1 once
// the server was reached. A 413 or a 500 reached the server but is reported as not kept, while 200
// and 202 both count as kept.
TEST_F(AppCenterLogUploaderTest, LogsEachRoadThatEndsTheUpload) {
    struct Case {
        const char* name;
        std::function<void(platform::Json&)> editInfo;
        std::function<void()> prepare;
        bool writeLog;
        std::size_t uploads;
        std::string level;
        std::string line;
        bool kept = false; // what the caller is told
    };
    const Case cases[] = {
        {"simulator", {}, [] { UIDevice::setSimulator(true); }, true, 0, "INFO",
         "Can't send logs to AppCenter coz app is running on simulator"},
        {"no log file", {}, [] {}, false, 0, "WARNING", "Can't send logs to AppCenter coz Log file is nil"},
        {"no ingestion origin", [](platform::Json& info) { info.erase("AppCenterIngestionOrigin"); }, [] {}, true, 0,
         "ERROR", "Failed to create log upload URL"},
        {"an origin that is no URL", [](platform::Json& info) { info["AppCenterIngestionOrigin"] = "not a url"; },
         [] {}, true, 0, "ERROR", "Failed to create log upload URL"},
        {"transport error", {}, [] { platform::Reachability::setOffline(true); }, true, 0, "ERROR",
         "Upload logs to AppCenter failed with error: The Internet connection appears to be offline."},
        // The service answered, but did not keep the log: a failure.
        {"log too large", {}, [this] { server->setIngestionStatus(413); }, true, 1, "ERROR",
         "Upload logs to AppCenter failed with error: { URL: "
         "https://in.appcenter.example.test/logs?Api-Version=1.0.0 } { Status Code: 413 }"},
        {"server error", {}, [this] { server->setIngestionStatus(500); }, true, 1, "ERROR",
         "Upload logs to AppCenter failed with error: { URL: "
         "https://in.appcenter.example.test/logs?Api-Version=1.0.0 } { Status Code: 500 }"},
        {"accepted with another 2xx status", {}, [this] { server->setIngestionStatus(202); }, true, 1, "INFO",
         "Upload logs to AppCenter successful response: { URL: "
         "https://in.appcenter.example.test/logs?Api-Version=1.0.0 } { Status Code: 202 }", true},
        {"accepted", {}, [] {}, true, 1, "INFO",
         "Upload logs to AppCenter successful response: { URL: "
         "https://in.appcenter.example.test/logs?Api-Version=1.0.0 } { Status Code: 200 }", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sandbox and closed sinks leave no log file from the previous case; writeLog
        // decides whether one exists.
        testsupport::freshSandbox();
        platform::LogSink::closeAll();
        const auto before = server->ingestedLogs().size();
        // editInfo changes the app configuration before the context is installed, which is how the
        // ingestion origin is removed or spoiled.
        apptest::installContext(c.editInfo);
        if (c.writeLog) Logger::info("something happened", "Test");
        c.prepare();
        std::vector<bool> told;
        send([&](bool kept) {
            EXPECT_TRUE(platform::MainQueue::isMainThread());
            told.push_back(kept);
        });
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto texts = lines(c.level);
            return std::find(texts.begin(), texts.end(), c.line) != texts.end();
        })) << c.line;
        // Background work must finish before the uploads are counted, or a late request could be
        // missed.
        EXPECT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
        EXPECT_EQ(server->ingestedLogs().size() - before, c.uploads);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !told.empty(); }));
        // Running the main queue once more lets any second completion call arrive before the check
        // that it was called exactly once.
        testsupport::pump();
        EXPECT_EQ(told, std::vector<bool>{c.kept}) << "told once";
        UIDevice::resetForTesting();
        platform::Reachability::setOffline(false);
        server->setIngestionStatus(200);
    }
}

} // namespace
