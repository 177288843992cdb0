/*
 * Finds bundle folders and answers questions about their Info.plist, resources, store receipt and
 * localised strings. A process-wide registry under one mutex maps each normalised folder to one
 * shared Bundle, and holds the main bundle's folder and the folders registered by name. atPath()
 * is the only place that adds a Bundle to that registry. Each Bundle fills its own caches lazily
 * under its own mutex: the Info.plist, strings tables, localisation list and folder listings keyed
 * by path relative to the bundle. Resource lookups ask locate() first, which answers from kept
 * listings, and fall back to a disk check through resolvesWithin() so that a path leaving the
 * bundle through ".." or a link is not handed out.
 */
#include "Platform/Foundation/Bundle.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/PropertyList.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kInfoPlistName = "Info.plist";
constexpr std::string_view kDefaultTable = "Localizable";
constexpr std::string_view kLocalizationExtension = ".lproj";
constexpr std::string_view kReceiptFolder = "StoreKit";
// Info.plist key whose string value, when it is a plain file name, names the receipt file inside
// the receipt folder.
constexpr std::string_view kReceiptNameKey = "VellicorStoreReceiptName";
constexpr std::string_view kDefaultReceiptName = "receipt";

/// The process-wide bundle tables: one bundle object per folder, the main
/// bundle's folder and the bundles registered by name.
struct Registry {
    // Guards all three tables. Callers copy what they need and release it before calling atPath(),
    // which takes it again; std::mutex is not recursive.
    std::mutex mutex;
    // Keyed by the normalised folder, so "/a/./b/" and "/a/b" share one Bundle. No entry is ever
    // erased, so a Bundle made here lives until the process ends.
    std::map<fs::path, std::shared_ptr<Bundle>> byPath;
    std::optional<fs::path> mainPath;
    // The transparent comparator lets find() and erase() take any string-like key.
    std::map<std::string, fs::path, std::less<>> byName;
};

Registry& registry() {
    // A function-local static is built on first call, and that build is thread-safe, so registry()
    // may be first called from any thread.
    static Registry instance;
    return instance;
}

/// An absolute, normalised path without a trailing separator.
fs::path normalised(const fs::path& path) {
    std::error_code ignored;
    // On failure fs::absolute() reports through `ignored` and yields an empty path, which the
    // later checks treat as no folder.
    fs::path absolute = fs::absolute(path, ignored).lexically_normal();
    // Drops the empty last component a trailing separator leaves: "/x/res/" becomes "/x/res". The
    // root "/" has no filename but is kept as it is.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool pathExists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

/// The entries of a folder, sorted by name; none when it cannot be listed.
std::optional<std::vector<fs::directory_entry>> entries(const fs::path& folder) {
    std::vector<fs::directory_entry> result;
    std::error_code error;
    // increment(error) does not throw; the loop stops at the first error.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        result.push_back(*it);
    }
    // A listing that fails part-way is dropped entirely, so the folder counts as unlistable rather
    // than as holding fewer entries.
    if (error) {
        return std::nullopt;
    }
    // directory_iterator gives no order; sorting by name makes "the first resource by name" well
    // defined.
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return result;
}

/// Whether a path component is a plain name: not empty, ".", or "..".
bool isPlainComponent(const fs::path& component) {
    return !component.empty() && component != "." && component != "..";
}

std::string withoutLeadingDot(const std::optional<std::string>& type) {
    if (!type) {
        return {};
    }
    // ".png" and "png" both give "png"; no type gives "", which callers read as any extension.
    return type->starts_with('.') ? type->substr(1) : *type;
}

/// Whether a file name ends in "." and the extension ("tar.gz" included).
bool hasExtension(const fs::path& path, const std::string& extension) {
    const std::string name = path.filename().string();
    // For "png", "a.png" (5 > 4) matches, while a file named just ".png" (4, not > 4) does not:
    // the name must have something before the dot.
    return name.size() > extension.size() + 1 && name.ends_with("." + extension);
}

/// A single file name: not empty, no folder separator, not "." or "..".
bool isPlainFileName(const std::string& name) {
    // Rejecting '/' and NUL keeps the name a single entry of the receipt folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

Bundle::Bundle(fs::path path) : path_(std::move(path)) {}

// ---------------------------------------------------------------------------
// Finding bundles

std::shared_ptr<Bundle> Bundle::atPath(const fs::path& path) {
    // An empty path names no folder and is refused before normalised() runs.
    if (path.empty()) {
        return nullptr;
    }
    const fs::path folder = normalised(path);
    if (!isDirectory(folder)) {
        return nullptr;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // operator[] inserts an empty slot that is filled under the same lock, so two threads asking
    // for one folder get one object.
    auto& slot = r.byPath[folder];
    if (!slot) {
        // The constructor is private, so std::make_shared cannot reach it.
        slot = std::shared_ptr<Bundle>(new Bundle(folder));
    }
    return slot;
}

std::shared_ptr<Bundle> Bundle::atURL(const Url& url) {
    if (!url.isFileURL()) {
        return nullptr;
    }
    return atPath(url.filePath());
}

void Bundle::setMainBundlePath(const fs::path& path) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Stored normalised and read by main() on each call; Bundle objects made before are not
    // affected.
    r.mainPath = normalised(path);
}

std::shared_ptr<Bundle> Bundle::main() {
    fs::path folder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (r.mainPath) {
            folder = *r.mainPath;
        }
    }
    if (folder.empty()) {
        std::error_code ignored;
        // On Linux this link names the running executable; its parent is the program's folder. On
        // failure the path is empty and so is its parent.
        folder = fs::read_symlink("/proc/self/exe", ignored).parent_path();
    }
    // When the folder is missing, the Bundle below is made outside the registry, so each such call
    // yields a new object.
    if (auto bundle = atPath(folder)) {
        return bundle;
    }
    // The main bundle always exists; a missing folder is one without resources.
    return std::shared_ptr<Bundle>(new Bundle(normalised(folder)));
}

void Bundle::registerBundle(const std::string& name, const fs::path& path) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its folder. The folder need not exist yet; forName()
    // checks it when asked.
    r.byName[name] = normalised(path);
}

void Bundle::unregisterBundle(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Erasing an absent name does nothing. A Bundle already made for the folder stays in byPath.
    r.byName.erase(name);
}

std::shared_ptr<Bundle> Bundle::forName(const std::string& name) {
    fs::path folder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.byName.find(name);
        if (it == r.byName.end()) {
            return nullptr;
        }
        folder = it->second;
    }
    // Called after the lock is released, since atPath() takes the same mutex.
    return atPath(folder);
}

// ---------------------------------------------------------------------------
// Info.plist

Url Bundle::bundleURL() const { return Url::fileURL(path_, true); }

// Always has a value; it equals bundleURL(), since the bundle folder is the resource folder.
std::optional<Url> Bundle::resourceURL() const { return Url::fileURL(path_, true); }

// Parses outside the lock so a slow read does not block other callers. Two threads may both parse;
// the first to store wins and the other's result is dropped, so every caller sees one dictionary.
const nlohmann::json& Bundle::loadedInfo() const {
    {
        std::lock_guard lock(mutex_);
        if (info_) {
            return *info_;
        }
    }
    auto info = PropertyList::read(path_ / kInfoPlistName);
    // A missing file, a read failure or a plist whose root is not a dictionary (an array, say) all
    // become an empty object.
    if (!info || !info->is_object()) {
        info = nlohmann::json::object();
    }
    std::lock_guard lock(mutex_);
    if (!info_) {
        info_ = std::move(*info);
    }
    return *info_;
}

// Returns a copy of the whole dictionary; single keys are cheaper through
// objectForInfoDictionaryKey().
nlohmann::json Bundle::infoDictionary() const { return loadedInfo(); }

std::optional<nlohmann::json> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    // Looked up in the loaded dictionary itself: a copy of the whole of it
    // for every key would cost far more than the value.
    const auto& info = loadedInfo();
    auto it = info.find(key);
    if (it == info.end()) {
        return std::nullopt;
    }
    return *it;
}

namespace {

// A number stored under a version key yields none rather than its text: 60 does not become "60".
std::optional<std::string> stringValue(const std::optional<nlohmann::json>& value) {
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

} // namespace

std::optional<std::string> Bundle::bundleIdentifier() const {
    return stringValue(objectForInfoDictionaryKey("CFBundleIdentifier"));
}

std::optional<std::string> Bundle::shortVersion() const {
    return stringValue(objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

std::optional<std::string> Bundle::buildVersion() const {
    return stringValue(objectForInfoDictionaryKey("CFBundleVersion"));
}

// ---------------------------------------------------------------------------
// Resources

std::shared_ptr<const Bundle::Listing> Bundle::listFolder(const fs::path& folder) {
    auto listed = entries(folder);
    if (!listed) {
        return nullptr;
    }
    auto made = std::make_shared<Listing>();
    made->reserve(listed->size());
    for (const auto& entry : *listed) {
        // The entry's type comes with the listing; only a link is looked at further.
        std::error_code ignored;
        // is_directory follows links, so a link to a folder has both flags set. A failed query
        // leaves the flag false.
        made->push_back(Entry{entry.path(), entry.path().filename().string(), entry.is_symlink(ignored),
                              entry.is_directory(ignored)});
    }
    return made;
}

// An empty relative path stands for the bundle folder itself. The listing is built outside the
// lock; emplace() keeps whichever listing was stored first, so all callers share one.
std::shared_ptr<const Bundle::Listing> Bundle::keptListing(const fs::path& relative) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = listings_.find(relative); it != listings_.end()) {
            return it->second;
        }
    }
    auto made = listFolder(relative.empty() ? path_ : path_ / relative);
    if (!made) {
        // Not kept: a folder that cannot be listed now is tried again next time.
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    return listings_.emplace(relative, std::move(made)).first->second;
}

// With path_ "/b", "/b/www/js" gives "www/js": "www" must be a real folder in the root listing and
// "js" one in that of "www", then keptListing("www/js") is used. "/b/../x" gives "../x" and is
// listed afresh. "/b" gives ".", which is skipped, so the kept root listing is used.
std::shared_ptr<const Bundle::Listing> Bundle::listing(const fs::path& folder) const {
    // Kept only when every step from the bundle folder is a real folder of it.
    const fs::path relative = folder.lexically_normal().lexically_relative(path_);
    bool kept = !relative.empty() && *relative.begin() != "..";
    fs::path walked;
    for (auto it = relative.begin(); kept && it != relative.end(); ++it) {
        if (it->empty() || *it == ".") {
            continue;
        }
        const auto parent = keptListing(walked);
        // When the parent is null the default iterator is never compared: `parent &&` below
        // decides first.
        const auto found = parent ? std::find_if(parent->begin(), parent->end(),
                                                 [&](const Entry& entry) { return entry.name == it->native(); })
                                  : Listing::const_iterator{};
        kept = parent && found != parent->end() && !found->isLink && found->isDirectory;
        walked /= *it;
    }
    return kept ? keptListing(walked) : listFolder(folder);
}

// Example: "/b/a/../c" is not lexically normal and so is unknown; "/b" itself gives relative "."
// and is unknown too.
Bundle::Place Bundle::locate(const fs::path& path) const {
    // Only a path the kept listings can answer for: lexically normal, below
    // the bundle folder, with no link on the way. Anything else is resolved
    // on disk by the caller.
    if (path != path.lexically_normal()) {
        return Place::unknown;
    }
    const fs::path relative = path.lexically_relative(path_);
    if (relative.empty() || relative.begin() == relative.end()) {
        return Place::unknown;
    }
    for (const auto& component : relative) {
        if (!isPlainComponent(component)) {
            return Place::unknown;
        }
    }
    fs::path walked;
    // Walks one component per listing. The last component counts as inside whether it is a file or
    // a folder; any earlier one must be a folder, since nothing lies below a file.
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        const auto entries = keptListing(walked);
        if (!entries) {
            return Place::unknown;
        }
        const auto found = std::find_if(entries->begin(), entries->end(),
                                        [&](const Entry& entry) { return entry.name == it->native(); });
        if (found == entries->end()) {
            return Place::absent;
        }
        if (found->isLink) {
            return Place::unknown;
        }
        if (std::next(it) == relative.end()) {
            return Place::inside;
        }
        if (!found->isDirectory) {
            return Place::absent;
        }
        walked /= *it;
    }
    // The loop returns by its last component at the latest; this line only satisfies the return
    // type.
    return Place::unknown;
}

bool Bundle::holdsExisting(const fs::path& path) const {
    switch (locate(path)) {
    case Place::inside: return true;
    case Place::absent: return false;
    case Place::unknown: break;
    }
    // Unknown to the listings: the path must exist on disk and resolvesWithin() must place it
    // within the bundle folder.
    return pathExists(path) && resolvesWithin(path, path_);
}

bool Bundle::holdsListed(const fs::path& path) const {
    switch (locate(path)) {
    case Place::inside: return true;
    case Place::absent: return false;
    case Place::unknown: break;
    }
    // No existence check: the path came from a listing, and holdsListed() leaves the rest to
    // resolvesWithin().
    return resolvesWithin(path, path_);
}

std::vector<std::string> Bundle::localizations() const {
    {
        std::lock_guard lock(mutex_);
        if (localizations_) {
            return *localizations_;
        }
    }
    // Uses the kept root listing, so a `.lproj` link to a folder counts, since isDirectory follows
    // links.
    const auto root = keptListing({});
    std::vector<std::string> names;
    if (root) {
        for (const auto& entry : *root) {
            const std::string& file = entry.name;
            // The size check keeps an entry named just ".lproj" from adding an empty language
            // name.
            if (file.size() > kLocalizationExtension.size() && file.ends_with(kLocalizationExtension) &&
                entry.isDirectory) {
                names.push_back(file.substr(0, file.size() - kLocalizationExtension.size()));
            }
        }
    }
    // stable_sort keeps the listing's name order within each rank: "Base", "de", "en", "fr" become
    // "en", "Base", "de", "fr".
    auto rank = [](const std::string& name) { return name == "en" ? 0 : name == "Base" ? 1 : 2; };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    // Not cached when the bundle folder cannot be listed, so a later call tries again.
    if (!root) {
        return names;
    }
    std::lock_guard lock(mutex_);
    if (!localizations_) {
        localizations_ = std::move(names);
    }
    return *localizations_;
}

std::optional<fs::path> Bundle::findResource(const std::optional<std::string>& name,
                                             const std::optional<std::string>& type,
                                             const std::string& subdirectory) const {
    const std::string extension = withoutLeadingDot(type);
    // An empty name counts as no name.
    const bool anyName = !name || name->empty();
    // Neither a name nor an extension would match everything, so nothing is returned.
    if (anyName && extension.empty()) {
        return std::nullopt;
    }
    // Names and folders are relative to the package, even when written with a leading "/".
    const fs::path inner = fs::path(subdirectory).relative_path();
    std::vector<fs::path> folders{path_ / inner};
    for (const auto& language : localizations()) {
        folders.push_back(path_ / (language + std::string(kLocalizationExtension)) / inner);
    }
    // A name or folder with "..", or a link that leads out of the package,
    // must not hand out a file of somewhere else.
    for (const auto& folder : folders) {
        // Without a name, each folder in turn gives its first entry by name with the extension
        // that lies within the bundle; an entry that leads out is skipped and the next one is
        // tried.
        if (anyName) {
            const auto listed = listing(folder);
            if (!listed) {
                continue;
            }
            for (const auto& entry : *listed) {
                if (hasExtension(entry.path, extension) && holdsListed(entry.path.lexically_normal())) {
                    return entry.path.lexically_normal();
                }
            }
            continue;
        }
        // Name "www/script" with type ".js" gives "www/script.js", tried as "/b/www/script.js",
        // then "/b/en.lproj/www/script.js" and so on. A name "/" with no type gives an empty path
        // and is skipped.
        const fs::path file = fs::path(extension.empty() ? *name : *name + "." + extension).relative_path();
        if (file.empty()) {
            continue;
        }
        // The path handed out is the one checked.
        const fs::path candidate = (folder / file).lexically_normal();
        if (holdsExisting(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> Bundle::pathForResource(const std::optional<std::string>& name,
                                                const std::optional<std::string>& type) const {
    return findResource(name, type, {});
}

std::optional<fs::path> Bundle::pathForResource(const std::optional<std::string>& name,
                                                const std::optional<std::string>& type,
                                                const std::string& subdirectory) const {
    return findResource(name, type, subdirectory);
}

std::vector<fs::path> Bundle::pathsForResources(const std::string& type, const std::string& subdirectory) const {
    const std::string extension = withoutLeadingDot(type);
    std::vector<fs::path> paths;
    // Only the one folder is searched, not the localisation folders.
    const auto listed = listing(path_ / fs::path(subdirectory).relative_path());
    if (!listed) {
        return paths;
    }
    for (const auto& entry : *listed) {
        if ((extension.empty() || hasExtension(entry.path, extension)) && holdsListed(entry.path.lexically_normal())) {
            paths.push_back(entry.path.lexically_normal());
        }
    }
    return paths;
}

std::optional<Url> Bundle::urlForResource(const std::optional<std::string>& name,
                                          const std::optional<std::string>& extension) const {
    return urlForResource(name, extension, {});
}

std::optional<Url> Bundle::urlForResource(const std::optional<std::string>& name,
                                          const std::optional<std::string>& extension,
                                          const std::string& subdirectory) const {
    auto path = findResource(name, extension, subdirectory);
    if (!path) {
        return std::nullopt;
    }
    // The second argument marks a folder, as bundleURL() does for the bundle folder.
    return Url::fileURL(*path, isDirectory(*path));
}

std::optional<Url> Bundle::appStoreReceiptURL() const {
    const fs::path folder = path_ / kReceiptFolder;
    // A named receipt is returned whether or not its file exists.
    if (auto named = stringValue(objectForInfoDictionaryKey(std::string(kReceiptNameKey)));
        named && isPlainFileName(*named)) {
        return Url::fileURL(folder / *named);
    }
    std::vector<fs::path> files;
    // Not kept: the receipt may arrive while the program runs.
    for (const auto& entry : entries(folder).value_or(std::vector<fs::directory_entry>{})) {
        std::error_code ignored;
        // is_regular_file follows links, so a link to a file counts as one.
        if (entry.is_regular_file(ignored)) {
            files.push_back(entry.path());
        }
    }
    // None or several files give the default name.
    if (files.size() == 1) {
        return Url::fileURL(files.front());
    }
    return Url::fileURL(folder / kDefaultReceiptName);
}

// ---------------------------------------------------------------------------
// Localised strings

std::shared_ptr<const StringsFile::Table> Bundle::stringsTable(const std::string& table) const {
    const std::string name = table.empty() ? std::string(kDefaultTable) : table;
    {
        std::lock_guard lock(mutex_);
        if (auto it = tables_.find(name); it != tables_.end()) {
            return it->second;
        }
    }
    // Search order: each localisation as ranked by localizations(), then the bundle folder itself.
    const std::string fileName = name + ".strings";
    std::optional<fs::path> file;
    for (const auto& language : localizations()) {
        const fs::path candidate = path_ / (language + std::string(kLocalizationExtension)) / fileName;
        if (holdsExisting(candidate)) {
            file = candidate;
            break;
        }
    }
    if (!file && holdsExisting(path_ / fileName)) {
        file = path_ / fileName;
    }
    // Cached even when empty, so a missing or unreadable file is read once per table name rather
    // than on every lookup.
    auto entries = std::make_shared<StringsFile::Table>();
    if (file) {
        if (auto parsed = StringsFile::read(*file)) {
            *entries = std::move(*parsed);
        } else {
            LogSink::write("Foundation", LogLevel::error,
                           "Bundle: cannot read " + file->string() + ": " + parsed.error().localizedDescription());
        }
    }
    std::lock_guard lock(mutex_);
    // emplace() keeps the first table stored should two threads have read the same one.
    return tables_.emplace(name, std::move(entries)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& table) const {
    const auto entries = stringsTable(table);
    if (auto it = entries->find(key); it != entries->end()) {
        return it->second;
    }
    // Key "OK" absent with an empty value yields "OK"; with value "Okay" it yields "Okay".
    return value.empty() ? key : value;
}

} // namespace platform
