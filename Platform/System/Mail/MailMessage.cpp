/*
 * Turns a MailMessage into Internet Message Format text with the vmime library. The struct's
 * fields fill the header, and the body becomes a single quoted-printable UTF-8 text part. vmime
 * then generates the whole message into a string. The library's platform handler is installed once
 * per process before the first message is built. The helpers put address lists, the Message-ID and
 * line ends into the forms vmime and the format expect.
 */
#include "Platform/System/Mail/MailMessage.hpp"

#include <vmime/vmime.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>

#include <cmath>
#include <ctime>
#include <mutex>

namespace platform::system {

namespace {

// The library asks its platform handler for the host name, the time and
// random numbers; it must be set once before the first message is built.
void setUpLibraryOnce() {
    static std::once_flag once;
    // std::call_once makes concurrent first calls install the handler exactly once, and every
    // later call returns at once.
    std::call_once(once, [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

vmime::addressList addresses(const std::vector<std::string>& list) {
    vmime::addressList result;
    for (const auto& address : list) {
        // Each address becomes its own mailbox, kept in the order of the list.
        result.appendAddress(vmime::make_shared<vmime::mailbox>(vmime::emailAddress(address)));
    }
    return result;
}

vmime::messageId messageId(const std::string& id) {
    // Splits at the first '@', so "a1@host" gives left "a1" and right "host", and an id with no
    // '@' keeps all of it as the left part with an empty right part.
    const auto at = id.find('@');
    if (at == std::string::npos) return vmime::messageId(id, "");
    return vmime::messageId(id.substr(0, at), id.substr(at + 1));
}

/// The text with every line end (LF, CR or CRLF) as CRLF, the line end of
/// text in a message.
std::string withCRLF(const std::string& text) {
    std::string out;
    // Reserves about one extra byte per 32 for the added CRs, so text of LF-ended lines rarely
    // reallocates.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A CR followed by an LF is one line end, and skipping the LF keeps "a\r\nb" as
            // "a\r\nb" rather than "a\r\n\r\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string renderMailMessage(const MailMessage& message) {
    setUpLibraryOnce();
    const vmime::charset utf8(vmime::charsets::UTF_8);
    auto mail = vmime::make_shared<vmime::message>();
    auto header = mail->getHeader();
    header->From()->setValue(vmime::mailbox(vmime::emailAddress(message.from)));
    if (!message.to.empty()) header->To()->setValue(addresses(message.to));
    if (!message.cc.empty()) header->Cc()->setValue(addresses(message.cc));
    if (!message.bcc.empty()) header->Bcc()->setValue(addresses(message.bcc));
    header->Subject()->setValue(*vmime::text::newFromString(message.subject, utf8));
    // The header holds whole seconds, and the value is floored: 1.9 becomes 1, and -0.5 becomes -1
    // rather than 0.
    header->Date()->setValue(vmime::datetime(static_cast<time_t>(std::floor(message.date)), vmime::datetime::GMT));
    header->MessageId()->setValue(messageId(message.messageId));
    header->MimeVersion()->setValue(vmime::string("1.0"));

    const auto type = message.isHTML ? vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_HTML)
                                     : vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_PLAIN);
    // The body's line ends are made CRLF before vmime gets the text, so the encoded part carries
    // CRLF whatever the input used.
    mail->getBody()->setContents(vmime::make_shared<vmime::stringContentHandler>(withCRLF(message.body)), type, utf8,
                                 vmime::encoding(vmime::encodingTypes::QUOTED_PRINTABLE));

    std::string out;
    vmime::utility::outputStreamStringAdapter stream(out);
    mail->generate(stream);
    return out;
}

} // namespace platform::system
