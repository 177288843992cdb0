#include "VellicorApp/Community/FilesFetcher.hpp"

#include "VellicorApp/Community/EntityType.hpp"
#include "VellicorApp/Community/FileDownloads.hpp"
#include "VellicorApp/Community/FilesRequestFactory.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Core/Logger.hpp"

namespace vellicor {

namespace {

constexpr const char* kFilesFetcherTypeName = "FilesFetcher";

bool requiresAuthentication() {
    const auto manager = AppContext::current()->userAccountManager;
    return manager && manager->currentUserAccount() != nullptr;
}

/// Why a fetch past FileDownloads::kMaximumFetches is refused. The page says
/// it (no alert over the overlays of the fetches under way).
platform::Error busyError() {
    return platform::Error("OTHER", 429,
                           platform::Json{{"NSLocalizedDescription",
                                           localized("DOWNLOADS_BUSY", "Too many file downloads at once message")},
                                          {"hybridShouldHandleKey", true}});
}

/// Whether a metadata request answered; else logs and ends the fetch with its error.
template <class Result> bool metadataArrived(const Result& result, const FilesFetcher::Completion& completion) {
    if (result) return true;
    Logger::error("Failed to retrieve file data with error: " + messageString(result.error()), kFilesFetcherTypeName);
    completion(std::nullopt, ParseableError::legacy(result.error()));
    return false;
}

} // namespace

std::shared_ptr<FilesFetcher> FilesFetcher::create() {
    return create(AppContext::current()->networkService());
}

std::shared_ptr<FilesFetcher> FilesFetcher::create(std::shared_ptr<NetworkServicing> networkService,
                                                   std::uint64_t maximumDownloadBytes, FileCacheBounds cacheBounds) {
    return std::shared_ptr<FilesFetcher>(new FilesFetcher(std::move(networkService), maximumDownloadBytes, cacheBounds));
}

FilesFetcher::FilesFetcher(std::shared_ptr<NetworkServicing> networkService, std::uint64_t maximumDownloadBytes,
                           FileCacheBounds cacheBounds)
    : networkService_(std::move(networkService)), maximumDownloadBytes_(maximumDownloadBytes),
      session_(UserSession::current()), fileCache_(platform::FileManager::defaultManager(), cacheBounds) {}

void FilesFetcher::fetchFile(const std::string& recordID, const std::optional<platform::Json>& attributes,
                             Completion completion) {
    if (!completion) completion = [](auto, auto) {};
    const auto id = entityID18(recordID);
    const auto request = FilesRequestFactory::contentMetadataRequest(id, requiresAuthentication());
    if (!request) {
        completion(std::nullopt, ParseableError::invalidRequestID());
        return;
    }
    auto slot = FileDownloads::shared().beginFetch();
    if (!slot) {
        completion(std::nullopt, ParseableError::legacy(busyError()));
        return;
    }
    // The place is given back as the fetch ends, before its caller hears (who
    // may ask again at once), or when a fetch that ends silently lets go of it.
    completion = [slot = std::move(slot), completion = std::move(completion)](std::optional<platform::Url> url,
                                                                             std::optional<ParseableError> error) {
        slot->release();
        completion(std::move(url), std::move(error));
    };
    networkService_->executeRequest(
        *request, [weak = weak_from_this(), recordID, id, attributes, completion](auto result, auto) {
            const auto self = weak.lock();
            if (!self || !metadataArrived(result, completion)) return;
            if (entityType(recordID) == EntityType::articleVersion) {
                self->fetchKnowledgeArticle(*result, id, attributes, completion);
                return;
            }
            self->fetchFileContent(FileModel::parseObject(*result), completion);
        });
}

void FilesFetcher::fetchKnowledgeArticle(const platform::Json& record, const std::string& id,
                                         const std::optional<platform::Json>& attributes, Completion completion) {
    const auto articleType = record.contains("ArticleType") ? platform::asString(record.at("ArticleType")) : std::nullopt;
    std::optional<std::string> fieldID;
    if (attributes && attributes->is_object() && !attributes->empty() && attributes->contains("fieldId")) {
        fieldID = platform::asString(attributes->at("fieldId"));
    }
    if (!articleType || !fieldID) {
        completion(std::nullopt, ParseableError::missingRequiredAttributes());
        return;
    }
    const auto request = FilesRequestFactory::knowledgeArticleMetadataRequest(*articleType, id, true);
    if (!request) {
        completion(std::nullopt, ParseableError::invalidRequestID());
        return;
    }
    const platform::Json customFields = {{"articleType", *articleType}, {"fieldID", *fieldID}};
    networkService_->executeRequest(*request, [weak = weak_from_this(), customFields, completion](auto result, auto) {
        const auto self = weak.lock();
        if (!self || !metadataArrived(result, completion)) return;
        self->fetchFileContent(FileModel::parseObject(*result, customFields), completion);
    });
}

void FilesFetcher::fetchFileContent(std::expected<FileModel, ParseableError> model, Completion completion) {
    if (!model) {
        Logger::error("Failed to parse file data with error: " + localizedDescription(model.error()), kFilesFetcherTypeName);
        completion(std::nullopt, model.error());
        return;
    }
    // The file this fetch hands out stays in the folder while the fetcher
    // lives (its screen shows it); held before it is looked for or placed.
    holdFile(fileCache_.dataPath(*model).filePath());
    if (const auto cached = fileCache_.fileExists(*model)) {
        Logger::info("File already exist at path: " + cached->absoluteString(), kFilesFetcherTypeName);
        completion(*cached, std::nullopt);
        return;
    }
    const auto request = FilesRequestFactory::fileDownloadRequest(*model, requiresAuthentication());
    if (!request) {
        // IDs from the record that fit no download, or may not stand in a path.
        completion(std::nullopt, ParseableError::invalidRequestID());
        return;
    }
    download(*model, *request, [weak = weak_from_this(), file = *model, completion](std::optional<platform::Error> error) {
        if (error) {
            completion(std::nullopt, ParseableError::legacy(*error));
            return;
        }
        const auto self = weak.lock();
        if (!self) {
            completion(std::nullopt, std::nullopt);
            return;
        }
        completion(self->fileCache_.dataPath(file), std::nullopt);
    });
}

void FilesFetcher::holdFile(const std::filesystem::path& file) {
    auto hold = FileCache::hold(file);
    std::lock_guard lock(mutex_);
    // The previous hold is let go outside the guard.
    std::swap(held_, hold);
}

void FilesFetcher::download(const FileModel& model, const platform::veltrane::VQRestRequest& request,
                            std::function<void(std::optional<platform::Error>)> done) {
    auto& downloads = FileDownloads::shared();
    // The session the fetcher was made in, not the one the record came in. A
    // record that came after that session ended asks the server for nothing.
    if (!UserSession::isCurrent(session_)) {
        const auto cancelled = platform::makeURLError(platform::URLError::cancelled);
        Logger::error("Failed to retrieve file content with error: " + messageString(cancelled), kFilesFetcherTypeName);
        done(cancelled);
        return;
    }
    const auto target = fileCache_.dataPath(model).filePath();
    const auto ticket = downloads.begin(session_, target, std::move(done));
    if (!ticket) {
        Logger::info("Waiting for the download of the same file under way.", kFilesFetcherTypeName);
        return;
    }
    const platform::HttpDownloadDestination destination{fileCache_.directory(), maximumDownloadBytes_};
    // The file is put in place for every fetch that waits for it, also when
    // this fetcher is gone by then.
    auto task = networkService_->executeDownloadRequest(
        request, destination, [cache = fileCache_, model, target, ticket = *ticket](auto result, auto) {
            std::optional<platform::Error> error;
            FileDownloads::Finished finished;
            if (!result) {
                finished = FileDownloads::shared().finish(ticket);
                Logger::error("Failed to retrieve file content with error: " + messageString(result.error()),
                              kFilesFetcherTypeName);
                error = result.error();
            } else {
                finished = FileDownloads::shared().finish(ticket, [&] {
                    error = cache.place(model, *result);
                    if (!error) cache.trim(target);
                });
                if (!finished.current || error) {
                    std::error_code ignored;
                    std::filesystem::remove(*result, ignored);
                }
                if (!finished.current) {
                    // Signed out while it arrived: the wipe has run, or is about to.
                    error = platform::makeURLError(platform::URLError::cancelled);
                    Logger::error("Failed to retrieve file content with error: " + messageString(*error),
                                  kFilesFetcherTypeName);
                } else if (error) {
                    Logger::error("Failed to save file data with error: " + messageString(*error), kFilesFetcherTypeName);
                }
            }
            for (const auto& completion : finished.completions) completion(error);
        });
    downloads.attach(*ticket, std::move(task));
}

} // namespace vellicor
