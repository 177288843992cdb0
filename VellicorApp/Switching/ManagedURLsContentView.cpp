/*
 * Builds the URL-rule editor's list and ties it to change notices from the running rule set. The
 * content view takes the current context's rules, which must be a RuntimeManagedURLs, and makes
 * one observation object that installs the rules' will-change listener; the hosting controller
 * observes that object to re-render. body() places the default and entry rows in one section, one
 * section per type in kManagedURLEditorOrder, then the export row, all sharing one rules pointer.
 */
#include "VellicorApp/Switching/ManagedURLsContentView.hpp"

#include "VellicorApp/Core/AppContext.hpp"
#include "VellicorApp/Core/Context.hpp"
#include "VellicorApp/Switching/ManagedURLsDefaultBehaviorRow.hpp"
#include "VellicorApp/Switching/ManagedURLsExportButtonView.hpp"
#include "VellicorApp/Switching/ManagedURLsListAddURLRow.hpp"
#include "VellicorApp/Switching/ManagedURLsListUpdateURLRow.hpp"
#include "VellicorApp/Switching/ManagedURLsSectionView.hpp"

#include "Platform/Foundation/Error.hpp"

#include <vector>

namespace vellicor {

using platform::ui::Node;

ManagedURLsObservation::ManagedURLsObservation(std::shared_ptr<RuntimeManagedURLs> rules) : rules_(std::move(rules)) {
    // The signal is held weakly: a listener left behind by an editor that
    // has gone does nothing.
    std::weak_ptr<platform::ui::ChangeSignal> signal = changeSignal();
    // The listener captures only the weak signal, never this object, so it cannot keep the
    // observation alive.
    rules_->setWillChangeListener([signal] {
        if (auto live = signal.lock()) live->send();
    });
}

// Clearing the listener on destruction leaves the rules without a closure tied to this object.
ManagedURLsObservation::~ManagedURLsObservation() { rules_->setWillChangeListener(nullptr); }

ManagedURLsContentView::ManagedURLsContentView()
    : managedURLs(std::dynamic_pointer_cast<RuntimeManagedURLs>(AppContext::current()->managedURLs())) {
    // A null rule set, or one of another class, makes the cast yield null and stops the app here.
    if (!managedURLs) platform::fatalError("ManagedURL must be a RuntimeManagedURLs class object");
    observation = std::make_shared<ManagedURLsObservation>(managedURLs);
}

Node ManagedURLsContentView::body() const {
    std::vector<Node> rows{ManagedURLsDefaultBehaviorRow{managedURLs}.body(),
                           ManagedURLsListAddURLRow{managedURLs}.body()};
    auto section = Node::section(std::move(rows));
    std::vector<Node> content{std::move(section)};
    // One section per type, in the editor's fixed order.
    for (const auto type : kManagedURLEditorOrder) content.push_back(ManagedURLsSectionView{managedURLs, type}.body());
    content.push_back(ManagedURLsExportButtonView{}.body());
    auto list = Node::list(std::move(content));
    list.listStyle(platform::ui::ListStyle::plain);
    return list;
}

} // namespace vellicor
