/*
 * Adds the HTTPS options to a CLI11 app and applies each one to HttpSession as it is parsed.
 * --map-host takes repeatable FROM=TO pairs of host:port, --ca-file keeps the last file given, and
 * --mapped-hosts-only is a flag. Each value is checked by optionCheck before the each() callbacks
 * pass it on, so those callbacks only see input the checks accepted.
 */
#include "Platform/UI/HttpsOptions.hpp"

#include "Platform/Foundation/HttpSession.hpp"
#include "Platform/UI/ApplicationMain.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

// "host:port" with a host of no blanks or slashes and a port of 1 to 65535.
bool isHostAndPort(std::string_view text) {
    // The last colon splits host from port, so a host that holds colons itself keeps them; a colon
    // at 0 means an empty host.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto host = text.substr(0, colon);
    const auto port = text.substr(colon + 1);
    // '=' is refused in a host so that a mapping splits without doubt at its first '='.
    if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return std::isspace(c) || c == '/' || c == '='; })) {
        return false;
    }
    // At most five digits keeps stoi within int; "70000" passes this test and fails the range
    // below.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) {
            return std::isdigit(c);
        })) {
        return false;
    }
    const int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

} // namespace

std::optional<std::pair<std::string, std::string>> parseHostMapping(std::string_view text) {
    // With '=' barred from hosts, a second '=' falls in TO's host and is refused: "a:1=b:2" gives
    // ("a:1", "b:2"), and "a:1=b=c:2" gives none.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const auto from = text.substr(0, equals);
    const auto to = text.substr(equals + 1);
    if (!isHostAndPort(from) || !isHostAndPort(to)) return std::nullopt;
    return std::pair{std::string(from), std::string(to)};
}

void addHttpsOptions(CLI::App& cli) {
    // The checks word their refusals as whole sentences (see
    // optionCheck); they add nothing to the value's name in --help.
    const auto mapping = optionCheck("--map-host", [](const std::string& text) -> std::string {
        // An empty string accepts the value; any other text is the refusal.
        return parseHostMapping(text) ? std::string{} : "takes FROM=TO, each host:port, not '" + text + "'";
    });
    cli.add_option("--map-host", "connect to TO (host:port) whenever a request goes to FROM (host:port); repeatable")
        ->type_name("FROM=TO")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(mapping)
        ->each([](const std::string& text) {
            // The check has already passed, so parsing again here succeeds for each value.
            if (auto pair = parseHostMapping(text)) HttpSession::setHostMapping(pair->first, pair->second);
        });
    cli.add_option("--ca-file", "trust the certificate authorities of this PEM file for HTTPS")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(optionCheck("--ca-file",
                            [](const std::string& path) -> std::string {
                                const auto problem = unreadableFileProblem(path);
                                return problem ? "takes a file it can read, not '" + path + "': " + *problem
                                               : std::string{};
                            }))
        ->each([](const std::string& path) { HttpSession::setCAFile(std::filesystem::path(path)); });
    // The flag sets the mode when given; leaving it out changes nothing in HttpSession.
    cli.add_flag_callback(
        "--mapped-hosts-only", [] { HttpSession::setMappedHostsOnly(true); },
        "send no request to a host that --map-host does not name: it fails at once, its name never looked up");
}

} // namespace platform::ui
