/*
 * Tests the marketing push manager. The tests cover its creation from the provisioning file, the
 * SDK set-up, and the guest or signed-in contact key it gives the SDK. They also cover set-up
 * again on a community switch, races between slow contact-id requests and sign-outs, the in-app
 * permission URL, background refresh scheduling, the debug-logging switch and in-app message
 * display. The sdk member records each call as a string such as "setProfileId key-3", so most
 * checks compare ordered call lists. rest can hold answers and release them later, and markers
 * collects interaction and error markers. Before the step it checks, a test drains these records,
 * so earlier traffic does not count.
 */
#include "VellicorApp/Push/ZentariPushManager.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/SDKs/Veltrane/VQRestRequest.hpp"
#include "Platform/System/BackgroundTaskScheduler.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/Push/PushTestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace vellicor;
using platform::Json;
using pushtest::entryJson;

namespace {

class ZentariPushManagerTest : public pushtest::PushTest {
protected:
    // Writes the provisioning JSON to a file and creates a manager from that path, with the shared
    // sdk; the result is null when no usable entry is found.
    std::shared_ptr<ZentariPushManager> make(const Json& provisioning) {
        return ZentariPushManager::create(writeProvisioning(provisioning), sdk);
    }
    // The manager's log lines carry the class-name prefix added here.
    static bool info(const std::string& text) { return pushtest::logged("INFO", "ZentariPushManager: " + text); }

    /// The running context's marketing push manager, registered.
    std::shared_ptr<ZentariPushManager> installManager(bool delayRegistration) {
        // A sign-out before may have put the global REST service in its place.
        context->setNetworkService(rest);
        // finishSetUp below completes the SDK's set-up, so the manager returned is already
        // registered.
        auto manager = make(entryJson("app", delayRegistration));
        context->setMktPushManager(manager);
        sdk->finishSetUp();
        return manager;
    }
    /// Signs the user out as the SDK does: the context's clean-up while the
    /// user is still current, then nobody.
    void signOut() {
        AppContext::cleanupWithUserLogout();
        accounts->user = nullptr;
    }
    /// Every contact key the SDK has been given since the last call, in order.
    std::vector<std::string> takeContactKeys() {
        std::vector<std::string> keys;
        for (const auto& call : sdk->takeCalls()) {
            // "setProfileId " is 13 characters, so substr(13) keeps only the key; "setProfileId
            // guest-1" gives "guest-1".
            if (call.starts_with("setProfileId ")) keys.push_back(call.substr(13));
        }
        return keys;
    }
    // Sample credentials with only userId changed, so two accounts from this differ in user id
    // alone.
    static std::shared_ptr<platform::veltrane::VQUserAccount> accountOf(const std::string& userId) {
        auto credentials = apptest::sampleCredentials();
        credentials->userId = userId;
        return platform::veltrane::VQUserAccount::create(std::move(credentials));
    }
};

TEST_F(ZentariPushManagerTest, WithoutAnEntryThereIsNoManagerAndNoPrompt) {
    // A provisioning file with only a "Sandbox" entry yields no manager, and so does no path at
    // all. Neither reaches the SDK, and each logs the skip line once, so it appears twice.
    EXPECT_EQ(ZentariPushManager::create(writeProvisioning(Json{{"Sandbox", entryJson("s", false)}}), sdk), nullptr);
    EXPECT_EQ(ZentariPushManager::create(std::nullopt, sdk), nullptr);
    EXPECT_TRUE(sdk->takeCalls().empty());
    const auto lines = apptest::appLogTexts("INFO");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("Zentari configuration not found. Skipping Zentari "
                                                 "initialization/registration") != std::string::npos;
                            }),
              2);
}

TEST_F(ZentariPushManagerTest, TheFirstRegistrationSetsTheGuestKeyUnlessRegistrationWaitsForOne) {
    // Upper-case hex in 8-4-4-4-12 groups, the form a newly made guest key is expected to take.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const struct {
        const char* name;
        bool delay;
        std::optional<std::string> storedGuest;
    } cases[] = {
        {"no stored guest key", false, std::nullopt},
        {"a stored guest key", false, "guest-1"},
        {"registration waits for a contact key", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored guest key is reset per case, so one case's key never carries into the next.
        context->userDefaults->removeObject(ZentariPushManager::kGuestUserKey);
        if (c.storedGuest) context->userDefaults->setObject(ZentariPushManager::kGuestUserKey, Json(*c.storedGuest));
        takeInteractionNames();
        const auto manager = make(entryJson("app", c.delay));
        ASSERT_NE(manager, nullptr);
        // create only initializes the SDK; the rest of registration waits for finishSetUp.
        EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"initialize app"});
        sdk->finishSetUp();

        // Without delay, a stored guest key is reused, otherwise a new UUID is stored. Either way
        // it is set before location watching and the two delegates. With delay, no guest key is
        // stored or set.
        const auto guest = context->userDefaults->stringForKey(ZentariPushManager::kGuestUserKey);
        std::vector<std::string> expected;
        if (c.delay) {
            EXPECT_EQ(guest, std::nullopt);
        } else {
            ASSERT_TRUE(guest.has_value());
            if (c.storedGuest) EXPECT_EQ(guest, c.storedGuest);
            else EXPECT_TRUE(std::regex_match(*guest, uuid)) << *guest;
            expected.push_back("setProfileId " + *guest);
        }
        for (const char* call : {"startWatchingLocation", "setURLHandlingDelegate", "setEventDelegate"}) {
            expected.push_back(call);
        }
        EXPECT_EQ(sdk->takeCalls(), expected);
        auto names = takeInteractionNames();
        EXPECT_EQ(names.front(), KORVAMarkerName::zentariInitialized);
        // zentariInitialized always comes first; setting a guest key raises one more marker.
        EXPECT_EQ(names.size(), c.delay ? 1u : 2u) << "a guest key logs whose key it is";
        EXPECT_TRUE(info(std::string("Delay Registration Until Contact Key is set = ") + (c.delay ? "true" : "false")));
    }
}

TEST_F(ZentariPushManagerTest, AFailedSetUpLogsAndRaisesTheErrorMarkerOnly) {
    // A failed set-up makes initialize the only SDK call and raises one error-type
    // initializationFailed marker.
    sdk->failure = zentariBuildConfigError();
    const auto manager = make(entryJson("app", false));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"initialize app"});
    ASSERT_EQ(markers->errors.size(), 1u);
    EXPECT_EQ(markers->errors[0].name, KORVAMarkerName::zentariInitializationFailed);
    EXPECT_EQ(markers->errors[0].type, KORVAErrorType::error);
    EXPECT_TRUE(pushtest::logged("ERROR", "ZentariPushManager: Failed to configure Zentari with error = "
                                          "The marketing notifications could not be configured."));
}

TEST_F(ZentariPushManagerTest, ACommunitySwitchSetsTheSDKUpAgainForTheNewEntry) {
    // The first entry delays registration, so its set-up sets no key before the calls are drained.
    const auto path = writeProvisioning(entryJson("first", true));
    const auto manager = ZentariPushManager::create(path, sdk);
    ASSERT_NE(manager, nullptr);
    sdk->finishSetUp();
    sdk->takeCalls();

    struct Case {
        const char* name;
        platform::zentari::ModuleStatus status;
        bool signedIn;
        std::optional<std::string> path;
        std::vector<std::string> calls;
    };
    // The second entry does not delay registration and gets its own file.
    const std::string second = writeProvisioning(entryJson("second", false), "second.json");
    // While the SDK is initialising, or with no path, update only disables push. Operational with
    // a path, it tears down, initializes the new entry, then disables push.
    const Case cases[] = {
        {"while the SDK initialises", platform::zentari::ModuleStatus::initializing, false, second, {"disablePush"}},
        {"without a path", platform::zentari::ModuleStatus::operational, false, std::nullopt, {"disablePush"}},
        // Push goes off after the new set-up has started; it comes on again
        // when the set-up finishes.
        {"signed out", platform::zentari::ModuleStatus::operational, false, second,
         {"tearDown", "initialize second", "disablePush"}},
        {"signed in", platform::zentari::ModuleStatus::operational, true, second,
         {"tearDown", "initialize second", "disablePush"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->status = c.status;
        accounts->user = c.signedIn ? hybridtest::makeAccount() : nullptr;
        takeInteractionNames();
        manager->update(c.path);
        EXPECT_EQ(sdk->takeCalls(), c.calls);
        // Single-call cases start no new set-up, so there is nothing more to finish.
        if (c.calls.size() == 1) continue;
        rest->answer = Json{{"ContactId", "contact-7"}};
        sdk->finishSetUp();
        // Waits for the contact-id request's background work, then pumps, since the key is set on
        // the main queue.
        ASSERT_TRUE(testsupport::waitUntil([&] { return platform::BackgroundActivity::inFlight() == 0; }));
        testsupport::pump(); // the contact id is set on the main queue
        const auto calls = sdk->takeCalls();
        ASSERT_FALSE(calls.empty());
        const auto names = takeInteractionNames();
        if (c.signedIn) {
            // The signed-in user's contact key (its request answers on a worker
            // thread, before or after the delegates are set), and no guest road.
            auto others = calls;
            // The contact-id key must appear exactly once, at any position, and the remaining
            // calls must be the three set-up calls in order.
            std::erase(others, "setProfileId contact-7");
            EXPECT_EQ(calls.size(), others.size() + 1);
            EXPECT_EQ(others, (std::vector<std::string>{"startWatchingLocation", "setURLHandlingDelegate",
                                                        "setEventDelegate"}));
            // Without the guest road, no zentariInitialized marker is raised.
            EXPECT_EQ(std::count(names.begin(), names.end(), KORVAMarkerName::zentariInitialized), 0);
            EXPECT_TRUE(info("Reconfigure Zentari with Current User"));
        } else {
            EXPECT_EQ(names.front(), KORVAMarkerName::zentariInitialized);
            EXPECT_EQ(calls, (std::vector<std::string>{
                                 "setProfileId " + context->userDefaults->stringForKey("guestUser").value_or("?"),
                                 "startWatchingLocation", "setURLHandlingDelegate", "setEventDelegate"}));
        }
    }
    EXPECT_TRUE(info("Zentari is initializing skipping reconfiguration."));
}

TEST_F(ZentariPushManagerTest, TheSignedInContactKeyIsTheContactIdElseUserAndOrg) {
    const auto manager = make(entryJson("app", true));
    ASSERT_NE(manager, nullptr);
    const auto account = hybridtest::makeAccount();
    accounts->user = account;
    const struct {
        const char* name;
        std::expected<Json, platform::Error> answer;
        std::string key;
        bool isContactId;
    } cases[] = {
        {"a contact id", Json{{"ContactId", "003contact"}}, "003contact", true},
        {"no contact id", Json{{"Id", "005user"}}, "005user_00Dorg", false},
        {"a contact id that is no string", Json{{"ContactId", 42}}, "005user_00Dorg", false},
        {"a failed request", std::unexpected(platform::Error("VQRestAPIErrorDomain", 500)), "005user_00Dorg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->takeCalls();
        takeInteractionNames();
        rest->answer = c.answer;
        manager->setContactKey(account);
        // The request answers on a worker thread, so the case waits for the marker; the lock below
        // guards markers while reading it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return markers->interactionCount() > 0; }));
        const auto requests = rest->takeRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, platform::veltrane::VQRestMethod::GET);
        EXPECT_EQ(requests[0].path, "/v60.0/records/user/005user");
        EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setProfileId " + c.key});
        std::lock_guard lock(markers->mutex);
        ASSERT_EQ(markers->interactions.size(), 1u);
        EXPECT_EQ(markers->interactions[0].name, KORVAMarkerName::zentariContactIdAvailable);
        // contactKeyIsContactId tells whether the key came from ContactId or from the user_org
        // fallback.
        EXPECT_EQ(markers->interactions[0].attributes, Json({{"contactKeyIsContactId", c.isContactId}}));
    }
}

TEST_F(ZentariPushManagerTest, AGivenKeyIsSetOnlyWhenThereIsOne) {
    const auto manager = make(entryJson("app", true));
    sdk->takeCalls();
    // An empty key sets nothing and raises no marker; it only logs the warning.
    manager->setContactKey(std::optional<std::string>());
    EXPECT_TRUE(sdk->takeCalls().empty());
    EXPECT_TRUE(pushtest::logged("WARNING", "ZentariPushManager: No contact Key found. Skipping contact key update."));
    EXPECT_TRUE(markers->interactions.empty());
    manager->setContactKey(std::optional<std::string>("key-3"));
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setProfileId key-3"});
    ASSERT_EQ(markers->interactions.size(), 1u);
    // A key passed in directly is reported with contactKeyIsGuest true.
    EXPECT_EQ(markers->interactions[0].attributes, Json({{"contactKeyIsGuest", true}}));
}

TEST_F(ZentariPushManagerTest, TheGuestKeyAfterSignOutIsTheStoredOneElseANewOneStored) {
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const auto manager = make(entryJson("app", true));
    sdk->takeCalls();
    context->userDefaults->setObject("guestUser", Json("guest-9"));
    // With no argument the guest road runs: the stored "guest-9" is reused.
    manager->setContactKey();
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setProfileId guest-9"});

    context->userDefaults->removeObject("guestUser");
    // With nothing stored, a new UUID is made, stored, then set, with no warning logged.
    manager->setContactKey();
    const auto stored = context->userDefaults->stringForKey("guestUser");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(std::regex_match(*stored, uuid)) << *stored;
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setProfileId " + *stored});
    EXPECT_FALSE(pushtest::logged("WARNING", "No contact Key found."));
}

TEST_F(ZentariPushManagerTest, ASignOutLeavesTheSDKNoContactKeyOfTheUserWhoLeft) {
    const struct {
        const char* name;
        bool delayRegistration;
    } cases[] = {
        {"registration waits for a contact key: no guest key was stored at registration", true},
        {"registration does not wait: the guest key stored at registration", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->userDefaults->removeObject(ZentariPushManager::kGuestUserKey);
        const auto manager = installManager(c.delayRegistration);
        const auto alice = accountOf("005alice");
        accounts->user = alice;
        rest->answer = Json{{"ContactId", "003alice"}};
        takeContactKeys();
        manager->setContactKey(alice);
        // takeContactKeys drains on each poll, so this waits until exactly alice's contact id has
        // been set.
        ASSERT_TRUE(testsupport::waitUntil([&] { return takeContactKeys() == std::vector<std::string>{"003alice"}; }));

        signOut();
        testsupport::pump();
        // The SDK's contact key is the guest key now, stored for the next sign-out too.
        const auto keys = takeContactKeys();
        ASSERT_FALSE(keys.empty()) << "the signed-out user's key stays in the SDK";
        const auto guest = context->userDefaults->stringForKey(ZentariPushManager::kGuestUserKey);
        ASSERT_TRUE(guest.has_value());
        // The last key set after sign-out must be the stored guest key, not alice's contact id.
        EXPECT_EQ(keys.back(), *guest);
        EXPECT_NE(keys.back(), "003alice");
        EXPECT_FALSE(pushtest::logged("WARNING", "No contact Key found. Skipping contact key update."));
    }
}

TEST_F(ZentariPushManagerTest, AContactIdThatArrivesAfterItsUserSignedOutChangesNothing) {
    const struct {
        const char* name;
        bool nextUserSignsIn;
    } cases[] = {
        {"nobody signed in since", false},
        {"another user signed in since", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->userDefaults->setObject(ZentariPushManager::kGuestUserKey, Json("guest-1"));
        const auto manager = installManager(false);
        const auto alice = accountOf("005alice");
        accounts->user = alice;
        // Alice's contact id is slow to come.
        rest->hold = true;
        rest->answer = Json{{"ContactId", "003alice"}};
        takeContactKeys();
        manager->setContactKey(alice);
        signOut();
        std::string expected = "guest-1";
        if (c.nextUserSignsIn) {
            const auto bob = accountOf("005bob");
            accounts->user = bob;
            // The sign-in gives the context its user's REST service again.
            context->setNetworkService(rest);
            // With hold off, bob's request answers at once while alice's stays pending until the
            // release below.
            rest->hold = false;
            rest->answer = Json{{"ContactId", "003bob"}};
            manager->setContactKey(bob);
            ASSERT_TRUE(testsupport::waitUntil([&] { return platform::BackgroundActivity::inFlight() == 0; }));
            testsupport::pump();
            expected = "003bob";
        }
        auto keys = takeContactKeys();
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), expected);

        // Alice's answer comes now.
        takeInteractionNames();
        rest->release();
        testsupport::pump();
        keys = takeContactKeys();
        // alice's late answer must neither set a key nor raise a marker, whether nobody or bob is
        // signed in now.
        EXPECT_TRUE(keys.empty()) << "the late answer set " << (keys.empty() ? "" : keys.back());
        EXPECT_TRUE(takeInteractionNames().empty());
        // Restored so the next case's requests answer at once.
        rest->hold = false;
    }
}

TEST_F(ZentariPushManagerTest, TheLaunchRegistrationAnsweringWhileAUserIsSignedInLeavesHerContactKey) {
    const struct {
        const char* name;
        /// Her contact id is still on its way when the registration answers.
        bool keyOnItsWay;
    } cases[] = {
        {"her contact key was set before the answer", false},
        {"her contact key comes after the answer", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->userDefaults->setObject(ZentariPushManager::kGuestUserKey, Json("guest-1"));
        // A sign-out in an earlier case may have replaced the network service, so rest is set
        // again.
        context->setNetworkService(rest);
        // The registration the manager starts at launch registers at once and
        // is slow to answer.
        const auto manager = make(entryJson("app", false));
        context->setMktPushManager(manager);
        const auto alice = accountOf("005alice");
        accounts->user = alice;
        rest->hold = c.keyOnItsWay;
        rest->answer = Json{{"ContactId", "003alice"}};
        takeContactKeys();
        manager->setContactKey(alice);
        if (!c.keyOnItsWay) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return takeContactKeys() == std::vector<std::string>{"003alice"}; }));
        }

        takeInteractionNames();
        // Finishing set-up after alice's key was set, or while it is still pending, sets the
        // delegates but not the guest key, and logs that it kept hers.
        sdk->finishSetUp();
        EXPECT_EQ(sdk->takeCalls(),
                  (std::vector<std::string>{"startWatchingLocation", "setURLHandlingDelegate", "setEventDelegate"}))
            << "the registration sets the delegates up and no key";
        EXPECT_EQ(takeInteractionNames(), std::vector<KORVAMarkerName>{KORVAMarkerName::zentariInitialized});
        EXPECT_TRUE(info("Keeping the signed-in user's contact key over the guest key."));
        if (c.keyOnItsWay) {
            // Releasing the held request now sets her key after the registration has answered.
            rest->release();
            testsupport::pump();
            EXPECT_EQ(takeContactKeys(), std::vector<std::string>{"003alice"});
            rest->hold = false;
        }

        // Once she has signed out the guest key is the SDK's again.
        signOut();
        testsupport::pump();
        // Sign-out puts back the guest key stored before the case began.
        EXPECT_EQ(takeContactKeys(), std::vector<std::string>{"guest-1"});
    }
}

TEST_F(ZentariPushManagerTest, TheInAppPermissionURLAsksAndStoresItsFlagWhateverTheAnswer) {
    const auto manager = make(entryJson("app", true));
    // The completed flag is stored whether notifications are denied or allowed. Remote
    // registration and its one marker follow only on allow.
    for (const auto answer : {platform::system::PermissionAnswer::deny, platform::system::PermissionAnswer::allow}) {
        context->userDefaults->removeObject(ZentariPushManager::kInAppPushCompletedKey);
        platform::system::PermissionPresets::setAnswer(platform::system::PermissionKind::notifications, answer);
        takeInteractionNames();
        manager->vqzt_handleURL(*platform::Url::parse(ZentariPushManager::kPushPermissionURL), "URL");
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return context->userDefaults->boolForKey(ZentariPushManager::kInAppPushCompletedKey); }));
        // Waiting and pumping lets the registration's queued work finish before
        // isRegisteredForRemoteNotifications is read.
        testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
        testsupport::pump();
        const bool granted = answer == platform::system::PermissionAnswer::allow;
        EXPECT_EQ(platform::ui::Application::shared().isRegisteredForRemoteNotifications(), granted);
        const auto names = takeInteractionNames();
        EXPECT_EQ(names.size(), granted ? 1u : 0u);
    }
    // The deny case logs this error line.
    EXPECT_TRUE(pushtest::logged("ERROR", "ZentariPushManager: Notification access denied! nil"));
    // Another URL, even one that differs in case only, opens in the app (here
    // without a coordinator: nothing happens) and asks for nothing.
    context->userDefaults->removeObject(ZentariPushManager::kInAppPushCompletedKey);
    // An upper-case scheme does not match the permission URL, so the flag stays unset.
    manager->vqzt_handleURL(*platform::Url::parse("OSTREL://show-push-permission"), "URL");
    testsupport::pump();
    EXPECT_FALSE(context->userDefaults->boolForKey(ZentariPushManager::kInAppPushCompletedKey));
}

TEST_F(ZentariPushManagerTest, TheBackgroundTaskCompletesThenSchedulesTheNextRefresh) {
    const auto package = apptest::copyPackage();
    install(vellicor::ApplicationBundle::create(platform::Bundle::atPath(package)));
    platform::Bundle::setMainBundlePath(package);
    const auto manager = make(entryJson("app", true));
    sdk->takeCalls();
    // The identifier comes from the installed package's bundle, so the package is installed and
    // made the main bundle first.
    const auto identifier = ZentariPushManager::backgroundTaskIdentifier();
    EXPECT_EQ(identifier, "com.vellicor.app.mktrefreshtask");

    const auto scheduler = platform::system::BGTaskScheduler::shared();
    manager->backgroundRefresh();
    manager->scheduleBackgroundRefresh();
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"refresh"});
    ASSERT_EQ(scheduler->pendingRequests().size(), 1u);
    // No earliest begin date is set on the scheduled request.
    EXPECT_EQ(scheduler->pendingRequests()[0].earliestBeginDate, std::nullopt);

    // Running the task takes the pending request; the wait below sees a new one scheduled by the
    // handler.
    ASSERT_TRUE(scheduler->run(*identifier));
    ASSERT_TRUE(testsupport::waitUntil([&] { return scheduler->pendingRequests().size() == 1; }));
    testsupport::waitUntil([] { return platform::BackgroundActivity::inFlight() == 0; });
    // The task reports completion true, and refresh is called once more on the SDK.
    EXPECT_EQ(scheduler->lastTask(*identifier)->completion(), true) << "completed before the refresh";
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"refresh"});
    EXPECT_TRUE(info("Background refresh triggered."));
}

TEST_F(ZentariPushManagerTest, TheDebugSwitchIsStoredAndMirroredIntoTheSDK) {
    const auto manager = make(entryJson("app", true));
    sdk->takeCalls();
    EXPECT_FALSE(manager->debugLoggingEnabled());
    std::optional<WriteResult> answer;
    const auto hear = [&answer](WriteResult kept) { answer = std::move(kept); };
    manager->setDebugLoggingEnabled(true, hear);
    // The SDK's logging changes only after the device has kept the switch and answered hear.
    EXPECT_TRUE(sdk->takeCalls().empty()) << "the SDK's logging changed before the device kept the switch";
    ASSERT_TRUE(testsupport::waitUntil([&answer] { return answer.has_value(); }));
    // A WriteResult holding a value means the write succeeded.
    EXPECT_TRUE(answer->has_value());
    EXPECT_TRUE(manager->debugLoggingEnabled());
    EXPECT_TRUE(context->userDefaults->boolForKey("enableDebugLogging"));
    EXPECT_EQ(sdk->takeCalls(), std::vector<std::string>{"setDebugLoggingEnabled true"});
    EXPECT_TRUE(info("MKT debug logging is true..."));

    // Without the SDK's module the default and the log line still happen.
    const auto bare = ZentariPushManager::create(writeProvisioning(entryJson("app", true), "bare.json"), nullptr);
    ASSERT_NE(bare, nullptr);
    answer.reset();
    bare->setDebugLoggingEnabled(false, hear);
    ASSERT_TRUE(testsupport::waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_TRUE(answer->has_value());
    EXPECT_FALSE(context->userDefaults->boolForKey("enableDebugLogging"));
}

TEST_F(ZentariPushManagerTest, InAppMessagesAreShownAndReported) {
    const auto manager = make(entryJson("app", true));
    // Any message may show when no gate is up; didShow and didClose each raise one marker.
    EXPECT_TRUE(manager->vqzt_shouldShow(Json::object()));
    manager->vqzt_didShow(Json::object());
    manager->vqzt_didClose(Json::object());
    ASSERT_EQ(markers->interactions.size(), 2u);
    EXPECT_EQ(markers->interactions[0].attributes, Json({{"inAppMessageDisplayed", true}}));
    EXPECT_EQ(markers->interactions[1].attributes, Json({{"inAppMessageClosed", true}}));

    // None shows over a gate (the lock's window, say): it would cover the gate.
    const auto gate = platform::ui::Window::create();
    gate->windowLevel = 1;
    gate->isGate = true;
    // A key, visible window marked isGate blocks in-app messages; hiding it lets them show again.
    gate->makeKeyAndVisible();
    EXPECT_FALSE(manager->vqzt_shouldShow(Json::object()));
    gate->setHidden(true);
    EXPECT_TRUE(manager->vqzt_shouldShow(Json::object()));
    // Clears every window so later tests start without the gate.
    platform::ui::Window::resetAll();
}

} // namespace
