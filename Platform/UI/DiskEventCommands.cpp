/*
 * Adds the disk command to an event driver: its handler maps its one word to a FileManager disk
 * condition and applies it to the sandbox root folder, failing on any other word or when the app
 * has no data folder. A namespace-scope registry entry names the area "disk" with
 * registerDiskEventCommands.
 */
#include "Platform/UI/DiskEventCommands.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/EventDriver.hpp"

namespace platform::ui {

namespace {

EventDriver::Result setDisk(const EventLine& line, EventDriver&) {
    using Condition = FileManager::DiskCondition;
    // args[0] exists: the command takes exactly one argument, and execute checks the count before
    // calling the handler.
    const auto& word = line.args[0];
    Condition condition;
    if (word == "full") {
        condition = Condition::full;
    } else if (word == "read-only") {
        condition = Condition::readOnly;
    } else if (word == "writable") {
        condition = Condition::writable;
    } else {
        return EventDriver::fail("disk: expected full, read-only or writable, not '" + word + "'");
    }
    const auto root = Sandbox::root();
    if (!root) return EventDriver::fail("disk: the app has no data folder");
    FileManager::defaultManager().setDiskCondition(condition, *root);
    return {};
}

} // namespace

void registerDiskEventCommands(EventDriver& driver) {
    // The two 1s are the least and most argument counts.
    driver.registerCommand("disk", EventDriver::Command{"full|read-only|writable",
                                                        "the data folder's disk refuses writes (full), every change "
                                                        "(read-only), or takes them again (writable)",
                                                        1, 1, setDisk});
}

namespace {
const EventCommandRegistry::Area kDiskCommands{"disk", registerDiskEventCommands};
} // namespace

} // namespace platform::ui
