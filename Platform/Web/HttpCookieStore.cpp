#include "Platform/Web/HttpCookieStore.hpp"

#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/StoreFiles.hpp"

namespace platform::web {

namespace {

void completeOnMain(std::function<void()> completion) {
    if (completion) {
        MainQueue::async(std::move(completion));
    }
}

} // namespace

std::shared_ptr<HttpCookieStore> HttpCookieStore::create(std::optional<std::filesystem::path> file) {
    return std::shared_ptr<HttpCookieStore>(new HttpCookieStore(std::move(file)));
}

HttpCookieStore::HttpCookieStore(std::optional<std::filesystem::path> file)
    : storage_(HttpCookieStorage::create()), file_(std::move(file)) {
    if (!file_) {
        return;
    }
    auto data = readFile(*file_);
    if (!data) {
        return;
    }
    std::string text(data->begin(), data->end());
    // The store writes whole lines, and no file when no cookie lasts: a file
    // that is empty, ends in a line cut short or holds lines that are no
    // cookies is damaged. The cookies it still holds are kept (not the cut
    // line: its value may be cut too), the file is set aside and they are
    // written afresh.
    const bool cut = !text.empty() && !text.ends_with('\n');
    const auto whole = cut ? std::string_view(text).substr(0, text.rfind('\n') + 1) : std::string_view(text);
    const auto malformed = storage_->loadCookiesText(whole);
    if (text.empty() || cut || malformed > 0) {
        if (const auto aside = setAsideDamagedFile(*file_); aside.firstReport) {
            LogSink::write("Foundation", LogLevel::warning,
                           "HttpCookieStore: " + aside.description() + "; the cookies that could be read are kept.");
        }
        written_.clear();
        synchronize();
        return;
    }
    // What the jar holds of it now (expired lines are gone).
    const auto changes = storage_->changeCount();
    written_ = storage_->persistentCookiesText();
    if (written_ != text) {
        written_ = text;
        synchronize();
        return;
    }
    writtenChanges_ = changes;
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
    completeOnMain(std::move(completion));
}

void HttpCookieStore::deleteCookie(const HttpCookie& cookie, std::function<void()> completion) {
    storage_->deleteCookie(cookie);
    synchronize();
    completeOnMain(std::move(completion));
}

void HttpCookieStore::deleteAllCookies(std::function<void()> completion) {
    storage_->removeAllCookies();
    synchronize();
    completeOnMain(std::move(completion));
}

void HttpCookieStore::synchronize() {
    if (!file_) {
        return;
    }
    // Counted before the read: a change made meanwhile is read again next time.
    const auto changes = storage_->changeCount();
    if (writtenChanges_ == changes) {
        return;
    }
    auto text = storage_->persistentCookiesText();
    if (text == written_) {
        writtenChanges_ = changes;
        return;
    }
    auto& files = FileManager::defaultManager();
    if (text.empty()) {
        // No lasting cookie: no cookie file.
        if (files.fileExists(*file_)) {
            if (auto removed = files.removeItem(*file_); !removed) {
                Console::log("Could not remove the cookie file: " + removed.error().localizedDescription());
                return;
            }
        }
        written_ = text;
        writtenChanges_ = changes;
        return;
    }
    if (auto created = files.createDirectory(file_->parent_path()); !created) {
        Console::log("Could not create the cookie folder: " + created.error().localizedDescription());
        return;
    }
    if (auto written = files.writeAtomically(*file_, dataFromString(text)); !written) {
        Console::log("Could not write the cookie file: " + written.error().localizedDescription());
        return;
    }
    written_ = std::move(text);
    writtenChanges_ = changes;
}

} // namespace platform::web
