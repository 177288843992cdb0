#pragma once

#include "VellicorApp/Core/UserSession.hpp"
#include "VellicorApp/Shell/URLLinkAction.hpp"

#include "Platform/Foundation/Json.hpp"

#include <optional>
#include <string>

namespace vellicor {

/// The launch action of a tapped community platform notification: opens the
/// record the notification points to (else its URL) in the community screen
/// on top, then marks the notification read and refreshes the screen's
/// notifications. Main thread only.
class DeeplinkAction : public URLLinkAction {
public:
    /// Reads the page reference, the notification id and the URL from a
    /// notification's payload (each none when the payload lacks it).
    static std::shared_ptr<DeeplinkAction>
    create(const platform::Json& userInfo,
           const std::shared_ptr<platform::ui::NavigationController>& navigationController);
    static std::shared_ptr<DeeplinkAction>
    create(std::optional<platform::Url> url, std::optional<std::string> pageRef,
           std::optional<std::string> notificationID,
           const std::shared_ptr<platform::ui::NavigationController>& navigationController);

    /// With a page reference opens that record only, otherwise the URL as
    /// URLLinkAction does, and marks the notification read once that shows,
    /// for the user signed in when it was opened only. A target nothing shows
    /// is logged and left unread (refused; neither a record nor a URL is
    /// one). One that waits to show completes as held, and is marked read
    /// once it shows and no gate covers the app. Without a community screen
    /// on top, logs, marks nothing and completes as refused for now (it
    /// stays queued). A shown target completes once the mark has been answered.
    void execute(Completion completion) override;

    const std::optional<std::string>& pageRef() const { return pageRef_; }
    const std::optional<std::string>& notificationID() const { return notificationID_; }

private:
    DeeplinkAction(std::optional<platform::Url> url, std::optional<std::string> pageRef,
                   std::optional<std::string> notificationID,
                   const std::shared_ptr<platform::ui::NavigationController>& navigationController)
        : URLLinkAction(std::move(url), navigationController), pageRef_(std::move(pageRef)),
          notificationID_(std::move(notificationID)) {}

    /// Acts on what became of the target opened for the user of `session`.
    void answer(Outcome outcome, const std::weak_ptr<CommunityViewControllable>& screen,
                const UserSession::Token& session, const Completion& completion);
    /// "record" or "link", for the log.
    std::string targetName() const;
    /// Marks the notification read while `session` runs, once no gate is up
    /// (held behind one, dropped with the session), then refreshes the
    /// screen's notifications; completes as shown either way.
    void markNotificationRead(const std::shared_ptr<CommunityViewControllable>& screen,
                              const UserSession::Token& session, const Completion& completion);

    std::optional<std::string> pageRef_;
    std::optional<std::string> notificationID_;
};

} // namespace vellicor
