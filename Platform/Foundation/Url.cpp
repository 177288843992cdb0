/*
 * Parses, builds, edits and percent-encodes URL text, using uriparser for strict RFC 3986 parsing
 * and ICU for UTF-8 checks. `decompose` turns text into a `Parts` record of still-encoded pieces,
 * and `compose` writes such a record back as text. `Url` keeps the text as given, its base text
 * and the resolved absolute text, plus a shared `Parsed` cache built by `parseAbsolute`; every
 * accessor reads that cache through `parsed()`. The path-editing methods re-decompose `text_`,
 * change the path, compose it and rebuild through `make` with the same base, so a relative URL
 * stays relative. `UrlComponents` holds decoded fields next to their parsed encoded forms, so
 * `string()` can write unchanged fields back exactly as they were written.
 */
#include "Platform/Foundation/Url.hpp"

#include <uriparser/Uri.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace platform {
namespace {

// ---------------------------------------------------------------------------
// Character sets

constexpr std::string_view kSubDelims = "!$&'()*+,;=";

// ASCII only: every byte of 0x80 or above is rejected, so each byte of a multibyte UTF-8 character
// is always encoded.
bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isUnreserved(unsigned char c) {
    return isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(unsigned char c) {
    return c != 0 && kSubDelims.find(static_cast<char>(c)) != std::string_view::npos;
}

// Query and fragment share one set, and the path set drops ";" and "?". The host set adds ":" and
// brackets, while user and password allow neither ":" nor "@", so neither can split the user info.
bool isAllowed(unsigned char c, UrlCharacterSet set) {
    switch (set) {
    case UrlCharacterSet::alphanumerics:
        return isAsciiAlphanumeric(c);
    case UrlCharacterSet::urlQueryAllowed:
    case UrlCharacterSet::urlFragmentAllowed:
        return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?';
    case UrlCharacterSet::urlPathAllowed:
        return isUnreserved(c) || (isSubDelim(c) && c != ';') || c == ':' || c == '@' || c == '/';
    case UrlCharacterSet::urlHostAllowed:
        return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '[' || c == ']';
    case UrlCharacterSet::urlUserAllowed:
    case UrlCharacterSet::urlPasswordAllowed:
        return isUnreserved(c) || isSubDelim(c);
    }
    // Reached only for a value outside the listed enumerators; such a byte is then always encoded.
    return false;
}

// Encodes every byte outside `set` and every byte in `alsoEncode`.
std::string encode(std::string_view text, UrlCharacterSet set, std::string_view alsoEncode = {}) {
    // Works byte by byte with uppercase digits. For example, a space (0x20) becomes "%20", and
    // 0xC3 gives c >> 4 = 12 ('C') and c & 0x0F = 3, so "%C3".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Only a lower bound: each encoded byte takes three characters.
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAllowed(c, set) && alsoEncode.find(ch) == std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Accepts both cases; -1 lets the caller reject a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// U8_NEXT advances offset by one code point and sets c negative on an ill-formed sequence, so the
// first bad sequence ends the scan.
bool isWellFormedUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Decoded text, or the text itself when it does not decode (fields that are
// shown decoded never lose their value over a stray byte).
std::string decodeOrKeep(std::string_view text) {
    // For example, "a%20b" gives "a b", while "a%zz" and "%FF" fail to decode and come back
    // unchanged.
    auto decoded = removingPercentEncoding(text);
    return decoded ? std::move(*decoded) : std::string(text);
}

// ---------------------------------------------------------------------------
// Parsing with uriparser

std::string rangeText(const UriTextRangeA& range) {
    // An absent component has null pointers and reads as empty text.
    if (range.first == nullptr || range.afterLast == nullptr) return {};
    return std::string(range.first, static_cast<std::size_t>(range.afterLast - range.first));
}

std::optional<std::string> optionalRange(const UriTextRangeA& range) {
    if (range.first == nullptr) return std::nullopt;
    return rangeText(range);
}

// A parsed uriparser URI, freed with its owner.
class ParsedUri {
public:
    // The ranges in uri_ point into the parsed text, so that text must outlive this object; the
    // members are freed only after a successful parse.
    explicit ParsedUri(std::string_view text) {
        const char* errorPos = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &errorPos) == URI_SUCCESS;
    }
    ~ParsedUri() {
        if (ok_) uriFreeUriMembersA(&uri_);
    }
    // Not copyable, so the parser-owned members are freed exactly once.
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    const UriUriA& get() const { return uri_; }

private:
    UriUriA uri_{};
    bool ok_ = false;
};

// Takes two passes, first the length and then the text. The buffer holds one extra character, and
// written counts the terminator, so "a:b" gives chars = 3, a buffer of 4 and written = 4, resized
// to 3.
std::optional<std::string> toText(const UriUriA& uri) {
    int chars = 0;
    if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return std::nullopt;
    std::string out(static_cast<std::size_t>(chars) + 1, '\0');
    int written = 0;
    if (uriToStringA(out.data(), &uri, chars + 1, &written) != URI_SUCCESS || written < 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(written - 1));
    return out;
}

// The parts of a URI reference, each as written (still percent-encoded).
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> userInfo;
    std::optional<std::string> host; // set when there is an authority; without brackets
    bool hostBracketed = false;      // IPv6 or IPvFuture literal
    std::optional<std::string> port; // digits, possibly empty ("http://a:/")
    // Always present but possibly empty; it starts with "/" when rooted.
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool hasAuthority() const { return host.has_value(); }
};

// Rejects empty text, a non-digit, trailing characters, or a value that overflows int. "080" gives
// 80, and "8a" fails because the parse stops at 'a'; the caller checks the 65535 limit.
std::optional<int> portNumber(const std::string& digits) {
    if (digits.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The parts of a valid URI reference; none when the text is not one (strict
// RFC 3986 grammar) or its port is out of range.
std::optional<Parts> decompose(std::string_view text) {
    // The parse is freed on return; Parts copies its text out through rangeText, so nothing
    // dangles.
    const ParsedUri parsed(text);
    if (!parsed.ok()) return std::nullopt;
    const UriUriA& uri = parsed.get();

    Parts parts;
    parts.scheme = optionalRange(uri.scheme);
    // uriparser marks an authority by a set host range, empty for "file:///".
    if (uri.hostText.first != nullptr) {
        parts.host = rangeText(uri.hostText);
        // The host range excludes the brackets; this flag lets compose put them back.
        parts.hostBracketed = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
        parts.userInfo = optionalRange(uri.userInfo);
        parts.port = optionalRange(uri.portText);
    }
    // An empty port is accepted and kept as written.
    if (parts.port && !parts.port->empty()) {
        // uriparser checks the digits, not the range.
        const auto port = portNumber(*parts.port);
        // For example, "70000", or digits that overflow int, make the whole text invalid.
        if (!port || *port > 65535) return std::nullopt;
    }
    const bool rooted = uri.absolutePath == URI_TRUE || (parts.hasAuthority() && uri.pathHead != nullptr);
    if (rooted) parts.path = "/";
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        // An empty segment, as in "a//b", contributes empty text, so the double slash survives.
        if (segment != uri.pathHead) parts.path += '/';
        parts.path += rangeText(segment->text);
    }
    parts.query = optionalRange(uri.query);
    parts.fragment = optionalRange(uri.fragment);
    return parts;
}

// The text of the parts (RFC 3986 section 5.3).
std::string compose(const Parts& parts) {
    std::string out;
    // Writes the pieces in order: scheme, authority, path, query, fragment.
    if (parts.scheme) out += *parts.scheme + ":";
    std::string path = parts.path;
    if (parts.hasAuthority()) {
        out += "//";
        if (parts.userInfo) out += *parts.userInfo + "@";
        out += parts.hostBracketed ? "[" + *parts.host + "]" : *parts.host;
        if (parts.port) out += ":" + *parts.port;
        // A path after an authority must be empty or rooted, so "x" becomes "/x".
        if (!path.empty() && path.front() != '/') path.insert(0, "/");
    } else {
        // "//x" would read as an authority.
        if (path.starts_with("//")) path.insert(0, "/.");
        // "a:b" would read as a scheme in a relative reference.
        if (!parts.scheme) {
            // Only the first segment matters. For example, "a:b/c" has ":" in "a:b" and becomes
            // "./a:b/c".
            const auto firstSlash = path.find('/');
            if (path.substr(0, firstSlash).find(':') != std::string::npos) path.insert(0, "./");
        }
    }
    out += path;
    if (parts.query) out += "?" + *parts.query;
    if (parts.fragment) out += "#" + *parts.fragment;
    return out;
}

// `relative` resolved against the absolute `base` (RFC 3986 section 5.2).
std::optional<std::string> resolve(std::string_view relative, std::string_view base) {
    // The base must have a scheme. In strict mode a reference with its own scheme is taken as
    // absolute even when it matches the base's scheme.
    const ParsedUri rel(relative);
    const ParsedUri abs(base);
    if (!rel.ok() || !abs.ok() || abs.get().scheme.first == nullptr) return std::nullopt;
    UriUriA resolved{};
    if (uriAddBaseUriExA(&resolved, &rel.get(), &abs.get(), URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
        return std::nullopt; // uriparser frees the result itself on failure
    }
    // The text is copied out before the resolved URI's members are freed.
    auto text = toText(resolved);
    uriFreeUriMembersA(&resolved);
    return text;
}

// ---------------------------------------------------------------------------
// Paths

// The path without one trailing "/", except for the root.
std::string_view withoutTrailingSlash(std::string_view path) {
    // Removes at most one slash: "/a/b/" gives "/a/b", "/a//" gives "/a/", and "/" stays "/".
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Where the extension's "." is in the last segment of `path` (no trailing
// "/"), if there is one: not at the segment's start, and ".." has none.
std::optional<std::size_t> extensionDot(std::string_view path) {
    // Returns an index into the whole path. For "/d/archive.tar.gz" the segment starts at 3 and
    // its last dot is at 11, so 14; only "gz" counts as the extension.
    const auto slash = path.rfind('/');
    const std::size_t segmentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view segment = path.substr(segmentStart);
    const auto dot = segment.rfind('.');
    // A dot at 0 covers "." and hidden names like ".profile"; ".." has its dot at 1, so it is
    // checked by name.
    if (dot == std::string_view::npos || dot == 0 || segment == "..") return std::nullopt;
    return segmentStart + dot;
}

} // namespace

// ---------------------------------------------------------------------------
// Percent-encoding

std::string addingPercentEncoding(std::string_view text, UrlCharacterSet allowed) {
    return encode(text, allowed);
}

// Fields keep their order. Only letters and digits stay literal, so "a b" gives "a%20b" and "x-y"
// gives "x%2Dy"; an empty list gives an empty body.
std::string formURLEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += encode(name, UrlCharacterSet::alphanumerics) + "=" + encode(value, UrlCharacterSet::alphanumerics);
    }
    return body;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A "%" needs two more characters: in "ab%4" (size 4), i = 2 and 4 >= 4, so the text is
        // rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "%2f" gives '/', which is no longer told apart from a literal separator.
        out.push_back(static_cast<char>((high << 4) | low));
        i += 2;
    }
    // The whole result must be UTF-8, so a lone "%FF" makes the decode fail.
    if (!isWellFormedUtf8(out)) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------
// Url

/// None when the absolute text is not a valid reference (a URL made from
/// parts is always one).
struct Url::Parsed {
    explicit Parsed(std::optional<Parts> parsed) : parts(std::move(parsed)) {
        if (parts && parts->host && !parts->host->empty()) host = removingPercentEncoding(*parts->host);
    }
    std::optional<Parts> parts;
    /// The host without its percent-encoding; none without one or when it is not UTF-8.
    std::optional<std::string> host;
};

// A Url without parsed_ falls back to one static result, built on first use and shared by all such
// Urls.
const Url::Parsed& Url::parsed() const {
    static const Parsed empty(decompose(""));
    return parsed_ ? *parsed_ : empty;
}

// Must run after absolute_ is set. The pointee is const and shared, so copies of a Url and
// absoluteURL reuse one parse.
void Url::parseAbsolute() { parsed_ = std::make_shared<const Parsed>(decompose(absolute_)); }

// With an empty base the text becomes the absolute text without validation; callers that need it
// validate first. A failed resolution gives none.
std::optional<Url> Url::make(std::string text, std::string baseText) {
    Url url;
    if (baseText.empty()) {
        url.absolute_ = text;
    } else {
        auto resolved = resolve(text, baseText);
        if (!resolved) return std::nullopt;
        url.absolute_ = std::move(*resolved);
    }
    url.text_ = std::move(text);
    url.baseText_ = std::move(baseText);
    url.parseAbsolute();
    return url;
}

std::optional<Url> Url::parse(std::string_view text) {
    // Empty text is rejected before parsing; valid text is decomposed again in make through
    // parseAbsolute.
    if (text.empty() || !decompose(text)) return std::nullopt;
    return make(std::string(text), {});
}

std::optional<Url> Url::parse(std::string_view text, const Url& base) {
    if (text.empty()) return std::nullopt;
    const auto parts = decompose(text);
    if (!parts) return std::nullopt;
    // A text with a scheme is absolute already: the base is not kept.
    if (parts->scheme) return make(std::string(text), {});
    // Only the base's resolved text is kept, so a base that was itself relative is already folded
    // in. Resolution still fails when that text has no scheme.
    return make(std::string(text), base.absoluteString());
}

// On failure, `absolute` falls back to the path as given. Generic form uses "/" separators, and a
// leading "/" is added when missing, so "C:/x" becomes "/C:/x" under the empty authority.
Url Url::fileURL(const std::filesystem::path& path, bool isDirectory) {
    std::error_code error;
    std::string text = std::filesystem::absolute(path, error).generic_string();
    if (error || text.empty()) text = path.generic_string();
    if (text.empty() || text.front() != '/') text.insert(0, "/");
    // The text is non-empty here, so back() is always valid.
    if (isDirectory && text.back() != '/') text += '/';
    Parts parts;
    parts.scheme = "file";
    parts.host = "";
    // ":" and "@" stay literal, while spaces and ";" are escaped: "/a b" gives "/a%20b".
    parts.path = encode(text, UrlCharacterSet::urlPathAllowed);
    Url url;
    url.text_ = compose(parts);
    url.absolute_ = url.text_;
    url.parseAbsolute();
    return url;
}

std::string Url::absoluteString() const { return absolute_; }

// None both when there is no scheme and when the absolute text did not parse.
std::optional<std::string> Url::scheme() const {
    const auto& parts = parsed().parts;
    return parts ? parts->scheme : std::nullopt;
}

std::optional<std::string> Url::host() const { return parsed().host; }

std::optional<int> Url::port() const {
    const auto& parts = parsed().parts;
    if (!parts || !parts->port) return std::nullopt;
    return portNumber(*parts->port);
}

// The user is the text before the first ":", or the whole user info if there is none. "u:p:q"
// gives "u", and an undecodable value gives none.
std::optional<std::string> Url::user() const {
    const auto& parts = parsed().parts;
    if (!parts || !parts->userInfo) return std::nullopt;
    return removingPercentEncoding(parts->userInfo->substr(0, parts->userInfo->find(':')));
}

std::optional<std::string> Url::password() const {
    const auto& parts = parsed().parts;
    if (!parts || !parts->userInfo) return std::nullopt;
    const auto colon = parts->userInfo->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return removingPercentEncoding(parts->userInfo->substr(colon + 1));
}

// Drops one trailing slash except for the root, and returns empty text when decoding fails.
std::string Url::path() const {
    const auto& parts = parsed().parts;
    if (!parts) return std::string();
    const auto encoded = withoutTrailingSlash(parts->path);
    // Plain ASCII without escapes decodes to itself.
    const bool plain = std::none_of(encoded.begin(), encoded.end(),
                                    [](char c) { return c == '%' || static_cast<unsigned char>(c) >= 0x80; });
    if (plain) return std::string(encoded);
    return removingPercentEncoding(encoded).value_or(std::string());
}

// Still encoded, and the trailing slash is kept.
std::string Url::percentEncodedPath() const {
    const auto& parts = parsed().parts;
    return parts ? parts->path : std::string();
}

std::optional<std::string> Url::query() const {
    const auto& parts = parsed().parts;
    return parts ? parts->query : std::nullopt;
}

std::optional<std::string> Url::fragment() const {
    const auto& parts = parsed().parts;
    return parts ? parts->fragment : std::nullopt;
}

// "/" comes first for a rooted path, and empty segments are skipped, so "/a//b" gives "/", "a",
// "b". The <= bound takes in the last segment; an empty path gives no components.
std::vector<std::string> Url::pathComponents() const {
    const std::string decoded = path();
    std::vector<std::string> components;
    if (decoded.starts_with('/')) components.emplace_back("/");
    std::size_t start = 0;
    while (start <= decoded.size()) {
        auto end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        if (end > start) components.push_back(decoded.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The root "/" gives "/".
std::string Url::lastPathComponent() const {
    const auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

// "archive.tar.gz" gives "gz", while ".profile" and the root give empty text.
std::string Url::pathExtension() const {
    const std::string component = lastPathComponent();
    if (component == "/") return {};
    const auto dot = extensionDot(component);
    return dot ? component.substr(*dot + 1) : std::string();
}

// Edits text_, not absolute_, and keeps baseText_, so a relative URL stays relative. Invalid text
// or a failed resolution returns an unchanged copy.
Url Url::withRelativePath(const std::string& encodedPath) const {
    auto parts = decompose(text_);
    if (!parts) return *this;
    parts->path = encodedPath;
    const std::string text = compose(*parts);
    if (!decompose(text)) return *this;
    auto url = make(text, baseText_);
    return url ? std::move(*url) : *this;
}

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const {
    const auto parts = decompose(text_);
    if (!parts) return *this;
    while (component.starts_with('/')) component.remove_prefix(1);
    std::string path = parts->path;
    if (path.empty()) {
        if (parts->hasAuthority()) path = "/";
    } else if (path.back() != '/') {
        path += '/';
    }
    path += encode(component, UrlCharacterSet::urlPathAllowed);
    if (isDirectory && !path.ends_with('/')) path += '/';
    return withRelativePath(path);
}

// The extension goes before a trailing slash: "/d/f/" plus "txt" gives "/d/f.txt/". An empty path,
// the root or a path ending "//" gives an unchanged copy.
Url Url::appendingPathExtension(std::string_view extension) const {
    if (extension.empty() || extension.find('/') != std::string_view::npos) return *this;
    const auto parts = decompose(text_);
    if (!parts) return *this;
    const std::string_view path = parts->path;
    const bool trailingSlash = path.ends_with('/');
    const std::string_view stem = trailingSlash ? path.substr(0, path.size() - 1) : path;
    if (stem.empty() || stem.ends_with('/')) return *this;
    std::string result(stem);
    result += '.';
    result += encode(extension, UrlCharacterSet::urlPathAllowed);
    if (trailingSlash) result += '/';
    return withRelativePath(result);
}

// "/a/b/c" gives "/a/b/", and "/a/b/" gives "/a/". An empty path and the root are returned
// unchanged.
Url Url::deletingLastPathComponent() const {
    const auto parts = decompose(text_);
    if (!parts || parts->path.empty() || parts->path == "/") return *this;
    const std::string_view stem = withoutTrailingSlash(parts->path);
    const auto slash = stem.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? stem : stem.substr(slash + 1);
    if (last == "." || last == "..") {
        // Removing "." or ".." means going one folder further up.
        std::string path(stem);
        // For example, "/a/.." gives "/a/../../", and a lone ".." gives "../../".
        return withRelativePath(path + "/../");
    }
    if (slash == std::string_view::npos) {
        // A single relative segment: its folder is the current one.
        if (parts->scheme) return *this;
        return withRelativePath("./");
    }
    // Keeps the slash: stem "/a/b" has its slash at 2, so the result is "/a/".
    return withRelativePath(std::string(stem.substr(0, slash + 1)));
}

// The size > 1 check keeps "/" as the root. "/d/f.txt/" gives "/d/f/", and a path without an
// extension gives an unchanged copy.
Url Url::deletingPathExtension() const {
    const auto parts = decompose(text_);
    if (!parts) return *this;
    const std::string_view path = parts->path;
    const bool trailingSlash = path.size() > 1 && path.ends_with('/');
    const std::string_view stem = trailingSlash ? path.substr(0, path.size() - 1) : path;
    const auto dot = extensionDot(stem);
    if (!dot) return *this;
    std::string result(stem.substr(0, *dot));
    if (trailingSlash) result += '/';
    return withRelativePath(result);
}

// Matches "file" without regard to ASCII case, so "FILE" passes.
bool Url::isFileURL() const {
    const auto scheme = this->scheme();
    if (!scheme || scheme->size() != 4) return false;
    return std::equal(scheme->begin(), scheme->end(), "file", [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool Url::hasDirectoryPath() const { return percentEncodedPath().ends_with('/'); }

std::filesystem::path Url::filePath() const { return std::filesystem::path(path()); }

// Carries no base and reuses the parse without parsing again.
Url Url::absoluteURL() const {
    Url url;
    url.text_ = absolute_;
    url.absolute_ = absolute_;
    url.parsed_ = parsed_;
    return url;
}

// Rebuilt from the stored base text with no base of its own.
std::optional<Url> Url::baseURL() const {
    if (baseText_.empty()) return std::nullopt;
    return make(baseText_, {});
}

bool Url::operator==(const Url& other) const {
    return text_ == other.text_ && baseText_ == other.baseText_;
}

namespace {

// Only A to Z change; all other bytes pass through.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool asciiCaseEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

/// The port, else the default of "http" or "https" (the scheme in lower case).
std::optional<int> effectivePort(std::string_view scheme, const Url& url) {
    if (auto port = url.port()) return port;
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return std::nullopt;
}

} // namespace

bool isSameOrigin(const Url& a, const Url& b) {
    // Read in place: a navigation asks this several times.
    const auto& partsA = a.parsed().parts;
    const auto& partsB = b.parsed().parts;
    const auto& hostA = a.parsed().host;
    const auto& hostB = b.parsed().host;
    if (!partsA || !partsB || !partsA->scheme || !partsB->scheme || !hostA || !hostB || hostA->empty()) return false;
    const std::string_view schemeA = *partsA->scheme;
    if (!asciiCaseEquals(schemeA, *partsB->scheme) || !asciiCaseEquals(*hostA, *hostB)) return false;
    // Normalizing the scheme lets effectivePort compare exactly.
    const std::string_view scheme = asciiCaseEquals(schemeA, "http")    ? "http"
                                    : asciiCaseEquals(schemeA, "https") ? "https"
                                                                        : "";
    return effectivePort(scheme, a) == effectivePort(scheme, b);
}

// ---------------------------------------------------------------------------
// UrlComponents

namespace {

// A letter first, then letters, digits, "+", "-" or ".": "1http" fails.
bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// A field written back: as parsed when unchanged, else encoded with `set`.
std::string encodedField(const std::string& value, const std::optional<std::string>& parsed, UrlCharacterSet set) {
    // Keeps the original escapes when the value is unchanged. For example, a parsed "%7E" stays as
    // is rather than being written back as "~".
    if (parsed && decodeOrKeep(*parsed) == value) return *parsed;
    return encode(value, set);
}

} // namespace

// Keeps both the decoded fields and their encoded forms, while the query stays encoded only. An
// empty port leaves port unset, and undecodable fields keep their text as written.
std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    const auto parts = decompose(text);
    if (!parts) return std::nullopt;
    UrlComponents components;
    components.scheme = parts->scheme;
    if (parts->userInfo) {
        const auto colon = parts->userInfo->find(':');
        // "u:p" gives user "u" and password "p", "u:" gives an empty password, and "u" gives none.
        components.parsedUser_ = parts->userInfo->substr(0, colon);
        if (colon != std::string::npos) components.parsedPassword_ = parts->userInfo->substr(colon + 1);
    }
    components.parsedHost_ = parts->host;
    components.parsedHostBracketed_ = parts->hostBracketed;
    components.parsedPath_ = parts->path;
    components.parsedFragment_ = parts->fragment;

    if (components.parsedUser_) components.user = decodeOrKeep(*components.parsedUser_);
    if (components.parsedPassword_) components.password = decodeOrKeep(*components.parsedPassword_);
    if (parts->host) components.host = decodeOrKeep(*parts->host);
    if (parts->port) components.port = portNumber(*parts->port);
    components.path = decodeOrKeep(parts->path);
    components.percentEncodedQuery = parts->query;
    if (parts->fragment) components.fragment = decodeOrKeep(*parts->fragment);
    return components;
}

std::optional<UrlComponents> UrlComponents::fromUrl(const Url& url, bool resolvingAgainstBaseURL) {
    // Parses either the resolved text or the URL's own relative text.
    return parse(resolvingAgainstBaseURL ? url.absoluteString() : url.relativeString());
}

std::optional<std::string> UrlComponents::query() const {
    if (!percentEncodedQuery) return std::nullopt;
    return decodeOrKeep(*percentEncodedQuery);
}

void UrlComponents::setQuery(std::optional<std::string> decoded) {
    if (!decoded) {
        percentEncodedQuery.reset();
        return;
    }
    // "&" and "=" stay literal here, so "a=1&b=2" keeps its pairs, while a space becomes "%20".
    percentEncodedQuery = encode(*decoded, UrlCharacterSet::urlQueryAllowed);
}

std::optional<std::vector<UrlQueryItem>> UrlComponents::queryItems() const {
    if (!percentEncodedQuery) return std::nullopt;
    std::vector<UrlQueryItem> items;
    const std::string_view query = *percentEncodedQuery;
    // An empty query gives an empty list, whereas no query gives none.
    if (query.empty()) return items;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        // Only the first "=" splits, so "a=b=c" has the value "b=c". "a&" gives two items, the
        // second with an empty name and no value.
        const std::string_view item = query.substr(start, end - start);
        const auto equals = item.find('=');
        UrlQueryItem decoded;
        decoded.name = decodeOrKeep(item.substr(0, equals));
        if (equals != std::string_view::npos) decoded.value = decodeOrKeep(item.substr(equals + 1));
        items.push_back(std::move(decoded));
        start = end + 1;
    }
    return items;
}

// An item without a value writes its name alone. An empty list gives an empty but present query,
// and {"a b", "x&y"} gives "a%20b=x%26y".
void UrlComponents::setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items) {
    if (!items) {
        percentEncodedQuery.reset();
        return;
    }
    // The query set still allows "&" and "=", which would split the item;
    // "+" is deliberately left alone, as on the platform.
    constexpr std::string_view kItemDelimiters = "&=";
    std::string query;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const UrlQueryItem& item = (*items)[i];
        if (i > 0) query += '&';
        query += encode(item.name, UrlCharacterSet::urlQueryAllowed, kItemDelimiters);
        if (item.value) {
            query += '=';
            query += encode(*item.value, UrlCharacterSet::urlQueryAllowed, kItemDelimiters);
        }
    }
    percentEncodedQuery = std::move(query);
}

// Gives none for an invalid scheme, a port outside 0 to 65535, an unrooted path after an
// authority, a "//" path without one, a "#" in the query, or text that fails the final parse.
std::optional<std::string> UrlComponents::string() const {
    std::string out;
    if (scheme) {
        if (!isValidScheme(*scheme)) return std::nullopt;
        out += *scheme + ":";
    }
    std::string encodedPath = encodedField(path, parsedPath_, UrlCharacterSet::urlPathAllowed);
    // Any of these four forces an authority.
    const bool hasAuthority = host || user || password || port;
    if (hasAuthority) {
        out += "//";
        if (user || password) {
            if (user) out += encodedField(*user, parsedUser_, UrlCharacterSet::urlUserAllowed);
            if (password) out += ":" + encodedField(*password, parsedPassword_, UrlCharacterSet::urlPasswordAllowed);
            out += "@";
        }
        if (host) {
            const bool unchanged = parsedHost_ && decodeOrKeep(*parsedHost_) == *host;
            const std::string encodedHost = encodedField(*host, parsedHost_, UrlCharacterSet::urlHostAllowed);
            // An unchanged host keeps its parsed bracketing; a new host with ":" that does not
            // already start with "[" is bracketed, so "::1" gives "[::1]".
            const bool literal = unchanged ? parsedHostBracketed_
                                           : (host->find(':') != std::string::npos && !host->starts_with('['));
            out += literal ? "[" + encodedHost + "]" : encodedHost;
        }
        if (port) {
            if (*port < 0 || *port > 65535) return std::nullopt;
            out += ":" + std::to_string(*port);
        }
        // Unlike compose, the path is not repaired here; the whole build fails.
        if (!encodedPath.empty() && encodedPath.front() != '/') return std::nullopt;
    } else {
        // A "//" path without an authority would read as one.
        if (encodedPath.starts_with("//")) return std::nullopt;
        if (!scheme) {
            // A ":" in the first segment would read as a scheme.
            auto firstSlash = std::min(encodedPath.find('/'), encodedPath.size());
            for (auto colon = encodedPath.find(':'); colon < firstSlash; colon = encodedPath.find(':', colon)) {
                encodedPath.replace(colon, 1, "%3A");
                firstSlash += 2;
            }
        }
    }
    out += encodedPath;
    if (percentEncodedQuery) {
        // A "#" would end the query early and start a fragment.
        if (percentEncodedQuery->find('#') != std::string::npos) return std::nullopt;
        out += "?" + *percentEncodedQuery;
    }
    if (fragment) out += "#" + encodedField(*fragment, parsedFragment_, UrlCharacterSet::urlFragmentAllowed);
    // The strict parse also catches characters in percentEncodedQuery that are not allowed in a
    // query.
    if (!decompose(out)) return std::nullopt;
    return out;
}

std::optional<Url> UrlComponents::url() const {
    const auto text = string();
    if (!text) return std::nullopt;
    // Parsed on its own, with no base.
    return Url::parse(*text);
}

} // namespace platform
