/*
 * Wires App Center into the app. start configures and launches the SDK and registers this object,
 * through a weak reference, as the crash delegate; the static helpers keep the SDK's user id in
 * step with sign-in and sign-out. The attachments callback builds one masked log attachment,
 * caches it in attachmentsOfThisTurn_ and queues a block on the main queue that clears the cache,
 * so reports asked for within one turn share it.
 */
#include "VellicorApp/Instrumentation/AppCenterManager.hpp"

#include "VellicorApp/Instrumentation/ObfuscatedString.hpp"
#include "VellicorApp/Core/AppConstants.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Logger.hpp"

#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/Text.hpp"
#include "Platform/SDKs/AppCenter/MSACAppCenter.hpp"
#include "Platform/SDKs/Veltrane/UIDevice.hpp"
#include "Platform/SDKs/Veltrane/VQIdData.hpp"
#include "Platform/SDKs/Veltrane/VQUserAccount.hpp"

namespace vellicor {

namespace {

constexpr const char* kAppCenterManagerLogType = "AppCenterManager";

using platform::appcenter::MSACAppCenter;
using platform::appcenter::MSACCrashes;

} // namespace

std::shared_ptr<AppCenterManager> AppCenterManager::create() {
    // The constructor is private, so create is the only way to get an instance, and it is always
    // owned by a shared_ptr, which weak_from_this in start and attachments relies on.
    return std::shared_ptr<AppCenterManager>(new AppCenterManager());
}

void AppCenterManager::start() {
    // On this early return nothing is configured, so the reportUserSignedInNow and
    // reportNobodySignedIn calls later find the SDK unconfigured and do nothing.
    if (platform::veltrane::UIDevice::isSimulator() && !AppConstants::Environment::isUnitTesting()) return;
    // Log text read by support tooling; keep verbatim.
    if (MSACCrashes::hasCrashedInLastSession()) Logger::warning("DidCrashInLastSession", kAppCenterManagerLogType);
    // Only a weak reference is handed over, and it is set before the SDK starts so pending reports
    // already find their delegate.
    MSACCrashes::setDelegate(weak_from_this());
    MSACAppCenter::setLogLevel(platform::appcenter::MSACLogLevel::warning);
    MSACAppCenter::start(AppContext::current()->appCenterID(),
                         {platform::appcenter::MSACService::analytics, platform::appcenter::MSACService::crashes});
    // Set right after start so that the first reports already name the current user.
    MSACAppCenter::setUserId(userString());
}

bool AppCenterManager::crashesShouldProcess(MSACCrashes& /*crashes*/,
                                            const platform::appcenter::MSACErrorReport& /*report*/) {
    return true;
}

void AppCenterManager::crashesWillSend(MSACCrashes& /*crashes*/,
                                       const platform::appcenter::MSACErrorReport& /*report*/) {
    MSACAppCenter::setUserId(userString());
}

std::optional<std::vector<platform::appcenter::MSACErrorAttachmentLog>> AppCenterManager::attachments(
    MSACCrashes& /*crashes*/, const platform::appcenter::MSACErrorReport& /*report*/) {
    // The cached result, a cached none included, is returned for every later report in the same
    // turn.
    if (attachmentsOfThisTurn_) return *attachmentsOfThisTurn_;
    auto attachment = platform::appcenter::MSACErrorAttachmentLog::make(
        "CrashLog.txt", platform::dataFromString(obfuscatedString(unifiedFileContent())), "text/plain");
    if (!attachment) {
        // Log text read by support tooling; keep verbatim.
        Logger::error("Failed to App Center attachement logs", kAppCenterManagerLogType);
        // A failure is cached as none, so the same turn does not retry the costly build.
        attachmentsOfThisTurn_.emplace(std::nullopt);
    } else {
        attachmentsOfThisTurn_.emplace(std::vector{std::move(*attachment)});
    }
    // The next reports asked for, in a later turn, get the logs as they are then.
    platform::MainQueue::async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->attachmentsOfThisTurn_.reset();
    });
    return *attachmentsOfThisTurn_;
}

std::string AppCenterManager::userString() {
    const auto account = AppContext::current()->userAccountManager->currentUserAccount();
    if (!account) return kNobodySignedIn;
    const auto idData = account->idData();
    // Missing identity data or a missing field becomes an empty string: an org id "O" without a
    // user id gives "orgId:O userId:".
    const auto orgId = idData ? idData->orgId.value_or("") : std::string();
    const auto userId = idData ? idData->userId.value_or("") : std::string();
    return "orgId:" + orgId + " userId:" + userId;
}

void AppCenterManager::reportUserSignedInNow() {
    if (MSACAppCenter::isConfigured()) MSACAppCenter::setUserId(userString());
}

void AppCenterManager::reportNobodySignedIn() {
    if (MSACAppCenter::isConfigured()) MSACAppCenter::setUserId(std::string(kNobodySignedIn));
}

std::string AppCenterManager::unifiedFileContent() {
    const std::string rule(80, '=');
    std::string content;
    for (const auto& logger : Logger::allLoggers()) {
        const auto fileLogger = logger->fileLogger();
        const auto text = fileLogger ? fileLogger->readFile() : std::nullopt;
        // A logger without a file logger, or whose file gives no text, is skipped with no header
        // at all.
        if (!text) continue;
        content.append(rule).append("\n").append(logger->componentName()).append(":\n");
        // suffixCharacters keeps at most kMaxLogSize characters from the end, so a longer log
        // loses its beginning while its newest lines stay.
        content.append(rule).append("\n ").append(platform::suffixCharacters(*text, kMaxLogSize)).append(" \n\n");
    }
    return content;
}

} // namespace vellicor
