#pragma once

#include "VellicorApp/Community/BundleManagedURLs.hpp"

#include "Platform/UI/Declarative.hpp"

#include <memory>

namespace vellicor {

/// Announces the changes of a rule set to the screens that show it: the
/// rule set's one will-change listener, held while this object lives.
class ManagedURLsObservation : public platform::ui::ObservableObject {
public:
    explicit ManagedURLsObservation(std::shared_ptr<RuntimeManagedURLs> rules);
    ~ManagedURLsObservation() override;

private:
    std::shared_ptr<RuntimeManagedURLs> rules_;
};

/// The URL-rule editor's list: the default row, the entry row, the four
/// lists (in-app browser, within the app, external browser, in-app browser
/// with shared cookies) and the export row. It edits the running app's
/// rules, so every change applies to link routing at once.
struct ManagedURLsContentView {
    /// The rules of the current context; anything but an editable rule set
    /// stops the app.
    ManagedURLsContentView();

    std::shared_ptr<RuntimeManagedURLs> managedURLs;
    /// What the editor re-renders on.
    std::shared_ptr<ManagedURLsObservation> observation;

    platform::ui::Node body() const;
};

} // namespace vellicor
