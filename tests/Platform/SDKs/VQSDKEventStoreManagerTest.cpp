/*
 * Tests an on-disk event store that keeps analytics events in a folder, either one JSON line each
 * in numbered ".jsonl" batch files or one event in a ".json" file whose name is a number and the
 * event's id, and returns them oldest first. Events come from the analytics event builder and go
 * through the store's store, fetch, count, delete-by-id and delete-by-predicate calls. Tests then
 * inspect the folder with the FileManager, watch file reads and opens through inotify, inject
 * failures into file operations, and read back the store's warnings and errors from the LogSink.
 * Bounded stores are checked to drop their oldest events with a warning that says how many. Files
 * that are damaged, too long or not regular are checked to be dropped or set aside. Concurrent
 * writers with a consumer, and a writer process killed mid-write, are checked to lose none of the
 * events they reported.
 */
#include "Platform/SDKs/Veltrane/VQSDKEventStoreManager.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/SDKs/Veltrane/VQSDKAnalyticsManager.hpp"
#include "Platform/SDKs/Veltrane/VQSDKInstrumentationEventBuilder.hpp"
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"
#include "tests/support/DamagedFiles.hpp"
#include "tests/support/DiskUsageCommand.hpp"
#include "tests/support/FolderWatch.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::veltrane;

namespace {

// Every event is a performance event with the given name and attributes; the tests rely on each
// built event having its own eventId, for example when they collect ids into sets.
std::shared_ptr<const VQSDKInstrumentationEvent> makeEvent(const std::string& name, Json attributes = Json::object()) {
    // A function-local static, built once on the first call; C++ makes that first initialization
    // thread-safe, and the Writers threads call makeEvent at the same time.
    static const auto manager = VQSDKAnalyticsManager::create(std::nullopt);
    return VQSDKInstrumentationEventBuilder::buildEventWithBuilderBlock(
        [&](VQSDKInstrumentationEventBuilder& b) {
            b.setName(name);
            b.setSchemaType(VQASchemaType::performance);
            b.setAttributes(attributes);
        },
        manager);
}

std::vector<std::string> names(const std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>& events) {
    std::vector<std::string> result;
    for (const auto& e : events) result.push_back(e->name);
    return result;
}

std::vector<std::string> ids(const std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>& events) {
    std::vector<std::string> result;
    for (const auto& e : events) result.push_back(e->eventId);
    return result;
}

class VQSDKEventStoreManagerTest : public ::testing::Test {
protected:
    /// The names in the store's folder that are neither hidden nor strangers.
    std::vector<std::string> storeFiles() const {
        std::vector<std::string> result;
        // A folder that does not exist yet, as before the first write, gives an empty list instead
        // of an error.
        for (const auto& name : FileManager::defaultManager().contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
            // Keeps only names ending in ".json" or ".jsonl", so "notes.txt", a set-aside
            // ".corrupt" file and the ".a1b2c3" temporary name used below are not counted.
            if (name.ends_with(".json") || name.ends_with(".jsonl")) result.push_back(name);
        }
        return result;
    }

    std::filesystem::path folder = testsupport::sandboxRoot() / "events";
    // Made without explicit limits, so it uses the store's defaults; tests that need bounds create
    // their own store.
    std::shared_ptr<VQSDKEventStoreManager> store = VQSDKEventStoreManager::create(folder);
};

TEST_F(VQSDKEventStoreManagerTest, KeepsEventsInStoringOrderUntilDeleted) {
    // An empty folder gives a value holding an empty list, not a failure.
    EXPECT_EQ(store->fetchAllEvents(), std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>{});
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> stored;
    for (const char* name : {"one", "two", "three", "four"}) {
        stored.push_back(makeEvent(name));
        store->storeEvent(stored.back());
    }
    // A null event is ignored: only the four names come back.
    store->storeEvent(nullptr);
    auto fetched = store->fetchAllEvents();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(names(*fetched), (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(*fetched->at(2), *stored[2]) << "an event comes back as it was stored";

    // The unknown id is skipped without affecting the other two, and the nullopt call below
    // deletes nothing.
    store->deleteEvents(std::vector<std::string>{stored[1]->eventId, stored[3]->eventId, "UNKNOWN-ID"});
    store->deleteEvents(std::nullopt);
    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(store->numberOfEvents(), 2u);

    store->deleteAllEvents();
    EXPECT_TRUE(store->fetchAllEvents().value().empty());
}

TEST_F(VQSDKEventStoreManagerTest, EventsSurviveARelaunchAndKeepTheirOrder) {
    store->storeEvent(makeEvent("before-1"));
    store->storeEvent(makeEvent("before-2"));
    // A second store on the same folder numbers its files after the existing ones, so "after" is
    // read last.
    auto relaunched = VQSDKEventStoreManager::create(folder);
    relaunched->storeEvent(makeEvent("after"));
    EXPECT_EQ(names(relaunched->fetchAllEvents().value()), (std::vector<std::string>{"before-1", "before-2", "after"}));
}

TEST_F(VQSDKEventStoreManagerTest, EventsStoredTogetherShareOneFileUntilAllAreDeleted) {
    const auto one = makeEvent("one"), two = makeEvent("two"), three = makeEvent("three");
    // One call writes one file, and the null entry is skipped.
    store->storeEvents({one, nullptr, two, three});
    ASSERT_EQ(storeFiles().size(), 1u);
    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(store->numberOfEvents(), 3u);

    // Stored by another run: a file of its own.
    VQSDKEventStoreManager::create(folder)->storeEvent(makeEvent("four"));
    // Deleting only "two" rewrites the batch file without that line instead of removing it.
    store->deleteEvents(std::vector<std::string>{two->eventId});
    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"one", "three", "four"}));
    EXPECT_EQ(storeFiles().size(), 2u) << "a partly deleted batch keeps its file";
    EXPECT_EQ(names(VQSDKEventStoreManager::create(folder)->fetchAllEvents().value()),
              (std::vector<std::string>{"one", "three", "four"}))
        << "the rewrite is on disk";

    // With "one" and "three" gone too, the batch is empty and its file is removed, leaving only
    // the other store's file for "four".
    store->deleteEvents(std::vector<std::string>{one->eventId, three->eventId});
    EXPECT_EQ(storeFiles().size(), 1u) << "a batch with nothing left is removed";
    EXPECT_EQ(names(store->fetchAllEvents().value()), std::vector<std::string>{"four"});
}

TEST_F(VQSDKEventStoreManagerTest, UnreadableEventsAreDroppedAndStrangersIgnored) {
    store->storeEvent(makeEvent("good"));
    auto& files = FileManager::defaultManager();
    // The names follow the one-event pattern of a 20-digit number, '-', and an id; this one's
    // content does not parse.
    ASSERT_TRUE(files.write(folder / "00000000000000000099-BROKEN-1.json", dataFromString("{not json")));
    // Parses as an event, but the id in the file name is not the event's eventId; the fetch
    // removes the file.
    ASSERT_TRUE(files.write(folder / "00000000000000000098-WRONG-ID.json",
                            dataFromString(serializeJson(makeEvent("mismatch")->jsonRepresentation()))));
    // A batch with one damaged line between two good ones, and one with nothing readable.
    const auto line = [](const std::string& name) { return serializeJson(makeEvent(name)->jsonRepresentation()) + "\n"; };
    // Each line is a stored form followed by '\n', so `first + second` is exactly what the batch
    // should hold once the damaged line is cut.
    const auto first = line("batch-1"), second = line("batch-2");
    // The middle line is cut off inside a string and cannot parse, but it sits between two good
    // lines.
    ASSERT_TRUE(files.write(folder / "00000000000000000100.jsonl",
                            dataFromString(first + "{\"eventId\": \"TRUNC\n" + second)));
    // A batch holding only an empty array and a blank line has no event in it, so the fetch
    // removes the whole file.
    ASSERT_TRUE(files.write(folder / "00000000000000000101.jsonl", dataFromString("[]\n\n")));
    ASSERT_TRUE(files.write(folder / "notes.txt", dataFromString("not an event")));
    ASSERT_TRUE(files.write(folder / ".00000000000000000102.jsonl.a1b2c3", dataFromString("{\"half")));

    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"good", "batch-1", "batch-2"}));
    EXPECT_FALSE(files.fileExists(folder / "00000000000000000099-BROKEN-1.json"));
    EXPECT_FALSE(files.fileExists(folder / "00000000000000000098-WRONG-ID.json"));
    EXPECT_FALSE(files.fileExists(folder / "00000000000000000101.jsonl"));
    EXPECT_TRUE(files.fileExists(folder / "notes.txt"));
    // The damaged line is gone from its batch; the good ones stay.
    const auto rewritten = readFile(folder / "00000000000000000100.jsonl");
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(std::string(rewritten->begin(), rewritten->end()), first + second);
    // A second fetch returns the same events, so the cleanup did not harm the good lines.
    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"good", "batch-1", "batch-2"}));

    // A store opened on the folder numbers its files after every file in it.
    VQSDKEventStoreManager::create(folder)->storeEvent(makeEvent("after"));
    EXPECT_EQ(names(store->fetchAllEvents().value()).back(), "after");
}

// A user signs out: their events go, in batch files and one-event files
// alike; everyone else's stay in their order, and a line that no longer
// decodes is left for a fetch to drop.
TEST_F(VQSDKEventStoreManagerTest, DeletesTheEventsAPredicateAcceptsAndKeepsTheRest) {
    // Copies a built event so that userId can be set; the shared_ptr<const> it returns is what the
    // store takes.
    const auto of = [](const std::string& name, std::optional<std::string> user) {
        auto event = std::make_shared<VQSDKInstrumentationEvent>(*makeEvent(name));
        event->userId = std::move(user);
        return std::shared_ptr<const VQSDKInstrumentationEvent>(std::move(event));
    };
    store->storeEvents({of("alice-1", "alice"), of("bob-1", "bob"), of("device-1", std::nullopt)});
    // Through a store of its own, so that it does not join the first batch's file.
    VQSDKEventStoreManager::create(folder)->storeEvents({of("alice-2", "alice"), of("alice-3", "alice")});
    store->storeEvent(of("bob-2", "bob"));
    auto& files = FileManager::defaultManager();
    const auto single = of("alice-4", "alice");
    // A one-event file numbered 90, below nothing the stores wrote, so it sorts after the stores'
    // files and before file 92.
    ASSERT_TRUE(files.write(folder / ("00000000000000000090-" + single->eventId + ".json"),
                            dataFromString(serializeJson(single->jsonRepresentation()))));
    const auto other = of("bob-3", "bob");
    ASSERT_TRUE(files.write(folder / ("00000000000000000091-" + other->eventId + ".json"),
                            dataFromString(serializeJson(other->jsonRepresentation()))));
    const auto line = [&](const std::string& name, const std::string& user) {
        return serializeJson(of(name, user)->jsonRepresentation()) + "\n";
    };
    // A damaged line followed by bob-4; after the deletion the file must hold exactly this,
    // because the predicate cannot match a line that does not decode and so leaves it in place.
    const auto kept = "{\"eventId\": \"TRUNC\n" + line("bob-4", "bob");
    ASSERT_TRUE(files.write(folder / "00000000000000000092.jsonl", dataFromString(line("alice-5", "alice") + kept)));
    const auto before = storeFiles().size();

    store->deleteEventsWhere([](const VQSDKInstrumentationEvent& event) { return event.userId == "alice"; });
    // A null predicate deletes nothing.
    store->deleteEventsWhere(nullptr);
    // Two files go: the all-Alice batch and alice-4's file. The first batch and file 92 lose only
    // Alice's lines and stay.
    EXPECT_EQ(storeFiles().size(), before - 2) << "the batch of Alice's only and her one-event file are removed";
    const auto damaged = readFile(folder / "00000000000000000092.jsonl");
    ASSERT_TRUE(damaged);
    EXPECT_EQ(std::string(damaged->begin(), damaged->end()), kept);
    // bob-3 comes from file 91 and bob-4 from file 92, after the stores' lower-numbered files.
    EXPECT_EQ(names(store->fetchAllEvents().value()),
              (std::vector<std::string>{"bob-1", "device-1", "bob-2", "bob-3", "bob-4"}));
}

/// The store's log lines at a level ("WARNING", "ERROR"), their messages only.
std::vector<std::string> storeLog(const std::string& level) {
    std::vector<std::string> messages;
    // The log accumulates across tests and cases, so callers compare against a count taken
    // beforehand.
    const auto text = LogSink::readAll(kVQAnalyticsComponentName).value_or("");
    const std::string marker = " " + level + " [VQSDKEventStoreManager] ";
    std::size_t begin = 0;
    // Walks the text one '\n'-ended line at a time; a final line with no newline is not looked at.
    for (auto end = text.find('\n'); end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
        const auto line = text.substr(begin, end - begin);
        // Keeps only the text after the marker, for example "Dropped 22 of the oldest stored
        // events: ..." for level "WARNING".
        if (const auto at = line.find(marker); at != std::string::npos) messages.push_back(line.substr(at + marker.size()));
    }
    return messages;
}

/// "Dropped <n> of ..." → n.
std::size_t droppedIn(const std::string& warning) { return std::stoul(warning.substr(std::string("Dropped ").size())); }

TEST_F(VQSDKEventStoreManagerTest, TheSharedStoreKeepsAtMostTenThousandEvents) {
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> events;
    // The "i" attribute makes every event different while all share the name "e".
    for (int i = 0; i < 10100; ++i) events.push_back(makeEvent("e", Json{{"i", i}}));
    store->storeEvents(events);
    store->storeEvent(makeEvent("last"));
    EXPECT_LE(store->numberOfEvents(), 10000u);
    // The limits the shared instance reports: 10000 events and 8 * 1024 * 1024 = 8388608 bytes.
    EXPECT_EQ(VQSDKEventStoreManager::sharedInstance()->limits().maxEvents, 10000u);
    EXPECT_EQ(VQSDKEventStoreManager::sharedInstance()->limits().maxBytes, 8u * 1024 * 1024);
}

TEST_F(VQSDKEventStoreManagerTest, StaysWithinItsBoundsDroppingTheOldestWithAWarningThatSaysHowMany) {
    // An event whose stored form is about 600 bytes.
    const auto event = [](int i) { return makeEvent("e" + std::to_string(i), Json{{"pad", std::string(400, 'x')}}); };
    // The stored form plus its '\n', so a byte bound of 10 * oneSize holds at most ten events.
    const auto oneSize = serializeJson(event(0)->jsonRepresentation()).size() + 1;
    struct Case {
        const char* name;
        VQSDKEventStoreManager::Limits limits;
        // Chooses between one storeEvents call for all 25 events and 25 storeEvent calls.
        bool together; // all in one write, else one write each
    };
    const Case cases[] = {
        {"by count, a write at a time", {10, 1024 * 1024}, false},
        {"by bytes, a write at a time", {1000, 10 * oneSize}, false},
        {"by count, all in one write", {10, 1024 * 1024}, true},
        {"by bytes, all in one write", {1000, 10 * oneSize}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder so that no case reads files left by another.
        const auto caseFolder = testsupport::sandboxRoot() / c.name;
        const auto bounded = VQSDKEventStoreManager::create(caseFolder, c.limits);
        // Only warnings logged after this point belong to this case.
        const auto warningsBefore = storeLog("WARNING").size();
        constexpr int kEvents = 25;
        if (c.together) {
            std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> all;
            for (int i = 0; i < kEvents; ++i) all.push_back(event(i));
            bounded->storeEvents(all);
        }
        for (int i = 0; !c.together && i < kEvents; ++i) {
            bounded->storeEvent(event(i));
            // One write at a time, both bounds must hold after every write; the byte check adds up
            // the size of every entry in the folder.
            ASSERT_LE(bounded->numberOfEvents(), c.limits.maxEvents) << "after event " << i;
            std::uint64_t bytes = 0;
            for (const auto& entry : std::filesystem::directory_iterator(caseFolder)) bytes += entry.file_size();
            ASSERT_LE(bytes, c.limits.maxBytes) << "after event " << i;
        }
        // The newest are kept, in order, and at most nine tenths of a bound.
        const auto kept = names(bounded->fetchAllEvents().value());
        ASSERT_FALSE(kept.empty());
        // Both kinds of bound allow ten events, and a drop leaves at most nine.
        ASSERT_LE(kept.size(), 9u);
        // The kept events are the newest, in order: with 9 kept they must be e16 through e24.
        for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], "e" + std::to_string(kEvents - kept.size() + i));
        // Each drop said how many it dropped, and they add up.
        auto warnings = storeLog("WARNING");
        warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(warningsBefore));
        ASSERT_FALSE(warnings.empty());
        // A single write that passes the bound drops once; writes one at a time pass it several
        // times, each with its own warning.
        EXPECT_EQ(warnings.size() == 1, c.together) << "one write, one drop";
        std::size_t dropped = 0;
        for (const auto& warning : warnings) {
            EXPECT_TRUE(warning.ends_with(" of the oldest stored events: the store keeps at most " +
                                          std::to_string(c.limits.maxEvents) + " events and " +
                                          std::to_string(c.limits.maxBytes) + " bytes."))
                << warning;
            dropped += droppedIn(warning);
        }
        // Every one of the 25 events is either kept or counted in some warning, never both and
        // never neither.
        EXPECT_EQ(dropped + kept.size(), static_cast<std::size_t>(kEvents));
    }
}

// Markers are logged one at a time, so most writes store one event. What
// the store states as its bound of bytes is what `du` shows of its folder,
// and the events of those writes fit as they would in one write.
TEST_F(VQSDKEventStoreManagerTest, EventsStoredOneAtATimeStayWithinTheBoundOnDiskAndAllFit) {
    // Bounds of 10000 events and 65536 bytes; the count bound is far away, so only bytes can
    // matter here.
    const VQSDKEventStoreManager::Limits limits{10'000, 64 * 1024};
    const auto bounded = VQSDKEventStoreManager::create(folder, limits);
    const auto event = [](int i) { return makeEvent("e" + std::to_string(i), Json{{"pad", std::string(200, 'x')}}); };
    const auto oneSize = serializeJson(event(0)->jsonRepresentation()).size() + 1;
    // Half the byte bound divided by one stored form. With oneSize at most 655 this gives at least
    // 50 events, which the assertion below requires.
    const int count = static_cast<int>(limits.maxBytes / 2 / oneSize);
    ASSERT_GE(count, 50);
    for (int i = 0; i < count; ++i) bounded->storeEvent(event(i));

    // duOfContents measures disk usage of the folder's contents rather than adding up file
    // lengths, so this checks the space the files actually take.
    EXPECT_LE(testsupport::duOfContents(folder), limits.maxBytes);
    EXPECT_EQ(bounded->numberOfEvents(), static_cast<std::size_t>(count)) << "half the bound in stored forms fits";
    const auto kept = names(bounded->fetchAllEvents().value());
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(kept[static_cast<std::size_t>(i)], "e" + std::to_string(i));
    EXPECT_TRUE(storeLog("WARNING").empty()) << "nothing was dropped";
}

TEST_F(VQSDKEventStoreManagerTest, AFolderPastItsBoundsIsBroughtWithinThemByTheFirstWrite) {
    // Left by a store without bounds: a file of its own for each event.
    for (int i = 0; i < 30; ++i) VQSDKEventStoreManager::create(folder)->storeEvent(makeEvent("old" + std::to_string(i)));
    const auto bounded = VQSDKEventStoreManager::create(folder, {10, 1024 * 1024});
    EXPECT_EQ(bounded->numberOfEvents(), 30u) << "reading drops nothing";
    // Fetching hands over the five oldest without deleting anything; the count stays at 30.
    ASSERT_EQ(bounded->fetchEvents(5, 1024 * 1024)->events.size(), 5u);
    bounded->storeEvent(makeEvent("new"));
    // 31 events against a bound of 10 leave 9: old22 to old29 and "new". The 22 events old0 to
    // old21 are dropped in one warning.
    EXPECT_EQ(names(bounded->fetchAllEvents().value()),
              (std::vector<std::string>{"old22", "old23", "old24", "old25", "old26", "old27", "old28", "old29", "new"}));
    EXPECT_EQ(storeLog("WARNING"), std::vector<std::string>{"Dropped 22 of the oldest stored events: the store keeps at "
                                                            "most 10 events and 1048576 bytes."});
    // Eight one-event files for old22 to old29, plus the file that holds "new".
    EXPECT_EQ(storeFiles().size(), 9u);
}

// A file longer than the store's bound of bytes is none the store writes
// (a write past a bound by itself keeps only its newest events, and a file
// is joined only within the bound): it is damaged, or left by another
// build. Whichever road meets it sets it aside unread, with a warning, and
// the store goes on with its other files. A file the store wrote up to its
// bound is read as before.
TEST_F(VQSDKEventStoreManagerTest, AFileThatIsNoRegularFileIsSetAsideUnopened) {
    using Store = VQSDKEventStoreManager;
    const Store::Limits limits{1000, 64 * 1024};
    auto& files = FileManager::defaultManager();
    // Each road is a different call that makes the store look at its files; each must set the pipe
    // aside by itself.
    const struct {
        const char* name;
        std::function<void(Store&)> take;
    } roads[] = {
        {"a hand-over", [](Store& s) { (void)s.fetchEvents(200, 1 << 20); }},
        {"a count", [](Store& s) { (void)s.numberOfEvents(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const auto folder = testsupport::sandboxRoot() / road.name;
        ASSERT_TRUE(files.createDirectory(folder));
        // A named pipe: opened for reading, it would wait for a writer for ever.
        const auto pipe = folder / "00000000000000000000.jsonl";
        // 0600 gives read and write to the owner only; the pipe takes the oldest name, so the
        // store meets it first.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::string good;
        makeEvent("good")->appendStoredForm(good);
        ASSERT_TRUE(files.write(folder / "00000000000000000001.jsonl", dataFromString(good + "\n")));
        const auto warningsBefore = storeLog("WARNING").size();

        // The store is created after the pipe and the good file exist, so it finds both on its
        // first look.
        const auto store = Store::create(folder, limits);
        road.take(*store);
        EXPECT_FALSE(files.fileExists(pipe));
        EXPECT_TRUE(files.fileExists(testsupport::setAsidePath(pipe))) << "not set aside";
        const auto warnings = storeLog("WARNING");
        ASSERT_EQ(warnings.size(), warningsBefore + 1);
        EXPECT_NE(warnings.back().find(": it is not a regular file."), std::string::npos) << warnings.back();
        // The good file in the same folder is still read after the pipe has been set aside.
        EXPECT_EQ(names(store->fetchAllEvents().value()), std::vector<std::string>{"good"});
    }
}

TEST_F(VQSDKEventStoreManagerTest, AFileLongerThanTheBoundOfBytesIsSetAsideUnread) {
    using Store = VQSDKEventStoreManager;
    const Store::Limits limits{1000, 64 * 1024};
    const auto storedForm = [](const std::shared_ptr<const VQSDKInstrumentationEvent>& event) {
        std::string line;
        event->appendStoredForm(line);
        return line;
    };
    struct Kind {
        const char* name;
        std::string fileName; // the oldest in the folder
        std::string text;
    };
    std::string batch;
    while (batch.size() <= limits.maxBytes) batch += storedForm(makeEvent("past")) + "\n";
    // One event padded with 65536 'p' characters, so its stored form alone is longer than the
    // bound.
    const auto huge = makeEvent("past", Json{{"pad", std::string(limits.maxBytes, 'p')}});
    const Kind kinds[] = {
        {"a batch file of events", "00000000000000000000.jsonl", batch},
        {"a file of one event", "00000000000000000000-" + huge->eventId + ".json", storedForm(huge)},
        {"a batch file of one line", "00000000000000000000.jsonl", storedForm(huge) + "\n"},
    };
    struct Road {
        const char* name;
        std::function<void(Store&)> take;
    };
    // Each road is a call on which the store may first meet the long file; each must set it aside
    // unread by itself.
    const Road roads[] = {
        {"a hand-over", [](Store& s) { (void)s.fetchEvents(200, 1 << 20); }},
        {"a confirmation", [](Store& s) { s.deleteEvents(std::vector<std::string>{"UNKNOWN-ID"}); }},
        {"a user's deletion", [](Store& s) { s.deleteEventsWhere([](const auto& e) { return e.name == "none"; }); }},
        {"the first write", [](Store& s) { s.storeEvent(makeEvent("new")); }},
        {"a count", [](Store& s) { (void)s.numberOfEvents(); }},
    };
    auto& files = FileManager::defaultManager();
    for (const auto& kind : kinds) {
        ASSERT_GT(kind.text.size(), limits.maxBytes) << kind.name;
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(kind.name) + ", " + road.name);
            // A folder for each kind and road pair, so every pair starts with just the long file
            // and one good file.
            const auto caseFolder = testsupport::sandboxRoot() / (std::string(kind.name) + ", " + road.name);
            const auto file = caseFolder / kind.fileName;
            ASSERT_TRUE(files.createDirectory(caseFolder));
            ASSERT_TRUE(files.write(file, dataFromString(kind.text)));
            ASSERT_TRUE(files.write(caseFolder / "00000000000000000001.jsonl",
                                    dataFromString(storedForm(makeEvent("good")) + "\n")));
            const auto warningsBefore = storeLog("WARNING").size();

            const auto bounded = Store::create(caseFolder, limits);
            // The watch starts after the store is created, so it records IN_ACCESS (a read of a
            // file's contents) only from the road and the fetch below.
            testsupport::FolderWatch watch({caseFolder}, IN_ACCESS);
            ASSERT_TRUE(watch.watching());
            road.take(*bounded);
            // Then every file is met.
            const auto kept = names(bounded->fetchAllEvents().value());
            const auto read = watch.names(IN_ACCESS);
            const bool wasRead = std::ranges::find(read, kind.fileName) != read.end();
            auto warnings = storeLog("WARNING");
            warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(warningsBefore));
            EXPECT_FALSE(wasRead) << "the file was read";
            EXPECT_FALSE(files.fileExists(file));
            EXPECT_TRUE(files.fileExists(testsupport::setAsidePath(file))) << "not set aside";
            EXPECT_EQ(warnings.size(), 1u);
            for (const auto& warning : warnings) {
                // The warning names the file relative to the sandbox root, its set-aside name (the
                // file name plus ".corrupt"), and the bound of 65536 bytes.
                EXPECT_EQ(warning, "The file \u201c" + file.lexically_relative(testsupport::sandboxRoot()).string() +
                                       "\u201d could not be read and was set aside as \u201c" + kind.fileName +
                                       ".corrupt\u201d: it is longer than the store's bound of 65536 bytes.");
            }
            EXPECT_EQ(std::ranges::count(kept, std::string("past")), 0);
            EXPECT_EQ(std::ranges::count(kept, std::string("good")), 1) << "the other files are kept";
        }
    }

    // The longest batch file the store writes, exactly as long as the bound, is read whole.
    std::string atBound;
    // Adds copies of one line while room remains for two more lines, leaving space for a last line
    // sized to fill the bound.
    for (auto line = storedForm(makeEvent("bound")) + "\n"; atBound.size() + 2 * line.size() <= limits.maxBytes;) {
        atBound += line;
    }
    // The stored form with an empty pad, which measures how long the last line is before any
    // padding.
    const auto last = storedForm(makeEvent("bound", Json{{"pad", ""}})) + "\n";
    // Pads the last event with exactly the bytes still missing, so the file comes to 65536 bytes,
    // which the next assertion checks.
    atBound += storedForm(makeEvent("bound", Json{{"pad", std::string(limits.maxBytes - atBound.size() - last.size(), 'p')}})) + "\n";
    ASSERT_EQ(atBound.size(), limits.maxBytes);
    const auto boundFolder = testsupport::sandboxRoot() / "as long as the bound";
    ASSERT_TRUE(files.createDirectory(boundFolder));
    ASSERT_TRUE(files.write(boundFolder / "00000000000000000000.jsonl", dataFromString(atBound)));
    const auto warningsBefore = storeLog("WARNING").size();
    const auto fetched = Store::create(boundFolder, limits)->fetchEvents(1000, 1 << 20);
    ASSERT_TRUE(fetched);
    // The whole file is read: one event for each '\n' in it.
    EXPECT_EQ(fetched->events.size(), static_cast<std::size_t>(std::ranges::count(atBound, '\n')));
    EXPECT_FALSE(files.fileExists(testsupport::setAsidePath(boundFolder / "00000000000000000000.jsonl")));
    EXPECT_EQ(storeLog("WARNING").size(), warningsBefore);
}

// A store at its bound keeps count of what it holds as it writes and
// deletes: a write that passes the bound opens only the files whose events
// it drops (and the file it joins), never the files that stay, and events
// handed over make room without the store counting its folder again.
TEST_F(VQSDKEventStoreManagerTest, AWriteAtTheBoundOpensOnlyTheFilesItDrops) {
    // A bound of 100 events and 16 MiB, so only the count can trigger a drop here.
    const VQSDKEventStoreManager::Limits limits{100, 16 * 1024 * 1024};
    // Left one event a file, as events logged by an earlier version lie.
    ASSERT_TRUE(FileManager::defaultManager().createDirectory(folder));
    for (int i = 0; i < 100; ++i) {
        std::string line;
        makeEvent("old" + std::to_string(i))->appendStoredForm(line);
        const auto number = std::to_string(i);
        // Zero-padded to 20 digits, for example "00000000000000000007.jsonl", so sorting by name
        // sorts by number.
        const auto name = std::string(20 - number.size(), '0') + number + ".jsonl";
        ASSERT_TRUE(FileManager::defaultManager().write(folder / name, dataFromString(line + "\n")));
    }
    const auto bounded = VQSDKEventStoreManager::create(folder, limits);
    bounded->storeEvent(makeEvent("first")); // counts the folder, drops down to 90
    ASSERT_EQ(bounded->numberOfEvents(), 90u);
    // The page hands over the ten oldest; ten more events fit without a drop.
    const auto handed = bounded->fetchEvents(10, 1 << 20).value().events;
    // Ten oldest confirmed and deleted leaves 80; the next 20 writes bring the count to exactly
    // 100 without a drop.
    bounded->deleteEvents(ids(handed));
    for (int i = 0; i < 20; ++i) bounded->storeEvent(makeEvent("more" + std::to_string(i)));
    EXPECT_EQ(bounded->numberOfEvents(), 100u) << "events handed over did not make room";
    EXPECT_TRUE(storeLog("WARNING").size() == 1) << "a drop before the bound was passed";

    testsupport::FolderWatch watch({folder}, IN_OPEN);
    ASSERT_TRUE(watch.watching());
    // The 101st event passes the bound and the count falls to 90. The watch then records which
    // files were opened for that write.
    bounded->storeEvent(makeEvent("past the bound"));
    const auto opened = watch.names(IN_OPEN);
    auto left = storeFiles();
    // The names are zero-padded, so after sorting, back() is the highest-numbered file, which is
    // the one the write joins.
    std::sort(left.begin(), left.end());
    ASSERT_EQ(bounded->numberOfEvents(), 90u);
    std::set<std::string> staying(left.begin(), left.end());
    staying.erase(left.back()); // the newest batch file, which the write joins
    for (const auto& name : opened) EXPECT_FALSE(staying.contains(name)) << name << " stays but was opened";
}

// Events deleted after the store counted its folder make room, whichever
// road deletes them and whichever kind of file they lie in: the store's
// count of what it holds goes down with them, and no later write drops
// events it has room for.
TEST_F(VQSDKEventStoreManagerTest, EventsDeletedAfterTheFolderWasCountedMakeRoom) {
    using Store = VQSDKEventStoreManager;
    struct Case {
        const char* name;
        // True means six ".json" files, one per event; false means one ".jsonl" file holding all
        // six lines.
        bool oneEventFiles; // as an earlier version left them, else one batch file
        std::function<void(Store&, const std::vector<std::string>& ids)> remove;
    };
    const Case cases[] = {
        {"by id, one-event files", true, [](Store& s, const auto& ids) { s.deleteEvents(ids); }},
        {"by id, a batch file", false, [](Store& s, const auto& ids) { s.deleteEvents(ids); }},
        {"by predicate, one-event files", true,
         [](Store& s, const auto&) { s.deleteEventsWhere([](const auto& e) { return e.name == "old"; }); }},
        {"by predicate, a batch file", false,
         [](Store& s, const auto&) { s.deleteEventsWhere([](const auto& e) { return e.name == "old"; }); }},
    };
    auto& files = FileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caseFolder = testsupport::sandboxRoot() / c.name;
        ASSERT_TRUE(files.createDirectory(caseFolder));
        std::vector<std::string> oldIds;
        std::string batch;
        for (int i = 0; i < 6; ++i) {
            const auto old = makeEvent("old", Json{{"i", i}});
            oldIds.push_back(old->eventId);
            const auto number = std::to_string(10 + i);
            if (c.oneEventFiles) {
                // One-event files numbered 10 to 15, each named with its event's id.
                ASSERT_TRUE(files.write(caseFolder / (std::string(20 - number.size(), '0') + number + "-" + old->eventId + ".json"),
                                        dataFromString(serializeJson(old->jsonRepresentation()))));
            } else {
                old->appendStoredForm(batch);
                batch.push_back('\n');
            }
        }
        if (!c.oneEventFiles) {
            ASSERT_TRUE(files.write(caseFolder / "00000000000000000010.jsonl", dataFromString(batch)));
        }
        const auto warningsBefore = storeLog("WARNING").size();
        const auto bounded = Store::create(caseFolder, {10, 1024 * 1024});
        // 6 old events plus new0 makes 7 counted, within the bound of 10.
        bounded->storeEvent(makeEvent("new0")); // counts the folder: 7 events
        c.remove(*bounded, oldIds);
        ASSERT_EQ(bounded->numberOfEvents(), 1u);
        // If the deletion had not lowered the count, 7 plus these four writes would be 11 and
        // would force a drop, and the test would see a warning.
        for (int i = 1; i < 5; ++i) bounded->storeEvent(makeEvent("new" + std::to_string(i)));
        EXPECT_EQ(names(bounded->fetchAllEvents().value()),
                  (std::vector<std::string>{"new0", "new1", "new2", "new3", "new4"}));
        EXPECT_EQ(storeLog("WARNING").size(), warningsBefore) << "nothing was dropped";
    }
}

TEST_F(VQSDKEventStoreManagerTest, ADropThatCannotBeMadeIsLoggedAndTheWriteStands) {
    const auto bounded = VQSDKEventStoreManager::create(folder, {3, 1024 * 1024});
    for (int i = 0; i < 3; ++i) bounded->storeEvent(makeEvent("e" + std::to_string(i)));
    // Three separate writes join the same file, "00000000000000000000.jsonl".
    ASSERT_EQ(storeFiles(), std::vector<std::string>{"00000000000000000000.jsonl"}) << "events stored one at a time share a file";
    // Neither removed nor written afresh: the file the oldest events are in
    // can neither go nor be cut, nor take the next event.
    auto& files = FileManager::defaultManager();
    const auto oldest = folder / "00000000000000000000.jsonl";
    // Fails every remove and any write to the oldest file, so that file can be neither removed,
    // rewritten without its oldest lines, nor joined.
    files.setFailureInjector([oldest](FileManager::Operation op, const std::filesystem::path& path) -> std::optional<Error> {
        if (op == FileManager::Operation::remove || (op == FileManager::Operation::write && path == oldest)) {
            return Error("NSCocoaErrorDomain", 513);
        }
        return std::nullopt;
    });
    // Four events against a bound of 3 need a drop that cannot be made; e3 is still stored, and an
    // error is logged instead of a warning.
    bounded->storeEvent(makeEvent("e3"));
    files.setFailureInjector(nullptr);
    EXPECT_EQ(names(bounded->fetchAllEvents().value()), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
    EXPECT_TRUE(storeLog("WARNING").empty());
    const auto errors = storeLog("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("The oldest stored events could not be dropped: ")) << errors[0];
    // The next write drops them.
    bounded->storeEvent(makeEvent("e4"));
    // With the injector cleared, the next write makes the drop: five events become e2, e3 and e4.
    EXPECT_EQ(names(bounded->fetchAllEvents().value()), (std::vector<std::string>{"e2", "e3", "e4"}));
}

TEST_F(VQSDKEventStoreManagerTest, FetchesTheOldestInBatchesWithinTheirBounds) {
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> first;
    for (int i = 0; i < 10; ++i) first.push_back(makeEvent("e" + std::to_string(i)));
    store->storeEvents(first); // one file of ten
    // These 15 single writes come after the first batch, so e0 to e9 are read first.
    for (int i = 10; i < 25; ++i) store->storeEvent(makeEvent("e" + std::to_string(i)));
    // One stored form plus '\n'. A byte bound of 3 * lineSize + 2 fits three events and leaves too
    // little for a fourth.
    const auto lineSize = serializeJson(first[0]->jsonRepresentation()).size() + 1;
    const auto expected = [](int from, int count) {
        std::vector<std::string> result;
        for (int i = from; i < from + count; ++i) result.push_back("e" + std::to_string(i));
        return result;
    };
    const struct {
        const char* name;
        std::size_t maxCount;
        std::size_t maxBytes;
        std::vector<std::string> names;
        bool more;
    } cases[] = {
        {"by count, inside a file", 4, 1 << 20, expected(0, 4), true},
        {"by count, across files", 12, 1 << 20, expected(0, 12), true},
        {"by bytes", 100, 3 * lineSize + 2, expected(0, 3), true},
        {"one event larger than the bytes", 100, 1, expected(0, 1), true},
        {"everything", 100, 1 << 20, expected(0, 25), false},
        {"exactly everything", 25, 1 << 20, expected(0, 25), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fetch does not remove anything, so every case starts again from e0.
        const auto batch = store->fetchEvents(c.maxCount, c.maxBytes);
        ASSERT_TRUE(batch);
        EXPECT_EQ(names(batch->events), c.names);
        EXPECT_EQ(batch->more, c.more);
    }
    // Handed over and confirmed, a batch makes way for the next.
    store->deleteEvents(ids(store->fetchEvents(12, 1 << 20)->events));
    EXPECT_EQ(names(store->fetchEvents(5, 1 << 20)->events), expected(12, 5));
    EXPECT_EQ(store->numberOfEvents(), 13u);
}

TEST_F(VQSDKEventStoreManagerTest, AFileThatCannotBeReadForNowIsKept) {
    store->storeEvents({makeEvent("one"), makeEvent("two")});
    auto& files = FileManager::defaultManager();
    files.setFailureInjector([](FileManager::Operation op, const std::filesystem::path& path) -> std::optional<Error> {
        // Every read of a ".jsonl" file fails, while other operations go through.
        if (op == FileManager::Operation::read && path.extension() == ".jsonl") return Error("NSCocoaErrorDomain", 257);
        return std::nullopt;
    });
    // The fetch returns an empty value instead of failing and leaves the unreadable file in place,
    // so the events come back once reads work again.
    EXPECT_TRUE(store->fetchAllEvents().value().empty());
    files.setFailureInjector(nullptr);
    EXPECT_EQ(names(store->fetchAllEvents().value()), (std::vector<std::string>{"one", "two"}));
}

/// Threads that each store `perWriter` events, one at a time: writer n's are
/// named "w<n>" and carry "i" counting up from 0.
class Writers {
public:
    // Threads start inside the constructor and capture `store` by reference, so the store must
    // outlive this object.
    Writers(VQSDKEventStoreManager& store, int count, int perWriter) : count_(count) {
        for (int w = 0; w < count; ++w) {
            threads_.emplace_back([this, &store, w, perWriter] {
                for (int i = 0; i < perWriter; ++i) {
                    store.storeEvent(makeEvent("w" + std::to_string(w), Json{{"i", i}}));
                    // Counted only after storeEvent returns, so written() never counts an event
                    // the store has not taken yet.
                    ++written_;
                }
                // Incremented once per thread after its last event; done() is true only when every
                // thread has got here.
                ++done_;
            });
        }
    }
    // Joining in the destructor keeps the threads from outliving the store, even when an assertion
    // leaves the test early.
    ~Writers() { join(); }
    void join() {
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }
    /// Whether every writer has stored all of its events.
    bool done() const { return done_ == count_; }
    int written() const { return written_; }

private:
    const int count_;
    std::atomic<int> written_{0};
    std::atomic<int> done_{0};
    std::vector<std::thread> threads_;
};

/// Each of the Writers' events handed over once at most, each writer's in its order.
void expectHandedOverOnceInOrder(const std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>>& consumed) {
    std::set<std::string> seen;
    std::map<std::string, int> lastIndex;
    for (const auto& e : consumed) {
        // insert().second is false for an id already seen, which means the event was handed over
        // twice.
        EXPECT_TRUE(seen.insert(e->eventId).second) << "handed over twice: " << e->eventId;
        const int index = e->attributes->at("i").get<int>();
        // Keyed by name, which is "w<n>" per writer, so each writer's "i" must rise through the
        // sequence.
        if (const auto last = lastIndex.find(e->name); last != lastIndex.end()) {
            EXPECT_GT(index, last->second) << "each writer's events stay in order";
        }
        lastIndex[e->name] = index;
    }
}

TEST_F(VQSDKEventStoreManagerTest, ConcurrentWritersAndAConsumerLoseNothing) {
    constexpr int kWriters = 8;
    constexpr int kPerWriter = 60;
    Writers writers(*store, kWriters, kPerWriter);
    // The page hand-over: fetch what is there, confirm it, repeat.
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> consumed;
    std::thread consumer([&] {
        while (true) {
            // done() is read before the fetch, so the iteration that breaks fetched after every
            // writer had finished, and no event is left behind.
            const bool last = writers.done();
            auto batch = store->fetchAllEvents().value();
            std::vector<std::string> ids;
            for (const auto& e : batch) ids.push_back(e->eventId);
            // Deletes exactly the ids it fetched, so events stored during this iteration are kept
            // for the next one.
            store->deleteEvents(ids);
            consumed.insert(consumed.end(), batch.begin(), batch.end());
            if (last) break;
        }
    });
    writers.join();
    consumer.join();

    expectHandedOverOnceInOrder(consumed);
    EXPECT_EQ(consumed.size(), static_cast<std::size_t>(kWriters * kPerWriter));
    EXPECT_TRUE(store->fetchAllEvents().value().empty());
}

// A user's events are deleted while others are being stored, the newest
// batch file joined under the deletion's feet: every event stored before the
// deletion began that it matches is gone once it returns, and none of the
// others is lost.
TEST_F(VQSDKEventStoreManagerTest, ADeletionOfOneUsersEventsBesideWritersLosesNothingElse) {
    for (int i = 0; i < 40; ++i) {
        // Forty calls, each storing an "alice" and a "device" event together, so every batch mixes
        // events the deletion takes with events it keeps.
        store->storeEvents({makeEvent("alice", Json{{"i", i}}), makeEvent("device", Json{{"i", i}})});
    }
    constexpr int kWriters = 6;
    constexpr int kPerWriter = 40;
    Writers writers(*store, kWriters, kPerWriter);
    while (writers.written() < kWriters) std::this_thread::yield();
    store->deleteEventsWhere([](const VQSDKInstrumentationEvent& event) { return event.name == "alice"; });
    // Checked right after the deletion returns, while writers may still be storing.
    EXPECT_EQ(std::ranges::count(names(store->fetchAllEvents().value()), std::string("alice")), 0);
    writers.join();

    std::map<std::string, int> counts;
    for (const auto& name : names(store->fetchAllEvents().value())) ++counts[name];
    EXPECT_EQ(counts.count("alice"), 0u);
    EXPECT_EQ(counts["device"], 40);
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(counts["w" + std::to_string(w)], kPerWriter) << "writer " << w;
}

TEST_F(VQSDKEventStoreManagerTest, ConcurrentWritersABoundedStoreAndABatchedConsumer) {
    // Writers outpace the store's bounds; the consumer hands over bounded batches.
    const auto bounded = VQSDKEventStoreManager::create(folder, {50, 1024 * 1024});
    constexpr int kWriters = 6;
    constexpr int kPerWriter = 40;
    Writers writers(*bounded, kWriters, kPerWriter);
    std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> consumed;
    std::thread consumer([&] {
        // The page comes late: by then the writers are past the bound.
        while (writers.written() < 100) std::this_thread::yield();
        while (true) {
            const bool last = writers.done();
            const auto batch = bounded->fetchEvents(7, 1 << 20).value();
            bounded->deleteEvents(ids(batch.events));
            consumed.insert(consumed.end(), batch.events.begin(), batch.events.end());
            // Stops only on a fetch made after every writer finished that also reports nothing
            // more.
            if (last && !batch.more) break;
        }
    });
    writers.join();
    consumer.join();

    expectHandedOverOnceInOrder(consumed);
    EXPECT_GT(consumed.size(), 0u);
    EXPECT_LE(bounded->numberOfEvents(), 50u);
    // Nothing went unsaid: handed over, dropped with a warning, or still
    // stored (an event handed over may be dropped before its confirmation).
    std::size_t dropped = 0;
    for (const auto& warning : storeLog("WARNING")) dropped += droppedIn(warning);
    // At least, not exactly: an event handed over may also have been dropped before its
    // confirmation, so some events are counted twice.
    EXPECT_GE(consumed.size() + dropped + bounded->numberOfEvents(), static_cast<std::size_t>(kWriters * kPerWriter));
    EXPECT_GT(dropped, 0u) << "the writers outpaced the bound";
}

/// Stores batches of events until killed, reporting on `out` each event once
/// its store call has returned ("S <id>"); every fifth round deletes its two
/// oldest events, reporting them before ("P <id>") and after ("D <id>").
[[noreturn]] void storeUntilKilled(const std::filesystem::path& folder, int out, int run) {
    const auto store = VQSDKEventStoreManager::create(folder);
    std::vector<std::string> kept;
    for (int round = 0;; ++round) {
        std::vector<std::shared_ptr<const VQSDKInstrumentationEvent>> batch;
        // Round r stores r % 7 + 1 events, so batch sizes cycle from 1 to 7.
        for (int i = 0; i <= round % 7; ++i) {
            batch.push_back(makeEvent("run" + std::to_string(run), Json{{"round", round}, {"i", i}}));
        }
        store->storeEvents(batch);
        for (const auto& event : batch) {
            ::dprintf(out, "S %s\n", event->eventId.c_str());
            kept.push_back(event->eventId);
        }
        // Every fifth round deletes the two oldest events it still keeps; "P" is written before
        // the call and "D" after it returns.
        if (round % 5 == 4 && kept.size() >= 2) {
            const std::vector<std::string> oldest(kept.begin(), kept.begin() + 2);
            for (const auto& id : oldest) ::dprintf(out, "P %s\n", id.c_str());
            store->deleteEvents(oldest);
            kept.erase(kept.begin(), kept.begin() + 2);
            for (const auto& id : oldest) ::dprintf(out, "D %s\n", id.c_str());
        }
    }
}

TEST_F(VQSDKEventStoreManagerTest, AWriterKilledAtAnyMomentLosesNothingItReportedAndLeavesNoPartialFile) {
    // A fixed seed, so every run kills at the same points each time the test runs.
    std::mt19937 random(16);
    // The folder persists across all 12 runs, so these sets collect ids from every run.
    std::set<std::string> stored;  // reported stored and not about to be deleted
    std::set<std::string> deleted; // reported deleted
    for (int run = 0; run < 12; ++run) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Never returns; the child ends only when the parent kills it.
            storeUntilKilled(folder, pipeFds[1], run);
        }
        // Never left running, whatever fails below.
        struct KillAtExit {
            pid_t pid;
            // Kills and reaps the child if an assertion leaves this scope early; once the child
            // has been reaped, pid is set to -1 so this does nothing.
            ~KillAtExit() {
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } killAtExit{child};
        ::close(pipeFds[1]);
        // Killed after a random number of reports, wherever its next write then is.
        const int killAfter = std::uniform_int_distribution(1, 60)(random);
        // The parent has already closed its write end, so fgets sees end of file once the killed
        // child's end closes.
        FILE* reports = ::fdopen(pipeFds[0], "r");
        ASSERT_TRUE(reports);
        char line[128];
        for (int count = 0; std::fgets(line, sizeof line, reports); ++count) {
            // The kill comes after this many reports, but reading goes on until end of file, so
            // every line the child wrote before it died is still counted.
            if (count == killAfter) ::kill(child, SIGKILL);
            std::string text(line);
            if (text.ends_with('\n')) text.pop_back();
            const auto id = text.substr(2);
            if (text.starts_with("S ")) stored.insert(id);
            // A "P" id might be deleted or not, depending on when the kill came, so it is neither
            // required present nor required absent.
            if (text.starts_with("P ")) stored.erase(id);
            if (text.starts_with("D ")) deleted.insert(id);
        }
        std::fclose(reports);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        killAtExit.pid = -1;
        // WIFSIGNALED and WTERMSIG confirm that the child ended by SIGKILL and not by some other
        // cause.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own in run " << run;

        SCOPED_TRACE("after run " + std::to_string(run));
        // Every file the store would read decodes whole.
        for (const auto& name : storeFiles()) {
            const auto data = readFile(folder / name);
            ASSERT_TRUE(data) << name;
            const std::string text(data->begin(), data->end());
            // A file not ending in '\n' would mean a write stopped partway had become visible
            // under a name the store reads.
            ASSERT_TRUE(text.ends_with('\n')) << name << " is cut short";
            std::size_t begin = 0;
            for (auto end = text.find('\n'); end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
                const auto json = parseJson(std::string_view(text).substr(begin, end - begin));
                EXPECT_TRUE(json && VQSDKInstrumentationEvent::fromJson(*json)) << name << " holds a damaged line";
            }
        }
        // A new store reads the folder, as the next launch would.
        const auto found = ids(VQSDKEventStoreManager::create(folder)->fetchAllEvents().value());
        const std::set<std::string> present(found.begin(), found.end());
        EXPECT_EQ(present.size(), found.size()) << "an event is stored twice";
        for (const auto& id : stored) EXPECT_TRUE(present.contains(id)) << "lost: " << id;
        for (const auto& id : deleted) EXPECT_FALSE(present.contains(id)) << "deleted, yet back: " << id;
    }
    // Across all runs more than 12 events were reported stored, so the runs wrote real data.
    EXPECT_GT(stored.size(), 12u);
}

TEST(VQSDKEventStoreManagerShared, LivesInTheSandboxAndFollowsIt) {
    auto shared = VQSDKEventStoreManager::sharedInstance();
    EXPECT_EQ(shared, VQSDKEventStoreManager::sharedInstance());
    // The shared store's folder is "VeltraneAnalytics/EventStore" under the sandbox's application
    // support directory.
    EXPECT_EQ(shared->storeFolder(), Sandbox::applicationSupportDirectory() / "VeltraneAnalytics" / "EventStore");
    shared->storeEvent(makeEvent("first install"));
    EXPECT_EQ(shared->numberOfEvents(), 1u);
    // A fresh sandbox empties the store folder; the same shared instance then finds nothing and
    // writes into the new sandbox.
    testsupport::freshSandbox();
    EXPECT_TRUE(shared->fetchAllEvents().value().empty());
    shared->storeEvent(makeEvent("second install"));
    EXPECT_EQ(names(shared->fetchAllEvents().value()), std::vector<std::string>{"second install"});
}

} // namespace
