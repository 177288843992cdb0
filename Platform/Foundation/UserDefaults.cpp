/*
 * Keeps the defaults as a JSON object of property-list values, held under a mutex in a shared
 * State, and writes that object as a binary property list through a BurstWriter that calls
 * State::write. Every public reader and writer first calls refreshIfNeeded; for the standard
 * defaults, this flushes pending writes and reloads the file when the sandbox generation has moved
 * on. A change bumps the version under the lock and then signals the writer. A write snapshots the
 * values and version under the lock, encodes and writes outside it, and records which version the
 * file now holds. The typed getters convert stored values with helpers that copy the platform's
 * lenient Boolean and number parsing.
 */
#include "Platform/Foundation/UserDefaults.hpp"

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/BurstWriter.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <expected>
#include <limits>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

using json = nlohmann::json;

constexpr std::string_view kDefaultDomain = "vellicor";

/// The standard defaults' file for the current sandbox and main bundle.
std::optional<fs::path> standardFile() {
    // Without a sandbox root there is no file, so load returns an empty object and the standard
    // defaults stay in memory only.
    if (!Sandbox::root()) {
        return std::nullopt;
    }
    auto identifier = Bundle::main()->bundleIdentifier();
    // The identifier becomes a file name, so one that is empty, holds "/" or NUL, or is "." or
    // ".." falls back to the default domain instead of naming a path outside Preferences or no
    // file at all.
    const bool usable = identifier && !identifier->empty() && identifier->find('/') == std::string::npos &&
                        identifier->find('\0') == std::string::npos && *identifier != "." && *identifier != "..";
    const std::string domain = usable ? *identifier : std::string(kDefaultDomain);
    // An identifier "a.b" gives "<Preferences>/a.b.plist".
    return Sandbox::preferencesDirectory() / (domain + ".plist");
}

// Returns the file's top-level dictionary, or an empty object for no file and for every failure;
// the bound goes to readKeptFile, which decides whether the file is past it.
json load(const std::optional<fs::path>& file, std::uint64_t maxFileBytes) {
    if (!file) {
        return json::object();
    }
    // A file that cannot be read now (missing, or a passing error) reads as
    // empty; one past the bound, or that reads but holds no dictionary, is
    // set aside.
    const auto warn = [](const SetAsideFile& aside) {
        // A set-aside that was already reported logs nothing, so the warning and the console line
        // appear once.
        if (!aside.firstReport) return;
        const auto line = aside.description() + "; the stored settings start afresh.";
        LogSink::write("Foundation", LogLevel::warning, "UserDefaults: " + line);
        // Choices the user made (an agreement, a login host) are asked for again.
        Console::log(line);
    };
    const auto read = readKeptFile(*file, maxFileBytes);
    if (!read) {
        return json::object();
    }
    if (read->setAside) {
        warn(*read->setAside);
        return json::object();
    }
    // Only a dictionary at the top level is accepted; an array or a lone string parses but counts
    // as damaged.
    auto values = PropertyList::parse(read->data);
    if (!values || !values->is_object()) {
        warn(setAsideDamagedFile(*file));
        return json::object();
    }
    // A file may hold what no property list can be written with (a string or
    // key with a NUL): such an entry is dropped, or it would fail every later
    // write of the whole set and lose each change made after it.
    for (auto entry = values->begin(); entry != values->end();) {
        // Each entry is encoded alone as a one-key dictionary, so a bad entry is dropped while its
        // neighbours are kept.
        const auto encoded = PropertyList::serialize(json{{entry.key(), entry.value()}}, PropertyListFormat::binary);
        if (encoded) {
            ++entry;
            continue;
        }
        LogSink::write("Foundation", LogLevel::error,
                       "UserDefaults: dropping the stored \"" + entry.key() + "\": " + encoded.error().localizedDescription());
        // erase returns the iterator past the removed entry, so the loop does not advance here.
        entry = values->erase(entry);
    }
    return std::move(*values);
}

std::string_view trimmedStart(std::string_view text) {
    // The C white-space characters are skipped; empty or all-white text gives an empty view.
    const auto start = text.find_first_not_of(" \t\n\r\f\v");
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string numberText(const json& value) {
    // Unsigned is tested first because an unsigned JSON number also reports is_number_integer; a
    // real uses to_chars' shortest round-trip form, so 2.5 gives "2.5" and 60.0 gives "60".
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    const double number = value.get<double>();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

/// The platform's reading of a string as a Boolean: "Y", "y", "T" or "t"
/// first, or a number whose first significant digit is 1 to 9.
bool stringIsTrue(std::string_view text) {
    text = trimmedStart(text);
    if (text.empty()) {
        return false;
    }
    if (text.front() == 'Y' || text.front() == 'y' || text.front() == 'T' || text.front() == 't') {
        return true;
    }
    if (text.front() == '+' || text.front() == '-') {
        text.remove_prefix(1);
    }
    // The sign is already stripped, so "-007" finds '7' and is true, "0.5" finds '.' and is false,
    // and "000" finds nothing and is false.
    const auto digit = text.find_first_not_of('0');
    return digit != std::string_view::npos && text[digit] >= '1' && text[digit] <= '9';
}

std::int64_t leadingInteger(std::string_view text) {
    text = trimmedStart(text);
    // from_chars takes a leading "-" but not "+", so "+" is stripped here; it stops at the first
    // non-digit, so "42abc" gives 42 and "3.7" gives 3.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Past the 64-bit range the result clamps toward its sign, so a twenty-digit string gives
        // INT64_MAX; text with no leading digits, such as "abc", gives 0.
        return text.starts_with('-') ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
    }
    return result.ec == std::errc() ? value : 0;
}

double leadingDouble(std::string_view text) {
    text = trimmedStart(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Any parse error, including a value past double's range, gives 0.
    return result.ec == std::errc() ? value : 0.0;
}

std::int64_t truncatedInteger(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    // 2^63 is exact as a double; values are clamped before the cast, since converting one outside
    // the int64 range is undefined. -2^63 itself passes and converts exactly, 3.9 gives 3 and -3.9
    // gives -3.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (number >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (number < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

// Held by shared_ptr so the writer's closure can own it apart from UserDefaults; version and
// writtenVersion together let write skip work the file already holds.
struct UserDefaults::State {
    explicit State(std::optional<fs::path> file) : file(std::move(file)) {}

    /// Guards the members below; never held while calling out.
    std::mutex mutex;
    json values = json::object();
    std::optional<fs::path> file;
    /// The most bytes of the file, read or written.
    std::uint64_t maxFileBytes = kMaximumFileBytes;
    // False until the first load; create sets it at once, while the standard defaults load on
    // first use in refreshIfNeeded.
    bool loaded = false;
    // The Sandbox::generation the values were loaded for; a newer one makes refreshIfNeeded
    // reload.
    std::uint64_t generation = 0;
    /// Bumped on every change; `writtenVersion` is the version the file holds.
    std::uint64_t version = 0;
    std::uint64_t writtenVersion = 0;
    // Result of the latest write attempt; a reload for a new sandbox resets it to true.
    bool lastWriteSucceeded = true;

    /// Writes the values unless the file already holds them (the writer's
    /// write: one at a time, so the newest values are written last).
    bool write() {
        json snapshot;
        std::optional<fs::path> target;
        std::uint64_t snapshotVersion = 0;
        {
            std::lock_guard lock(mutex);
            if (writtenVersion == version) {
                // Nothing new to write: the file-less standard defaults report false here even
                // though nothing is pending.
                return lastWriteSucceeded && file.has_value();
            }
            snapshot = values;
            target = file;
            snapshotVersion = version;
        }
        // No file: writtenVersion stays behind and the write reports failure.
        if (!target) {
            return false;
        }
        auto& files = FileManager::defaultManager();
        (void)files.createDirectory(target->parent_path());
        auto encoded = PropertyList::serialize(snapshot, PropertyListFormat::binary);
        std::expected<void, Error> written;
        if (!encoded) {
            written = std::unexpected(encoded.error());
        } else if (encoded->size() > maxFileBytes) {
            // Written, the file would be set aside at the next read: it keeps what it holds.
            LogSink::write("Foundation", LogLevel::error,
                           "UserDefaults: not writing \u201c" + target->filename().string() + "\u201d: its " +
                               std::to_string(encoded->size()) + " bytes are past the " +
                               std::to_string(maxFileBytes) + " its defaults file keeps.");
            // A generic write error stands for the bound, so synchronize returns false.
            written = std::unexpected(Error(std::string(kCocoaErrorDomain), CocoaError::fileWriteUnknown));
        } else {
            written = files.writeAtomically(*target, *encoded);
        }
        std::lock_guard lock(mutex);
        lastWriteSucceeded = written.has_value();
        if (written) {
            // writtenVersion rises only on success, and std::max keeps it from falling below a
            // version already recorded.
            writtenVersion = std::max(writtenVersion, snapshotVersion);
        }
        return lastWriteSucceeded;
    }
};

// state_ is declared before writer_, so it is already set when the closure copies it.
UserDefaults::UserDefaults(std::optional<fs::path> file, bool followsSandbox, std::uint64_t maxFileBytes)
    : followsSandbox_(followsSandbox),
      state_(std::make_shared<State>(std::move(file))),
      writer_(BurstWriter::create("UserDefaults.write", [state = state_] { return state->write(); })) {
    // Set before any write can run: the writer reads it on its queue.
    state_->maxFileBytes = maxFileBytes;
}

// The writer goes with the defaults, writing what is still pending first.
UserDefaults::~UserDefaults() = default;

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // Never destroyed, so no write runs during static destruction; the app's
    // termination writes what is pending.
    static const auto* instance =
        new std::shared_ptr<UserDefaults>(new UserDefaults(std::nullopt, true, kMaximumSettingsFileBytes));
    return *instance;
}

std::shared_ptr<UserDefaults> UserDefaults::create(const fs::path& file, std::uint64_t maxFileBytes) {
    // followsSandbox is false, so refreshIfNeeded never replaces these values; version and
    // writtenVersion both start at 0, so nothing is written until a change.
    std::shared_ptr<UserDefaults> defaults(new UserDefaults(file, false, maxFileBytes));
    defaults->state_->values = load(file, maxFileBytes);
    defaults->state_->loaded = true;
    return defaults;
}

void UserDefaults::synchronizeAll() { BurstWriter::flushAll(); }

void UserDefaults::refreshIfNeeded() const {
    if (!followsSandbox_) {
        return;
    }
    const std::uint64_t generation = Sandbox::generation();
    {
        std::lock_guard lock(state_->mutex);
        // The first check runs under the lock, the load runs without it, and the second check at
        // the update keeps a concurrent refresh that finished first from being overwritten.
        if (state_->loaded && state_->generation >= generation) {
            return;
        }
    }
    // Changes made in the previous sandbox belong to its file.
    writer_->flush();
    auto file = standardFile();
    auto values = load(file, state_->maxFileBytes);
    std::lock_guard lock(state_->mutex);
    if (!state_->loaded || state_->generation < generation) {
        state_->values = std::move(values);
        state_->file = std::move(file);
        state_->generation = generation;
        state_->loaded = true;
        ++state_->version;
        // Matching versions mark the freshly loaded values as already on disk, so no write follows
        // until a change.
        state_->writtenVersion = state_->version;
        state_->lastWriteSucceeded = true;
    }
}

std::optional<fs::path> UserDefaults::filePath() const {
    // Refreshes first, so after a sandbox change this names the new sandbox's file.
    refreshIfNeeded();
    std::lock_guard lock(state_->mutex);
    return state_->file;
}

// ---------------------------------------------------------------------------
// Reading

std::optional<json> UserDefaults::objectForKey(const std::string& key) const {
    refreshIfNeeded();
    std::lock_guard lock(state_->mutex);
    auto it = state_->values.find(key);
    if (it == state_->values.end()) {
        return std::nullopt;
    }
    // Dereferencing the found entry copies the value into the optional, so later changes do not
    // reach the caller's copy.
    return *it;
}

json UserDefaults::dictionaryRepresentation() const {
    refreshIfNeeded();
    std::lock_guard lock(state_->mutex);
    return state_->values;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "1" : "0";
    }
    if (value->is_number()) {
        return numberText(*value);
    }
    // Arrays, dictionaries and any other kind give none.
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    // This also covers unsigned values; any nonzero one stays nonzero when read as int64.
    if (value->is_number_integer()) {
        return value->get<std::int64_t>() != 0;
    }
    if (value->is_number_float()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        return stringIsTrue(value->get_ref<const std::string&>());
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    // Tested before is_number_integer, which an unsigned value also satisfies; values above
    // INT64_MAX clamp, so 2^64-1 gives INT64_MAX.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        return truncatedInteger(value->get<double>());
    }
    if (value->is_string()) {
        return leadingInteger(value->get_ref<const std::string&>());
    }
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0.0;
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    if (value->is_number()) {
        // get<double> converts integers too, so a large int64 or uint64 may lose low digits.
        return value->get<double>();
    }
    if (value->is_string()) {
        return leadingDouble(value->get_ref<const std::string&>());
    }
    return 0.0;
}

// ---------------------------------------------------------------------------
// Writing

void UserDefaults::set(const std::string& key, const json& value) { store(key, value); }
void UserDefaults::set(const std::string& key, std::nullopt_t) { store(key, std::nullopt); }
void UserDefaults::set(const std::string& key, bool value) { store(key, json(value)); }
void UserDefaults::set(const std::string& key, const std::string& value) { store(key, json(value)); }
void UserDefaults::set(const std::string& key, const char* value) {
    // A null pointer removes the key, as set(key, std::nullopt) does.
    store(key, value != nullptr ? std::optional<json>(json(value)) : std::nullopt);
}
void UserDefaults::setInteger(const std::string& key, std::int64_t value) { store(key, json(value)); }
void UserDefaults::setDouble(const std::string& key, double value) { store(key, json(value)); }
void UserDefaults::removeObject(const std::string& key) { store(key, std::nullopt); }

void UserDefaults::store(const std::string& key, std::optional<json> value) {
    refreshIfNeeded();
    // A JSON null counts as removal, so set(key, json()) removes the key rather than storing null.
    if (value && value->is_null()) {
        value.reset();
    }
    if (value) {
        // Only what a property list can hold is kept, so the file always loads.
        if (auto encoded = PropertyList::serialize(*value, PropertyListFormat::binary); !encoded) {
            LogSink::write("Foundation", LogLevel::error,
                           "UserDefaults: not storing \"" + key + "\": " + encoded.error().localizedDescription());
            return;
        }
    }
    {
        std::lock_guard lock(state_->mutex);
        if (value) {
            state_->values[key] = std::move(*value);
        } else if (state_->values.erase(key) == 0) {
            return;
        }
        // The version is bumped before the writer is signalled, so the write it schedules sees a
        // version past writtenVersion.
        ++state_->version;
    }
    writer_->changed();
}

bool UserDefaults::synchronize() {
    // A pending sandbox change is applied first; flush then runs any pending write now and returns
    // whether the file holds the values.
    refreshIfNeeded();
    return writer_->flush();
}

} // namespace platform
