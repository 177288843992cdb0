// The bounded stores whose operations go through what they hold, each
// operation at the store's bound against a quarter of it, a ratio in one run
// (see BoundBenchmarkSupport.hpp): near 1 where the operation costs what it
// costs well under the bound.
//
//   BoundedStoresBenchmark --benchmark_filter=Event
// gives bursts of markers' events stored, and a page's hand-over of the
// oldest events (fetched, then deleted once confirmed), with the event store
// at 10,000 events (one a file, as a store fed one marker at a time keeps
// them) against 2,500; the other benchmarks an operation of the fault
// queue, the open markers, the notification centre's delivered
// notifications, the opened-URL records and the web view's journal of
// calls into the page.

#include "bench/AppBenchmarkSupport.hpp"
#include "bench/BoundBenchmarkSupport.hpp"

#include "VellicorApp/Core/Fault.hpp"
#include "VellicorApp/Interface/FaultManager.hpp"
#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"
#include "VellicorApp/Instrumentation/KORVAMarkerCenter.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"
#include "Platform/System/UserNotificationCenter.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/ViewController.hpp"
#include "Platform/Web/WebView.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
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

/// An event store's folder, filled outside the store: `count` more events,
/// one a batch file, numbered after those there, as the store names them.
class EventFolder {
public:
    explicit EventFolder(const std::string& name)
        : folder_(platform::Sandbox::applicationSupportDirectory() / "BoundedStores" / name) {
        fs::create_directories(folder_);
    }
    const fs::path& folder() const { return folder_; }

    void add(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            std::string line;
            interactionEvent()->appendStoredForm(line);
            line.push_back('\n');
            (void)platform::FileManager::defaultManager().write(folder_ / fmt::format("{:020}.jsonl", next_++),
                                                                platform::dataFromString(line));
        }
    }

private:
    fs::path folder_;
    std::uint64_t next_ = 0;
};

/// A store at `size` events, topped up outside the store when it holds fewer.
struct EventStoreAt {
    EventStoreAt(const std::string& name, std::size_t size)
        : events(name), store(VQSDKEventStoreManager::create(events.folder())), size(size) {}
    void topUp() {
        const auto held = store->numberOfEvents();
        if (held < size) events.add(size - held);
    }
    EventFolder events;
    std::shared_ptr<VQSDKEventStoreManager> store;
    std::size_t size;
};

constexpr std::size_t kEventBound = platform::veltrane::VQSDKEventStoreLimits{}.maxEvents;

/// Ten bursts of 100 events stored, as the analytics logger stores markers
/// logged while it writes: a tenth of the bound, so that at the bound each
/// run crosses it once and pays for dropping the oldest events (the store
/// counts its folder, then drops down to nine tenths of the bound).
void BM_EventBurstStoredAtTheBound(benchmark::State& state) {
    constexpr int kBurst = 100;
    constexpr int kBursts = 10;
    static std::map<std::size_t, std::unique_ptr<EventStoreAt>> stores;
    for (const auto size : {kEventBound, kEventBound / 4}) {
        if (!stores[size]) {
            stores[size] = std::make_unique<EventStoreAt>("stored-" + std::to_string(size), size);
            stores[size]->topUp();
            // The first write counts the folder; every later one knows its totals.
            stores[size]->store->storeEvent(interactionEvent());
        }
    }
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> burst;
    for (int i = 0; i < kBurst; ++i) burst.push_back(interactionEvent());
    // The store at its bound stays there, dropping its oldest; the other
    // starts again at a quarter.
    benchsupport::boundAgainstQuarter(
        state, kEventBound,
        [](std::size_t size) {
            if (size == kEventBound) return;
            stores[size]->store->deleteAllEvents();
            stores[size]->topUp();
        },
        [&](std::size_t size) {
            for (int i = 0; i < kBursts; ++i) stores[size]->store->storeEvents(burst);
        });
    state.counters["events_per_run"] = kBurst * kBursts;
}
BENCHMARK(BM_EventBurstStoredAtTheBound)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventsHandedOverAtTheBound(benchmark::State& state) {
    static std::map<std::size_t, std::unique_ptr<EventStoreAt>> stores;
    static std::map<std::size_t, std::shared_ptr<CommunityEventStoreManager>> pages;
    for (const auto size : {kEventBound, kEventBound / 4}) {
        if (!stores[size]) {
            stores[size] = std::make_unique<EventStoreAt>("handed-" + std::to_string(size), size);
            pages[size] = CommunityEventStoreManager::create(stores[size]->store);
        }
    }
    benchsupport::boundAgainstQuarter(
        state, kEventBound, [](std::size_t size) { stores[size]->topUp(); },
        [](std::size_t size) {
            const auto& page = pages[size];
            benchmark::DoNotOptimize(page->payload("transaction"));
            page->deleteEvents("transaction");
        });
    state.counters["events_per_hand_over"] = CommunityEventStoreManager::kPayloadEvents;
}
BENCHMARK(BM_EventsHandedOverAtTheBound)->Unit(benchmark::kMillisecond)->UseRealTime();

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
/// active) with its delivered notifications at their bound against a quarter.
void BM_NotificationDeliveredAtTheBound(benchmark::State& state) {
    constexpr std::size_t kBound = platform::system::UNUserNotificationCenter::kDeliveredCapacity;
    const auto centre = platform::system::UNUserNotificationCenter::current();
    int sent = 0;
    const auto arrive = [&] {
        centre->arrive({{"aps", {{"alert", {{"title", "A reply to your post"}, {"body", "Someone replied."}}}}},
                        {"id", std::to_string(++sent)}});
    };
    benchsupport::boundAgainstQuarter(
        state, kBound,
        [&](std::size_t size) {
            centre->removeAllDeliveredNotifications();
            for (std::size_t i = 0; i < size; ++i) arrive();
        },
        [&](std::size_t) { arrive(); });
    centre->resetForTesting();
}
BENCHMARK(BM_NotificationDeliveredAtTheBound)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
