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
/// it has left the cache, they load it again from its URL.
class PLATFORM_EXPORT BackForwardListItem {
public:
    /// `canLoadAgain`: the page came from a file or from the network with a
    /// GET, so that it can leave the page cache and be loaded again from its
    /// URL. A page made from a string, or one a form posted, cannot, and keeps
    /// its document while the item is in the list.
    BackForwardListItem(Url url, Url initialURL, std::string title, std::string document, std::string mimeType,
                        bool canLoadAgain = false)
        : url_(std::move(url)), initialURL_(std::move(initialURL)), title_(std::move(title)),
          document_(std::move(document)), mimeType_(std::move(mimeType)), canLoadAgain_(canLoadAgain) {}

    const Url& url() const { return url_; }
    const Url& initialURL() const { return initialURL_; }
    const std::string& title() const { return title_; }

    /// The page as it was shown (the document text and its content type); the
    /// document is empty once the page has left the page cache.
    const std::string& document() const { return document_; }
    const std::string& mimeType() const { return mimeType_; }
    /// Whether the page cache holds the page.
    bool hasCachedPage() const { return cached_; }
    bool canLoadAgain() const { return canLoadAgain_; }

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
    bool canLoadAgain_ = false;
    bool cached_ = true;
    /// When the item was last the current one (the list's count of changes).
    std::uint64_t lastShown_ = 0;
};

/// The pages of a web view in the order they were visited, and where the view
/// stands among them. Bounded as a platform web view's list is: at most
/// kCapacity items, the oldest dropped first, and a page cache of the
/// kCachedPageCapacity pages shown last (the current one among them); the
/// other items keep their URL and title only.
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
    /// The current item was shown: the pages shown longest ago that can be
    /// loaded again leave the page cache.
    void currentShown();

    std::vector<std::shared_ptr<BackForwardListItem>> items_;
    long current_ = -1;
    std::uint64_t changes_ = 0;
};

} // namespace platform::web
