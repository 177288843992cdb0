#include "Platform/Web/HttpCookieStore.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

#include <mutex>

namespace platform::web {

namespace {

/// The one queue every store's file writes and completions go through, in
/// the order they were asked for. Never destroyed: a write may end while the
/// process exits.
DispatchQueue& writeQueue() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(DispatchQueue::makeSerial("HttpCookieStore.write", QoS::utility));
    return **queue;
}

/// Runs `block` on the write queue, counted as work in flight until it has run.
void onWriteQueue(std::function<void()> block) {
    BackgroundActivity::begin();
    writeQueue().async([block = std::move(block)] {
        block();
        BackgroundActivity::end();
    });
}

/// The length of the text's first `count` lines (all of it when it has no more).
std::size_t lengthOfLines(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t line = 0; line < count && end < text.size(); ++line) {
        const auto newline = text.find('\n', end);
        end = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return end;
}

} // namespace

/// A persistent store's file and what it holds. The write queue reads the
/// jar and writes the file; the main thread only asks for a write.
struct HttpCookieStore::Writer {
    Writer(std::shared_ptr<HttpCookieStorage> storage, std::filesystem::path file)
        : storage(std::move(storage)), file(std::move(file)) {}

    const std::shared_ptr<HttpCookieStorage> storage;
    const std::filesystem::path file;

    /// Guards `queued` and `scheduledChanges`.
    std::mutex mutex;
    /// A write is queued and has not started: a change made now rides on it.
    bool queued = false;
    /// The jar's changeCount() when the last write was queued; none after a
    /// write failed, so that the next request tries again.
    std::optional<std::uint64_t> scheduledChanges;

    // The write queue's (and the constructor's, before anything is queued):
    std::string written; // the text last read from or written to the file
    std::optional<std::uint64_t> writtenChanges; // the jar's changeCount() when `written` was last found current

    /// Queues a write, unless one is queued that has not started or the jar
    /// has not changed since the last one was queued.
    static void schedule(const std::shared_ptr<Writer>& writer) {
        const auto changes = writer->storage->changeCount();
        {
            std::lock_guard lock(writer->mutex);
            if (writer->queued || writer->scheduledChanges == changes) return;
            writer->queued = true;
            writer->scheduledChanges = changes;
        }
        onWriteQueue([writer] { writer->write(); });
    }

    /// On the write queue: writes the lasting cookies as the jar holds them
    /// now, unless the file holds them already.
    void write() {
        {
            std::lock_guard lock(mutex);
            queued = false;
        }
        // Counted before the read: a change made meanwhile is read again next time.
        const auto changes = storage->changeCount();
        if (writtenChanges == changes) return;
        auto text = storage->persistentCookiesText();
        if (text == written) {
            writtenChanges = changes;
            return;
        }
        if (!store(text)) {
            std::lock_guard lock(mutex);
            scheduledChanges.reset();
            return;
        }
        written = std::move(text);
        writtenChanges = changes;
    }

    /// Replaces the file with `text` (removes it when no cookie lasts);
    /// whether the disk took it.
    bool store(const std::string& text) const {
        auto& files = FileManager::defaultManager();
        if (text.empty()) {
            if (files.fileExists(file)) {
                if (auto removed = files.removeItem(file); !removed) {
                    Console::log("Could not remove the cookie file: " + removed.error().localizedDescription());
                    return false;
                }
            }
            return true;
        }
        if (auto created = files.createDirectory(file.parent_path()); !created) {
            Console::log("Could not create the cookie folder: " + created.error().localizedDescription());
            return false;
        }
        if (auto stored = files.writeAtomically(file, dataFromString(text)); !stored) {
            Console::log("Could not write the cookie file: " + stored.error().localizedDescription());
            return false;
        }
        return true;
    }
};

std::shared_ptr<HttpCookieStore> HttpCookieStore::create(std::optional<std::filesystem::path> file) {
    return std::shared_ptr<HttpCookieStore>(new HttpCookieStore(std::move(file)));
}

HttpCookieStore::HttpCookieStore(std::optional<std::filesystem::path> file)
    : storage_(HttpCookieStorage::create()), file_(std::move(file)) {
    if (!file_) {
        return;
    }
    writer_ = std::make_shared<Writer>(storage_, *file_);
    auto read = readKeptFile(*file_, kMaximumFileBytes);
    if (!read) {
        return;
    }
    std::string text(read->data.begin(), read->data.end());
    read->data = {};
    // The store writes whole lines, its header and one a cookie, and no file
    // when no cookie lasts: a file that is empty, ends in a line cut short,
    // holds lines that are no cookies or more lines than the jar keeps
    // cookies, or is past the bound of bytes, is damaged. The cookies it
    // holds within the bounds are kept (not a cut line: its value may be cut
    // too), the file is set aside and they are written afresh.
    const bool cut = !text.empty() && !text.ends_with('\n');
    auto whole = cut ? std::string_view(text).substr(0, text.rfind('\n') + 1) : std::string_view(text);
    const auto withinLines = lengthOfLines(whole, kMaximumFileLines);
    const bool tooManyLines = withinLines < whole.size();
    whole = whole.substr(0, withinLines);
    const auto malformed = storage_->loadCookiesText(whole);
    if (read->setAside || text.empty() || cut || tooManyLines || malformed > 0) {
        const auto aside = read->setAside ? *read->setAside : setAsideDamagedFile(*file_);
        if (aside.firstReport) {
            LogSink::write("Foundation", LogLevel::warning,
                           "HttpCookieStore: " + aside.description() + "; the cookies that could be read are kept.");
        }
        synchronize();
        return;
    }
    // The file holds the jar (lines that have expired since are left for
    // the next write, which leaves them out): nothing to write until a change.
    writer_->written = std::move(text);
    writer_->writtenChanges = storage_->changeCount();
    writer_->scheduledChanges = writer_->writtenChanges;
}

void HttpCookieStore::getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) const {
    if (!completion) {
        return;
    }
    MainQueue::async([completion = std::move(completion), cookies = storage_->cookies()] { completion(cookies); });
}

void HttpCookieStore::setCookie(const HttpCookie& cookie, std::function<void()> completion) {
    storage_->setCookie(cookie);
    synchronize();
    if (completion) {
        MainQueue::async(std::move(completion));
    }
}

void HttpCookieStore::deleteCookie(const HttpCookie& cookie, std::function<void()> completion) {
    storage_->deleteCookie(cookie);
    synchronize(std::move(completion));
}

void HttpCookieStore::deleteAllCookies(std::function<void()> completion) {
    storage_->removeAllCookies();
    synchronize(std::move(completion));
}

void HttpCookieStore::synchronize(std::function<void()> completion) {
    if (!writer_) {
        if (completion) {
            MainQueue::async(std::move(completion));
        }
        return;
    }
    Writer::schedule(writer_);
    if (completion) {
        // After the write just asked for, or the one under way that takes the change.
        onWriteQueue([completion = std::move(completion)]() mutable { MainQueue::async(std::move(completion)); });
    }
}

void HttpCookieStore::waitForWrites() { writeQueue().sync([] {}); }

} // namespace platform::web
