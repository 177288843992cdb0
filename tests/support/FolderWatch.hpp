#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

/// Watches folders for file events (inotify) from its making, so that a test
/// can tell which entries were opened, made or changed while it ran.
class FolderWatch {
public:
    struct Event {
        std::uint32_t mask = 0;
        /// The entry's name; empty for an event of the watched folder itself.
        std::string name;
    };

    /// `events` is an inotify mask such as IN_OPEN.
    FolderWatch(std::initializer_list<std::filesystem::path> folders, std::uint32_t events);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    /// Whether every folder is watched.
    bool watching() const { return watching_; }
    /// The events since the watch began or since the last call, in order.
    std::vector<Event> events();
    /// The names of the entries among events() whose mask has any of `mask`'s bits.
    std::vector<std::string> names(std::uint32_t mask = ~std::uint32_t{0});

private:
    int descriptor_;
    bool watching_;
};

} // namespace testsupport
