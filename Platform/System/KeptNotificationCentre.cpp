#include "Platform/System/KeptNotificationCentre.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace platform::system {

namespace {

constexpr const char* kDeliveredKey = "delivered";
constexpr const char* kRemovedKey = "removed";
constexpr const char* kNextIdentifierKey = "nextIdentifier";
constexpr std::string_view kIdentifierPrefix = "notification-";

/// The JSON text of a payload as kept, when the centre could have written it.
std::optional<std::string> payloadText(const Json& text) {
    if (!text.is_string()) return std::nullopt;
    const auto& value = text.get_ref<const std::string&>();
    if (value.size() > UNUserNotificationCenter::kMaximumPayloadBytes) return std::nullopt;
    return value;
}

/// The notification a kept entry holds; none for an entry that is not one
/// the centre writes.
std::shared_ptr<const KeptNotification> deliveredFrom(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    const auto identifier = entry.find("identifier");
    const auto date = entry.find("date");
    const auto recipient = entry.find("recipient");
    const auto payload = entry.find("payload");
    if (identifier == entry.end() || !identifier->is_string() || date == entry.end() || !date->is_number() ||
        recipient == entry.end() || !recipient->is_string() ||
        recipient->get_ref<const std::string&>().size() > UNUserNotificationCenter::kMaximumRecipientBytes ||
        payload == entry.end()) {
        return nullptr;
    }
    const auto text = payloadText(*payload);
    if (!text) return nullptr;
    auto userInfo = parseJson(*text);
    if (!userInfo || !userInfo->is_object()) return nullptr;
    // Kept as an arriving payload's text is made, so that a removal of it compares.
    auto canonical = serializeJson(*userInfo);
    return std::make_shared<const KeptNotification>(KeptNotification{
        UNNotification{UNNotificationRequest{identifier->get<std::string>(), UNNotificationContent{std::move(*userInfo)}},
                       date->get<TimeInterval>(), recipient->get<std::string>()},
        std::move(canonical)});
}

std::shared_ptr<const RemovedPayload> removedFrom(const Json& entry) {
    const auto text = payloadText(entry);
    if (!text) return nullptr;
    auto payload = parseJson(*text);
    if (!payload) return nullptr;
    // Kept as an arriving payload's text is made, so that the two compare.
    auto canonical = serializeJson(*payload);
    return std::make_shared<const RemovedPayload>(RemovedPayload{std::move(*payload), std::move(canonical)});
}

/// Reads the newest `kCapacity` entries of the array under `key` that
/// `from` makes something of, into `into` (oldest first); only those are
/// looked into. Whether the array held more entries than that.
template <class Entries, class From>
bool readNewest(const Json& values, const char* key, Entries& into, From from) {
    const auto array = values.find(key);
    if (array == values.end() || !array->is_array()) return false;
    for (auto entry = array->rbegin(); entry != array->rend() && into.size() < KeptNotificationCentre::kCapacity; ++entry) {
        if (auto made = from(*entry)) into.push_front(std::move(made));
    }
    return array->size() > KeptNotificationCentre::kCapacity;
}

/// The number of one of the centre's identifiers ("notification-7": 7).
std::optional<unsigned> identifierNumber(std::string_view identifier) {
    if (!identifier.starts_with(kIdentifierPrefix)) return std::nullopt;
    identifier.remove_prefix(kIdentifierPrefix.size());
    unsigned number = 0;
    const auto* last = identifier.data() + identifier.size();
    if (const auto [end, error] = std::from_chars(identifier.data(), last, number); error != std::errc() || end != last) {
        return std::nullopt;
    }
    return number;
}

// Says that the file was set aside, once for each version of it; the centre
// starts empty.
KeptNotificationCentre::Read said(const SetAsideFile& aside) {
    if (aside.firstReport) {
        const auto line = aside.description() + "; the notification centre starts empty.";
        LogSink::write("Foundation", LogLevel::warning, "UNUserNotificationCenter: " + line);
        // Notifications delivered before are no longer there to tap.
        Console::log(line);
    }
    return {};
}

KeptNotificationCentre::Read setAside(const std::filesystem::path& file) { return said(setAsideDamagedFile(file)); }

} // namespace

KeptNotificationCentre::Read KeptNotificationCentre::read(const std::filesystem::path& file) {
    // Read no further than the bound: a longer file is set aside unread.
    std::optional<Json> values;
    {
        const auto kept = readKeptFile(file, kMaximumFileBytes);
        if (!kept) return {};
        if (kept->setAside) return said(*kept->setAside);
        values = PropertyList::parse(kept->data);
    }
    if (!values || !values->is_object()) return setAside(file);

    Read read;
    auto& centre = read.centre;
    read.cut = readNewest(*values, kDeliveredKey, centre.delivered, deliveredFrom);
    std::deque<std::shared_ptr<const RemovedPayload>> removed;
    read.cut = readNewest(*values, kRemovedKey, removed, removedFrom) || read.cut;
    for (auto& payload : removed) centre.addRemoved(std::move(payload));
    if (const auto next = values->find(kNextIdentifierKey); next != values->end() && next->is_number_integer()) {
        const auto number = next->get<std::int64_t>();
        if (number > 0 && number <= std::numeric_limits<unsigned>::max()) centre.nextIdentifier = static_cast<unsigned>(number);
    }
    // Past every identifier kept, whatever the file said of the next.
    for (const auto& kept : centre.delivered) {
        const auto number = identifierNumber(kept->notification.request.identifier);
        if (number && *number < std::numeric_limits<unsigned>::max()) {
            centre.nextIdentifier = std::max(centre.nextIdentifier, *number + 1);
        }
    }
    return read;
}

void KeptNotificationCentre::addRemoved(std::shared_ptr<const RemovedPayload> payload) {
    removedTexts.insert(payload->text);
    removed.push_back(std::move(payload));
    while (removed.size() > kCapacity) {
        removedTexts.erase(removedTexts.find(removed.front()->text));
        removed.pop_front();
    }
}

void KeptNotificationCentre::forgetRemoved(std::string_view text) {
    if (!isRemoved(text)) return;
    removedTexts.erase(text);
    std::erase_if(removed, [text](const auto& payload) { return payload->text == text; });
}

void KeptNotificationCentre::clearRemoved() {
    removedTexts.clear();
    removed.clear();
}

std::expected<void, Error> KeptNotificationCentre::write(const std::filesystem::path& file) const {
    Json deliveredEntries = Json::array();
    for (const auto& kept : delivered) {
        const auto& notification = kept->notification;
        deliveredEntries.push_back(Json{{"identifier", notification.request.identifier},
                                        {"date", notification.date},
                                        {"recipient", notification.recipient},
                                        {"payload", kept->payloadText}});
    }
    Json removedEntries = Json::array();
    for (const auto& payload : removed) removedEntries.push_back(payload->text);
    const Json values{{kDeliveredKey, std::move(deliveredEntries)},
                      {kRemovedKey, std::move(removedEntries)},
                      {kNextIdentifierKey, static_cast<std::int64_t>(nextIdentifier)}};
    // A folder that cannot be made fails the write, which says why.
    (void)FileManager::defaultManager().createDirectory(file.parent_path());
    return PropertyList::write(file, values, PropertyListFormat::binary);
}

} // namespace platform::system
