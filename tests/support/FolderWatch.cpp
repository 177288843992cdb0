/*
 * Watches folders with inotify from construction onward. The constructor opens one non-blocking
 * descriptor and adds a watch for each folder. events() drains every record queued so far, and
 * names() filters that same drain by mask, so each call uses up what it reads.
 */
#include "tests/support/FolderWatch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

FolderWatch::FolderWatch(std::initializer_list<std::filesystem::path> folders, std::uint32_t events)
    : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), watching_(descriptor_ >= 0) {
    for (const auto& folder : folders) {
        watching_ = watching_ && ::inotify_add_watch(descriptor_, folder.c_str(), events) >= 0;
    }
}

FolderWatch::~FolderWatch() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::vector<FolderWatch::Event> FolderWatch::events() {
    std::vector<Event> result;
    if (descriptor_ < 0) return result;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends
    // instead of waiting.
    while ((length = ::read(descriptor_, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The name is padded with NULs to the record's length.
            result.push_back(Event{event->mask, event->len > 0 ? std::string(event->name) : std::string()});
            // Records vary in length: each is the fixed header plus len bytes of padded name, and
            // the next record starts right after them.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return result;
}

std::vector<std::string> FolderWatch::names(std::uint32_t mask) {
    std::vector<std::string> result;
    for (auto& event : events()) {
        if ((event.mask & mask) != 0 && !event.name.empty()) result.push_back(std::move(event.name));
    }
    return result;
}

} // namespace testsupport
