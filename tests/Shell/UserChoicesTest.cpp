// The user's choices kept in the defaults (the licence's Agree, the developer
// menu's switches): the settings file is written off the main thread, and the
// screen acts on the device's answer when it comes, never before. A second
// tap while the write is under way changes nothing: one tap, one outcome,
// one alert when the device refuses it.

#include "tests/Shell/UserWritesTestSupport.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace vellicor;
using platform::FileManager;
using Operation = FileManager::Operation;

namespace {

using userwritestest::Condition;
using userwritestest::UserWritesTest;

/// The roads of the defaults, a disk that keeps them or refuses them.
class UserChoicesTest : public UserWritesTest {};

/// Holds every write to the defaults' folder made off the main thread until
/// released (at most a few seconds), and then lets it through or refuses it
/// as a full disk would; writes made on the main thread are counted and go
/// through at once, so that code writing there cannot hang the test. The
/// state is shared with the hook, which a writer may still be in when the
/// hold ends.
class HeldSettingsWrites {
public:
    explicit HeldSettingsWrites(bool refusing) {
        FileManager::defaultManager().setFailureInjector(
            [state = state_, refusing, folder = platform::Sandbox::preferencesDirectory()](
                Operation op, const std::filesystem::path& path) -> std::optional<platform::Error> {
                const auto relative = path.lexically_relative(folder);
                if (op != Operation::write || relative.empty() || *relative.begin() == "..") return std::nullopt;
                if (platform::MainQueue::isMainThread()) {
                    ++state->onMainThread;
                } else {
                    std::unique_lock lock(state->mutex);
                    state->released.wait_for(lock, std::chrono::seconds(5), [&state] { return state->isReleased; });
                }
                if (!refusing) return std::nullopt;
                return platform::Error(std::string(platform::kCocoaErrorDomain),
                                       platform::CocoaError::fileWriteOutOfSpace);
            });
    }
    ~HeldSettingsWrites() {
        release();
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 5);
        FileManager::defaultManager().setFailureInjector(nullptr);
    }
    void release() {
        {
            std::lock_guard lock(state_->mutex);
            state_->isReleased = true;
        }
        state_->released.notify_all();
    }
    int writesOnMainThread() const { return state_->onMainThread; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool isReleased = false;
        std::atomic<int> onMainThread{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// A road that keeps a choice in the defaults: `show` brings its screen up,
/// `choose` is the user's tap, `outcomes` counts what the screen did for a
/// kept choice.
struct Choice {
    std::function<void(UserWritesTest&)> show;
    std::function<void(UserWritesTest&)> choose;
    std::function<int(UserWritesTest&)> outcomes;
};

const std::map<UserWrite, Choice>& choices() {
    static const std::map<UserWrite, Choice> all{
        {UserWrite::licence,
         {[](UserWritesTest& t) {
              t.install(true);
              t.licence = EULACoordinator::create();
              t.licence->start([&t](const std::optional<FlowCoordinatorError>&) { ++t.licencePassed; });
              UserWritesTest::settle();
          },
          [](UserWritesTest&) { ASSERT_TRUE(platform::ui::ScreenDump::tap("EULA.agree").has_value()); },
          [](UserWritesTest& t) { return t.licencePassed; }}},
        {UserWrite::loginBar,
         {[](UserWritesTest& t) {
              t.install(true);
              t.context->notificationCenter->addObserver(kLoginViewNavBarDidChangeNotification, nullptr,
                                                         [&t](const platform::Notification&) { ++t.navBarChanges; });
          },
          [](UserWritesTest& t) {
              const auto action = t.devAction(localized("SHOW_LOGIN_BAR"));
              ASSERT_TRUE(action);
              action->perform();
          },
          [](UserWritesTest& t) { return t.navBarChanges; }}},
        {UserWrite::marketingDebugLogging,
         {[](UserWritesTest& t) {
              t.install(true);
              ASSERT_NO_FATAL_FAILURE(t.installPushManager());
          },
          [](UserWritesTest& t) {
              const auto action = t.devAction(localized("ENABLE_ZENTARI_DEBUG_LOGGING"));
              ASSERT_TRUE(action);
              action->perform();
          },
          [](UserWritesTest& t) { return static_cast<int>(t.sdk->takeCalls().size()); }}},
    };
    return all;
}

TEST_P(UserChoicesTest, AChoiceIsWrittenOffTheMainThreadAndActsOnceOnTheAnswer) {
    const auto road = std::get<0>(GetParam());
    const bool refusing = std::get<1>(GetParam()) != Condition::writable;
    const auto& choice = choices().at(road);
    choice.show(*this);
    if (HasFatalFailure()) return;
    int outcomes = 0;
    {
        HeldSettingsWrites held(refusing);
        choice.choose(*this);
        if (HasFatalFailure()) return;
        testsupport::pump();
        EXPECT_EQ(held.writesOnMainThread(), 0) << "the settings file was written on the main thread";
        outcomes += choice.outcomes(*this);
        EXPECT_EQ(outcomes, 0) << "acted on the choice before the device kept it";
        EXPECT_EQ(alertTitle(), std::nullopt) << "said before the device answered";
        // The same tap again while the write is under way.
        choice.choose(*this);
        if (HasFatalFailure()) return;
        held.release();
    }
    settle();
    outcomes += choice.outcomes(*this);
    if (!refusing) {
        EXPECT_EQ(outcomes, 1);
        EXPECT_EQ(alertTitle(), std::nullopt);
        return;
    }
    EXPECT_EQ(outcomes, 0) << "acted on a choice the device did not keep";
    EXPECT_EQ(alertTitle(), std::optional<std::string>(notKeptMessage(road))) << platform::ui::ScreenDump::render();
    tap(localized("LABEL_OK"));
    EXPECT_EQ(alertTitle(), std::nullopt) << "said twice";
}

std::string choiceName(const ::testing::TestParamInfo<std::tuple<UserWrite, Condition>>& info) {
    return userwritestest::testName(std::get<0>(info.param)) +
           (std::get<1>(info.param) == Condition::writable ? "_kept" : "_refused");
}

INSTANTIATE_TEST_SUITE_P(EveryChoice, UserChoicesTest,
                         ::testing::Combine(::testing::Values(UserWrite::licence, UserWrite::loginBar,
                                                              UserWrite::marketingDebugLogging),
                                            ::testing::Values(Condition::writable, Condition::full)),
                         choiceName);

} // namespace
