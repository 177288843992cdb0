#include "VellicorApp/Core/Logger.hpp"

#include "VellicorApp/Core/LogMasking.hpp"

#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Text.hpp"

#include <string>

namespace vellicor {

namespace {

using platform::veltrane::VQSDKLogger;

using platform::veltrane::VQLogFlag;

// Token values never reach the log file: it leaves the device with crash
// reports and feedback mails. Only the message can hold one: type names are
// the code's own, and a name at the message's start stands on its own either
// way. Of a message that starts with text of the code's own, only the rest
// is looked at; a name at the start of the rest counts as standing on its
// own, so nothing is masked less than in the whole message. The line is put
// together only when the level lets it through.
void writeLine(const std::shared_ptr<VQSDKLogger>& logger, VQLogFlag flag, std::initializer_list<std::string_view> own,
               std::string_view message, std::string_view objType) {
    if (!logger->passes(flag)) return;
    platform::LineBuffer line;
    line.text().append(objType).append(": ");
    for (const auto piece : own) line.text().append(piece);
    appendMaskingTokens(line.text(), message);
    logger->log(flag, objType, line.text());
}

} // namespace

const std::shared_ptr<VQSDKLogger>& Logger::logger() {
    static const std::shared_ptr<VQSDKLogger> instance = [] {
        platform::veltrane::VQLogger::setInstanceClass<VQSDKLogger>();
        return VQSDKLogger::sharedInstanceWithComponent(kComponentName);
    }();
    return instance;
}

void Logger::info(std::string_view message, std::string_view objType) {
    writeLine(logger(), VQLogFlag::info, {}, message, objType);
}

void Logger::info(std::initializer_list<std::string_view> own, std::string_view rest, std::string_view objType) {
    writeLine(logger(), VQLogFlag::info, own, rest, objType);
}

void Logger::warning(std::string_view message, std::string_view objType) {
    writeLine(logger(), VQLogFlag::warning, {}, message, objType);
}

void Logger::error(std::string_view message, std::string_view objType) {
    writeLine(logger(), VQLogFlag::error, {}, message, objType);
}

std::optional<std::string> Logger::readLogFile() {
    const auto fileLogger = logger()->fileLogger();
    if (!fileLogger) return std::nullopt;
    auto fileText = fileLogger->readFile();
    if (!fileText) return std::nullopt;

    const std::string banner(80, '=');
    std::string text;
    text.reserve(banner.size() * 2 + 16 + fileText->size());
    text.append(banner).append("\n Vellicor App\n").append(banner).append("\n").append(*fileText);
    // The cap counts user-perceived characters; a text with fewer bytes than
    // the cap cannot hold more characters than that.
    if (text.size() <= kMaximumLogFileCharacters) return text;
    return platform::prefixCharacters(text, kMaximumLogFileCharacters);
}

const std::vector<std::shared_ptr<VQSDKLogger>>& Logger::allLoggers() {
    static const std::vector<std::shared_ptr<VQSDKLogger>> loggers = [] {
        using namespace platform::veltrane;
        return std::vector<std::shared_ptr<VQSDKLogger>>{
            VQSDKLogger::sharedInstance(),
            logger(),
            VQSDKLogger::sharedInstanceWithComponent(kVQAnalyticsComponentName),
            VQSDKLogger::sharedInstanceWithComponent(kVQCoreComponentName),
            VQSDKLogger::sharedInstanceWithComponent(kVQOfflineStoreComponentName),
            VQSDKLogger::sharedInstanceWithComponent(kVQDataSyncComponentName),
            VQSDKLogger::sharedInstanceWithComponent(kVQHybridComponentName),
        };
    }();
    return loggers;
}

void Logger::configureLogLevel() {
    for (const auto& each : allLoggers()) {
        each->setLogLevel(platform::veltrane::VQLogLevel::info);
    }
}

} // namespace vellicor
