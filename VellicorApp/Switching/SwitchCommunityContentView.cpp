/*
 * Builds the normal edition's site picker and carries out its edits. The constructor loads the
 * stored list and selection. body() makes the production and sandbox rows afresh, then one row per
 * added site, with the toolbar and the add-site link. Button and delete actions capture copies of
 * the view. The copies share the list, the selection and the outcome flag by pointer, so a row
 * tap, a deletion or the form's Save all change the objects Done later stores. Done and Cancel
 * both check the flag first, so only the first of them reports.
 */
#include "VellicorApp/Switching/SwitchCommunityContentView.hpp"

#include "VellicorApp/Community/AppModeCommunity.hpp"
#include "VellicorApp/Community/CommunityAddress.hpp"
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"
#include "VellicorApp/Switching/SwitchCommunityAddNewContentView.hpp"
#include "VellicorApp/Switching/SwitchCommunityListRow.hpp"

#include "Platform/Foundation/Error.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vellicor {

using platform::ui::Color;
using platform::ui::Node;

namespace {

/// The site of a configured login host, with the running edition's "/s/" flag.
std::shared_ptr<CommunityConfigModel> loginHostCommunity(const std::optional<std::string>& loginHost,
                                                         std::string label) {
    // Without a login host there is no row: the sandbox row is left out, and the production case
    // makes the constructor stop the app when nothing is stored.
    if (!loginHost) return nullptr;
    // A host whose start page does not parse as a URL also gives no site.
    const auto startPage = platform::Url::parse(communityStartPage(*loginHost));
    if (!startPage) return nullptr;
    return CommunityConfigModel::create(std::nullopt, *startPage, std::move(label),
                                        isSlashSCommunity(AppContext::current()->appMode()), false);
}

} // namespace

std::shared_ptr<CommunityConfigModel> SwitchCommunityContentView::productionCommunity() {
    return loginHostCommunity(AppContext::current()->defaultLoginHost(),
                              localized("PRODUCTION_LOGIN_HOST", "The production login host's name."));
}

std::shared_ptr<CommunityConfigModel> SwitchCommunityContentView::sandboxCommunity() {
    return loginHostCommunity(AppContext::current()->sandboxLoginHost(),
                              localized("SANDBOX_LOGIN_HOST", "The sandbox login host's name."));
}

SwitchCommunityContentView::SwitchCommunityContentView() {
    const CommunityConfigFilePersistentStore store;
    communityConfigs = store.getCustomCommunitiesList();
    if (!communityConfigs) communityConfigs = CommunityConfigList::create();
    selectedCommunity = store.getSelectedCommunity();
    // The production site is used only when the store has no selection.
    if (!selectedCommunity) selectedCommunity = productionCommunity();
    if (!selectedCommunity) platform::fatalError("App must have default production community");
}

Node SwitchCommunityContentView::body() const {
    const auto row = [this](const std::shared_ptr<CommunityConfigModel>& site, const std::string& id) {
        // The check compares sites by value, not identity. A site added twice, or an added copy of
        // the production site, shows the checkmark on every equal row.
        auto made = SwitchCommunityListRow{site, selectedCommunity, *site == *selectedCommunity}.body();
        made.accessibilityIdentifier(id);
        return made;
    };
    std::vector<Node> content;
    if (const auto production = productionCommunity()) content.push_back(row(production, "site.production"));
    if (const auto sandbox = sandboxCommunity()) content.push_back(row(sandbox, "site.sandbox"));

    std::vector<Node> customRows;
    const auto& communities = communityConfigs->communities.get();
    for (std::size_t index = 0; index < communities.size(); ++index) {
        // Positions name the rows: the list may hold the same site twice.
        const auto id = "site.custom." + std::to_string(index);
        // The same position-based id also names the row for the list. After a deletion the rows
        // below shift down and take new ids.
        customRows.push_back(row(communities[index], id).id(id));
    }
    auto custom = Node::forEach(std::move(customRows));
    // The copy shares communityConfigs with this view, so removal edits the list Done will store.
    custom.onDelete([view = *this](const platform::ui::IndexSet& offsets) { view.deleteCommunities(offsets); });
    content.push_back(Node::section(localized("CUSTOM_EXPERIENCE_SITES", "Header of the added sites."), {std::move(custom)}));

    auto cancel = Node::button(localized("CANCEL_BUTTON", "Cancel button title."), [view = *this] { view.cancel(); });
    cancel.accessibilityIdentifier("sitePicker.cancel");
    auto done = Node::button(localized("DONE_BUTTON", "Done button title."),
                             [view = *this, screen = renderingScreen()] { view.done(screen); });
    done.accessibilityIdentifier("sitePicker.done");
    auto list = Node::list(std::move(content));
    list.listStyle(platform::ui::ListStyle::grouped)
        .attribute("animation", "linear")
        .navigationTitle(localized("SELECT_EXPERIENCE", "Title of the site picker."))
        .attribute("navigationBarTitleDisplayMode", "inline")
        .toolbar({std::move(cancel)}, {std::move(done)});

    // The form shares the list and selection pointers, so its Save appends and selects in place.
    // It clears isActive to pop back here.
    const auto form = SwitchCommunityAddNewContentView{isActive.binding(), communityConfigs, selectedCommunity};
    auto add = Node::navigationLink(Node::text(localized("ADD_EXPERIENCE_SITE", "Title of the add-site button.")),
                                    [form] { return form.body(); }, isActive.binding());
    add.padding()
        .frame(std::nullopt, 44)
        .foregroundColor(Color::white())
        .background(Color::systemBlue())
        .attribute("ignoresSafeArea", "all")
        .attribute("buttonStyle", "plain")
        .cornerRadius(4)
        .accessibilityIdentifier("sitePicker.add");

    return Node::navigationView(Node::vstack({std::move(list), std::move(add)})).attribute("navigationViewStyle", "stack");
}

void SwitchCommunityContentView::deleteCommunities(const platform::ui::IndexSet& offsets) const {
    const auto& communities = communityConfigs->communities.get();
    // The selected site stays, and with it the whole request.
    const bool includesSelection = std::ranges::any_of(offsets, [&](std::size_t offset) {
        // Offsets past the end are ignored in this test. For example, with offsets {0, 2} and the
        // selection equal to site 2, nothing is removed at all.
        return offset < communities.size() && *communities[offset] == *selectedCommunity;
    });
    if (includesSelection) return;
    communityConfigs->remove(offsets);
}

void SwitchCommunityContentView::done(const std::weak_ptr<platform::ui::ViewController>& screen) const {
    // A later Done or Cancel finds the flag set and returns at once.
    if (*outcomeReported_) return;
    *outcomeReported_ = true;
    const CommunityConfigFilePersistentStore store;
    // Not written again as it is stored (no deletions made here), so that a
    // Done with nothing to keep works on a full disk too.
    const auto stored = store.getCustomCommunitiesList();
    // A list never stored (stored is null) always counts as changed and is written.
    const bool asStored = stored && stored->encode() == communityConfigs->encode();
    // The default WriteResult counts as kept, as the test below shows when no write is needed.
    WriteResult kept = asStored ? WriteResult{} : store.updateCustomCommunitiesList(*communityConfigs);
    // The selection is handed on only after the list is kept. With no callback set, a kept list
    // alone ends the picker's outcome.
    if (kept && doneButtonTapped) kept = doneButtonTapped(selectedCommunity);
    if (kept) return;
    // Nothing was reported (the store logged why): the user hears it once,
    // and may try again or cancel.
    *outcomeReported_ = false;
    // The flag is lowered before the alert, so the next Done or Cancel acts again.
    tellNotKept(UserWrite::chosenSite, kept.error(), screen.lock());
}

void SwitchCommunityContentView::cancel() const {
    if (*outcomeReported_) return;
    *outcomeReported_ = true;
    // Cancel marks the outcome even when no callback is set, which disables Done from then on.
    if (cancelButtonTapped) cancelButtonTapped();
}

} // namespace vellicor
