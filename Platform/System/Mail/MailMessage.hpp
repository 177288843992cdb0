#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Clock.hpp"

#include <string>
#include <vector>

namespace platform::system {

/// One mail as the composer writes it to the sandbox.
struct PLATFORM_EXPORT MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    /// Whether the body is HTML rather than plain text.
    bool isHTML = false;
    /// Seconds since 1970.
    TimeInterval date = 0;
    /// The Message-ID without its angle brackets ("left@right").
    std::string messageId;
};

/// The message in the Internet Message Format (RFC 5322 with MIME): CRLF
/// line ends, lines of at most 78 characters, From, To, Cc and Bcc (the
/// empty lists left out), Subject as RFC 2047 encoded words when it is not
/// plain ASCII, Date in GMT, Message-ID, MIME-Version, and one UTF-8 text part
/// in quoted-printable whose line ends (LF, CR or CRLF) are all CRLF. Texts are UTF-8; bytes that are not are written as
/// they are. Safe on any thread.
PLATFORM_EXPORT std::string renderMailMessage(const MailMessage& message);

} // namespace platform::system
