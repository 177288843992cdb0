/*
 * Holds the device identity that callers read (machine identifier, system version, simulator flag,
 * preferred languages and locale) in one process-wide state behind a mutex. Every getter and
 * setter locks that mutex, and resetForTesting puts the start-up values back. The machine
 * identifier starts as the host's uname machine string. platformString and model turn it into a
 * display name: a host architecture counts as a simulator, a family prefix followed by a comma
 * maps to its family name, and anything else is unknown. The derived getters call the locked
 * getters and work on the copies they return, so the mutex is never taken twice.
 */
#include "Platform/SDKs/Veltrane/UIDevice.hpp"

#include "Platform/Foundation/Locale.hpp"

#include <sys/utsname.h>

#include <array>
#include <mutex>
#include <string_view>

namespace platform::veltrane {

namespace {

// Returns nullopt when uname fails or reports an empty machine name, so callers never see an empty
// identifier from the host.
std::optional<std::string> hostMachine() {
    struct utsname name {};
    if (::uname(&name) != 0 || name.machine[0] == '\0') return std::nullopt;
    return std::string(name.machine);
}

// The defaults here are repeated by resetForTesting; a field added here must be reset there too.
struct DeviceState {
    std::mutex mutex;
    std::optional<std::string> platform = hostMachine();
    std::string systemVersion = UIDevice::kDefaultSystemVersion;
    bool simulator = false;
    std::vector<std::string> preferredLanguages{UIDevice::kDefaultLocale};
    std::string locale = UIDevice::kDefaultLocale;
};

DeviceState& deviceState() {
    // Allocated once and never destroyed, so calls made while static objects are being torn down
    // still find the state.
    static auto* s = new DeviceState;
    return *s;
}

// Exact matches only: "arm64" counts, but "arm64x" or an empty string does not.
bool isComputer(std::string_view identifier) {
    constexpr std::array<std::string_view, 5> kComputers = {"x86_64", "i386", "arm64", "aarch64", "arm64e"};
    for (auto computer : kComputers) {
        if (identifier == computer) return true;
    }
    return false;
}

std::optional<std::string> family(std::string_view identifier) {
    struct Family {
        std::string_view prefix;
        const char* name;
    };
    // The prefix must be followed by at least one character and by a comma somewhere after it. For
    // example, a prefix followed by "12,3" matches, but the bare prefix or the prefix followed by
    // "12" does not.
    constexpr std::array<Family, 3> kFamilies = {{{"iPhone", "iPhone"}, {"iPad", "iPad"}, {"iPod", "iPod touch"}}};
    for (const auto& f : kFamilies) {
        // A family prefix followed by "<major>,<minor>".
        if (identifier.starts_with(f.prefix) && identifier.size() > f.prefix.size() &&
            identifier.find(',', f.prefix.size()) != std::string_view::npos) {
            return f.name;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> UIDevice::platform() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    return s.platform;
}

std::string UIDevice::platformString() {
    // Cases in order: none or empty gives "Unknown", a host architecture gives "Simulator", a
    // family gives its name, and anything else keeps the identifier, e.g. "X1" gives "Unknown X1".
    const auto identifier = platform();
    if (!identifier || identifier->empty()) return "Unknown";
    if (isComputer(*identifier)) return "Simulator";
    if (auto name = family(*identifier)) return *name;
    return "Unknown " + *identifier;
}

std::string UIDevice::systemName() { return "iOS"; }

std::string UIDevice::systemVersion() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    return s.systemVersion;
}

std::string UIDevice::model() {
    // Unlike platformString, a host architecture, an unknown identifier or no identifier all fall
    // back to the default model name.
    const auto identifier = platform();
    if (identifier) {
        if (auto name = family(*identifier)) return *name;
    }
    return "iPhone";
}

bool UIDevice::isSimulator() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    return s.simulator;
}

std::vector<std::string> UIDevice::preferredLanguages() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    return s.preferredLanguages;
}

std::string UIDevice::currentLocale() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    return s.locale;
}

std::optional<std::string> UIDevice::currentLanguageCode() {
    // Derived from the locale at each call, so a later setCurrentLocale changes it.
    return languageCode(currentLocale());
}

void UIDevice::setSimulator(bool simulator) {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.simulator = simulator;
}

void UIDevice::setPreferredLanguages(std::vector<std::string> languages) {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.preferredLanguages = std::move(languages);
}

void UIDevice::setCurrentLocale(std::string identifier) {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.locale = std::move(identifier);
}

void UIDevice::setPlatform(std::optional<std::string> identifier) {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.platform = std::move(identifier);
}

void UIDevice::setSystemVersion(std::string version) {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.systemVersion = std::move(version);
}

void UIDevice::resetForTesting() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    // Reads the host machine again rather than keeping a value from a setPlatform override.
    s.platform = hostMachine();
    s.systemVersion = kDefaultSystemVersion;
    s.simulator = false;
    s.preferredLanguages = {kDefaultLocale};
    s.locale = kDefaultLocale;
}

} // namespace platform::veltrane
