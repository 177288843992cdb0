/*
 * Checks that the KORVA logger turns plug-in log lines and finished tasks into events in the
 * shared analytics event store. Each test creates a logger with an analytics manager and a level
 * threshold, then calls log or tarnixTaskStarted and tarnixTaskEnded. It waits for background
 * storing to finish before reading the store, and the fixture empties the store after every test,
 * so each test starts from an empty store. Task ends are matched to earlier starts by plug-in id,
 * version and task name, and that matching is exercised across threads and against a stalled store
 * with a bounded pending queue. Event times come from the test-support clock, which the tests move
 * by hand.
 */
#include "TarnixKORVAInstrumentation/TarnixKORVALogger.hpp"

#include "TarnixPlatformClient/TarnixNativeService.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKVeltraneAnalyticsManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"
#include "tests/support/StuckStoreWrites.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using platform::Json;
using platform::veltrane::VQAErrorType;
using platform::veltrane::VQAEventType;
using platform::veltrane::VQASchemaType;
using platform::veltrane::VQSDKEventStoreManager;
using platform::veltrane::VQSDKInstrumentationEvent;
using platform::veltrane::VQSDKVeltraneAnalyticsManager;
using tarnix::TarnixKORVALogger;
using tarnix::TarnixLogLevel;

namespace {

using Events = std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>;

// A plug-in failure with a fixed code and message. The logger renders it in the event message as
// "message [code]", so this one becomes "Camera unavailable [E42]".
class Failure : public tarnix::TarnixPluginFailure {
public:
    std::string failureCode() const override { return "E42"; }
    std::string failureMessage() const override { return "Camera unavailable"; }
};

class TarnixKORVALoggerTest : public ::testing::Test {
protected:
    // Settling comes before the delete. Otherwise events still queued by the test body could be
    // written after the store is cleared and leak into the next test.
    void TearDown() override {
        settle();
        store()->deleteAllEvents();
    }

    // The user and org given here reappear as userId and orgId on stored events, as checked in the
    // first test.
    static std::shared_ptr<VQSDKVeltraneAnalyticsManager> manager() {
        return VQSDKVeltraneAnalyticsManager::sharedInstanceWithUser({"user-7", "org-3"});
    }
    static std::shared_ptr<VQSDKEventStoreManager> store() { return VQSDKEventStoreManager::sharedInstance(); }

    /// Waits until every queued event has been stored.
    static void settle() {
        // Storing runs as background activity, so an in-flight count of zero is taken to mean that
        // every queued write has reached the store. If it never drops to zero, the test fails
        // here.
        ASSERT_TRUE(testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }));
    }

    /// Every stored event, once the queued ones have been stored.
    static Events storedEvents() {
        settle();
        // A failed fetch reads as no events, so a broken store shows up as a count mismatch rather
        // than as a crash.
        return store()->fetchAllEvents().value_or(Events{});
    }

    /// The one stored event; fails the test when there is not exactly one.
    static std::shared_ptr<const VQSDKInstrumentationEvent> onlyEvent() {
        auto events = storedEvents();
        // The count is only an EXPECT, and null is returned on a mismatch, so each caller's
        // ASSERT_TRUE(event) stops the test before it dereferences anything.
        EXPECT_EQ(events.size(), 1u);
        return events.size() == 1 ? events.front() : nullptr;
    }
};

// A log line is stored as an error-schema event whose message is the level's description joined to
// the text by "-", and it carries no task times.
TEST_F(TarnixKORVALoggerTest, AnInfoLineBecomesOneLogEvent) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->log("BarcodeScanner", "1.2", "scan", "camera opened", TarnixLogLevel::INFO);

    const auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "BarcodeScanner");
    EXPECT_EQ(event->schemaType, VQASchemaType::error);
    EXPECT_EQ(event->eventType, VQAEventType::error);
    EXPECT_EQ(event->errorType, VQAErrorType::info);
    // Log events have no duration, so both times stay at zero rather than taking the clock.
    EXPECT_EQ(event->startTime, 0);
    EXPECT_EQ(event->endTime, 0);
    EXPECT_EQ(event->attributes,
              (Json{{"plugin_version", "1.2"}, {"task_name", "scan"}, {"message", "INFO-camera opened"}}));
    EXPECT_EQ(event->page, (Json{{"context", "native"}}));
    EXPECT_EQ(event->userId, "user-7");
    EXPECT_EQ(event->orgId, "org-3");
}

// The logger's level acts as a threshold: a line is stored only if it is at least as severe as the
// logger's level, and otherwise nothing is written.
TEST_F(TarnixKORVALoggerTest, LinesMoreVerboseThanTheLoggerAreDropped) {
    struct Case {
        TarnixLogLevel logger;
        TarnixLogLevel line;
        std::optional<VQAErrorType> recorded; // none: nothing stored
    };
    // WARNING maps to the warn error type, and DEBUG, when it passes the threshold, is recorded as
    // info.
    const Case cases[] = {
        {TarnixLogLevel::INFO, TarnixLogLevel::ERROR, VQAErrorType::error},
        {TarnixLogLevel::INFO, TarnixLogLevel::WARNING, VQAErrorType::warn},
        {TarnixLogLevel::INFO, TarnixLogLevel::INFO, VQAErrorType::info},
        {TarnixLogLevel::INFO, TarnixLogLevel::DEBUG, std::nullopt},
        {TarnixLogLevel::DEBUG, TarnixLogLevel::DEBUG, VQAErrorType::info},
        {TarnixLogLevel::ERROR, TarnixLogLevel::ERROR, VQAErrorType::error},
        {TarnixLogLevel::ERROR, TarnixLogLevel::WARNING, std::nullopt},
        {TarnixLogLevel::WARNING, TarnixLogLevel::INFO, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace names both levels, so a failing case in the loop can be identified.
        SCOPED_TRACE(tarnix::description(c.logger) + " logger, " + tarnix::description(c.line) + " line");
        auto logger = TarnixKORVALogger::create(manager(), c.logger);
        logger->log("NFCService", "2.0", "read", "text", c.line);
        const auto events = storedEvents();
        if (!c.recorded) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.front()->errorType, c.recorded);
        EXPECT_EQ(events.front()->attributes->at("message"), tarnix::description(c.line) + "-text");
        // The store is shared, and storedEvents returns everything in it, so each recorded case
        // must be cleared before the next case counts.
        store()->deleteAllEvents();
    }
}

// A finished task becomes one interaction event with user event type and no error type. It is
// stored only at the end, and nothing is stored at the start.
TEST_F(TarnixKORVALoggerTest, AFinishedTaskBecomesOneActivityEvent) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->tarnixTaskStarted("BarcodeScanner", "1.2", "scan");
    testsupport::clock()->advance(1.5);
    logger->tarnixTaskEnded("BarcodeScanner", "1.2", "scan", Json{{"barcode_type", "EAN-13"}}, nullptr);

    const auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "BarcodeScanner");
    EXPECT_EQ(event->schemaType, VQASchemaType::interaction);
    EXPECT_EQ(event->eventType, VQAEventType::user);
    EXPECT_EQ(event->errorType, std::nullopt);
    // Times are milliseconds from the test-support clock. For example, advancing 1.5 s between
    // start and end gives an end time of the start time plus 1500.
    const auto start = static_cast<std::int64_t>(testsupport::kStartTime * 1000);
    EXPECT_EQ(event->startTime, start);
    EXPECT_EQ(event->endTime, start + 1500);
    // On success the message is empty, and the plug-in's barcode_type result is merged next to the
    // fixed attributes.
    EXPECT_EQ(event->attributes, (Json{{"plugin_version", "1.2"},
                                       {"task_name", "scan"},
                                       {"message", ""},
                                       {"barcode_type", "EAN-13"}}));
    EXPECT_EQ(event->page, (Json{{"context", "native"}}));
}

// A failure passed to the end call replaces the message with "message [code]", while results such
// as item_count are still merged.
TEST_F(TarnixKORVALoggerTest, AFailedTaskCarriesTheFailureDescription) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    const Failure failure;
    logger->tarnixTaskStarted("ContactsService", "3.0", "pick");
    logger->tarnixTaskEnded("ContactsService", "3.0", "pick", Json{{"item_count", 3}}, &failure);

    const auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->attributes, (Json{{"plugin_version", "3.0"},
                                       {"task_name", "pick"},
                                       {"message", "Camera unavailable [E42]"},
                                       {"item_count", 3}}));
}

// Ending a task closes it. So an end with no matching start stores nothing, and a second end after
// a single start finds nothing open.
TEST_F(TarnixKORVALoggerTest, AnEndWithoutAnOpenTaskRecordsNothing) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->tarnixTaskEnded("LocationService", "1", "locate", std::nullopt, nullptr);
    EXPECT_TRUE(storedEvents().empty()) << "never started";

    logger->tarnixTaskStarted("LocationService", "1", "locate");
    logger->tarnixTaskEnded("LocationService", "1", "locate", std::nullopt, nullptr);
    logger->tarnixTaskEnded("LocationService", "1", "locate", std::nullopt, nullptr);
    EXPECT_EQ(storedEvents().size(), 1u) << "the second end finds no open task";
}

// Each end below differs from the open task in exactly one of version, task name or plug-in id, so
// none of them matches. Only the exact triple at 178 closes the task.
TEST_F(TarnixKORVALoggerTest, TasksAreMatchedOnIdVersionAndName) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->tarnixTaskStarted("LocationService", "1", "locate");
    logger->tarnixTaskEnded("LocationService", "2", "locate", std::nullopt, nullptr);
    logger->tarnixTaskEnded("LocationService", "1", "track", std::nullopt, nullptr);
    logger->tarnixTaskEnded("GeofencingService", "1", "locate", std::nullopt, nullptr);
    EXPECT_TRUE(storedEvents().empty());

    logger->tarnixTaskEnded("LocationService", "1", "locate", std::nullopt, nullptr);
    EXPECT_EQ(storedEvents().size(), 1u);
}

// A repeated start of the same triple replaces the open task. The stored start time is therefore
// the later one, (kStartTime + 10) * 1000, and the second end finds nothing open.
TEST_F(TarnixKORVALoggerTest, ASecondStartReplacesTheFirst) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->tarnixTaskStarted("DocumentScanner", "1", "scan");
    testsupport::clock()->advance(10);
    logger->tarnixTaskStarted("DocumentScanner", "1", "scan");
    logger->tarnixTaskEnded("DocumentScanner", "1", "scan", std::nullopt, nullptr);
    logger->tarnixTaskEnded("DocumentScanner", "1", "scan", std::nullopt, nullptr);

    const auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->startTime, static_cast<std::int64_t>((testsupport::kStartTime + 10) * 1000));
}

// With a null manager nothing is stored, yet starts are still tracked, so a task started without a
// manager can end once a manager is set.
TEST_F(TarnixKORVALoggerTest, WithoutAManagerNothingIsRecordedButTasksStillOpen) {
    auto logger = TarnixKORVALogger::create(nullptr, TarnixLogLevel::DEBUG);
    logger->log("NFCService", "1", "read", "text", TarnixLogLevel::ERROR);
    logger->tarnixTaskStarted("NFCService", "1", "read");
    logger->tarnixTaskEnded("NFCService", "1", "read", std::nullopt, nullptr);
    EXPECT_TRUE(storedEvents().empty());

    // An end without a manager does not close the task: once a manager is
    // there, the task opened before can still end.
    logger->tarnixTaskStarted("NFCService", "1", "write");
    logger->tarnixTaskEnded("NFCService", "1", "write", std::nullopt, nullptr);
    logger->setAnalyticsManager(manager());
    logger->tarnixTaskEnded("NFCService", "1", "write", std::nullopt, nullptr);
    const auto event = onlyEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->attributes->at("task_name"), "write");
}

// An empty plug-in id makes event building fail, so neither the log line nor the task end adds
// anything to the store.
TEST_F(TarnixKORVALoggerTest, AnEventTheBuilderRejectsIsNotStored) {
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    logger->log("", "1", "task", "no plug-in id", TarnixLogLevel::ERROR);
    logger->tarnixTaskStarted("", "1", "task");
    logger->tarnixTaskEnded("", "1", "task", std::nullopt, nullptr);
    EXPECT_TRUE(storedEvents().empty());
}

// A native service forwards its own id and version to the delegate logger. Here that gives one
// error-schema event from log and one interaction event from the task.
TEST_F(TarnixKORVALoggerTest, WorksAsTheLoggerOfANativeService) {
    class Scanner : public tarnix::TarnixNativeService {
    public:
        std::string pluginId() const override { return "BarcodeScanner"; }
        std::string pluginVersion() const override { return "4.0"; }
        EnablementCheck enablementCheck() const override { return {}; }
        void setEnablementCheck(EnablementCheck) override {}
        std::shared_ptr<tarnix::TarnixLogger> loggerDelegate() const override { return logger; }
        void setLoggerDelegate(std::shared_ptr<tarnix::TarnixLogger> value) override { logger = std::move(value); }
        std::shared_ptr<tarnix::TarnixLogger> logger;
    } scanner;
    scanner.setLoggerDelegate(TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO));

    scanner.log("scan", "opened", TarnixLogLevel::WARNING);
    scanner.tarnixTaskStarted("scan");
    scanner.tarnixTaskEnded("scan", Json{{"barcode_type", "QR"}}, nullptr);

    std::map<VQASchemaType, Json> attributesBySchema;
    // Events are keyed by schema, so a second event of the same schema would overwrite the first.
    // The expectations assume one event of each schema.
    for (const auto& event : storedEvents()) attributesBySchema[event->schemaType] = *event->attributes;
    EXPECT_EQ(attributesBySchema[VQASchemaType::error],
              (Json{{"plugin_version", "4.0"}, {"task_name", "scan"}, {"message", "WARNING-opened"}}));
    EXPECT_EQ(attributesBySchema[VQASchemaType::interaction],
              (Json{{"plugin_version", "4.0"}, {"task_name", "scan"}, {"message", ""}, {"barcode_type", "QR"}}));
}

// A page that calls a plug-in in a loop while the store is slow: the events
// waiting to be stored are bounded, the newest past the bound are dropped and
// counted in the analytics log, and the plug-in never waits.
TEST_F(TarnixKORVALoggerTest, ABurstBeyondTheQueueDropsTheNewestAndSaysHowManyWithoutBlocking) {
    // kMaxPendingEvents bounds how many events may wait to be stored. The bound's value is read
    // from the logger itself.
    constexpr auto kQueued = TarnixKORVALogger::kMaxPendingEvents;
    constexpr int kBurst = 10000;
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    std::size_t mostWaiting = 0;
    {
        // Store writes block until release() is called, or until this object leaves scope at 269.
        testsupport::StuckStoreWrites stuck;
        // Event "0" is logged and the test waits until its write is stuck. That event is then
        // being stored rather than waiting, which is why every bound below is kQueued + 1.
        logger->log("BarcodeScanner", "1.2", "scan", "0", TarnixLogLevel::INFO);
        ASSERT_TRUE(stuck.waitForWrite());
        std::atomic<bool> logged{false};
        // The burst runs on its own thread, so a logger that blocked on the full queue would show
        // up as a timeout at 265 rather than as a hung test.
        std::thread page([&] {
            for (int i = 1; i <= kBurst; ++i) {
                logger->log("BarcodeScanner", "1.2", "scan", std::to_string(i), TarnixLogLevel::INFO);
            }
            logged = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return logged.load(); }, 60)) << "the plug-in waited for the store";
        // The in-flight count is taken while the store is still held, which is the peak number of
        // waiting events.
        mostWaiting = platform::BackgroundActivity::inFlight();
        stuck.release();
        page.join();
    }
    EXPECT_LE(mostWaiting, kQueued + 1) << "events waiting while the store was held";

    const auto events = storedEvents();
    // The stored events are "0" plus messages 1 through kQueued. Messages kQueued + 1 through
    // kBurst were dropped, which is kBurst - kQueued events.
    ASSERT_EQ(events.size(), kQueued + 1) << "the event being stored and a full queue";
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The check relies on fetchAllEvents returning events in the order they were stored.
        ASSERT_EQ(events[i]->attributes->at("message"), "INFO-" + std::to_string(i)) << "the oldest are kept, in order";
    }
    // The analytics file log is written through the log sink, so it is flushed before the file is
    // read back.
    platform::LogSink::flush();
    const auto log = platform::veltrane::VQSDKFileLogger(platform::veltrane::kVQAnalyticsComponentName).readFile();
    ASSERT_TRUE(log);
    // The warning gives the total dropped over the whole burst, kBurst - kQueued, together with
    // the bound that was full.
    const auto warning = "[TarnixKORVALogger] Dropped " + std::to_string(kBurst - kQueued) + " plug-in events: " +
                         std::to_string(kQueued) + " were already waiting to be stored.";
    EXPECT_NE(log->find(warning), std::string::npos) << *log;

    // With room again, events are stored as before.
    logger->log("BarcodeScanner", "1.2", "scan", "after", TarnixLogLevel::INFO);
    // Once the store is released, the queue drains and a new event is accepted, so the count grows
    // by one to kQueued + 2.
    EXPECT_EQ(storedEvents().size(), kQueued + 2);
}

// Many plug-in threads start and end their own tasks at once: every finished
// task is stored exactly once.
TEST_F(TarnixKORVALoggerTest, EveryTaskFinishedOnManyThreadsIsStoredOnce) {
    // 8 threads run 100 tasks each, for 800 tasks. The thread index is used as the version, so
    // tasks from different threads never share an id, version and name triple.
    constexpr int kThreads = 8;
    constexpr int kTasksPerThread = 100;
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([logger, t] {
            const std::string plugin = "CalendarService";
            // Open a batch, then close it in reverse, so that many tasks of
            // all threads are open at once.
            for (int batch = 0; batch < kTasksPerThread; batch += 10) {
                for (int i = batch; i < batch + 10; ++i) {
                    logger->tarnixTaskStarted(plugin, std::to_string(t), "task-" + std::to_string(i));
                }
                for (int i = batch + 9; i >= batch; --i) {
                    // item_count equals the task's index, so each stored event can be checked to
                    // carry the results of its own task.
                    logger->tarnixTaskEnded(plugin, std::to_string(t), "task-" + std::to_string(i),
                                            Json{{"item_count", i}}, nullptr);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::map<std::string, int> seen;
    for (const auto& event : storedEvents()) {
        const auto& attributes = *event->attributes;
        const auto task = attributes.at("task_name").get<std::string>();
        // The version and task name together identify one task. Exactly 800 keys, each seen once,
        // means no task was lost or stored twice.
        ++seen[attributes.at("plugin_version").get<std::string>() + "/" + task];
        EXPECT_EQ("task-" + std::to_string(attributes.at("item_count").get<int>()), task);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kTasksPerThread));
    for (const auto& [task, count] : seen) EXPECT_EQ(count, 1) << task;
}

// Several threads race to end the same open tasks: each task ends once.
TEST_F(TarnixKORVALoggerTest, RacingEndsOfOneTaskStoreItOnce) {
    // 100 tasks are opened once. Then 6 threads each try to end all of them, so exactly one end
    // per task may find it open.
    constexpr int kTasks = 100;
    constexpr int kThreads = 6;
    auto logger = TarnixKORVALogger::create(manager(), TarnixLogLevel::INFO);
    for (int i = 0; i < kTasks; ++i) logger->tarnixTaskStarted("GeofencingService", "1", std::to_string(i));

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([logger] {
            for (int i = 0; i < kTasks; ++i) {
                logger->tarnixTaskEnded("GeofencingService", "1", std::to_string(i), std::nullopt, nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::map<std::string, int> seen;
    for (const auto& event : storedEvents()) ++seen[event->attributes->at("task_name").get<std::string>()];
    // Every task must appear, and each must appear once, which also catches a task that no thread
    // managed to close.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTasks));
    for (const auto& [task, count] : seen) EXPECT_EQ(count, 1) << task;
}

} // namespace
