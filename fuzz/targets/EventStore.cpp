// The SDK's stored instrumentation events (a batch file of the event store,
// one event per line), read when the app hands them to a page, and the page's
// answer to that hand-over: the first line is the answer (a transaction ID),
// the rest the batch file. Property: with nobody signed in, the events handed
// out are events recorded for nobody, and when the hand-over read the whole
// store they are all of those, and the events of any user are deleted
// instead (off the main thread: awaited); a confirmed transaction deletes
// exactly its events, and an unknown one deletes none.

#include "fuzz/support/FuzzSupport.hpp"

#include "VellicorApp/Instrumentation/CommunityEventStoreManager.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEvent.hpp"

#include <filesystem>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpApp();
    const auto [answer, batch] = fuzzsupport::firstLine(fuzzsupport::text(data, size));
    using platform::veltrane::VQSDKEventStoreManager;
    static const auto folder = fuzzsupport::scratchFolder() / "events";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    auto& files = platform::FileManager::defaultManager();
    FUZZ_CHECK(files.createDirectory(folder).has_value());
    FUZZ_CHECK(files.writeAtomically(folder / "00000000000000000001.jsonl", platform::dataFromString(batch)).has_value());

    const auto store = VQSDKEventStoreManager::create(folder);
    const auto events = store->fetchAllEvents();
    const auto count = events ? events->size() : 0;
    FUZZ_CHECK(store->numberOfEvents() == count);
    std::size_t devices = 0;
    std::set<std::string> deviceIds;
    for (const auto& event : events.value_or(std::vector<std::shared_ptr<const platform::veltrane::VQSDKInstrumentationEvent>>{})) {
        if (event->userId || event->orgId) continue;
        ++devices;
        deviceIds.insert(event->eventId);
    }
    const auto manager = vellicor::CommunityEventStoreManager::create(store);
    const auto payload = manager->payload("transaction");
    const auto handed = payload ? manager->store().at("transaction").size() : 0;
    if (payload) {
        for (const auto& id : manager->store().at("transaction")) FUZZ_CHECK(deviceIds.contains(id));
    }
    const bool readWhole = !manager->hasMoreEvents();
    if (readWhole) FUZZ_CHECK(payload.has_value() == (devices > 0) && handed == devices);
    FUZZ_CHECK(platform::MainQueue::runUntil([] { return platform::BackgroundActivity::inFlight() == 0; }, 10.0));
    const auto left = store->numberOfEvents();
    FUZZ_CHECK(left >= devices && left <= count);
    if (readWhole) FUZZ_CHECK(left == devices);
    manager->deleteEvents(std::string(answer));
    FUZZ_CHECK(store->numberOfEvents() == (answer == "transaction" ? left - handed : left));
    std::filesystem::remove_all(folder, ignored);
    fuzzsupport::endInput();
    return 0;
}
