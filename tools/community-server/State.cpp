// The state a server keeps in its data folder, so that a server started
// again on that folder (a relaunch of scripts/run with --data) takes up the
// sign-ins of the last: its access and refresh tokens and web sessions, each
// by its key (the SHA-256 of its text, never the text), and which of the
// users' notifications are read.
//
//   {"version": 1,
//    "accessTokens":  {KEY: {"userId", "clientId", "expiresAt", "revoked"}},
//    "refreshTokens": {KEY: {"userId", "clientId", "scope", "expiresAt", "revoked", "accessTokens": [KEY]}},
//    "sessions":      {KEY: {"userId", "expiresAt"}},
//    "readNotifications": {USER ID: {NOTIFICATION ID: true|false}}}
//
// Codes and sign-ins in progress last minutes and are not kept.

#include "tools/community-server/ServerImpl.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace communityserver {

namespace {

constexpr int kStateVersion = 1;
constexpr const char* kStateFileName = "state.json";

/// A JSON object's string or number member, or the fallback.
std::string text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
double number(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0;
}
bool flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

/// Each member of `document[key]` that is an object, by its name.
template <typename Take>
void eachObject(const Json& document, const char* key, Take take) {
    const auto it = document.find(key);
    if (it == document.end() || !it->is_object()) return;
    for (const auto& [name, value] : it->items()) {
        if (value.is_object()) take(name, value);
    }
}

/// Writes `bytes` to `path` through a temporary file beside it that only
/// its owner may read, renamed over `path` once whole; false when it could not.
bool writePrivately(const std::filesystem::path& path, const std::string& bytes) {
    const auto partial = path.string() + ".partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // An older file made with a wider mode keeps it through O_CREAT.
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t written = 0; ok && written < bytes.size();) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int cause = errno;
        ::unlink(partial.c_str());
        errno = cause;
    }
    return ok;
}

} // namespace

std::string CommunityServer::Impl::keyOf(const std::string& token) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(64);
    for (const unsigned char byte : sha256(token)) {
        key += kHex[byte >> 4];
        key += kHex[byte & 0x0f];
    }
    return key;
}

std::filesystem::path CommunityServer::Impl::stateFile() const {
    if (!options.community || options.dataFolder.empty()) return {};
    return options.dataFolder / kStateFileName;
}

void CommunityServer::Impl::loadState() {
    const auto path = stateFile();
    if (path.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto document = Json::parse(bytes, nullptr, false);
    if (in.bad() || !document.is_object() || document.value("version", Json()) != Json(kStateVersion)) {
        auto aside = path;
        aside += ".corrupt";
        std::filesystem::rename(path, aside, error);
        std::cerr << "community-server: " << path.string() << " could not be read; set aside, starting afresh\n";
        return;
    }
    eachObject(document, "accessTokens", [&](const std::string& key, const Json& item) {
        accessTokens[key] = {text(item, "userId"), text(item, "clientId"), number(item, "expiresAt"),
                             flag(item, "revoked")};
    });
    eachObject(document, "refreshTokens", [&](const std::string& key, const Json& item) {
        RefreshToken token{text(item, "userId"), text(item, "clientId"), text(item, "scope"),
                           number(item, "expiresAt"), flag(item, "revoked"), {}};
        if (const auto list = item.find("accessTokens"); list != item.end() && list->is_array()) {
            for (const auto& access : *list) {
                if (access.is_string()) token.accessTokens.push_back(access.get<std::string>());
            }
        }
        refreshTokens[key] = std::move(token);
    });
    eachObject(document, "sessions", [&](const std::string& key, const Json& item) {
        sessions[key] = {text(item, "userId"), number(item, "expiresAt")};
    });
    eachObject(document, "readNotifications", [&](const std::string& userId, const Json& flags) {
        auto* entry = userById(userId);
        if (!entry) return;
        for (auto& notification : entry->notifications) {
            const auto it = flags.find(notification.id);
            if (it != flags.end() && it->is_boolean()) notification.read = it->get<bool>();
        }
    });
}

void CommunityServer::Impl::saveState() {
    const auto path = stateFile();
    if (path.empty()) return;
    Json document = {{"version", kStateVersion}};
    Json access = Json::object();
    for (const auto& [key, token] : accessTokens) {
        access[key] = {{"userId", token.userId},
                       {"clientId", token.clientId},
                       {"expiresAt", token.expiresAt},
                       {"revoked", token.revoked}};
    }
    Json refresh = Json::object();
    for (const auto& [key, token] : refreshTokens) {
        refresh[key] = {{"userId", token.userId},       {"clientId", token.clientId},
                        {"scope", token.scope},         {"expiresAt", token.expiresAt},
                        {"revoked", token.revoked},     {"accessTokens", token.accessTokens}};
    }
    Json webSessions = Json::object();
    for (const auto& [key, session] : sessions) {
        webSessions[key] = {{"userId", session.userId}, {"expiresAt", session.expiresAt}};
    }
    Json read = Json::object();
    for (const auto& entry : users) {
        Json flags = Json::object();
        for (const auto& notification : entry.notifications) flags[notification.id] = notification.read;
        if (!flags.empty()) read[entry.user.userId] = std::move(flags);
    }
    document["accessTokens"] = std::move(access);
    document["refreshTokens"] = std::move(refresh);
    document["sessions"] = std::move(webSessions);
    document["readNotifications"] = std::move(read);
    if (!writePrivately(path, document.dump())) {
        // The sign-ins stay good while this server runs; a relaunch would not keep them.
        std::cerr << "community-server: cannot write " << path.string() << ": " << std::strerror(errno) << "\n";
    }
}

} // namespace communityserver
