#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Json.hpp"
#include "Platform/System/UserNotificationCenter.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace platform::system {

/// A delivered notification with its payload as kept: its JSON text, made
/// once as it is delivered, so that writing the centre encodes no payload again.
struct PLATFORM_EXPORT KeptNotification {
    UNNotification notification;
    std::string payloadText;
};

/// A payload the app removed, with its JSON text as kept (serializeJson's,
/// as an arriving payload's text is made).
struct PLATFORM_EXPORT RemovedPayload {
    Json payload;
    std::string text;
};

/// What the device's notification centre keeps in the data folder, and its
/// file (Library/Preferences/SystemNotifications.plist): a binary property
/// list
///   { "delivered": [ { "identifier", "date", "recipient", "payload": JSON text } ],
///     "removed": [ JSON text ], "nextIdentifier": integer }
/// (a payload as JSON text, which a property list holds whatever its values,
/// a null among them).
///
/// The file is read as outside input, within the bounds the centre keeps: a
/// file larger than the centre could ever write (kMaximumFileBytes) is set
/// aside unread (setAsideDamagedFile), as is one that holds no such
/// dictionary, with a warning in the log and a line on the console; of the
/// rest, entries that are not what the centre writes are left out, and only
/// the newest kDeliveredCapacity delivered notifications and removed
/// payloads are read.
///
/// The entries are shared and never change once made: a copy of the centre
/// (a write's snapshot) copies pointers, not payloads.
struct PLATFORM_EXPORT KeptNotificationCentre {
    static constexpr std::size_t kCapacity = UNUserNotificationCenter::kDeliveredCapacity;
    /// The most one entry takes in the file: its payload's and its
    /// recipient's texts twice over (a binary property list holds a text
    /// that is not all ASCII in two bytes a character), and room for its
    /// identifier, date, keys and references.
    static constexpr std::size_t kMaximumEntryBytes =
        2 * (UNUserNotificationCenter::kMaximumPayloadBytes + UNUserNotificationCenter::kMaximumRecipientBytes) + 512;
    /// The largest file the centre can write, with room to spare: every
    /// delivered notification and every removed payload at its largest.
    static constexpr std::uintmax_t kMaximumFileBytes = 2 * kCapacity * kMaximumEntryBytes + 4096;

    /// Oldest first.
    std::deque<std::shared_ptr<const KeptNotification>> delivered;
    /// Newest last. Changed only through the functions below, which keep
    /// `removedTexts` with it.
    std::deque<std::shared_ptr<const RemovedPayload>> removed;
    /// The texts of `removed`, each a view of its entry's text: a payload is
    /// looked up in it at once, however many were removed.
    std::unordered_multiset<std::string_view> removedTexts;
    unsigned nextIdentifier = 1;

    /// Whether a payload of that JSON text (serializeJson's) was removed.
    bool isRemoved(std::string_view text) const { return removedTexts.contains(text); }
    /// Keeps a removed payload, newest last; past kCapacity the oldest goes.
    void addRemoved(std::shared_ptr<const RemovedPayload> payload);
    /// Forgets the removed payloads of that text: one arrived again.
    void forgetRemoved(std::string_view text);
    void clearRemoved();

    /// What read() found.
    struct Read;
    /// Reads the file within the bounds (above); a missing or unreadable
    /// file reads as an empty centre.
    static Read read(const std::filesystem::path& file);
    /// Replaces the file with what the centre holds.
    std::expected<void, Error> write(const std::filesystem::path& file) const;
};

struct PLATFORM_EXPORT KeptNotificationCentre::Read {
    KeptNotificationCentre centre;
    /// The file held more than the bounds let the centre read: it is to be
    /// written again with what was read.
    bool cut = false;
};

} // namespace platform::system
