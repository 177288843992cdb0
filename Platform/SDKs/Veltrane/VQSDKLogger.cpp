/*
 * Ties component loggers to the foundation's log sink: each logger writes through LogSink under
 * its component name, and the file logger reads and locates that same component's file. log checks
 * the level mask before calling writeLine, so a subclass that overrides writeLine sees only lines
 * that already passed.
 */
#include "Platform/SDKs/Veltrane/VQSDKLogger.hpp"

#include "Platform/Foundation/LogSink.hpp"

namespace platform::veltrane {

namespace {

// One sink level per flag; a value outside the enumerators falls back to info.
LogLevel sinkLevel(VQLogFlag flag) {
    switch (flag) {
    case VQLogFlag::error: return LogLevel::error;
    case VQLogFlag::warning: return LogLevel::warning;
    case VQLogFlag::info: return LogLevel::info;
    case VQLogFlag::debug: return LogLevel::debug;
    case VQLogFlag::verbose: return LogLevel::verbose;
    }
    return LogLevel::info;
}

} // namespace

std::optional<std::string> VQSDKFileLogger::readFile() const { return LogSink::readAll(componentName_); }

std::filesystem::path VQSDKFileLogger::logFilePath() const { return LogSink::fileFor(componentName_); }

// componentName_ is declared before fileLogger_, so it already holds the moved-in name when the
// file logger is built from it.
VQSDKLogger::VQSDKLogger(std::string componentName)
    : componentName_(std::move(componentName)), fileLogger_(std::make_shared<VQSDKFileLogger>(componentName_)) {}

VQSDKLogger::~VQSDKLogger() = default;

std::shared_ptr<VQSDKLogger> VQSDKLogger::create(const std::string& componentName) {
    // The constructor is protected, so make_shared cannot reach it; new is called from inside the
    // class instead.
    return std::shared_ptr<VQSDKLogger>(new VQSDKLogger(componentName));
}

std::shared_ptr<VQSDKLogger> VQSDKLogger::sharedInstance() { return VQLogger::sharedInstance(); }

std::shared_ptr<VQSDKLogger> VQSDKLogger::sharedInstanceWithComponent(const std::string& componentName) {
    return VQLogger::sharedInstanceWithComponent(componentName);
}

void VQSDKLogger::log(VQLogFlag flag, std::string_view className, std::string_view message) {
    if (!passes(flag)) return;
    writeLine(flag, className, message);
}

void VQSDKLogger::writeLine(VQLogFlag flag, std::string_view className, std::string_view message) {
    // The line "[<class>] <message>" is passed to the sink as four pieces.
    LogSink::write(componentName_, sinkLevel(flag), {"[", className, "] ", message});
}

} // namespace platform::veltrane
