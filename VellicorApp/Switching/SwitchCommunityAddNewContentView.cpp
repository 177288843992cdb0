/*
 * Shows the form that adds a custom site and saves it. The form's state lives in keyed view state
 * that body and save share. body lays out the name, address and /s/ toggle with a Save button and
 * an error alert. save checks the input in a fixed order and writes the extended list to the file
 * store. Only then does it add the site in memory, select it and pop back.
 */
#include "VellicorApp/Switching/SwitchCommunityAddNewContentView.hpp"

#include "VellicorApp/Community/CommunityAddress.hpp"
#include "VellicorApp/Community/CommunityConfigFilePersistentStore.hpp"
#include "VellicorApp/Community/UrlClassification.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/UserWrites.hpp"

#include "Platform/UI/DeclarativeHosting.hpp"

#include <optional>

namespace vellicor {

using platform::ui::Node;
using ExceptionTypes = SwitchCommunityAddNewContentView::ExceptionTypes;

// none maps to empty text; each other case maps to its localized message.
std::string localizedDescription(ExceptionTypes type) {
    switch (type) {
    case ExceptionTypes::none:
        return {};
    case ExceptionTypes::emptyName:
        return localized("MUST_PROVIDE_VALID_NAME", "Name filed must not be empty error description.");
    case ExceptionTypes::invalidURL:
        return localized("MUST_PROVIDE_VALID_URL", "URL filed must not be empty error description.");
    case ExceptionTypes::invalidCommunityURL:
        return localized("INVALID_VALUE", "Invalid URL case with /s/ error description");
    case ExceptionTypes::invalidCommunityURLWithoutSlashS:
        return localized("INVALID_VALUE_WITHOUT_S_SUFFIX", "Invalid URL case without /s/ error description");
    }
    // This is reached only by a value outside the enumerators.
    return {};
}

SwitchCommunityAddNewContentView::FormState SwitchCommunityAddNewContentView::state() {
    using platform::ui::useState;
    // The state is keyed by string, so every render reads the same stored values. It starts with
    // an empty name and URL, the toggle on, no alert and no error.
    return FormState{useState<std::string>("addSite.name", ""), useState<std::string>("addSite.url", ""),
                     useState("addSite.isSlashS", true), useState("addSite.showingAlert", false),
                     useState("addSite.error", ExceptionTypes::none)};
}

Node SwitchCommunityAddNewContentView::body() const {
    const auto form = state();
    auto name = Node::textField(localized("NAME_PLACEHOLDER", "Name placeholder text."), form.communityName.binding());
    name.autocapitalization(platform::ui::TextAutocapitalizationType::none).accessibilityIdentifier("addSite.name");
    auto address = Node::textField(localized("URL_PLACEHOLDER", "URL placeholder text."), form.communityURL.binding());
    address.keyboardType(platform::ui::KeyboardType::url)
        .autocapitalization(platform::ui::TextAutocapitalizationType::none)
        .accessibilityIdentifier("addSite.url");
    auto slashS = Node::toggle(localized("IS_SLASH_S_COMMUNITY_LABEL", "is /s/ community label"),
                               form.isSlashSCommunity.binding());
    slashS.font(platform::ui::Font::preferredFont(platform::ui::TextStyle::body)).accessibilityIdentifier("addSite.isSlashS");

    auto save = Node::button(localized("SAVE_BUTTON", "Save navigation bar button title text."),
                             [view = *this, form, screen = renderingScreen()] { view.save(form, screen); });
    save.accessibilityIdentifier("addSite.save");

    // The name and address share one section; the toggle sits outside it.
    auto list = Node::list({Node::section({std::move(name), std::move(address)}), std::move(slashS)});
    list.listStyle(platform::ui::ListStyle::insetGrouped)
        .navigationTitle(localized("ADD_CUSTOM_URL", "Add custom url navigation title text."))
        .attribute("navigationBarTitleDisplayMode", "inline")
        .alert(localizedDescription(form.errorException.get()), form.showingExceptionAlert.binding())
        .toolbar({}, {std::move(save)});
    return list;
}

void SwitchCommunityAddNewContentView::save(const FormState& form,
                                            const std::weak_ptr<platform::ui::ViewController>& screen) const {
    // A refusal records the error and raises the alert; the fields keep what was typed.
    const auto refuse = [&form](ExceptionTypes type) {
        form.errorException.set(type);
        form.showingExceptionAlert.set(true);
    };
    const auto& name = form.communityName.get();
    const auto text = form.communityURL.get();
    const bool slashS = form.isSlashSCommunity.get();
    // The toggle picks the site error: on gives INVALID_VALUE, off gives its without-/s/ variant.
    const auto invalidSite = slashS ? ExceptionTypes::invalidCommunityURL : ExceptionTypes::invalidCommunityURLWithoutSlashS;
    // A name of blanks is a name.
    if (name.empty()) return refuse(ExceptionTypes::emptyName);
    // The checks run in order: name, URL pattern, parse, extra parts, then the model. An empty
    // name with a bad URL therefore reports only the name.
    if (!isValidURL(text)) return refuse(ExceptionTypes::invalidURL);
    const auto address = platform::Url::parse(text);
    if (!address) return refuse(invalidSite);
    // The pattern test lets "@", "?" and "#" through: the parsed address
    // must hold no user info, query or fragment.
    if (holdsMoreThanAnAddress(*address)) return refuse(ExceptionTypes::invalidURL);
    const auto site = CommunityConfigModel::create(std::nullopt, *address, name, slashS, false);
    // A model that cannot be made from these values is refused with the site error chosen above.
    if (!site) return refuse(invalidSite);

    // Stored before it is listed: a site the device cannot keep is not shown as kept.
    const auto stored = CommunityConfigList::create();
    // A copy of the current list plus the new site is written to the file store; the in-memory
    // list stays unchanged until the write succeeds.
    stored->communities = communityConfigs->communities.get();
    stored->add(site);
    if (auto kept = CommunityConfigFilePersistentStore().updateCustomCommunitiesList(*stored); !kept) {
        // The form stays as filled in, for another try.
        return tellNotKept(UserWrite::addedSite, kept.error(), screen.lock());
    }
    // The shared list and the selection change only after the store kept the site, and the new
    // site becomes the selected one.
    communityConfigs->add(site);
    selectedCommunityConfig->update(*site);
    // Back to the picker.
    shouldPopView.set(false);
}

} // namespace vellicor
