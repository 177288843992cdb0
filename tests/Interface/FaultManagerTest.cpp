/*
 * Tests how FaultManager chooses, shows and drops queued faults. Each test builds a fresh manager
 * with FaultManager::create and queues faults with addFault, which can tie a fault to a screen. It
 * then calls presentFault with the fixture's screen, and sometimes with the screen that appears.
 * It checks the fault returned, the Toast found among that screen's subviews, and what faults()
 * still holds. The network tests put NetworkServicing doubles on the context and pump the main
 * loop, so that 403 answers have landed before the queue is read. Each case dismisses its toast so
 * the next lookup on the shared screen does not find it.
 */
#include "VellicorApp/Interface/FaultManager.hpp"

#include "VellicorApp/Core/Faults.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Interface/Toast.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include "VellicorApp/Community/NetworkService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vellicor;

namespace {

// Looks only at direct subviews and returns the first that casts to Toast. A null result is how
// the tests check that nothing was presented.
std::shared_ptr<Toast> shownToast(const platform::ui::View& view) {
    for (const auto& sub : view.subviews()) {
        if (auto toast = std::dynamic_pointer_cast<Toast>(sub)) return toast;
    }
    return nullptr;
}

// Uses the fixture's app info unchanged, which the tests treat as the normal edition.
class FaultManagerTest : public interfacetest::InterfaceTest {};

// Sets YarrowinAppType to "preSale" in the app info. The preview test expects this to change
// AppBootstrapFault's flags and action.
class PreviewFaultManagerTest : public interfacetest::InterfaceTest {
protected:
    std::function<void(platform::Json&)> editInfo() override {
        return [](platform::Json& info) { info["YarrowinAppType"] = "preSale"; };
    }
};

} // namespace

// Each case lists faults in the order added and the index of the one presentFault must return. The
// expected ranking is access above bootstrap above web, and among equals the earliest added wins.
// For example, {web, access, bootstrap} yields index 1, the access fault.
TEST_F(FaultManagerTest, PresentationShowsTheMostImportantFaultAndEmptiesTheQueue) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<const Fault>> queue;
        std::size_t shownIndex;
    };
    const auto web = std::make_shared<WebViewFault>("Page failed");
    const auto otherWeb = std::make_shared<WebViewFault>("Second page failed");
    const auto access = std::make_shared<AccessAPIFault>();
    const auto bootstrap = std::make_shared<AppBootstrapFault>();
    // A second object of the same type, so that pointer comparison can tell which of two equal
    // access faults was shown.
    const auto secondAccess = std::make_shared<AccessAPIFault>();
    const Case cases[] = {
        {"web, access, bootstrap: access", {web, access, bootstrap}, 1},
        {"bootstrap before web", {web, bootstrap}, 1},
        {"equal priority keeps the order added", {web, otherWeb}, 0},
        {"two access faults: the first", {access, secondAccess, web}, 0},
        {"one fault", {bootstrap}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case, so no fault carries over into the next case.
        auto manager = FaultManager::create();
        for (const auto& fault : c.queue) manager->addFault(fault);
        const auto shown = manager->presentFault(screen);
        EXPECT_EQ(shown, c.queue[c.shownIndex]);
        // The whole queue is expected to be empty after one presentation, not just to have lost
        // the fault that was shown.
        EXPECT_TRUE(manager->faults().empty()) << "faults not shown are dropped";
        const auto toast = shownToast(*screen->view());
        ASSERT_TRUE(toast);
        // A fault with no description is expected to give an empty label.
        EXPECT_EQ(toast->descriptionLabel()->text, shown->description().value_or(""));
        // Removes this case's toast from the shared screen, so shownToast in the next case starts
        // from nothing.
        toast->dismiss();
    }
}

TEST_F(FaultManagerTest, EmptyQueueShowsNothing) {
    auto manager = FaultManager::create();
    EXPECT_EQ(manager->presentFault(screen), nullptr);
    EXPECT_EQ(shownToast(*screen->view()), nullptr);
}

// All three faults are AppBootstrapFault, so they share a rank and only the screen rules decide. A
// fault tied to a screen is expected to show only when presentFault is given that screen. It is
// dropped once that screen is gone. A fault tied to no screen is settled, shown or dropped, by any
// presentation.
TEST_F(FaultManagerTest, AScreensFaultWaitsForThatScreenAndGoesWithIt) {
    // Two screens besides the one shown: a preloaded tab and a sheet.
    struct Case {
        const char* name;
        bool tabFault;
        bool sheetFault;
        bool appWideFault;
        // When true, the test's reference to the sheet is reset before anything is presented. The
        // cases expect the manager to treat the sheet as gone.
        bool sheetGone;
        /// Who comes on screen: the tab, the sheet, or nobody in particular.
        const char* appears;
        /// The fault shown; and, per fault, whether it is still queued after.
        const char* shown;
        // Whether each screen-bound fault is expected to still be queued after the presentation.
        bool tabFaultLeft;
        bool sheetFaultLeft;
    };
    const Case cases[] = {
        {"the tab's fault waits while the sheet appears", true, false, false, false, "sheet", "none", true, false},
        {"the tab's fault shows when the tab appears", true, false, false, false, "tab", "tab", false, false},
        {"the sheet's fault never shows on the tab", false, true, false, false, "tab", "none", false, true},
        {"a gone sheet's fault is dropped", true, true, false, true, "tab", "tab", false, false},
        {"a gone sheet's fault is dropped on any presentation", false, true, false, true, "anyone", "none", false, false},
        {"a fault of no screen shows on any screen", true, false, true, false, "sheet", "app", true, false},
        {"the appearing screen's own fault before one of no screen of equal rank", false, true, true, false, "sheet",
         "sheet", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tab = platform::ui::makeController<interfacetest::Screen>();
        // Not const, so that a case can reset it.
        auto sheet = platform::ui::makeController<interfacetest::Screen>();
        const auto tabFault = std::make_shared<AppBootstrapFault>();
        const auto sheetFault = std::make_shared<AppBootstrapFault>();
        const auto appWideFault = std::make_shared<AppBootstrapFault>();
        auto manager = FaultManager::create();
        if (c.tabFault) manager->addFault(tabFault, tab);
        if (c.sheetFault) manager->addFault(sheetFault, sheet);
        if (c.appWideFault) manager->addFault(appWideFault);
        // No case with sheetGone makes the sheet appear, so *sheet below is never taken on a reset
        // pointer.
        if (c.sheetGone) sheet.reset();

        const std::string appears = c.appears;
        // "tab" and "sheet" use the overload that names the appearing screen, and any other value
        // uses the one without. For example, tab and app-wide faults with "sheet" appearing show
        // the app-wide fault and leave the tab's fault waiting.
        const auto shown = appears == "tab"      ? manager->presentFault(screen, *tab)
                           : appears == "sheet" ? manager->presentFault(screen, *sheet)
                                                : manager->presentFault(screen);
        const std::string expected = c.shown;
        // Maps the case's expected name to the fault object. "none" maps to null.
        const std::shared_ptr<const Fault> expectedFault = expected == "tab"     ? tabFault
                                                           : expected == "sheet" ? sheetFault
                                                           : expected == "app"   ? appWideFault
                                                                                 : nullptr;
        EXPECT_EQ(shown, expectedFault);
        const auto toast = shownToast(*screen->view());
        // The toast is looked for on the fixture's screen, the first argument, never on the tab or
        // sheet. So a toast exists exactly when a fault came back.
        EXPECT_EQ(toast != nullptr, expectedFault != nullptr) << "the toast goes on the controller given";
        if (toast) toast->dismiss();
        const auto left = manager->faults();
        EXPECT_EQ(std::ranges::count(left, tabFault), c.tabFaultLeft ? 1 : 0);
        EXPECT_EQ(std::ranges::count(left, sheetFault), c.sheetFaultLeft ? 1 : 0);
        // Every case expects the app-wide fault to be gone. In the last case it loses to the
        // sheet's fault of equal rank and is still dropped.
        EXPECT_EQ(std::ranges::count(left, appWideFault), 0) << "a fault of no screen is decided on by any appearance";
    }
}

// A page that fails to load again and again while its screen is away queues
// one fault per failure; only the first of a screen and priority can ever be
// shown (it comes first among equals, and the rest go with it), so it alone
// is kept, and the user sees what an unbounded queue would show.
TEST_F(FaultManagerTest, FailuresWhileAScreenIsAwayKeepOneFaultPerScreenAndPriority) {
    struct Case {
        const char* name;
        bool withBootstrap;
        const char* expectedShown;
    };
    const Case cases[] = {
        {"the first failed load of the tab", false, "tab load 0"},
        {"its bootstrap fault before its failed loads", true, "bootstrap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tab = platform::ui::makeController<interfacetest::Screen>();
        auto manager = FaultManager::create();
        const auto bootstrap = std::make_shared<AppBootstrapFault>();
        // Each pass queues a tab-bound web fault, an app-wide web fault and, optionally, a
        // tab-bound bootstrap fault. Kept unmerged, 10,000 passes would give 20,000 or 30,000
        // entries. The test instead expects one per screen and priority.
        for (int i = 0; i < 10'000; ++i) {
            manager->addFault(std::make_shared<WebViewFault>("tab load " + std::to_string(i)), tab);
            manager->addFault(std::make_shared<WebViewFault>("app-wide load " + std::to_string(i)));
            if (c.withBootstrap) manager->addFault(std::make_shared<AppBootstrapFault>(), tab);
        }
        const auto queued = manager->faults();
        // Insertion order is expected to hold. The first tab load comes first, then the first
        // app-wide load, then the first bootstrap fault when present.
        ASSERT_EQ(queued.size(), c.withBootstrap ? 3u : 2u);
        EXPECT_EQ(queued[0]->description(), "tab load 0");
        EXPECT_EQ(queued[1]->description(), "app-wide load 0");
        // With a bootstrap fault, its medium rank beats both low web faults. Without one, the
        // tab's load and the app-wide load are equal, and "tab load 0" wins by being added first.
        const auto shown = manager->presentFault(screen, *tab);
        ASSERT_TRUE(shown);
        // The local bootstrap is never queued. It only supplies the expected description text.
        EXPECT_EQ(shown->description(), std::string(c.expectedShown) == "bootstrap" ? bootstrap->description()
                                                                                     : c.expectedShown);
        EXPECT_TRUE(manager->faults().empty());
        if (const auto toast = shownToast(*screen->view())) toast->dismiss();
    }
}

// However many screens wait with a fault, the queue holds at most its
// capacity; past it the least important fault goes, never a more important one.
TEST_F(FaultManagerTest, TheQueueHoldsAtMostItsCapacityDroppingTheLeastImportant) {
    // Holding every screen here keeps each web fault's screen alive, so none of them counts as
    // gone until the clear below.
    std::vector<std::shared_ptr<interfacetest::Screen>> screens;
    auto manager = FaultManager::create();
    const auto bootstrap = std::make_shared<AppBootstrapFault>();
    const auto first = platform::ui::makeController<interfacetest::Screen>();
    manager->addFault(bootstrap, first);
    // Each web fault gets its own screen, so no merging by screen and priority applies. The queue
    // must still stop at kMaximumFaults. Because the bootstrap fault ranks higher, the low web
    // faults are the ones expected to be dropped.
    for (std::size_t i = 0; i < 4 * FaultManager::kMaximumFaults; ++i) {
        screens.push_back(platform::ui::makeController<interfacetest::Screen>());
        manager->addFault(std::make_shared<WebViewFault>("load " + std::to_string(i)), screens.back());
    }
    EXPECT_EQ(manager->faults().size(), FaultManager::kMaximumFaults);
    const auto access = std::make_shared<AccessAPIFault>();
    // A high, app-wide fault added to a full queue is expected to get in. The size stays at the
    // cap, so one low fault makes room.
    manager->addFault(access);
    const auto queued = manager->faults();
    EXPECT_EQ(queued.size(), FaultManager::kMaximumFaults);
    EXPECT_EQ(std::ranges::count(queued, bootstrap), 1) << "a more important fault stays";
    EXPECT_EQ(std::ranges::count(queued, access), 1) << "a more important fault comes in";
    // The bootstrap fault sits at index 0, so index 1 holding "load 0" shows that the earliest web
    // faults were kept and later ones dropped.
    EXPECT_EQ(queued[1]->description(), "load 0") << "the first of equals stay";
    // Access is high and app-wide, so it beats the bootstrap fault tied to the first screen.
    EXPECT_EQ(manager->presentFault(screen, *first), access);

    // Faults of screens that are gone make room for new ones.
    screens.clear();
    // Faults of the other screens were still waiting after the presentation. Once those screens
    // are released, adding one fault is expected to leave only that fault.
    manager->addFault(std::make_shared<WebViewFault>("after"), first);
    EXPECT_EQ(manager->faults().size(), 1u);
}

TEST_F(FaultManagerTest, FaultTextsAndFlagsInTheNormalEdition) {
    EXPECT_EQ(AccessAPIFault().description(), localized("API_ACCESS_DISABLED"));
    EXPECT_EQ(AccessAPIFault().priority(), FaultPriority::high);
    EXPECT_FALSE(AccessAPIFault().action());
    EXPECT_EQ(WebViewFault().description(), localized("WEB_VIEW_DEFAULT_ERROR_MESSAGE"));
    // An explicit empty string is kept, unlike the default constructor, which supplies localized
    // text.
    EXPECT_EQ(WebViewFault("").description(), "") << "an empty description is shown as given";
    EXPECT_EQ(WebViewFault().priority(), FaultPriority::low);
    EXPECT_TRUE(WebViewFault().canIgnore());
    const AppBootstrapFault bootstrap;
    EXPECT_EQ(bootstrap.priority(), FaultPriority::medium);
    EXPECT_TRUE(bootstrap.canIgnore());
    ASSERT_TRUE(bootstrap.action());
    EXPECT_EQ(bootstrap.action()->title, localized("REFRESH_BUTTON"));
}

// The preview edition expects the bootstrap fault to be unignorable with a go-back action. Its
// toast is then expected to hide the dismiss button and show the action button.
TEST_F(PreviewFaultManagerTest, BootstrapFaultCannotBeIgnoredInThePreviewEdition) {
    const AppBootstrapFault bootstrap;
    EXPECT_FALSE(bootstrap.canIgnore());
    ASSERT_TRUE(bootstrap.action());
    EXPECT_EQ(bootstrap.action()->title, localized("GO_BACK_BUTTON"));

    auto manager = FaultManager::create();
    manager->addFault(std::make_shared<AppBootstrapFault>());
    // The returned fault is not needed here; only the toast is inspected.
    manager->presentFault(screen);
    const auto toast = shownToast(*screen->view());
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->dismissButton()->isHidden) << "no dismiss button";
    EXPECT_FALSE(toast->actionButton()->isHidden);
}

namespace {

// A service that answers 403 on a thread of its own, as a REST client may.
class WorkerThreadForbiddenService : public NetworkServicing {
public:
    // Each request starts its own thread, which calls the completion with an HTTP 403 error away
    // from the main thread. The threads are kept so the destructor can join them.
    void executeRequest(const platform::veltrane::VQRestRequest&, NetworkCompletion<platform::Json> completion) override {
        threads.emplace_back([completion = std::move(completion)] {
            completion(std::unexpected(platform::Error("HTTP", 403)), std::nullopt);
        });
    }
    void executeDataRequest(const platform::veltrane::VQRestRequest&, NetworkCompletion<platform::Data>) override {}
    std::shared_ptr<platform::veltrane::VQRestTask> executeDownloadRequest(
        const platform::veltrane::VQRestRequest&, platform::HttpDownloadDestination,
        NetworkCompletion<std::filesystem::path>) override {
        return nullptr;
    }
    // Because of this join, destroying the service waits until every completion has run.
    ~WorkerThreadForbiddenService() override {
        for (auto& thread : threads) thread.join();
    }
    std::vector<std::thread> threads;
};

} // namespace

// Two access checks give two 403 answers on worker threads while the main thread keeps adding
// faults. The test expects exactly one access fault in the queue once both answers are in.
TEST_F(FaultManagerTest, AccessFaultFromAWorkerThreadIsQueuedOnTheMainThread) {
    apptest::signIn(*context);
    auto service = std::make_shared<WorkerThreadForbiddenService>();
    context->setNetworkService(service);
    auto faults = FaultManager::create();
    faults->performAPIAccessCheck();
    faults->performAPIAccessCheck();
    // The main thread keeps using the queue while the answers come in.
    for (int i = 0; i < 50; ++i) faults->addFault(std::make_shared<WebViewFault>());
    const auto accessFaults = [&] {
        return std::ranges::count_if(faults->faults(), [](const auto& f) {
            return std::dynamic_pointer_cast<const AccessAPIFault>(f) != nullptr;
        });
    };
    // Waits for the first answer's access fault to reach the queue before tearing the service
    // down.
    ASSERT_TRUE(testsupport::waitUntil([&] { return accessFaults() == 1; }));
    // Both answers are in once the service's threads have ended; the second
    // access fault, of the same rank as the first, is not queued again.
    context->setNetworkService(nullptr);
    service.reset();
    testsupport::pump();
    EXPECT_EQ(accessFaults(), 1);
    EXPECT_EQ(faults->faults().size(), 2u) << "one failed load and one access fault";
}

namespace {

// A service whose 403 answers wait until the test lets them go.
class HeldForbiddenService : public NetworkServicing {
public:
    // Completions are held until release(), so the test decides whether the answer comes before or
    // after the sign-out.
    void executeRequest(const platform::veltrane::VQRestRequest&, NetworkCompletion<platform::Json> completion) override {
        held.push_back(std::move(completion));
    }
    void executeDataRequest(const platform::veltrane::VQRestRequest&, NetworkCompletion<platform::Data>) override {}
    std::shared_ptr<platform::veltrane::VQRestTask> executeDownloadRequest(
        const platform::veltrane::VQRestRequest&, platform::HttpDownloadDestination,
        NetworkCompletion<std::filesystem::path>) override {
        return nullptr;
    }
    void release() {
        // std::exchange empties the list before the calls run, so a later release() does not
        // deliver the same answers again.
        for (auto& completion : std::exchange(held, {})) {
            completion(std::unexpected(platform::Error("HTTP", 403)), std::nullopt);
        }
    }
    std::vector<NetworkCompletion<platform::Json>> held;
};

} // namespace

// The user's access fault, answered after they have signed out or queued
// before and not shown yet: the next user's screen does not show it.
TEST_F(FaultManagerTest, AnAccessFaultOfAUserWhoSignedOutIsShownToNobody) {
    // One case has the 403 arrive after sign-out. The other has it queued while the user is still
    // signed in.
    const struct {
        const char* name;
        bool answeredAfterTheSignOut;
    } cases[] = {
        {"answered after the sign-out", true},
        {"queued before the sign-out", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::signIn(*context);
        auto service = std::make_shared<HeldForbiddenService>();
        context->setNetworkService(service);
        auto faults = FaultManager::create();
        faults->performAPIAccessCheck();
        // Delivers the answer while the user is signed in; the access fault must be queued at that
        // point.
        if (!c.answeredAfterTheSignOut) {
            service->release();
            testsupport::pump();
            ASSERT_EQ(faults->faults().size(), 1u) << "queued for the user signed in";
        }
        // The user signs out.
        UserSession::end();
        context->userAccountManager->setCurrentUserAccount(nullptr);
        // In the "queued before" case the list is already empty, so this delivers nothing.
        service->release();
        testsupport::pump();
        if (c.answeredAfterTheSignOut) {
            // A 403 that arrives after sign-out is expected never to reach the queue.
            EXPECT_TRUE(faults->faults().empty()) << "the next person would be told of the user who left";
        }

        apptest::signIn(*context);
        faults->addFault(std::make_shared<WebViewFault>("Page failed"));
        // A queued access fault would outrank the web fault. So getting the web fault back means
        // the previous user's fault was gone by the time this presentation ran.
        const auto shown = faults->presentFault(screen);
        EXPECT_TRUE(std::dynamic_pointer_cast<const WebViewFault>(shown)) << "the next user sees only their own";
        EXPECT_TRUE(faults->faults().empty());
        // Detaches the service, so the next case starts with a new one.
        context->setNetworkService(nullptr);
    }
}
