// The bounded stores whose operations go through what they hold, each
// operation at the store's bound against a quarter of it, a ratio in one run
// (see BoundBenchmarkSupport.hpp): near 1 where the operation costs what it
// costs well under the bound.
//
//   BoundedStoresBenchmark --benchmark_filter=Event
// gives bursts of markers' events stored, and a page's hand-over of the
// oldest events (fetched, then deleted once confirmed), with the event store
// at its bound of 10,000 events against 2,500, each filled through the store
// as markers fill it (and checked to be there: the count of events, and the
// bytes on disk well under the store's bound of bytes, so that the count is
// the bound measured); and the first hand-over of a relaunch with 9,000
// events of a user who signed out left in the store against none. The
// other benchmarks an operation of the fault
// queue, the open markers, the notification centre's delivered
// notifications, the opened-URL records and the web view's journal of
// calls into the page.

#include "bench/AppBenchmarkSupport.hpp"
#include "bench/BoundBenchmarkSupport.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Fault.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/DiskUsage.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/SDKs/Veltrane/VQSDKAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"
#include "Platform/System/UserNotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/Web/WebView.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vellicor;

namespace {

namespace fs = std::filesystem;
using platform::veltrane::VQSDKEventStoreManager;
using platform::veltrane::VQSDKInstrumentationEvent;

// The event store ----------------------------------------------------------

/// An interaction's event as the analytics logger builds it.
std::shared_ptr<const VQSDKInstrumentationEvent> interactionEvent() {
    static const auto manager = platform::veltrane::VQSDKAnalyticsManager::create(std::nullopt);
    return platform::veltrane::VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [](platform::veltrane::VQSDKInstrumentationEventBuilder& builder) {
            builder.setName("universalLinks");
            builder.setSchemaType(platform::veltrane::VQASchemaType::interaction);
            builder.setAttributes(platform::Json{{"isColdStart", "warmStart"},
                                   {"carrierInfo", {{"carrier", "Unknown"}}},
                                   {"communityType", "Vesk"}});
        },
        manager);
}

constexpr VQSDKEventStoreManager::Limits kEventLimits{};
constexpr std::size_t kEventBound = kEventLimits.maxEvents;

/// The state is not the one the benchmark claims to measure: stop, rather
/// than report a figure for another state.
void require(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "BoundedStoresBenchmark: %s\n", what.c_str());
    std::abort();
}

/// An event store in a folder of its own, filled and emptied only through
/// the store itself, so that what it counts of its folder at its first
/// write and keeps from then on is what lies there. It is filled as the
/// analytics logger fills it: small writes, each joining the newest batch
/// file while that stays under the store's joining size.
class EventStoreAt {
public:
    /// Events a filling write stores (a few kilobytes).
    static constexpr std::size_t kFillWrite = 25;

    EventStoreAt(const std::string& name, std::size_t size)
        : folder_(platform::Sandbox::applicationSupportDirectory() / "BoundedStores" / name),
          size_(size) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        store_ = VQSDKEventStoreManager::create(folder_, kEventLimits);
        fill();
    }
    const std::shared_ptr<VQSDKEventStoreManager>& store() const { return store_; }
    std::size_t size() const { return size_; }

    /// Events stored now, read from the files.
    std::size_t held() const { return store_->numberOfEvents(); }
    /// What the folder takes on the disk, every file in whole blocks, as
    /// `du` counts it.
    std::uint64_t onDisk() const {
        std::uint64_t bytes = 0;
        for (const auto& item : fs::directory_iterator(folder_)) bytes += platform::diskBytes(item.path()).value_or(0);
        return bytes;
    }

    /// Brings the store back to its size through the store: its oldest
    /// events handed over (fetched, then deleted) when it holds more, new
    /// ones stored when it holds fewer; then checks it is there.
    void fill() {
        auto held = this->held();
        while (held > size_) {
            const auto batch = store_->fetchEvents(held - size_, std::size_t{1} << 30);
            require(batch && !batch->events.empty(), "the store's oldest events could not be fetched");
            std::vector<std::string> ids;
            for (const auto& event : batch->events) ids.push_back(event->eventId);
            store_->deleteEvents(ids);
            held = this->held();
        }
        while (held < size_) {
            const auto count = std::min(kFillWrite, size_ - held);
            std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
            for (std::size_t i = 0; i < count; ++i) events.push_back(interactionEvent());
            store_->storeEvents(std::move(events));
            held += count;
        }
        require(this->held() == size_, fmt::format("{}: {} events stored, not {}", folder_.filename().string(),
                                                   this->held(), size_));
        // Every bound but the count is well away (the bytes below the nine
        // tenths a drop leaves), so that the count is the bound measured;
        // a quarter store is under every bound.
        require(onDisk() < kEventLimits.maxBytes - kEventLimits.maxBytes / 10,
                fmt::format("{}: {} bytes on disk, near the store's bound of bytes",
                            folder_.filename().string(), onDisk()));
    }

    /// How the state reads, for the benchmark's label.
    std::string describe() const {
        return fmt::format("{} events, {:.1f} MiB on disk", held(), static_cast<double>(onDisk()) / (1 << 20));
    }

private:
    fs::path folder_;
    std::size_t size_;
    std::shared_ptr<VQSDKEventStoreManager> store_;
};

/// The label of a benchmark of the event store: the bound measured, and
/// what the stores at the bound and under it hold.
std::string eventStoresLabel(const EventStoreAt& atBound, const EventStoreAt& under) {
    return fmt::format("count bound of {} events (and {} MiB): {} against {}", kEventBound,
                       kEventLimits.maxBytes >> 20, atBound.describe(), under.describe());
}

/// Ten bursts of 100 events stored, as the analytics logger stores markers
/// logged while it writes, with the store at its bound of events against a
/// quarter of it. At the bound the first burst takes the store past it,
/// and it drops its oldest events down to nine tenths of the bound (opening
/// only the files it drops from); under it nothing is dropped. Each store is
/// brought back to its size between runs, through the store.
void BM_EventBurstStoredAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBurst = 100;
    constexpr std::size_t kBursts = 10;
    std::map<std::size_t, std::unique_ptr<EventStoreAt>> stores;
    for (const auto size : {kEventBound, kEventBound / 4}) {
        stores[size] = std::make_unique<EventStoreAt>("stored-" + std::to_string(size), size);
    }
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> burst;
    for (std::size_t i = 0; i < kBurst; ++i) burst.push_back(interactionEvent());
    state.SetLabel(eventStoresLabel(*stores[kEventBound], *stores[kEventBound / 4]));
    std::map<std::size_t, bool> ran;
    benchsupport::boundAgainstQuarter(
        state, kEventBound,
        [&](std::size_t size) {
            auto& store = *stores[size];
            if (ran[size]) {
                // What the last run left: at the bound, a drop to nine
                // tenths of it and the bursts after; under it, every event.
                const auto expected = size == kEventBound
                                          ? kEventBound - kEventBound / 10 + (kBursts - 1) * kBurst
                                          : size + kBursts * kBurst;
                require(store.held() == expected,
                        fmt::format("{} events after storing at {}, not {}", store.held(), size, expected));
            }
            store.fill();
            ran[size] = true;
        },
        [&](std::size_t size) {
            for (std::size_t i = 0; i < kBursts; ++i) stores[size]->store()->storeEvents(burst);
        });
    state.counters["events_per_run"] = static_cast<double>(kBurst * kBursts);
}
BENCHMARK(BM_EventBurstStoredAtTheBound)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A page's hand-over of the oldest events (fetched, then deleted once
/// confirmed) with the store at its bound of events against a quarter of it.
void BM_EventsHandedOverAtTheBound(benchmark::State& state) {
    std::map<std::size_t, std::unique_ptr<EventStoreAt>> stores;
    std::map<std::size_t, std::shared_ptr<CommunityEventStoreManager>> pages;
    for (const auto size : {kEventBound, kEventBound / 4}) {
        stores[size] = std::make_unique<EventStoreAt>("handed-" + std::to_string(size), size);
        pages[size] = CommunityEventStoreManager::create(stores[size]->store());
    }
    state.SetLabel(eventStoresLabel(*stores[kEventBound], *stores[kEventBound / 4]));
    std::map<std::size_t, bool> ran;
    benchsupport::boundAgainstQuarter(
        state, kEventBound,
        [&](std::size_t size) {
            auto& store = *stores[size];
            if (ran[size]) {
                const auto expected = size - CommunityEventStoreManager::kPayloadEvents;
                require(store.held() == expected,
                        fmt::format("{} events after a hand-over at {}, not {}", store.held(), size, expected));
            }
            store.fill();
            ran[size] = true;
        },
        [&](std::size_t size) {
            const auto& page = pages[size];
            benchmark::DoNotOptimize(page->payload("transaction"));
            page->deleteEvents("transaction");
        });
    state.counters["events_per_hand_over"] = CommunityEventStoreManager::kPayloadEvents;
}
BENCHMARK(BM_EventsHandedOverAtTheBound)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A store as the app finds it at a relaunch, written once and laid out
/// afresh for each run: the events of a user who signed out while the app
/// ended before their deletion was through (`leftovers` of them, the
/// oldest), then a payload's worth of the signed-in user's, all written
/// through the store in writes of kFillWrite events as the analytics logger
/// writes them.
class RelaunchedEventStore {
public:
    RelaunchedEventStore(const std::string& name, std::size_t leftovers)
        : written_(platform::Sandbox::applicationSupportDirectory() / "BoundedStores" / (name + "-written")),
          folder_(platform::Sandbox::applicationSupportDirectory() / "BoundedStores" / name) {
        std::error_code ignored;
        fs::remove_all(written_, ignored);
        const auto store = VQSDKEventStoreManager::create(written_, kEventLimits);
        const auto write = [&](std::size_t count, const std::string& userId) {
            for (std::size_t done = 0; done < count;) {
                std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
                for (; events.size() < EventStoreAt::kFillWrite && done < count; ++done) {
                    auto event = std::make_shared<VQSDKInstrumentationEvent>(*interactionEvent());
                    event->userId = userId;
                    event->orgId = "00Dorg";
                    events.push_back(std::move(event));
                }
                store->storeEvents(std::move(events));
            }
        };
        write(leftovers, "005leaver");
        write(CommunityEventStoreManager::kPayloadEvents, kPresentUserId);
        require(store->numberOfEvents() == leftovers + CommunityEventStoreManager::kPayloadEvents,
                fmt::format("{}: {} events written, not {}", name, store->numberOfEvents(),
                            leftovers + CommunityEventStoreManager::kPayloadEvents));
    }

    /// Lays the written files out as the relaunched app finds them (once the
    /// last run's work off the main thread is done), with a page's hand-over
    /// over a store opened on them.
    void relaunch() {
        require(platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 60),
                "the last hand-over's work off the main thread did not end");
        std::error_code error;
        fs::remove_all(folder_, error);
        fs::copy(written_, folder_, error);
        require(!error, "the written store could not be laid out: " + error.message());
        page_ = CommunityEventStoreManager::create(VQSDKEventStoreManager::create(folder_, kEventLimits));
    }
    CommunityEventStoreManager& page() const { return *page_; }

    static constexpr const char* kPresentUserId = "005present";

private:
    fs::path written_;
    fs::path folder_;
    std::shared_ptr<CommunityEventStoreManager> page_;
};

/// The first hand-over of a relaunch (its payload, on the main thread) with
/// 9,000 events of a user who signed out left in the store, against none.
/// The user signed in then is handed none of them; what deletes them does
/// not run on the main thread, so it is not in the figure (and is awaited
/// before the next run).
void BM_FirstHandOverWithLeftoverEvents(benchmark::State& state) {
    constexpr std::size_t kLeftovers = 9'000;
    std::map<std::size_t, std::unique_ptr<RelaunchedEventStore>> stores;
    for (const auto leftovers : {kLeftovers, std::size_t{0}}) {
        stores[leftovers] = std::make_unique<RelaunchedEventStore>("relaunched-" + std::to_string(leftovers), leftovers);
    }
    auto credentials = std::make_shared<platform::veltrane::VQOAuthCredentials>("present", "client");
    credentials->userId = RelaunchedEventStore::kPresentUserId;
    credentials->organizationId = "00Dorg";
    const auto& accounts = AppContext::current()->userAccountManager;
    accounts->setCurrentUserAccount(platform::veltrane::VQUserAccount::create(std::move(credentials)));
    benchsupport::boundAgainstUnder(
        state, kLeftovers, 0, [&](std::size_t leftovers) { stores[leftovers]->relaunch(); },
        [&](std::size_t leftovers) { benchmark::DoNotOptimize(stores[leftovers]->page().payload("transaction")); });
    platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 60);
    accounts->setCurrentUserAccount(nullptr);
}
BENCHMARK(BM_FirstHandOverWithLeftoverEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

// Queues and records kept in memory --------------------------------------

class PageFault final : public Fault {
public:
    std::optional<std::string> description() const override { return "The page could not be loaded."; }
};

/// A fault added for a screen of its own, with the queue at its bound
/// (faults of as many screens) against a quarter.
void BM_FaultAddedAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBound = FaultManager::kMaximumFaults;
    std::map<std::size_t, std::shared_ptr<FaultManager>> queues;
    std::vector<std::shared_ptr<platform::ui::ViewController>> screens;
    for (std::size_t i = 0; i <= kBound; ++i) screens.push_back(platform::ui::ViewController::create());
    const auto fault = std::make_shared<PageFault>();
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            auto& queue = queues[size];
            if (queue && queue->faults().size() == size) return;
            queue = FaultManager::create();
            for (std::size_t i = 0; i < size; ++i) queue->addFault(fault, screens[i]);
        },
        [&](std::size_t size) { queues[size]->addFault(fault, screens[kBound]); });
}
BENCHMARK(BM_FaultAddedAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A marker created with the open markers at their bound (the oldest goes,
/// with its warning) against a quarter.
void BM_MarkerCreatedAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBound = KORVAMarkerCenter::kMaxOpenMarkers;
    std::map<std::size_t, std::shared_ptr<KORVAMarkerCenter>> centres;
    std::map<std::size_t, std::vector<std::string>> created;
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            auto& centre = centres[size];
            if (!centre) centre = KORVAMarkerCenter::create([](std::shared_ptr<const KORVAMarker>) {});
            auto& ids = created[size];
            while (centre->openMarkerCount() > size) {
                centre->log(ids.back());
                ids.pop_back();
            }
            while (centre->openMarkerCount() < size) {
                ids.push_back(centre->createMarker(KORVAMarkerName::perfTest, KORVAMarkerType::performance));
            }
        },
        [&](std::size_t size) {
            created[size].push_back(centres[size]->createMarker(KORVAMarkerName::perfTest, KORVAMarkerType::performance));
        });
}
BENCHMARK(BM_MarkerCreatedAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A remote notification delivered to the notification centre (the app not
/// active) with its delivered notifications and the payloads removed from it
/// at their bound against a quarter, for payloads of the argument's bytes (as
/// JSON text): a short
/// alert, and one near the largest a notification may carry. Before each
/// timed delivery the store is written to its file on a thread of its own,
/// as its background writes are, so that the main thread meets none of that
/// work; the delivery queues the next write. A run of a hundred deliveries
/// at each size: each fills the store anew.
void BM_NotificationDeliveredAtTheBound(benchmark::State& state) {
    using platform::system::UNUserNotificationCenter;
    constexpr std::size_t kBound = UNUserNotificationCenter::kDeliveredCapacity;
    const auto payloadBytes = static_cast<std::size_t>(state.range(0));
    const auto centre = UNUserNotificationCenter::current();
    int sent = 0;
    const auto payload = [&] {
        platform::Json userInfo{{"aps", {{"alert", {{"title", "A reply to your post"}, {"body", "Someone replied."}}}}},
                                {"id", fmt::format("{:08}", ++sent)}};
        const auto bytes = platform::serializeJson(userInfo).size();
        // ,"more":"…": 10 bytes around the padding.
        if (payloadBytes > bytes + 10) userInfo["more"] = std::string(payloadBytes - bytes - 10, 'r');
        return userInfo;
    };
    const auto sample = platform::serializeJson(payload()).size();
    require(sample == payloadBytes, fmt::format("a payload of {} bytes, not {}", sample, payloadBytes));
    require(payloadBytes <= UNUserNotificationCenter::kMaximumPayloadBytes, "a payload past the limit never arrives");
    std::map<std::size_t, bool> ran;
    // The payload of the timed delivery, made beforehand as the push service makes it.
    platform::Json next;
    // The main thread's processor time: the write each delivery queues runs
    // on a thread of its own, at once.
    benchsupport::boundAgainstQuarter<benchsupport::ThreadCPUClock>(
        state, kBound,
        [&](std::size_t size) {
            // What the delivery before left: one more than a quarter after
            // one under the bound, the bound (its oldest gone) after one at it.
            if (ran[size]) {
                const auto expected = size == kBound ? kBound / 4 + 1 : kBound;
                const auto held = centre->deliveredNotifications().size();
                require(held == expected, fmt::format("{} delivered before a delivery at {}, not {}", held, size, expected));
            }
            centre->resetForTesting();
            // As many payloads removed (as a sign-out removes the leaving
            // user's), each looked for as a notification arrives.
            for (std::size_t i = 0; i < size; ++i) centre->arrive(payload());
            std::vector<std::string> identifiers;
            for (const auto& notification : centre->deliveredNotifications()) {
                identifiers.push_back(notification.request.identifier);
            }
            centre->removeDeliveredNotifications(identifiers);
            for (std::size_t i = 0; i < size; ++i) centre->arrive(payload());
            std::thread([] { platform::BurstWriter::flushAll(); }).join();
            next = payload();
            ran[size] = true;
        },
        [&](std::size_t) { centre->arrive(next); });
    centre->resetForTesting();
    state.counters["payload_bytes"] = static_cast<double>(payloadBytes);
}
BENCHMARK(BM_NotificationDeliveredAtTheBound)
    ->Arg(92)
    ->Arg(4000)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

/// A link opened outside the app with the opened-URL records at their bound
/// against a quarter (the browser's presented-URL records keep theirs the
/// same way).
void BM_ExternalLinkOpenedAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBound = platform::ui::Application::kOpenedURLRecordCapacity;
    auto& application = platform::ui::Application::shared();
    const auto link = platform::Url::parse("https://outside.example.test/offers/summer?from=community").value();
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            application.reset();
            for (std::size_t i = 0; i < size; ++i) application.open(link);
            platform::MainQueue::runUntilIdle();
        },
        [&](std::size_t) { application.open(link); });
    platform::MainQueue::runUntilIdle();
    application.reset();
}
BENCHMARK(BM_ExternalLinkOpenedAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A call into the page with the web view's journal at its bound against a quarter.
void BM_PageCallAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBound = platform::web::WebView::kJournalCapacity;
    const auto webView = platform::web::WebView::create();
    const std::string script = "window.dispatchEvent(new CustomEvent('appStateChanged', {detail: 'active'}));";
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            platform::MainQueue::runUntilIdle();
            webView->clearJavaScriptJournal();
            for (std::size_t i = 0; i < size; ++i) webView->evaluateJavaScript(script);
        },
        [&](std::size_t) { webView->evaluateJavaScript(script); });
    platform::MainQueue::runUntilIdle();
}
BENCHMARK(BM_PageCallAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
