#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

TEST(ClockTest, TestsRunOnTheManualClock) {
    EXPECT_EQ(platform::currentManualClock(), testsupport::clock());
    EXPECT_DOUBLE_EQ(platform::now(), testsupport::kStartTime);
    testsupport::clock()->advance(1.5);
    EXPECT_DOUBLE_EQ(platform::now(), testsupport::kStartTime + 1.5);
}

TEST(ClockTest, SystemClockIsSecondsSince1970) {
    platform::SystemClock clock;
    // 2020-01-01 .. 2100-01-01
    EXPECT_GT(clock.now(), 1'577'836'800.0);
    EXPECT_LT(clock.now(), 4'102'444'800.0);
}

// Worker threads outlive static destruction. One that stamps log lines and
// asks for the sandbox's folders while the process exits must find the
// clock and the sandbox root still there (a sanitizer build reports the read
// of a freed clock or root otherwise, and the child exits with an error).
TEST(ClockDeathTest, AWorkerStillReadingTheClockWhileTheProcessExitsFindsItThere) {
    EXPECT_EXIT(
        {
            platform::setCurrentClock(std::make_shared<platform::ManualClock>(testsupport::kStartTime));
            platform::Sandbox::setRoot(testsupport::sandboxRoot());
            auto reading = std::make_shared<std::atomic<bool>>(false);
            platform::DispatchQueue::global()->async([reading] {
                for (;;) {
                    volatile double stamp = platform::now();
                    (void)stamp;
                    volatile bool rooted = platform::Sandbox::cachesDirectory().empty();
                    (void)rooted;
                    reading->store(true);
                }
            });
            while (!reading->load()) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
