#include "VellicorApp/Instrumentation/KORVAMarker.hpp"

#include "VellicorApp/Core/AppContext.hpp"

#include "Platform/Foundation/Uuid.hpp"

namespace vellicor {

namespace {

std::map<std::string, std::string> nativePage() {
    return {{"context", std::string(rawValue(KORVAMarkerPage::Context::native))}};
}

/// The native page, made once and never changed.
const std::map<std::string, std::string>& sharedNativePage() {
    static const auto* page = new std::map<std::string, std::string>(nativePage());
    return *page;
}

/// The text in quotes, a quote or backslash in it escaped with a backslash.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    // Plain runs go in whole: a marker line quotes every attribute.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"' && text[i] != '\\') continue;
        out.append(text.substr(begin, i - begin)).push_back('\\');
        begin = i;
    }
    out.append(text.substr(begin)).push_back('"');
}

/// A value the way the platform describes the values of a dictionary:
/// ["key": value, ...] for dictionaries ([:] when empty), [a, b] for arrays,
/// strings in quotes, nil for null.
void appendDescription(std::string& out, const platform::Json& value) {
    switch (value.type()) {
    case platform::Json::value_t::object: {
        if (value.empty()) {
            out += "[:]";
            return;
        }
        out += '[';
        bool first = true;
        // The members themselves, without the library's iteration proxies
        // (each of which makes texts of its own): every marker line comes here.
        for (const auto& [key, item] : value.get_ref<const platform::Json::object_t&>()) {
            if (!first) out += ", ";
            first = false;
            appendQuoted(out, key);
            out += ": ";
            appendDescription(out, item);
        }
        out += ']';
        return;
    }
    case platform::Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            appendDescription(out, item);
        }
        out += ']';
        return;
    }
    case platform::Json::value_t::string: appendQuoted(out, value.get_ref<const std::string&>()); return;
    case platform::Json::value_t::null: out += "nil"; return;
    default: out += value.dump(); return;
    }
}

} // namespace

KORVAMarker::KORVAMarker(KORVAMarkerName name, KORVAMarkerType type, KORVAErrorType errorType)
    : name_(name),
      markerID_(platform::Uuid().uuidString()),
      type_(type),
      errorType_(errorType),
      sessionID_(AppContext::current()->sharedSessionID()) {}

bool KORVAMarker::sessionIDIsUuid() const {
    // Every marker of a session shares its ID: it is looked at once per
    // session and thread. The ID last looked at is held, so that its
    // address cannot come back with another text.
    thread_local std::shared_ptr<const std::string> checked;
    thread_local bool isUuid = false;
    if (checked != sessionID_) {
        isUuid = platform::Uuid::isUuidString(*sessionID_);
        checked = sessionID_;
    }
    return isUuid;
}

std::string KORVAMarker::description() const {
    std::string text;
    appendDescriptionHead(text);
    appendDescriptionTail(text);
    return text;
}

void KORVAMarker::appendDescriptionHead(std::string& out) const {
    using namespace std::string_view_literals;
    out.append("name: "sv).append(rawValue(name_));
    out.append(", ID: "sv).append(markerID_);
    out.append(", type: "sv).append(rawValue(type_));
    out.append(", session: "sv);
}

void KORVAMarker::appendDescriptionTail(std::string& out) const {
    appendSessionDescription(out);
    appendAttributesDescription(out);
}

void KORVAMarker::appendSessionDescription(std::string& out) const {
    out.append(*sessionID_).append(std::string_view(", attributes: "));
}

void KORVAMarker::appendAttributesDescription(std::string& out) const {
    if (attributes_) {
        appendDescription(out, *attributes_);
    } else {
        out.append("nil");
    }
}

KORVAInteractionMarker::KORVAInteractionMarker(MakeKey, KORVAMarkerName name)
    : KORVAMarker(name, KORVAMarkerType::interaction, KORVAErrorType::info),
      // Stamped at creation, so that the interaction's event carries when it happened.
      occurrenceTime_(platform::now()) {}

std::shared_ptr<KORVAInteractionMarker> KORVAInteractionMarker::create(KORVAMarkerName name) {
    return std::make_shared<KORVAInteractionMarker>(MakeKey{}, name);
}

const std::map<std::string, std::string>& KORVAInteractionMarker::page() const {
    return page_ ? *page_ : sharedNativePage();
}

std::shared_ptr<KORVAMarker> KORVAInteractionMarker::copy() const {
    return std::shared_ptr<KORVAInteractionMarker>(new KORVAInteractionMarker(*this));
}

KORVAPageViewMarker::KORVAPageViewMarker(KORVAMarkerName name)
    : KORVAMarker(name, KORVAMarkerType::pageView, KORVAErrorType::info), page_(nativePage()) {}

std::shared_ptr<KORVAPageViewMarker> KORVAPageViewMarker::create(KORVAMarkerName name) {
    return std::shared_ptr<KORVAPageViewMarker>(new KORVAPageViewMarker(name));
}

std::shared_ptr<KORVAMarker> KORVAPageViewMarker::copy() const {
    return std::shared_ptr<KORVAPageViewMarker>(new KORVAPageViewMarker(*this));
}

KORVAPerformanceMarker::KORVAPerformanceMarker(KORVAMarkerName name)
    : KORVAMarker(name, KORVAMarkerType::performance, KORVAErrorType::info) {}

std::shared_ptr<KORVAPerformanceMarker> KORVAPerformanceMarker::create(KORVAMarkerName name) {
    return std::shared_ptr<KORVAPerformanceMarker>(new KORVAPerformanceMarker(name));
}

std::shared_ptr<KORVAMarker> KORVAPerformanceMarker::copy() const {
    return std::shared_ptr<KORVAPerformanceMarker>(new KORVAPerformanceMarker(*this));
}

KORVAErrorMarker::KORVAErrorMarker(KORVAMarkerName name, KORVAErrorType errorType)
    : KORVAMarker(name, KORVAMarkerType::error, errorType) {}

std::shared_ptr<KORVAErrorMarker> KORVAErrorMarker::create(KORVAMarkerName name, KORVAErrorType errorType) {
    return std::shared_ptr<KORVAErrorMarker>(new KORVAErrorMarker(name, errorType));
}

std::shared_ptr<KORVAMarker> KORVAErrorMarker::copy() const {
    return std::shared_ptr<KORVAErrorMarker>(new KORVAErrorMarker(*this));
}

} // namespace vellicor
