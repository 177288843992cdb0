#include "VellicorApp/Switching/ManagedURLsEdit.hpp"

#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

namespace vellicor {

std::expected<void, ManagedURLsEditError> keepManagedURLsEdit(RuntimeManagedURLs& rules, const ManagedURLsEdit& edit,
                                                              const std::weak_ptr<platform::ui::ViewController>& screen) {
    // A copy with no listener: nothing of it reaches the screens.
    RuntimeManagedURLs edited(rules.externalBrowser(), rules.inAppBrowser(), rules.inAppSharedCookieBrowser(),
                              rules.withinApp(), rules.defaultBehavior());
    if (const auto refused = edit(edited)) return std::unexpected(*refused);
    if (auto kept = ManagedURLsPersistentStore().updateManagedURLs(edited); !kept) {
        tellNotKept(UserWrite::urlRules, kept.error(), screen.lock());
        return std::unexpected(std::move(kept.error()));
    }
    // The same edit on the rules it was tried on: it goes through again.
    if (const auto refused = edit(rules)) return std::unexpected(*refused);
    return {};
}

} // namespace vellicor
