/*
 * Keeps a mode's community files: the selected community, the list of added communities and the
 * boot configuration. All reads and writes go through a ConfigFileCache. Reads decode JSON and set
 * aside a file that fails to decode, so the next read finds nothing there. Selecting a community
 * builds the bytes of every affected file first, saves them as one batch, and then tells the
 * running context when the mode is the running one. When no boot file is stored, the SDK's default
 * configuration is used, read once per store and written out on first use.
 */
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"

#include "VellicorApp/Community/CommunityAddress.hpp"
#include "VellicorApp/Community/ManagedURLs.hpp"
#include "VellicorApp/Community/ZentariProvisionSelectionStore.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/AppMode.hpp"
#include "VellicorApp/Core/ErrorMessages.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Json.hpp"

#include <algorithm>

namespace vellicor {

namespace {

constexpr const char* kCommunityConfigFilePersistentStoreLogType = "CommunityConfigFilePersistentStore";
/// The log texts of a failed write, by file, each followed by the error.
constexpr const char* kSaveBootConfigFailed = "Failed to save config file data with error: ";
constexpr const char* kSaveSelectedCommunityFailed = "Failed to save community data with error: ";
constexpr const char* kSaveCommunityListFailed = "Failed to save community list data with error: ";
constexpr const char* kSaveProvisionFailed = "Failed to save provisioning selection with error: ";
/// What the store says of each of its files it sets aside (damaged, or past
/// the bound): the user sees the stored site go, so that is said once on the
/// console too.
constexpr ConfigFileCache::SetAsideNotice kSelectedSiteSetAside{
    kCommunityConfigFilePersistentStoreLogType, "the stored site is forgotten and asked for again.", true};
constexpr ConfigFileCache::SetAsideNotice kSiteListSetAside{kCommunityConfigFilePersistentStoreLogType,
                                                            "the list of added sites starts empty."};
constexpr ConfigFileCache::SetAsideNotice kBootConfigSetAside{kCommunityConfigFilePersistentStoreLogType,
                                                              "the SDK's default boot configuration is used."};

using platform::veltrane::VQHybridViewConfig;

} // namespace

CommunityConfigFilePersistentStore::CommunityConfigFilePersistentStore(std::optional<AppMode> mode)
    : mode_(mode), configFileCache_(platform::FileManager::defaultManager()) {}

// Without a mode given at construction, the store follows the running context's mode at each call,
// so its paths can differ between calls.
AppMode CommunityConfigFilePersistentStore::mode() const {
    return mode_ ? *mode_ : AppContext::current()->appMode();
}

std::string CommunityConfigFilePersistentStore::selectedCommunityPath() const {
    return appConfigPath(mode()).selectedCommunity;
}

// The list file sits beside the selected-community file: a path P gives "PList".
std::string CommunityConfigFilePersistentStore::communityConfigListPath() const { return selectedCommunityPath() + "List"; }

std::string CommunityConfigFilePersistentStore::bootConfigPath() const {
    return appConfigPath(mode()).bootConfig;
}

std::shared_ptr<VQHybridViewConfig> CommunityConfigFilePersistentStore::bootConfig() const {
    // The optional records that the default was read even when it gave null, so the SDK's default
    // file is read at most once per store object.
    if (!bootConfig_) bootConfig_ = VQHybridViewConfig::fromDefaultConfigFile();
    return *bootConfig_;
}

std::shared_ptr<CommunityConfigModel> CommunityConfigFilePersistentStore::getSelectedCommunity() const {
    // No data means no selection. Data that is not JSON, or that does not decode to a model, is
    // set aside, so later calls also report no selection.
    const auto data = configFileCache_.load(selectedCommunityPath(), kSelectedSiteSetAside);
    if (!data) return nullptr;
    std::shared_ptr<CommunityConfigModel> model;
    if (const auto json = platform::parseJson(*data)) {
        if (auto decoded = CommunityConfigModel::decode(*json)) model = std::move(*decoded);
    }
    if (!model) {
        configFileCache_.setAside(selectedCommunityPath(), kSelectedSiteSetAside);
        return nullptr;
    }
    return model;
}

bool CommunityConfigFilePersistentStore::isCommunitySelected() const { return getSelectedCommunity() != nullptr; }

std::shared_ptr<CommunityConfigList> CommunityConfigFilePersistentStore::getCustomCommunitiesList() const {
    const auto data = configFileCache_.load(communityConfigListPath(), kSiteListSetAside);
    if (!data) return nullptr;
    const auto json = platform::parseJson(*data);
    // Only unparsable JSON sets the list file aside; parsed JSON is handed to decode as is, and
    // the file stays even if decode rejects it.
    if (!json) {
        configFileCache_.setAside(communityConfigListPath(), kSiteListSetAside);
        return nullptr;
    }
    return CommunityConfigList::decode(*json);
}

// The save's result is returned unchanged after logging, so each caller decides what a refused
// write means.
WriteResult CommunityConfigFilePersistentStore::updateCustomCommunitiesList(const CommunityConfigList& list) const {
    const auto data = platform::dataFromString(platform::serializeJson(list.encode()));
    auto written = configFileCache_.save(communityConfigListPath(), data);
    if (!written) {
        Logger::error(kSaveCommunityListFailed + messageString(written.error().cause),
                      kCommunityConfigFilePersistentStoreLogType);
    }
    return written;
}

std::shared_ptr<VQHybridViewConfig> CommunityConfigFilePersistentStore::getConfigFile() const {
    if (const auto data = configFileCache_.load(bootConfigPath(), kBootConfigSetAside)) {
        // Only a JSON object becomes a configuration. Any other stored content, such as an array,
        // a scalar or unparsable bytes, is set aside, and the SDK's default is used instead.
        if (auto json = platform::parseJson(*data); json && json->is_object()) return VQHybridViewConfig::create(json);
        configFileCache_.setAside(bootConfigPath(), kBootConfigSetAside);
    }
    auto config = bootConfig();
    if (!config) return nullptr;
    // Nobody chose it: a refused write (logged) leaves the SDK's default to
    // be read again next time.
    (void)writeBootConfig(*config);
    return config;
}

WriteResult CommunityConfigFilePersistentStore::updateConfigFiles(
    const std::shared_ptr<CommunityConfigModel>& model) const {
    // A null model writes nothing and reports success.
    if (!model) return {};
    // Every file the site needs is made first, then all are written as one:
    // a disk that refuses any of them leaves the earlier site whole, and
    // nothing of the running app moves to the refused one.
    std::vector<std::pair<std::string, platform::Data>> files;
    // Kept parallel to files, one text per entry in the same order, so the failing index the cache
    // reports picks the matching log text.
    std::vector<const char*> failureTexts;
    // The boot file joins the batch only when a current configuration exists and can be rewritten;
    // otherwise only the community files change.
    if (auto boot = rewrittenBootConfig(*model)) {
        files.emplace_back(bootConfigPath(), std::move(*boot));
        failureTexts.push_back(kSaveBootConfigFailed);
    }
    files.emplace_back(selectedCommunityPath(), platform::dataFromString(platform::serializeJson(model->encode())));
    failureTexts.push_back(kSaveSelectedCommunityFailed);
    // A null list means the model is already listed or is a built-in host, so the list file stays
    // out of the batch.
    if (const auto list = listAdding(model)) {
        files.emplace_back(communityConfigListPath(), platform::dataFromString(platform::serializeJson(list->encode())));
        failureTexts.push_back(kSaveCommunityListFailed);
    }
    if (const auto& label = model->label.get()) {
        // A labelled model also carries its provisioning selection when the provision store yields
        // a file for that label.
        if (auto provision = ZentariProvisionSelectionStore().provisionFile(*label)) {
            files.push_back(std::move(*provision));
            failureTexts.push_back(kSaveProvisionFailed);
        }
    }
    if (auto written = configFileCache_.save(files); !written) {
        auto& failure = written.error();
        Logger::error(failureTexts[failure.index] + messageString(failure.error),
                      kCommunityConfigFilePersistentStoreLogType);
        return writeRefused(std::move(failure.error));
    }
    // The start page's form may have changed with the boot configuration.
    if (const auto context = AppContext::current(); mode() == context->appMode()) {
        communityStartPageDidChange(*context);
    }
    return {};
}

std::shared_ptr<CommunityConfigList> CommunityConfigFilePersistentStore::listAdding(
    const std::shared_ptr<CommunityConfigModel>& model) const {
    auto list = getCustomCommunitiesList();
    if (!list) list = CommunityConfigList::create();
    const auto& communities = list->communities.get();
    // An equal model already in the list means nothing needs writing, so null is returned.
    if (std::any_of(communities.begin(), communities.end(), [&model](const auto& each) { return *each == *model; })) {
        return nullptr;
    }
    const auto loginHost = withTrailingSlash(model->loginHost.get().absoluteString());
    const auto context = AppContext::current();
    if (const auto production = context->defaultLoginHost(); production && withTrailingSlash(*production) == loginHost) {
        return nullptr;
    }
    if (const auto sandbox = context->sandboxLoginHost(); sandbox && withTrailingSlash(*sandbox) == loginHost) {
        return nullptr;
    }
    list->add(model);
    return list;
}

std::optional<platform::Data> CommunityConfigFilePersistentStore::rewrittenBootConfig(const CommunityConfigModel& model) const {
    // When no boot file is stored, getConfigFile may itself write the default one. That means
    // building the batch can already touch disk before the batched save.
    const auto current = getConfigFile();
    if (!current) return std::nullopt;
    current->setUnauthenticatedStartPage(model.unauthenticatedStartPage.get().absoluteString());
    current->setStartPage(model.isSlashSCommunity.get() ? "/s/" : "/");
    const auto dictionary = current->configDict();
    if (!dictionary.is_object()) return std::nullopt;
    // Rebuilding from the dictionary means only a dictionary the SDK accepts again is written. A
    // non-object or refused dictionary drops the boot file from the batch.
    const auto rewritten = VQHybridViewConfig::create(dictionary);
    if (!rewritten) return std::nullopt;
    return bootConfigData(*rewritten);
}

// Serialises the configuration's dictionary with the second argument true. A dictionary that is
// not an object is logged and gives no data.
std::optional<platform::Data> CommunityConfigFilePersistentStore::bootConfigData(const VQHybridViewConfig& config) {
    const auto dictionary = config.configDict();
    if (!dictionary.is_object()) {
        Logger::error("Failed to update file", kCommunityConfigFilePersistentStoreLogType);
        return std::nullopt;
    }
    return platform::dataFromString(platform::serializeJson(dictionary, true));
}

WriteResult CommunityConfigFilePersistentStore::writeBootConfig(const VQHybridViewConfig& config) const {
    const auto data = bootConfigData(config);
    // Missing data becomes a refused write with its own error, so callers see the same WriteResult
    // shape as for a disk failure.
    if (!data) return std::unexpected(writeError("The boot configuration could not be made."));
    auto written = configFileCache_.save(bootConfigPath(), *data);
    if (!written) {
        Logger::error(kSaveBootConfigFailed + messageString(written.error().cause),
                      kCommunityConfigFilePersistentStoreLogType);
    }
    return written;
}

} // namespace vellicor
