/*
 * Keeps a web view's visited pages in a vector, with an index to the current one that is -1 while
 * the list is empty. push, replaceCurrent and moveTo each end in currentShown. That call stamps
 * the current item with a rising change count and drops the documents of the cached non-string
 * pages shown longest ago.
 */
#include "Platform/Web/BackForwardList.hpp"

#include <algorithm>

namespace platform::web {

void BackForwardListItem::keepPage(std::string document, std::string mimeType) {
    document_ = std::move(document);
    mimeType_ = std::move(mimeType);
    cached_ = true;
}

void BackForwardListItem::dropPage() {
    // Swapping with a fresh string frees the document's memory, which clear() may keep allocated.
    std::string().swap(document_);
    cached_ = false;
}

std::shared_ptr<BackForwardListItem> BackForwardList::item(int index) const {
    if (current_ < 0) {
        return nullptr;
    }
    // With current_ 2, index -1 gives position 1; index 5 in a three-item list is out of range.
    const long position = current_ + index;
    if (position < 0 || position >= static_cast<long>(items_.size())) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(position)];
}

std::vector<std::shared_ptr<BackForwardListItem>> BackForwardList::backList() const {
    if (current_ <= 0) {
        return {};
    }
    return {items_.begin(), items_.begin() + current_};
}

std::vector<std::shared_ptr<BackForwardListItem>> BackForwardList::forwardList() const {
    if (current_ < 0) {
        return {};
    }
    return {items_.begin() + current_ + 1, items_.end()};
}

void BackForwardList::push(std::shared_ptr<BackForwardListItem> item) {
    // Drops the forward pages; while the list is empty current_ is -1, so this erases from begin()
    // and removes nothing.
    items_.erase(items_.begin() + (current_ + 1), items_.end());
    items_.push_back(std::move(item));
    // Keeps the newest kCapacity items: at 101 items the first one goes.
    if (items_.size() > kCapacity) items_.erase(items_.begin(), items_.end() - static_cast<long>(kCapacity));
    current_ = static_cast<long>(items_.size()) - 1;
    currentShown();
}

void BackForwardList::replaceCurrent(std::shared_ptr<BackForwardListItem> item) {
    if (current_ < 0) {
        push(std::move(item));
        return;
    }
    items_[static_cast<std::size_t>(current_)] = std::move(item);
    currentShown();
}

bool BackForwardList::moveTo(const std::shared_ptr<BackForwardListItem>& item) {
    // Matches by pointer, so an equal-looking item that is a different object is not found.
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end()) {
        return false;
    }
    current_ = found - items_.begin();
    currentShown();
    return true;
}

void BackForwardList::currentShown() {
    items_[static_cast<std::size_t>(current_)]->lastShown_ = ++changes_;
    std::vector<BackForwardListItem*> cached;
    for (const auto& each : items_) {
        if (each->cached_ && each->origin_ != BackForwardListItem::Origin::string) cached.push_back(each.get());
    }
    if (cached.size() <= kCachedPageCapacity) return;
    // The pages shown last stay; the rest are loaded again when they are gone
    // back to, or, posted by a form, fail.
    const auto kept = cached.begin() + static_cast<long>(kCachedPageCapacity);
    // Orders the cached pages newest stamp first, so the first kCachedPageCapacity are the pages
    // shown last, and the just-stamped current item is among them. With stamps 1 to 5, pages 5, 4
    // and 3 stay while 1 and 2 are dropped.
    std::nth_element(cached.begin(), kept - 1, cached.end(),
                     [](const auto* a, const auto* b) { return a->lastShown_ > b->lastShown_; });
    for (auto each = kept; each != cached.end(); ++each) (*each)->dropPage();
}

} // namespace platform::web
