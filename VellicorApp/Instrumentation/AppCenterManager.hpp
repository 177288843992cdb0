#pragma once

#include "Platform/SDKs/AppCenter/MSACCrashes.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

/// Starts the App Center SDK with its analytics and crash services, tells it
/// which organisation and user the device belongs to, and attaches to each
/// crash report the recent text of every log file of the app, with user ids
/// masked ("CrashLog.txt", text/plain).
///
/// The app delegate makes one and calls start() as launching finishes, on
/// the main thread. The crash service calls the delegate operations on its
/// own queue; they read only the running context and the log files and
/// change nothing of this object.
class AppCenterManager : public platform::appcenter::MSACCrashesDelegate,
                         public std::enable_shared_from_this<AppCenterManager> {
public:
    /// The characters kept from the end of each log file in the crash attachment.
    static constexpr std::size_t kMaxLogSize = 2'097'152;

    static std::shared_ptr<AppCenterManager> create();

    /// Does nothing on a simulator outside unit tests. Otherwise logs
    /// "DidCrashInLastSession" (warning) after a crash, becomes the crash
    /// service's delegate, sets the SDK's log level to warning, starts it with
    /// the app secret of the configuration and sets its user id.
    void start();

    /// Always true: every pending report is sent.
    bool crashesShouldProcess(platform::appcenter::MSACCrashes& crashes,
                              const platform::appcenter::MSACErrorReport& report) override;
    /// Sets the user id again, so that a report names the user signed in now.
    void crashesWillSend(platform::appcenter::MSACCrashes& crashes,
                         const platform::appcenter::MSACErrorReport& report) override;
    /// The masked log text as "CrashLog.txt"; none, with an error logged,
    /// when the attachment cannot be made. The reports a start sends are
    /// asked for in one turn of the main queue: they share one attachment,
    /// built at the first of them (reading and masking every log file is the
    /// costly part, and the logs are the same for each).
    std::optional<std::vector<platform::appcenter::MSACErrorAttachmentLog>> attachments(
        platform::appcenter::MSACCrashes& crashes, const platform::appcenter::MSACErrorReport& report) override;

    /// "orgId:<org id> userId:<user id>" of the signed-in user's identity
    /// data (not masked), or kNobodySignedIn when nobody is signed in.
    static std::string userString();
    static constexpr const char* kNobodySignedIn = "orgId:not_logged_in userId:not_logged_in";
    /// Once App Center has started: the crash reports written from now on
    /// name the user signed in now (userString()), after a sign-in.
    static void reportUserSignedInNow();
    /// Once App Center has started: they name nobody (kNobodySignedIn), from
    /// the sign-out on, while the SDK still reports the user who leaves.
    static void reportNobodySignedIn();
    /// For each of the app's loggers whose file has text, in order: a line of
    /// 80 "=", the logger's component name and ":", another line of 80 "=",
    /// then " ", the last kMaxLogSize characters of the text and " \n\n".
    /// Empty when no file has text.
    static std::string unifiedFileContent();

private:
    AppCenterManager() = default;

    /// The attachment built in this turn of the main queue, forgotten at the next.
    std::optional<std::optional<std::vector<platform::appcenter::MSACErrorAttachmentLog>>> attachmentsOfThisTurn_;
};

} // namespace vellicor
