#include "Platform/Foundation/LogSink.hpp"

#include "Platform/Foundation/FileManager.hpp"

#include "tests/support/DiskUsageCommand.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using platform::LogLevel;
using platform::LogSink;

namespace {
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
} // namespace

TEST(LogSinkTest, EachComponentHasItsOwnFileWithStampedLines) {
    EXPECT_FALSE(LogSink::readAll("VellicorApp")) << "no file before the first line";
    LogSink::write("VellicorApp", LogLevel::info, "AppCoordinator: Started.");
    LogSink::write("VellicorApp", LogLevel::error, "ConfigFileCache: failed");
    LogSink::write("Analytics", LogLevel::warning, "other component");

    auto app = lines(LogSink::readAll("VellicorApp").value());
    ASSERT_EQ(app.size(), 2u);
    EXPECT_EQ(app[0], "2023-11-14 22:13:20.000 INFO AppCoordinator: Started.");
    EXPECT_EQ(app[1], "2023-11-14 22:13:20.000 ERROR ConfigFileCache: failed");
    EXPECT_EQ(lines(LogSink::readAll("Analytics").value()).size(), 1u);
    EXPECT_EQ(LogSink::fileFor("VellicorApp").parent_path(), testsupport::sandboxRoot() / "Library/Caches/Logs");
}

TEST(LogSinkTest, ALineLoggedWhileAnotherIsPutTogetherLeavesBothWhole) {
    {
        platform::LineBuffer used;
        used.text() = "left over";
    }
    platform::LineBuffer outer;
    EXPECT_TRUE(outer.text().empty()) << "a buffer is handed out empty";
    outer.text() = "Outer: first part";
    // Put together in a buffer of its own while the outer line holds the thread's.
    LogSink::write("VellicorApp", LogLevel::info, {"Inner: ", "a line ", "in pieces"});
    outer.text() += ", second part";
    LogSink::write("VellicorApp", LogLevel::warning, outer.text());

    const auto app = lines(LogSink::readAll("VellicorApp").value());
    ASSERT_EQ(app.size(), 2u);
    EXPECT_EQ(app[0], "2023-11-14 22:13:20.000 INFO Inner: a line in pieces");
    EXPECT_EQ(app[1], "2023-11-14 22:13:20.000 WARNING Outer: first part, second part");
}

TEST(LogSinkTest, ComponentNamesCannotEscapeTheLogFolder) {
    LogSink::write("../../evil", LogLevel::info, "x");
    EXPECT_EQ(LogSink::fileFor("../../evil").parent_path(), testsupport::sandboxRoot() / "Library/Caches/Logs");
    EXPECT_TRUE(LogSink::readAll("../../evil"));
}

TEST(LogSinkTest, NewSandboxStartsWithEmptyLogs) {
    LogSink::write("C", LogLevel::info, "first sandbox");
    testsupport::freshSandbox();
    EXPECT_FALSE(LogSink::readAll("C"));
    LogSink::write("C", LogLevel::info, "second sandbox");
    EXPECT_EQ(lines(*LogSink::readAll("C")).size(), 1u);
}

TEST(LogSinkTest, ConcurrentWritersProduceWholeLines) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LogSink::write("Busy", LogLevel::info, "thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& t : threads) t.join();
    auto all = lines(*LogSink::readAll("Busy"));
    ASSERT_EQ(all.size(), 1600u);
    for (const auto& line : all) EXPECT_NE(line.find(" INFO thread "), std::string::npos) << line;
}

TEST(LogSinkTest, AThreadThatLoggedBeforeWritesToTheFilesOfANewSandbox) {
    // A long-lived worker logs before and after the sandbox is replaced, and
    // after the logs are closed: each line lands in the file of its time.
    std::thread([] { LogSink::write("Worker", LogLevel::info, "first sandbox"); }).join();
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    auto waitFor = [&](int wanted) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step >= wanted; });
    };
    auto advance = [&](int to) {
        {
            std::lock_guard lock(mutex);
            step = to;
        }
        changed.notify_all();
    };
    worker = std::thread([&] {
        LogSink::write("Worker", LogLevel::info, "before");
        advance(1);
        waitFor(2);
        LogSink::write("Worker", LogLevel::info, "after the new sandbox");
        LogSink::write("Worker", LogLevel::info, "again");
        advance(3);
        waitFor(4);
        LogSink::write("Worker", LogLevel::info, "after closing");
        advance(5);
        // Still alive while its lines are read: nothing it holds is flushed
        // by its end.
        waitFor(6);
    });
    waitFor(1);
    // The sandbox changes under the worker, without the logs being closed first.
    const auto nextSandbox = testsupport::sandboxRoot() / "next";
    std::filesystem::create_directories(nextSandbox);
    platform::Sandbox::setRoot(nextSandbox);
    advance(2);
    waitFor(3);
    EXPECT_EQ(lines(LogSink::readAll("Worker").value_or("")).size(), 2u);
    LogSink::closeAll();
    advance(4);
    waitFor(5);
    const auto all = lines(LogSink::readAll("Worker").value_or(""));
    advance(6);
    worker.join();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0].ends_with("INFO after the new sandbox")) << all[0];
    EXPECT_TRUE(all[1].ends_with("INFO again")) << all[1];
    EXPECT_TRUE(all[2].ends_with("INFO after closing")) << all[2];
}

TEST(LogSinkTest, ManyBlocksOfLinesFromSeveralThreadsReachTheFileWholeAndInOrder) {
    // Far more than one block of pending lines: most are written by the log
    // writer while the threads go on logging.
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    const std::string padding(80, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i) {
                LogSink::write("Blocks", LogLevel::info, {"thread ", std::to_string(t), " line ", std::to_string(i), " ", padding});
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const auto all = lines(LogSink::readAll("Blocks").value_or(""));
    ASSERT_EQ(all.size(), std::size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : all) {
        int thread = -1;
        int index = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" INFO ") + 6, "thread %d line %d", &thread, &index), 2) << line;
        ASSERT_TRUE(line.ends_with(padding)) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(index, next[thread]) << "each thread's lines in the order it logged them";
        next[thread] = index + 1;
    }
}

// A component that logs a line for every message a page sends keeps its
// latest lines, at least the file's bound of them and at most twice that,
// on disk and in what readAll() gives: the oldest file is let go.
TEST(LogSinkTest, AComponentKeepsItsLatestLinesWithinTwiceTheFileBound) {
    const std::string padding(200, '.');
    const std::size_t lineBytes = 24 + 5 + padding.size() + 16;
    const auto count = static_cast<int>(3 * LogSink::kMaximumFileBytes / lineBytes);
    for (int i = 0; i < count; ++i) {
        LogSink::write("Flood", LogLevel::info, {"line ", std::to_string(i), " ", padding});
    }
    const auto text = LogSink::readAll("Flood").value_or("");
    EXPECT_GE(text.size(), LogSink::kMaximumFileBytes);
    EXPECT_LE(text.size(), 2 * LogSink::kMaximumFileBytes + 128 * 1024);
    const auto all = lines(text);
    ASSERT_FALSE(all.empty());
    int first = -1;
    ASSERT_EQ(std::sscanf(all.front().c_str() + all.front().find(" INFO ") + 6, "line %d", &first), 1) << all.front();
    EXPECT_GT(first, 0) << "the oldest lines are gone";
    for (std::size_t i = 0; i < all.size(); ++i) {
        int index = -1;
        ASSERT_EQ(std::sscanf(all[i].c_str() + all[i].find(" INFO ") + 6, "line %d", &index), 1) << all[i];
        ASSERT_EQ(index, first + static_cast<int>(i)) << "whole lines in order, none missing";
    }
    EXPECT_EQ(first + static_cast<int>(all.size()), count) << "the latest line is kept";
    std::uintmax_t onDisk = 0;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(LogSink::fileFor("Flood").parent_path())) {
        if (!entry.path().filename().string().starts_with("Flood.")) continue;
        onDisk += entry.file_size();
        files.push_back(entry.path());
    }
    EXPECT_EQ(onDisk, text.size());
    // As the disk counts it: whole blocks, at most one more of each file.
    EXPECT_LE(testsupport::duOfFiles(files), 2 * LogSink::kMaximumFileBytes + 2 * lineBytes + 2 * 4096);
}

// Lines an earlier build set aside without a bound, or a damaged disk: the
// file is no file the sink made, and reading it whole would cost every
// report that attaches the logs its length in time and memory.
TEST(LogSinkTest, LinesSetAsideFarPastTheBoundAreSetAsideUnreadAndLeftOut) {
    const auto file = LogSink::fileFor("Earlier");
    const std::filesystem::path older = file.string() + ".1";
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream create(older); }
    std::filesystem::resize_file(older, 100 * 1024 * 1024);
    LogSink::write("Earlier", LogLevel::info, "the latest line");

    const auto text = LogSink::readAll("Earlier").value_or("");

    ASSERT_EQ(lines(text).size(), 1u);
    EXPECT_LT(text.size(), 100u) << "the lines set aside were read";
    EXPECT_NE(text.find("the latest line"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(older.string() + ".corrupt"), 100u * 1024 * 1024) << "set aside whole";
    EXPECT_FALSE(std::filesystem::exists(older));
    const auto warnings = LogSink::readAll("Foundation").value_or("");
    EXPECT_NE(warnings.find("Library/Caches/Logs/Earlier.log.1"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("its lines are left out."), std::string::npos) << warnings;
}

TEST(LogSinkDeathTest, LinesStillPendingReachTheFileWhenTheProcessExits) {
    // The child process logs into the same folder as this one (handed down
    // through the environment, as the child runs this test afresh).
    const char* inherited = std::getenv("VELLICOR_LOG_EXIT_ROOT");
    const std::filesystem::path root = inherited ? inherited : testsupport::sandboxRoot() / "exiting";
    ::setenv("VELLICOR_LOG_EXIT_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(root);
    EXPECT_EXIT(
        {
            platform::Sandbox::setRoot(root);
            LogSink::write("Exiting", LogLevel::info, "the last line before exit");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("VELLICOR_LOG_EXIT_ROOT");
    platform::Sandbox::setRoot(root);
    const auto all = lines(LogSink::readAll("Exiting").value_or(""));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].ends_with("INFO the last line before exit")) << all[0];
}
