// The crash and log ingestion service: keeps and writes out what it receives.

#include "tools/community-server/HttpHelpers.hpp"
#include "tools/community-server/ServerImpl.hpp"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <fstream>

namespace communityserver {

namespace {

// Standard Base64 with padding; none for text that is not.
std::optional<std::string> decodeBase64(const std::string& text) {
    // Text whose length is not a multiple of 4 is refused outright. Each 4 characters decode to at
    // most 3 bytes, which sizes the buffer.
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding's bytes as zeros.
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with("=")) padding = 1;
    // For example, a 4-character block ending in "==" counts as 3 bytes but holds only 1.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Any earlier file of the same name is overwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file name the document gives, kept inside its folder.
std::optional<std::string> safeFileName(const Json& log) {
    // Names are refused if they are empty, ".", "..", contain a '/', or are "document.json",
    // because that file holds the raw request body in the same folder.
    const auto name = log.value("fileName", std::string());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name == "document.json") {
        return std::nullopt;
    }
    return name;
}

} // namespace

void CommunityServer::setIngestionStatus(int status) {
    std::lock_guard lock(impl_->mutex);
    // Later ingestion requests answer with this status. They still store their data either way.
    impl_->ingestionStatus = status;
}

std::vector<IngestedLog> CommunityServer::ingestedLogs() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ingestedLogs;
}

std::filesystem::path CommunityServer::Impl::ingestionFolder() const {
    return options.dataFolder.empty() ? temporaryFolder : options.dataFolder;
}

void CommunityServer::Impl::countIngestedBefore() {
    ingestedBefore = 0;
    std::error_code error;
    // A missing or unreadable logs folder ends the loop and leaves the count at 0.
    for (std::filesystem::directory_iterator it(ingestionFolder() / "logs", error), end; !error && it != end;
         it.increment(error)) {
        const auto name = it->path().filename().string();
        std::size_t number = 0;
        const auto [last, problem] = std::from_chars(name.data(), name.data() + name.size(), number);
        // Only names made entirely of digits count. For example, folders "1", "2", "7" and "tmp"
        // give 7, so the next log folder is 8 even if some numbers are unused.
        if (problem == std::errc() && last == name.data() + name.size()) ingestedBefore = std::max(ingestedBefore, number);
    }
}

void CommunityServer::Impl::handleIngestion(const httplib::Request& req, httplib::Response& res, const std::smatch&) {
    // The version is taken from the request parameters and must be exactly "1.0.0".
    if (req.get_param_value("Api-Version") != "1.0.0") {
        sendErrors(res, 400, "BAD_REQUEST", "Unsupported API version.");
        return;
    }
    IngestedLog log;
    log.installId = req.get_header_value("install-id");
    log.appSecret = req.get_header_value("app-secret");
    // This parse does not throw. A body that is not JSON is kept as null in the record, but it is
    // still written to disk below.
    log.document = Json::parse(req.body, nullptr, false);
    if (log.document.is_discarded()) log.document = nullptr;

    int status = 200;
    {
        std::lock_guard lock(mutex);
        // The folder number and the push_back happen under one lock, so concurrent requests get
        // distinct, consecutive folders.
        log.folder = ingestionFolder() / "logs" / std::to_string(ingestedBefore + ingestedLogs.size() + 1);
        status = ingestionStatus;
        std::error_code error;
        std::filesystem::create_directories(log.folder, error);
        writeFile(log.folder / "document.json", req.body);
        if (log.document.is_object() && log.document.contains("logs") && log.document["logs"].is_array()) {
            std::size_t unnamed = 0;
            for (const auto& entry : log.document["logs"]) {
                // Only attachment entries whose data is valid padded Base64 are written; other
                // entries are skipped silently.
                if (!entry.is_object() || entry.value("type", std::string()) != "errorAttachment") continue;
                const auto data = entry.value("data", std::string());
                const auto bytes = decodeBase64(data);
                if (!bytes) continue;
                auto name = safeFileName(entry);
                // Entries without an acceptable name are numbered per request: attachment-1.txt,
                // attachment-2.txt and so on. Two entries with the same given name overwrite each
                // other.
                if (!name) name = "attachment-" + std::to_string(++unnamed) + ".txt";
                writeFile(log.folder / *name, *bytes);
            }
        }
        ingestedLogs.push_back(log);
    }
    // The reply body is always an empty JSON object; only the status changes.
    sendJson(res, Json::object(), status);
}

} // namespace communityserver
