/*
 * Keeps one process-wide pair of maps, radio access technologies and carriers, each either absent
 * or present, behind a single mutex. Every CTTelephonyNetworkInfo instance reads the same pair.
 * The setters replace a map whole, and resetForTesting returns both to absent.
 * dictionaryDescription renders a string map as a brace-delimited listing of "key = value;" lines,
 * quoting any key or value outside a small plain character set.
 */
#include "Platform/SDKs/Veltrane/CTTelephonyNetworkInfo.hpp"

#include <mutex>
#include <string_view>

namespace platform::veltrane {

namespace {

// Both maps are optional, so "absent" stays distinct from an empty map.
struct TelephonyState {
    std::mutex mutex;
    std::optional<std::map<std::string, std::string>> technologies;
    std::optional<std::map<std::string, CTCarrier>> providers;
};

TelephonyState& telephonyState() {
    // Allocated and never freed, so calls made during static destruction at exit still find valid
    // state.
    static auto* s = new TelephonyState;
    return *s;
}

std::string quotedIfNeeded(std::string_view text) {
    // Empty text starts as not plain, so it prints as "".
    bool plain = !text.empty();
    for (char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Plain means only ASCII letters, digits and _$+/:.- ; any other byte, such as a space or
        // a UTF-8 lead byte, forces quoting.
        if (!alnum && std::string_view("_$+/:.-").find(c) == std::string_view::npos) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // Only the double quote and the backslash are escaped: a"b becomes "a\"b".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::shared_ptr<CTTelephonyNetworkInfo> CTTelephonyNetworkInfo::create() {
    return std::shared_ptr<CTTelephonyNetworkInfo>(new CTTelephonyNetworkInfo());
}

std::optional<std::map<std::string, std::string>> CTTelephonyNetworkInfo::serviceCurrentRadioAccessTechnology() const {
    auto& s = telephonyState();
    std::lock_guard lock(s.mutex);
    // Returned by value while the lock is held, so the caller gets a snapshot that later setters
    // do not change.
    return s.technologies;
}

std::optional<std::map<std::string, CTCarrier>> CTTelephonyNetworkInfo::serviceSubscriberCellularProviders() const {
    auto& s = telephonyState();
    std::lock_guard lock(s.mutex);
    return s.providers;
}

void CTTelephonyNetworkInfo::setServiceCurrentRadioAccessTechnology(
    std::optional<std::map<std::string, std::string>> technologies) {
    auto& s = telephonyState();
    std::lock_guard lock(s.mutex);
    s.technologies = std::move(technologies);
}

void CTTelephonyNetworkInfo::setServiceSubscriberCellularProviders(std::optional<std::map<std::string, CTCarrier>> providers) {
    auto& s = telephonyState();
    std::lock_guard lock(s.mutex);
    s.providers = std::move(providers);
}

void CTTelephonyNetworkInfo::resetForTesting() {
    auto& s = telephonyState();
    std::lock_guard lock(s.mutex);
    s.technologies.reset();
    s.providers.reset();
}

std::string dictionaryDescription(const std::map<std::string, std::string>& dictionary) {
    std::string text = "{\n";
    // std::map iterates in ascending key order, so lines come out sorted. Example: {"mode": "x y"}
    // gives "{\n    mode = \"x y\";\n}".
    for (const auto& [key, value] : dictionary) {
        text += "    " + quotedIfNeeded(key) + " = " + quotedIfNeeded(value) + ";\n";
    }
    return text + "}";
}

} // namespace platform::veltrane
