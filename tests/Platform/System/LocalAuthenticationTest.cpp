/*
 * Tests the simulated device-owner authentication. An LAContext's evaluatePolicy queues a prompt
 * on the shared LocalAuthentication, and respond() settles a waiting prompt so that the reply runs
 * on another thread. Answer collects what each reply saw under its own mutex, and answered() polls
 * until the reply has run. The shared state is reset before and after every test, so prompts,
 * passcode and biometry settings never carry from one test to the next. The cases cover each
 * outcome, a device without a passcode, invalidate(), invalidate racing an evaluation, and the
 * event commands together with the screen dump.
 */
#include "Platform/System/LocalAuthentication.hpp"
#include "Platform/System/LocalAuthenticationEventCommands.hpp"

#include "Platform/UI/EventDriver.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace platform::system;

namespace {

// Shared between the test thread and the reply's thread, so every field is read or written only
// under mutex. The reply's lambda holds its own shared_ptr, so the Answer lives while either side
// still uses it.
struct Answer {
    std::mutex mutex;
    bool done = false;
    bool success = false;
    std::optional<platform::Error> error;
    // Which thread ran the reply, so tests can check it was not the test's own thread.
    std::thread::id thread;
};

// done is set inside the same lock as success and error, so a waiter that sees done also sees both
// of them complete.
LocalAuthentication::Reply recordInto(const std::shared_ptr<Answer>& answer) {
    return [answer](bool success, std::optional<platform::Error> error) {
        std::lock_guard lock(answer->mutex);
        answer->success = success;
        answer->error = std::move(error);
        answer->thread = std::this_thread::get_id();
        answer->done = true;
    };
}

// Takes the lock on each poll because done is written from the reply's thread. Returns waitUntil's
// result, so false means the wait gave up before the reply ran.
bool answered(const std::shared_ptr<Answer>& answer) {
    return testsupport::waitUntil([&] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
    });
}

class LocalAuthenticationTest : public ::testing::Test {
protected:
    // LocalAuthentication::shared() is a process-wide singleton. Without a reset, a leftover
    // prompt or a passcode left off would change the next test's counts and answers.
    void SetUp() override { LocalAuthentication::shared().reset(); }
    void TearDown() override { LocalAuthentication::shared().reset(); }
};

} // namespace

// Each case has one prompt settled by respond(). accept gives success and no error, fail gives
// authenticationFailed, and cancel gives userCancel, both in kLAErrorDomain. The prompt queue is
// empty again after each case.
TEST_F(LocalAuthenticationTest, OwnerOutcomesReachTheReplyOnAWorkerThread) {
    struct Case {
        const char* name;
        LocalAuthentication::Outcome outcome;
        bool success;
        std::optional<long> code;
    } cases[] = {
        {"accept", LocalAuthentication::Outcome::accept, true, std::nullopt},
        {"fail", LocalAuthentication::Outcome::fail, false, LAError::authenticationFailed},
        {"cancel", LocalAuthentication::Outcome::cancel, false, LAError::userCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = LAContext::create();
        auto answer = std::make_shared<Answer>();
        context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Unlock", recordInto(answer));
        // The exact one-element vector proves that this case's prompt is the only one waiting and
        // carries the reason given. A prompt left from an earlier case would show up here.
        ASSERT_EQ(LocalAuthentication::shared().pendingReasons(), std::vector<std::string>{"Unlock"});
        ASSERT_TRUE(LocalAuthentication::shared().respond(c.outcome));
        ASSERT_TRUE(answered(answer));
        // The lock is held for the rest of this iteration's checks and released as the loop body
        // ends.
        std::lock_guard lock(answer->mutex);
        EXPECT_EQ(answer->success, c.success);
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        if (c.code) {
            ASSERT_TRUE(answer->error);
            EXPECT_EQ(answer->error->domain, kLAErrorDomain);
            EXPECT_EQ(answer->error->code, *c.code);
        } else {
            EXPECT_FALSE(answer->error);
        }
        EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u);
    }
}

// Without a passcode, canEvaluatePolicy fails with passcodeNotSet. evaluatePolicy answers with the
// same error and queues no prompt.
TEST_F(LocalAuthenticationTest, WithoutPasscodeThePolicyCannotBeEvaluated) {
    LocalAuthentication::shared().setPasscodeSet(false);
    LocalAuthentication::shared().setBiometryType(LABiometryType::touchID);
    auto context = LAContext::create();
    // The context reports no biometry until canEvaluatePolicy has run. After the call it reports
    // the device's touchID, even though the call failed.
    EXPECT_EQ(context->biometryType(), LABiometryType::none);
    std::optional<platform::Error> error;
    EXPECT_FALSE(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, LAError::passcodeNotSet);
    EXPECT_EQ(context->biometryType(), LABiometryType::touchID);

    auto answer = std::make_shared<Answer>();
    context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Unlock", recordInto(answer));
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "no prompt without a passcode";
    ASSERT_TRUE(answered(answer));
    std::lock_guard lock(answer->mutex);
    EXPECT_FALSE(answer->success);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code, LAError::passcodeNotSet);
}

// invalidate() cancels only its own context's waiting prompt, with appCancel. A second call
// changes nothing. Later calls on that context fail with invalidContext and show no prompt, while
// the other context's prompt stays and can still be accepted.
TEST_F(LocalAuthenticationTest, InvalidateEndsTheContextsPromptAndLaterCalls) {
    auto ended = LAContext::create();
    auto other = LAContext::create();
    auto endedAnswer = std::make_shared<Answer>();
    auto otherAnswer = std::make_shared<Answer>();
    ended->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Ended", recordInto(endedAnswer));
    other->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Other", recordInto(otherAnswer));

    ended->invalidate();
    EXPECT_EQ(LocalAuthentication::shared().pendingReasons(), std::vector<std::string>{"Other"})
        << "only the invalidated context's prompt goes";
    ASSERT_TRUE(answered(endedAnswer));
    {
        std::lock_guard lock(endedAnswer->mutex);
        EXPECT_FALSE(endedAnswer->success);
        ASSERT_TRUE(endedAnswer->error);
        EXPECT_EQ(endedAnswer->error->code, LAError::appCancel);
        EXPECT_NE(endedAnswer->thread, std::this_thread::get_id());
    }
    // The count stays at one: the other context's prompt.
    ended->invalidate();
    EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 1u) << "a second invalidate() changes nothing";

    std::optional<platform::Error> error;
    EXPECT_FALSE(ended->canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, LAError::invalidContext);
    auto lateAnswer = std::make_shared<Answer>();
    ended->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Late", recordInto(lateAnswer));
    ASSERT_TRUE(answered(lateAnswer));
    {
        std::lock_guard lock(lateAnswer->mutex);
        ASSERT_TRUE(lateAnswer->error);
        EXPECT_EQ(lateAnswer->error->code, LAError::invalidContext);
    }
    EXPECT_EQ(LocalAuthentication::shared().pendingReasons(), std::vector<std::string>{"Other"}) << "no prompt";

    // The "Other" prompt is the only one waiting, so respond() settles it.
    ASSERT_TRUE(LocalAuthentication::shared().respond(LocalAuthentication::Outcome::accept));
    ASSERT_TRUE(answered(otherAnswer));
    std::lock_guard lock(otherAnswer->mutex);
    EXPECT_TRUE(otherAnswer->success);
}

// evaluatePolicy runs on a new thread while invalidate() runs on the test thread. If invalidate
// lands first, the answer is invalidContext; if the prompt is queued first, it is cancelled with
// appCancel. Fifty rounds vary the interleaving. The thread captures locals by reference, so it is
// joined before they go out of scope.
TEST_F(LocalAuthenticationTest, InvalidateRacingAnEvaluationLeavesNoPrompt) {
    // Whichever comes first, no prompt of the invalidated context stays.
    for (int round = 0; round < 50; ++round) {
        auto context = LAContext::create();
        auto answer = std::make_shared<Answer>();
        std::thread evaluating([&] {
            context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Unlock", recordInto(answer));
        });
        context->invalidate();
        evaluating.join();
        ASSERT_TRUE(answered(answer));
        EXPECT_EQ(LocalAuthentication::shared().pendingCount(), 0u) << "round " << round;
        std::lock_guard lock(answer->mutex);
        ASSERT_TRUE(answer->error);
        // Either code is accepted because the order of the two calls is not fixed.
        EXPECT_TRUE(answer->error->code == LAError::appCancel || answer->error->code == LAError::invalidContext);
    }
}

// SetUp's reset leaves no prompt waiting, so respond() has nothing to settle and returns false.
TEST_F(LocalAuthenticationTest, RespondWithoutPromptReportsFalse) {
    EXPECT_FALSE(LocalAuthentication::shared().respond(LocalAuthentication::Outcome::accept));
}

// The EventDriver commands "biometry", "passcode" and "auth" set the device and settle prompts. An
// unknown biometry value, or "auth" with nothing waiting, makes execute() fail. The screen dump
// shows the waiting prompt with its reason in quotes, and no prompt once it is settled.
TEST_F(LocalAuthenticationTest, EventsDriveTheDeviceAndTheDumpShowsThePrompt) {
    platform::ui::EventDriver driver;
    registerLocalAuthenticationEventCommands(driver);
    ASSERT_TRUE(driver.execute("biometry touch"));
    EXPECT_EQ(LocalAuthentication::shared().biometryType(), LABiometryType::touchID);
    ASSERT_TRUE(driver.execute("biometry none"));
    EXPECT_EQ(LocalAuthentication::shared().biometryType(), LABiometryType::none);
    ASSERT_TRUE(driver.execute("passcode off"));
    EXPECT_FALSE(LocalAuthentication::shared().isPasscodeSet());
    // The passcode is turned back on, or the later evaluatePolicy would answer passcodeNotSet
    // without showing a prompt.
    ASSERT_TRUE(driver.execute("passcode on"));
    EXPECT_FALSE(driver.execute("biometry iris"));
    EXPECT_FALSE(driver.execute("auth accept")) << "no prompt waits";

    auto answer = std::make_shared<Answer>();
    LAContext::create()->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Authenticate to unlock",
                                        recordInto(answer));
    EXPECT_NE(platform::ui::ScreenDump::render().find("Authentication prompt \"Authenticate to unlock\""),
              std::string::npos);
    ASSERT_TRUE(driver.execute("auth cancel"));
    ASSERT_TRUE(answered(answer));
    EXPECT_EQ(platform::ui::ScreenDump::render().find("Authentication prompt"), std::string::npos);
    std::lock_guard lock(answer->mutex);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code, LAError::userCancel);
}
