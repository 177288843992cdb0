#pragma once

#include "Platform/Export.hpp"
#include "Platform/Foundation/Url.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::web {

/// A page the web view has shown: its URL, the URL first asked for (before
/// redirects) and its title. While its page is in the view's page cache, back
/// and forward navigations bring it back without asking the server again; once
/// it has left the cache, they load it again from its URL, or, for a page a
/// form posted, fail rather than send anything again.
class PLATFORM_EXPORT BackForwardListItem {
public:
    /// Where the page came from, which decides what becomes of its document.
    enum class Origin {
        /// Made from a string by the app: nothing could load it again, so it
        /// keeps its document while the item is in the list.
        string,
        /// A file, or the network with a GET: it leaves the page cache and is
        /// loaded again from its URL.
        reloadable,
        /// The answer to a form the user sent: it leaves the page cache like
        /// a reloadable page, and is not asked for again.
        posted,
    };

    BackForwardListItem(Url url, Url initialURL, std::string title, std::string document, std::string mimeType,
                        Origin origin = Origin::string)
        : url_(std::move(url)), initialURL_(std::move(initialURL)), title_(std::move(title)),
          document_(std::move(document)), mimeType_(std::move(mimeType)), origin_(origin) {}

    const Url& url() const { return url_; }
    const Url& initialURL() const { return initialURL_; }
    const std::string& title() const { return title_; }

    /// The page as it was shown (the document text and its content type); the
    /// document is empty once the page has left the page cache.
    const std::string& document() const { return document_; }
    const std::string& mimeType() const { return mimeType_; }
    /// Whether the page cache holds the page.
    bool hasCachedPage() const { return cached_; }
    Origin origin() const { return origin_; }
    bool canLoadAgain() const { return origin_ == Origin::reloadable; }

    // Kept by the web view ---------------------------------------------------
    /// The page loaded again for a back or forward navigation goes back into the cache.
    void keepPage(std::string document, std::string mimeType);

private:
    friend class BackForwardList;
    void dropPage();

    Url url_;
    Url initialURL_;
    std::string title_;
    std::string document_;
    std::string mimeType_;
    Origin origin_ = Origin::string;
    bool cached_ = true;
    /// When the item was last the current one (the list's count of changes).
    std::uint64_t lastShown_ = 0;
};

/// The pages of a web view in the order they were visited, and where the view
/// stands among them. Bounded as a platform web view's list is: at most
/// kCapacity items, the oldest dropped first, and a page cache of the
/// kCachedPageCapacity pages shown last (the current one among them); the
/// other items keep their URL and title only. Pages made from a string stay
/// outside the cache and keep their documents.
class PLATFORM_EXPORT BackForwardList {
public:
    static constexpr std::size_t kCapacity = 100;
    static constexpr std::size_t kCachedPageCapacity = 3;

    std::shared_ptr<BackForwardListItem> currentItem() const { return item(0); }
    std::shared_ptr<BackForwardListItem> backItem() const { return item(-1); }
    std::shared_ptr<BackForwardListItem> forwardItem() const { return item(1); }
    /// The item at an offset from the current one (negative: back); none beyond the list.
    std::shared_ptr<BackForwardListItem> item(int index) const;
    /// The pages behind the current one, oldest first.
    std::vector<std::shared_ptr<BackForwardListItem>> backList() const;
    /// The pages ahead of the current one, the next first.
    std::vector<std::shared_ptr<BackForwardListItem>> forwardList() const;

    // Kept by the web view ---------------------------------------------------
    /// A new page: the forward pages are dropped and the item becomes current.
    void push(std::shared_ptr<BackForwardListItem> item);
    /// The current page shown again (reloaded): the item replaces it.
    void replaceCurrent(std::shared_ptr<BackForwardListItem> item);
    /// Makes an item of the list the current one; false when it is not in the list.
    bool moveTo(const std::shared_ptr<BackForwardListItem>& item);

private:
    /// The current item was shown: the pages shown longest ago, but for
    /// those made from a string, leave the page cache.
    void currentShown();

    std::vector<std::shared_ptr<BackForwardListItem>> items_;
    long current_ = -1;
    std::uint64_t changes_ = 0;
};

} // namespace platform::web
